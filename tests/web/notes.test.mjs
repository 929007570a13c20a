// What the page says of a file as a whole.
import test from 'node:test';
import assert from 'node:assert/strict';
import { databaseNote, endNote } from '../../web/notes.mjs';

test('a file is said to be no picture database when its record count or its size says so', () => {
  assert.equal(databaseNote(-2, 0, 1000), 'This file is not a picture database: it gives a record count of -2.');
  assert.equal(databaseNote(40, 398, 397),
               'This file is not a picture database: a list of its 40 records would take 398 bytes, and the file has 397.');
  assert.equal(databaseNote(40, 398, 398), null);
  assert.equal(databaseNote(0, 78, 78), null);
});

test('the pictures whose rows the file ends before are named, five at the most', () => {
  const cutAt = (...indexes) => indexes.map((index) => ({ index, rowsEnd: 2000 }));
  const whole = { index: 9, rowsEnd: 1000 };
  const tail = ': what is missing shows as set bits (black), in the thumbnails and in the saved files.';
  assert.equal(endNote([whole], 1000), null);
  assert.equal(endNote([], 1000), null);
  assert.equal(endNote([whole, ...cutAt(3)], 1000), `The file ends before the rows of picture 3${tail}`);
  assert.equal(endNote(cutAt(1, 2, 3, 4, 5), 1000), `The file ends before the rows of pictures 1, 2, 3, 4, 5${tail}`);
  assert.equal(endNote(cutAt(1, 2, 3, 4, 5, 6), 1000),
               `The file ends before the rows of pictures 1, 2, 3, 4, 5 and 1 more${tail}`);
});
