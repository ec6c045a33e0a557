'use strict';
// The sandbox test dialog with a scripted bridge: the form, the begin and poll cycle, the test import in
// the throw-away administration, and closing the dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-balance-engine.js', 'bank-connection-engine.js', 'bank-csv-engine.js',
  'bank-import-engine.js', 'bank-insights-engine.js', 'bank-plan-suggestions-engine.js', 'bank-pots-engine.js', 'bank-recognition-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'provider-catalog.js', 'store-engine.js'];
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js', 'bank-register.js',
  'bank-dialogs.js', 'bank-recognition-page.js', 'bank-connection.js', 'bank-connection-sync.js', 'bank-sandbox.js'];
const APP_ID = '5F2C8A1E-3B4D-4E6F-8A9B-0C1D2E3F4A5B';
const ACCOUNT = 'NL91ABNA0417164300';

function element(id) {
  const listeners = new Map();
  return {
    id, textContent: '', innerHTML: '', value: '', dataset: {}, style: {}, open: false, hidden: true, classList: { add() {}, remove() {} },
    attrs: new Map(), setAttribute(k, v) { this.attrs.set(k, String(v)); }, getAttribute(k) { return this.attrs.has(k) ? this.attrs.get(k) : null; },
    hasAttribute(k) { return this.attrs.has(k); }, closest(selector) { return selector.split(',').some((s) => s.trim() === '#' + this.id) ? this : null; },
    querySelector() { return null; }, querySelectorAll() { return []; },
    addEventListener(type, fn) { listeners.set(type, (listeners.get(type) || []).concat(fn)); },
    removeEventListener(type, fn) { listeners.set(type, (listeners.get(type) || []).filter((f) => f !== fn)); },
    showModal() { this.open = true; },
    close() { this.open = false; for (const fn of listeners.get('close') || []) fn(); },
  };
}

