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

// Whether the entries listed so far are mostly no pictures that the file of `size` bytes holds:
// refused, or with rows that would end past it, as the records of another kind of database are,
// or offsets that are no offsets at all.
export function mostlyUnfit(entries, size) {
  return unfitCount(entries, size) * 2 > entries.length;
}

function unfitCount(entries, size) {
  return entries.filter((entry) => !entry.exportable || entry.rowsEnd > size).length;
}

// A four-byte code of the database's header (its type or its creator) as text: its printable
// ASCII characters as they are, any other byte in hexadecimal.
export function headerCode(bytes) {
  return [...bytes].map((byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte)
    : `\\x${byte.toString(16).padStart(2, '0')}`)).join('');
}

// What the page says of a file whose records mostly do not fit as pictures, with the type and
// creator (`header`, bytes 60 to 67) its header gives.
export function unfitNote(entries, size, header) {
  const type = headerCode(header.subarray(0, 4));
  const creator = headerCode(header.subarray(4, 8));
  return `This file does not look like a picture database: ${unfitCount(entries, size)} of its ${entries.length} ` +
    'records do not fit as pictures (their sizes cannot be, or their rows would lie past the end of the file). ' +
    `Its header names the type “${type}” and the creator “${creator}”.`;
}
