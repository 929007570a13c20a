// The zip's controls (its Save buttons, of BMPs and of PNGs, its progress and its Cancel) as
// one: each state says what they all show, so no other part of the page touches them.
const saveAll = document.getElementById('save-all');
const saveAllPng = document.getElementById('save-all-png');
const zipProgress = document.getElementById('zip-progress');
const cancelZip = document.getElementById('cancel-zip');

// 'listing' (the directory is still coming: nothing to zip yet), 'ready', 'none' (nothing in the
// file can be saved), or 'making' (a zip is under way, `done` pictures of `total`).
let shownState = 'ready';
// The Save that started the zip under way, which takes the focus back from Cancel.
let started = saveAll;

export function showZipControls(state, { done = 0, total = 0 } = {}) {
  const hadFocus = document.activeElement === cancelZip;
  const making = state === 'making';
  for (const save of [saveAll, saveAllPng]) {
    save.hidden = state === 'none';
    save.disabled = state === 'listing' || making;
  }
  zipProgress.hidden = !making;
  cancelZip.hidden = !making;
  if (making) {
    zipProgress.max = total;
    zipProgress.value = done;
    zipProgress.textContent = `${done} of ${total}`;
  }
  // Cancel takes the focus while the zip is made, and gives it back to Save once it is done.
  if (making && shownState !== 'making') cancelZip.focus();
  else if (!making && hadFocus) started.focus();
  shownState = state;
}

export function onZipControls({ save, savePng, cancel }) {
  saveAll.addEventListener('click', () => {
    started = saveAll;
    save();
  });
  saveAllPng.addEventListener('click', () => {
    started = saveAllPng;
    savePng();
  });
  cancelZip.addEventListener('click', cancel);
}
