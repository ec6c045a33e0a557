'use strict';
// The bank-connection batches (BankAIS) and the live connection screens with a scripted bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, SRC } = require('./load.js');

load('engines/finance-engine.js', 'engines/bank-csv-engine.js', 'engines/bank-import-engine.js', 'engines/bank-connection-engine.js');
const { BankAIS, Finance } = globalThis;

const ACCOUNT = 'NL91ABNA0417164300';
const booked = (id, amount = '12.50', extra = {}) => Object.assign({ id, status: 'booked', bookingDate: '2024-03-05', currency: 'EUR', amount,
  description: 'Huur', counterparty: 'Verhuurder', contraAccount: null, reference: null }, extra);
const batch = (transactions, extra = {}) => Object.assign({ provider: 'enable-banking', account: ACCOUNT, transactions }, extra);
const doc = (rows = []) => Object.assign(Finance.seed(), { bankTransactions: rows });
const thrown = (fn) => { try { fn(); } catch (error) { return error.message; } return '(no error)'; };

test('BankAIS normalises and refuses batches row by row', () => {
  const only = BankAIS.preview(doc(), batch([{ status: 'pending' }, { status: 'pending' }]));
  assert.deepEqual([only.rows.length, only.pending], [0, 2]);
  const twice = BankAIS.preview(doc(), batch([booked('a'), booked('a')]));
  assert.deepEqual([twice.rows.length, twice.repeated], [1, 1]);
  const lower = BankAIS.preview(doc(), batch([booked('x', '1.00', { contraAccount: '' })], { account: 'nl91 abna 0417 1643 00' }));
  assert.equal(lower.rows[0].entry.account, ACCOUNT);
  assert.equal(lower.rows[0].entry.contraAccount, '');
  assert.equal(lower.rows[0].entry.bankId, 'ais:enable-banking:x');
  assert.equal(BankAIS.preview(doc(), batch([booked(' ' + 'i'.repeat(238) + ' ')])).rows[0].entry.bankId.length, 'ais:enable-banking:'.length + 238);
  for (const cents of ['10000000.00', '-10000000.00']) assert.equal(BankAIS.preview(doc(), batch([booked('m', cents)])).rows.length, 1);

  const cases = [
    ['not a batch', [], 'De bankkoppeling gaf geen geldige lijst met boekingen terug.'],
    ['provider', batch([], { provider: 'Enable' }), 'De identificatie van de bankprovider is ongeldig.'],
    ['account', batch([], { account: 'NL91' }), 'De gekoppelde rekening bevat geen geldig IBAN-formaat.'],
    ['status', batch([{ status: 'BOOK' }]), 'De bankregel heeft geen herkenbare boekingsstatus.'],
    ['currency', batch([booked('a', '1.00', { currency: 'USD' })]), 'Alleen geboekte eurotransacties kunnen worden ingeladen.'],
    ['date', batch([booked('a', '1.00', { bookingDate: '2024-02-30' })]), 'De bankregel heeft een ongeldige boekdatum.'],
    ['decimals', batch([booked('a', '1.005')]), 'Het geboekte EUR-bedrag heeft geen geldige decimalen.'],
    ['minus zero', batch([booked('a', '-0.00')]), 'Het geboekte EUR-bedrag valt buiten het importbereik.'],
    ['long id', batch([booked('i'.repeat(241))]), 'Het stabiele bankkenmerk is ongeldig.'],
    ['control', batch([booked('a', '1.00', { description: 'a\u0007b' })]), 'De bankomschrijving is ongeldig.'],
    ['contra', batch([booked('a', '1.00', { contraAccount: 'X' })]), 'De tegenrekening bevat geen geldig IBAN-formaat.'],
    ['same id other amount', batch([booked('a', '1.00'), booked('a', '2.00')]), 'Hetzelfde bankkenmerk heeft verschillende datums of bedragen.'],
  ];
  for (const [name, input, sentence] of cases) assert.equal(thrown(() => BankAIS.preview(doc(), input)), sentence, name);
});

