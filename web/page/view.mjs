// The large view: one picture at the largest whole-number scale that fits the window, with its
// entry, its saves, and the previous and next picture of those shown.
import { pictureFileName, pictureLabel } from './names.mjs';
import { drawable, drawnReduced, viewScale } from './layout.mjs';
import { cardAt, focusPosition, pictureUrl } from './list.mjs';
import { canCopy, copyPicture, offerScales, savePicture } from './saves.mjs';
import { attributeFor, onFormats } from './formats.mjs';

const view = document.getElementById('view');
const viewImage = document.getElementById('view-image');
const viewEntry = document.getElementById('view-entry');
const viewReduced = document.getElementById('view-reduced');
const viewScaleChoice = document.getElementById('view-scale');
const copyButton = document.getElementById('copy-png');
const previousButton = view.querySelector('[data-previous]');
const nextButton = view.querySelector('[data-next]');
const pictureArea = view.querySelector('.view-picture');
const zoomOutButton = view.querySelector('[data-zoom-out]');
const zoomInButton = view.querySelector('[data-zoom-in]');
const fullScreenButton = view.querySelector('[data-full-screen]');
const viewPlace = document.getElementById('view-place');
const viewZoom = document.getElementById('view-zoom');
// The largest scale the view zooms to.
const largestScale = 32;
// How far a finger moves sideways, in pixels, for a swipe to step to the next picture.
const swipeLength = 50;
// Two taps this close in time (ms) and place (px) are a double tap, which zooms.
const doubleTapTime = 500;
const doubleTapDistance = 30;
// A double tap on a picture at its fitted scale zooms in this many times as far.
const doubleTapZoom = 2;
// The picture shown: { session, position, scale } in the session's order, or null.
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

// Whether the picture is wider, or taller, than the room it has, and so can be panned that way.
function widerThanRoom() {
  return pictureArea.scrollWidth > pictureArea.clientWidth;
}

function tallerThanRoom() {
  return pictureArea.scrollHeight > pictureArea.clientHeight;
}

function larger() {
  return widerThanRoom() || tallerThanRoom();
}

// Shows the picture (`entry`'s size, or its reduction's) at a whole-number `scale`, keeping the
// point of the picture under `at` (a point in the window: a pointer or the middle of two fingers;
// by default the middle of the room) where it was.
function setScale(entry, scale, at = null) {
  const room = pictureArea.getBoundingClientRect();
  const x = at ? at.x - room.left : pictureArea.clientWidth / 2;
  const y = at ? at.y - room.top : pictureArea.clientHeight / 2;
  const across = (pictureArea.scrollLeft + x) / Math.max(1, pictureArea.scrollWidth);
  const down = (pictureArea.scrollTop + y) / Math.max(1, pictureArea.scrollHeight);
  viewing.scale = scale;
  viewZoom.textContent = `${scale}×`;
  viewImage.style.width = `${entry.width * scale}px`;
  viewImage.style.height = `${entry.height * scale}px`;
  viewImage.alt = `${pictureLabel(viewedEntry())}, ${scale} times its size${entry === viewedEntry() ? '' : ', reduced'}`;
  viewImage.dataset.scale = String(scale);
  const focused = document.activeElement;
  zoomOutButton.disabled = scale <= 1;
  zoomInButton.disabled = scale >= largestScale;
  if (focused && focused.disabled) pictureArea.focus();
  pictureArea.scrollLeft = across * pictureArea.scrollWidth - x;
  pictureArea.scrollTop = down * pictureArea.scrollHeight - y;
  pictureArea.classList.toggle('larger', larger());
}

function zoomTo(scale, at = null) {
  if (!viewing) return;
  const within = Math.max(1, Math.min(largestScale, Math.round(scale)));
  if (within !== viewing.scale) setScale(viewing.shown, within, at);
}

// Zooms in (`step` 1) or out (-1) by a whole step, from 1 to `largestScale`.
function zoom(step, at = null) {
  if (viewing) zoomTo(viewing.scale + step, at);
}

