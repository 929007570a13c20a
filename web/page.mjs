// The page: a directory of the chosen database with a thumbnail of each picture near the view,
// and buttons that save one picture or all of them. Everything the core does runs in the
// worker; the page asks and shows. Each chosen file is a session of its own, with a worker of
// its own, closed when another file is chosen.
import { kind, request, zipFormat } from './protocol.mjs';
import { ask, cancel, startClient, stop } from './client.mjs';
import { zipEntryNames, zipFileName } from './names.mjs';
import { filterSummary, filterWords, goToIndex, passes } from './find.mjs';
import { say, unreadableText } from './status.mjs';
import { showZipControls, onZipControls } from './zip-controls.mjs';
import {
  countChanged, dropList, entryOf, focusPosition, focusTaken, freshList, moveFocus, positionOf, render, renderSoon,
  restart,
} from './list.mjs';
import { download, pngColoursChosen, savePicture, savePng } from './saves.mjs';
import { openView } from './view.mjs';

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' }));
const [directory, heading, note, filter, goTo, chosen] =
  ['directory', 'heading', 'note', 'filter', 'go-to', 'chosen'].map((id) => document.getElementById(id));

// The file shown now: its worker, its entries, which of them the filter lets through (`order`,
// entry indexes) and its list.
let shown = null;

function newSession() {
  const client = startClient(workerUrl, (reason) => say(`Framix cannot run in this browser: ${reason}.`, true));
  return { client, closed: false, fileName: '', listing: false, entries: [], order: [], list: freshList() };
}

function closeSession(session) {
  session.closed = true;
  stop(session.client);
  dropList(session.list);
}

// The zip is made in the worker picture by picture; it says how far it has come, and Cancel
// stops it between two pictures, with nothing saved. A zip of PNGs holds those of the pictures
// that make one, at 1x in the colours chosen.
async function saveEveryPicture(session, format) {
  const png = format === zipFormat.png;
  const total = session.entries.filter((entry) => (png ? !entry.pngRefusal : entry.exportable)).length;
  showZipControls('making', { done: 0, total });
  say(png ? 'Saving every picture as PNG into one zip…' : 'Saving every picture into one zip…');
  const names = zipEntryNames(session.entries, png ? '.png' : '.bmp');
  const answer = await ask(session.client, request.zip(names, format, pngColoursChosen()), {
    onProgress: (progress) => showZipControls('making', progress),
  });
  if (session.closed) return;
  showZipControls('ready');
  if (answer.kind === kind.cancelled) return say('The zip was cancelled; nothing was saved.');
  if (answer.kind === kind.unreadable) return say(unreadableText(answer.fileName, answer.reason), true);
  if (answer.kind !== kind.zipMade) return say(`The zip could not be made: ${answer.reason}.`, true);
  const name = zipFileName(session.fileName);
  download(answer.blob, name);
  say(`Saved ${name}`);
}

// Shows only the entries the filter lets through; the heading, the console's, stays as it is.
function applyFilter(session) {
  const wanted = filterWords(filter.value);
  session.order = session.entries.filter((entry) => passes(entry, wanted)).map((entry) => entry.index);
  restart(session);
  render(session);
  say(filterSummary(filter.value, session.order.length, session.entries.length));
}

function goToPicture(session) {
  const { index, error } = goToIndex(goTo.value, session.entries.length);
  if (error) return say(error, true);
  let position = session.order.indexOf(index);
  if (position < 0) {
    filter.value = '';
    applyFilter(session);
    position = index;
  }
  focusPosition(session, position);
}

function showNote(text) {
  note.textContent = text || '';
  note.hidden = !text;
}

// The directory as it comes from the worker, a part at a time: the heading and the first cards
// with the first part, the rest added to the list as they come. Until the last part the list
// is busy and the zip waits.
function showDirectory(session, part) {
  session.fileName = part.fileName;
  showNote(part.note);
  heading.textContent = `Directory of file ${part.fileName} ( ${part.count} records )`;
  session.list.element.setAttribute('aria-busy', 'true');
  showZipControls('listing');
  directory.hidden = false;
  session.listing = true;
  say('');
}

