// The chosen File, read where it lies: the worker holds one at a time, and the core reads it
// through `readChosenFile`. Reading is synchronous here (FileReaderSync), which is why the core
// runs off the page's thread.

const reader = new FileReaderSync();

// The chosen File, or the whole of it read by the page where this worker cannot read a File.
let chosen = null;
let whole = null;
let readFailure = null;

// What the zip reads next, read ahead into one buffer that serves again and again: a read of a
// byte stream into a buffer moves that buffer rather than making another, so the zip's passage
// through the whole file leaves no garbage behind it, where each FileReaderSync read is a new
// ArrayBuffer that the tab collects only some tens of megabytes later. `failed` is set where
// the browser reads no Blob that way, or such a read failed: the core's reads then all go to
// FileReaderSync.
const aheadSize = 8 * 1024 * 1024;
const ahead = { start: 0, end: 0, buffer: null, failed: false };

export function dropAhead() {
  Object.assign(ahead, { start: 0, end: 0, buffer: null });
}

// Makes `file` (with `bytes`, all of it, where the page read it) the file the core reads.
export function choose(file, bytes) {
  chosen = file;
  whole = bytes || null;
  readFailure = null;
  dropAhead();
}

export function chosenSize() {
  return whole ? whole.byteLength : chosen.size;
}

// The first read that failed since the file was chosen, or null.
export function firstReadFailure() {
  return readFailure;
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
    return 0;
  }
  into.set(bytes);
  return bytes.length;
}

// Makes the bytes read ahead hold `from` to `to`, and as many after them as fit, keeping what
// they already hold of that.
export async function readAhead(from, to) {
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
