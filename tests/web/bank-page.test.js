'use strict';
// The bank transactions page in a small scripted page: paging, the selection, the row statuses,
// the charts, escaping of every row text, and the commit routine with its restore on failure.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-balance-engine.js', 'bank-import-engine.js',
  'bank-insights-engine.js', 'bank-pots-engine.js', 'family-engine.js', 'payment-plan-review.js', 'pot-icons.js',
  'provider-catalog.js', 'store-engine.js'].map((n) => path.join(SRC, 'engines', n));
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js',
  'bank-register.js'].map((n) => path.join(SRC, 'app', n));
const HOSTILE = '<img src=x onerror=alert(1)>';
const ACCOUNT = 'NL91ABNA0417164300';

function element(id) {
  const attrs = new Map();
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false, hidden: true, attrs,
    classList: { add() {}, remove() {}, contains: () => false, toggle() {} },
    setAttribute(k, v) { attrs.set(k, String(v)); },
    getAttribute(k) { return attrs.has(k) ? attrs.get(k) : null; },
    hasAttribute(k) { return attrs.has(k); },
    closest() { return this; },
    insertAdjacentHTML(where, html) { this.innerHTML = html + this.innerHTML; },
    querySelector() { return null; },
    addEventListener() {},
    showModal() { this.open = true; },
    close() { this.open = false; },
  };
}

// A page with the shell's elements, a storage behind a scripted bridge and the bank page loaded.
function makePage() {
  const ids = ['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name', 'household-avatar', 'user-initials'];
  const els = new Map(ids.map((id) => [id, element(id)]));
  const storage = new Map();
  const clicks = [];
  const document = {
    getElementById: (id) => els.get(id) || null,
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener: (type, fn) => { if (type === 'click') clicks.push(fn); },
    documentElement: { dataset: {} },
  };
  const window = {
    location: { hash: '#bank', reload() {} },
    addEventListener() {},
    scrollTo() {},
    ZantDesktop: {
      isChild: false, isNative: true, canWrite: true,
      storage: {
        getItem: (k) => (storage.has(k) ? storage.get(k) : null),
        setItem: (k, v) => storage.set(k, String(v)),
        removeItem: (k) => storage.delete(k),
      },
    },
  };
  const context = vm.createContext({
    window, document, console, structuredClone, Intl, setTimeout: () => 0, clearTimeout: () => {},
  });
  context.globalThis = context;
  context.ZantDesktop = window.ZantDesktop;
  for (const file of [...ENGINES, ...APP]) vm.runInContext(`'use strict';\n${fs.readFileSync(file, 'utf8')}`, context, { filename: file });
  const run = (code) => vm.runInContext(code, context);
  const set = (name, value) => { context.__value = value; return run(`${name} = __value`); };
  const html = () => els.get('page').innerHTML;
  // A click on a button with these attributes, through the page's own click listener.
  const click = (attributes) => {
    const el = element('button');
    el.tagName = 'BUTTON';
    for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
    for (const fn of clicks) fn({ target: el, defaultPrevented: false, preventDefault() {} });
  };
  const field = (type, attributes, props = {}) => {
    const el = Object.assign(element('field'), props);
    for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
    run('shellParts().fieldHandlers')[type].forEach((fn) => fn({ type, target: el }));
  };
  return { els, storage, run, set, html, click, field, context };
}

function row(i, extra = {}) {
  const day = String(1 + (i % 28)).padStart(2, '0');
  const month = String(1 + (Math.floor(i / 28) % 12)).padStart(2, '0');
  return Object.assign({
    id: 'bank-' + i, date: `2025-${month}-${day}`, amount: i % 4 === 0 ? 10000 + i : -(500 + i),
    description: 'Betaling ' + i, counterparty: 'Winkel ' + (i % 7), account: ACCOUNT, contraAccount: '', reference: '',
    fingerprint: 'fp-' + i, occurrence: 1, fileName: 'export.csv', sourceRow: i + 1, importedAt: '2025-12-01T10:00:00.000Z',
  }, extra);
}

// A page showing the bank route over a document with these rows.
function bankPageWith(rows, patch = {}) {
  const page = makePage();
  const doc = page.run('Finance.seed()');
  doc.baselineDate = '2025-01-01';
  doc.bankTransactions = rows;
  Object.assign(doc, patch);
  page.set('state', page.run('Store.validate')(doc));
  page.run(`view = 'bank'; render()`);
  return page;
}

