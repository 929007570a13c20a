// The core, compiled to WebAssembly (web/binding.cpp), as the worker calls it: each call gives
// back what the core handed over while it ran.
import { coreHostOf, pngColours } from '../shared/protocol.mjs';
import { readChosenFile } from './chosen-file.mjs';

// Where the core's calls go while one of the functions below runs: the core calls its host
// synchronously, from inside that function, and never at any other time.
let during = null;

function take(what, ...values) {
  if (!during || !during[what]) throw new Error(`the core handed over a ${what} that nothing asked for`);
  during[what](...values);
}

const host = coreHostOf({
  readChosenFile,
  takeBmpPiece: (bytes) => take('piece', bytes),
  takePngPiece: (bytes) => take('pngPiece', bytes),
  takeZipBytes: (bytes) => take('zipBytes', bytes),
  // An entry as the core gives it: its text as the console prints it before the name, its names
  // (shown, and its files' less their extension), the console's message for a picture it cannot
  // export and the core's for one that makes no PNG (empty for one that can).
  takeDirectoryEntry: (index, width, height, line, name, fileName, zipName, refusal, pngRefusal, recordStart, rowsEnd) =>
    take('entry', {
      index, line: line.trim(), width, height, name, fileName, zipName, exportable: refusal === '',
      refusal: refusal || null, pngRefusal: pngRefusal || null, recordStart, rowsEnd,
    }),
  takeEntryNames: (index, name, fileName, zipName) => take('names', index, { name, fileName, zipName }),
});

function calling(handlers, work) {
  during = handlers;
  try {
    return work();
  } finally {
    during = null;
  }
}

// The core, ready to be called (a promise).
export function startCore() {
  return createFramix({ host });
}

// Opens the chosen file (of `size` bytes) afresh and gives its record count.
export function openDirectory(core, size) {
  return core._framix_open_directory(size);
}

function refusingUnknown(page, known) {
  if (!known) throw new Error(`the core reads no code page numbered ${page}`);
}

// The entries of pictures `from` to `to` - 1, named by the core in code page `page`.
export function listEntries(core, from, to, page) {
  const entries = [];
  refusingUnknown(page, calling({ entry: (entry) => entries.push(entry) }, () => core._framix_list_entries(from, to, page)));
  return entries;
}

// Every entry listed named again in code page `page`: `entries` given each one's names.
export function nameEntries(core, entries, page) {
  const named = (index, names) => Object.assign(entries[index], names);
  refusingUnknown(page, calling({ names: named }, () => core._framix_name_entries(page)));
}

// A picture's file in a zip of its directory, as the core named it with its entry, with the
// extension of its BMP or (`png`) its PNG.
export function zipEntryName(entry, png = false) {
  return `${entry.zipName}${png ? '.png' : '.bmp'}`;
}

// Names as the core decides them for every front end: a text handed over, the core's text
// given back.
const utf8 = new TextEncoder();

function handOver(core, bytes) {
  const at = core._framix_text_buffer(bytes.length);
  core.HEAPU8.set(bytes, at);
  return bytes.length;
}

// Any text (the chosen file's name) as shown.
export function shownText(core, text) {
  return core.UTF8ToString(core._framix_shown_text(handOver(core, utf8.encode(text))));
}

// The zip of every picture, from the database's shown name, and each picture's file in it (in a
// directory of `count`).
export function zipFileName(core, databaseName) {
  return core.UTF8ToString(core._framix_zip_file_name(handOver(core, utf8.encode(databaseName))));
}

// The zip of every picture as PNG, named apart from the zip of BMPs.
export function pngZipFileName(core, databaseName) {
  return core.UTF8ToString(core._framix_png_zip_file_name(handOver(core, utf8.encode(databaseName))));
}

// A database's folder in a zip of several, one that no database before it in the zip has, in
// any case (since forgetFolders).
export function zipFolderName(core, databaseName) {
  return core.UTF8ToString(core._framix_zip_folder_name(handOver(core, utf8.encode(databaseName))));
}

// A new zip of several databases, whose folders take no name yet.
export function forgetFolders(core) {
  core._framix_forget_folders();
}

// The zip of several databases, of their BMPs or (`png`) their PNGs.
export function databasesZipFileName(core, png) {
  return core.UTF8ToString(png ? core._framix_databases_png_zip_file_name() : core._framix_databases_zip_file_name());
}

// The code page of the names: `page` as chosen, or for 0 (automatic) the browser's language's.
export function codePageOf(core, page, language) {
  return page || core._framix_code_page_of_language(handOver(core, utf8.encode(language || '')));
}

// Writes one picture's BMP, handing each piece to `takePiece`.
export function writeBmp(core, index, takePiece) {
  calling({ piece: takePiece }, () => core._framix_write_bmp(index));
}

// The core's number for colours named as pngColours names them.
function coloursNumber(colours) {
  const number = pngColours.indexOf(colours);
  if (number < 0) throw new Error(`no colours are called ${colours}`);
  return number;
}

// Writes one picture's PNG, handing each piece to `takePiece`: at `scale` in `colours`, or the
// reduced thumbnail.
export function writePng(core, index, scale, colours, reduced, takePiece) {
  calling({ pngPiece: takePiece }, () => core._framix_write_png(index, scale, coloursNumber(colours), reduced ? 1 : 0));
}

// The zip, made by the core: started, its pictures added one by one, and ended; the core hands
// its bytes to `takeBytes` as it makes them, in pieces of some tens of KB.
export function zipStart(core) {
  core._framix_zip_start();
}

// One picture into the zip as the entry `name`, dated `modified` (seconds since 1970): its BMP,
// or with `png` its PNG at `scale` in `colours`.
export function zipPicture(core, index, { png, scale, colours }, name, modified, takeBytes) {
  const colour = png ? coloursNumber(colours) : 0;
  const length = handOver(core, utf8.encode(name));
  calling({ zipBytes: takeBytes },
          () => core._framix_zip_picture(index, png ? 1 : 0, png ? scale : 1, colour, length, modified));
}

export function zipEnd(core, takeBytes) {
  calling({ zipBytes: takeBytes }, () => core._framix_zip_end());
}

// What the core says of the open file as a whole, from the entries listed so far: how many
// entries decide it, whether it is no picture database, why its record count and size rule
// one out (empty when they do not), and the note beside its directory once all are listed.
export function verdictRecords(core) {
  return core._framix_verdict_records();
}

export function noPictureDatabase(core) {
  return core._framix_no_picture_database() !== 0;
}

export function sizeNote(core) {
  return core.UTF8ToString(core._framix_size_note());
}

export function directoryNote(core) {
  return core.UTF8ToString(core._framix_directory_note());
}

// The longest slice the core reads of the file at once: an export's reads may end that far
// past the last byte it needs.
export function largestRead(core) {
  return core._framix_largest_read();
}
