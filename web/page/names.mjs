// Names as the page shows them and as the files it saves are named. The core decides both (in
// the worker, database/names.h), as for every other front end: an entry comes with its shown
// `name` and its `fileName`, less the extension, so the name saved is the name on the button
// (and its `zipName`, which the worker names the zip's entries by).

// The file a picture is saved as.
export function pictureFileName(entry, extension = '.bmp') {
  return `${entry.fileName}${extension}`;
}

// How an image of a picture is named for those who cannot see it.
export function pictureLabel(entry) {
  return `Picture ${entry.index}${entry.name ? `, ${entry.name}` : ''}`;
}
