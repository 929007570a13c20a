// Shown names and the file names made of them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { nameText, pictureFileName, safeFileName, shownText, zipEntryNames, zipFileName } from '../../web/names.mjs';

const bytes = (...values) => new Uint8Array(values);
const utf8 = (text) => new TextEncoder().encode(text);

test('a stored name reads as UTF-8 when it is valid, as windows-1252 otherwise', () => {
  assert.equal(nameText(utf8('Früh')), 'Früh');
  assert.equal(nameText(bytes(0x63, 0x61, 0x66, 0xe9)), 'café');
  // A valid UTF-8 name cut inside its last character is no longer valid UTF-8.
  assert.equal(nameText(utf8('ab€').slice(0, 3)), 'abâ');
  assert.equal(nameText(bytes()), '');
});

test('nothing invisible is shown: controls, format characters and noncharacters go, white space reads as a space', () => {
  const cases = [
    ['\u0000a\u001fb\u007fc', 'abc'],
    ['a\u0080b\u009bc\u009fd', 'abcd'],
    ['a\tb\nc\rd\u2028e\u2029f', 'a b c d e f'],
    ['evil\u202egnp.exe', 'evilgnp.exe'],
    ['\ufeffname', 'name'],
    ['a\u00adb\u200bc', 'abc'],
    ['a\ufdd0b\ufffec\u{1fffe}d', 'abcd'],
    ['Ünïcödé ✓', 'Ünïcödé ✓'],
  ];
  for (const [text, shown] of cases) assert.equal(shownText(text), shown, JSON.stringify(text));
  // The handheld's C1 bytes decode to controls, and go too.
  assert.equal(nameText(bytes(0x41, 0x81, 0x8d, 0x42)), 'AB');
});

test('a file name holds nothing a file system refuses and names no Windows device', () => {
  const cases = {
    'arrow': 'arrow.bmp',
    'a\\b/c:d*e?f"g<h>i|j': 'a_b_c_d_e_f_g_h_i_j.bmp',
    '  ..name.. ': 'name.bmp',
    '...': 'fallback.bmp',
    '': 'fallback.bmp',
    'CON': 'CON_.bmp',
    'nul.txt': 'nul_.txt.bmp',
    'com1': 'com1_.bmp',
    'COM9.txt': 'COM9_.txt.bmp',
    'lpt1': 'lpt1_.bmp',
    'LPT9 .x': 'LPT9_ .x.bmp',
    'COM\u00b9': 'COM\u00b9_.bmp',
    'lpt\u00b2': 'lpt\u00b2_.bmp',
    'Lpt\u00b3.txt': 'Lpt\u00b3_.txt.bmp',
    'com\u00b3': 'com\u00b3_.bmp',
    'aux': 'aux_.bmp',
    'prn': 'prn_.bmp',
    'console': 'console.bmp',
    'my con': 'my con.bmp',
  };
  for (const [text, name] of Object.entries(cases)) assert.equal(safeFileName(text, 'fallback', '.bmp'), name, JSON.stringify(text));
});

test('a picture saves under its name, or its index where it has none', () => {
  assert.equal(pictureFileName({ index: 3, name: 'Arrow' }), 'Arrow.bmp');
  assert.equal(pictureFileName({ index: 3, name: 'Arrow' }, '.png'), 'Arrow.png');
  assert.equal(pictureFileName({ index: 7, name: '' }), 'picture-7.bmp');
});

test('every zip entry is named after its own picture, with its index first', () => {
  const entries = [
    { index: 0, name: 'refused', exportable: false },
    { index: 1, name: 'one' },
    { index: 2, name: '' },
    { index: 3, name: 'one' },
  ];
  assert.deepEqual(zipEntryNames(entries), { 0: '0-refused.bmp', 1: '1-one.bmp', 2: '2-picture-2.bmp', 3: '3-one.bmp' });
  assert.deepEqual(zipEntryNames(entries, '.png'), { 0: '0-refused.png', 1: '1-one.png', 2: '2-picture-2.png', 3: '3-one.png' });
});

test('the zip is named after the database', () => {
  assert.equal(zipFileName('VeskPics.PDB'), 'VeskPics.zip');
  assert.equal(zipFileName('backup.pdb.pdb'), 'backup.pdb.zip');
  assert.equal(zipFileName('notes'), 'notes.zip');
  assert.equal(zipFileName('.pdb'), 'pictures.zip');
  assert.equal(zipFileName('a:b.pdb'), 'a_b.zip');
});
