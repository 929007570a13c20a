// Joins the page's modules into one classic script, for the one HTML file that opens from disk
// (where a page may load no module of its own). Each module becomes a function that runs once,
// after the modules it imports, and gives what it exports; an import becomes a read of them.
// Only the forms the page's modules use are taken; any other import or export is refused, so
// that nothing is joined wrong in silence.
//
// node join.mjs OUTPUT ENTRY.mjs
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import vm from 'node:vm';

// A module is named by its path from the importing one: './a.mjs', or '../shared/a.mjs' in a
// folder beside it.
const importStatement = /^import \{([^}]*)\} from '((?:\.\/|(?:\.\.\/)+)(?:[\w-]+\/)*[\w-]+\.mjs)';\n/gm;
const exportDeclaration = /^export (?:async function\*? |function\*? |const |let |class )(\w+)/gm;

function fail(why) {
  throw new Error(`join.mjs: ${why}`);
}

// Each module's variable is named after its file, so two modules of one name in two folders are
// refused (in ordered) rather than joined as one.
function variableOf(file) {
  return `module_${basename(file, '.mjs').replace(/-/g, '_')}`;
}

// `a, b as c` as a destructuring: `a, b: c`.
function bindings(list) {
  return list.split(',').map((name) => name.trim()).filter(Boolean).map((name) => {
    const [imported, local] = name.split(/\s+as\s+/);
    return local ? `${imported}: ${local}` : imported;
  }).join(', ');
}

function parse(file) {
  const text = readFileSync(file, 'utf8');
  const imports = [];
  let body = text.replace(importStatement, (_, names, from) => {
    imports.push(from);
    return `const { ${bindings(names)} } = ${variableOf(from)};\n`;
  });
  const exported = [...body.matchAll(exportDeclaration)].map((match) => match[1]);
  body = body.replace(exportDeclaration, (declaration) => declaration.slice('export '.length));
  const stray = body.match(/^(import|export)\b.*$/m);
  if (stray) fail(`${file}: cannot join "${stray[0]}"`);
  return { imports, exported, body };
}

// Every module `entry` reaches, those it imports before it.
function ordered(entry) {
  const done = new Map();
  const visiting = new Set();
  const visit = (file) => {
    if (done.has(file)) return;
    if (visiting.has(file)) fail(`${file} imports itself through others`);
    visiting.add(file);
    const module = parse(file);
    module.imports = module.imports.map((from) => join(dirname(file), from));
    for (const from of module.imports) visit(from);
    visiting.delete(file);
    const twin = [...done.keys()].find((other) => variableOf(other) === variableOf(file));
    if (twin) fail(`${file} and ${twin} have one name`);
    done.set(file, module);
  };
  visit(entry);
  return done;
}

function joined(entry) {
  let out = "'use strict';\n";
  for (const [file, module] of ordered(entry)) {
    out += `// ---- ${basename(file)}\nconst ${variableOf(file)} = (() => {\n${module.body}` +
      `return { ${module.exported.join(', ')} };\n})();\n`;
  }
  return out;
}

const [output, entry] = process.argv.slice(2);
if (!output || !entry) fail('usage: node join.mjs OUTPUT ENTRY.mjs');
const script = joined(entry);
// A name declared twice, or any other early error, stops the build rather than the page.
new vm.Script(script, { filename: basename(output) });
writeFileSync(`${output}.part`, script);
renameSync(`${output}.part`, output);
