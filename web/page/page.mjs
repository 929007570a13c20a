// The page: a directory of the chosen database with a thumbnail of each picture near the view,
// and buttons that save one picture or all of them. Everything the core does runs in the
// worker; the page asks and shows. Each chosen file is a session of its own, with a worker of
// its own, closed when another file is chosen.
import { consoleFormat, kind, request, savesIn } from '../shared/protocol.mjs';
import { formatOf, formats, selectorOf, takeFormats } from './formats.mjs';
import { ask, cancel, listFile, startClient, stop } from './client.mjs';
import { filterSummary, filterWords, goToIndex, passes } from './find.mjs';
import { say, sayIfLast, sayUnreadable } from './status.mjs';
import { countZips, showZipControls, onZipControls } from './zip-controls.mjs';
import {
  cardAt, countChanged, dropList, entryOf, focusPosition, focusTaken, freshList, moveFocus, positionOf, render,
  renderSoon, restart, showSelection,
} from './list.mjs';
import { drawable, plural } from './layout.mjs';
import { coloursChosen, download, savePicture, scaleChosen } from './saves.mjs';
import { openView } from './view.mjs';
import { closeDatabases, onDatabases, openDatabases, showHeading } from './databases.mjs';

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' }));
const [directory, heading, note, filter, goTo, chosen, tools, withheldBox, showEntries, selectAll, namesEncoding,
       chooser, databasesBox, settings, chooseAgain] =
  ['directory', 'heading', 'note', 'filter', 'go-to', 'chosen', 'tools', 'withheld', 'show-entries', 'select-all',
   'names-encoding', 'database', 'databases', 'settings', 'choose-again'].map((id) => document.getElementById(id));

const broken = (reason) => say(`Framix cannot run in this browser: ${reason}.`, true);

// The file shown now: its worker, its entries, which of them the filter lets through (`order`,
// entry indexes) and its list.
let shown = null;

function newSession() {
  const client = startClient(workerUrl, broken);
  return {
    client, closed: false, fileName: '', zipNames: {}, listing: false, noDatabase: false, withheld: false, entries: [], order: [],
    // The mark of what the listing last said, so that it says nothing over a later word.
    said: 0,
    list: freshList(),
    // The pictures selected (their indexes), and the place in the order of the last one ticked
    // or cleared, where a range taken with Shift starts.
    selected: new Set(), anchor: null,
  };
}

function closeSession(session) {
  session.closed = true;
  stop(session.client);
  dropList(session.list);
}

// The zip is made in the worker picture by picture (of `entries`, those that save); it says
// how far it has come, and Cancel stops it between two pictures, with nothing saved. A zip in
// another format than the console's holds those of the pictures that make one, at the scale
// and in the colours chosen where it takes them, and is named apart.
async function saveZip(session, entries, format = consoleFormat) {
  const saved = entries.filter((entry) => savesIn(entry, format));
  const total = saved.length;
  showZipControls('making', { done: 0, total });
  say(`Saving ${plural(total, 'picture')}${format === consoleFormat ? '' : ` as ${formats()[format].label}`} into one zip…`);
  const answer = await ask(session.client, request.zip(saved.map((entry) => entry.index), format, coloursChosen(), scaleChosen()), {
    onProgress: (progress) => showZipControls('making', progress),
  });
  if (session.closed) return;
  showZipControls('ready');
  if (answer.kind === kind.cancelled) return say('The zip was cancelled; nothing was saved.');
  if (answer.kind === kind.unreadable) return sayUnreadable(answer.fileName, answer.reason);
  if (answer.kind !== kind.zipMade) return say(`The zip could not be made: ${answer.reason}.`, true);
  const name = session.zipNames[format];
  download(answer.blob, name);
  say(`Saved ${name} (${plural(total, 'picture')})`);
}

// "Save every picture" saves those the filter shows.
function saveShown(session) {
  return saveZip(session, session.order.map((index) => session.entries[index]));
}

// "Save as PNG" (or another format) saves those the filter shows, in that format.
function saveShownIn(session, format) {
  return saveZip(session, session.order.map((index) => session.entries[index]), format);
}

function saveSelected(session) {
  return saveZip(session, [...session.selected].sort((a, b) => a - b).map((index) => session.entries[index]));
}

// What the zips would hold, and whether every picture shown is selected.
function countSaves(session) {
  const shown = session.order.filter((index) => session.entries[index].exportable);
  const all = session.entries.filter((entry) => entry.exportable).length;
  countZips({ shown: shown.length, all, selected: session.selected.size, filtered: session.order.length < session.entries.length });
  const ticked = shown.filter((index) => session.selected.has(index)).length;
  selectAll.checked = shown.length > 0 && ticked === shown.length;
  selectAll.indeterminate = ticked > 0 && ticked < shown.length;
  selectAll.disabled = shown.length === 0;
}

