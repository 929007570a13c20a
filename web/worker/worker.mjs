// The core's worker: it holds the chosen File and answers the page's requests one at a time.
import { answer, kind } from '../shared/protocol.mjs';
import {
  codePageOf, formatsOf, nameEntries, rasterFormat, startCore, writePicture, writeThumbnail, zipEntryName,
} from './core.mjs';
import { list } from './listing.mjs';
import { readsFailed, unreadableSince } from './chosen-file.mjs';
import { zip, zipDatabases } from './zip.mjs';

const core = startCore();
// The entries of the file listed last.
let entries = [];
// Set by the page's Cancel while a zip is being made.
let cancelled = false;

const post = (message) => self.postMessage(message);

// What `write` hands over, as one Blob of `type` in the answer `made`; or, where a read of the
// file failed meanwhile, the word that it can no longer be read.
function answerWith(made, write, type) {
  const pieces = [];
  const failed = readsFailed();
  write((piece) => pieces.push(piece));
  return unreadableSince(failed) || made(new Blob(pieces, { type }));
}

// Picture `index` in `format`, where the format makes it: what the core's writer hands over.
function picture(ready, index, format, write) {
  const entry = entries[index];
  const refusal = entry ? entry.refusals[format] : null;
  if (!entry || refusal) return answer.refused(refusal);
  return answerWith(answer.picture, write, formatsOf(ready)[format].mimeType);
}

async function answerTo(request) {
  const ready = await core;
  if (request.kind === kind.list) {
    entries = [];
    const page = codePageOf(ready, request.codePage, self.navigator.language);
    return list(ready, request.file, request.bytes, page, request.id, post, entries);
  }
  if (request.kind === kind.picture) {
    const { index, format, scale, colours } = request;
    return picture(ready, index, format, (take) => writePicture(ready, index, format, scale, colours, take));
  }
  if (request.kind === kind.thumbnail) {
    return picture(ready, request.index, rasterFormat(ready), (take) => writeThumbnail(ready, request.index, take));
  }
  if (request.kind === kind.zip) {
    cancelled = false;
    const names = {};
    const format = formatsOf(ready)[request.format];
    for (const index of request.indexes) {
      if (entries[index]) names[index] = zipEntryName(entries[index], format);
    }
    return zip(ready, entries, { ...request, names }, post, () => cancelled);
  }
  // Asked of a worker of its own, which makes that zip alone.
  if (request.kind === kind.zipDatabases) {
    return zipDatabases(ready, request, self.navigator.language, post, () => cancelled);
  }
  if (request.kind === kind.names) {
    const page = codePageOf(ready, request.codePage, self.navigator.language);
    nameEntries(ready, entries, page);
    return answer.names(entries.map(({ name, fileName, zipName }) => ({ name, fileName, zipName })));
  }
  throw new Error(`no request is called ${request.kind}`);
}

self.onmessage = async (event) => {
  const request = event.data;
  // A Cancel is taken at once, while the zip it stops waits for its next turn.
  if (request.kind === kind.cancel) {
    cancelled = true;
    return;
  }
  let reply;
  try {
    reply = await answerTo(request);
  } catch (error) {
    reply = answer.failed(String(error && error.message ? error.message : error));
  }
  reply.id = request.id;
  self.postMessage(reply);
};
