'use strict';
// A bounded fuzz run over the statement readers with a fixed seed: every generated file is read,
// mapped and, when the preview would accept it, imported into an empty administration. A reader
// may refuse a file or a row only with one of its own Dutch sentences; whatever the preview accepts
// must import and be stored. The longer run is bench/web/bank-readers-fuzz.mjs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load } = require('./load.js');
const { fc, readerSentences, FORMATS, throughImport, workbookSeeds, bentBytes } = require('./statement-fuzz.js');

const XLSX_FILE = path.join(__dirname, '..', '..', 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js');
vm.runInThisContext(fs.readFileSync(XLSX_FILE, 'utf8'), { filename: XLSX_FILE });
load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js',
  'engines/bank-csv-engine.js', 'engines/bank-file-engine.js', 'workers/workbook-checks.js', 'workers/bank-excel-worker.js');

const SEED = 20261227;
const isSentence = readerSentences();

test('the sentence list knows the readers\' refusals and nothing else', () => {
  assert.ok(isSentence('Een OFX-tekstsectie is niet goed afgesloten.'));
  assert.ok(isSentence('Ongeldige CSV op regel 7: een aanhalingsteken staat midden in een onbeschermd veld.'));
  assert.ok(isSentence('Ongeldig bedrag in de bankexport.'));
  assert.ok(isSentence('De tegenpartij is te lang (maximaal 300 tekens).'));
  assert.ok(!isSentence('Cannot read properties of undefined (reading \'trim\')'));
  assert.ok(!isSentence('Maximum call stack size exceeded'));
});

test('fuzzed statement files are read, refused with a sentence, or imported', async (t) => {
  for (const [format, arbitrary] of Object.entries(FORMATS)) {
    await t.test(format, () => {
      const outcomes = new Map();
      fc.assert(fc.property(arbitrary, (text) => {
        const outcome = throughImport(text, isSentence);
        outcomes.set(outcome, (outcomes.get(outcome) || 0) + 1);
      }), { seed: SEED, numRuns: 1500 });
      // The run reaches past the refusals: some files import.
      assert.ok(outcomes.get('imported') > 0, `${format}: ${JSON.stringify([...outcomes])}`);
    });
  }

  await t.test('bytes in any encoding', () => {
    fc.assert(fc.property(fc.uint8Array({ minLength: 1, maxLength: 300 }), (bytes) => { throughImport(bytes, isSentence); }),
      { seed: SEED, numRuns: 1500 });
  });

  await t.test('workbooks', async () => {
    const seeds = workbookSeeds(globalThis.XLSX);
    await fc.assert(fc.asyncProperty(bentBytes(seeds), async (bytes) => {
      try {
        const analysis = await globalThis.BankExcelWorker.analyze(bytes, { fileName: 'fuzz.xlsx' });
        globalThis.BankCSV.mapRows(analysis, analysis.suggestedMapping, { euroConfirmed: true });
      } catch (e) {
        if (!(e instanceof Error) || !isSentence(e.message)) throw new Error(`not a reader's sentence: ${e && e.message ? e.message : String(e)}`);
      }
    }), { seed: SEED, numRuns: 300 });
  });
});