test('BankAIS compares with the register and imports only decided rows', () => {
  const fileRow = { id: 'file-1', date: '2024-03-05', amount: 1250, account: '' };
  const otherAccount = { id: 'other', date: '2024-03-05', amount: 1250, account: 'NL20INGB0001234567' };
  const review = BankAIS.preview(doc([fileRow, otherAccount]), batch([booked('a')]));
  assert.equal(review.rows[0].status, 'review');
  assert.deepEqual(review.rows[0].candidates, ['file-1']);
  assert.equal(BankAIS.preview(doc([otherAccount]), batch([booked('a')])).rows[0].status, 'new');

  const first = BankAIS.importConfirmed(doc(), batch([booked('a'), booked('b', '-3.00')]), { confirmed: true, importedAt: '2024-03-06T10:00:00.000Z' });
  assert.equal(first.added, 2);
  assert.equal(first.state.bankTransactions[0].fileName, 'Bankkoppeling · gecontroleerde boekingen');
  assert.equal(BankAIS.preview(first.state, batch([booked('a')])).rows[0].status, 'known');
  assert.equal(thrown(() => BankAIS.preview(first.state, batch([booked('a', '13.00')]))),
    'Een bekende bankboeking heeft een andere datum of een ander bedrag. Controleer de bron voordat je opnieuw importeert.');

  const withFile = doc([Object.assign({}, fileRow)]);
  assert.equal(thrown(() => BankAIS.importConfirmed(withFile, batch([booked('a')]), {})), 'Controleer het voorbeeld en bevestig de bankimport.');
  assert.equal(thrown(() => BankAIS.importConfirmed(withFile, batch([booked('a')]), { confirmed: 'true' })), 'Controleer het voorbeeld en bevestig de bankimport.');
  assert.equal(thrown(() => BankAIS.importConfirmed(withFile, batch([booked('a')]), { confirmed: true })), 'Controleer eerst alle mogelijke dubbelen van de bankimport.');
  const skipped = BankAIS.importConfirmed(withFile, batch([booked('a'), booked('c', '9.00')]),
    { confirmed: true, decisions: { 'ais:enable-banking:a': 'skip' }, importedAt: '2024-03-06T10:00:00.000Z' });
  assert.equal(skipped.added, 1);
  assert.equal(withFile.bankTransactions.length, 1, 'the input stays as it was');
});

// ---- the screens ------------------------------------------------------------------------------

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-balance-engine.js', 'bank-connection-engine.js', 'bank-csv-engine.js',
  'bank-import-engine.js', 'bank-insights-engine.js', 'bank-plan-suggestions-engine.js', 'bank-pots-engine.js', 'bank-recognition-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'provider-catalog.js', 'store-engine.js'];
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js', 'bank-register.js',
  'bank-dialogs.js', 'bank-recognition-page.js', 'bank-connection.js', 'bank-connection-sync.js'];
const UID = '0f8fad5b-d9cb-469f-a165-70867728950e';

function element(id) {
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false, hidden: true, classList: { add() {}, remove() {} },
    attrs: new Map(), setAttribute(k, v) { this.attrs.set(k, String(v)); }, getAttribute(k) { return this.attrs.has(k) ? this.attrs.get(k) : null; },
    hasAttribute(k) { return this.attrs.has(k); }, closest() { return this; }, insertAdjacentHTML() {}, querySelector() { return null; },
    querySelectorAll() { return []; }, addEventListener() {}, removeEventListener() {}, showModal() { this.open = true; }, close() { this.open = false; },
  };
}

