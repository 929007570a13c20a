// The zip of every picture that can be saved, made picture by picture: the core deflates each
// BMP as it writes it (or writes each PNG, whose image data is deflated already, to be stored
// as it is), and fflate's Zip writes the archive around them (headers, data descriptors, ZIP64
// where sizes need it).
import { answer, kind, savesIn, zipFormat } from './protocol.mjs';
import {
  changedSinceChosen, choose, chosenSize, dropAhead, readAhead, readsFailed, unreadableSince,
} from './chosen-file.mjs';
import {
  codePageOf, databasesZipFileName, forgetFolders, largestRead, openDirectory, zipBmp, zipFolderName,
  zipPng,
} from './core.mjs';
import { list, nextTurn } from './listing.mjs';
import { zipEntryName } from './names.mjs';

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

// A zip entry that the core makes (deflated, method 8, or stored, 0): fflate's Zip writes a
// data descriptor after it, with the check and size given with its last piece. fflate's Zip
// keeps a copy of each file's own properties until the zip ends, so nothing a file holds is
// ever replaced by a new object.
class PictureOfTheCore extends fflate.ZipPassThrough {
  constructor(name, compression) {
    super(name);
    this.compression = compression;
  }

  give(bytes, last, crc, size) {
    if (last) {
      this.crc = crc;
      this.size = size;
    }
    this.ondata(null, bytes, last);
  }
}

const deflated = 8;
const stored = 0;

function addPicture(core, archive, index, name, { format, colours, scale }) {
  const file = new PictureOfTheCore(name, format === zipFormat.png ? stored : deflated);
  archive.add(file);
  const give = (bytes, last, crc, size) => file.give(bytes, last, crc, size);
  if (format === zipFormat.png) zipPng(core, index, scale, colours, give);
  else zipBmp(core, index, give);
}

// The pictures of `entries` that can be saved in `format`.
function saveableOf(entries, format) {
  return entries.filter((entry) => savesIn(entry, format));
}

function newZip() {
  const made = gatherer();
  const archive = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    made.add(chunk);
  });
  return { made, archive };
}

function endZip(into) {
  into.archive.end();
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
  try {
    for (const entry of pictures) {
      if (performance.now() - progress.pause > 100) {
        post(answer.progress(progress.id, progress.done, progress.total));
        await nextTurn();
        progress.pause = performance.now();
        if (cancelled()) return answer.cancelled();
      }
      if (entry.rowsEnd > entry.recordStart) await readAhead(entry.recordStart, entry.rowsEnd + reach);
      addPicture(core, into.archive, entry.index, names[entry.index], { format, colours, scale });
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
  const into = newZip();
  const progress = { id: request.id, done: 0, total: pictures.length, pause: performance.now() };
  const stopped = await addPictures(core, into, pictures, request, progress, post, cancelled);
  return stopped || answer.zip(endZip(into));
}

// Several databases in one zip, each in a folder of its own holding what its own zip would:
// every picture that saves, named alike. Each file is listed again first, so that the progress
// counts the pictures of them all, and must list as it did when chosen (`listed`: each file's
// { count, saveable }, its record count and how many of its pictures save in `format`): a file
// changed since, or read only in part, is no database the page showed, and ends the zip.
// `bytes`: each file's bytes, where this worker can read no File itself.
export async function zipDatabases(core, { files, bytes, listed, format, colours, scale, codePage, id }, language, post,
                                   cancelled) {
  const png = format === zipFormat.png;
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
    for (const entry of pictures) names[entry.index] = `${folder}/${zipEntryName(entry, png ? '.png' : '.bmp')}`;
    databases.push({ at, fileName: directory.fileName, pictures, names });
  }
  const into = newZip();
  const total = databases.reduce((sum, database) => sum + database.pictures.length, 0);
  const progress = { id, done: 0, total, pause: performance.now() };
  for (const { at, fileName, pictures, names } of databases) {
    choose(files[at], bytes ? bytes[at] : null, fileName);
    openDirectory(core, chosenSize());
    const stopped = await addPictures(core, into, pictures, { names, format, colours, scale }, progress, post, cancelled);
    if (stopped) return stopped;
  }
  return answer.zipOfDatabases(endZip(into), databasesZipFileName(core, png), total, databases.length);
}