async function showInView(session, position) {
  viewing = { session, position, scale: 1, fitted: 1 };
  const entry = viewedEntry();
  viewEntry.textContent = `${entry.line} ${entry.name}`;
  viewPlace.textContent = `${position + 1} of ${session.order.length}`;
  const focused = document.activeElement;
  previousButton.disabled = drawableNear(session, position, -1) < 0;
  nextButton.disabled = drawableNear(session, position, 1) < 0;
  // An arrow disabled under the focus would drop it to the page's body: the picture takes it.
  if (focused && focused.disabled) pictureArea.focus();
  for (const { format, button } of viewSaves) button.textContent = `Save ${pictureFileName(entry, format.extension)}`;
  // A picture too large to decode is shown as the core reduces it, whose size its PNG says.
  const reduced = drawnReduced(entry);
  viewReduced.hidden = !reduced;
  viewImage.dataset.reduced = String(reduced);
  viewing.shown = entry;
  if (reduced) {
    viewReduced.textContent = '';
    viewImage.removeAttribute('src');
    const url = await pictureUrl(session, entry);
    if (!url || !viewing || viewing.position !== position) return;
    viewImage.src = url;
    await viewImage.decode().catch(() => {});
    if (!viewing || viewing.position !== position) return;
    viewing.shown = { width: viewImage.naturalWidth, height: viewImage.naturalHeight };
    viewReduced.textContent = `Shown reduced, to ${viewing.shown.width} × ${viewing.shown.height} pixels: each ` +
      'pixel is set where any of the block it stands for is. The saves hold every pixel.';
  }
  // The room is the dialog's width, and the window's height (the dialog takes at most 96% of
  // it) less what the dialog holds besides the picture, within the most the picture's area may
  // take (so that a picture fitted to it can never be panned).
  const area = pictureArea;
  viewImage.style.height = '0';
  const besides = view.getBoundingClientRect().height - area.getBoundingClientRect().height;
  const most = parseFloat(getComputedStyle(area).maxHeight);
  const room = Math.min(window.innerHeight * 0.96 - besides, Number.isNaN(most) ? Infinity : Math.floor(most));
  viewing.fitted = viewScale(viewing.shown, area.clientWidth, room);
  setScale(viewing.shown, viewing.fitted);
  if (reduced) return;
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
zoomOutButton.addEventListener('click', () => zoom(-1));
zoomInButton.addEventListener('click', () => zoom(1));
// Full screen where the browser allows it: the whole page, as no browser puts a dialog itself
// full screen, and the view fills it; the picture is fitted again to the room it then has.
fullScreenButton.hidden = !document.fullscreenEnabled;
fullScreenButton.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
});
document.addEventListener('fullscreenchange', () => {
  fullScreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  if (viewing && view.open) showInView(viewing.session, viewing.position);
});
// A picture larger than its room is dragged about; one that fits is swiped, on touch, to the
// next picture (leftwards) or the previous one. Two fingers pinch the picture larger or smaller,
// about the point between them, and a double tap zooms in on where it falls, or back to the
// scale that fits.
let drag = null;
// The fingers on the picture, by pointer, where each is now; and the pinch they make, if two.
const fingers = new Map();
let pinch = null;
let lastTap = null;

