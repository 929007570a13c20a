// Saving what the core makes: one picture's BMP, or a PNG of it.
import { kind, request } from '../shared/protocol.mjs';
import { ask } from './client.mjs';
import { pictureFileName } from './names.mjs';
import { say, sayUnreadable, unreadableText } from './status.mjs';

export function download(blob, name) {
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

// While a save is made its button stays enabled, so that it keeps the focus; a second press
// meanwhile does nothing.
export async function whileBusy(button, work) {
  if (button.getAttribute('aria-busy') === 'true') return;
  button.setAttribute('aria-busy', 'true');
  try {
    await work();
  } finally {
    button.removeAttribute('aria-busy');
  }
}

// What is said when the worker made no BMP of `entry`.
export function unmadeText(entry, answer) {
  if (answer.kind === kind.unreadable) return unreadableText(answer.fileName, answer.reason);
  return answer.refusal || `Picture ${entry.index} could not be saved: ${answer.reason}.`;
}

export function savePicture(session, entry, button) {
  return whileBusy(button, async () => {
    const answer = await ask(session.client, request.bmp(entry.index));
    if (session.closed) return;
    if (answer.kind === kind.unreadable) return sayUnreadable(answer.fileName, answer.reason);
    if (answer.kind !== kind.bmpMade) {
      say(unmadeText(entry, answer), true);
      return;
    }
    download(answer.blob, pictureFileName(entry));
    say(`Saved ${pictureFileName(entry)}`);
  });
}

const pngColours = document.querySelector('[data-png-colours]');
const pngScale = document.querySelector('[data-png-scale]');

// The colours chosen for every PNG the page makes.
export function pngColoursChosen() {
  return pngColours.value;
}

// The scale chosen for the PNGs of the cards and of the zips (the view has a scale of its own).
export function pngScaleChosen() {
  return Number(pngScale.value);
}

// A picture as PNG at a whole-number scale, made by the core: each of its pixels a square of
// `scale` pixels, in the colours chosen; the same bytes in every browser.
export async function pngOf(session, entry, scale) {
  const answer = await ask(session.client, request.png(entry.index, scale, pngColoursChosen()));
  if (answer.kind !== kind.pngMade) {
    throw Object.assign(new Error(answer.refusal || answer.reason), { said: unmadeText(entry, answer), answer });
  }
  return answer.blob;
}

export function savePng(session, entry, scale, button) {
  return whileBusy(button, async () => {
    const name = pictureFileName(entry, '.png');
    try {
      const png = await pngOf(session, entry, scale);
      if (session.closed) return;
      download(png, name);
      say(`Saved ${name}`);
    } catch (error) {
      if (error.answer && error.answer.kind === kind.unreadable) sayUnreadable(error.answer.fileName, error.answer.reason);
      else say(error.said || `Picture ${entry.index} could not be saved as PNG: ${error.message || error}.`, true);
    }
  });
}

// Copying a picture needs the asynchronous clipboard and ClipboardItem, which not every browser
// gives a page opened from disk.
export function canCopyPng() {
  return Boolean(navigator.clipboard && navigator.clipboard.write && window.ClipboardItem);
}

export async function copyPng(session, entry, scale) {
  const png = pngOf(session, entry, scale);
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    say(`Copied picture ${entry.index} as PNG`);
  } catch (error) {
    // The clipboard's own error says nothing of why no PNG was made.
    const unmade = await png.then(() => null, (made) => made);
    const answer = unmade && unmade.answer;
    if (answer && answer.kind === kind.unreadable) sayUnreadable(answer.fileName, answer.reason);
    else say((unmade && unmade.said) || `The browser did not let the picture be copied: ${error.message || error}.`, true);
  }
}
