// Joining modules into the page's one script.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import vm from 'node:vm';

const joiner = new URL('../../web/build/join.mjs', import.meta.url).pathname;
const web = new URL('../../web/', import.meta.url).pathname;

// Joins the modules given (name → text) from `entry`; gives the script, or throws with what
// join.mjs said.
function joinModules(modules, entry) {
  const folder = mkdtempSync(join(tmpdir(), 'join-'));
  try {
    for (const [name, text] of Object.entries(modules)) {
      mkdirSync(dirname(join(folder, name)), { recursive: true });
      writeFileSync(join(folder, name), text);
    }
    execFileSync('node', [joiner, join(folder, 'out.js'), join(folder, entry)], { stdio: 'pipe' });
    return readFileSync(join(folder, 'out.js'), 'utf8');
  } catch (error) {
    throw new Error(String(error.stderr || error));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function run(script) {
  const context = { log: [] };
  vm.runInNewContext(script, context);
  return context.log;
}

test('modules run once each, those imported first, each with its own names', () => {
  const script = joinModules({
    'a.mjs': "export const letter = 'a';\nconst hidden = 1;\nlog.push('a');\n",
    'b.mjs': "import { letter } from './a.mjs';\nconst hidden = 2;\nexport function twice() { return letter + letter; }\nlog.push('b');\n",
    'main.mjs': "import { twice } from './b.mjs';\nimport {\n  letter as first,\n} from './a.mjs';\n" +
      "export async function go() {}\nexport class Thing {}\nlog.push(twice() + first);\n",
  }, 'main.mjs');
  assert.deepEqual(run(script), ['a', 'b', 'aaa']);
});

test('modules in folders beside each other are joined once each, by their paths', () => {
  const script = joinModules({
    'shared/a.mjs': "export const letter = 'a';\nlog.push('a');\n",
    'page/b.mjs': "import { letter } from '../shared/a.mjs';\nexport const b = letter + 'b';\nlog.push('b');\n",
    'page/main.mjs': "import { b } from './b.mjs';\nimport { letter } from '../shared/a.mjs';\nlog.push(b + letter);\n",
  }, 'page/main.mjs');
  assert.deepEqual(run(script), ['a', 'b', 'aba']);
});

test('forms it does not join are refused, not joined wrong', () => {
  const refused = [
    [{ 'main.mjs': 'export default 1;\n' }, /cannot join "export default 1;"/],
    [{ 'main.mjs': "import thing from './a.mjs';\n", 'a.mjs': '' }, /cannot join "import thing/],
    [{ 'main.mjs': "import { x } from 'fflate';\n" }, /cannot join "import \{ x \} from 'fflate';"/],
    [{ 'main.mjs': 'const a = 1;\nexport { a };\n' }, /cannot join "export \{ a \};"/],
    [{ 'main.mjs': "import { a } from './a.mjs';\n", 'a.mjs': "import { b } from './main.mjs';\nexport const a = 1;\n" },
      /imports itself/],
    [{ 'main.mjs': 'const a = 1;\nconst a = 2;\n' }, /SyntaxError/],
    [{ 'main.mjs': "import { a } from './x/a.mjs';\nimport { b } from './y/a.mjs';\n", 'x/a.mjs': 'export const a = 1;\n',
       'y/a.mjs': 'export const b = 2;\n' }, /have one name/],
  ];
  for (const [modules, why] of refused) assert.throws(() => joinModules(modules, 'main.mjs'), why, JSON.stringify(modules));
});

test('the page and its worker join into scripts that compile', () => {
  for (const entry of ['page/page.mjs', 'worker/worker.mjs']) {
    const folder = mkdtempSync(join(tmpdir(), 'join-'));
    try {
      execFileSync('node', [joiner, join(folder, 'out.js'), join(web, entry)], { stdio: 'pipe' });
      assert.doesNotThrow(() => new vm.Script(readFileSync(join(folder, 'out.js'), 'utf8')));
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
});