// The pictures shown from position `from` to `to` that can be saved, selected or not, with
// `anchor` where a Shift range starts next.
function selectRange(session, from, to, selected, anchor) {
  for (let at = from; at <= to && at < session.order.length; ++at) {
    const index = session.order[at];
    if (!session.entries[index].exportable) continue;
    if (selected) session.selected.add(index);
    else session.selected.delete(index);
  }
  session.anchor = anchor;
  showSelection(session);
  countSaves(session);
}

// A card's box ticked or cleared; with Shift, every picture shown from the last one ticked or
// cleared to this one takes its state.
function select(session, box, withShift) {
  const position = positionOf(box.closest('[data-picture]'));
  const from = withShift && session.anchor !== null ? Math.min(session.anchor, position) : position;
  const to = withShift && session.anchor !== null ? Math.max(session.anchor, position) : position;
  selectRange(session, from, to, box.checked, position);
}

function selectShown(session) {
  selectRange(session, 0, session.order.length - 1, selectAll.checked, null);
}

// Shows only the entries the filter lets through; the heading, the console's, stays as it is.
function applyFilter(session) {
  const wanted = filterWords(filter.value);
  session.order = session.withheld ? []
    : session.entries.filter((entry) => passes(entry, wanted)).map((entry) => entry.index);
  restart(session);
  session.anchor = null;
  render(session);
  countSaves(session);
  say(filterSummary(filter.value, session.order.length, session.entries.length));
}

// Its message replaces the last, and goes once a picture is found.
function goToPicture(session) {
  const { index, error } = goToIndex(goTo.value, session.entries.length);
  goTo.setAttribute('aria-invalid', String(Boolean(error)));
  if (error) return say(error, true);
  say('');
  let position = session.order.indexOf(index);
  if (position < 0) {
    filter.value = '';
    applyFilter(session);
    position = index;
  }
  focusPosition(session, position);
}

// The same note again is left as it is, so that it is not read out twice.
function showNote(text) {
  if (note.textContent !== (text || '')) note.textContent = text || '';
}

// A file that is no picture database shows its note and its heading, and its entries only when
// asked for: no filter and no "go to picture" until then, and no zip at all.
function showWithheld(session, count) {
  tools.hidden = session.withheld;
  withheldBox.hidden = !session.withheld || count <= 0;
  showEntries.textContent = `Show its ${plural(count, 'entry', 'entries')}`;
}

function showWithheldEntries(session) {
  session.withheld = false;
  showWithheld(session, 0);
  applyFilter(session);
  if (session.order.length > 0) focusPosition(session, 0);
  else filter.focus();
}

// The directory as it comes from the worker, a part at a time: the heading and the first cards
// with the first part, the rest added to the list as they come. Until the last part the list
// is busy and the zip waits.
function showDirectory(session, part) {
  session.fileName = part.fileName;
  session.noDatabase = session.withheld = Boolean(part.withheld);
  showWithheld(session, part.count);
  showNote(part.note);
  showHeading(heading, part.fileName, part.count);
  document.body.classList.add('listed');
  settings.hidden = false;
  session.list.element.setAttribute('aria-busy', 'true');
  showZipControls('listing');
  directory.hidden = false;
  session.listing = true;
  session.said = sayIfLast(session.said, '');
}

function addEntries(session, part) {
  takeFormats(part.formats);
  if (!session.listing) showDirectory(session, part);
  const wanted = filterWords(filter.value);
  for (const entry of part.entries) {
    session.entries.push(entry);
    if (!session.withheld && passes(entry, wanted)) session.order.push(entry.index);
  }
  countChanged(session);
  render(session);
  countSaves(session);
}

function finishDirectory(session, answer) {
  takeFormats(answer.formats);
  if (!session.listing) showDirectory(session, answer);
  session.zipNames = answer.zipNames;
  showNote(answer.note);
  session.listing = false;
  session.list.element.removeAttribute('aria-busy');
  showZipControls(!session.noDatabase && session.entries.some((entry) => entry.exportable) ? 'ready' : 'none');
  render(session);
  countSaves(session);
  // Said once the list is done, so that one who cannot see it grow hears that it has ended.
  const damaged = 'Part of this file could not be read; no picture that needs that part is saved.';
  const listed = session.noDatabase ? '' : `${plural(session.entries.length, 'picture')} listed`;
  sayIfLast(session.said, answer.damagedRead ? damaged : listed, answer.damagedRead);
}

// Closes the directory shown, if any; the focus, if the directory had it (Cancel, while a zip
// was made, for a file dropped on the page), goes to `focusTo`, not to the page's body.
function closeDirectory(focusTo) {
  if (shown) closeSession(shown);
  shown = null;
  showNote(null);
  goTo.removeAttribute('aria-invalid');
  if (directory.contains(document.activeElement)) focusTo.focus();
  directory.hidden = true;
}

