// The chosen File as the worker reads it, here a File whose bytes on disk have become fewer
// than it had when chosen, read as a browser reads such a File: the bytes that are left, with
// no error.
import test from 'node:test';
import assert from 'node:assert/strict';

// The bytes the file has now, behind both of the worker's roads to them.
let onDisk = new Uint8Array(0);
let unreadable = false;
// How many times the whole File was read, rather than a slice of it.
let wholeReads = 0;
globalThis.FileReaderSync = class {
  readAsArrayBuffer(part) {
    if (part.start === undefined) wholeReads += 1;
    if (unreadable) throw Object.assign(new Error('NotReadableError'), { name: unreadable });
    return onDisk.slice(Math.min(part.start, onDisk.length), Math.min(part.end, onDisk.length)).buffer;
  }
};

// A byte stream read into the reader's own buffer, which each read moves (detaches), as a
// browser's does: the buffer given back is the only one left to use, also with the end.
function streamOf(start, end) {
  let at = start;
  return {
    getReader: () => ({
      async read(view) {
        const count = Math.max(0, Math.min(view.length, Math.min(end, onDisk.length) - at));
        const moved = new Uint8Array(structuredClone(view.buffer, { transfer: [view.buffer] }), view.byteOffset, count);
        moved.set(onDisk.subarray(at, at + count));
        at += count;
        return { value: moved, done: count === 0 };
      },
      releaseLock() {},
    }),
  };
}

function chosenFile(size) {
  return { name: 'cut.PDB', size, slice: (start, end) => ({ start, end, stream: () => streamOf(start, end) }) };
}

const { choose, failureReason, firstReadFailure, readAhead, readChosenFile, readsAhead, readsFailed, unreadableSince } =
  await import('../../web/worker/chosen-file.mjs');

test('a read that gives fewer bytes than the file had when chosen counts as failed', async () => {
  const whole = Uint8Array.from({ length: 4096 }, (_, i) => i & 0xFF);
  for (const aheadFirst of [false, true]) {
    onDisk = whole;
    choose(chosenFile(whole.length), null, 'cut.PDB');
    const into = new Uint8Array(1000);
    assert.equal(readChosenFile(0, 1000, into), 1000);
    assert.equal(readsFailed(), 0);
    assert.equal(unreadableSince(0), null);
    onDisk = whole.subarray(0, 2500);
    if (aheadFirst) {
      // Read ahead as far as the file now goes, the bytes ahead serve what they hold.
      await readAhead(0, 4096);
      assert.equal(readChosenFile(100, 1000, into), 1000);
      assert.deepEqual(into, whole.subarray(100, 1100));
    }
    assert.equal(readChosenFile(2000, 1000, into), 500, `read ahead first: ${aheadFirst}`);
    assert.deepEqual(into.subarray(0, 500), whole.subarray(2000, 2500));
    assert.equal(readsFailed(), 1);
    assert.notEqual(firstReadFailure(), null);
    assert.deepEqual(unreadableSince(0), {
      kind: 'unreadable', fileName: 'cut.PDB',
      reason: 'it has become shorter since it was chosen. Choose it again to read it as it is now.',
    });
    // The end of the file as it was chosen is no failure.
    onDisk = whole;
    choose(chosenFile(whole.length), null, 'cut.PDB');
    assert.equal(readChosenFile(4000, 1000, into), 96);
    assert.equal(readsFailed(), 0);
    assert.equal(firstReadFailure(), null);
  }
});

test('a read that the browser refuses counts as failed', () => {
  onDisk = new Uint8Array(100);
  choose(chosenFile(100), null, 'cut.PDB');
  unreadable = 'NotReadableError';
  try {
    assert.equal(readChosenFile(0, 10, new Uint8Array(10)), 0);
  } finally {
    unreadable = false;
  }
  assert.equal(readsFailed(), 1);
  assert.equal(firstReadFailure().message, 'NotReadableError');
  assert.notEqual(unreadableSince(0), null);
});

// Each failure is said by what happened to the file and what to do, never in the browser's own
// words (which name its calls: "Failed to execute 'readAsArrayBuffer' on 'FileReaderSync'").
test('a read that fails says what happened to the file', () => {
  const cases = [
    ['NotFoundError', 'it has been moved or deleted since it was chosen. Choose it again where it is now.'],
    ['NotReadableError', 'it has been changed, moved or deleted since it was chosen. Choose it again to read it as it is now.'],
    ['SecurityError', 'the browser no longer lets this page read it. Choose it again.'],
    ['NotAllowedError', 'the browser no longer lets this page read it. Choose it again.'],
    ['TypeError', 'it has been changed, moved or deleted since it was chosen. Choose it again to read it as it is now.'],
  ];
  for (const [name, reason] of cases) {
    onDisk = new Uint8Array(100);
    choose(chosenFile(100), null, 'gone.PDB');
    unreadable = name;
    try {
      assert.equal(readChosenFile(0, 10, new Uint8Array(10)), 0);
    } finally {
      unreadable = false;
    }
    assert.deepEqual(unreadableSince(0), { kind: 'unreadable', fileName: 'gone.PDB', reason }, name);
    assert.equal(failureReason(firstReadFailure()), reason);
  }
  assert.equal(failureReason(null),
               'it has been changed, moved or deleted since it was chosen. Choose it again to read it as it is now.');
});

// Deleted once chosen, a file gives its size as 0 and its slices read as nothing: read whole, it
// is found gone, where a file that is empty reads as nothing, and is no failure.
test('a file gone since it was chosen is told from an empty one', () => {
  onDisk = new Uint8Array(0);
  choose(chosenFile(0), null, 'empty.PDB');
  assert.equal(firstReadFailure(), null);
  assert.equal(readsFailed(), 0);
  unreadable = 'NotFoundError';
  try {
    choose(chosenFile(0), null, 'gone.PDB');
  } finally {
    unreadable = false;
  }
  assert.equal(readsFailed(), 1);
  assert.equal(failureReason(firstReadFailure()),
               'it has been moved or deleted since it was chosen. Choose it again where it is now.');  // A file with bytes is never read whole: it may be gigabytes.
  wholeReads = 0;
  onDisk = new Uint8Array(100);
  choose(chosenFile(100), null, 'full.PDB');
  assert.equal(wholeReads, 0);
  choose(chosenFile(0), null, 'empty.PDB');
  assert.equal(wholeReads, 1);
});

test('the zip reads ahead only what the bytes read ahead do not hold, and no more than half their room at once', async () => {
  const mebibyte = 1024 * 1024;
  onDisk = new Uint8Array(20 * mebibyte);
  unreadable = false;
  choose(chosenFile(onDisk.length), null, 'large.PDB');
  // Nothing read ahead yet: any stretch up to half the room is read; a longer one never is.
  assert.equal(readsAhead(0, 4 * mebibyte), true);
  assert.equal(readsAhead(0, 4 * mebibyte + 1), false);
  await readAhead(1000, 2000);
  // 8 MiB from 1000 are held now: within them nothing is read again, past them it is.
  const cases = [[1000, 2000, false], [1000, 1000 + 8 * mebibyte, false], [8 * mebibyte, 1000 + 8 * mebibyte + 1, true],
                 [999, 2000, true], [8 * mebibyte, 9 * mebibyte, true]];
  for (const [from, to, reads] of cases) assert.equal(readsAhead(from, to), reads, `${from} to ${to}`);
  // Where the bytes held reach the end of the file, a stretch past its end is held too.
  await readAhead(19 * mebibyte, 19 * mebibyte + 10);
  assert.equal(readsAhead(19 * mebibyte + 5, 21 * mebibyte), false);
});
