// The directory as the worker sends it to the page, over a stand-in for the core: the parts are
// as long as the core's verdict reads, and what each says of the file is the core's at that
// moment, word for word.
import test from 'node:test';
import assert from 'node:assert/strict';

globalThis.FileReaderSync = class {};

// A core of `count` entries that says the file is no picture database once `withheldFrom`
// entries are listed (never, for null), with the notes given.
// Its table holds two formats, two colours and the scales 2 and 3.
const formats = ['first', 'second'];
const colours = ['plain', 'fancy'];

function standIn(host, { count, part, withheldFrom, sizeNote, directoryNote }) {
  const strings = [];
  const give = (text) => strings.push(text) - 1;
  const heap = new Uint8Array(1 << 16);
  const handed = (length) => new TextDecoder().decode(heap.subarray(0, length));
  const core = {
    HEAPU8: heap,
    listed: 0,
    openedWith: null,
    UTF8ToString: (at) => strings[at],
    _framix_text_buffer: () => 0,
    _framix_shown_text: (length) => give(handed(length)),
    _framix_zip_file_name: (length, format) => give(`${handed(length)}-${formats[format]}.zip`),
    _framix_format_count: () => formats.length,
    _framix_format_name: (format) => give(formats[format]),
    _framix_format_label: (format) => give(formats[format].toUpperCase()),
    _framix_format_extension: (format) => give(`.${formats[format]}`),
    _framix_format_mime_type: (format) => give(`image/${formats[format]}`),
    _framix_format_chosen: (format) => (format > 0 ? 1 : 0),
    _framix_raster_format: () => 1,
    _framix_colours_count: () => colours.length,
    _framix_colours_name: (choice) => give(colours[choice]),
    _framix_colours_label: (choice) => give(colours[choice].toUpperCase()),
    _framix_smallest_scale: () => 2,
    _framix_largest_scale: () => 3,
    _framix_open_directory: (size) => {
      core.openedWith = size;
      core.listed = 0;
      return count;
    },
    _framix_verdict_records: () => part,
    _framix_list_entries: (from, to) => {
      for (let i = from; i < to; ++i) {
        host.takeDirectoryEntry(i, 16, 1, `   ${i}: (4 bytes, 16 x 1)`, 'p', 'p', `${i}-p`, ['', 'no'], 100, 104);
      }
      core.listed = to;
      return 1;
    },
    _framix_no_picture_database: () => (withheldFrom !== null && core.listed >= withheldFrom ? 1 : 0),
    _framix_size_note: () => give(sizeNote),
    _framix_directory_note: () => give(directoryNote),
  };
  return core;
}

let given = null;
globalThis.createFramix = ({ host }) => standIn(host, given);
const { startCore } = await import('../../web/worker/core.mjs');
const { list } = await import('../../web/worker/listing.mjs');

async function listed(choice) {
  given = choice;
  const core = startCore();
  const posted = [];
  const entries = [];
  const answer = await list(core, { name: 'x.PDB', size: 1234 }, new Uint8Array(1234), 1252, 7, (m) => posted.push(m),
                            entries);
  return { core, posted, entries, answer };
}

test('each part is as long as the core decides by, and says what the core says then', async () => {
  const { core, posted, entries, answer } = await listed(
    { count: 7, part: 3, withheldFrom: 6, sizeNote: 'Its size says so.', directoryNote: 'All of it says so.' });
  assert.equal(core.openedWith, 1234);
  assert.deepEqual(posted.map((m) => m.entries.map((e) => e.index)), [[0, 1, 2], [3, 4, 5], [6]]);
  // The size's note comes with the first part, and only with it; the whole file's with the answer.
  assert.deepEqual(posted.map((m) => m.note), ['Its size says so.', null, null]);
  assert.deepEqual(posted.map((m) => m.withheld), [false, true, true]);
  assert.deepEqual(posted.map((m) => m.id), [7, 7, 7]);
  assert.equal(entries.length, 7);
  assert.equal(answer.note, 'All of it says so.');
  assert.equal(answer.withheld, true);
  assert.equal(answer.count, 7);
  // Each format's zip is named as the core names it, by the format's place in its table.
  assert.deepEqual(answer.zipNames, ['x.PDB-first.zip', 'x.PDB-second.zip']);
  // The formats come with the first part and the answer, as the core's table has them, with
  // the core's colours and every scale from its smallest to its largest; each entry with each
  // format's refusal.
  const table = {
    rows: [
      { index: 0, name: 'first', label: 'FIRST', extension: '.first', mimeType: 'image/first', chosen: false, raster: false },
      { index: 1, name: 'second', label: 'SECOND', extension: '.second', mimeType: 'image/second', chosen: true, raster: true },
    ],
    colours: [{ name: 'plain', label: 'PLAIN' }, { name: 'fancy', label: 'FANCY' }],
    scales: [2, 3],
  };
  assert.deepEqual(posted.map((m) => m.formats), [table, null, null]);
  assert.deepEqual(answer.formats, table);
  assert.deepEqual(entries[0].refusals, [null, 'no']);
  assert.equal(entries[0].exportable, true);
});

test('a file the core says nothing of has no note, and nothing is withheld', async () => {
  const { posted, answer } = await listed({ count: 2, part: 3, withheldFrom: null, sizeNote: '', directoryNote: '' });
  assert.deepEqual(posted.map((m) => [m.note, m.withheld]), [[null, false]]);
  assert.equal(answer.note, null);
  assert.equal(answer.withheld, false);
});
