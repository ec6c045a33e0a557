// Assembles dist/ from web/src: index.html with its three inline scripts and one style element,
// the two workers, and the spreadsheet library with its licence. Prints nothing on success.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, 'src');
const args = process.argv.slice(2);
const outAt = args.indexOf('--out');
const out = path.resolve(outAt >= 0 ? args[outAt + 1] : path.join(here, '..', 'dist'));

export const NONCE_PLACEHOLDER = '__TESSARYN_STYLE_NONCE__';

const read = (file) => fs.readFileSync(file, 'utf8');
const exists = (file) => fs.existsSync(file);
const listJs = (dir, first = []) => {
  if (!exists(dir)) return [];
  const names = fs.readdirSync(dir).filter((n) => n.endsWith('.js')).sort();
  const head = first.filter((n) => names.includes(n));
  return [...head, ...names.filter((n) => !head.includes(n))].map((n) => path.join(dir, n));
};
const joinFiles = (files) => files.map((f) => `/* ${path.relative(src, f)} */\n${read(f).trimEnd()}\n`).join('\n');

function fail(message) {
  console.error(`build: ${message}`);
  process.exit(1);
}

function inlineSafe(name, code) {
  if (/<\/script/i.test(code)) fail(`${name} contains "</script"`);
  if (code.includes(NONCE_PLACEHOLDER)) fail(`${name} contains the nonce placeholder`);
  return code;
}

// The three inline scripts, in document order.
const scripts = {
  bridge: joinFiles([...listJs(path.join(src, 'bridge'), ['desktop.js']), ...listJs(path.join(src, 'child'))]),
  modules: joinFiles(listJs(path.join(src, 'engines'), ['finance-engine.js'])),
  // main.js starts the page, so everything it uses comes before it.
  app: joinFiles([
    ...listJs(path.join(src, 'app')).filter((f) => path.basename(f) !== 'main.js'),
    ...listJs(path.join(src, 'app')).filter((f) => path.basename(f) === 'main.js'),
  ]),
};
const styles = fs.existsSync(path.join(src, 'styles'))
  ? fs.readdirSync(path.join(src, 'styles')).filter((n) => n.endsWith('.css')).sort()
      .map((n) => read(path.join(src, 'styles', n)).trimEnd()).join('\n')
  : '';
if (/<\/style/i.test(styles)) fail('the stylesheet contains "</style"');

let html = read(path.join(src, 'index.html'));
const slots = {
  '<!-- tessaryn:style -->': `<style nonce="${NONCE_PLACEHOLDER}">\n${styles}\n</style>`,
  '<!-- tessaryn:script:bridge -->': `<script>${inlineSafe('bridge', scripts.bridge)}</script>`,
  '<!-- tessaryn:script:modules -->': `<script>${inlineSafe('modules', scripts.modules)}</script>`,
  '<!-- tessaryn:script:app -->': `<script>${inlineSafe('app', scripts.app)}</script>`,
};
for (const [marker, content] of Object.entries(slots)) {
  if (html.split(marker).length !== 2) fail(`index.html must hold ${marker} exactly once`);
  html = html.replace(marker, () => content);
}
const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
if (inline.length !== 3) fail(`index.html must hold exactly three inline scripts, found ${inline.length}`);
if ((html.match(/<style\b/g) || []).length !== 1) fail('index.html must hold exactly one style element');
const hashes = inline.map((code) => createHash('sha256').update(code, 'utf8').digest('base64'));

// Workers: the engine a worker needs is put in front of its message handler.
function worker(engineFiles, handler) {
  const parts = [...engineFiles, handler].filter(exists);
  if (!parts.length) fail(`a worker has no source: ${path.relative(src, handler)}`);
  return joinFiles(parts);
}

const requireFrom = (pkg) => {
  const dir = path.join(here, '..', 'node_modules', pkg);
  if (!exists(dir)) fail(`npm package ${pkg} is missing; run scripts/deps`);
  return dir;
};
const xlsx = requireFrom('xlsx');

const files = {
  'index.html': html,
  'bank-csv-worker': worker([path.join(src, 'engines', 'bank-csv-engine.js'), path.join(src, 'engines', 'bank-file-engine.js')],
    path.join(src, 'workers', 'bank-csv-worker.js')),
  'bank-excel-worker': worker([path.join(src, 'workers', 'workbook-checks.js')], path.join(src, 'workers', 'bank-excel-worker.js')),
  'vendor/xlsx.full.min': read(path.join(xlsx, 'dist', 'xlsx.full.min.js')),
  'vendor/SheetJS-LICENSE.txt': read(path.join(xlsx, 'LICENSE')),
  'script-hashes.txt': hashes.join('\n') + '\n',
};

// Each file is written beside its final name and renamed, so a failed build never leaves half a file.
for (const [name, content] of Object.entries(files)) {
  const target = path.join(out, name);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const tmp = `${target}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, content);
  fs.renameSync(tmp, target);
}