const shownRows = (page) => (page.html().match(/<tr data-bank-row="/g) || []).length;

test('paging and selection of the register', async (t) => {
  const page = bankPageWith(Array.from({ length: 250 }, (_, i) => row(i)));

  await t.test('250 matching rows show as 100, then 200 after "100 meer tonen"', () => {
    assert.equal(shownRows(page), 100);
    assert.match(page.html(), /100 van 250 regels getoond/);
    assert.match(page.html(), /250 regels in deze selectie · 250 totaal/);
    page.click({ 'data-bank-action': 'more' });
    assert.equal(shownRows(page), 200);
    assert.match(page.html(), /200 van 250 regels getoond/);
    page.click({ 'data-bank-action': 'more' });
    assert.equal(shownRows(page), 250);
    assert.doesNotMatch(page.html(), /100 meer tonen/);
  });

  await t.test('newest first: the first drawn row is the latest date', () => {
    const first = /<tr data-bank-row="([^"]+)"/.exec(page.html())[1];
    const rows = page.run('bankRows()');
    const latest = rows.reduce((a, b) => (b.date > a.date || (b.date === a.date && b.id < a.id) ? b : a));
    assert.equal(first, latest.id);
  });

  await t.test('a new search resets the count to 100 and clears the selection', () => {
    page.click({ 'data-bank-action': 'more' });
    page.click({ 'data-bank-action': 'select-filtered' });
    assert.equal(page.run('bankPage.selected.size'), 250);
    assert.match(page.els.get('page').innerHTML, /250 bankregels geselecteerd|Alle 250 binnen filters selecteren/);
    page.field('input', { 'data-bank-search': '' }, { value: 'winkel' });
    page.run('bankSetSearch(\'winkel\')');
    assert.equal(page.run('bankPage.visible'), 100);
    assert.equal(page.run('bankPage.selected.size'), 0);
    assert.equal(shownRows(page), 100);
    assert.match(page.html(), /0 bankregels geselecteerd/);
    page.run('bankSetSearch(\'winkel 3\')');
    assert.match(page.html(), /Alle rekeningen · 36 van 250 bankregels/);
    assert.equal(shownRows(page), 36);
  });

  await t.test('filters, a card and "Filters wissen" clear the selection as well', () => {
    const cases = [
      ['status button', () => page.click({ 'data-bank-action': 'filter', 'data-status': 'open' })],
      ['field filter', () => page.field('change', { 'data-bank-filter': 'direction' }, { value: 'out' })],
      ['account card', () => page.click({ 'data-bank-action': 'account', 'data-account': ACCOUNT })],
      ['chart category', () => page.click({ 'data-bank-action': 'chart-category', 'data-category': 'Overig' })],
      ['reset', () => page.click({ 'data-bank-action': 'reset-filters' })],
    ];
    for (const [name, act] of cases) {
      page.run('bankPage.selected.add(bankPage.matching[0]); bankPage.visible = 300');
      act();
      assert.equal(page.run('bankPage.selected.size'), 0, name);
      assert.equal(page.run('bankPage.visible'), 100, name);
    }
    assert.equal(page.run('bankPage.search'), '');
    assert.equal(page.run('bankPage.status'), 'all');
    assert.equal(page.run('bankPage.filters.direction'), 'all');
  });

  await t.test('ticks change the selection; ids outside the result are dropped at the next render', () => {
    page.field('change', { 'data-bank-row-select': '', 'data-id': 'bank-5' }, { checked: true });
    page.field('change', { 'data-bank-row-select': '', 'data-id': 'nope' }, { checked: true });
    assert.deepEqual([...page.run('bankPage.selected')], ['bank-5']);
    page.field('change', { 'data-bank-row-select': '', 'data-id': 'bank-5' }, { checked: false });
    assert.equal(page.run('bankPage.selected.size'), 0);
    page.field('change', { 'data-bank-select-visible': '' }, { checked: true });
    assert.equal(page.run('bankPage.selected.size'), 100, 'the header box ticks the visible rows');
    page.run('bankPage.selected.add(\'bank-3\'); bankPage.filters.direction = \'in\'; render()');
    const kept = [...page.run('bankPage.selected')];
    const amounts = new Map(page.run('bankRows()').map((r) => [r.id, r.amount]));
    assert.ok(kept.length > 0 && kept.every((id) => amounts.get(id) > 0), 'only rows still shown stay selected');
    assert.ok(!kept.includes('bank-3'));
  });

  await t.test('the quick directions count money in and out and set the direction', () => {
    page.click({ 'data-bank-action': 'reset-filters' });
    assert.match(page.html(), /Bijschrijvingen \(63\)/);
    assert.match(page.html(), /Afschrijvingen \(187\)/);
    page.run(`bankPage.search = 'x'; bankPage.filters.category = 'Overig'`);
    page.click({ 'data-bank-action': 'show-direction', 'data-direction': 'out' });
    assert.equal(page.run('bankPage.filters.direction'), 'out');
    assert.equal(page.run('bankPage.search + bankPage.filters.category'), '');
    assert.match(page.html(), /187 regels in deze selectie/);
  });
});

