// The zip's controls (its Save button, its progress and its Cancel) as one: each state says
// what all three show, so no other part of the page touches them.
const saveAll = document.getElementById('save-all');
const zipProgress = document.getElementById('zip-progress');
const cancelZip = document.getElementById('cancel-zip');
const saveSelected = document.getElementById('save-selected');
const saveAllPng = document.getElementById('save-all-png');
// The Save that started the zip under way, which takes the focus back from Cancel.
let started = saveAll;
// How many pictures that save are selected.
let selectedCount = 0;

// 'listing' (the directory is still coming: nothing to zip yet), 'ready', 'none' (nothing in the
// file can be saved), or 'making' (a zip is under way, `done` pictures of `total`).
let shownState = 'ready';

export function showZipControls(state, { done = 0, total = 0 } = {}) {
  const hadFocus = document.activeElement === cancelZip;
  const making = state === 'making';
  for (const save of [saveAll, saveAllPng]) {
    save.hidden = state === 'none';
    save.disabled = state === 'listing' || making;
  }
  saveSelected.hidden = state === 'none' || selectedCount === 0;
  saveSelected.disabled = making;
  zipProgress.hidden = !making;
  cancelZip.hidden = !making;
  if (making) {
    zipProgress.max = total;
    zipProgress.value = done;
    zipProgress.textContent = `${done} of ${total}`;
    zipProgress.setAttribute('aria-valuetext', `${done} of ${total} pictures`);
  }
  // Cancel takes the focus while the zip is made, and gives it back to Save once it is done.
  if (making && shownState !== 'making') cancelZip.focus();
  else if (!making && hadFocus) started.focus();
  shownState = state;
}

function pictures(count) {
  return count === 1 ? '1 picture' : `${count} pictures`;
}

// What the two zips would hold: the pictures shown (`shown` that save, of `all` in the file)
// and those selected.
export function countZips({ shown, all, selected }) {
  saveAll.textContent = shown === all ? `Save all ${pictures(all)} (.zip)` : `Save the ${pictures(shown)} shown (.zip)`;
  saveAll.dataset.count = String(shown);
  selectedCount = selected;
  saveSelected.textContent = `Save the ${selected} selected (.zip)`;
  const hadFocus = document.activeElement === saveSelected;
  saveSelected.hidden = saveAll.hidden || selected === 0;
  if (hadFocus && saveSelected.hidden) saveAll.focus();
}

export function onZipControls({ save, saveChosen, savePng, cancel }) {
  const startedBy = (button, work) => button.addEventListener('click', () => {
    started = button;
    work();
  });
  startedBy(saveAll, save);
  startedBy(saveSelected, saveChosen);
  startedBy(saveAllPng, savePng);
  cancelZip.addEventListener('click', cancel);
}
