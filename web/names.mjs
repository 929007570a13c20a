// Names as the page shows them and as the files it saves are named. The core decides both (in
// the worker, database/names.h), as for every other front end: an entry comes with its shown
// `name`, its `fileName` and its `zipName`, less the extension, so the name saved is the name on
// the button.

// The file a picture is saved as.
export function pictureFileName(entry, extension = '.bmp') {
  return `${entry.fileName}${extension}`;
}

// A picture's file in a zip of its directory.
export function zipEntryName(entry, extension = '.bmp') {
  return `${entry.zipName}${extension}`;
}

// How an image of a picture is named for those who cannot see it.
export function pictureLabel(entry) {
  return `Picture ${entry.index}${entry.name ? `, ${entry.name}` : ''}`;
}
