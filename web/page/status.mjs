// What the page says of what was done, or what went wrong (then read out at once): in the toast
// over the page, or, while the large view is open (a modal dialog, which takes everything behind
// it out of the accessibility tree), in the view's own line, where the eyes and the screen reader
// are.
const status = document.getElementById('status');
const viewStatus = document.getElementById('view-status');
const view = document.getElementById('view');
const chooseAgain = document.getElementById('choose-again');
const toast = document.getElementById('toast');

// The page's foot keeps room for the toast, however many lines it takes, so that nothing need
// stay under it: what it covers at the window's foot can be scrolled out from under it.
new ResizeObserver(() => {
  document.body.style.setProperty('--toast-room', `${toast.getBoundingClientRect().height}px`);
}).observe(toast, { box: 'border-box' });

// What is said of a file that cannot be read, as the console says it of a database.
export function unreadableText(fileName, reason) {
  return `Error! - Can't read file ${fileName}: ${reason}`;
}

// How many times the status has been said, so that one who said it knows whether it was last.
let times = 0;

function sayIn(line, text, isError) {
  line.textContent = text;
  line.classList.toggle('error', Boolean(isError));
  line.setAttribute('role', isError ? 'alert' : 'status');
}

// Says `text`, and gives back the mark that `sayIfLast` takes. Each word replaces the last, in
// both places, so that the view, once closed, leaves no word of its own behind it on the page.
export function say(text, isError) {
  const inView = view.open;
  sayIn(inView ? viewStatus : status, text, isError);
  sayIn(inView ? status : viewStatus, '', false);
  chooseAgain.hidden = true;
  return ++times;
}

// Says that the file chosen can no longer be read, with the one thing that helps: choosing it
// again (the browser reads a file as it was when chosen, and never again once it has changed).
export function sayUnreadable(fileName, reason) {
  const mark = say(unreadableText(fileName, reason), true);
  chooseAgain.hidden = false;
  return mark;
}

// Says `text` only if nothing was said since `mark` was given, so that a listing's word, once it
// is done, takes the place of no word said meanwhile (a zip of several databases that could not
// be made); gives back the mark to go on with.
export function sayIfLast(mark, text, isError) {
  return mark === times ? say(text, isError) : mark;
}
