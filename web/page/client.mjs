// The page's side of its worker: requests sent, each answered once, with whatever parts or
// progress come before the answer handed to the asker as they come.
import { kind, request } from '../shared/protocol.mjs';

// A worker running `scriptUrl`; `onBroken(reason)` is told if it cannot run at all.
export function startClient(scriptUrl, onBroken) {
  const client = { worker: new Worker(scriptUrl), waiting: new Map(), progress: new Map(), next: 0 };
  client.worker.onmessage = (event) => {
    const message = event.data;
    if (message.kind === kind.part || message.kind === kind.progress) {
      const onProgress = client.progress.get(message.id);
      if (onProgress) onProgress(message);
      return;
    }
    const resolve = client.waiting.get(message.id);
    client.waiting.delete(message.id);
    client.progress.delete(message.id);
    if (resolve) resolve(message);
  };
  client.worker.onerror = (event) => {
    event.preventDefault();
    onBroken(event.message || 'its worker failed to start');
  };
  return client;
}

// The worker's answer to `message` (one of protocol.mjs's requests); `onProgress` is given
// each part or progress message that comes first.
export function ask(client, message, { transfer = [], onProgress = null } = {}) {
  return new Promise((resolve) => {
    message.id = client.next++;
    client.waiting.set(message.id, resolve);
    if (onProgress) client.progress.set(message.id, onProgress);
    client.worker.postMessage(message, transfer);
  });
}

// Where the worker cannot read a File (WebKit, with the page opened from disk), the page reads
// it whole and hands it over, which needs memory for all of it: the bytes, or the reason they
// could not be read.
export async function wholeFile(file) {
  try {
    return { bytes: await file.arrayBuffer() };
  } catch (error) {
    const hint = ' (opened from disk, this browser must read the file whole; served by a web server, or in ' +
      'another browser, the page reads it a part at a time)';
    return { reason: `${error.message || error}${hint}` };
  }
}

// `file` listed by the worker, names in `codePage`, each part to `onProgress`; read whole here
// where the worker cannot read it.
export async function listFile(client, file, codePage, onProgress) {
  const answer = await ask(client, request.list(file, null, codePage), { onProgress });
  if (answer.kind !== kind.needsBytes) return answer;
  const { bytes, reason } = await wholeFile(file);
  if (!bytes) return { kind: kind.unreadable, reason };
  return ask(client, request.list(file, bytes, codePage), { transfer: [bytes], onProgress });
}

// Stops the zip being made, between two of its pictures.
export function cancel(client) {
  client.worker.postMessage(request.cancel());
}

export function stop(client) {
  client.worker.terminate();
}
