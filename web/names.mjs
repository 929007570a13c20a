// Names as the page shows them and as the files it saves are named: the worker decodes a
// stored name into shown text once, and the page makes every file name from that text, so the
// name saved is the name on the button.

// A leading byte-order mark is part of the name as stored, as the console prints it (and, being
// invisible, is then left out of what the page shows).
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const windows1252 = new TextDecoder('windows-1252');

// Text as the page shows it and as file names take it. White space controls and the line and
// paragraph separators read as spaces. Left out: the other control characters (the C0, DEL and C1
// that the console shows as '?' on a terminal), the invisible format characters, and
// noncharacters. Among the format characters are the bidirectional overrides, with which a name
// stored as "evil" U+202E "gnp.exe" would show as "evilexe.png"; browsers rewrite others (U+00AD,
// U+FEFF) in the names of saved files, which would then differ from what their buttons said.
export function shownText(text) {
  return text.replace(/[\t\n\v\f\r\u2028\u2029]/g, ' ')
    .replace(/[\u0000-\u001f\u007f-\u009f]|\p{Cf}|\p{Noncharacter_Code_Point}/gu, '');
}

// A stored name as shown text: UTF-8 when it is valid UTF-8, the handheld's windows-1252 otherwise.
export function nameText(bytes) {
  let text;
  try {
    text = utf8.decode(bytes);
  } catch {
    text = windows1252.decode(bytes);
  }
  return shownText(text);
}

// Windows takes these names, with any extension, for devices rather than files.
const deviceName = /^(con|prn|aux|nul|com[1-9\u00b9\u00b2\u00b3]|lpt[1-9\u00b9\u00b2\u00b3])(?=\s*(\.|$))/i;

// Shown text as a file name: no character that a file system refuses, no leading or trailing
// dots or spaces, a '_' after a device's name, and `fallback` when nothing is left.
export function safeFileName(text, fallback, extension) {
  const name = text.replace(/[\\/:*?"<>|]/g, '_').replace(/^[\s.]+|[\s.]+$/g, '').replace(deviceName, '$1_');
  return `${name || fallback}${extension}`;
}

// The file a picture is saved as.
export function pictureFileName(entry, extension = '.bmp') {
  return safeFileName(entry.name, `picture-${entry.index}`, extension);
}

// Each picture's name in the zip, by index: its index first, so that no two are the same.
export function zipEntryNames(entries, extension = '.bmp') {
  const names = {};
  for (const entry of entries) names[entry.index] = `${entry.index}-${pictureFileName(entry, extension)}`;
  return names;
}

// The zip of every picture is named after the database.
export function zipFileName(databaseName) {
  return safeFileName(databaseName.replace(/\.pdb$/i, ''), 'pictures', '.zip');
}

// How an image of a picture is named for those who cannot see it.
export function pictureLabel(entry) {
  return `Picture ${entry.index}${entry.name ? `, ${entry.name}` : ''}`;
}
