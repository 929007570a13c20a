// The core's worker: it holds the chosen File and answers the page's requests one at a time.
// Reading is synchronous here (FileReaderSync), which is why the core runs off the page's thread.
'use strict';

const reader = new FileReaderSync();
// The chosen File, or the whole of it read by the page where this worker cannot read a File.
let chosen = null;
let whole = null;
let readFailure = null;
let takePiece = null;
let entries = [];

// What the zip reads next, read ahead into one buffer that serves again and again: a read of a
// byte stream into a buffer moves that buffer rather than making another, so the zip's passage
// through the whole file leaves no garbage behind it, where each FileReaderSync read is a new
// ArrayBuffer that the tab collects only some tens of megabytes later. `failed` is set where
// the browser reads no Blob that way, or such a read failed: the core's reads then all go to
// FileReaderSync.
const aheadSize = 8 * 1024 * 1024;
const ahead = { start: 0, end: 0, buffer: null, failed: false };

function dropAhead() {
  Object.assign(ahead, { start: 0, end: 0, buffer: null });
}

// The bytes read ahead at `position`, up to `count`; null where they do not hold all of those
// that the file has.
function bytesAhead(position, count) {
  if (!ahead.buffer || position < ahead.start || position > ahead.end) return null;
  const available = ahead.end - position;
  if (available < count && ahead.end < chosen.size) return null;
  return new Uint8Array(ahead.buffer, position - ahead.start, Math.min(count, available));
}

// Called by the core: up to `count` bytes at `position` into `into`, fewer at the end of the
// file; gives how many. A failed read gives none, as an unreadable stretch does on disk, and is
// remembered for the page.
self.framixReadChosenFile = (position, count, into) => {
  let bytes = whole ? new Uint8Array(whole, Math.min(position, whole.byteLength),
                                     Math.max(0, Math.min(count, whole.byteLength - position)))
    : bytesAhead(position, count);
  try {
    bytes = bytes || new Uint8Array(reader.readAsArrayBuffer(chosen.slice(position, position + count)));
  } catch (error) {
    readFailure = readFailure || error;
    return 0;
  }
  into.set(bytes);
  return bytes.length;
};

// Makes the bytes read ahead hold `from` to `to`, and as many after them as fit, keeping what
// they already hold of that.
async function readAhead(from, to) {
  if (whole || ahead.failed || to - from > aheadSize / 2) return;
  if (ahead.buffer && from >= ahead.start && Math.min(to, chosen.size) <= ahead.end) return;
  const end = Math.min(chosen.size, from + aheadSize);
  let buffer = ahead.buffer || new ArrayBuffer(aheadSize);
  let filled = 0;
  if (ahead.buffer && from >= ahead.start && from < ahead.end) {
    filled = ahead.end - from;
    new Uint8Array(buffer).copyWithin(0, from - ahead.start, ahead.end - ahead.start);
  }
  // Other requests, answered while this read waits, read through FileReaderSync.
  dropAhead();
  try {
    const stream = chosen.slice(from + filled, end).stream().getReader({ mode: 'byob' });
    while (filled < end - from) {
      const { value, done } = await stream.read(new Uint8Array(buffer, filled, end - from - filled));
      if (done) break;
      buffer = value.buffer;
      filled += value.length;
    }
    stream.releaseLock();
  } catch {
    ahead.failed = true;
    return;
  }
  Object.assign(ahead, { start: from, end: from + filled, buffer });
}

self.framixTakeBmpPiece = (bytes) => takePiece(bytes);

// A leading byte-order mark is part of the name as stored, as the console prints it (and, being
// invisible, is then left out of what the page shows).
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const windows1252 = new TextDecoder('windows-1252');

