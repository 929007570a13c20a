// The large view: one picture at the largest whole-number scale that fits the window, with its
// entry, its saves, and the previous and next picture of those shown.
import { pictureFileName, pictureLabel } from './names.mjs';
import { drawable, drawnReduced, viewScale } from './layout.mjs';
import { cardAt, focusPosition, pictureUrl } from './list.mjs';
import { canCopyPng, copyPng, savePicture, savePng } from './saves.mjs';

const view = document.getElementById('view');
const viewImage = document.getElementById('view-image');
const viewEntry = document.getElementById('view-entry');
const viewReduced = document.getElementById('view-reduced');
const pngScale = document.getElementById('png-scale');
const copyButton = document.getElementById('copy-png');
const previousButton = view.querySelector('[data-previous]');
const nextButton = view.querySelector('[data-next]');
// The picture shown: { session, position } in the session's order, or null.
let viewing = null;

// The position of the next picture shown (`direction` 1) or the previous one (-1) that can be
// drawn, or -1.
function drawableNear(session, position, direction) {
  for (let at = position + direction; at >= 0 && at < session.order.length; at += direction) {
    if (drawable(session.entries[session.order[at]])) return at;
  }
  return -1;
}

function viewedEntry() {
  return viewing.session.entries[viewing.session.order[viewing.position]];
}

async function showInView(session, position) {
  viewing = { session, position };
  const entry = viewedEntry();
  viewEntry.textContent = `${entry.line} ${entry.name}`;
  previousButton.disabled = drawableNear(session, position, -1) < 0;
  nextButton.disabled = drawableNear(session, position, 1) < 0;
  view.querySelector('[data-view-save]').textContent = `Save ${pictureFileName(entry)}`;
  view.querySelector('[data-view-save-png]').textContent = `Save ${pictureFileName(entry, '.png')}`;
  // A picture too large to decode is shown as the core reduces it, whose size its PNG says.
  const reduced = drawnReduced(entry);
  viewReduced.hidden = !reduced;
  let shown = entry;
  if (reduced) {
    viewReduced.textContent = '';
    viewImage.removeAttribute('src');
    const url = await pictureUrl(session, entry);
    if (!url || !viewing || viewing.position !== position) return;
    viewImage.src = url;
    await viewImage.decode().catch(() => {});
    if (!viewing || viewing.position !== position) return;
    shown = { width: viewImage.naturalWidth, height: viewImage.naturalHeight };
    viewReduced.textContent = `Shown reduced, to ${shown.width} × ${shown.height} pixels: each pixel is set where ` +
      'any of the block it stands for is. The saves hold every pixel.';
  }
  // The room is the dialog's width, and the window's height (the dialog takes at most 96% of
  // it) less what the dialog holds besides the picture.
  const area = view.querySelector('.view-picture');
  viewImage.style.height = '0';
  const besides = view.getBoundingClientRect().height - area.getBoundingClientRect().height;
  const scale = viewScale(shown, area.clientWidth, window.innerHeight * 0.96 - besides);
  viewImage.style.width = `${shown.width * scale}px`;
  viewImage.style.height = `${shown.height * scale}px`;
  viewImage.alt = reduced ? `${pictureLabel(entry)}, reduced to ${shown.width} × ${shown.height} pixels`
    : `${pictureLabel(entry)}, ${scale} times its size`;
  viewImage.dataset.scale = String(scale);
  viewImage.dataset.reduced = String(reduced);
  if (reduced) return;
  const url = await pictureUrl(session, entry);
  if (url && viewing && viewing.position === position) viewImage.src = url;
}

export function openView(session, position) {
  view.showModal();
  showInView(session, position);
}

// Moves to the next (or previous) picture shown that can be drawn.
function stepView(direction) {
  if (!viewing) return;
  const at = drawableNear(viewing.session, viewing.position, direction);
  if (at >= 0) showInView(viewing.session, at);
}

previousButton.addEventListener('click', () => stepView(-1));
nextButton.addEventListener('click', () => stepView(1));
view.querySelector('[data-close]').addEventListener('click', () => view.close());
view.querySelector('[data-view-save]').addEventListener('click', (event) => {
  if (viewing) savePicture(viewing.session, viewedEntry(), event.currentTarget);
});
view.querySelector('[data-view-save-png]').addEventListener('click', (event) => {
  if (viewing) savePng(viewing.session, viewedEntry(), Number(pngScale.value), event.currentTarget);
});
copyButton.hidden = !canCopyPng();
copyButton.addEventListener('click', () => {
  if (viewing) copyPng(viewing.session, viewedEntry(), Number(pngScale.value));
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
  if (!viewing || viewing.session.closed) return;
  const { session, position } = viewing;
  viewing = null;
  viewImage.removeAttribute('src');
  focusPosition(session, position);
  const item = cardAt(session, position);
  const control = item && item.querySelector('[data-view]');
  if (control) control.focus();
});
