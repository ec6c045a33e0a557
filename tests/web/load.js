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

module.exports = { load, SRC };
