// The JavaScript side of the bank page in a scripted page (no layout): switching to the page with
// its register and selection kept, a search drawn into the page on screen, and the whole page drawn
// for a new search, on a generated household of today. The floor is the same on an empty
// administration. The program's own figures (with layout) come from household-program.mjs.
//   node bench/web/bank-page.mjs [small|medium] [--runs 15]
import { createRequire } from 'node:module';
import { household } from '../households.mjs';

const require = createRequire(import.meta.url);
const { scriptedPage } = require('../../tests/web/load.js');
const args = process.argv.slice(2);
const at = args.indexOf('--runs');
const RUNS = at >= 0 ? Number(args[at + 1]) : 15;
const sizes = args.filter((a) => a === 'small' || a === 'medium');
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const WORDS = ['jumbo', 'eneco', 'albert heijn', 'geldmaat', 'termijn'];

const ENGINES = ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-balance-engine.js', 'bank-account-icons.js',
  'bank-insights-engine.js', 'bank-import-engine.js', 'bank-recognition-engine.js', 'bank-plan-suggestions-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js', 'bank-register.js',
  'bank-dialogs.js', 'bank-recognition-page.js'];
const PARTS = ['.bank-scope', '.bank-figures', '.bank-charts', '#bank-register'];

// A page on the bank route whose drawn parts take what a search draws into them.
function bankPage(doc) {
  const element = (id) => ({ id, textContent: '', innerHTML: '', dataset: {}, style: {}, classList: { add() {}, remove() {} },
    setAttribute() {}, getAttribute: () => null, querySelector: () => null, querySelectorAll: () => [], insertAdjacentHTML() {} });
  const els = new Map(['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'bank-search'].map((id) => [id, element(id)]));
  const part = { set outerHTML(html) { part.drawn = html.length; } };
  // Without the parts on screen a search draws the whole page.
  let parts = true;
  els.get('page').querySelector = (sel) => (parts && PARTS.includes(sel) ? part : null);
  const storage = new Map();
  const desktop = { isChild: false, isNative: true, canWrite: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) } };
  const document = { getElementById: (id) => els.get(id) || null, querySelector: () => null, querySelectorAll: () => [],
    addEventListener() {}, documentElement: { dataset: {} }, activeElement: null };
  const page = scriptedPage({ engines: ENGINES, app: APP, document,
    window: { location: { hash: '#bank', reload() {} }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop }, globals: { performance } });
  // Without a household: the new, empty administration.
  page.set('state', page.run('Store.validate')(doc || page.run('Finance.seed()')));
  page.run(`view = 'bank'; render()`);
  page.parts = (on) => { parts = on; };
  return page;
}

const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
const stats = (list) => {
  const s = list.slice().sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, min ${s[0].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms`;
};

function measure(doc) {
  const page = bankPage(doc);
  const runs = { switch: [], search: [], whole: [] };
  for (let i = 0; i < RUNS; i += 1) {
    const word = WORDS[i % WORDS.length];
    page.run(`view = 'overzicht'`);
    runs.switch.push(time(() => page.run(`view = 'bank'; render()`)));
    // Each search is new to the page: no selection of it is kept.
    page.run('bankSelectionMemo.kept.clear()');
    runs.search.push(time(() => page.run(`bankSetSearch(${JSON.stringify(word)})`)));
    page.run(`bankSetSearch('')`);
    page.parts(false);
    page.run('bankSelectionMemo.kept.clear()');
    runs.whole.push(time(() => page.run(`bankSetSearch(${JSON.stringify(word)})`)));
    page.parts(true);
    page.run(`bankSetSearch('')`);
  }
  return runs;
}

const floor = measure(null);
for (const size of sizes.length ? sizes : ['small', 'medium']) {
  const doc = household(size, { today });
  const runs = measure(doc);
  console.log(`bank page, ${size} (${doc.bankTransactions.length} rows, ${doc.payments.length} payments), ${today}`);
  console.log(`  floor: switch, empty administration     ${stats(floor.switch)}`);
  console.log(`  switch to the page (register kept)      ${stats(runs.switch)}`);
  console.log(`  floor: search, empty administration     ${stats(floor.search)}`);
  console.log(`  search drawn into the page on screen    ${stats(runs.search)}`);
  console.log(`  the whole page drawn for a search       ${stats(runs.whole)}`);
}
