// Finding pictures: the filter by name and "go to picture".

// The filter's text as entries are matched against it.
export function filterWords(value) {
  return value.trim().toLocaleLowerCase();
}

// Whether the filter lets an entry through: its name holds the filter's text, in any case.
export function passes(entry, wanted) {
  return wanted === '' || entry.name.toLocaleLowerCase().includes(wanted);
}

// What the filter says it lets through, or nothing when it lets all through.
export function filterSummary(value, shown, total) {
  const words = value.trim();
  if (words === '') return '';
  if (shown === 0) return `No picture of the ${total} has “${words}” in its name.`;
  return `${shown} of ${total} pictures have “${words}” in their names.`;
}

// The picture that "go to picture" asks for in a directory of `count`: { index }, or
// { error } saying what is wrong with what was typed.
export function goToIndex(value, count) {
  const typed = value.trim();
  if (count === 0) return { error: 'This file holds no pictures.' };
  const numbered = `they are numbered 0 to ${count - 1}`;
  if (typed === '') return { error: `Type the number of a picture: ${numbered}.` };
  if (!/^-?[0-9]+$/.test(typed)) return { error: `“${typed}” is not a picture's number: ${numbered}.` };
  const index = Number(typed);
  if (index >= 0 && index < count) return { index };
  return { error: `There is no picture ${typed}: ${numbered}.` };
}
