// Several files chosen at once (a backup folder holds dozens): each under its own heading, the
// console's, with what it holds, and one of them open at a time, its directory under its
// heading; and one zip of them all, a folder for each database. Only the open one has a list,
// so the page costs what one database costs, however many are chosen.
import { consoleFormat, kind, request, savesIn } from '../shared/protocol.mjs';
import { formats, takeFormats } from './formats.mjs';
import { ask, cancel, listFile, startClient, stop, wholeFile } from './client.mjs';
import { headingPhrases, plural } from './layout.mjs';
import { say, sayUnreadable, unreadableText } from './status.mjs';
import { coloursChosen, download, scaleChosen } from './saves.mjs';
import { addFormatSaves, onZipSave, showZip, zipControls } from './zip-controls.mjs';

const box = document.getElementById('databases');
const list = document.getElementById('database-list');
const saveAll = document.getElementById('save-databases');
const namesEncoding = document.getElementById('names-encoding');
const controls = zipControls([saveAll], document.getElementById('databases-progress'),
                             document.getElementById('cancel-databases'));
// The files chosen: { files, databases, open, survey, zip, closed, toggled }, each database { file,
// item, button, saves, saveable, pictures }: `saveable`, how many of its pictures save in each
// format, by its place; `pictures`, in the console's; null while one file or none is chosen.
let chosen = null;
// What the page gives: `open(file, item)` lists a database in its directory, under its item;
// `close(focusTo)` closes that directory; `workerUrl` and `onBroken(reason)` start a worker.
let page = null;

export function onDatabases(given) {
  page = given;
}

// The directory's heading as the console gives it, its phrases kept whole.
export function showHeading(element, fileName, count) {
  element.replaceChildren(...headingPhrases(fileName, count)
    .map((text) => Object.assign(document.createElement('span'), { className: 'phrase', textContent: text }))
    .flatMap((phrase, at) => (at === 0 ? [phrase] : [' ', phrase])));
}

// A database as it was listed: its heading, what it holds (or why it cannot be read) and,
// where it can be read, the button that opens its directory.
function databaseItem(file, answer, counted) {
  const item = document.createElement('li');
  item.className = 'database';
  const heading = document.createElement('h2');
  const summary = document.createElement('p');
  item.append(heading, summary);
  const database = { file, item, button: null, saves: false, saveable: counted, pictures: counted[consoleFormat] };
  if (answer.kind !== kind.directory) {
    heading.textContent = answer.fileName ?? file.name;
    summary.textContent = unreadableText(answer.fileName ?? file.name, answer.reason);
    summary.className = 'refusal';
    return database;
  }
  showHeading(heading, answer.fileName, answer.count);
  database.count = answer.count;
  // A file read only in part is left out of the zip of them all, which holds each database
  // whole; its own directory saves what can be read.
  database.saves = !answer.withheld && !answer.damagedRead && database.pictures > 0;
  const holds = answer.withheld ? '' : (database.pictures > 0 ? `${plural(database.pictures, 'picture')} to save.`
    : 'No picture in it can be saved.');
  const damaged = answer.damagedRead ? 'Part of this file could not be read, so the zip of every database leaves it ' +
    'out; its own directory saves the pictures that can be read.' : '';
  summary.textContent = [holds, answer.note, damaged].filter(Boolean).join(' ');
  const button = document.createElement('button');
  button.type = 'button';
  button.dataset.openDatabase = '';
  button.setAttribute('aria-controls', 'directory');
  button.setAttribute('aria-label', `Show the directory of ${answer.fileName}`);
  button.dataset.name = answer.fileName;
  database.button = button;
  showOpen(database, false);
  item.append(button);
  return database;
}

function showOpen(database, open) {
  database.button.setAttribute('aria-expanded', String(open));
  database.button.textContent = open ? 'Hide the directory' : 'Show the directory';
  database.button.setAttribute('aria-label', `${open ? 'Hide' : 'Show'} the directory of ${database.button.dataset.name}`);
}

// Opens `database`'s directory under its heading, closing the one open before; or, when it is
// open already, closes it.
function toggle(group, database) {
  const closing = group.open === database;
  if (group.open) showOpen(group.open, false);
  group.open = closing ? null : database;
  if (closing) return page.close(database.button);
  showOpen(database, true);
  page.open(database.file, database.item);
}

// Stops whatever the files chosen before are doing and empties their list; the focus, if it
// was there, goes to `focusTo`.
export function closeDatabases(focusTo) {
  if (!chosen) return;
  chosen.closed = true;
  for (const client of [chosen.survey, chosen.zip]) if (client) stop(client);
  if (box.contains(document.activeElement)) focusTo.focus();
  list.replaceChildren();
  box.hidden = true;
  chosen = null;
}

