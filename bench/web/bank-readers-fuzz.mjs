// The long fuzz run over the statement readers, per format (CSV, CAMT, MT940, OFX, QIF, XLSX):
// the generators of the suite's bounded run, for minutes instead of seconds. Small files go
// through decode, analyze, mapRows and, when the preview would accept them, the import; a failure
// is anything thrown that is not one of the readers' Dutch sentences, or an accepted file that
// does not import. Grown files put one fragment (of the format, or cut from a sound file) repeated
// into a sound file up to 5 MiB; any of those that takes longer than a second is a failure too.
// Run: node bench/web/bank-readers-fuzz.mjs   (FUZZ_SECONDS per format, default 60; FUZZ_SEED)
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const require = createRequire(import.meta.url);
vm.runInThisContext(fs.readFileSync(path.join(root, 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js'), 'utf8'));
for (const file of ['engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/bank-csv-engine.js', 'engines/bank-file-engine.js', 'workers/workbook-checks.js', 'workers/bank-excel-worker.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(root, 'web', 'src', file), 'utf8'), { filename: file });
}
const { fc, readerSentences, FORMATS, SOUND, throughImport, workbookSeeds, bentBytes } = require(path.join(root, 'tests', 'web', 'statement-fuzz.js'));

const SECONDS = Number(process.env.FUZZ_SECONDS || 60);
const SEED = Number(process.env.FUZZ_SEED || 20261227);
const MIB5 = 5 * 1024 * 1024;
const SLOW_MS = 1000;
const isSentence = readerSentences();

function summary(label, s) {
  const slow = s.slowest;
  console.log(`  ${label.padEnd(14)} ${String(s.tried).padStart(8)} inputs  ${String(s.failures).padStart(3)} failures  `
    + `slowest ${slow.ms.toFixed(1)} ms at ${slow.bytes >= 1048576 ? (slow.bytes / 1048576).toFixed(2) + ' MiB' : slow.bytes + ' bytes'}`
    + (s.outcomes ? `  ${JSON.stringify(s.outcomes)}` : ''));
  for (const f of s.examples) console.log(`      ${f}`);
}

function stats() {
  return { tried: 0, failures: 0, slowest: { ms: 0, bytes: 0 }, examples: [], outcomes: {} };
}

function fail(s, input, why) {
  s.failures++;
  if (s.examples.length < 3) s.examples.push(`${why} — ${JSON.stringify(String(input).slice(0, 160))}`);
}

function measure(s, size, fn) {
  const start = process.hrtime.bigint();
  const out = fn();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (ms > s.slowest.ms) s.slowest = { ms, bytes: size };
  return { out, ms };
}

// Small files of one format, in batches of a thousand, until the time is up.
function small(format) {
  const s = stats();
  const end = Date.now() + SECONDS * 1000 * 0.6;
  for (let batch = 0; Date.now() < end; batch++) {
    for (const text of fc.sample(FORMATS[format], { seed: SEED + batch, numRuns: 1000 })) {
      s.tried++;
      try {
        const { out } = measure(s, Buffer.byteLength(text), () => throughImport(text, isSentence));
        s.outcomes[out] = (s.outcomes[out] || 0) + 1;
      } catch (e) {
        fail(s, text, e.message);
      }
    }
  }
  return s;
}

// A sound file with one fragment repeated up to 5 MiB at one place in it.
const grown = (format) => fc.tuple(SOUND[format], fc.nat(), fc.nat(), fc.nat({ max: 40 }), fc.boolean())
  .map(([sound, at, from, length, cut]) => {
    const fragment = cut ? sound.slice(from % sound.length, (from % sound.length) + 1 + length) : sound.slice(at % sound.length, (at % sound.length) + 1 + length);
    const i = at % (sound.length + 1);
    const room = MIB5 - sound.length;
    return sound.slice(0, i) + fragment.repeat(Math.max(1, Math.floor(room / Math.max(1, fragment.length)))) + sound.slice(i);
  });

function large(format) {
  const s = stats();
  const end = Date.now() + SECONDS * 1000 * 0.4;
  for (let batch = 0; Date.now() < end; batch++) {
    for (const text of fc.sample(grown(format), { seed: SEED + 7919 * (batch + 1), numRuns: 20 })) {
      if (Date.now() >= end) break;
      s.tried++;
      try {
        const { out, ms } = measure(s, Buffer.byteLength(text), () => throughImport(text, isSentence));
        s.outcomes[out] = (s.outcomes[out] || 0) + 1;
        if (ms > SLOW_MS) fail(s, text, `${ms.toFixed(0)} ms for ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MiB`);
      } catch (e) {
        fail(s, text, e.message);
      }
    }
  }
  return s;
}

async function workbooks() {
  const s = stats();
  const seeds = workbookSeeds(globalThis.XLSX);
  const end = Date.now() + SECONDS * 1000;
  for (let batch = 0; Date.now() < end; batch++) {
    for (const bytes of fc.sample(bentBytes(seeds), { seed: SEED + batch, numRuns: 200 })) {
      s.tried++;
      const start = process.hrtime.bigint();
      try {
        const a = await globalThis.BankExcelWorker.analyze(bytes, { fileName: 'fuzz.xlsx' });
        globalThis.BankCSV.mapRows(a, a.suggestedMapping, { euroConfirmed: true });
        s.outcomes.read = (s.outcomes.read || 0) + 1;
      } catch (e) {
        if (!(e instanceof Error) || !isSentence(e.message)) fail(s, `${bytes.length} bytes`, e && e.message ? e.message : String(e));
        else s.outcomes.refused = (s.outcomes.refused || 0) + 1;
      }
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      if (ms > s.slowest.ms) s.slowest = { ms, bytes: bytes.length };
    }
  }
  return s;
}

console.log(`statement fuzz: ${SECONDS} s per format, seed ${SEED}; a failure is a thrown value that is no reader's sentence, `
  + `an accepted file that does not import, or a file of at most 5 MiB read in more than ${SLOW_MS} ms`);
let failures = 0;
for (const format of Object.keys(FORMATS)) {
  const a = small(format);
  summary(`${format} small`, a);
  const b = large(format);
  summary(`${format} grown`, b);
  failures += a.failures + b.failures;
}
const x = await workbooks();
summary('xlsx bent', x);
failures += x.failures;
console.log(failures === 0 ? 'no failures' : `${failures} failures`);
if (failures) process.exitCode = 1;
