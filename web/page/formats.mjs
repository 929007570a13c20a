// The formats a picture is saved in, as the core's table has them (bitmap/formats.h): each
// { index, name, label, extension, mimeType, chosen, raster }, the console's first: `chosen`,
// whether it takes a scale and colours; `raster`, whether it is the one every browser draws and
// copies. With them come the choices of the formats that take them: the colours, each
// { name, label }, the handheld's first, and the scales, the smallest first. The worker gives
// them with the first part of every listing; the page's buttons, menus, zips and file names
// are made of them, so that no module of the page names a format or a choice.
let known = [];
let choices = { colours: [], scales: [] };
const waiting = [];

// The formats as the worker gave them; each function given to onFormats runs once they are known.
export function takeFormats(table) {
  if (!table || known.length > 0) return;
  known = table.rows;
  choices = { colours: table.colours, scales: table.scales };
  for (const then of waiting.splice(0)) then(known);
}

// The colours and the scales that a format which takes them is asked in.
export function formatChoices() {
  return choices;
}

export function onFormats(then) {
  if (known.length > 0) then(known);
  else waiting.push(then);
}

export function formats() {
  return known;
}

// The attribute of a control that acts in `format`: plain for the console's format
// ("data-save"), with the format's name after it for another ("data-save-png").
export function attributeFor(base, format) {
  return format.index === 0 ? base : `${base}-${format.name}`;
}

// The format a control acts in, by its attribute; null for none.
export function formatOf(element, base) {
  return known.find((format) => element.hasAttribute(attributeFor(base, format))) || null;
}

// The format that every browser draws and copies.
export function rasterFormat() {
  return known.find((format) => format.raster);
}

// Every control of `base`, as one CSS selector.
export function selectorOf(base) {
  return known.map((format) => `[${attributeFor(base, format)}]`).join(', ');
}
