// The directory's list, windowed: the list is as tall as all its rows, and only the rows near
// the view hold cards, so a database of 32767 pictures costs no more layout than one of forty.
// Cards are all of one size; the columns are those the grid makes of the window's width.
import { kind, request, savesIn } from '../shared/protocol.mjs';
import { ask } from './client.mjs';
import { attributeFor, formats } from './formats.mjs';
import { sayUnreadable } from './status.mjs';
import { pictureFileName, pictureLabel } from './names.mjs';
import {
  cardLabel, cardWindow, drawable, drawnReduced, listHeight, keyTarget, nextLook, seenAt, thumbnailNote, thumbnailSize,
} from './layout.mjs';

// Thumbnails kept once drawn, so that scrolling back shows them at once; the oldest go first.
const thumbnailsKept = 1000;

const card = document.createElement('template');

// The list of a new directory, in place of the old one. The old list is swapped for an empty
// one, not emptied: the browser then drops it whole, without laying out what it held once more.
export function freshList() {
  const old = document.getElementById('pictures');
  const element = old.cloneNode(false);
  element.removeAttribute('style');
  delete element.dataset.window;
  delete element.dataset.shown;
  old.replaceWith(element);
  return { element, cards: new Map(), thumbnails: new Map(), drawing: false, active: 0, columns: 1, pitch: 0, gap: 0,
           frame: 0, looked: null, lookFrame: 0 };
}

export function dropList(list) {
  cancelAnimationFrame(list.lookFrame);
  for (const url of list.thumbnails.values()) if (url) URL.revokeObjectURL(url);
}

function placeholder(box, text) {
  const note = document.createElement('span');
  note.className = 'placeholder';
  note.textContent = text;
  box.replaceChildren(note);
}

// A thumbnail once made: its URL is kept for the picture, within `thumbnailsKept`.
function keepThumbnail(list, index, url) {
  list.thumbnails.set(index, url);
  for (const [oldest, oldUrl] of list.thumbnails) {
    if (list.thumbnails.size <= thumbnailsKept) break;
    if (list.cards.has(oldest)) continue;
    list.thumbnails.delete(oldest);
    URL.revokeObjectURL(oldUrl);
  }
}

function showThumbnail(item, entry, url) {
  const box = item.querySelector('.thumbnail');
  const size = thumbnailSize(entry);
  const image = document.createElement('img');
  image.alt = pictureLabel(entry);
  image.style.width = `${size.width}px`;
  image.style.height = `${size.height}px`;
  image.onerror = () => placeholder(box, 'This browser cannot draw this picture; it still saves');
  image.src = url;
  box.replaceChildren(image);
}

// A drawable picture in the console's format as an image URL (for one too large to decode, the
// core's thumbnail, in the same colours), kept among the thumbnails; null when the worker gives
// none (a file that can no longer be read is said so), or when another file has been chosen
// meanwhile.
export async function pictureUrl(session, entry) {
  const kept = session.list.thumbnails.get(entry.index);
  if (kept) return kept;
  const reduced = drawnReduced(entry);
  const answer = await ask(session.client, reduced ? request.thumbnail(entry.index) : request.picture(entry.index));
  if (session.closed) return null;
  if (answer.kind === kind.unreadable) sayUnreadable(answer.fileName, answer.reason);
  if (answer.kind !== kind.pictureMade) return null;
  const url = URL.createObjectURL(answer.blob);
  keepThumbnail(session.list, entry.index, url);
  return url;
}

// The directory lists pictures 0, 1, 2, … in turn, so an entry's index is its place.
export function entryOf(session, item) {
  return session.entries[Number(item.dataset.picture)];
}

export function positionOf(item) {
  return Number(item.getAttribute('aria-rowindex')) - 1;
}

// The list's look at the cards on screen now (layout.mjs's nextLook, which says why).
function look(list, top) {
  const { columns, pitch } = list;
  const onScreen = cardWindow({ total: Infinity, columns, pitch, top, viewHeight: window.innerHeight, around: 0 });
  list.looked = nextLook(list.looked, { frame: document.timeline.currentTime, top, onScreen });
}

// Asks for one thumbnail at a time, always the first card on the page still without one that
// has been seen, so that what is in view comes first and cards scrolled past cost nothing. A
// card passed over for now is looked at again a frame later.
async function drawThumbnails(session) {
  const { list } = session;
  if (list.drawing) return;
  list.drawing = true;
  for (;;) {
    let wanted = null;
    let waiting = false;
    for (const item of list.element.children) {
      const entry = entryOf(session, item);
      if (!drawable(entry) || list.thumbnails.has(entry.index)) continue;
      if (seenAt(list.looked, positionOf(item))) {
        wanted = entry;
        break;
      }
      waiting = true;
    }
    if (!wanted) {
      if (waiting) lookSoon(session);
      break;
    }
    const url = await pictureUrl(session, wanted);
    if (session.closed) return;
    if (!url) {
      list.thumbnails.set(wanted.index, null);
      continue;
    }
    const item = list.cards.get(wanted.index);
    if (item) showThumbnail(item, wanted, url);
  }
  list.drawing = false;
}