function addEntries(session, part) {
  if (!session.listing) showDirectory(session, part);
  const wanted = filterWords(filter.value);
  for (const entry of part.entries) {
    session.entries.push(entry);
    if (passes(entry, wanted)) session.order.push(entry.index);
  }
  countChanged(session);
  render(session);
}

function finishDirectory(session, answer) {
  if (!session.listing) showDirectory(session, answer);
  showNote(answer.note);
  session.listing = false;
  session.list.element.removeAttribute('aria-busy');
  showZipControls(session.entries.some((entry) => entry.exportable) ? 'ready' : 'none');
  render(session);
  say(answer.damagedRead ? 'Part of this file could not be read; no picture that needs that part is saved.' : '',
      answer.damagedRead);
}

// Where the worker cannot read the File (WebKit, with the page opened from disk), the page reads
// it whole and hands it over, which needs memory for all of it.
async function listFromBytes(session, file, onProgress) {
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    const hint = ' (opened from disk, this browser must read the file whole; served by a web server, or in ' +
      'another browser, the page reads it a part at a time)';
    return { kind: kind.unreadable, reason: `${error.message || error}${hint}` };
  }
  return ask(session.client, request.list(file, bytes), { transfer: [bytes], onProgress });
}

async function openDatabase(file) {
  if (shown) closeSession(shown);
  chosen.textContent = '';
  directory.hidden = true;
  const session = newSession();
  shown = session;
  filter.value = '';
  showZipControls('ready');
  say('Reading the file…');
  const onProgress = (part) => !session.closed && addEntries(session, part);
  let answer = await ask(session.client, request.list(file), { onProgress });
  if (answer.kind === kind.needsBytes) answer = await listFromBytes(session, file, onProgress);
  if (session.closed) return;
  // The file input forgets its file once read (and shows none for a file dropped on the page),
  // so the name chosen is said beside it, as the worker shows names.
  if (answer.fileName !== undefined) chosen.textContent = `Chosen: ${answer.fileName}`;
  if (answer.kind === kind.directory) return finishDirectory(session, answer);
  // The core itself could not run here (no WebAssembly, or a browser too old for it).
  if (answer.kind === kind.failed) return say(`Framix cannot run in this browser: ${answer.reason}.`, true);
  say(unreadableText(answer.fileName ?? file.name, answer.reason), true);
}

document.getElementById('database').addEventListener('change', (event) => {
  if (event.target.files.length > 0) openDatabase(event.target.files[0]);
  // Emptied, the input fires again when the same file is chosen again, changed on disk or not.
  event.target.value = '';
});
onZipControls({
  save: () => shown && saveEveryPicture(shown, zipFormat.bmp),
  savePng: () => shown && saveEveryPicture(shown, zipFormat.png),
  cancel: () => shown && cancel(shown.client),
});
filter.addEventListener('input', () => shown && applyFilter(shown));
goTo.form.addEventListener('submit', (event) => {
  event.preventDefault();
  if (shown) goToPicture(shown);
});
// The list is replaced with each file, so its events are taken where they bubble to.
directory.addEventListener('click', (event) => {
  const button = event.target.closest('[data-save], [data-save-png], [data-view]');
  if (!button || !shown) return;
  const item = button.closest('[data-picture]');
  const entry = entryOf(shown, item);
  if (button.hasAttribute('data-save')) savePicture(shown, entry, button);
  else if (button.hasAttribute('data-save-png')) savePng(shown, entry, 1, button);
  else openView(shown, positionOf(item));
});
directory.addEventListener('keydown', (event) => {
  if (shown && event.target.closest('#pictures')) moveFocus(shown, event);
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
  if (event.dataTransfer.files.length > 0) openDatabase(event.dataTransfer.files[0]);
});
