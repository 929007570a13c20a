// The one protocol between the page, its worker and the core.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { answer, coreHost, coreHostOf, kind, pngColours, request, savesIn, zipFormat } from '../../web/shared/protocol.mjs';

// The core's calls into the worker, from each of its files.
const binding = ['binding.cpp', 'chosen_file.cpp']
  .map((file) => readFileSync(new URL(`../../web/core/${file}`, import.meta.url), 'utf8')).join('\n');
const pngHeader = readFileSync(new URL('../../bitmap/png.h', import.meta.url), 'utf8');
const page = readFileSync(new URL('../../web/page/framix.html', import.meta.url), 'utf8');

test('the colours of a PNG are the core\'s, in its order, and the page offers each, the handheld\'s first', () => {
  const named = pngHeader.match(/png_colour_names = \{([^}]*)\}/)[1];
  assert.deepEqual([...named.matchAll(/"([^"]+)"/g)].map((match) => match[1]), [...pngColours]);
  const select = page.match(/<select[^>]*data-png-colours[^>]*>([\s\S]*?)<\/select>/)[1];
  assert.deepEqual([...select.matchAll(/<option value="([^"]+)"/g)].map((match) => match[1]), [...pngColours]);
});

test('the scales of the page\'s PNGs are the core\'s, each whole number from its smallest to its largest', () => {
  const smallest = Number(pngHeader.match(/png_smallest_scale = (\d+);/)[1]);
  const largest = Number(pngHeader.match(/png_largest_scale = (\d+);/)[1]);
  const scales = Array.from({ length: largest - smallest + 1 }, (_, at) => String(smallest + at));
  for (const marked of ['data-png-scale', 'id="png-scale"']) {
    const select = page.match(new RegExp(`<select[^>]*${marked}[^>]*>([\\s\\S]*?)</select>`))[1];
    assert.deepEqual([...select.matchAll(/<option\s+value="([^"]+)"/g)].map((match) => match[1]), scales, marked);
  }
});

test('the page names no code page itself: its Names list is Automatic and what the build puts in from the core\'s table', () => {
  const rows = readFileSync(new URL('../../text/code_pages.tsv', import.meta.url), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split('\t'));
  assert.ok(rows.length >= 6);
  const select = page.match(/<select[^>]*data-names-encoding[^>]*>([\s\S]*?)<\/select>/)[1];
  assert.equal(select.replace(/\s+/g, ' '), '<option value="0">Automatic</option>@FRAMIX_CODE_PAGES@');
  // No module, nor the page, nor its build writes a page's label or caption, or a number of one
  // (UTF-8's label aside: it is the page's own encoding, and that of every text it hands over).
  const filesIn = (folder) => readdirSync(folder, { withFileTypes: true }).flatMap((found) =>
    (found.isDirectory() ? filesIn(new URL(`${found.name}/`, folder)) : [new URL(found.name, folder)]));
  const web = filesIn(new URL('../../web/', import.meta.url)).filter((file) => /\.(mjs|html|cmake|cpp|h|txt)$/.test(file.pathname));
  assert.ok(web.length >= 20);
  for (const file of web) {
    const text = readFileSync(file, 'utf8');
    const name = file.pathname;
    for (const [number, label, caption] of rows) {
      for (const word of [label, caption].filter((w) => w !== '-' && w !== 'utf-8')) {
        assert.ok(!new RegExp(`['"\`>]${word.replace(/[()]/g, '\\$&')}['"\`<]`, 'i').test(text), `${name} names ${word}`);
      }
      assert.ok(!new RegExp(`\\b${number}\\b`).test(text), `${name} holds ${number}`);
    }
  }
});

test('the core calls exactly the host calls the protocol names', () => {
  const called = [...new Set([...binding.matchAll(/Module\.host\.(\w+)\(/g)].map((match) => match[1]))].sort();
  assert.deepEqual(called, [...coreHost].sort());
});

test('a host that lacks a call, or gives one the core does not make, is refused', () => {
  const all = Object.fromEntries(coreHost.map((name) => [name, () => 0]));
  assert.deepEqual(Object.keys(coreHostOf(all)).sort(), [...coreHost].sort());
  const { takeBmpPiece, ...lacking } = all;
  assert.throws(() => coreHostOf(lacking), /takeBmpPiece/);
  assert.throws(() => coreHostOf({ ...all, takeGifPiece: () => 0 }), /takeGifPiece/);
});

test('every message is of its own kind, and an answer only shares the kind of the request it answers', () => {
  const requests = [request.list(null), request.bmp(3), request.png(3, 2, pngColours[1]), request.zip([0]), request.names(932), request.cancel(),
                    request.zipDatabases([], [])];
  const answers = [
    answer.part(0, 1, 'f', [], null), answer.progress(0, 1, 2), answer.needsBytes(),
    answer.directory('f', 'f.zip', 1, false, null), answer.unreadable('f', 'why'), answer.refused('no'),
    answer.failed('why'), answer.cancelled(), answer.bmp(null), answer.png(null), answer.zip(null), answer.names([]),
    answer.zipOfDatabases(null, 'd.zip', 1, 1),
  ];
  const requestKinds = requests.map((message) => message.kind);
  const answerKinds = answers.map((message) => message.kind);
  assert.equal(new Set(requestKinds).size, requests.length);
  assert.equal(new Set(answerKinds).size, answers.length);
  assert.deepEqual(answerKinds.filter((name) => requestKinds.includes(name)).sort(), [kind.bmp, kind.png, kind.names, kind.zip].sort());
  assert.deepEqual(new Set([...requestKinds, ...answerKinds]), new Set(Object.values(kind)));
});

test('messages carry the fields their readers take', () => {
  assert.deepEqual(request.list('file'), { kind: 'list', file: 'file', bytes: null, codePage: 0 });
  assert.deepEqual(request.list('file', null, 932), { kind: 'list', file: 'file', bytes: null, codePage: 932 });
  assert.deepEqual(request.names(950), { kind: 'names', codePage: 950 });
  assert.deepEqual(request.zip([1, 3]), { kind: 'zip', indexes: [1, 3], format: 'bmp', colours: 'handheld', scale: 1 });
  assert.deepEqual(request.bmp(7), { kind: 'bmp', index: 7 });
  assert.deepEqual(request.png(7, 4, 'black-on-white'), { kind: 'png', index: 7, scale: 4, colours: 'black-on-white', reduced: false });
  assert.deepEqual(request.zip([1]), { kind: 'zip', indexes: [1], format: zipFormat.bmp, colours: 'handheld', scale: 1 });
  assert.deepEqual(request.zip([], zipFormat.png, 'black-on-transparent', 6),
                   { kind: 'zip', indexes: [], format: 'png', colours: 'black-on-transparent', scale: 6 });
  assert.deepEqual(answer.part(4, 40, 'a.pdb', ['e'], 'n', true),
                   { kind: 'part', id: 4, count: 40, fileName: 'a.pdb', entries: ['e'], note: 'n', withheld: true });
  assert.deepEqual(answer.part(4, 40, 'a.pdb', ['e'], null).withheld, false);
  assert.deepEqual(answer.progress(4, 10, 20), { kind: 'progress', id: 4, done: 10, total: 20 });
  const zipNames = { bmp: 'a.zip', png: 'a-png.zip' };
  assert.deepEqual(answer.directory('a.pdb', zipNames, 40, true, null),
                   { kind: 'directory', fileName: 'a.pdb', zipNames, count: 40, damagedRead: true, note: null,
                     withheld: false });
  assert.deepEqual(answer.directory('a.pdb', zipNames, -1, false, 'n', true).withheld, true);
  assert.deepEqual(answer.names([{ name: 'n', fileName: 'f' }]), { kind: 'names', names: [{ name: 'n', fileName: 'f' }] });
  const listed = [{ count: 4, saveable: 4 }, { count: 9, saveable: 2 }];
  assert.deepEqual(request.zipDatabases(['a', 'b'], listed, ['x', 'y'], zipFormat.png, 'black-on-white', 3, 936),
                   { kind: 'zip-databases', files: ['a', 'b'], listed, bytes: ['x', 'y'], format: 'png',
                     colours: 'black-on-white', scale: 3, codePage: 936 });
  assert.deepEqual(request.zipDatabases(['a'], [listed[0]]), { kind: 'zip-databases', files: ['a'], listed: [listed[0]],
                                                               bytes: null, format: 'bmp', colours: 'handheld', scale: 1,
                                                               codePage: 0 });
  assert.deepEqual(answer.zipOfDatabases('blob', 'databases.zip', 7, 2),
                   { kind: 'databases-zip', blob: 'blob', fileName: 'databases.zip', pictures: 7, folders: 2 });
});

test('an entry saves as BMP where the console exports it, and as PNG where the core makes one', () => {
  const cases = [
    [{ exportable: true, pngRefusal: null }, true, true],
    // No pixels: a BMP, and no PNG.
    [{ exportable: true, pngRefusal: 'no pixels' }, true, false],
    [{ exportable: false, pngRefusal: 'refused' }, false, false],
  ];
  for (const [entry, bmp, png] of cases) {
    assert.equal(savesIn(entry, zipFormat.bmp), bmp);
    assert.equal(savesIn(entry, zipFormat.png), png);
  }
});