// Lists `file` in the directory: under `item`, its heading, of several databases chosen, or
// alone, under the directory's own heading.
async function openDatabase(file, item = null) {
  closeDirectory(item ? item.querySelector('button') : chooser);
  if (item) item.append(directory);
  else databasesBox.after(directory);
  heading.hidden = Boolean(item);
  const session = newSession();
  shown = session;
  filter.value = '';
  selectAll.checked = selectAll.indeterminate = false;
  showZipControls('ready');
  session.said = say('Reading the file…');
  const onProgress = (part) => !session.closed && addEntries(session, part);
  const answer = await listFile(session.client, file, Number(namesEncoding.value), onProgress);
  if (session.closed) return;
  // The file input forgets its file once read (and shows none for a file dropped on the page),
  // so the name chosen is said beside it, as the worker shows names.
  if (answer.fileName !== undefined && !item) chosen.textContent = `Chosen: ${answer.fileName}`;
  if (answer.kind === kind.directory) return finishDirectory(session, answer);
  // The core itself could not run here (no WebAssembly, or a browser too old for it).
  if (answer.kind === kind.failed) return broken(answer.reason);
  sayUnreadable(answer.fileName ?? file.name, answer.reason);
}

// Names read in another code page: the list, the filter, the view and the file names at once.
// A directory still being listed is listed on in the code page chosen before.
async function renameEntries(session) {
  if (session.listing) return;
  const answer = await ask(session.client, request.names(Number(namesEncoding.value)));
  if (session.closed || answer.kind !== kind.named) return;
  answer.names.forEach((names, index) => Object.assign(session.entries[index], names));
  applyFilter(session);
}

// One file is shown alone; several each under its own heading.
function openFiles(files) {
  closeDirectory(chooser);
  // Out of the list of databases before it is emptied, so that the page keeps its directory.
  databasesBox.after(directory);
  closeDatabases(chooser);
  chosen.textContent = '';
  document.body.classList.remove('listed');
  if (files.length === 1) return openDatabase(files[0]);
  chosen.textContent = `Chosen: ${files.length} files`;
  settings.hidden = false;
  return openDatabases(files);
}

onDatabases({ open: openDatabase, close: closeDirectory, workerUrl, onBroken: broken });
chooser.addEventListener('change', (event) => {
  if (event.target.files.length > 0) openFiles([...event.target.files]);
  // Emptied, the input fires again when the same file is chosen again, changed on disk or not.
  event.target.value = '';
});
// The browser reads a file as it was when chosen: once it has changed or gone, only choosing it
// again reads it.
chooseAgain.addEventListener('click', () => chooser.click());
onZipControls({
  save: () => shown && saveShown(shown),
  saveChosen: () => shown && saveSelected(shown),
  saveIn: (format) => shown && saveShownIn(shown, format),
  cancel: () => shown && cancel(shown.client),
});
filter.addEventListener('input', () => shown && applyFilter(shown));
namesEncoding.addEventListener('change', () => shown && renameEntries(shown));
selectAll.addEventListener('change', () => shown && selectShown(shown));
showEntries.addEventListener('click', () => shown && showWithheldEntries(shown));
goTo.form.addEventListener('submit', (event) => {
  event.preventDefault();
  if (shown) goToPicture(shown);
});
// A card opened from the keyboard: its picture in the large view, or, where it has none, the
// focus to its first button.
function openCard(session, position) {
  if (drawable(session.entries[session.order[position]])) return openView(session, position, true);
  const button = cardAt(session, position).querySelector('button');
  if (button) button.focus();
}

// The list is replaced with each file, so its events are taken where they bubble to.
directory.addEventListener('click', (event) => {
  if (shown && event.target.matches('#pictures [data-select]')) return select(shown, event.target, event.shiftKey);
  const button = shown && formats().length > 0 && event.target.closest(`${selectorOf('data-save')}, [data-view]`);
  if (!button) return;
  const item = button.closest('[data-picture]');
  const entry = entryOf(shown, item);
  const format = formatOf(button, 'data-save');
  if (format) savePicture(shown, entry, format, scaleChosen(), button);
  else openView(shown, positionOf(item));
});
directory.addEventListener('keydown', (event) => {
  if (shown && event.target.closest('#pictures')) moveFocus(shown, event, (position) => openCard(shown, position));
});
directory.addEventListener('focusin', (event) => {
  const item = event.target.closest && event.target.closest('[data-picture]');
  if (item && shown) focusTaken(shown, item);
});
window.addEventListener('scroll', () => shown && renderSoon(shown), { passive: true });
window.addEventListener('resize', () => shown && renderSoon(shown));
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (event.dataTransfer.files.length > 0) openFiles([...event.dataTransfer.files]);
});
