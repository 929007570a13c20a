// What the page says of a file as a whole.
import test from 'node:test';
import assert from 'node:assert/strict';
import { databaseNote, endNote, headerCode, mostlyUnfit, unfitNote } from '../../web/notes.mjs';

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

test('a file whose records mostly do not fit as pictures is one, by more than half of them', () => {
  const fits = { exportable: true, rowsEnd: 1000 };
  const past = { exportable: true, rowsEnd: 1001 };
  const refused = { exportable: false, rowsEnd: 0 };
  const cases = [
    [[fits, fits, past], false], [[fits, past], false], [[fits, refused], false], [[past, refused, fits], true],
    [[past], true], [[refused], true], [[fits], false], [[], false],
  ];
  for (const [entries, unfit] of cases) assert.equal(mostlyUnfit(entries, 1000), unfit, JSON.stringify(entries));
});

test('a header names its type and creator, in printable ASCII and hexadecimal for any other byte', () => {
  assert.equal(headerCode(new Uint8Array([0x44, 0x41, 0x54, 0x41])), 'DATA');
  assert.equal(headerCode(new Uint8Array([0x20, 0x7e, 0x7f, 0x1f, 0x00, 0xff])), ' ~\\x7f\\x1f\\x00\\xff');
  const header = new Uint8Array([...'DATAaddr'].map((c) => c.charCodeAt(0)));
  const entries = [{ exportable: true, rowsEnd: 5000 }, { exportable: false, rowsEnd: 0 }, { exportable: true, rowsEnd: 10 }];
  assert.equal(unfitNote(entries, 100, header),
               'This file does not look like a picture database: 2 of its 3 records do not fit as pictures (their ' +
               'sizes cannot be, or their rows would lie past the end of the file). Its header names the type “DATA” ' +
               'and the creator “addr”.');
});
