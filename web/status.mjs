// The page's one line of status: what was done, or what went wrong (then read out at once).
const status = document.getElementById('status');

// What is said of a file that cannot be read, as the console says it of a database.
export function unreadableText(fileName, reason) {
  return `Error! - Can't read file ${fileName}: ${reason}`;
}

export function say(text, isError) {
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
  status.setAttribute('role', isError ? 'alert' : 'status');
}
