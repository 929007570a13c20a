// The zip of every picture that can be saved, made picture by picture: the core deflates each
// BMP as it writes it, and fflate's Zip writes the archive around them (headers, data
// descriptors, ZIP64 where sizes need it).
import { answer } from './protocol.mjs';
import { dropAhead, readAhead, readsFailed, unreadableSince } from './chosen-file.mjs';
import { largestRead, zipBmp } from './core.mjs';
import { nextTurn } from './listing.mjs';

// What is made of a download so far: its bytes gathered in one buffer, and each buffer once
// full copied into a Blob, which the browser may keep outside this worker. Thousands of small
// pieces are never held as they are.
function gatherer() {
  const buffer = new Uint8Array(1024 * 1024);
  let length = 0;
  const blobs = [];
  const flush = () => {
    if (length > 0) blobs.push(new Blob([buffer.subarray(0, length)]));
    length = 0;
  };
  return {
    add(piece) {
      if (length + piece.length > buffer.length) flush();
      if (piece.length > buffer.length) {
        blobs.push(new Blob([piece]));
        return;
      }
      buffer.set(piece, length);
      length += piece.length;
    },
    blob(type) {
      flush();
      return new Blob(blobs, { type });
    },
  };
}

// A zip entry that the core deflates: fflate's Zip writes a data descriptor after it, with the
// check and size given with its last piece. fflate's Zip keeps a copy of each file's own
// properties until the zip ends, so nothing a file holds is ever replaced by a new object.
class DeflatedPicture extends fflate.ZipPassThrough {
  constructor(name) {
    super(name);
    this.compression = 8;
  }

  give(bytes, last, crc, size) {
    if (last) {
      this.crc = crc;
      this.size = size;
    }
    this.ondata(null, bytes, last);
  }
}

function addPicture(core, archive, index, name) {
  const file = new DeflatedPicture(name);
  archive.add(file);
  zipBmp(core, index, (bytes, last, crc, size) => file.give(bytes, last, crc, size));
}

// Every picture of `entries` that `names` names and that can be saved, named as `names` says.
// Every tenth of a second it says how far it is (through `post`) and asks `cancelled()` whether
// to stop. A read of the file that fails ends it, with nothing made.
export async function zip(core, entries, names, id, post, cancelled) {
  const made = gatherer();
  const archive = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    made.add(chunk);
  });
  const saveable = entries.filter((entry) => entry.exportable && Object.hasOwn(names, entry.index));
  // The core reads a picture's record and rows in slices from where it first needs a byte, so
  // what it reads may end up to a slice after the rows.
  const reach = largestRead(core);
  const failed = readsFailed();
  let pause = performance.now();
  try {
    for (let done = 0; done < saveable.length; ++done) {
      if (performance.now() - pause > 100) {
        post(answer.progress(id, done, saveable.length));
        await nextTurn();
        pause = performance.now();
        if (cancelled()) return answer.cancelled();
      }
      const entry = saveable[done];
      if (entry.rowsEnd > entry.recordStart) await readAhead(entry.recordStart, entry.rowsEnd + reach);
      addPicture(core, archive, entry.index, names[entry.index]);
      const unreadable = unreadableSince(failed);
      if (unreadable) return unreadable;
    }
  } finally {
    dropAhead();
  }
  archive.end();
  return answer.zip(made.blob('application/zip'));
}