// Text as the page shows it and as file names take it. White space controls and the line and
// paragraph separators read as spaces. Left out: the other control characters (the C0, DEL and C1
// that the console shows as '?' on a terminal), the invisible format characters, and
// noncharacters. Among the format characters are the bidirectional overrides, with which a name
// stored as "evil" U+202E "gnp.exe" would show as "evilexe.png"; browsers rewrite others (U+00AD,
// U+FEFF) in the names of saved files, which would then differ from what their buttons said.
function shownText(text) {
  return text.replace(/[\t\n\v\f\r\u2028\u2029]/g, ' ')
    .replace(/[\u0000-\u001f\u007f-\u009f]|\p{Cf}|\p{Noncharacter_Code_Point}/gu, '');
}

// A stored name as text: UTF-8 when it is valid UTF-8, the handheld's windows-1252 otherwise.
function nameText(bytes) {
  let text;
  try {
    text = utf8.decode(bytes);
  } catch {
    text = windows1252.decode(bytes);
  }
  return shownText(text);
}

// Each entry as the core gives it: its text as the console prints it before the name, and the
// console's message for a picture it cannot export (empty for one it can).
self.framixTakeDirectoryEntry = (index, width, height, line, nameBytes, refusal, recordStart, rowsEnd) => {
  entries.push({ index, line: line.trim(), width, height, name: nameText(nameBytes), exportable: refusal === '',
                 refusal: refusal || null, recordStart, rowsEnd });
};

// Writes one picture's BMP, handing each piece to `take`.
function writeBmp(core, index, take) {
  takePiece = take;
  try {
    core._framix_write_bmp(index);
  } finally {
    takePiece = null;
  }
}

// WebKit opened from disk gives a worker no read of any Blob: the page must then read the file.
function canReadBlobs() {
  try {
    return reader.readAsArrayBuffer(new Blob([new Uint8Array(1)])).byteLength === 1;
  } catch {
    return false;
  }
}

// What the file's size says of it, when it cannot be a picture database; null when it can. A
// picture database has a record count of zero or more and a record list that ends within it.
function databaseNote(core, count, size) {
  if (count < 0) return `This file is not a picture database: it gives a record count of ${count}.`;
  const listEnd = core._framix_record_list_end(count);
  if (listEnd > size) {
    return `This file is not a picture database: a list of its ${count} records would take ${listEnd} bytes, ` +
      `and the file has ${size}.`;
  }
  return null;
}

// Which pictures' rows the file ends before, said once the whole directory is read.
function endNote(size) {
  const cut = entries.filter((entry) => entry.rowsEnd > size).map((entry) => entry.index);
  if (cut.length === 0) return null;
  const which = cut.length <= 5 ? cut.join(', ') : `${cut.slice(0, 5).join(', ')} and ${cut.length - 5} more`;
  return `The file ends before the rows of ${cut.length === 1 ? 'picture' : 'pictures'} ${which}: ` +
    'what is missing shows as set bits (black), in the thumbnails and in the saved files.';
}

// Lets the worker's other messages in (the page's thumbnails, a Cancel) before going on.
function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Entries listed in one part: the first part answers at once, the rest follow between turns
// of the page's other requests (its thumbnails).
const listedAtOnce = 2048;

// The directory in parts: each part of entries goes to the page as it is read ('progress'),
// and the answer, once the last is read, says whether any read failed.
async function list(core, file, bytes, id) {
  if (!bytes && !canReadBlobs()) return { kind: 'needs-bytes' };
  chosen = file;
  whole = bytes || null;
  dropAhead();
  readFailure = null;
  entries = [];
  const fileName = shownText(file.name);
  const size = whole ? whole.byteLength : file.size;
  const count = core._framix_open_directory();
  const note = databaseNote(core, count, size);
  for (let from = 0; from < count; from += listedAtOnce) {
    const to = Math.min(count, from + listedAtOnce);
    core._framix_list_entries(from, to);
    self.postMessage({ kind: 'progress', id, count, fileName, entries: entries.slice(from, to),
                       note: from === 0 ? note : null });
    await nextTurn();
  }
  // A file that cannot be read at all (gone, or no longer the file chosen) is no database with
  // no records: it is said so.
  if (readFailure && file.size > 0 && entries.length === 0) {
    return { kind: 'unreadable', fileName, reason: String(readFailure.message || readFailure) };
  }
  return { kind: 'directory', fileName, count, damagedRead: readFailure !== null, note: note || endNote(size) };
}

