// The zip of every picture that can be saved, made picture by picture: the core deflates each
// BMP as it writes it (or writes each PNG, whose image data is deflated already, to be stored
// as it is), and fflate's Zip writes the archive around them (headers, data descriptors, ZIP64
// where sizes need it).
import { answer, zipFormat } from './protocol.mjs';
import { dropAhead, readAhead, readsFailed, unreadableSince } from './chosen-file.mjs';
import { largestRead, zipBmp, zipPng } from './core.mjs';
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

// A zip entry that the core makes (deflated, method 8, or stored, 0): fflate's Zip writes a
// data descriptor after it, with the check and size given with its last piece. fflate's Zip
// keeps a copy of each file's own properties until the zip ends, so nothing a file holds is
// ever replaced by a new object.
class PictureOfTheCore extends fflate.ZipPassThrough {
  constructor(name, compression) {
    super(name);
    this.compression = compression;
  }

  give(bytes, last, crc, size) {
    if (last) {
      this.crc = crc;
      this.size = size;
    }
    this.ondata(null, bytes, last);
  }
}

const deflated = 8;
const stored = 0;

function addPicture(core, archive, index, name, format, colours) {
  const file = new PictureOfTheCore(name, format === zipFormat.png ? stored : deflated);
  archive.add(file);
  const give = (bytes, last, crc, size) => file.give(bytes, last, crc, size);
  if (format === zipFormat.png) zipPng(core, index, colours, give);
  else zipBmp(core, index, give);
}

// Every picture of `entries` that the request's `names` names and that can be saved in its
// format, named as `names` says. Every tenth of a second it says how far it is (through `post`)
// and asks `cancelled()` whether to stop. A read of the file that fails ends it, with nothing
// made.
export async function zip(core, entries, { names, format, colours, id }, post, cancelled) {
  const made = gatherer();
  const archive = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    made.add(chunk);
  });
  const saveable = entries.filter((entry) => (format === zipFormat.png ? !entry.pngRefusal : entry.exportable) &&
                                  Object.hasOwn(names, entry.index));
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
      addPicture(core, archive, entry.index, names[entry.index], format, colours);
      const unreadable = unreadableSince(failed);
      if (unreadable) return unreadable;
    }
  } finally {
    dropAhead();
  }
  archive.end();
  return answer.zip(made.blob('application/zip'));
}