function between(a, b) {
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

function apart(a, b) {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

function startPinch() {
  const [a, b] = [...fingers.values()];
  pinch = { distance: Math.max(1, apart(a, b)), scale: viewing ? viewing.scale : 1 };
  drag = null;
}

function doubleTapped(event) {
  const tap = { time: event.timeStamp, x: event.clientX, y: event.clientY };
  const twice = lastTap && tap.time - lastTap.time <= doubleTapTime &&
    Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) <= doubleTapDistance;
  lastTap = twice ? null : tap;
  return twice;
}

pictureArea.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  pictureArea.setPointerCapture(event.pointerId);
  if (event.pointerType === 'touch') fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
  if (fingers.size === 2) return startPinch();
  if (fingers.size > 2) return;
  drag = { id: event.pointerId, x: event.clientX, y: event.clientY, left: pictureArea.scrollLeft,
           top: pictureArea.scrollTop, touch: event.pointerType === 'touch', panning: larger(), moved: false };
});
pictureArea.addEventListener('pointermove', (event) => {
  if (fingers.has(event.pointerId)) fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
  if (pinch && fingers.size === 2) {
    const [a, b] = [...fingers.values()];
    zoomTo(pinch.scale * (apart(a, b) / pinch.distance), between(a, b));
    return;
  }
  if (!drag || drag.id !== event.pointerId) return;
  if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) > doubleTapDistance) drag.moved = true;
  if (!drag.panning) return;
  pictureArea.scrollLeft = drag.left - (event.clientX - drag.x);
  pictureArea.scrollTop = drag.top - (event.clientY - drag.y);
});
function liftFinger(event) {
  fingers.delete(event.pointerId);
  // The pinch ends with its first finger lifted; the other moves nothing until it is lifted too.
  if (pinch) {
    if (fingers.size === 0) pinch = null;
    return true;
  }
  return false;
}
pictureArea.addEventListener('pointerup', (event) => {
  if (liftFinger(event) || !drag || drag.id !== event.pointerId) return;
  const across = event.clientX - drag.x;
  const down = event.clientY - drag.y;
  const swiped = drag.touch && !drag.panning && Math.abs(across) >= swipeLength && Math.abs(across) > 2 * Math.abs(down);
  const tapped = drag.touch && !drag.moved;
  drag = null;
  if (swiped) return stepView(across < 0 ? 1 : -1);
  if (tapped && doubleTapped(event) && viewing) {
    const at = { x: event.clientX, y: event.clientY };
    if (viewing.scale > viewing.fitted) zoomTo(viewing.fitted, at);
    else zoomTo(viewing.fitted * doubleTapZoom, at);
  }
});
pictureArea.addEventListener('pointercancel', (event) => {
  liftFinger(event);
  drag = null;
});
// Ctrl and the wheel (and a touchpad's pinch, which browsers give as the same) zoom about the
// pointer, as they would zoom the page: here they zoom the picture instead.
pictureArea.addEventListener('wheel', (event) => {
  if (!event.ctrlKey || !viewing) return;
  event.preventDefault();
  if (event.deltaY !== 0) zoom(event.deltaY < 0 ? 1 : -1, { x: event.clientX, y: event.clientY });
}, { passive: false });
// A click on the backdrop, outside the dialog's box, closes it, as in a photo library's view.
view.addEventListener('click', (event) => {
  if (event.target !== view) return;
  const box = view.getBoundingClientRect();
  const outside = event.clientX < box.left || event.clientX > box.right || event.clientY < box.top ||
    event.clientY > box.bottom;
  if (outside) view.close();
});
nextButton.addEventListener('click', () => stepView(1));
view.querySelector('[data-close]').addEventListener('click', () => view.close());
// The view's Saves: one for each format the view has a button of (its attribute, the format's:
// data-view-save for the console's, data-view-save-png for the PNG's), at the view's own scale.
const viewSaves = [];
onFormats((formats) => {
  offerScales(viewScaleChoice);
  for (const format of formats) {
    const button = view.querySelector(`[${attributeFor('data-view-save', format)}]`);
    if (!button) continue;
    viewSaves.push({ format, button });
    button.addEventListener('click', (event) => {
      if (viewing) savePicture(viewing.session, viewedEntry(), format, Number(viewScaleChoice.value), event.currentTarget);
    });
  }
});
copyButton.hidden = !canCopy();
copyButton.addEventListener('click', () => {
  if (viewing) copyPicture(viewing.session, viewedEntry(), Number(viewScaleChoice.value));
});
// The keys are taken wherever the focus is while the view is open, so that they never depend
// on the control that has it.
document.addEventListener('keydown', (event) => {
  if (!view.open || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.target.closest && event.target.closest('select')) return;
  // A picture wider than its room is moved sideways by ← and →, and one taller up and down by ↑
  // and ↓, a quarter of the room at a time; ← and → step to the previous or next picture where
  // the picture cannot move sideways.
  const pans = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const pannable = { ArrowLeft: widerThanRoom, ArrowRight: widerThanRoom, ArrowUp: tallerThanRoom,
                     ArrowDown: tallerThanRoom };
  if (Object.hasOwn(pans, event.key) && pannable[event.key]()) {
    const [across, down] = pans[event.key];
    pictureArea.scrollLeft += (across * pictureArea.clientWidth) / 4;
    pictureArea.scrollTop += (down * pictureArea.clientHeight) / 4;
  } else if (event.key === 'ArrowLeft') stepView(-1);
  else if (event.key === 'ArrowRight') stepView(1);
  else if (event.key === '+' || event.key === '=') zoom(1);
  else if (event.key === '-') zoom(-1);
  else return;
  event.preventDefault();
});
// Closed, the view gives the focus back to the picture it showed last.
view.addEventListener('close', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  if (!viewing || viewing.session.closed) return;
  const { session, position } = viewing;
  viewing = null;
  viewImage.removeAttribute('src');
  focusPosition(session, position);
  const item = cardAt(session, position);
  const control = item && item.querySelector('[data-view]');
  if (control && !backToCard) control.focus();
});
