// The folders of several databases in one zip: no two may have one name, in any case, since a
// file system that ignores case would make them one folder, and pictures of one name in them
// would overwrite each other.

// The first of `folderName(1)`, `folderName(2)`, … not in `taken` (names in lower case), which
// it then takes.
export function uniqueFolder(taken, folderName) {
  for (let number = 1; ; ++number) {
    const name = folderName(number);
    if (!taken.has(name.toLowerCase())) {
      taken.add(name.toLowerCase());
      return name;
    }
  }
}
