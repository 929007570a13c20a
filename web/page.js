// The page: a directory of the chosen database with a thumbnail of each picture near the view,
// and buttons that save one picture or all of them. Everything the core does runs in the
// worker; this side only asks and shows.
'use strict';

const thumbnailBox = 160;
// Larger pictures get no thumbnail: decoding one would take the browser longer, and more
// memory, than seeing it is worth. They still save.
const thumbnailPixelLimit = 16000000;
// Thumbnails kept once drawn, so that scrolling back shows them at once; the oldest go first.
const thumbnailsKept = 1000;
// Rows of cards made beyond those in view, above and below.
const rowsAround = 2;

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' }));
const status = document.getElementById('status');
const directory = document.getElementById('directory');
const heading = document.getElementById('heading');
const note = document.getElementById('note');
const saveAll = document.getElementById('save-all');
const zipProgress = document.getElementById('zip-progress');
const cancelZip = document.getElementById('cancel-zip');
const filter = document.getElementById('filter');
const goTo = document.getElementById('go-to');
const card = document.createElement('template');
let pictures = document.getElementById('pictures');

// What is shown now: its worker, the answers awaited from it, the entries, which of them the
// filter lets through (`order`, entry indexes) and the cards made for those near the view.
let shown = null;

function say(text, isError) {
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
  status.setAttribute('role', isError ? 'alert' : 'status');
}

function startWorker() {
  const worker = new Worker(workerUrl);
  const state = {
    worker, waiting: new Map(), progress: new Map(), next: 0, entries: [], order: [], fileName: '',
    cards: new Map(), thumbnails: new Map(), drawing: false, active: 0, columns: 1, pitch: 0, gap: 0, frame: 0,
    listing: false,
  };
  worker.onmessage = (event) => {
    const answer = event.data;
    if (answer.kind === 'progress') {
      const onProgress = state.progress.get(answer.id);
      if (onProgress) onProgress(answer);
      return;
    }
    const resolve = state.waiting.get(answer.id);
    state.waiting.delete(answer.id);
    state.progress.delete(answer.id);
    if (resolve) resolve(answer);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    say(`Framix cannot run in this browser: ${event.message || 'its worker failed to start'}.`, true);
  };
  return state;
}

function ask(state, request, transfer = [], onProgress = null) {
  return new Promise((resolve) => {
    request.id = state.next++;
    state.waiting.set(request.id, resolve);
    if (onProgress) state.progress.set(request.id, onProgress);
    state.worker.postMessage(request, transfer);
  });
}

function forget(state) {
  state.worker.terminate();
  for (const url of state.thumbnails.values()) URL.revokeObjectURL(url);
}

// Windows takes these names, with any extension, for devices rather than files.
const deviceName = /^(con|prn|aux|nul|com[1-9\u00b9\u00b2\u00b3]|lpt[1-9\u00b9\u00b2\u00b3])(?=\s*(\.|$))/i;

