// The filter and "go to picture".
import test from 'node:test';
import assert from 'node:assert/strict';
import { filterSummary, filterWords, goToIndex, passes } from '../../web/page/find.mjs';

test('the filter lets through the names that hold its text, in any case', () => {
  const names = ['Arrow', 'arrowhead', 'Sparrow', 'Checkerboard', 'ÉTÉ'];
  const through = (typed) => names.filter((name) => passes({ name }, filterWords(typed)));
  assert.deepEqual(through('arrow'), ['Arrow', 'arrowhead', 'Sparrow']);
  assert.deepEqual(through('  ARR '), ['Arrow', 'arrowhead', 'Sparrow']);
  assert.deepEqual(through('été'), ['ÉTÉ']);
  assert.deepEqual(through(''), names);
  assert.deepEqual(through('   '), names);
  assert.deepEqual(through('zebra'), []);
});

test('the filter says how many it lets through, and nothing when it lets all through', () => {
  assert.equal(filterSummary(' arrow ', 3, 40), '3 of 40 pictures have “arrow” in their names.');
  assert.equal(filterSummary('  ', 40, 40), '');
  assert.equal(filterSummary('zebra', 0, 40), 'No picture of the 40 has “zebra” in its name.');
});

test('"go to picture" takes only the index of a picture there is, and says what is wrong with the rest', () => {
  const cases = [
    ['0', 4, { index: 0 }],
    ['3', 4, { index: 3 }],
    [' 2 ', 4, { index: 2 }],
    ['007', 8, { index: 7 }],
    ['4', 4, { error: 'There is no picture 4: they are numbered 0 to 3.' }],
    ['-1', 4, { error: 'There is no picture -1: they are numbered 0 to 3.' }],
    ['99999999999999999999', 4, { error: 'There is no picture 99999999999999999999: they are numbered 0 to 3.' }],
    ['1.5', 4, { error: '“1.5” is not a picture\'s number: they are numbered 0 to 3.' }],
    ['1e1', 40, { error: '“1e1” is not a picture\'s number: they are numbered 0 to 39.' }],
    ['0x1', 4, { error: '“0x1” is not a picture\'s number: they are numbered 0 to 3.' }],
    ['abc', 4, { error: '“abc” is not a picture\'s number: they are numbered 0 to 3.' }],
    ['', 4, { error: 'Type the number of a picture: they are numbered 0 to 3.' }],
    ['   ', 4, { error: 'Type the number of a picture: they are numbered 0 to 3.' }],
    ['0', 0, { error: 'This file holds no pictures.' }],
    ['', 0, { error: 'This file holds no pictures.' }],
    ['32766', 32767, { index: 32766 }],
  ];
  for (const [typed, count, wanted] of cases) assert.deepEqual(goToIndex(typed, count), wanted, `${typed} of ${count}`);
});
