// Times the bank page in the real program's web view with 10,000 rows: drawing the page, and
// applying a search. Each figure is the script time plus the layout it forces; median of 9 runs.
// Needs the end-to-end build: TESSARYN_E2E_BIN=build/tessaryn-e2e node bench/web/bank-page.mjs
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { launchApp, createAccount } = require('../../tests/e2e/harness.js');

const ROWS = 10000;
const RUNS = 9;

const app = await launchApp();
try {
  if (await createAccount(app.page, { name: 'Meting' }) !== 'open') throw new Error('the account did not open');
  const result = await app.page.evaluate(async (count, runs) => {
    const parties = ['Albert Heijn 1234', 'Jumbo Utrecht', 'Eneco Services B.V.', 'Ziggo B.V.', 'Jan Jansen', 'Werkgever BV', 'NS Reizigers'];
    const accounts = ['NL91ABNA0417164300', 'NL20INGB0001234567', ''];
    state.bankTransactions = Array.from({ length: count }, (_, i) => ({
      id: 'gen-' + i, date: `${2024 + (i % 2)}-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`,
      amount: i % 5 === 0 ? 150000 + i : -(250 + (i % 9000)), description: 'Boeking ' + i, counterparty: parties[i % parties.length],
      account: accounts[i % accounts.length], contraAccount: '', reference: '', fingerprint: 'fp-' + i, occurrence: 1,
      fileName: 'export.csv', sourceRow: i + 1, importedAt: '2025-12-01T10:00:00.000Z',
    }));
    if (!save()) throw new Error('the register was not saved');
    await window.ZantDesktop.flush();
    view = 'bank';
    const timed = (step) => {
      const t = performance.now();
      step();
      void document.body.offsetHeight;
      return performance.now() - t;
    };
    const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
    const renders = [];
    const searches = [];
    const words = ['jumbo', 'albert', 'boeking 12', 'eneco'];
    for (let i = 0; i < runs; i += 1) {
      bankResetFilters();
      await settle();
      renders.push(timed(() => render()));
      await settle();
      searches.push(timed(() => bankSetSearch(words[i % words.length])));
      await settle();
    }
    return { render: median(renders), search: median(searches), bestRender: Math.min(...renders), bestSearch: Math.min(...searches),
      shown: document.querySelectorAll('#bank-register tbody tr').length };
  }, ROWS, RUNS);
  console.log(`bank page, ${ROWS.toLocaleString('en')} rows, ${result.shown} drawn after the last search`);
  console.log(`render: median ${result.render.toFixed(1)} ms, best ${result.bestRender.toFixed(1)} ms (aim < 300 ms)`);
  console.log(`search: median ${result.search.toFixed(1)} ms, best ${result.bestSearch.toFixed(1)} ms (aim < 300 ms)`);
} finally {
  await app.close();
}