// The page on screen as the parts a search may draw again: each records what it was drawn as.
function withSearchedParts(page) {
  const drawn = new Map();
  const selectors = ['.bank-scope', '.bank-figures', '.bank-charts', '#bank-register'];
  page.els.get('page').querySelector = (sel) => (selectors.includes(sel) ? { set outerHTML(html) { drawn.set(sel, html); } } : null);
  return drawn;
}

test('a search draws again only what follows the selection, while the field keeps its typing', async (t) => {
  const page = bankPageWith(Array.from({ length: 250 }, (_, i) => row(i)));
  const drawn = withSearchedParts(page);
  const input = Object.assign(element('bank-search'), { value: 'winkel 3' });
  const calls = [];
  Object.assign(input, { focus() { calls.push('focus'); }, setSelectionRange(a, b) { calls.push([a, b]); } });
  page.els.set('bank-search', input);
  const before = page.html();

  await t.test('the parts equal those of the whole page drawn for the same search', () => {
    page.run('document').activeElement = input;
    page.run('bankPage.selected.add(\'bank-1\')');
    page.run('bankSetSearch(\'winkel 3\')');
    assert.equal(page.html(), before, 'the rest of the page, with the search field, stays');
    assert.deepEqual(calls, [], 'the focused field keeps its focus and caret');
    assert.equal(page.run('bankPage.selected.size'), 0);
    page.run('document').activeElement = null;
    const whole = page.run('bankView()');
    assert.equal(drawn.size, 4);
    for (const [sel, html] of drawn) assert.ok(whole.includes(html), `${sel} as the whole page draws it`);
    assert.match(drawn.get('.bank-scope'), /36 van 250 bankregels/);
    assert.equal((drawn.get('#bank-register').match(/<tr data-bank-row="/g) || []).length, 36);
  });

  await t.test('a field without the focus gets it, with the caret after the text', () => {
    drawn.clear();
    page.run('bankSetSearch(\'winkel 4\')');
    assert.deepEqual(calls, ['focus', [8, 8]]);
    assert.match(drawn.get('.bank-scope'), /36 van 250 bankregels/);
  });

  await t.test('a document changed since the page was drawn draws the whole page', () => {
    const changed = JSON.parse(JSON.stringify(page.run('state')));
    changed.bankTransactions.push(row(250, { counterparty: 'Winkel 4' }));
    page.set('state', page.run('Store.validate')(changed));
    drawn.clear();
    page.run('bankSetSearch(\'winkel 3\')');
    assert.equal(drawn.size, 0);
    assert.match(page.html(), /36 van 251 bankregels/);
    assert.match(page.html(), /value="winkel 3"/);
  });
});

test('selections kept for filters of a moment ago are those of the document on screen', () => {
  const page = bankPageWith(Array.from({ length: 250 }, (_, i) => row(i)));
  page.run('bankSetSearch(\'winkel 3\')');
  const first = page.run('bankSelectionMemo.result');
  page.run('bankSetSearch(\'\')');
  assert.match(page.html(), /250 van 250 bankregels/);
  page.run('bankSetSearch(\'winkel 3\')');
  assert.equal(page.run('bankSelectionMemo.result'), first, 'the earlier selection is taken again');
  const next = JSON.parse(JSON.stringify(page.run('state')));
  next.bankTransactions.push(row(250, { counterparty: 'Winkel 3' }));
  assert.equal(page.run('bankCommit')(next, 'Bewaard.'), true);
  assert.match(page.html(), /37 van 251 bankregels/);
  page.run('bankSetSearch(\'\')');
  page.run('bankSetSearch(\'winkel 3\')');
  assert.match(page.html(), /37 van 251 bankregels/, 'the selection of the earlier document is not taken');
});

test('row status labels and explanations', () => {
  const page = bankPageWith([]);
  page.run(`state.baselineDate = '2025-03-01'; state.payments = [{ id: 'pay-1' }]`);
  const cases = [
    ['linked', { date: '2025-04-01', reconciliation: { paymentId: 'pay-1' } }, 'Gekoppeld', 'Bij je betalingen verwerkt'],
    ['link to a payment removed elsewhere', { date: '2025-04-01', reconciliation: { paymentId: 'gone' } }, 'Nog koppelen', 'Telt nog niet mee in je planning'],
    ['transfer', { date: '2025-04-01', classification: { expensePot: 'transfer', confidence: 'high' } }, 'Eigen overboeking', 'Verplaatsing tussen eigen rekeningen'],
    ['transfer before the baseline', { date: '2025-01-01', classification: { expensePot: 'transfer', confidence: 'high' } }, 'Eigen overboeking', 'Herkend buiten je huidige planperiode'],
    ['history, low', { date: '2025-02-28', classification: { confidence: 'low' } }, 'Historie', 'Historie · categorie nog kiezen'],
    ['history, recognised', { date: '2025-02-28', classification: { confidence: 'medium' } }, 'Historie · herkend', 'Herkend buiten je huidige planperiode'],
    ['unlinked by hand', { date: '2025-02-28', autoLinkDisabled: true, classification: { confidence: 'low' } }, 'Historie', 'Automatisch koppelen uitgezet na jouw wijziging'],
    ['open', { date: '2025-03-01', classification: { confidence: 'high' } }, 'Nog koppelen', 'Telt nog niet mee in je planning'],
  ];
  for (const [name, r, label, explanation] of cases) {
    page.context.__row = r;
    const status = page.run('bankStatus(__row, bankPaymentIds())');
    assert.deepEqual([status.label, status.explanation], [label, explanation], name);
  }
});

test('the register shows status, classification and signed amounts', () => {
  const rows = [
    row(1, { date: '2024-12-30', amount: -1234 }),
    row(2, { date: '2025-05-02', amount: 98765, counterparty: '', description: '', reference: 'RF18 5390 0754 7034' }),
  ];
  const page = bankPageWith(rows);
  const html = page.html();
  assert.match(html, /− €\u00a012,34/);
  assert.match(html, /\+ €\u00a0987,65/);
  assert.match(html, />Historie<\/span><small>Historie · categorie nog kiezen/);
  assert.match(html, /<strong>Banktransactie<\/strong>/, 'a row without texts has the fallback name');
  assert.match(html, /Kenmerk: RF18 5390 0754 7034/);
  assert.match(html, /Nog controleren/);
  assert.match(html, /data-bank-action="review" data-id="bank-2">Koppelen/);
  assert.match(html, /Nog indelen<\/span><\/div><div class="stat-value">2<\/div><small>2 bankregels vragen een categorie/);
});

test('empty registers say why', () => {
  const empty = bankPageWith([]);
  assert.match(empty.html(), /Nog geen bankbestand ingeladen. Kies hierboven je CSV-export./);
  assert.doesNotMatch(empty.html(), /Je bestaande boekingen/);
  assert.doesNotMatch(empty.html(), /rekeningen ingeladen/);
  const filtered = bankPageWith([row(1)]);
  filtered.run(`bankSetSearch('bestaat niet')`);
  assert.match(filtered.html(), /Geen bankregels gevonden voor deze selectie. Pas je filters aan./);
  assert.match(filtered.html(), /Je bestaande boekingen/);
  assert.match(filtered.html(), /1 rekening ingeladen/);
  assert.match(filtered.html(), /1 bankregel</);
});

test('every row text and account label is escaped', () => {
  const rows = [row(1, { counterparty: HOSTILE, description: HOSTILE + ' omschrijving', reference: HOSTILE,
    contraAccount: 'NL02<B>X', fileName: HOSTILE })];
  const page = bankPageWith(rows);
  page.set('state', page.run('BankInsights.editAccount')(page.run('state'), ACCOUNT, HOSTILE).state);
  page.run(`bankPage.filters.account = ${JSON.stringify(ACCOUNT)}; render()`);
  page.run(`state = BankInsights.manualClassify(state, 'bank-1', { category: ${JSON.stringify(HOSTILE)}, expensePot: 'other' }).state; render()`);
  const html = page.html();
  assert.doesNotMatch(html, /<img/i);
  assert.doesNotMatch(html, /<B>/);
  assert.match(html, /&lt;img src=x onerror=alert\(1\)&gt;/);
  assert.ok((html.match(/&lt;img src=x onerror=alert\(1\)&gt;/g) || []).length >= 5, 'counterparty, description, reference, label and category');
});

test('charts of the selection', async (t) => {
  await t.test('months: the last 24 drawn, the table holds all, and the longer note', () => {
    const rows = Array.from({ length: 30 }, (_, i) => row(i, { date: `${2023 + Math.floor(i / 12)}-${String(1 + (i % 12)).padStart(2, '0')}-10`, amount: -(100 * (i + 1)) }));
    rows.push(row(99, { date: '2025-06-10', amount: 5000, classification: undefined }));
    const page = bankPageWith(rows);
    const html = page.html();
    const svg = /<svg class="bank-month-svg"[\s\S]*?<\/svg>/.exec(html)[0];
    assert.equal((svg.match(/<rect class="bank-bar-out"/g) || []).length, 24);
    assert.match(svg, /<title>juni 2025: €\u00a050,00 bijgeschreven<\/title>/);
    assert.match(svg, />jun 25<\/text>/);
    assert.match(svg, /viewBox="0 0 850 245"/);
    const table = /<details class="bank-month-table">[\s\S]*?<\/details>/.exec(html)[0];
    assert.equal((table.match(/<tr><td>/g) || []).length, 30);
    assert.match(html, /De grafiek toont de laatste 24 maanden; de tabel bevat de hele selectie./);
  });

  await t.test('categories: six slices and the rest combined, which does not filter', () => {
    const names = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];
    const rows = names.map((name, i) => row(i, { counterparty: 'Partij ' + name, amount: -(1000 * (i + 1)) }));
    let page = bankPageWith(rows);
    for (const [i, name] of names.entries()) {
      page.set('state', page.run('BankInsights.manualClassify')(page.run('state'), 'bank-' + i, { category: 'Cat ' + name, expensePot: 'other' }).state);
    }
    page.run('render()');
    const html = page.html();
    const legend = /<ul class="bank-legend">[\s\S]*?<\/ul>/.exec(html)[0];
    const buttons = [...legend.matchAll(/data-category="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(buttons, ['Cat H', 'Cat G', 'Cat F', 'Cat E', 'Cat D', 'Cat C']);
    assert.match(legend, /<span class="bank-legend-item"><span class="bank-swatch bank-ring-6"><\/span><span>Overige categorieën<\/span><strong>€\u00a030,00<\/strong>/);
    assert.match(html, /bank-ring-total[^>]*>€\u00a0360,00</);
    page.click({ 'data-bank-action': 'chart-category', 'data-category': 'Cat G' });
    assert.equal(shownRows(page), 1);
  });

  await t.test('accounts: bars carry their share as data, transfers stay out', () => {
    const rows = [row(1, { amount: -4000 }), row(2, { amount: 1000 }), row(3, { account: 'NL20INGB0001234567', amount: -2000 }),
      row(4, { account: 'NL20INGB0001234567', contraAccount: ACCOUNT, amount: -99999 })];
    const page = bankPageWith(rows);
    const chart = /<ul class="bank-account-chart">[\s\S]*?<\/ul>/.exec(page.html())[0];
    assert.deepEqual([...chart.matchAll(/data-bank-width="([^"]+)"/g)].map((m) => m[1]), ['25', '100', '0', '50']);
    assert.doesNotMatch(chart, /style=/);
    assert.doesNotMatch(page.html(), /\sstyle="/, 'no style attribute anywhere on the page');
  });

  await t.test('empty selection texts', () => {
    const page = bankPageWith([row(1, { amount: 500 })]);
    assert.match(page.html(), /Geen uitgaven binnen deze selectie./);
    page.run(`bankSetSearch('niets')`);
    assert.match(page.html(), /Nog geen inkomsten of uitgaven binnen deze selectie./);
    assert.match(page.html(), /Nog geen rekeningen met inkomsten of uitgaven in deze selectie./);
  });
});

test('the commit routine', async (t) => {
  const page = bankPageWith([row(1), row(2)]);
  const key = 'zantorilek.public.proef.v1';

  await t.test('a valid change is validated, saved, drawn and answered true', () => {
    const next = page.run('BankInsights.manualClassify')(page.run('state'), 'bank-1', { category: 'Sport', expensePot: 'leisure' }).state;
    let seen = null;
    page.context.__opts = { beforeSave: (doc) => { seen = doc.bankTransactions.length; } };
    page.context.__next = next;
    assert.equal(page.run(`bankCommit(__next, 'Categorie en uitgavenpotje bewaard.', __opts)`), true);
    assert.equal(seen, 2, 'the step before saving sees the validated document');
    assert.equal(page.els.get('toast').textContent, 'Categorie en uitgavenpotje bewaard.');
    assert.equal(JSON.parse(page.storage.get(key)).bankTransactions[0].classification.category, 'Sport');
    assert.match(page.html(), /Zelf ingedeeld/);
  });

  const refusals = [
    ['a document that fails validation', (p) => { p.run(`__next = Finance.clone(state); __next.bankTransactions[0].amount = 1.5`); },
      'Het bankbedrag is ongeldig.'],
    ['a step before saving that throws', (p) => {
      p.run(`__next = Finance.clone(state); __opts = { beforeSave: () => { throw new Error('Stap mislukt.'); } }`);
    }, 'Stap mislukt.'],
    ['a thrown error without a message', (p) => { p.run(`__next = Finance.clone(state); __opts = { beforeSave: () => { throw {}; } }`); },
      'De wijziging kon niet worden opgeslagen.'],
    ['a save the store refuses', (p) => { p.run(`__next = Finance.clone(state); __next.settings.householdName = 'Nieuw'; window.ZantDesktop.canWrite = false`); },
      'Opslaan is niet gelukt. De import is niet doorgevoerd.'],
  ];
  for (const [name, prepare, message] of refusals) {
    await t.test(`${name} keeps the previous document and shows the sentence`, () => {
      page.run('__opts = {}; window.ZantDesktop.canWrite = true');
      prepare(page);
      const before = page.run('JSON.stringify(state)');
      const stored = page.storage.get(key);
      assert.equal(page.run(`bankCommit(__next, 'Bewaard.', __opts)`), false);
      assert.equal(page.run('JSON.stringify(state)'), before);
      assert.equal(page.storage.get(key), stored, 'nothing is stored');
      assert.equal(page.els.get('toast').textContent, message);
    });
  }
  page.run('window.ZantDesktop.canWrite = true');

  await t.test('another window with newer data blocks the change with the reload sentence', () => {
    page.run('externalChange = true; __next = Finance.clone(state); __next.settings.householdName = \'Ander\'');
    const before = page.run('JSON.stringify(state)');
    assert.equal(page.run(`bankCommit(__next, 'Bewaard.')`), false);
    assert.equal(page.els.get('toast').textContent, 'Een ander venster heeft nieuwere gegevens. Herlaad eerst deze pagina.');
    assert.equal(page.run('JSON.stringify(state)'), before);
    page.run('externalChange = false');
  });

  await t.test('with a dialog open the sentence goes into its error box', () => {
    const box = element('box');
    const modal = page.els.get('modal');
    modal.open = true;
    modal.querySelector = (sel) => (sel.includes('bank-modal-error') ? box : null);
    page.run(`bankError('Kies eerst een betaling uit de lijst.')`);
    assert.equal(box.textContent, 'Kies eerst een betaling uit de lijst.');
    assert.equal(box.hidden, false);
    modal.open = false;
  });

  await t.test('an action that throws shows its message, else the default', () => {
    page.run(`defineBankAction('probe', () => { throw new Error('Deze bankregel is niet gevonden.'); })`);
    page.click({ 'data-bank-action': 'probe' });
    assert.equal(page.els.get('toast').textContent, 'Deze bankregel is niet gevonden.');
    page.run(`defineBankAction('probe', () => { throw null; })`);
    page.click({ 'data-bank-action': 'probe' });
    assert.equal(page.els.get('toast').textContent, 'Deze bankregel kon niet worden verwerkt.');
  });
});

test('bar lengths are set through the style object, also when another page holds the drawing slot', () => {
  const page = bankPageWith([row(1, { amount: -4000 }), row(2, { amount: 1000 })]);
  const bars = [element('bar'), element('bar'), element('bar')];
  ['100', '25', '-7'].forEach((v, i) => bars[i].setAttribute('data-bank-width', v));
  page.context.document.querySelectorAll = (sel) => (sel === '[data-bank-width]' ? bars : []);
  let other = 0;
  const logged = [];
  page.context.console = { error: (e) => logged.push(e.message) };
  page.run('defineRenderHook')('charts', () => { other += 1; throw new Error('ander onderdeel'); });
  page.run('render()');
  assert.equal(other, 1, 'the slot\'s other drawing still runs');
  assert.deepEqual(logged, ['ander onderdeel'], 'its failure is logged by the shell, not lost');
  assert.deepEqual(bars.map((b) => b.style.width), ['100%', '25%', '0%']);
});
