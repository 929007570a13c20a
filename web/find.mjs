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
  return words === '' ? '' : `${shown} of ${total} pictures have “${words}” in their names.`;
}

// The picture that "go to picture" asks for in a directory of `count`: { index }, or
// { error } saying why there is none.
export function goToIndex(value, count) {
  const typed = value.trim();
  const index = Number(typed);
  if (typed !== '' && Number.isInteger(index) && index >= 0 && index < count) return { index };
  if (count === 0) return { error: 'This file holds no pictures.' };
  return { error: `There is no picture ${typed}: they are numbered 0 to ${count - 1}.` };
}
