// The file names and labels made of the names the core gives.
import test from 'node:test';
import assert from 'node:assert/strict';
import { pictureFileName, pictureLabel } from '../../web/page/names.mjs';

test('a picture saves under the file name the core gives, with the extension of the save', () => {
  assert.equal(pictureFileName({ index: 3, name: 'Arrow', fileName: 'Arrow' }), 'Arrow.bmp');
  assert.equal(pictureFileName({ index: 3, name: 'Arrow', fileName: 'Arrow' }, '.png'), 'Arrow.png');
  assert.equal(pictureFileName({ index: 7, name: '', fileName: 'picture-7' }), 'picture-7.bmp');
});

test('an image is labelled with its index and its name, where it has one', () => {
  assert.equal(pictureLabel({ index: 3, name: 'Arrow' }), 'Picture 3, Arrow');
  assert.equal(pictureLabel({ index: 7, name: '' }), 'Picture 7');
});