// Lists each of `files` in turn, in a worker of its own that goes once they are all listed, and
// opens the first that has pictures to save (or, of none, the first that can be read).
export async function openDatabases(files) {
  const group = { files, databases: [], open: null, survey: startClient(page.workerUrl, page.onBroken), zip: null,
                  closed: false, toggled: false };
  chosen = group;
  box.hidden = false;
  saveAll.textContent = 'Save the pictures of every database (.zip)';
  showZip(controls, 'listing');
  say(`Reading ${plural(files.length, 'file')}…`);
  for (const file of files) {
    const counted = [];
    const answer = await listFile(group.survey, file, Number(namesEncoding.value), (part) => {
      takeFormats(part.formats);
      for (const entry of part.entries) {
        for (const format of formats()) counted[format.index] = (counted[format.index] || 0) + (savesIn(entry, format.index) ? 1 : 0);
      }
    });
    takeFormats(answer.formats);
    for (const format of formats()) counted[format.index] = counted[format.index] || 0;
    if (group.closed) return;
    if (answer.kind === kind.failed) return page.onBroken(answer.reason);
    const database = databaseItem(file, answer, counted);
    if (database.button) {
      database.button.addEventListener('click', () => {
        group.toggled = true;
        toggle(group, database);
      });
    }
    group.databases.push(database);
    list.append(database.item);
  }
  stop(group.survey);
  group.survey = null;
  const saving = group.databases.filter((database) => database.saves);
  saveAll.textContent = `Save the pictures of ${plural(saving.length, 'database')} (.zip)`;
  showZip(controls, saving.length > 0 ? 'ready' : 'none');
  say('');
  // Unless one was opened or closed meanwhile.
  const first = saving[0] || group.databases.find((database) => database.button);
  if (first && !group.toggled) toggle(group, first);
}

// Every picture that saves of every database chosen, in one zip with a folder for each, made in
// a worker of its own: the directory open meanwhile stays as it is.
async function saveDatabases(format) {
  const group = chosen;
  if (!group || group.zip) return;
  const saving = group.databases.filter((database) => database.saves);
  const total = saving.reduce((sum, database) => sum + database.saveable[format], 0);
  showZip(controls, 'making', { done: 0, total });
  const as = format === consoleFormat ? '' : ` as ${formats()[format].label}`;
  say(`Saving the pictures of ${plural(saving.length, 'database')}${as} into one zip…`);
  group.zip = startClient(page.workerUrl, page.onBroken);
  const files = saving.map((database) => database.file);
  const listed = saving.map((database) => ({ count: database.count, saveable: database.saveable[format] }));
  const made = (bytes) => request.zipDatabases(files, listed, bytes, format, coloursChosen(), scaleChosen(),
                                                       Number(namesEncoding.value));
  const onProgress = (progress) => showZip(controls, 'making', progress);
  let answer = await ask(group.zip, made(null), { onProgress });
  if (answer.kind === kind.needsBytes) answer = await withBytes(group, files, made, onProgress);
  if (group.closed) return;
  stop(group.zip);
  group.zip = null;
  showZip(controls, 'ready');
  if (answer.kind === kind.cancelled) return say('The zip was cancelled; nothing was saved.');
  if (answer.kind === kind.unreadable) return sayUnreadable(answer.fileName, answer.reason);
  if (answer.kind !== kind.databasesZipMade) return say(`The zip could not be made: ${answer.reason}.`, true);
  download(answer.blob, answer.fileName);
  say(`Saved ${answer.fileName} (${plural(answer.pictures, 'picture')} of ` +
      `${plural(answer.folders, 'database')})`);
}

// Where the worker cannot read a File, every file read whole and handed over.
async function withBytes(group, files, made, onProgress) {
  const read = [];
  for (const file of files) {
    const { bytes, reason } = await wholeFile(file);
    if (!bytes) return { kind: kind.unreadable, fileName: file.name, reason };
    read.push(bytes);
  }
  if (group.closed) return { kind: kind.cancelled };
  return ask(group.zip, made(read), { transfer: read, onProgress });
}

onZipSave(controls, saveAll, () => saveDatabases(consoleFormat));
addFormatSaves(controls, 'save-databases', (format) => ['Save them as ', format.label, ' (.zip)'], controls.progress,
               saveDatabases);
controls.cancel.addEventListener('click', () => chosen && chosen.zip && cancel(chosen.zip));
