// The directory of the chosen file, listed in parts.
import { answer } from './protocol.mjs';
import { databaseNote, endNote, mostlyUnfit, unfitNote } from './notes.mjs';
import { canReadBlobs, choose, chosenSize, firstReadFailure, readChosenFile } from './chosen-file.mjs';
import { listEntries, openDirectory, recordListEnd, shownText, zipFileName } from './core.mjs';

// Entries listed in one part: the first part answers at once, the rest follow between turns
// of the page's other requests (its thumbnails).
const listedAtOnce = 2048;

// Lets the worker's other messages in (the page's thumbnails, a Cancel) before going on.
export function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// The type and creator of the database, bytes 60 to 67 of its header (fewer in a shorter file).
function typeAndCreator() {
  const header = new Uint8Array(8);
  return header.subarray(0, readChosenFile(60, 8, header));
}

// Lists `file` (read from `bytes` where the page read it whole) into `entries`, which the
// worker's other requests read meanwhile, names in code page `page`: each part goes to the page
// as it is read, through `post`, and the answer, once the last is read, says whether any read
// failed. A file that is no picture database, by its size or by its first part's entries, has
// its entries withheld: the page shows them only when asked.
export async function list(core, file, bytes, page, id, post, entries) {
  if (!bytes && !canReadBlobs()) return answer.needsBytes();
  const fileName = shownText(core, file.name);
  choose(file, bytes, fileName);
  const size = chosenSize();
  const count = openDirectory(core);
  let note = databaseNote(count, count < 0 ? 0 : recordListEnd(core, count), size);
  let withheld = note !== null;
  let unfit = false;
  for (let from = 0; from < count; from += listedAtOnce) {
    const part = listEntries(core, from, Math.min(count, from + listedAtOnce), page);
    entries.push(...part);
    if (from === 0 && !withheld) withheld = unfit = mostlyUnfit(part, size);
    post(answer.part(id, count, fileName, part, from === 0 ? note : null, withheld));
    await nextTurn();
  }
  // Said once all the records are read, of all of them.
  if (unfit) note = unfitNote(entries, size, typeAndCreator());
  const failure = firstReadFailure();
  // A file that cannot be read at all (gone, or no longer the file chosen) is no database with
  // no records: it is said so.
  if (failure && file.size > 0 && entries.length === 0) {
    return answer.unreadable(fileName, String(failure.message || failure));
  }
  return answer.directory(fileName, zipFileName(core, fileName), count, failure !== null, note || endNote(entries, size), withheld);
}
