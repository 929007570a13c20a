// The arithmetic of the windowed list, the keys, and the sizes pictures are drawn at.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  cardLabel, cardWindow, drawable, drawnReduced, headingPhrases, keyTarget, listHeight, nextLook, plural, seenAt, thumbnailNote,
  thumbnailSize, viewScale,
} from '../../web/page/layout.mjs';

test('the list is as tall as all its rows, less the gap after the last', () => {
  assert.equal(listHeight({ total: 10, columns: 4, pitch: 210, gap: 10 }), 3 * 210 - 10);
  assert.equal(listHeight({ total: 8, columns: 4, pitch: 210, gap: 10 }), 2 * 210 - 10);
  assert.equal(listHeight({ total: 0, columns: 4, pitch: 210, gap: 10 }), 0);
});

test('only the rows near the view are made, two more above and below', () => {
  const list = { total: 1000, columns: 4, pitch: 200, viewHeight: 800 };
  const cases = [
    // before a row is measured: the first row
    [{ ...list, pitch: 0, top: 0 }, { from: 0, to: 4 }],
    [{ ...list, pitch: 0, total: 3, top: 0 }, { from: 0, to: 3 }],
    // the list's top in view: rows 0 to 4 in view, 6 with those around
    [{ ...list, top: 0 }, { from: 0, to: 28 }],
    [{ ...list, top: 300 }, { from: 0, to: 20 }],
    // scrolled 2000 px: rows 10 to 14 in view
    [{ ...list, top: -2000 }, { from: 32, to: 68 }],
    [{ ...list, top: -2100 }, { from: 32, to: 68 }],
    // at the end: the last rows, and never past the last card
    [{ ...list, top: -49400 }, { from: 980, to: 1000 }],
    [{ ...list, total: 999, top: -49400 }, { from: 980, to: 999 }],
    // the list scrolled past entirely (it became shorter): nothing to make
    [{ ...list, total: 8, top: -5000 }, { from: 8, to: 8 }],
  ];
  for (const [given, wanted] of cases) assert.deepEqual(cardWindow(given), wanted, JSON.stringify(given));
});

test('the keys move the focus by a card, a row, a page, or to either end', () => {
  const list = { columns: 4, pitch: 200, viewHeight: 850, total: 100 };
  const cases = [
    ['ArrowLeft', 10, 9], ['ArrowRight', 10, 11], ['ArrowUp', 10, 6], ['ArrowDown', 10, 14],
    // a page: the four whole rows the view holds
    ['PageUp', 50, 34], ['PageDown', 50, 66],
    ['Home', 50, 0], ['End', 50, 99],
    ['Enter', 50, null], ['a', 50, null], ['constructor', 50, null],
  ];
  for (const [key, at, wanted] of cases) assert.equal(keyTarget(key, at, list), wanted, key);
  // A view lower than a row still pages by a row.
  assert.equal(keyTarget('PageDown', 0, { ...list, viewHeight: 100 }), 4);
});

test('every picture with pixels is drawn, those above 16 megapixels reduced; the others say why not', () => {
  const cases = [
    [{ exportable: true, width: 1, height: 1 }, true, false, null],
    [{ exportable: true, width: 160, height: 160 }, true, false, null],
    [{ exportable: true, width: 4000, height: 4000 }, true, false, null],
    [{ exportable: true, width: 4001, height: 4000 }, true, true, null],
    [{ exportable: true, width: 32767, height: 32767 }, true, true, null],
    [{ exportable: true, width: 0, height: 0 }, false, false, 'Empty picture: nothing to draw'],
    [{ exportable: true, width: 16, height: 0 }, false, false, 'Empty picture: nothing to draw'],
    [{ exportable: false, width: -1, height: 16 }, false, false, null],
  ];
  for (const [entry, isDrawn, isReduced, note] of cases) {
    assert.equal(drawable(entry), isDrawn, JSON.stringify(entry));
    assert.equal(drawable(entry) && drawnReduced(entry), isReduced, JSON.stringify(entry));
    assert.equal(thumbnailNote(entry), note, JSON.stringify(entry));
  }
});

test('a thumbnail fits the 160-pixel box at a whole-number scale, or reduced by a whole number', () => {
  const cases = [
    [160, 160, 160, 160], [16, 16, 160, 160], [23, 39, 92, 156], [40, 24, 160, 96], [1, 1, 160, 160],
    [81, 10, 81, 10], [80, 80, 160, 160], [53, 54, 106, 108], [161, 161, 81, 81], [320, 160, 160, 80],
    [321, 100, 107, 33], [1, 1000, 1, 143], [4000, 1, 160, 1], [4000, 4000, 160, 160], [4001, 4000, 154, 154],
  ];
  for (const [width, height, shownWidth, shownHeight] of cases) {
    assert.deepEqual(thumbnailSize({ width, height }), { width: shownWidth, height: shownHeight }, `${width} x ${height}`);
  }
});

