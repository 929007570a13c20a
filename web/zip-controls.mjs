// The zip's controls (its Save button, its progress and its Cancel) as one: each state says
// what all three show, so no other part of the page touches them.
const saveAll = document.getElementById('save-all');
const zipProgress = document.getElementById('zip-progress');
const cancelZip = document.getElementById('cancel-zip');

// 'listing' (the directory is still coming: nothing to zip yet), 'ready', 'none' (nothing in the
// file can be saved), or 'making' (a zip is under way, `done` pictures of `total`).
let shownState = 'ready';

export function showZipControls(state, { done = 0, total = 0 } = {}) {
  const hadFocus = document.activeElement === cancelZip;
  const making = state === 'making';
  saveAll.hidden = state === 'none';
  saveAll.disabled = state === 'listing' || making;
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
  else if (!making && hadFocus) saveAll.focus();
  shownState = state;
}

export function onZipControls({ save, cancel }) {
  saveAll.addEventListener('click', save);
  cancelZip.addEventListener('click', cancel);
}
