// The real program (the end-to-end build, driven over DevTools as a person would) with the
// generated households of bench/households.mjs, dated today. Per size:
//   edit        a fixed cost's amount changed in its editor: submit → the screen drawn again (the
//               whole commit cycle: validation, save, the pipeline and the render), with a plan
//               review pending and without one
//   save        save() → stored by the host (both writes of a save through the write queue)
//   memory      the page's renderer after loading the household, and after a scripted soak of page
//               switches and searches, both on the overview (resident memory of the renderer
//               process, the script heap after a collection, and the page's nodes and listeners)
// Each time as median, min and max of several runs, beside its floor: the host's own record write
// (two AES-256-GCM layers and the SQLite upsert of a record of the document's size, from the store
// benchmark in the same run) for the save, the same edit on the empty administration for the edit.
//   TESSARYN_E2E_BIN=build-bench/tessaryn-e2e node bench/web/forecast-program.mjs [small|medium] [--runs 5] [--soak 300]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { household } from '../households.mjs';

const require = createRequire(import.meta.url);
const { launchApp, createAccount, waitFor, BIN } = require('../../tests/e2e/harness.js');

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const RUNS = option('runs', 5);
const SOAK_S = option('soak', 300);
const CAP_MS = option('cap', 180) * 1000;
const IDLE_MS = option('idle', 15) * 1000;
const sizes = args.filter((a) => a === 'small' || a === 'medium');
const SIZES = sizes.length ? sizes : ['small', 'medium'];
const REVIEW = 'Je financiële gegevens zijn gewijzigd. Het betaalvoorstel moet opnieuw worden beoordeeld.';