test('the large view takes the largest whole scale that fits, and never less than 1', () => {
  assert.equal(viewScale({ width: 160, height: 160 }, 1000, 700), 4);
  assert.equal(viewScale({ width: 160, height: 100 }, 1000, 700), 6);
  assert.equal(viewScale({ width: 2000, height: 2000 }, 1000, 700), 1);
});

test('a card is called by its place among those shown, its index, name and size, and its refusal', () => {
  const kitten = { index: 40, name: 'Kitten', width: 160, height: 160, exportable: true, refusal: null };
  assert.equal(cardLabel(kitten, 40, 32767), '41 of 32767: picture 40, Kitten, 160 × 160');
  assert.equal(cardLabel(kitten, 0, 3), '1 of 3: picture 40, Kitten, 160 × 160');
  assert.equal(cardLabel({ ...kitten, name: '' }, 2, 5), '3 of 5: picture 40, 160 × 160');
  const refused = { index: 1, name: 'Wide', width: -1, height: 16, exportable: false,
                    refusal: 'Error! - Image 1 has an invalid size (-1 x 16).' };
  assert.equal(cardLabel(refused, 1, 4),
               '2 of 4: picture 1, Wide, -1 × 16, Error! - Image 1 has an invalid size (-1 x 16).');
});

test('counts read as they are said: one of a thing, or more of them', () => {
  const cases = [[1, 'picture', undefined, '1 picture'], [0, 'picture', undefined, '0 pictures'],
                 [2, 'database', undefined, '2 databases'], [1, 'entry', 'entries', '1 entry'],
                 [3000, 'entry', 'entries', '3000 entries']];
  for (const [count, one, many, said] of cases) assert.equal(plural(count, one, many), said);
});

test('the heading gives the record count, and none where the file gives no count', () => {
  assert.deepEqual(headingPhrases('VeskPics.PDB', 4), ['Directory of file', 'VeskPics.PDB', '( 4 records )']);
  assert.deepEqual(headingPhrases('empty.PDB', 0), ['Directory of file', 'empty.PDB', '( 0 records )']);
  assert.deepEqual(headingPhrases('notes.txt', -1), ['Directory of file', 'notes.txt']);
  assert.deepEqual(headingPhrases('odd.PDB', -32768), ['Directory of file', 'odd.PDB']);
});

test('a card is seen once it is on screen at two looks running, or while the view stands still', () => {
  const rows = (from, to) => ({ from, to });
  const first = nextLook(null, { frame: 10, top: 0, onScreen: rows(0, 20) });
  // The first look: the view has not moved, so every card made is seen.
  assert.ok(seenAt(first, 0) && seenAt(first, 27));
  // Flung on by more than a screen: nothing on screen now was on screen before.
  const flung = nextLook(first, { frame: 11, top: -1000, onScreen: rows(20, 40) });
  for (const position of [0, 19, 20, 39, 45]) assert.equal(seenAt(flung, position), false, String(position));
  // Scrolled on by less: the cards on screen at both looks are seen, no others.
  const slow = nextLook(flung, { frame: 12, top: -1200, onScreen: rows(24, 44) });
  const seen = [19, 23, 24, 39, 40, 44].map((position) => seenAt(slow, position));
  assert.deepEqual(seen, [false, false, true, true, false, false]);
  // Another look in the same frame is held to the frame before, not to itself.
  const again = nextLook(slow, { frame: 12, top: -1200, onScreen: rows(24, 44) });
  assert.equal(seenAt(again, 40), false);
  assert.deepEqual(again.before, { top: -1000, onScreen: rows(20, 40) });
  // A frame later, where the view stood still, every card made is seen.
  const still = nextLook(again, { frame: 13, top: -1200, onScreen: rows(24, 44) });
  assert.ok(seenAt(still, 16) && seenAt(still, 50));
});

test('the cards on screen are the window with no rows around it', () => {
  const list = { total: 1000, columns: 4, pitch: 200, viewHeight: 800, around: 0 };
  assert.deepEqual(cardWindow({ ...list, top: 0 }), { from: 0, to: 20 });
  assert.deepEqual(cardWindow({ ...list, top: -2100 }), { from: 40, to: 60 });
  assert.deepEqual(cardWindow({ ...list, total: Infinity, top: -2100 }), { from: 40, to: 60 });
});
