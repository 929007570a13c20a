// The page: a directory of the chosen database with a thumbnail of each picture as it comes
// into view, and buttons that save one picture or all of them. Everything the core does runs
// in the worker; this side only asks and shows.
'use strict';

const thumbnailBox = 160;
// Larger pictures get no thumbnail: decoding one would take the browser longer, and more
// memory, than seeing it is worth. They still save.
const thumbnailPixelLimit = 16000000;

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' }));
const status = document.getElementById('status');
const directory = document.getElementById('directory');
const heading = document.getElementById('heading');
const note = document.getElementById('note');
const pictures = document.getElementById('pictures');
const saveAll = document.getElementById('save-all');

// What is shown now: its worker, the answers awaited from it, and the thumbnails' URLs.
let shown = null;

function say(text, isError) {
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
  status.setAttribute('role', isError ? 'alert' : 'status');
}

function startWorker() {
  const worker = new Worker(workerUrl);
  const state = { worker, waiting: new Map(), next: 0, urls: [], observer: null, entries: [], file: null };
  worker.onmessage = (event) => {
    const resolve = state.waiting.get(event.data.id);
    state.waiting.delete(event.data.id);
    if (resolve) resolve(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    say(`Framix cannot run in this browser: ${event.message || 'its worker failed to start'}.`, true);
  };
  return state;
}

function ask(state, request, transfer = []) {
  return new Promise((resolve) => {
    request.id = state.next++;
    state.waiting.set(request.id, resolve);
    state.worker.postMessage(request, transfer);
  });
}

function forget(state) {
  state.worker.terminate();
  if (state.observer) state.observer.disconnect();
  for (const url of state.urls) URL.revokeObjectURL(url);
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

function safeName(entry) {
  return safeFileName(entry.name, `picture-${entry.index}`, '.bmp');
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

async function drawThumbnail(state, item, entry) {
  const box = item.querySelector('.thumbnail');
  const pixels = entry.width * entry.height;
  if (pixels === 0) return placeholder(box, 'Empty picture: nothing to draw');
  if (pixels > thumbnailPixelLimit) {
    return placeholder(box, `Too large for a thumbnail (${(pixels / 1e6).toFixed(1)} megapixels); it still saves`);
  }
  const answer = await ask(state, { kind: 'bmp', index: entry.index });
  if (shown !== state || answer.kind !== 'bmp') return;
  const url = URL.createObjectURL(answer.blob);
  state.urls.push(url);
  const scale = Math.min(thumbnailBox / entry.width, thumbnailBox / entry.height);
  const image = document.createElement('img');
  image.alt = `Picture ${entry.index}${entry.name ? `, ${entry.name}` : ''}`;
  image.style.width = `${Math.max(1, Math.round(entry.width * scale))}px`;
  image.style.height = `${Math.max(1, Math.round(entry.height * scale))}px`;
  image.onerror = () => placeholder(box, 'This browser cannot draw this picture; it still saves');
  image.src = url;
  box.replaceChildren(image);
}

// While a save is made the button stays enabled, so that it keeps the focus; a second press
// meanwhile does nothing.
async function savePicture(state, entry, button) {
  if (button.getAttribute('aria-busy') === 'true') return;
  button.setAttribute('aria-busy', 'true');
  const answer = await ask(state, { kind: 'bmp', index: entry.index });
  button.removeAttribute('aria-busy');
  if (shown !== state) return;
  if (answer.kind !== 'bmp') {
    return say(answer.refusal || `Picture ${entry.index} could not be saved: ${answer.reason}.`, true);
  }
  download(answer.blob, safeName(entry));
  say(`Saved ${safeName(entry)}`);
}

async function saveEveryPicture(state) {
  const names = {};
  for (const entry of state.entries) names[entry.index] = `${entry.index}-${safeName(entry)}`;
  saveAll.disabled = true;
  say('Saving every picture into one zip…');
  const answer = await ask(state, { kind: 'zip', names });
  if (shown !== state) return;
  saveAll.disabled = false;
  if (answer.kind !== 'zip') return say(`The zip could not be made: ${answer.reason}.`, true);
  const name = safeFileName(state.fileName.replace(/\.pdb$/i, ''), 'pictures', '.zip');
  download(answer.blob, name);
  say(`Saved ${name}`);
}

// Text put into markup: the names are the file's own bytes, whatever they hold.
function escaped(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// One entry's markup. The directory is made as one piece of markup: for 32767 pictures the
// browser parses it several times faster than it builds the same elements one call at a time.
function pictureMarkup(entry, refusal) {
  const action = entry.exportable
    ? `<button type="button" data-save>Save ${escaped(safeName(entry))}</button>`
    : `<p class="refusal">${escaped(refusal)}</p>`;
  return `<li data-picture="${entry.index}"><div class="thumbnail"></div><p class="entry">${entry.index}: ` +
    `(${entry.size} bytes, ${entry.width} x ${entry.height}) <span class="name">${escaped(entry.name)}</span></p>` +
    `${action}</li>`;
}

function showDirectory(state, answer) {
  state.entries = answer.entries;
  state.fileName = answer.fileName;
  note.textContent = answer.note || '';
  note.hidden = !answer.note;
  heading.textContent = `Directory of file ${answer.fileName} ( ${answer.count} records )`;
  pictures.innerHTML = answer.entries.map((entry) => pictureMarkup(entry, answer.refusals[entry.index])).join('');
  // Thumbnails are made only as their pictures come near the view.
  state.observer = new IntersectionObserver((seen) => {
    for (const sighting of seen) {
      if (!sighting.isIntersecting) continue;
      state.observer.unobserve(sighting.target);
      drawThumbnail(state, sighting.target, entryOf(state, sighting.target));
    }
  }, { rootMargin: '200px' });
  let saveable = 0;
  for (const item of pictures.children) {
    if (!entryOf(state, item).exportable) continue;
    state.observer.observe(item);
    ++saveable;
  }
  saveAll.hidden = saveable === 0;
  directory.hidden = false;
  say(answer.damagedRead ? 'Part of this file could not be read; what could not be read shows as set bits.' : '', answer.damagedRead);
}

// The directory lists pictures 0, 1, 2, … in turn, so an entry's index is its place.
function entryOf(state, item) {
  return state.entries[Number(item.dataset.picture)];
}

// Where the worker cannot read the File (WebKit, with the page opened from disk), the page reads
// it whole and hands it over, which needs memory for all of it.
async function listFromBytes(state, file) {
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    const hint = ' (opened from disk, this browser must read the file whole; served by a web server, or in ' +
      'another browser, the page reads it a part at a time)';
    return { kind: 'unreadable', reason: `${error.message || error}${hint}` };
  }
  return ask(state, { kind: 'list', file, bytes }, [bytes]);
}

async function openDatabase(file) {
  if (shown) forget(shown);
  const state = startWorker();
  state.file = file;
  shown = state;
  directory.hidden = true;
  pictures.replaceChildren();
  say(`Reading ${file.name}…`);
  let answer = await ask(state, { kind: 'list', file });
  if (answer.kind === 'needs-bytes') answer = await listFromBytes(state, file);
  if (shown !== state) return;
  if (answer.kind === 'directory') return showDirectory(state, answer);
  // 'failed': the core itself could not run here (no WebAssembly, or a browser too old for it).
  if (answer.kind === 'failed') return say(`Framix cannot run in this browser: ${answer.reason}.`, true);
  say(`Error! - Can't read file ${file.name}: ${answer.reason}`, true);
}

document.getElementById('database').addEventListener('change', (event) => {
  if (event.target.files.length > 0) openDatabase(event.target.files[0]);
  // Emptied, the input fires again when the same file is chosen again, changed on disk or not.
  event.target.value = '';
});
saveAll.addEventListener('click', () => shown && saveEveryPicture(shown));
pictures.addEventListener('click', (event) => {
  const button = event.target.closest('[data-save]');
  if (button && shown) savePicture(shown, entryOf(shown, button.closest('[data-picture]')), button);
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.dataTransfer.files.length > 0) openDatabase(event.dataTransfer.files[0]);
});
