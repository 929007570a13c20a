// A zip's controls (its Save buttons, its progress and its Cancel) as one: each state says what
// all of them show, so no other part of the page touches them. The directory has one set, and
// several databases chosen at once another.
import { plural } from './layout.mjs';
import { attributeFor, onFormats } from './formats.mjs';

// The controls of one zip: `saves`, the buttons that start it, `progress` and `cancel`. Beside
// the bar its count in words, which the bar alone shows to no one who looks ("3 of 40"); the bar
// says the same to a screen reader, so the words are not read out twice.
export function zipControls(saves, progress, cancel) {
  const count = Object.assign(document.createElement('span'), { className: 'progress-count', hidden: true });
  count.setAttribute('aria-hidden', 'true');
  progress.after(count);
  return { saves, progress, count, cancel, started: saves[0], state: 'ready' };
}

// 'listing' (the directory is still coming: nothing to zip yet), 'ready', 'none' (nothing can
// be saved), or 'making' (a zip is under way, `done` pictures of `total`).
export function showZip(controls, state, { done, total } = {}) {
  const { saves, progress, count, cancel } = controls;
  const hadFocus = document.activeElement === cancel;
  const making = state === 'making';
  for (const save of saves) {
    save.hidden = state === 'none';
    save.disabled = state === 'listing' || making;
  }
  progress.hidden = !making;
  count.hidden = !making;
  cancel.hidden = !making;
  if (making) {
    progress.max = total;
    progress.value = done;
    progress.textContent = `${done} of ${total}`;
    progress.setAttribute('aria-valuetext', `${done} of ${total} pictures`);
    count.textContent = `${done} of ${total}`;
  }
  // Cancel takes the focus while the zip is made, and gives it back to the Save that started it
  // once it is done.
  if (making && controls.state !== 'making') cancel.focus();
  else if (!making && hadFocus) controls.started.focus();
  controls.state = state;
}

// A Save of a zip in each format but the console's, whose Save the page has already (id
// `${base}`, attribute `data-${base}`): each made as the formats are known, with the id and the
// attribute of its format (`save-all-png`, `data-save-all-png`), its text the three parts that
// `text(format)` gives ("Save as ", "PNG", " (.zip)"), and placed before `before`;
// `work(format)` makes its zip.
export function addFormatSaves(controls, base, text, before, work) {
  onFormats((formats) => {
    for (const format of formats.slice(1)) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = attributeFor(base, format);
      button.setAttribute(attributeFor(`data-${base}`, format), '');
      // On a phone only the format's label shows (the words around it are `.saves-in`), so that
      // the zips' Saves keep to one line.
      const words = text(format);
      button.setAttribute('aria-label', words.join(''));
      button.append(...words.map((part, at) => (at === 1 ? part
        : Object.assign(document.createElement('span'), { className: 'saves-in', textContent: part }))));
      before.before(button, ' ');
      controls.saves.push(button);
      button.disabled = controls.saves[0].disabled;
      button.hidden = controls.saves[0].hidden;
      onZipSave(controls, button, () => work(format.index));
    }
  });
}

// `button` (one of the zip's, or another that the zip's progress stands for) starts `work`.
export function onZipSave(controls, button, work) {
  button.addEventListener('click', () => {
    controls.started = button;
    work();
  });
}

const saveAll = document.getElementById('save-all');
const saveSelected = document.getElementById('save-selected');
const directoryZip = zipControls([saveAll], document.getElementById('zip-progress'),
                                 document.getElementById('cancel-zip'));
// How many pictures that save are selected, and whether the filter lets none that save through.
let selectedCount = 0;
let noneShown = false;

// The zips of what is shown offer nothing where the filter shows no picture that saves: a zip of
// none would be an empty file, said to be saved.
function showZipsOfShown() {
  const state = directoryZip.state;
  for (const save of directoryZip.saves) save.hidden = state === 'none' || noneShown;
  saveSelected.hidden = state === 'none' || selectedCount === 0;
}

// The directory's zips: those above, and the zip of the selection.
export function showZipControls(state, progress) {
  showZip(directoryZip, state, progress);
  showZipsOfShown();
  saveSelected.disabled = state === 'making';
}

// What the two zips would hold: the pictures shown (`shown` that save, of `all` in the file)
// and those selected.
export function countZips({ shown, all, selected, filtered = false }) {
  saveAll.textContent = shown === all ? `Save all ${plural(all, 'picture')} (.zip)`
    : `Save the ${plural(shown, 'picture')} shown (.zip)`;
  saveAll.dataset.count = String(shown);
  selectedCount = selected;
  noneShown = filtered && shown === 0;
  saveSelected.textContent = `Save the ${selected} selected (.zip)`;
  const hadFocus = [saveSelected, ...directoryZip.saves].includes(document.activeElement);
  showZipsOfShown();
  if (hadFocus && document.activeElement.hidden) (saveAll.hidden ? document.getElementById('filter') : saveAll).focus();
}

// `saveIn(format)`: the zip of the pictures shown, in a format other than the console's.
export function onZipControls({ save, saveChosen, saveIn, cancel }) {
  onZipSave(directoryZip, saveAll, save);
  onZipSave(directoryZip, saveSelected, saveChosen);
  addFormatSaves(directoryZip, 'save-all', (format) => ['Save as ', format.label, ' (.zip)'], directoryZip.progress,
                 saveIn);
  directoryZip.cancel.addEventListener('click', cancel);
}
