// The page's one line of status: what was done, or what went wrong (then read out at once).
const status = document.getElementById('status');

export function say(text, isError) {
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
  status.setAttribute('role', isError ? 'alert' : 'status');
}
