// The folders of several databases in one zip.
import test from 'node:test';
import assert from 'node:assert/strict';
import { uniqueFolder } from '../../web/folders.mjs';

// As the core names them: "stem" first, then "stem (2)", "stem (3)", …
const folderOf = (stem) => (number) => (number === 1 ? stem : `${stem} (${number})`);

test('no two databases share a folder, whatever the case of their names', () => {
  const taken = new Set();
  const folders = ['VeskPics', 'VeskPics', 'veskpics', 'VeskPics (2)', 'Other', 'VESKPICS']
    .map((stem) => uniqueFolder(taken, folderOf(stem)));
  assert.deepEqual(folders, ['VeskPics', 'VeskPics (2)', 'veskpics (3)', 'VeskPics (2) (2)', 'Other', 'VESKPICS (4)']);
  assert.equal(new Set(folders.map((folder) => folder.toLowerCase())).size, folders.length);
});
