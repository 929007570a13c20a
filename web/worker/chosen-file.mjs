// The chosen File, read where it lies: the worker holds one at a time, and the core reads it
// through `readChosenFile`. Reading is synchronous here (FileReaderSync), which is why the core
// runs off the page's thread.

import { answer } from '../shared/protocol.mjs';

const reader = new FileReaderSync();

// The chosen File, or the whole of it read by the page where this worker cannot read a File.
let chosen = null;
let chosenName = '';
let whole = null;
let readFailure = null;
// Its size when chosen, and how many of its reads have failed since, a read that gave fewer
// bytes than the File then had among them: the File has changed or gone since.
let chosenLength = 0;
let failedReads = 0;

// What the zip reads next, read ahead into one buffer that serves again and again: a read of a
// byte stream into a buffer moves that buffer rather than making another, so the zip's passage
// through the whole file leaves no garbage behind it, where each FileReaderSync read is a new
// ArrayBuffer that the tab collects only some tens of megabytes later. `failed` is set where
// the browser reads no Blob that way, or such a read failed: the core's reads then all go to
// FileReaderSync.
const aheadSize = 8 * 1024 * 1024;
const ahead = { start: 0, end: 0, buffer: null, failed: false };
// The stream being read ahead, held here while it reads: Chromium collects a stream that
// nothing else holds, its read still waiting, and that read, with the zip that waits on it,
// then never ends.
let reading = null;

export function dropAhead() {
  Object.assign(ahead, { start: 0, end: 0, buffer: null });
}

// Makes `file` (with `bytes`, all of it, where the page read it) the file the core reads;
// `shownName` is its name as the core shows it.
export function choose(file, bytes, shownName) {
  chosen = file;
  chosenName = shownName;
  whole = bytes || null;
  readFailure = null;
  chosenLength = whole ? whole.byteLength : file.size;
  failedReads = 0;
  dropAhead();
  if (!whole && chosenLength === 0) readWhenEmpty(file);
}

// A file deleted since it was chosen gives its size as 0, and a slice of it reads as nothing,
// as an empty file's does: only a read of the whole File finds it gone (which, for a file that
// is empty, reads nothing at all).
function readWhenEmpty(file) {
  try {
    reader.readAsArrayBuffer(file);
  } catch (error) {
    readFailure = error;
    failedReads += 1;
  }
}

export function chosenSize() {
  return whole ? whole.byteLength : chosen.size;
}

// The file's modification time in whole seconds since 1970, as the system's own stat gives it,
// what the zip's entries are dated by.
export function chosenModified() {
  return Math.floor(chosen.lastModified / 1000);
}

// The first read that failed since the file was chosen, or null.
export function firstReadFailure() {
  return readFailure;
}

// How many reads have failed since the file was chosen: a picture made while this grew holds
// set bits where its bytes could not be read, and is no picture of the file.
export function readsFailed() {
  return failedReads;
}

// The answer for an export made while a read of the file failed, `failed` being readsFailed()
// from before it; null when every read since gave what the file had.
export function unreadableSince(failed) {
  return failedReads === failed ? null : changedSinceChosen();
}

// The answer for what was made of the file when it was chosen, and is no longer what it reads.
export function changedSinceChosen() {
  return answer.unreadable(chosenName, failureReason(readFailure));
}

// A read that gave fewer bytes than the file had when it was chosen.
const shorterName = 'FramixShorterError';

// What happened to a file whose read failed, by what the browser says of the read: a File is
// the file as it was when chosen, and the browser refuses to read it once the file on disk has
// changed (Chromium: NotReadableError; Firefox names it otherwise) or is no longer there
// (NotFoundError). Said with what to do, never in the browser's own words, which name its calls.
export function failureReason(error) {
  const name = error && error.name;
  if (name === 'NotFoundError') return 'it has been moved or deleted since it was chosen. Choose it again where it is now.';
  if (name === shorterName) return 'it has become shorter since it was chosen. Choose it again to read it as it is now.';
  if (name === 'SecurityError' || name === 'NotAllowedError') {
    return 'the browser no longer lets this page read it. Choose it again.';
  }
  return 'it has been changed, moved or deleted since it was chosen. Choose it again to read it as it is now.';
}

// WebKit opened from disk gives a worker no read of any Blob: the page must then read the file.
export function canReadBlobs() {
  try {
    return reader.readAsArrayBuffer(new Blob([new Uint8Array(1)])).byteLength === 1;
  } catch {
    return false;
  }
}

// The bytes read ahead at `position`, up to `count`; null where they do not hold all of those
// that the file has.
function bytesAhead(position, count) {
  if (!ahead.buffer || position < ahead.start || position > ahead.end) return null;
  const available = ahead.end - position;
  if (available < count && ahead.end < chosen.size) return null;
  return new Uint8Array(ahead.buffer, position - ahead.start, Math.min(count, available));
}

// Up to `count` bytes at `position` into `into`, fewer at the end of the file; gives how many.
// A failed read gives none, as an unreadable stretch does on disk, and is remembered.
export function readChosenFile(position, count, into) {
  let bytes = whole ? new Uint8Array(whole, Math.min(position, whole.byteLength),
                                     Math.max(0, Math.min(count, whole.byteLength - position)))
    : bytesAhead(position, count);
  try {
    bytes = bytes || new Uint8Array(reader.readAsArrayBuffer(chosen.slice(position, position + count)));
  } catch (error) {
    readFailure = readFailure || error;
    failedReads += 1;
    return 0;
  }
  if (bytes.length < Math.min(count, chosenLength - position)) {
    readFailure = readFailure || Object.assign(new Error('the file has become shorter'), { name: shorterName });
    failedReads += 1;
  }
  into.set(bytes);
  return bytes.length;
}

// Whether readAhead(from, to) would read: not where the bytes read ahead hold them already, nor
// where the file is read otherwise. Asked first, so that the thousands of pictures a read ahead
// holds make no promise each for the collector.
export function readsAhead(from, to) {
  if (whole || ahead.failed || to - from > aheadSize / 2) return false;
  return !(ahead.buffer && from >= ahead.start && Math.min(to, chosen.size) <= ahead.end);
}

// Makes the bytes read ahead hold `from` to `to`, and as many after them as fit, keeping what
// they already hold of that.
export async function readAhead(from, to) {
  if (!readsAhead(from, to)) return;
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
    reading = stream;
    while (filled < end - from) {
      const { value, done } = await stream.read(new Uint8Array(buffer, filled, end - from - filled));
      // The buffer read into is moved into `value` even when the stream has ended early (a file
      // that has become shorter), and the one given is then of no more use.
      if (value) buffer = value.buffer;
      if (done) break;
      filled += value.length;
    }
    stream.releaseLock();
  } catch {
    ahead.failed = true;
    return;
  } finally {
    reading = null;
  }
  Object.assign(ahead, { start: from, end: from + filled, buffer });
}