// The application with a bridge whose sandbox members answer from the given lists (used in turn, the last repeats).
function dialog({ begin = [], status = [], native = true } = {}) {
  const els = new Map(['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state'].map((id) => [id, element(id)]));
  const root = element('ais-sandbox-dialog');
  const input = element('f-ais-sandbox-app');
  const timers = [];
  const handlers = { click: [], submit: [] };
  const calls = [];
  const document = {
    getElementById: (id) => {
      if (id === 'ais-sandbox-dialog') return els.get('modal-body').innerHTML.includes('id="ais-sandbox-dialog"') ? root : null;
      if (id === 'f-ais-sandbox-app') return root.innerHTML.includes('id="f-ais-sandbox-app"') ? input : null;
      return els.get(id) || null;
    },
    querySelector: () => null, querySelectorAll: () => [],
    addEventListener: (type, fn) => { if (handlers[type]) handlers[type].push(fn); },
    documentElement: { dataset: {} },
  };
  const next = (list) => {
    const item = list.length > 1 ? list.shift() : list[0];
    if (item instanceof Error) throw item;
    return item;
  };
  const desktop = {
    isChild: false, isNative: native, canWrite: true, account: { id: 'acc-1' },
    storage: { getItem: () => null, setItem() {}, removeItem() {} },
    flush: async () => {},
    aisLive: async () => ({ status: 'disconnected' }),
    aisSandboxBegin: async (id) => { calls.push(['begin', id]); return next(begin); },
    aisSandboxStatus: async () => { calls.push(['status']); return next(status); },
    aisSandboxReset: async () => { calls.push(['reset']); return { state: 'idle' }; },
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
  const click = async (id) => {
    for (const fn of handlers.click) fn({ target: element(id), preventDefault() {} });
    await settle();
  };
  const submit = async (value) => {
    input.value = value;
    for (const fn of handlers.submit) fn({ target: { id: 'ais-sandbox-form' }, preventDefault() {} });
    await settle();
  };
  const fire = async () => { const t = timers.shift(); t.fn(); await settle(); await settle(); return t.ms; };
  const text = () => root.innerHTML.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ');
  return { run, click, submit, fire, text, root, timers, calls, els };
}

const booked = (id, amount, description = 'Huur') => ({ id, status: 'booked', bookingDate: '2024-03-05', currency: 'EUR', amount,
  description, counterparty: null, contraAccount: null, reference: null });
const ready = (transactions, extra = {}) => Object.assign({ state: 'ready', balanceCents: 123456, mockIdentityUsed: true,
  batch: { provider: 'enable-banking', account: ACCOUNT, transactions } }, extra);

test('the panel shows only inside the desktop application, on the linked accounts page', () => {
  const inside = dialog();
  const panel = inside.run('aisSandboxPanel()');
  assert.match(panel, /Bankkoppeling testen/);
  assert.match(panel, /Sandbox voor fictieve bankgegevens\./);
  assert.match(panel, /id="ais-sandbox-open"[^>]*>Sandbox openen</);
  assert.match(inside.run('aisLivePage()'), /id="ais-sandbox-open"/);
  assert.equal(dialog({ native: false }).run('aisSandboxPanel()'), '');
});

test('the form checks the id before anything is asked of the host', async () => {
  const s = dialog({ begin: [{ state: 'canceled' }] });
  await s.click('ais-sandbox-open');
  assert.match(s.els.get('modal-body').innerHTML, /Bankkoppeling testen/);
  assert.match(s.text(), /Gebruik alleen je sandbox-app-ID/);
  assert.match(s.root.innerHTML, /id="f-ais-sandbox-app"[^>]*maxlength="36" autocomplete="off" spellcheck="false"/);
  assert.match(s.text(), /Kies PEM en open toestemming/);

  await s.submit('5f2c8a1e-3b4d 4e6f-8a9b-0c1d2e3f4a5b');
  assert.match(s.text(), /Vul de sandbox-app-ID uit Enable Banking in\./);
  assert.deepEqual(s.calls, []);

  await s.submit(`  ${APP_ID} `);
  assert.deepEqual(s.calls, [['begin', APP_ID]]);
  assert.match(s.text(), /Bestandskeuze geannuleerd\./);
  assert.match(s.text(), /Kies PEM en open toestemming/);
});

test('a run waits, polls every 1.2 seconds and shows the fictive account for a test import', async () => {
  const rows = [booked('a', '-12.50', '<b>Huur</b>'), booked('b', '1000.00', ''), { status: 'pending' }];
  const s = dialog({ begin: [{ state: 'waiting' }], status: [{ state: 'waiting' }, ready(rows)] });
  await s.click('ais-sandbox-open');
  await s.submit(APP_ID);
  assert.match(s.text(), /Wachten op fictieve toestemming in je browser\./);
  assert.equal(await s.fire(), 1200);
  assert.equal(s.timers.at(-1).ms, 1200, 'a waiting answer polls again');
  await s.fire();
  assert.deepEqual(s.calls.map((c) => c[0]), ['begin', 'status', 'status']);
  assert.match(s.text(), /Beschikbaar testsaldo: /);
  assert.match(s.text(), /De mockrekening gebruikt een lokaal testkenmerk\./);
  assert.match(s.root.innerHTML, /&lt;b&gt;Huur&lt;\/b&gt;/, 'outside texts are escaped');
  assert.match(s.text(), /Fictieve boeking/);
  assert.match(s.text(), /Reserveringen overgeslagen: 1\./);
  assert.match(s.text(), /Nieuw/);
  assert.match(s.text(), /Bekijk de boekingen en voer de testimport uit\./);
  assert.match(s.text(), /Testimport uitvoeren/);

  await s.click('ais-sandbox-import');
  assert.match(s.text(), /Testimport 1: 2 toegevoegd, 0 al bekend\. 2 boekingen in het tijdelijke overzicht\./);
  assert.match(s.text(), /Al geïmporteerd/);
  assert.match(s.text(), /Import opnieuw testen/);
  await s.click('ais-sandbox-import');
  assert.match(s.text(), /Testimport 2: 0 toegevoegd, 2 al bekend\. 2 boekingen in het tijdelijke overzicht\./);
  assert.equal(s.run('state.bankTransactions.length'), 0, "the household's administration is untouched");
});

test('an account without an interim balance shows its batch without a balance', async () => {
  const s = dialog({ begin: [{ state: 'waiting' }], status: [ready([booked('a', '-12.50')], { balanceCents: null, mockIdentityUsed: false })] });
  await s.click('ais-sandbox-open');
  await s.submit(APP_ID);
  await s.fire();
  assert.doesNotMatch(s.text(), /Enable Banking gaf geen geldig testsaldo/);
  assert.doesNotMatch(s.text(), /Beschikbaar testsaldo/);
  assert.match(s.text(), /Huur/);
  await s.click('ais-sandbox-import');
  assert.match(s.text(), /Testimport 1: 1 toegevoegd, 0 al bekend\. 1 boekingen in het tijdelijke overzicht\./);
});

test('a possible duplicate blocks the test import', async () => {
  const s = dialog({ begin: [{ state: 'waiting' }], status: [ready([booked('a', '-12.50')])] });
  await s.click('ais-sandbox-open');
  s.run(`aisSandbox.run.ledger.bankTransactions = [{ id: 'file-1', date: '2024-03-05', amount: -1250, account: '' }]`);
  await s.submit(APP_ID);
  await s.fire();
  assert.match(s.text(), /Controle nodig/);
  assert.match(s.text(), /Er is een mogelijke overlap\./);
  assert.match(s.root.innerHTML, /id="ais-sandbox-import" disabled/);
});

test('unusable answers become the dialog message', async () => {
  const cases = [
    ['ready with a balance in cents that are no whole number', ready([], { balanceCents: 12.5 }), 'Enable Banking gaf geen geldig testsaldo of importbestand terug.'],
    ['ready with the balance as text', ready([], { balanceCents: '1250' }), 'Enable Banking gaf geen geldig testsaldo of importbestand terug.'],
    ['ready without the balance member', { state: 'ready', mockIdentityUsed: false, batch: ready([]).batch },
      'Enable Banking gaf geen geldig testsaldo of importbestand terug.'],
    ['ready without a batch', { state: 'ready', balanceCents: 5 }, 'Enable Banking gaf geen geldig testsaldo of importbestand terug.'],
    ['idle', { state: 'idle' }, 'Deze sandboxtest is verlopen. Start opnieuw.'],
    ['host error', { state: 'error', message: 'De sandboxaanvraag is gestopt of verlopen.' }, 'De sandboxaanvraag is gestopt of verlopen.'],
    ['rejected', new Error('Het account is ondertussen vergrendeld. Open het opnieuw.'), 'Het account is ondertussen vergrendeld. Open het opnieuw.'],
  ];
  for (const [name, answer, sentence] of cases) {
    const s = dialog({ begin: [{ state: 'waiting' }], status: [answer] });
    await s.click('ais-sandbox-open');
    await s.submit(APP_ID);
    await s.fire();
    assert.ok(s.text().includes(sentence), name);
    assert.match(s.text(), /Kies PEM en open toestemming/, name);
  }
  const refused = dialog({ begin: [new Error('Poort 18848 is al in gebruik. Sluit een eerdere sandboxtest.')] });
  await refused.click('ais-sandbox-open');
  await refused.submit(APP_ID);
  assert.match(refused.text(), /Poort 18848 is al in gebruik\./);
  const odd = dialog({ begin: [{ state: 'idle' }] });
  await odd.click('ais-sandbox-open');
  await odd.submit(APP_ID);
  assert.match(odd.text(), /De sandbox kon niet worden gestart\./);
});

test('closing the dialog while waiting resets the job once and the due poll does nothing', async () => {
  const s = dialog({ begin: [{ state: 'waiting' }], status: [{ state: 'waiting' }] });
  await s.click('ais-sandbox-open');
  await s.submit(APP_ID);
  s.els.get('modal').close();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(s.calls, [['begin', APP_ID], ['reset']]);
  await s.fire();
  assert.deepEqual(s.calls, [['begin', APP_ID], ['reset']]);

  const unused = dialog();
  await unused.click('ais-sandbox-open');
  unused.els.get('modal').close();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(unused.calls, [], 'a dialog that never began resets nothing');
});
