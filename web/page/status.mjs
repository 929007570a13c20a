// The page's one line of status: what was done, or what went wrong (then read out at once).
const status = document.getElementById('status');

// What is said of a file that cannot be read, as the console says it of a database.
export function unreadableText(fileName, reason) {
  return `Error! - Can't read file ${fileName}: ${reason}`;
}

// How many times the status has been said, so that one who said it knows whether it was last.
let times = 0;

// Says `text`, and gives back the mark that `sayIfLast` takes.
export function say(text, isError) {
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
  status.setAttribute('role', isError ? 'alert' : 'status');
  return ++times;
}

// Says `text` only if nothing was said since `mark` was given, so that a listing's word, once it
// is done, takes the place of no word said meanwhile (a zip of several databases that could not
// be made); gives back the mark to go on with.
export function sayIfLast(mark, text, isError) {
  return mark === times ? say(text, isError) : mark;
}

