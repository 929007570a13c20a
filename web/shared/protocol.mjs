// Every message between the page and its worker, and every call the core makes into the
// worker: each is made here and nowhere else, so that both sides read the same fields.
//
// The page asks, the worker answers. Each request carries an `id` (set by the page's client),
// and its answer carries the same `id`; `part` and `progress` messages may come before the
// answer, with the id of the request they belong to.

export const kind = Object.freeze({
  // page → worker
  list: 'list',
  picture: 'picture',
  thumbnail: 'thumbnail',
  zip: 'zip',
  zipDatabases: 'zip-databases',
  names: 'names',
  cancel: 'cancel',
  // worker → page, before the answer
  part: 'part',
  progress: 'progress',
  // worker → page, the answer
  needsBytes: 'needs-bytes',
  directory: 'directory',
  unreadable: 'unreadable',
  refused: 'refused',
  failed: 'failed',
  cancelled: 'cancelled',
  pictureMade: 'picture',
  zipMade: 'zip',
  databasesZipMade: 'databases-zip',
  named: 'names',
});

// A format is named in messages by its place in the core's table (web/page/formats.mjs), the console's
// first.
export const consoleFormat = 0;

// Whether an entry (as `answer` gives it, below) saves in `format`.
export function savesIn(entry, format) {
  return !entry.refusals[format];
}

// The page's requests. `bytes`: the whole file, where the worker can read no File itself;
// `codePage`: what names that are no UTF-8 are read in (Windows' number for a code page of the
// core's, text/code_pages.tsv, or 0 for the browser's language's).
export const request = Object.freeze({
  list: (file, bytes = null, codePage = 0) => ({ kind: kind.list, file, bytes, codePage }),
  // In `format`, at `scale` in `colours` (a name of the core's) where the format takes them;
  // null for either is the core's first (the smallest scale, the handheld's colours).
  picture: (index, format = consoleFormat, scale = null, colours = null) =>
    ({ kind: kind.picture, index, format, scale, colours }),
  // The core's thumbnail of at most 160 pixels a side, for a picture too large to draw whole.
  thumbnail: (index) => ({ kind: kind.thumbnail, index }),
  // The pictures of the zip, by index (those that cannot be saved are left out); each is named
  // as the core names it. In `format`, at `scale` in `colours` where it takes them, as above.
  zip: (indexes, format = consoleFormat, colours = null, scale = null) =>
    ({ kind: kind.zip, indexes, format, colours, scale }),
  // Several databases in one zip, a folder for each; this worker is then the zip's alone.
  // `listed`: each file's { count, saveable } as it was listed when chosen (its record count,
  // and how many of its pictures save in `format`); `bytes`: each file's, where the worker can
  // read no File itself.
  zipDatabases: (files, listed, bytes = null, format = consoleFormat, colours = null, scale = null, codePage = 0) =>
    ({ kind: kind.zipDatabases, files, listed, bytes, format, colours, scale, codePage }),
  // The names of the file listed, read again in `codePage`.
  names: (codePage) => ({ kind: kind.names, codePage }),
  // Taken at once, between two pictures of the zip; it has no answer of its own.
  cancel: () => ({ kind: kind.cancel }),
});

// What the worker sends. An entry is { index, line, width, height, name, fileName, zipName,
// exportable, refusal, refusals, recordStart, rowsEnd }: `line` the console's text before the
// name, `name` the name as shown, `fileName` the file it saves as and `zipName` its file in a zip
// of the directory, both less their extension, all three made at once by the core, `refusal`
// the console's message for a picture it cannot export (null for one it can), `refusals` each
// format's (null for one that makes it), `rowsEnd` where its rows end.
export const answer = Object.freeze({
  // Entries `entries` of a directory of `count`; `note` with the first part only, and with it
  // `withheld`: the file is no picture database, and its entries are shown only when asked for;
  // `formats`, the core's formats and the choices they take (web/page/formats.mjs), with the
  // first part only.
  part: (id, count, fileName, entries, note, withheld = false, formats = null) =>
    ({ kind: kind.part, id, count, fileName, entries, note, withheld, formats }),
  progress: (id, done, total) => ({ kind: kind.progress, id, done, total }),
  // The worker cannot read the File: the page is to read it whole and list again with its bytes.
  needsBytes: () => ({ kind: kind.needsBytes }),
  // `zipNames`: what the zip of every picture is saved as, in each format, by its place; and
  // the formats themselves, as with the first part (where a directory has none).
  directory: (fileName, zipNames, count, damagedRead, note, withheld = false, formats = null) =>
    ({ kind: kind.directory, fileName, zipNames, count, damagedRead, note, withheld, formats }),
  // The file could not be read, or (for an export) a read of it failed while the picture was
  // made: nothing made of it is given.
  unreadable: (fileName, reason) => ({ kind: kind.unreadable, fileName, reason }),
  refused: (refusal) => ({ kind: kind.refused, refusal }),
  // The core itself could not run, or a request went wrong in a way the page cannot mend.
  failed: (reason) => ({ kind: kind.failed, reason }),
  cancelled: () => ({ kind: kind.cancelled }),
  picture: (blob) => ({ kind: kind.pictureMade, blob }),
  zip: (blob) => ({ kind: kind.zipMade, blob }),
  // The zip of several databases, saved as `fileName`: `pictures` pictures in `folders` folders.
  zipOfDatabases: (blob, fileName, pictures, folders) => ({ kind: kind.databasesZipMade, blob, fileName, pictures, folders }),
  // Each entry's { name, fileName, zipName } in the code page asked for, by index.
  names: (names) => ({ kind: kind.named, names }),
});

// What the core calls in the worker (web/binding.cpp, each as `Module.host.<name>`): the
// worker gives an object with exactly these when it makes the core.
export const coreHost = Object.freeze([
  // (position, count, into Uint8Array) → bytes put into `into`, 0 at the end or on a failed read
  'readChosenFile',
  // (bytes) a piece of the picture being written
  'takePicturePiece',
  // (index, width, height, line, name, fileName, zipName, refusals, recordStart, rowsEnd) one
  // directory entry, with each format's refusal, in the table's order (empty for a format that
  // makes it)
  'takeDirectoryEntry',
  // (index, name, fileName, zipName) an entry listed, named again in another code page
  'takeEntryNames',
  // (bytes) the next bytes of the zip being made, a view good only during the call
  'takeZipBytes',
]);

// `handlers` as the core's host, refused unless it gives every call and nothing else.
export function coreHostOf(handlers) {
  const given = Object.keys(handlers).sort();
  const wanted = [...coreHost].sort();
  if (given.join() !== wanted.join()) throw new Error(`the core's host gives ${given.join(', ')}, not ${wanted.join(', ')}`);
  return Object.freeze({ ...handlers });
}
