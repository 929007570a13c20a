// The formats as the page holds them, from the core's table, and the controls named after them.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  attributeFor, formatChoices, formatOf, formats, onFormats, rasterFormat, selectorOf, takeFormats,
} from '../../web/page/formats.mjs';

const rows = [
  { index: 0, name: 'first', label: 'FIRST', extension: '.fst', mimeType: 'image/first', chosen: false, raster: false },
  { index: 1, name: 'second', label: 'SECOND', extension: '.snd', mimeType: 'image/second', chosen: true, raster: true },
  { index: 2, name: 'third', label: 'THIRD', extension: '.thd', mimeType: 'image/third', chosen: true, raster: false },
];
const colours = [{ name: 'one', label: 'One' }, { name: 'two', label: 'Two' }];
const table = { rows, colours, scales: [2, 3] };

// A control with the attributes given.
const control = (...names) => ({ hasAttribute: (name) => names.includes(name) });

test('the formats are taken once, the first time the worker gives them, and wait for nobody after', () => {
  const heard = [];
  onFormats((given) => heard.push(['early', given.length]));
  assert.deepEqual(formats(), []);
  takeFormats(null);
  assert.deepEqual(heard, []);
  assert.deepEqual(formatChoices(), { colours: [], scales: [] });
  takeFormats(table);
  takeFormats({ rows: [rows[0]], colours: [colours[0]], scales: [1] });
  assert.equal(formats(), rows);
  assert.deepEqual(formatChoices(), { colours, scales: [2, 3] });
  onFormats((given) => heard.push(['late', given.length]));
  assert.deepEqual(heard, [['early', 3], ['late', 3]]);
  assert.equal(rasterFormat(), rows[1]);
});

test('a control of the console\'s format has the plain attribute, another its format\'s name after it', () => {
  assert.equal(attributeFor('data-save', rows[0]), 'data-save');
  assert.equal(attributeFor('data-save-all', rows[2]), 'data-save-all-third');
  assert.equal(selectorOf('data-save'), '[data-save], [data-save-second], [data-save-third]');
  assert.equal(formatOf(control('data-save'), 'data-save'), rows[0]);
  assert.equal(formatOf(control('data-save-third'), 'data-save'), rows[2]);
  assert.equal(formatOf(control('data-view'), 'data-save'), null);
  assert.equal(formatOf(control('data-save-all-second'), 'data-save-all'), rows[1]);
});