function bmp(core, index) {
  const entry = entries[index];
  if (!entry || !entry.exportable) return { kind: 'refused', refusal: entry ? entry.refusal : null };
  const pieces = [];
  writeBmp(core, index, (piece) => pieces.push(piece));
  return { kind: 'bmp', blob: new Blob(pieces, { type: 'image/bmp' }) };
}

// A picture as the core deflates it into the zip, whatever its size: pieces of deflated bytes
// as the export writes the BMP, the last with the BMP's check and size, which fflate's Zip
// writes after the entry (its data descriptor). The core's deflater keeps its tables from one
// picture to the next, where a script's deflate leaves a few hundred KB of garbage for each
// picture, more than the tab can collect in time over thousands of them; fflate makes only the
// zip's headers and directory.
class DeflatedPicture extends fflate.ZipPassThrough {
  constructor(name) {
    super(name);
    this.compression = 8;
  }

  give(bytes, last, crc, size) {
    if (last) {
      this.crc = crc;
      this.size = size;
    }
    this.ondata(null, bytes, last);
  }
}

// The zip entry that the core's deflated pieces go to.
let zipEntry = null;

// Adds picture `index` to the zip as `name`.
function addPicture(core, archive, index, name) {
  const file = new DeflatedPicture(name);
  archive.add(file);
  zipEntry = file;
  try {
    core._framix_zip_bmp(index);
  } finally {
    zipEntry = null;
  }
}

// Set by the page's Cancel while a zip is being made.
let cancelled = false;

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

// Every picture that can be saved, each deflated into the zip as the export writes it. Every
// tenth of a second it says how far it is and lets a Cancel in.
async function zip(core, names, id) {
  const made = gatherer();
  const archive = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    made.add(chunk);
  });
  const saveable = entries.filter((entry) => entry.exportable);
  // The core reads a picture's record and rows in slices from where it first needs a byte, so
  // what it reads may end up to a slice after the rows.
  const reach = core._framix_largest_read();
  cancelled = false;
  let pause = performance.now();
  try {
    for (let done = 0; done < saveable.length; ++done) {
      if (performance.now() - pause > 100) {
        self.postMessage({ kind: 'progress', id, done, total: saveable.length });
        await nextTurn();
        pause = performance.now();
        if (cancelled) return { kind: 'cancelled' };
      }
      const entry = saveable[done];
      if (entry.rowsEnd > entry.recordStart) await readAhead(entry.recordStart, entry.rowsEnd + reach);
      addPicture(core, archive, entry.index, names[entry.index]);
    }
  } finally {
    dropAhead();
  }
  archive.end();
  return { kind: 'zip', blob: made.blob('application/zip') };
}

// What the core calls through its module's `host`.
const host = {
  takeZipPiece: (bytes, last, crc, size) => zipEntry.give(bytes, last, crc, size),
};

const core = createFramix({ host });

self.onmessage = async (event) => {
  const request = event.data;
  // A Cancel is taken at once, while the zip it stops waits for its next turn.
  if (request.kind === 'cancel') {
    cancelled = true;
    return;
  }
  let answer;
  try {
    const ready = await core;
    if (request.kind === 'list') answer = await list(ready, request.file, request.bytes, request.id);
    else if (request.kind === 'bmp') answer = bmp(ready, request.index);
    else answer = await zip(ready, request.names, request.id);
  } catch (error) {
    answer = { kind: 'failed', reason: String(error && error.message ? error.message : error) };
  }
  answer.id = request.id;
  self.postMessage(answer);
};
