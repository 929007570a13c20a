// The arithmetic of what is on screen, apart from any browser: which cards the windowed list
// makes, where the keys move the focus, and how large a picture is drawn.

export const thumbnailBox = 160;
// Larger pictures are not given to the browser to decode, which would take it longer, and more
// memory, than seeing them is worth: they are drawn from the core's reduced PNG instead.
export const thumbnailPixelLimit = 16000000;
// Rows of cards made beyond those in view, above and below.
export const rowsAround = 2;

// The height of a list of `total` cards in `columns` columns, rows `pitch` pixels apart with
// `gap` between them.
export function listHeight({ total, columns, pitch, gap }) {
  return Math.max(0, Math.ceil(total / columns) * pitch - gap);
}

// The cards `from` to `to` - 1 that the list makes, the rows near the view (`around` rows
// beyond those in it, above and below), when the list's top is `top` pixels below the top of a
// view `viewHeight` tall. Before a row is measured (`pitch` 0), the first row is made.
export function cardWindow({ total, columns, pitch, top, viewHeight, around = rowsAround }) {
  const rows = Math.ceil(total / columns);
  if (pitch <= 0) return { from: 0, to: Math.min(total, columns) };
  const firstRow = Math.max(0, Math.floor(-top / pitch) - around);
  const lastRow = Math.min(rows - 1, Math.floor((viewHeight - top) / pitch) + around);
  const from = Math.min(total, firstRow * columns);
  return { from, to: Math.max(from, Math.min(total, (lastRow + 1) * columns)) };
}

// The list's look at the cards on screen (`onScreen`: { from, to }) at `top` in `frame`, after
// its look `last` (null before the first): what is on screen now, and what was at the look of
// the frame before, against which it is seen. Looks within one frame are one look, as the view
// moves only between frames.
export function nextLook(last, { frame, top, onScreen }) {
  let before = { top, onScreen };
  if (last) before = last.frame === frame ? last.before : { top: last.top, onScreen: last.onScreen };
  return { frame, top, onScreen, before };
}

// Whether the card at `position` has been seen at `looked`: on screen at two looks running, or
// in any place while the view stands still. A thumbnail is drawn only for a card seen: flung
// past at a screen or more a frame, a card is gone before anyone sees it, and each thumbnail
// drawn for one cost the worker, the page and the browser a picture nobody saw (tens of
// thousands in one pass through a large directory, whose remains held some fifty megabytes of
// the tab until the collector came).
export function seenAt(looked, position) {
  const { top, onScreen, before } = looked;
  const within = ({ from, to }) => position >= from && position < to;
  return top === before.top || (within(onScreen) && within(before.onScreen));
}

// Where a key moves the focus from card `at` of `total`, or null for a key that moves nothing;
// a page is as many whole rows as the view holds. The place may lie outside the list: the
// caller keeps it within.
export function keyTarget(key, at, { columns, pitch, viewHeight, total }) {
  const perPage = Math.max(1, Math.floor(viewHeight / Math.max(1, pitch))) * columns;
  const moves = {
    ArrowLeft: at - 1, ArrowRight: at + 1, ArrowUp: at - columns, ArrowDown: at + columns,
    PageUp: at - perPage, PageDown: at + perPage, Home: 0, End: total - 1,
  };
  return Object.hasOwn(moves, key) ? moves[key] : null;
}

// Whether a picture gets a thumbnail and a large view: every one with pixels; the others show
// a note.
export function drawable(entry) {
  return entry.exportable && entry.width * entry.height > 0;
}

// Whether a picture is drawn from the core's reduced PNG (at most thumbnailBox pixels a side)
// rather than from its BMP.
export function drawnReduced(entry) {
  return entry.width * entry.height > thumbnailPixelLimit;
}

// The note a card shows in place of its thumbnail, or null where it gets one (or is refused).
export function thumbnailNote(entry) {
  if (!entry.exportable) return null;
  if (entry.width * entry.height === 0) return 'Empty picture: nothing to draw';
  return null;
}

// The size a thumbnail is shown at, within the box: a picture that fits it at the largest
// whole-number scale that still fits, so that every pixel shows as a square of the same size; a
// larger one reduced by the smallest whole number that brings it within, at least a pixel each way.
export function thumbnailSize(entry) {
  const largest = Math.max(entry.width, entry.height);
  if (largest <= thumbnailBox) {
    const scale = Math.floor(thumbnailBox / largest);
    return { width: entry.width * scale, height: entry.height * scale };
  }
  const reduction = Math.ceil(largest / thumbnailBox);
  return {
    width: Math.max(1, Math.round(entry.width / reduction)), height: Math.max(1, Math.round(entry.height / reduction)),
  };
}

// The largest whole-number scale at which the picture fits the room given, at least 1.
export function viewScale(entry, roomWidth, roomHeight) {
  return Math.max(1, Math.floor(Math.min(roomWidth / entry.width, roomHeight / entry.height)));
}

// What a card is called, to a screen reader: its place among those shown, its picture's index
// and name, its size, and why it cannot be saved, if it cannot.
export function cardLabel(entry, position, total) {
  const name = entry.name ? `, ${entry.name}` : '';
  const refusal = entry.exportable ? '' : `, ${entry.refusal}`;
  return `${position + 1} of ${total}: picture ${entry.index}${name}, ${entry.width} × ${entry.height}${refusal}`;
}

// `count` things, each `one`, more than one `many`: "1 picture", "3 pictures".
export function plural(count, one, many = `${one}s`) {
  return count === 1 ? `1 ${one}` : `${count} ${many}`;
}

// The console's heading of a directory, in the phrases that the page keeps whole on a line. A
// file too short for a record count reads one of -1, and a file of another kind any number
// below 0: no count, which the note beside it says why.
export function headingPhrases(fileName, count) {
  return count < 0 ? ['Directory of file', fileName] : ['Directory of file', fileName, `( ${count} records )`];
}
