// The zip of every picture that can be saved, made picture by picture by the core (its zip
// writer, the same as framix-export's): each picture kept as its format's row in the core's
// table says (deflated as it is written, or stored where it is compressed already); the
// headers, the central directory and the ZIP64 records where counts need them around them. Each entry is dated by its database file's
// modification time, so that the same file makes the same zip, byte for byte, here and on the
// command line.
import { answer, kind, savesIn } from '../shared/protocol.mjs';
import {
  changedSinceChosen, choose, chosenModified, chosenSize, dropAhead, readAhead, readsAhead, readsFailed,
  unreadableSince,
} from './chosen-file.mjs';
import {
  codePageOf, databasesZipFileName, forgetFolders, formatsOf, largestRead, openDirectory, zipEnd, zipEntryName,
  zipFolderName, zipPicture, zipStart,
} from './core.mjs';
import { list, nextTurn } from './listing.mjs';

// What is made of a download so far: its bytes gathered in one buffer, and each buffer once
// full copied into a Blob, which the browser may keep outside this worker. Thousands of small
// pieces are never held as they are.
function gatherer() {
  const buffer = new Uint8Array(1024 * 1024);
  let length = 0;
  const blobs = [];
  const flush = () => {
    if (length > 0) blobs.push(new Blob([buffer.subarray(0, length)]));
    length = 0;
  };
  return {
    add(piece) {
      if (length + piece.length > buffer.length) flush();
      if (piece.length > buffer.length) {
        blobs.push(new Blob([piece]));
        return;
      }
      buffer.set(piece, length);
      length += piece.length;
    },
    blob(type) {
      flush();
      return new Blob(blobs, { type });
    },
  };
}

// The pictures of `entries` that can be saved in `format`.
function saveableOf(entries, format) {
  return entries.filter((entry) => savesIn(entry, format));
}

// A zip being made by the core, its bytes gathered as they come.
function newZip(core) {
  const made = gatherer();
  const take = (bytes) => made.add(bytes);
  zipStart(core);
  return { core, made, take };
}

// The core makes one zip at a time, and the page asks for another only once the last has ended:
// one asked for meanwhile is refused rather than mixed into it.
let zipUnderway = false;

async function makeZip(core, make) {
  if (zipUnderway) throw new Error('a zip is being made already');
  zipUnderway = true;
  try {
    return await make(newZip(core));
  } finally {
    zipUnderway = false;
  }
}

function endZip(into) {
  zipEnd(into.core, into.take);
  return into.made.blob('application/zip');
}

// Adds `pictures` (entries of the file chosen now) to the zip, named as `names` says. Every
// tenth of a second it says how far the zip is (`progress`: { id, done, total, pause }, through
// `post`) and asks `cancelled()` whether to stop. A read of the file that fails ends it: the
// answer then says so, as does a Cancel; null once every picture is in.
async function addPictures(core, into, pictures, { names, format, colours, scale }, progress, post, cancelled) {
  // The core reads a picture's record and rows in slices from where it first needs a byte, so
  // what it reads may end up to a slice after the rows.
  const reach = largestRead(core);
  const failed = readsFailed();
  const modified = chosenModified();
  try {
    for (const entry of pictures) {
      if (performance.now() - progress.pause > 100) {
        post(answer.progress(progress.id, progress.done, progress.total));
        await nextTurn();
        progress.pause = performance.now();
        if (cancelled()) return answer.cancelled();
      }
      const [start, end] = [entry.recordStart, entry.rowsEnd + reach];
      if (entry.rowsEnd > start && readsAhead(start, end)) await readAhead(start, end);
      zipPicture(core, entry.index, { format, scale, colours }, names[entry.index], modified, into.take);
      const unreadable = unreadableSince(failed);
      if (unreadable) return unreadable;
      ++progress.done;
    }
  } finally {
    dropAhead();
  }
  return null;
}

// Every picture of `entries` (of the file chosen now) that the request's `names` names and that
// can be saved in its format.
export async function zip(core, entries, request, post, cancelled) {
  const pictures = saveableOf(entries, request.format).filter((entry) => Object.hasOwn(request.names, entry.index));
  return makeZip(core, async (into) => {
    const progress = { id: request.id, done: 0, total: pictures.length, pause: performance.now() };
    const stopped = await addPictures(core, into, pictures, request, progress, post, cancelled);
    return stopped || answer.zip(endZip(into));
  });
}

// Several databases in one zip, each in a folder of its own holding what its own zip would:
// every picture that saves, named alike. Each file is listed again first, so that the progress
// counts the pictures of them all, and must list as it did when chosen (`listed`: each file's
// { count, saveable }, its record count and how many of its pictures save in `format`): a file
// changed since, or read only in part, is no database the page showed, and ends the zip.
// `bytes`: each file's bytes, where this worker can read no File itself.
export async function zipDatabases(core, { files, bytes, listed, format, colours, scale, codePage, id }, language, post,
                                   cancelled) {
  const page = codePageOf(core, codePage, language);
  // A worker asked again, with the files' bytes, starts its folders afresh.
  forgetFolders(core);
  const databases = [];
  for (let at = 0; at < files.length; ++at) {
    const entries = [];
    const directory = await list(core, files[at], bytes ? bytes[at] : null, page, id, () => {}, entries);
    if (directory.kind !== kind.directory) return directory;
    const pictures = saveableOf(entries, format);
    if (directory.withheld || directory.damagedRead || directory.count !== listed[at].count ||
        pictures.length !== listed[at].saveable) {
      return changedSinceChosen();
    }
    const folder = zipFolderName(core, directory.fileName);
    const names = {};
    const inFormat = formatsOf(core)[format];
    for (const entry of pictures) names[entry.index] = `${folder}/${zipEntryName(entry, inFormat)}`;
    databases.push({ at, fileName: directory.fileName, pictures, names });
  }
  const total = databases.reduce((sum, database) => sum + database.pictures.length, 0);
  return makeZip(core, async (into) => {
    const progress = { id, done: 0, total, pause: performance.now() };
    for (const { at, fileName, pictures, names } of databases) {
      choose(files[at], bytes ? bytes[at] : null, fileName);
      openDirectory(core, chosenSize());
      const stopped = await addPictures(core, into, pictures, { names, format, colours, scale }, progress, post,
                                        cancelled);
      if (stopped) return stopped;
    }
    return answer.zipOfDatabases(endZip(into), databasesZipFileName(core, format), total, databases.length);
  });
}