// The page with its bridge answering from `answers` (action -> list of answers or errors, used in turn).
function screens(answers) {
  const ids = ['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name', 'household-avatar', 'user-initials'];
  const els = new Map(ids.map((id) => [id, element(id)]));
  const root = element('ais-live-page');
  const timers = [];
  const clicks = [];
  const calls = [];
  const document = {
    getElementById: (id) => (id === 'ais-live-page' ? (els.get('page').innerHTML.includes('id="ais-live-page"') ? root : null) : els.get(id) || null),
    querySelector: () => null, querySelectorAll: () => [],
    addEventListener: (type, fn) => { if (type === 'click') clicks.push(fn); },
    documentElement: { dataset: {} },
  };
  const storage = new Map();
  const desktop = {
    isChild: false, isNative: true, canWrite: true, account: { id: 'acc-1' },
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
    flush: async () => {},
    aisLive: async (request) => {
      calls.push(JSON.parse(JSON.stringify(request)));
      const list = answers[request.action] || [];
      const next = list.length > 1 ? list.shift() : list[0];
      if (next instanceof Error) throw next;
      return typeof next === 'function' ? next(request) : next;
    },
  };
  const window = { location: { hash: '#gekoppelde-rekeningen', reload() {} }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop };
  const context = vm.createContext({
    window, document, console, structuredClone, Intl,
    setTimeout: (fn, ms) => { timers.push({ fn, ms }); return timers.length; }, clearTimeout: () => {},
    requestAnimationFrame: (fn) => fn(),
  });
  context.globalThis = context;
  context.ZantDesktop = desktop;
  for (const f of ENGINES) vm.runInContext(fs.readFileSync(path.join(SRC, 'engines', f), 'utf8'), context, { filename: f });
  vm.runInContext(`'use strict';\n${APP.map((f) => fs.readFileSync(path.join(SRC, 'app', f), 'utf8')).join('\n')}`, context, { filename: 'app.js' });
  const run = (code) => vm.runInContext(code, context);
  context.__doc = run('Finance.seed()');
  run('state = Store.validate(__doc)');
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const click = async (attributes) => {
    const el = element('button');
    for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
    for (const fn of clicks) fn({ target: el, defaultPrevented: false, preventDefault() {} });
    await settle();
  };
  const open = async () => { run(`view = 'gekoppelde-rekeningen'; render()`); await settle(); };
  const text = () => root.innerHTML.replace(/<[^>]+>/g, ' ').replace(/&#39;/g, "'").replace(/\s+/g, ' ');
  const fire = async () => { const t = timers.shift(); t.fn(); await settle(); return t.ms; };
  return { run, click, open, text, root, timers, calls, fire, els, desktop };
}

const SLOW = new Error('De bankservice reageert niet op tijd. Probeer het opnieuw.');

test('the page walks from no connection to a pending consent and polls', async () => {
  const later = Math.floor(Date.now() / 1000) + 600;
  const s = screens({
    status: [{ status: 'disconnected' }],
    banks: [new Error('De bankservice is niet bereikbaar. Controleer je internetverbinding.'), { banks: ['ING', '<b>ASN</b>'] }],
    start: [{ status: 'pending', bankName: 'ING', expiresAt: later }],
    claim: [{ status: 'pending', bankName: 'ING', expiresAt: later }],
  });
  await s.open();
  assert.match(s.els.get('page').innerHTML, /Gekoppelde rekeningen/);
  assert.match(s.text(), /Geen actieve bankkoppeling\./);
  await s.click({ 'data-ais-live': 'banks' });
  assert.match(s.text(), /De bankservice is niet bereikbaar\. Controleer je internetverbinding\./);
  await s.click({ 'data-ais-live': 'banks' });
  assert.match(s.root.innerHTML, /&lt;b&gt;ASN&lt;\/b&gt;/, 'bank names are escaped');
  await s.click({ 'data-ais-live': 'start' });
  assert.deepEqual(s.calls.at(-1), { action: 'start', bankName: 'ING' });
  assert.match(s.text(), /Rond de toestemming in je browser af\. Tessaryn controleert ondertussen of de bank klaar is\./);
  assert.equal(s.timers.at(-1).ms, 2500);
  await s.fire();
  assert.deepEqual(s.calls.at(-1), { action: 'claim' });
  assert.equal(s.timers.at(-1).ms, 2500, 'a pending answer keeps polling');
});

test('a claim that keeps timing out backs off and a later success clears the message', async () => {
  const later = Math.floor(Date.now() / 1000) + 3600;
  const authorized = { status: 'authorized', bankName: 'ING', expiresAt: later, accounts: [{ uid: UID, label: 'Betaal', ibanLast4: '4300' }] };
  const s = screens({ status: [{ status: 'pending', bankName: 'ING', expiresAt: later }], claim: [SLOW, SLOW, SLOW, SLOW, SLOW, authorized] });
  await s.open();
  assert.equal(s.timers.at(-1).ms, 2500);
  const waits = [];
  for (let i = 0; i < 5; i += 1) {
    await s.fire();
    waits.push(s.timers.at(-1).ms);
  }
  assert.equal(s.calls.filter((c) => c.action === 'claim').length, 5);
  assert.match(s.text(), /Tessaryn controleert deze aanvraag automatisch opnieuw zolang de aanvraag geldig is\./);
  assert.match(s.text(), /Tessaryn probeert dezelfde aanvraag automatisch opnieuw te controleren\./);
  assert.deepEqual(waits, [2500, 5000, 10000, 15000, 15000]);
  await s.fire();
  assert.match(s.text(), /Actief · Toestemming voor ING loopt tot/);
  assert.doesNotMatch(s.text(), /reageert niet op tijd/);
});

test('a pending consent whose deadline passed turns expired without a request', async () => {
  const s = screens({ status: [{ status: 'pending', bankName: 'ING', expiresAt: Math.floor(Date.now() / 1000) - 1 }] });
  await s.open();
  assert.match(s.text(), /Deze toestemming is verlopen\./);
  assert.equal(s.calls.length, 1);
  await s.click({ 'data-ais-live': 'cancel' });
  assert.deepEqual(s.calls.at(-1), { action: 'cancel' });
});

test('leaving the route ends polling and returning asks the status again', async () => {
  const later = Math.floor(Date.now() / 1000) + 600;
  const s = screens({ status: [{ status: 'pending', bankName: 'ING', expiresAt: later }] });
  await s.open();
  s.run(`view = 'bank'; render()`);
  await s.fire();
  assert.equal(s.calls.length, 1, 'the due poll found its run gone');
  await s.open();
  assert.deepEqual(s.calls.map((c) => c.action), ['status', 'status']);
});

test('the sync wizard fetches, reviews and saves the chosen account', async () => {
  const later = Math.floor(Date.now() / 1000) + 3600;
  const read = {
    accountType: 'personal', balances: [], accountLabel: 'Betaal', syncedAt: Math.floor(Date.now() / 1000),
    batch: { provider: 'enable-banking', account: ACCOUNT, transactions: [booked('r1', '-20.00', { bookingDate: Finance.today() })] },
  };
  const s = screens({
    status: [{ status: 'authorized', bankName: 'ING', expiresAt: later, accounts: [{ uid: UID, label: 'Betaal', ibanLast4: '4300' }] }],
    read: [new Error('Deze bankkoppeling importeert alleen rekeningen in euro.'), read],
  });
  await s.open();
  await s.click({ 'data-ais-live': 'sync-all' });
  assert.match(s.text(), /Welke rekeningen doen mee\?/);
  assert.match(s.text(), /1 rekening\(en\) ophalen\. 1 gekozen saldi vormen straks één nieuw totaal\./);
  s.run('aisLive.run.syncChoice.balanceEnabled = false');
  await s.click({ 'data-ais-live': 'sync-start' });
  assert.match(s.text(), /Niet opgehaald/);
  assert.match(s.text(), /1 rekening\(en\) vragen aandacht/);
  await s.click({ 'data-ais-live': 'retry-failed' });
  assert.match(s.text(), /1 nieuw · 0 al bekend/);
  assert.match(s.text(), /Je keuzes staan klaar\./);
  await s.click({ 'data-ais-live': 'save-sync' });
  await new Promise((resolve) => setImmediate(resolve));
  assert.match(s.text(), /Je bent weer bij/);
  const saved = JSON.parse(JSON.stringify(s.run('state')));
  assert.equal(saved.bankTransactions.length, 1);
  assert.equal(saved.bankTransactions[0].bankId, 'ais:enable-banking:r1');
});