// Shown text (the worker's, with nothing invisible left in it) as a file name: no character
// that a file system refuses, no leading or trailing dots or spaces, a '_' after a device's
// name, and `fallback` when nothing is left. The name saved is then the name on the button.
function safeFileName(text, fallback, extension) {
  const name = text.replace(/[\\/:*?"<>|]/g, '_').replace(/^[\s.]+|[\s.]+$/g, '').replace(deviceName, '$1_');
  return `${name || fallback}${extension}`;
}

function safeName(entry, extension = '.bmp') {
  return safeFileName(entry.name, `picture-${entry.index}`, extension);
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // Some browsers start reading a download only after the click has returned.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function placeholder(box, text) {
  const note = document.createElement('span');
  note.className = 'placeholder';
  note.textContent = text;
  box.replaceChildren(note);
}


// A thumbnail once made: its URL is kept for the picture, within `thumbnailsKept`.
function keepThumbnail(state, index, url) {
  state.thumbnails.set(index, url);
  for (const [oldest, oldUrl] of state.thumbnails) {
    if (state.thumbnails.size <= thumbnailsKept) break;
    if (state.cards.has(oldest)) continue;
    state.thumbnails.delete(oldest);
    URL.revokeObjectURL(oldUrl);
  }
}

// How an image of a picture is named for those who cannot see it.
function pictureLabel(entry) {
  return `Picture ${entry.index}${entry.name ? `, ${entry.name}` : ''}`;
}

function showThumbnail(card, entry, url) {
  const box = card.querySelector('.thumbnail');
  const scale = Math.min(thumbnailBox / entry.width, thumbnailBox / entry.height);
  const image = document.createElement('img');
  image.alt = pictureLabel(entry);
  image.style.width = `${Math.max(1, Math.round(entry.width * scale))}px`;
  image.style.height = `${Math.max(1, Math.round(entry.height * scale))}px`;
  image.onerror = () => placeholder(box, 'This browser cannot draw this picture; it still saves');
  image.src = url;
  box.replaceChildren(image);
}

// Whether a picture gets a thumbnail from the worker; the others show a note at once.
function needsThumbnail(entry) {
  const pixels = entry.width * entry.height;
  return entry.exportable && pixels > 0 && pixels <= thumbnailPixelLimit;
}

function thumbnailNote(entry) {
  const pixels = entry.width * entry.height;
  if (!entry.exportable) return null;
  if (pixels === 0) return 'Empty picture: nothing to draw';
  if (pixels > thumbnailPixelLimit) {
    return `Too large for a thumbnail (${(pixels / 1e6).toFixed(1)} megapixels); it still saves`;
  }
  return null;
}

// The BMP of a drawable picture as an image URL, kept among the thumbnails; null when the worker
// gives none, or when another file has been chosen meanwhile.
async function pictureUrl(state, entry) {
  const kept = state.thumbnails.get(entry.index);
  if (kept) return kept;
  const answer = await ask(state, { kind: 'bmp', index: entry.index });
  if (answer.kind !== 'bmp' || shown !== state) return null;
  const url = URL.createObjectURL(answer.blob);
  keepThumbnail(state, entry.index, url);
  return url;
}

// Asks for one thumbnail at a time, always the first card on the page still without one, so
// that what is in view comes first and cards scrolled past cost nothing.
async function drawThumbnails(state) {
  if (state.drawing) return;
  state.drawing = true;
  for (;;) {
    let wanted = null;
    for (const item of pictures.children) {
      const entry = entryOf(state, item);
      if (needsThumbnail(entry) && !state.thumbnails.has(entry.index)) {
        wanted = entry;
        break;
      }
    }
    if (!wanted) break;
    const url = await pictureUrl(state, wanted);
    if (shown !== state) return;
    if (!url) {
      state.thumbnails.set(wanted.index, null);
      continue;
    }
    const item = state.cards.get(wanted.index);
    if (item) showThumbnail(item, wanted, url);
  }
  state.drawing = false;
}

// While a save is made its button stays enabled, so that it keeps the focus; a second press
// meanwhile does nothing.
async function whileBusy(button, work) {
  if (button.getAttribute('aria-busy') === 'true') return;
  button.setAttribute('aria-busy', 'true');
  try {
    await work();
  } finally {
    button.removeAttribute('aria-busy');
  }
}

function savePicture(state, entry, button) {
  return whileBusy(button, async () => {
    const answer = await ask(state, { kind: 'bmp', index: entry.index });
    if (shown !== state) return;
    if (answer.kind !== 'bmp') {
      say(answer.refusal || `Picture ${entry.index} could not be saved: ${answer.reason}.`, true);
      return;
    }
    download(answer.blob, safeName(entry));
    say(`Saved ${safeName(entry)}`);
  });
}

// The zip is made in the worker picture by picture; it says how far it has come, and Cancel
// stops it between two pictures, with nothing saved.
async function saveEveryPicture(state) {
  const names = {};
  for (const entry of state.entries) names[entry.index] = `${entry.index}-${safeName(entry)}`;
  saveAll.disabled = true;
  zipProgress.value = 0;
  zipProgress.max = state.entries.filter((entry) => entry.exportable).length;
  zipProgress.hidden = false;
  cancelZip.hidden = false;
  cancelZip.focus();
  say('Saving every picture into one zip…');
  const answer = await ask(state, { kind: 'zip', names }, [], (progress) => {
    zipProgress.value = progress.done;
    zipProgress.textContent = `${progress.done} of ${progress.total}`;
  });
  if (shown !== state) return;
  saveAll.disabled = false;
  zipProgress.hidden = true;
  const hadFocus = document.activeElement === cancelZip;
  cancelZip.hidden = true;
  if (hadFocus) saveAll.focus();
  if (answer.kind === 'cancelled') return say('The zip was cancelled; nothing was saved.');
  if (answer.kind !== 'zip') return say(`The zip could not be made: ${answer.reason}.`, true);
  const name = safeFileName(state.fileName.replace(/\.pdb$/i, ''), 'pictures', '.zip');
  download(answer.blob, name);
  say(`Saved ${name}`);
}

// Text put into markup: the names are the file's own bytes, whatever they hold.
function escaped(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}


// A picture as PNG at a whole-number scale: the BMP decoded by the browser and drawn with no
// smoothing, so each of its pixels becomes a square of `scale` pixels of the same colour.
async function pngOf(state, entry, scale) {
  const answer = await ask(state, { kind: 'bmp', index: entry.index });
  if (answer.kind !== 'bmp') throw new Error(answer.refusal || answer.reason);
  const bitmap = await createImageBitmap(answer.blob);
  const canvas = document.createElement('canvas');
  canvas.width = entry.width * scale;
  canvas.height = entry.height * scale;
  const context = canvas.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  bitmap.close();
  return new Promise((resolve, reject) => {
    canvas.toBlob((png) => (png ? resolve(png) : reject(new Error('the browser made no PNG'))), 'image/png');
  });
}

function savePng(state, entry, scale, button) {
  return whileBusy(button, async () => {
    const name = safeName(entry, '.png');
    try {
      const png = await pngOf(state, entry, scale);
      if (shown !== state) return;
      download(png, name);
      say(`Saved ${name}`);
    } catch (error) {
      say(`Picture ${entry.index} could not be saved as PNG: ${error.message || error}.`, true);
    }
  });
}

// The large view: one picture at the largest whole-number scale that fits the window, with its
// entry, its saves, and the previous and next picture of those shown.
const view = document.getElementById('view');
const viewImage = document.getElementById('view-image');
const viewEntry = document.getElementById('view-entry');
const pngScale = document.getElementById('png-scale');
const copyPng = document.getElementById('copy-png');
let viewing = null;

// The position of the next picture shown (`direction` 1) or the previous one (-1) that can be
// drawn, or -1.
function drawableNear(state, position, direction) {
  for (let at = position + direction; at >= 0 && at < state.order.length; at += direction) {
    if (needsThumbnail(state.entries[state.order[at]])) return at;
  }
  return -1;
}

function viewedEntry() {
  return viewing.state.entries[viewing.state.order[viewing.position]];
}

async function showInView(state, position) {
  viewing = { state, position };
  const entry = viewedEntry();
  viewEntry.textContent = `${entry.line} ${entry.name}`;
  view.querySelector('[data-previous]').disabled = drawableNear(state, position, -1) < 0;
  view.querySelector('[data-next]').disabled = drawableNear(state, position, 1) < 0;
  view.querySelector('[data-view-save]').textContent = `Save ${safeName(entry)}`;
  view.querySelector('[data-view-save-png]').textContent = `Save ${safeName(entry, '.png')}`;
  // The room is the dialog's width, and the window's height (the dialog takes at most 96% of
  // it) less what the dialog holds besides the picture.
  const area = view.querySelector('.view-picture');
  viewImage.style.height = '0';
  const besides = view.getBoundingClientRect().height - area.getBoundingClientRect().height;
  const roomHeight = window.innerHeight * 0.96 - besides;
  const scale = Math.max(1, Math.floor(Math.min(area.clientWidth / entry.width, roomHeight / entry.height)));
  viewImage.style.width = `${entry.width * scale}px`;
  viewImage.style.height = `${entry.height * scale}px`;
  viewImage.alt = `${pictureLabel(entry)}, ${scale} times its size`;
  viewImage.dataset.scale = String(scale);
  const url = await pictureUrl(state, entry);
  if (url && viewing && viewing.position === position) viewImage.src = url;
}

function openView(state, position) {
  view.showModal();
  showInView(state, position);
}

// Moves to the next (or previous) picture shown that can be drawn.
function stepView(direction) {
  if (!viewing) return;
  const at = drawableNear(viewing.state, viewing.position, direction);
  if (at >= 0) showInView(viewing.state, at);
}


// One entry's card, made from markup.
function makeCard(state, entry, position) {
  const name = safeName(entry);
  const png = safeName(entry, '.png');
  let action = entry.exportable ? '' : `<p class="refusal">${escaped(entry.refusal)}</p>`;
  if (entry.exportable) {
    action = `<p class="saves"><button type="button" data-save title="Save ${escaped(name)}">Save ${escaped(name)}</button>`;
    if (needsThumbnail(entry)) {
      action += `<button type="button" data-save-png title="Save ${escaped(png)}">Save ${escaped(png)}</button>`;
    }
    action += '</p>';
  }
  const box = needsThumbnail(entry)
    ? `<button type="button" class="thumbnail" data-view aria-label="View picture ${entry.index} larger"></button>`
    : '<div class="thumbnail"></div>';
  card.innerHTML = `<li data-picture="${entry.index}" tabindex="-1">${box}` +
    `<p class="entry">${escaped(entry.line)} ` +
    `<span class="name" title="${escaped(entry.name)}">${escaped(entry.name)}</span></p>${action}</li>`;
  const item = card.content.firstElementChild;
  item.setAttribute('aria-setsize', state.order.length);
  item.setAttribute('aria-posinset', position + 1);
  const url = state.thumbnails.get(entry.index);
  const text = thumbnailNote(entry);
  if (url) showThumbnail(item, entry, url);
  else if (text) placeholder(item.querySelector('.thumbnail'), text);
  return item;
}

// The directory is windowed: the list is as tall as all its rows, and only the rows near the
// view hold cards, so a database of 32767 pictures costs no more layout than one of forty.
// Cards are all of one size; the columns are those the grid makes of the window's width.
function measure(state) {
  const style = getComputedStyle(pictures);
  state.columns = Math.max(1, style.gridTemplateColumns.split(' ').filter(Boolean).length);
  const first = pictures.firstElementChild;
  state.gap = parseFloat(style.rowGap || '0');
  if (first) state.pitch = first.getBoundingClientRect().height + state.gap;
}

// Makes the cards of the rows near the view, drops the others; those kept are not touched,
// so a card with the focus keeps it.
function render(state) {
  measure(state);
  const total = state.order.length;
  const rows = Math.ceil(total / state.columns);
  // The list's height first: a shorter list may move the view, and the rows in view follow it.
  pictures.style.height = `${Math.max(0, rows * state.pitch - state.gap)}px`;
  const top = pictures.getBoundingClientRect().top;
  let from = 0;
  let to = Math.min(total, state.columns);
  if (state.pitch > 0) {
    const firstRow = Math.max(0, Math.floor(-top / state.pitch) - rowsAround);
    const lastRow = Math.min(rows - 1, Math.floor((window.innerHeight - top) / state.pitch) + rowsAround);
    from = Math.min(total, firstRow * state.columns);
    to = Math.max(from, Math.min(total, (lastRow + 1) * state.columns));
  }
  const wanted = new Set(state.order.slice(from, to));
  for (const [index, item] of state.cards) {
    if (!wanted.has(index)) {
      item.remove();
      state.cards.delete(index);
    }
  }
  let cursor = pictures.firstElementChild;
  for (let position = from; position < to; ++position) {
    const index = state.order[position];
    const kept = state.cards.get(index);
    if (kept) {
      cursor = kept.nextElementSibling;
      continue;
    }
    const item = makeCard(state, state.entries[index], position);
    item.tabIndex = position === state.active ? 0 : -1;
    state.cards.set(index, item);
    pictures.insertBefore(item, cursor);
  }
  pictures.style.paddingTop = `${(from / state.columns) * state.pitch}px`;
  pictures.dataset.window = `${from}-${to}`;
  pictures.dataset.shown = String(total);
  // The first cards made show how tall a row is; with that known, the window is made again.
  if (from === 0 && state.pitch === 0) {
    measure(state);
    if (state.pitch > 0) return render(state);
  }
  drawThumbnails(state);
}

function renderSoon(state) {
  if (state.frame) return;
  state.frame = requestAnimationFrame(() => {
    state.frame = 0;
    if (shown === state) render(state);
  });
}

// Brings the card at `position` of the order into view, makes it the list's one stop for Tab,
// and gives it the focus.
function focusPosition(state, position) {
  if (state.order.length === 0) return;
  position = Math.max(0, Math.min(state.order.length - 1, position));
  const previous = state.cards.get(state.order[state.active]);
  if (previous) previous.tabIndex = -1;
  state.active = position;
  const row = Math.floor(position / state.columns);
  const listTop = pictures.getBoundingClientRect().top + window.scrollY;
  const rowTop = listTop + row * state.pitch;
  const rowBottom = rowTop + state.pitch;
  if (rowTop < window.scrollY) window.scrollTo(0, rowTop);
  else if (rowBottom > window.scrollY + window.innerHeight) window.scrollTo(0, rowBottom - window.innerHeight);
  render(state);
  const item = state.cards.get(state.order[position]);
  item.tabIndex = 0;
  item.focus({ preventScroll: true });
}

function positionOf(state, item) {
  return Number(item.getAttribute('aria-posinset')) - 1;
}

function moveFocus(state, event) {
  const item = event.target.closest('[data-picture]');
  if (!item) return;
  const at = positionOf(state, item);
  const perPage = Math.max(1, Math.floor(window.innerHeight / Math.max(1, state.pitch))) * state.columns;
  const moves = {
    ArrowLeft: at - 1, ArrowRight: at + 1, ArrowUp: at - state.columns, ArrowDown: at + state.columns,
    PageUp: at - perPage, PageDown: at + perPage, Home: 0, End: state.order.length - 1,
  };
  if (!(event.key in moves) || event.altKey || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  focusPosition(state, moves[event.key]);
}

// Whether the filter lets an entry through: its name holds the filter's text, in any case.
function passes(entry, wanted) {
  return wanted === '' || entry.name.toLocaleLowerCase().includes(wanted);
}

function filterText() {
  return filter.value.trim().toLocaleLowerCase();
}

// Shows only the entries the filter lets through; the heading, the console's, stays as it is.
function applyFilter(state) {
  const wanted = filterText();
  state.order = state.entries.filter((entry) => passes(entry, wanted)).map((entry) => entry.index);
  for (const item of state.cards.values()) item.remove();
  state.cards.clear();
  state.active = 0;
  // What the filter lets through is shown from its start.
  const top = pictures.getBoundingClientRect().top;
  if (top < 0) window.scrollBy(0, top);
  render(state);
  if (wanted === '') say('');
  else say(`${state.order.length} of ${state.entries.length} pictures have “${filter.value.trim()}” in their names.`);
}

function goToPicture(state) {
  const index = Number(goTo.value);
  if (goTo.value.trim() === '' || !Number.isInteger(index) || index < 0 || index >= state.entries.length) {
    return say(state.entries.length === 0 ? 'This file holds no pictures.'
      : `There is no picture ${goTo.value.trim()}: they are numbered 0 to ${state.entries.length - 1}.`, true);
  }
  let position = state.order.indexOf(index);
  if (position < 0) {
    filter.value = '';
    applyFilter(state);
    position = index;
  }
  focusPosition(state, position);
}

// The directory as it comes from the worker, a part at a time: the heading and the first cards
// with the first part, the rest added to the list as they come. Until the last part the list
// is busy and the zip waits.
function showNote(text) {
  note.textContent = text || '';
  note.hidden = !text;
}

function showDirectory(state, part) {
  state.fileName = part.fileName;
  showNote(part.note);
  heading.textContent = `Directory of file ${part.fileName} ( ${part.count} records )`;
  pictures.setAttribute('aria-busy', 'true');
  saveAll.disabled = true;
  directory.hidden = false;
  state.listing = true;
  say('');
}

function addEntries(state, part) {
  if (!state.listing) showDirectory(state, part);
  const wanted = filterText();
  for (const entry of part.entries) {
    state.entries.push(entry);
    if (passes(entry, wanted)) state.order.push(entry.index);
  }
  for (const item of state.cards.values()) item.setAttribute('aria-setsize', state.order.length);
  render(state);
}

function finishDirectory(state, answer) {
  if (!state.listing) showDirectory(state, answer);
  showNote(answer.note);
  state.listing = false;
  pictures.removeAttribute('aria-busy');
  saveAll.hidden = !state.entries.some((entry) => entry.exportable);
  saveAll.disabled = false;
  render(state);
  say(answer.damagedRead ? 'Part of this file could not be read; what could not be read shows as set bits.' : '', answer.damagedRead);
}

// The directory lists pictures 0, 1, 2, … in turn, so an entry's index is its place.
function entryOf(state, item) {
  return state.entries[Number(item.dataset.picture)];
}

// Where the worker cannot read the File (WebKit, with the page opened from disk), the page reads
// it whole and hands it over, which needs memory for all of it.
async function listFromBytes(state, file, onPart) {
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    const hint = ' (opened from disk, this browser must read the file whole; served by a web server, or in ' +
      'another browser, the page reads it a part at a time)';
    return { kind: 'unreadable', reason: `${error.message || error}${hint}` };
  }
  return ask(state, { kind: 'list', file, bytes }, [bytes], onPart);
}

// The old directory's list is swapped for an empty one, not emptied: the browser then drops it
// whole, without laying out what it held once more.
function clearDirectory() {
  const empty = pictures.cloneNode(false);
  empty.removeAttribute('style');
  delete empty.dataset.window;
  delete empty.dataset.shown;
  pictures.replaceWith(empty);
  pictures = empty;
}

const chosen = document.getElementById('chosen');

async function openDatabase(file) {
  if (shown) forget(shown);
  chosen.textContent = '';
  const state = startWorker();
  shown = state;
  directory.hidden = true;
  clearDirectory();
  filter.value = '';
  zipProgress.hidden = true;
  cancelZip.hidden = true;
  saveAll.disabled = false;
  say('Reading the file…');
  const onPart = (part) => shown === state && addEntries(state, part);
  let answer = await ask(state, { kind: 'list', file }, [], onPart);
  if (answer.kind === 'needs-bytes') answer = await listFromBytes(state, file, onPart);
  if (shown !== state) return;
  // The file input forgets its file once read (and shows none for a file dropped on the page),
  // so the name chosen is said beside it, as the worker shows names.
  if (answer.fileName !== undefined) chosen.textContent = `Chosen: ${answer.fileName}`;
  if (answer.kind === 'directory') return finishDirectory(state, answer);
  // 'failed': the core itself could not run here (no WebAssembly, or a browser too old for it).
  if (answer.kind === 'failed') return say(`Framix cannot run in this browser: ${answer.reason}.`, true);
  say(`Error! - Can't read file ${answer.fileName ?? file.name}: ${answer.reason}`, true);
}

document.getElementById('database').addEventListener('change', (event) => {
  if (event.target.files.length > 0) openDatabase(event.target.files[0]);
  // Emptied, the input fires again when the same file is chosen again, changed on disk or not.
  event.target.value = '';
});
saveAll.addEventListener('click', () => shown && saveEveryPicture(shown));
cancelZip.addEventListener('click', () => shown && shown.worker.postMessage({ kind: 'cancel' }));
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
  else openView(shown, positionOf(shown, item));
});
view.querySelector('[data-previous]').addEventListener('click', () => stepView(-1));
view.querySelector('[data-next]').addEventListener('click', () => stepView(1));
view.querySelector('[data-close]').addEventListener('click', () => view.close());
view.querySelector('[data-view-save]').addEventListener('click', (event) => {
  if (viewing) savePicture(viewing.state, viewedEntry(), event.currentTarget);
});
view.querySelector('[data-view-save-png]').addEventListener('click', (event) => {
  if (viewing) savePng(viewing.state, viewedEntry(), Number(pngScale.value), event.currentTarget);
});
// Copying a picture needs the asynchronous clipboard and ClipboardItem, which not every browser
// gives a page opened from disk.
copyPng.hidden = !(navigator.clipboard && navigator.clipboard.write && window.ClipboardItem);
copyPng.addEventListener('click', async () => {
  if (!viewing) return;
  const entry = viewedEntry();
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': pngOf(viewing.state, entry, Number(pngScale.value)) })]);
    say(`Copied picture ${entry.index} as PNG`);
  } catch (error) {
    say(`The browser did not let the picture be copied: ${error.message || error}.`, true);
  }
});
view.addEventListener('keydown', (event) => {
  if (event.target.closest('select')) return;
  if (event.key === 'ArrowLeft') stepView(-1);
  else if (event.key === 'ArrowRight') stepView(1);
  else return;
  event.preventDefault();
});
// Closed, the view gives the focus back to the picture it showed last.
view.addEventListener('close', () => {
  if (!viewing || shown !== viewing.state) return;
  const { state, position } = viewing;
  viewing = null;
  viewImage.removeAttribute('src');
  focusPosition(state, position);
  const item = state.cards.get(state.order[position]);
  const control = item && item.querySelector('[data-view]');
  if (control) control.focus();
});
directory.addEventListener('keydown', (event) => {
  if (shown && event.target.closest('#pictures')) moveFocus(shown, event);
});
directory.addEventListener('focusin', (event) => {
  const item = event.target.closest && event.target.closest('[data-picture]');
  if (!item || !shown) return;
  const previous = shown.cards.get(shown.order[shown.active]);
  if (previous && previous !== item) previous.tabIndex = -1;
  shown.active = positionOf(shown, item);
  item.tabIndex = 0;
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