function lookSoon(session) {
  const { list } = session;
  if (list.lookFrame) return;
  list.lookFrame = requestAnimationFrame(() => {
    list.lookFrame = 0;
    if (session.closed) return;
    look(list, list.element.getBoundingClientRect().top);
    drawThumbnails(session);
  });
}

// Text put into markup: the names are the file's own bytes, whatever they hold.
function escaped(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// One entry's card, made from markup.
function makeCard(session, entry, position) {
  let action = entry.exportable ? '' : `<p class="refusal" role="gridcell">${escaped(entry.refusal)}</p>`;
  // Each button shows the format it saves, which no width cuts off; its name, for a screen
  // reader and a tooltip, is the whole file name.
  if (entry.exportable) {
    const checked = session.selected.has(entry.index) ? ' checked' : '';
    action = `<p class="saves" role="gridcell"><label class="select"><input type="checkbox" data-select${checked} ` +
      `aria-label="Select picture ${entry.index}"> Select</label><span class="saves-word" aria-hidden="true">Save</span>` +
      formats().filter((format) => savesIn(entry, format.index)).map((format) => {
        const name = escaped(pictureFileName(entry, format.extension));
        return `<button type="button" ${attributeFor('data-save', format)} aria-label="Save ${name}" ` +
          `title="Save ${name}">${format.label}</button>`;
      }).join('') + '</p>';
  }
  const box = drawable(entry)
    ? `<button type="button" class="thumbnail" data-view aria-label="View picture ${entry.index} larger"></button>`
    : '<div class="thumbnail"></div>';
  card.innerHTML = `<div role="row" data-picture="${entry.index}"><div role="gridcell" class="picture-cell">${box}</div>` +
    `<p class="entry" role="gridcell">${escaped(entry.line)} ` +
    `<span class="name" title="${escaped(entry.name)}">${escaped(entry.name)}</span></p>` +
    `${action}</div>`;
  const item = card.content.firstElementChild;
  item.setAttribute('aria-rowindex', position + 1);
  item.setAttribute('aria-label', cardLabel(entry, position, session.order.length));
  // Only a picture that saves can be selected; the others say nothing of it.
  if (entry.exportable) item.setAttribute('aria-selected', String(session.selected.has(entry.index)));
  const url = session.list.thumbnails.get(entry.index);
  const text = thumbnailNote(entry);
  if (url) showThumbnail(item, entry, url);
  else if (text) placeholder(item.querySelector('.thumbnail'), text);
  return item;
}

// The list is one stop for Tab: one card, the one last focused, with its own buttons; every
// other card and button is reached by the keys.
function makeStop(item, isStop) {
  const stop = isStop ? 0 : -1;
  item.tabIndex = stop;
  for (const control of item.querySelectorAll('button, input')) control.tabIndex = stop;
}

function measure(list) {
  const style = getComputedStyle(list.element);
  list.columns = Math.max(1, style.gridTemplateColumns.split(' ').filter(Boolean).length);
  const first = list.element.firstElementChild;
  list.gap = parseFloat(style.rowGap || '0');
  if (first) list.pitch = first.getBoundingClientRect().height + list.gap;
}

// Makes the cards of the rows near the view, drops the others; those kept are not touched,
// so a card with the focus keeps it.
export function render(session) {
  const { list, order } = session;
  const total = order.length;
  // A grid holds rows: with none to show it is no grid, and is left out until it has.
  list.element.hidden = total === 0;
  list.element.setAttribute('aria-rowcount', String(total));
  measure(list);
  const { columns, pitch, gap } = list;
  // The list's height first: a shorter list may move the view, and the rows in view follow it.
  list.element.style.height = `${listHeight({ total, columns, pitch, gap })}px`;
  const top = list.element.getBoundingClientRect().top;
  const { from, to } = cardWindow({ total, columns, pitch, top, viewHeight: window.innerHeight });
  const hadFocus = list.element.contains(document.activeElement);
  const wanted = new Set(order.slice(from, to));
  for (const [index, item] of list.cards) {
    if (!wanted.has(index)) {
      item.remove();
      list.cards.delete(index);
    }
  }
  let cursor = list.element.firstElementChild;
  for (let position = from; position < to; ++position) {
    const index = order[position];
    const kept = list.cards.get(index);
    if (kept) {
      cursor = kept.nextElementSibling;
      continue;
    }
    const item = makeCard(session, session.entries[index], position);
    makeStop(item, position === list.active);
    list.cards.set(index, item);
    list.element.insertBefore(item, cursor);
  }
  list.element.style.paddingTop = `${(from / columns) * pitch}px`;
  list.element.dataset.window = `${from}-${to}`;
  list.element.dataset.shown = String(total);
  // The card that was the stop for Tab scrolled out of the window: the first card in view is it
  // now, and takes the focus if the card that went had it (once the cards stand where they
  // belong: the focus lays the page out, and a list laid out short would move the view).
  if (to > from && (list.active < from || list.active >= to)) {
    const inView = list.pitch > 0 ? Math.floor(Math.max(0, -top) / list.pitch) * columns : from;
    list.active = Math.max(from, Math.min(to - 1, inView));
    makeStop(list.cards.get(order[list.active]), true);
  }
  if (hadFocus && !list.element.contains(document.activeElement) && to > from) {
    list.cards.get(order[list.active]).focus({ preventScroll: true });
  }
  // The first cards made show how tall a row is; with that known, the window is made again.
  if (from === 0 && pitch === 0) {
    measure(list);
    if (list.pitch > 0) return render(session);
  }
  look(list, list.element.getBoundingClientRect().top);
  drawThumbnails(session);
}

export function renderSoon(session) {
  if (session.list.frame) return;
  session.list.frame = requestAnimationFrame(() => {
    session.list.frame = 0;
    if (!session.closed) render(session);
  });
}

// The entries of the directory changed (more came, or the filter let others through): every
// card made says how many are shown.
export function countChanged(session) {
  const total = session.order.length;
  for (const item of session.list.cards.values()) {
    item.setAttribute('aria-label', cardLabel(entryOf(session, item), positionOf(item), total));
  }
}

// Drops every card, for an order made anew, shown from its start.
export function restart(session) {
  const { list } = session;
  for (const item of list.cards.values()) item.remove();
  list.cards.clear();
  list.active = 0;
  const top = list.element.getBoundingClientRect().top;
  if (top < 0) window.scrollBy(0, top);
}

// How much of the top of the window the tools cover, where they stay there as the page scrolls.
function coveredTop(list) {
  const tools = document.getElementById('tools');
  if (!tools || tools.hidden || getComputedStyle(tools).position !== 'sticky') return 0;
  return Math.max(0, tools.getBoundingClientRect().bottom - Math.max(0, list.element.getBoundingClientRect().top));
}

// Scrolls the window so that row `row` of the list is all in sight below the tools: its top
// where it starts above them, its bottom where it ends below the window.
function scrollToRow(list, row) {
  const covered = Math.min(coveredTop(list), window.innerHeight / 2);
  const listTop = list.element.getBoundingClientRect().top + window.scrollY;
  const rowTop = listTop + row * list.pitch;
  const rowBottom = rowTop + list.pitch - list.gap;
  if (rowTop - covered < window.scrollY) window.scrollTo(0, rowTop - covered);
  else if (rowBottom > window.scrollY + window.innerHeight) window.scrollTo(0, rowBottom - window.innerHeight);
}

// Brings the card at `position` of the order into view, makes it the list's one stop for Tab,
// and gives it the focus. The columns and the rows' height are measured afresh: the window may
// have changed its size since the list was last laid out (the list follows a resize a frame
// later), and a row worked out from the old columns is another card's.
export function focusPosition(session, position) {
  const { list, order } = session;
  if (order.length === 0) return;
  position = Math.max(0, Math.min(order.length - 1, position));
  const previous = list.cards.get(order[list.active]);
  if (previous) makeStop(previous, false);
  list.active = position;
  measure(list);
  scrollToRow(list, Math.floor(position / list.columns));
  render(session);
  const item = list.cards.get(order[position]);
  makeStop(item, true);
  item.focus({ preventScroll: true });
}

// The arrow keys, Page Up/Down, Home and End move the focus between cards; Enter or Space on
// a card opens it (`open(position)`).
export function moveFocus(session, event, open) {
  const item = event.target.closest('[data-picture]');
  if (!item || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.target === item && (event.key === 'Enter' || event.key === ' ')) {
    event.preventDefault();
    open(positionOf(item));
    return;
  }
  const { columns, pitch } = session.list;
  const to = keyTarget(event.key, positionOf(item),
                       { columns, pitch, viewHeight: window.innerHeight, total: session.order.length });
  if (to === null) return;
  event.preventDefault();
  focusPosition(session, to);
}

// A card took the focus (by a click, or Tab into the list): it is now the list's stop for Tab.
export function focusTaken(session, item) {
  const { list } = session;
  const previous = list.cards.get(session.order[list.active]);
  if (previous && previous !== item) makeStop(previous, false);
  list.active = positionOf(item);
  makeStop(item, true);
}

// Every card made shows whether its picture is selected.
export function showSelection(session) {
  for (const [index, item] of session.list.cards) {
    const box = item.querySelector('[data-select]');
    if (!box) continue;
    box.checked = session.selected.has(index);
    item.setAttribute('aria-selected', String(box.checked));
  }
}

// The card of the picture at `position`, if it is made.
export function cardAt(session, position) {
  return session.list.cards.get(session.order[position]);
}
