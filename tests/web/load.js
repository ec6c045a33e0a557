'use strict';
// Loads page scripts into this test's global scope, exactly as the page runs them:
// plain scripts that publish their globals on globalThis.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SRC = path.join(__dirname, '..', '..', 'web', 'src');
const loaded = new Set();

function load(...files) {
  for (const rel of files) {
    const file = path.join(SRC, rel);
    if (loaded.has(file)) continue;
    loaded.add(file);
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  }
  return globalThis;
}

// The page's own scripts in a context of their own, as the page runs them: bridge files and engines one
// by one, the application files joined into one script. `today` pins the clock (a date without arguments is that
// day at noon); `document`, `window` and `globals` stand in for what the scripts touch.
function scriptedPage({ bridge = [], engines = [], app = [], today = null, document = null, window = null, globals = {} } = {}) {
  const doc = document || { getElementById: () => null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const win = window || { location: { hash: '' }, addEventListener() {}, scrollTo() {} };
  const context = vm.createContext({
    window: win, document: doc, console, structuredClone, Intl, TextEncoder, TextDecoder, setTimeout: () => 0, clearTimeout() {}, ...globals,
  });
  context.globalThis = context;
  if (win.ZantDesktop && !('ZantDesktop' in globals)) context.ZantDesktop = win.ZantDesktop;
  if (today) {
    vm.runInContext(`(() => { const Real = Date; const NOW = ${Date.parse(today + 'T12:00:00')};
      class Pinned extends Real { constructor(...a) { if (a.length) super(...a); else super(NOW); } static now() { return NOW; } }
      globalThis.Date = Pinned; })();`, context);
  }
  for (const f of bridge) vm.runInContext(fs.readFileSync(path.join(SRC, 'bridge', f), 'utf8'), context, { filename: f });
  for (const f of engines) vm.runInContext(fs.readFileSync(path.join(SRC, 'engines', f), 'utf8'), context, { filename: f });
  if (app.length) {
    const text = app.map((f) => fs.readFileSync(path.join(SRC, 'app', f), 'utf8')).join('\n');
    vm.runInContext(`'use strict';\n${text}`, context, { filename: 'app.js' });
  }
  const run = (code) => vm.runInContext(code, context);
  const set = (name, value) => { context.__value = value; return run(`${name} = __value`); };
  return { run, set, context };
}

module.exports = { load, scriptedPage, SRC };
