// The page's side of its worker: requests sent, each answered once, with whatever parts or
// progress come before the answer handed to the asker as they come.
import { kind, request } from './protocol.mjs';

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

// Stops the zip being made, between two of its pictures.
export function cancel(client) {
  client.worker.postMessage(request.cancel());
}

export function stop(client) {
  client.worker.terminate();
}
