// What the page says of a file as a whole, beside its directory.

// What the file's size says of it, when it cannot be a picture database; null when it can. A
// picture database has a record count of zero or more and a record list (ending at `listEnd`)
// that ends within it.
export function databaseNote(count, listEnd, size) {
  if (count < 0) return `This file is not a picture database: it gives a record count of ${count}.`;
  if (listEnd > size) {
    return `This file is not a picture database: a list of its ${count} records would take ${listEnd} bytes, ` +
      `and the file has ${size}.`;
  }
  return null;
}

// Which pictures' rows the file of `size` bytes ends before, said once the whole directory is read.
export function endNote(entries, size) {
  const cut = entries.filter((entry) => entry.rowsEnd > size).map((entry) => entry.index);
  if (cut.length === 0) return null;
  const which = cut.length <= 5 ? cut.join(', ') : `${cut.slice(0, 5).join(', ')} and ${cut.length - 5} more`;
  return `The file ends before the rows of ${cut.length === 1 ? 'picture' : 'pictures'} ${which}: ` +
    'what is missing shows as set bits (black), in the thumbnails and in the saved files.';
}