const fmt = (ms) => (ms >= 10000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(ms < 10 ? 1 : 0)} ms`);
function stats(list) {
  if (!list.length) return 'not measured';
  const s = list.slice().sort((a, b) => a - b);
  return `median ${fmt(s[Math.floor(s.length / 2)])}, min ${fmt(s[0])}, max ${fmt(s[s.length - 1])} (${s.length})`;
}
const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];

// The host's floor for a record of `bytes`: the store benchmark's bare write (two cipher layers and
// the upsert), run now beside the program.
function hostFloor(bytes) {
  const bench = path.join(path.dirname(BIN), 'tessaryn_bench');
  if (!fs.existsSync(bench)) return null;
  const r = spawnSync(bench, ['--benchmark_filter=BM_RecordWrite/', '--benchmark_format=json', '--benchmark_repetitions=5'],
    { encoding: 'utf8', env: { ...process.env, TESSARYN_BENCH_RECORD_BYTES: String(bytes) }, maxBuffer: 1 << 24 });
  if (r.status !== 0) return null;
  const runs = JSON.parse(r.stdout).benchmarks.filter((b) => b.run_type === 'iteration' && b.name.includes(`/${bytes}/`));
  return runs.map((b) => b.floor_ms);
}

// The renderer process of the page: the web engine's child started with --type=renderer.
function rendererRss(programPid) {
  // Every thread of a process lists the children it started.
  const children = (pid) => {
    const out = [];
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch (_) { return out; }
    for (const t of tasks) {
      try { out.push(...fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number)); } catch (_) { /* gone */ }
    }
    return out;
  };
  const all = [];
  const walk = (pid) => { for (const c of children(pid)) { all.push(c); walk(c); } };
  walk(programPid);
  // A renderer is forked from the zygote and keeps its command line, so it shows as a zygote
  // whose parent is one.
  const cmdOf = (pid) => { try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (_) { return ''; } };
  const parentOf = (pid) => { try { return Number(/PPid:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]); } catch (_) { return 0; } };
  let rss = 0;
  for (const pid of all) {
    const cmd = cmdOf(pid);
    const renderer = cmd.includes('--type=renderer') || (cmd.includes('--type=zygote') && cmdOf(parentOf(pid)).includes('--type=zygote'));
    if (!renderer) continue;
    try {
      const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) rss += Number(m[1]) * 1024;
    } catch (_) { /* gone */ }
  }
  return rss;
}

// The script heap and the page's nodes and listeners once the page has been idle a while (the
// engine gives memory back when idle) and collected twice (the second collection takes the nodes
// the first one freed): a leak shows as a count that only grows.
async function heapAfterCollection(page) {
  await new Promise((r) => setTimeout(r, IDLE_MS));
  const cdp = await page.target().createCDPSession();
  await cdp.send('HeapProfiler.enable');
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  let counters = null;
  try { counters = await cdp.send('Memory.getDOMCounters'); } catch (_) { /* not offered */ }
  await cdp.detach();
  return { used: usedSize, counters };
}

// `render` is the page's own; this records when each one ends, and the next frame after it.
const WATCH_RENDER = `(() => {
  if (window.__benchRender) return;
  window.__benchRender = { count: 0, frameAt: 0 };
  const own = render;
  render = function () {
    const out = own.apply(this, arguments);
    const count = ++window.__benchRender.count;
    requestAnimationFrame(() => { if (window.__benchRender.count === count) window.__benchRender.frameAt = performance.now(); });
    return out;
  };
})();`;

// Waits for an element without holding on to it: a handle kept here would keep the page's old nodes
// alive and show as the page's own memory.
async function waitForElement(page, selector, options) {
  const handle = await page.waitForSelector(selector, options);
  if (handle) await handle.dispose();
}

// One edit of a fixed cost in its editor: submit → the frame after the render that follows it.
async function editOnce(page, itemId, amount) {
  await page.evaluate(() => { window.location.hash = '#lasten'; });
  await waitForElement(page, `[data-action="edit-recurring"][data-id="${itemId}"]`, { timeout: CAP_MS });
  await page.click(`[data-action="edit-recurring"][data-id="${itemId}"]`);
  await waitForElement(page, '#modal-body form[data-form="recurring"] #f-amount', { visible: true, timeout: CAP_MS });
  await page.$eval('#modal-body form[data-form="recurring"] #f-amount', (el, v) => { el.value = v; }, amount);
  await page.evaluate(() => {
    window.__benchEdit = { submitAt: 0, renders: window.__benchRender.count };
    document.querySelector('#modal-body form[data-form="recurring"]').addEventListener('submit', () => { window.__benchEdit.submitAt = performance.now(); }, { capture: true, once: true });
  });
  await page.click('#modal-body form[data-form="recurring"] button[type="submit"]');
  await waitFor(() => page.evaluate(() => window.__benchRender.count > window.__benchEdit.renders && window.__benchRender.frameAt > window.__benchEdit.submitAt),
    { timeout: CAP_MS, interval: 20, what: 'the screen after the edit' });
  const ms = await page.evaluate(() => window.__benchRender.frameAt - window.__benchEdit.submitAt);
  await page.evaluate(() => window.ZantDesktop.flush());
  return ms;
}

// One write's payload carried to the host and read there, with nothing stored: the command refuses
// the key only after reading the payload. The command's shape carries the new text and the text
// it expects to replace, so a save (the previous version to the backup key, then the new one)
// carries four texts of the document's size.
async function carryOnce(page) {
  return page.evaluate(async () => {
    const text = ZantDesktop.storage.getItem('zantorilek.public.proef.v1');
    const t0 = performance.now();
    try {
      await window.__tessarynBridge.invoke('desktop_store', { payload: { key: 'meting', value: text, expected: text, sessionToken: 'meting' } });
    } catch (_) { /* refused, as meant */ }
    return performance.now() - t0;
  });
}

// save() → both writes stored by the host; also the part spent in the page before the queue.
async function saveOnce(page, n) {
  return page.evaluate(async (i) => {
    state.settings.householdName = 'Meting ' + i;
    const t0 = performance.now();
    const ok = save();
    const t1 = performance.now();
    await window.ZantDesktop.flush();
    return { ok, page: t1 - t0, stored: performance.now() - t0 };
  }, n);
}

async function stageReview(page) {
  await page.evaluate((reason) => { stagePaymentPlanReview(reason); save(); render(); }, REVIEW);
  await page.evaluate(() => window.ZantDesktop.flush());
}

async function soak(page, seconds) {
  const routes = ['overzicht', 'betalingen', 'aandacht', 'plan', 'lasten', 'schulden', 'bank', 'inkomsten', 'maandafsluiting'];
  const words = ['huur', 'energie', 'schuld', 'jumbo', ''];
  const end = Date.now() + seconds * 1000;
  let steps = 0;
  while (Date.now() < end) {
    const route = routes[steps % routes.length];
    await page.evaluate((r) => { window.location.hash = '#' + r; }, route);
    await page.waitForFunction(() => document.readyState === 'complete');
    const search = route === 'bank' ? '#bank-search' : route === 'aandacht' ? '#attention-search' : route === 'betalingen' ? '#payments-search' : null;
    // In the page itself: an element handle held here would keep the page's old nodes alive.
    if (search) {
      await page.evaluate((selector, v) => {
        const el = document.querySelector(selector);
        if (!el) return;
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
      }, search, words[steps % words.length]);
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    steps += 1;
  }
  return steps;
}

async function measureSize(size) {
  const doc = household(size);
  const bytes = Buffer.byteLength(JSON.stringify(doc));
  console.log(`\n${size}: ${doc.recurring.length} items, ${doc.debts.length} debts, ${doc.invoices.length} invoices, `
    + `${doc.payments.length} payments, ${(doc.bankTransactions || []).length} bank rows, ${(bytes / 1e6).toFixed(1)} MB`);
  const floorWrite = hostFloor(bytes);
  const app = await launchApp();
  const m = { emptyEdit: [], edit: [], editReview: [], save: [], savePage: [], carry: [] };
  let memory = null;
  try {
    const { page } = app;
    if (await createAccount(page, { name: `Meting ${size}` }) !== 'open') throw new Error('the account did not open');
    await page.evaluate(WATCH_RENDER);
    // The floor of the edit: the same editor on the empty administration, with one fixed cost.
    await page.evaluate(() => {
      state.recurring.push({ id: 'bench-cost', name: 'Meetpost', kind: 'expense', frequency: 'monthly', amount: 1000, day: 5, timing: 'exact', notes: '' });
      state = Store.validate(state); save(); render();
    });
    for (let i = 0; i < RUNS; i += 1) m.emptyEdit.push(await editOnce(page, 'bench-cost', String(11 + i)));

    // The household, stored through the page's own store.
    const stored = await page.evaluate((d) => { state = Store.validate(d); const ok = save(); render(); return ok; }, doc);
    if (!stored) throw new Error('the household was not stored');
    await page.evaluate(() => window.ZantDesktop.flush());
    await page.evaluate(() => { window.location.hash = '#overzicht'; });
    const cost = doc.recurring.find((r) => r.kind === 'expense');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const loadedHeap = await heapAfterCollection(page);
    const loaded = { rss: rendererRss(app.proc.pid), heap: loadedHeap.used, counters: loadedHeap.counters };

    for (let i = 0; i < RUNS; i += 1) m.carry.push(await carryOnce(page));
    for (let i = 0; i < RUNS; i += 1) {
      const r = await saveOnce(page, i);
      if (!r.ok) throw new Error('a save was refused');
      m.save.push(r.stored);
      m.savePage.push(r.page);
    }
    for (let i = 0; i < Math.min(RUNS, 3); i += 1) m.edit.push(await editOnce(page, cost.id, ((cost.amount + 100 * (i + 1)) / 100).toFixed(2)));
    await stageReview(page);
    for (let i = 0; i < RUNS; i += 1) m.editReview.push(await editOnce(page, cost.id, ((cost.amount + 10 * (i + 1)) / 100).toFixed(2)));

    const steps = await soak(page, SOAK_S);
    // Measured on the page it started from, so the figures compare the same screen.
    await page.evaluate(() => { window.location.hash = '#overzicht'; });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const afterHeap = await heapAfterCollection(page);
    memory = { loaded, after: { rss: rendererRss(app.proc.pid), heap: afterHeap.used, counters: afterHeap.counters }, steps };
  } finally {
    await app.close();
  }
  const mb = (b) => `${(b / 1048576).toFixed(0)} MB`;
  console.log(`  edit on the empty administration (floor)   ${stats(m.emptyEdit)}`);
  console.log(`  edit → screen, no review pending           ${stats(m.edit)}`);
  console.log(`  edit → screen, review pending              ${stats(m.editReview)}`);
  console.log(`  host record write (floor)                  ${floorWrite ? stats(floorWrite) : 'not measured (build tessaryn_bench)'}`);
  console.log(`  save() → stored                            ${stats(m.save)}${floorWrite ? ` = ${(median(m.save) / median(floorWrite)).toFixed(1)} × the floor` : ''}`);
  console.log(`    of which in the page before the queue    ${stats(m.savePage)}`);
  console.log(`  one write's payload to the host, unstored  ${stats(m.carry)} (a save carries two)`);
  if (memory) {
    console.log(`  renderer after loading                     ${mb(memory.loaded.rss)} resident, script heap ${mb(memory.loaded.heap)}`);
    console.log(`  renderer after ${SOAK_S} s of use (${memory.steps} steps)   ${mb(memory.after.rss)} resident, script heap ${mb(memory.after.heap)}`
      + `; growth ${mb(memory.after.rss - memory.loaded.rss)} resident, ${mb(memory.after.heap - memory.loaded.heap)} heap`);
    const c = (x) => (x ? `${x.nodes} nodes, ${x.jsEventListeners} listeners, ${x.documents} documents` : 'no counters');
    console.log(`    page objects after loading / after use     ${c(memory.loaded.counters)} / ${c(memory.after.counters)}`);
  }
}

for (const size of SIZES) await measureSize(size);
