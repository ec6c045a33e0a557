// The automatic recognition alone (BankRecognition.recognize, as the bank page runs it) on the
// generated households of today: the first run over rows nobody looked at yet (after an import or a
// restore), and the next run over its result (what every start of the program does). The floor is
// one JSON copy of the same document. Each run has its own thread and a time cap.
//   node bench/web/bank-recognition.mjs [small|medium] [--runs 5] [--cap 120]
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const here = path.dirname(fileURLToPath(import.meta.url));
const ENGINES = ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-balance-engine.js', 'bank-account-icons.js',
  'bank-insights-engine.js', 'bank-import-engine.js', 'bank-recognition-engine.js', 'family-engine.js', 'store-engine.js'];

function loadEngines(today) {
  const RealDate = Date;
  const NOW = new RealDate(`${today}T12:00:00`).getTime();
  globalThis.Date = class extends RealDate {
    constructor(...a) { if (a.length) super(...a); else super(NOW); }
    static now() { return NOW; }
  };
  for (const f of ENGINES) {
    const file = path.join(here, '..', '..', 'web', 'src', 'engines', f);
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  }
}

if (!isMainThread) {
  // One measured step in a thread of its own: 'copy', 'first' or 'next'.
  const { doc, step, today } = workerData;
  loadEngines(today);
  const start = globalThis.Store.validate(doc);
  const input = step === 'next' ? globalThis.BankRecognition.recognize(start, globalThis.Finance, { asOf: today }).state : start;
  const t = performance.now();
  let result = null;
  if (step === 'copy') JSON.parse(JSON.stringify(input));
  else result = globalThis.BankRecognition.recognize(input, globalThis.Finance, { asOf: today });
  const ms = performance.now() - t;
  parentPort.postMessage({ ms, counts: result && { classified: result.classified, linked: result.linked, corrected: result.corrected,
    review: result.review, transfers: result.transfers, errors: result.errors.length } });
} else {
  const { household } = await import('../households.mjs');
  const args = process.argv.slice(2);
  const option = (name, fallback) => { const at = args.indexOf(`--${name}`); return at >= 0 ? Number(args[at + 1]) : fallback; };
  const RUNS = option('runs', 5);
  const CAP_MS = option('cap', 120) * 1000;
  const picked = args.filter((a) => a === 'small' || a === 'medium');
  const pad = (n) => String(n).padStart(2, '0');
  const now = new Date();
  const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  const fmt = (ms) => (ms >= 10000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(1)} ms`);
  const stats = (list) => {
    if (list.includes(Infinity)) return `> cap (${CAP_MS / 1000} s)`;
    const s = list.slice().sort((a, b) => a - b);
    return `median ${fmt(s[Math.floor(s.length / 2)])}, min ${fmt(s[0])}, max ${fmt(s[s.length - 1])} (${s.length})`;
  };
  // Runs one step; Infinity when it passes the cap (the thread is ended then).
  const once = (doc, step) => new Promise((resolve, reject) => {
    const worker = new Worker(fileURLToPath(import.meta.url), { workerData: { doc, step, today } });
    const timer = setTimeout(() => { worker.terminate(); resolve({ ms: Infinity }); }, CAP_MS + (step === 'next' ? CAP_MS : 0));
    worker.once('message', (m) => { clearTimeout(timer); worker.terminate(); resolve(m); });
    worker.once('error', (e) => { clearTimeout(timer); reject(e); });
  });
  for (const size of picked.length ? picked : ['small', 'medium']) {
    const doc = household(size, { today });
    const runs = { copy: [], first: [], next: [] };
    let counts = {};
    for (const step of ['copy', 'first', 'next']) {
      for (let i = 0; i < RUNS; i += 1) {
        const r = await once(doc, step);
        runs[step].push(r.ms);
        if (r.counts) counts[step] = r.counts;
        if (r.ms === Infinity) break;
      }
    }
    console.log(`recognition, ${size} (${doc.payments.length} payments, ${doc.bankTransactions.length} rows), ${today}`);
    console.log(`  floor: one JSON copy of the document   ${stats(runs.copy)}`);
    console.log(`  first run over new rows                ${stats(runs.first)}${counts.first ? ' ' + JSON.stringify(counts.first) : ''}`);
    console.log(`  next run (every start)                 ${stats(runs.next)}${counts.next ? ' ' + JSON.stringify(counts.next) : ''}`);
  }
}
