// The one protocol between the page, its worker and the core.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { answer, consoleFormat, coreHost, coreHostOf, kind, request, savesIn } from '../../web/shared/protocol.mjs';

// The core's calls into the worker, from each of its files.
const binding = ['binding.cpp', 'chosen_file.cpp']
  .map((file) => readFileSync(new URL(`../../web/core/${file}`, import.meta.url), 'utf8')).join('\n');
const coloursHeader = readFileSync(new URL('../../bitmap/colours.h', import.meta.url), 'utf8');
const page = readFileSync(new URL('../../web/page/framix.html', import.meta.url), 'utf8');

test('the page names no colours and no scale itself: its menus of them are empty until the worker gives the core\'s', () => {
  for (const marked of ['data-colours', 'data-scale', 'id="view-scale"']) {
    assert.match(page, new RegExp(`<select[^>]*${marked}[^>]*></select>`), marked);
  }
  const names = [...coloursHeader.matchAll(/\{"([^"]+)", "([^"]+)"\}/g)].map((match) => [match[1], match[2]]);
  assert.deepEqual(names.map(([name]) => name), ['handheld', 'black-on-white', 'black-on-transparent']);
  const filesIn = (folder) => readdirSync(folder, { withFileTypes: true }).flatMap((found) =>
    (found.isDirectory() ? filesIn(new URL(`${found.name}/`, folder)) : [new URL(found.name, folder)]));
  for (const file of filesIn(new URL('../../web/', import.meta.url)).filter((found) => /\.(mjs|html)$/.test(found.pathname))) {
    const text = readFileSync(file, 'utf8');
    for (const [name, label] of names) {
      assert.ok(!text.includes(`'${name}'`) && !text.includes(`"${name}"`) && !text.includes(label), `${file.pathname}: ${name}`);
    }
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
  const { takePicturePiece, ...lacking } = all;
  assert.throws(() => coreHostOf(lacking), /takePicturePiece/);
  assert.throws(() => coreHostOf({ ...all, takeGifPiece: () => 0 }), /takeGifPiece/);
});

test('every message is of its own kind, and an answer only shares the kind of the request it answers', () => {
  const requests = [request.list(null), request.picture(3, 1, 2, 'black-on-white'), request.thumbnail(3), request.zip([0]),
                    request.names(932), request.cancel(), request.zipDatabases([], [])];
  const answers = [
    answer.part(0, 1, 'f', [], null), answer.progress(0, 1, 2), answer.needsBytes(),
    answer.directory('f', 'f.zip', 1, false, null), answer.unreadable('f', 'why'), answer.refused('no'),
    answer.failed('why'), answer.cancelled(), answer.picture(null), answer.zip(null), answer.names([]),
    answer.zipOfDatabases(null, 'd.zip', 1, 1),
  ];
  const requestKinds = requests.map((message) => message.kind);
  const answerKinds = answers.map((message) => message.kind);
  assert.equal(new Set(requestKinds).size, requests.length);
  assert.equal(new Set(answerKinds).size, answers.length);
  assert.deepEqual(answerKinds.filter((name) => requestKinds.includes(name)).sort(), [kind.picture, kind.names, kind.zip].sort());
  assert.deepEqual(new Set([...requestKinds, ...answerKinds]), new Set(Object.values(kind)));
});

test('messages carry the fields their readers take', () => {
  assert.deepEqual(request.list('file'), { kind: 'list', file: 'file', bytes: null, codePage: 0 });
  assert.deepEqual(request.list('file', null, 932), { kind: 'list', file: 'file', bytes: null, codePage: 932 });
  assert.deepEqual(request.names(950), { kind: 'names', codePage: 950 });
  assert.deepEqual(request.zip([1, 3]), { kind: 'zip', indexes: [1, 3], format: 0, colours: null, scale: null });
  assert.deepEqual(request.picture(7), { kind: 'picture', index: 7, format: consoleFormat, scale: null, colours: null });
  assert.deepEqual(request.picture(7, 2, 4, 'black-on-white'),
                   { kind: 'picture', index: 7, format: 2, scale: 4, colours: 'black-on-white' });
  assert.deepEqual(request.thumbnail(7), { kind: 'thumbnail', index: 7 });
  assert.deepEqual(request.zip([], 1, 'black-on-transparent', 6),
                   { kind: 'zip', indexes: [], format: 1, colours: 'black-on-transparent', scale: 6 });
  const formats = [{ index: 0, name: 'a' }];
  assert.deepEqual(answer.part(4, 40, 'a.pdb', ['e'], 'n', true, formats),
                   { kind: 'part', id: 4, count: 40, fileName: 'a.pdb', entries: ['e'], note: 'n', withheld: true,
                     formats });
  assert.deepEqual(answer.part(4, 40, 'a.pdb', ['e'], null).formats, null);
  assert.deepEqual(answer.part(4, 40, 'a.pdb', ['e'], null).withheld, false);
  assert.deepEqual(answer.progress(4, 10, 20), { kind: 'progress', id: 4, done: 10, total: 20 });
  const zipNames = ['a.zip', 'a-png.zip'];
  assert.deepEqual(answer.directory('a.pdb', zipNames, 40, true, null),
                   { kind: 'directory', fileName: 'a.pdb', zipNames, count: 40, damagedRead: true, note: null,
                     withheld: false, formats: null });
  assert.deepEqual(answer.directory('a.pdb', zipNames, 40, true, null, false, formats).formats, formats);
  assert.deepEqual(answer.directory('a.pdb', zipNames, -1, false, 'n', true).withheld, true);
  assert.deepEqual(answer.names([{ name: 'n', fileName: 'f' }]), { kind: 'names', names: [{ name: 'n', fileName: 'f' }] });
  const listed = [{ count: 4, saveable: 4 }, { count: 9, saveable: 2 }];
  assert.deepEqual(request.zipDatabases(['a', 'b'], listed, ['x', 'y'], 1, 'black-on-white', 3, 936),
                   { kind: 'zip-databases', files: ['a', 'b'], listed, bytes: ['x', 'y'], format: 1,
                     colours: 'black-on-white', scale: 3, codePage: 936 });
  assert.deepEqual(request.zipDatabases(['a'], [listed[0]]), { kind: 'zip-databases', files: ['a'], listed: [listed[0]],
                                                               bytes: null, format: 0, colours: null, scale: null,
                                                               codePage: 0 });
  assert.deepEqual(answer.zipOfDatabases('blob', 'databases.zip', 7, 2),
                   { kind: 'databases-zip', blob: 'blob', fileName: 'databases.zip', pictures: 7, folders: 2 });
});

test('an entry saves in each format where the core\'s refusal for that format is none', () => {
  const cases = [
    [[null, null, null], [true, true, true]],
    // No pixels: the console's format, and none of pixels.
    [[null, 'no pixels', 'no pixels'], [true, false, false]],
    [['refused', 'refused', 'refused'], [false, false, false]],
  ];
  for (const [refusals, saves] of cases) {
    assert.deepEqual(refusals.map((_, format) => savesIn({ refusals }, format)), saves);
  }
});

test('no module of the page names a format: each is the core\'s table\'s, as the worker gives it', () => {
  const table = readFileSync(new URL('../../bitmap/formats.cpp', import.meta.url), 'utf8');
  const rows = [...table.matchAll(/picture_format\{"([^"]+)", "([^"]+)", "([^"]+)", "([^"]+)"/g)];
  assert.ok(rows.length >= 3);
  const escaped = (text) => text.replace(/[.+/]/g, '\\$&');
  // A name as a string of its own, an extension or a MIME type anywhere, a label as a word.
  const namings = rows.flatMap(([, name, label, extension, mimeType]) => [
    new RegExp(`['"\`]${name}['"\`]`, 'i'), new RegExp(`${escaped(extension)}\\b`, 'i'),
    new RegExp(escaped(mimeType), 'i'), new RegExp(`\\b${label}\\b`)]);
  const folder = new URL('../../web/', import.meta.url);
  const within = (at) => readdirSync(new URL(at, folder), { withFileTypes: true })
    .flatMap((entry) => (entry.isDirectory() ? within(`${at}${entry.name}/`) : [`${at}${entry.name}`]));
  const modules = within('').filter((name) => name.endsWith('.mjs'));
  assert.ok(modules.length > 10);
  for (const file of modules) {
    const code = readFileSync(new URL(file, folder), 'utf8').replace(/\/\/.*$/gm, '');
    for (const naming of namings) assert.doesNotMatch(code, naming, file);
  }
});
