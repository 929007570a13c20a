// Saving what the core makes: one picture in any of its formats, or a copy of it.
import { kind, request } from '../shared/protocol.mjs';
import { ask } from './client.mjs';
import { formatChoices, onFormats, rasterFormat } from './formats.mjs';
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

// What is said when the worker made no picture of `entry`.
export function unmadeText(entry, answer) {
  if (answer.kind === kind.unreadable) return unreadableText(answer.fileName, answer.reason);
  return answer.refusal || `Picture ${entry.index} could not be saved: ${answer.reason}.`;
}

const coloursChoice = document.querySelector('[data-colours]');
const scaleChoice = document.querySelector('[data-scale]');

// A menu of `choices`, each { value, label }, the first chosen.
function offer(select, choices) {
  select.replaceChildren(...choices.map(({ value, label }) => new Option(label, value)));
}

// The core's scales in a menu, as "2×".
export function offerScales(select) {
  offer(select, formatChoices().scales.map((scale) => ({ value: String(scale), label: `${scale}\u00d7` })));
}

onFormats(() => {
  offer(coloursChoice, formatChoices().colours.map(({ name, label }) => ({ value: name, label })));
  offerScales(scaleChoice);
});

// The colours chosen for every picture the page makes in a format that takes them.
export function coloursChosen() {
  return coloursChoice.value;
}

// The scale chosen for the pictures of the cards and of the zips (the view has a scale of its own).
export function scaleChosen() {
  return Number(scaleChoice.value);
}

// A picture in `format` (one of formats()), made by the core: where the format takes them, each
// of its pixels a square of `scale` pixels, in the colours chosen; the same bytes in every
// browser.
export async function pictureOf(session, entry, format, scale) {
  const answer = await ask(session.client, request.picture(entry.index, format.index, scale, coloursChosen()));
  if (answer.kind !== kind.pictureMade) {
    throw Object.assign(new Error(answer.refusal || answer.reason), { said: unmadeText(entry, answer), answer });
  }
  return answer.blob;
}

export function savePicture(session, entry, format, scale, button) {
  return whileBusy(button, async () => {
    const name = pictureFileName(entry, format.extension);
    try {
      const picture = await pictureOf(session, entry, format, scale);
      if (session.closed) return;
      download(picture, name);
      say(`Saved ${name}`);
    } catch (error) {
      if (error.answer && error.answer.kind === kind.unreadable) sayUnreadable(error.answer.fileName, error.answer.reason);
      else say(error.said || `Picture ${entry.index} could not be saved as ${format.label}: ${error.message || error}.`, true);
    }
  });
}

// Copying a picture needs the asynchronous clipboard and ClipboardItem, which not every browser
// gives a page opened from disk.
export function canCopy() {
  return Boolean(navigator.clipboard && navigator.clipboard.write && window.ClipboardItem);
}

// The picture copied in the format every browser takes from the clipboard.
export async function copyPicture(session, entry, scale) {
  const format = rasterFormat();
  const picture = pictureOf(session, entry, format, scale);
  try {
    await navigator.clipboard.write([new ClipboardItem({ [format.mimeType]: picture })]);
    say(`Copied picture ${entry.index} as ${format.label}`);
  } catch (error) {
    // The clipboard's own error says nothing of why no picture was made.
    const unmade = await picture.then(() => null, (made) => made);
    const answer = unmade && unmade.answer;
    if (answer && answer.kind === kind.unreadable) sayUnreadable(answer.fileName, answer.reason);
    else say((unmade && unmade.said) || `The browser did not let the picture be copied: ${error.message || error}.`, true);
  }
}
