// The core, compiled to WebAssembly (web/binding.cpp), as the worker calls it: each call gives
// back what the core handed over while it ran.
import { coreHostOf } from '../shared/protocol.mjs';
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
  takePicturePiece: (bytes) => take('piece', bytes),
  takeZipBytes: (bytes) => take('zipBytes', bytes),
  // An entry as the core gives it: its text as the console prints it before the name, its names
  // (shown, and its files' less their extension), and each format's refusal (empty for one that
  // makes it), the first the console's message for a picture it cannot export.
  takeDirectoryEntry: (index, width, height, line, name, fileName, zipName, refusals, recordStart, rowsEnd) =>
    take('entry', {
      index, line: line.trim(), width, height, name, fileName, zipName, exportable: refusals[0] === '',
      refusal: refusals[0] || null, refusals: refusals.map((refusal) => refusal || null), recordStart, rowsEnd,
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
// extension of its format (one of formatsOf's).
export function zipEntryName(entry, format) {
  return `${entry.zipName}${format.extension}`;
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

// The formats of the core's table (web/page/formats.mjs), the console's first.
export function formatsOf(core) {
  return Array.from({ length: core._framix_format_count() }, (_, index) => ({
    index,
    name: core.UTF8ToString(core._framix_format_name(index)),
    label: core.UTF8ToString(core._framix_format_label(index)),
    extension: core.UTF8ToString(core._framix_format_extension(index)),
    mimeType: core.UTF8ToString(core._framix_format_mime_type(index)),
    chosen: core._framix_format_chosen(index) !== 0,
    // The one that every browser draws and copies.
    raster: index === rasterFormat(core),
  }));
}

// The format that thumbnails too large to draw whole come in, and that a picture is copied in.
export function rasterFormat(core) {
  return core._framix_raster_format();
}

// The zip of every picture in `format`, from the database's shown name.
export function zipFileName(core, databaseName, format) {
  return core.UTF8ToString(core._framix_zip_file_name(handOver(core, utf8.encode(databaseName)), format));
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

// The zip of several databases in `format`.
export function databasesZipFileName(core, format) {
  return core.UTF8ToString(core._framix_databases_zip_file_name(format));
}

// The code page of the names: `page` as chosen, or for 0 (automatic) the browser's language's.
export function codePageOf(core, page, language) {
  return page || core._framix_code_page_of_language(handOver(core, utf8.encode(language || '')));
}

// Writes one picture in `format`, at `scale` in `colours` where the format takes them, handing
// each piece to `takePiece`.
export function writePicture(core, index, format, scale, colours, takePiece) {
  calling({ piece: takePiece }, () => core._framix_write_picture(index, format, scaleNumber(core, scale), coloursNumber(core, colours)));
}

// Writes the thumbnail of a picture too large to draw whole, handing each piece to `takePiece`.
export function writeThumbnail(core, index, takePiece) {
  calling({ piece: takePiece }, () => core._framix_write_thumbnail(index));
}

// The choices of the formats that take them, as the core has them (bitmap/colours.h): each
// colours' { name, label }, the handheld's first, and every scale from the smallest to the
// largest. Asked of the core once.
const choicesOfCore = new WeakMap();
export function choicesOf(core) {
  if (!choicesOfCore.has(core)) {
    const colours = Array.from({ length: core._framix_colours_count() }, (_, index) => ({
      name: core.UTF8ToString(core._framix_colours_name(index)),
      label: core.UTF8ToString(core._framix_colours_label(index)),
    }));
    const smallest = core._framix_smallest_scale();
    const scales = Array.from({ length: core._framix_largest_scale() - smallest + 1 }, (_, at) => smallest + at);
    choicesOfCore.set(core, { colours, scales });
  }
  return choicesOfCore.get(core);
}

// The formats as the page is given them: the table's rows (formatsOf's) and the choices.
export function formatTableOf(core) {
  return { rows: formatsOf(core), ...choicesOf(core) };
}

// The core's number for colours by name; null, the first (the handheld's).
function coloursNumber(core, colours) {
  if (colours === null) return 0;
  const number = choicesOf(core).colours.findIndex((choice) => choice.name === colours);
  if (number < 0) throw new Error(`no colours are called ${colours}`);
  return number;
}

// A scale as asked for; null, the smallest.
function scaleNumber(core, scale) {
  return scale === null ? core._framix_smallest_scale() : scale;
}

// The zip, made by the core: started, its pictures added one by one, and ended; the core hands
// its bytes to `takeBytes` as it makes them, in pieces of some tens of KB.
export function zipStart(core) {
  core._framix_zip_start();
}

// One picture into the zip as the entry `name`, dated `modified` (seconds since 1970): in
// `format`, at `scale` in `colours` where the format takes them, kept as the core's table says.
export function zipPicture(core, index, { format, scale, colours }, name, modified, takeBytes) {
  const length = handOver(core, utf8.encode(name));
  calling({ zipBytes: takeBytes },
          () => core._framix_zip_picture(index, format, scaleNumber(core, scale), coloursNumber(core, colours), length, modified));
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
