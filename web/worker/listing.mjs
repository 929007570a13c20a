// The directory of the chosen file, listed in parts.
import { answer } from '../shared/protocol.mjs';
import { canReadBlobs, choose, chosenSize, failureReason, firstReadFailure } from './chosen-file.mjs';
import {
  directoryNote, formatTableOf, formatsOf, listEntries, noPictureDatabase, openDirectory, shownText, sizeNote, verdictRecords,
  zipFileName,
} from './core.mjs';

// Lets the worker's other messages in (the page's thumbnails, a Cancel) before going on.
export function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Lists `file` (read from `bytes` where the page read it whole) into `entries`, which the
// worker's other requests read meanwhile, names in code page `page`: each part goes to the page
// as it is read, through `post`, and the answer, once the last is read, says whether any read
// failed. The first part answers at once, the rest follow between turns of the page's other
// requests (its thumbnails); it holds the entries by which the core tells whether the file is a
// picture database at all. A file that is none, by its size or by its first part's entries, has
// its entries withheld: the page shows them only when asked. What is said of the file is the
// core's.
export async function list(core, file, bytes, page, id, post, entries) {
  if (!bytes && !canReadBlobs()) return answer.needsBytes();
  const fileName = shownText(core, file.name);
  choose(file, bytes, fileName);
  const count = openDirectory(core, chosenSize());
  const listedAtOnce = verdictRecords(core);
  const firstNote = sizeNote(core) || null;
  for (let from = 0; from < count; from += listedAtOnce) {
    const part = listEntries(core, from, Math.min(count, from + listedAtOnce), page);
    entries.push(...part);
    post(answer.part(id, count, fileName, part, from === 0 ? firstNote : null, noPictureDatabase(core),
                     from === 0 ? formatTableOf(core) : null));
    await nextTurn();
  }
  const failure = firstReadFailure();
  // A file that cannot be read at all (gone, or no longer the file chosen) is no database with
  // no records: it is said so. A file deleted since it was chosen may give its size as 0, but
  // its read fails where an empty file's gives nothing, and fails not.
  if (failure && entries.length === 0) {
    return answer.unreadable(fileName, failureReason(failure));
  }
  const zipNames = formatsOf(core).map((format) => zipFileName(core, fileName, format.index));
  return answer.directory(fileName, zipNames, count, failure !== null, directoryNote(core) || null,
                          noPictureDatabase(core), formatTableOf(core));
}
