// The large view: one picture at the largest whole-number scale that fits the window, with its
// entry, its saves, and the previous and next picture of those shown.
import { pictureFileName, pictureLabel } from './names.mjs';
import { drawable, viewScale } from './layout.mjs';
import { cardAt, focusPosition, pictureUrl } from './list.mjs';
import { canCopyPng, copyPng, savePicture, savePng } from './saves.mjs';

const view = document.getElementById('view');
const viewImage = document.getElementById('view-image');
const viewEntry = document.getElementById('view-entry');
const pngScale = document.getElementById('png-scale');
const copyButton = document.getElementById('copy-png');
const previousButton = view.querySelector('[data-previous]');
const nextButton = view.querySelector('[data-next]');
const pictureArea = view.querySelector('.view-picture');
// The picture shown: { session, position } in the session's order, or null.
let viewing = null;
// Whether the view gives the focus back to the card itself (opened from the card by a key),
// rather than to its thumbnail.
let backToCard = false;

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
  const focused = document.activeElement;
  previousButton.disabled = drawableNear(session, position, -1) < 0;
  nextButton.disabled = drawableNear(session, position, 1) < 0;
  // An arrow disabled under the focus would drop it to the page's body: the picture takes it.
  if (focused && focused.disabled) pictureArea.focus();
  view.querySelector('[data-view-save]').textContent = `Save ${pictureFileName(entry)}`;
  view.querySelector('[data-view-save-png]').textContent = `Save ${pictureFileName(entry, '.png')}`;
  // The room is the dialog's width, and the window's height (the dialog takes at most 96% of
  // it) less what the dialog holds besides the picture.
  const area = pictureArea;
  viewImage.style.height = '0';
  const besides = view.getBoundingClientRect().height - area.getBoundingClientRect().height;
  const scale = viewScale(entry, area.clientWidth, window.innerHeight * 0.96 - besides);
  viewImage.style.width = `${entry.width * scale}px`;
  viewImage.style.height = `${entry.height * scale}px`;
  viewImage.alt = `${pictureLabel(entry)}, ${scale} times its size`;
  viewImage.dataset.scale = String(scale);
  const url = await pictureUrl(session, entry);
  if (url && viewing && viewing.position === position) viewImage.src = url;
}

// The picture itself takes the focus: the dialog's first button, ←, is disabled at the first
// picture, and a disabled button holds no focus.
export function openView(session, position, fromCard = false) {
  backToCard = fromCard;
  view.showModal();
  pictureArea.focus();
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
// The keys are taken wherever the focus is while the view is open, so that they never depend
// on the control that has it.
document.addEventListener('keydown', (event) => {
  if (!view.open || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.target.closest && event.target.closest('select')) return;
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
  if (control && !backToCard) control.focus();
});
