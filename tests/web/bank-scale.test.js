'use strict';
// Bank rows at the scale of a household after some years (bench/households.mjs): recognition and
// the kept register give what the straightforward forms give, at once and in steps; a refused
// registration inside a run leaves nothing behind; and the page recognises silently in steps after
// a start, committing once onto the document it started from.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC, scriptedPage } = require('./load.js');

const TODAY = '2026-06-15';
const ENGINES = ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-balance-engine.js', 'bank-account-icons.js',
  'bank-insights-engine.js', 'bank-import-engine.js', 'bank-recognition-engine.js', 'bank-plan-suggestions-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'store-engine.js'];
const REFERENCE = path.join(__dirname, 'fixtures', 'bank-matching-reference.js');

const generated = new Map();
async function household(size) {
  if (!generated.has(size)) {
    const { household: make } = await import('../../bench/households.mjs');
    generated.set(size, make(size, { today: TODAY }));
  }
  return generated.get(size);
}

function engines() {
  const page = scriptedPage({ engines: ENGINES, today: TODAY, globals: { performance } });
  vm.runInContext(fs.readFileSync(REFERENCE, 'utf8'), page.context, { filename: REFERENCE });
  const g = page.context;
  return g;
}

// A value of the engines' context as plain data of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));

// A result in a form that compares: payments named by their place, not by their random ids.
function canonical(result) {
  const s = JSON.parse(JSON.stringify(result.state));
  const ids = new Map((s.payments || []).map((p, i) => [p.id, `#${i}`]));
  const named = (id) => (ids.has(id) ? ids.get(id) : id);
  for (const p of s.payments || []) p.id = named(p.id);
  for (const b of s.bankTransactions || []) if (b.reconciliation) b.reconciliation.paymentId = named(b.reconciliation.paymentId);
  const snapshot = s.settings && s.settings.cashSnapshot;
  if (snapshot) snapshot.includedPaymentIds = snapshot.includedPaymentIds.map(named);
  const counts = ['classified', 'linked', 'corrected', 'review', 'transfers'].map((k) => result[k]);
  return { s, counts, errors: result.errors || [] };
}

function sameResult(actual, expected, what, { counts = true } = {}) {
  const a = canonical(actual);
  const e = canonical(expected);
  if (counts) assert.deepEqual(a.counts, e.counts, `${what}: the counts`);
  assert.deepEqual(a.errors, e.errors, `${what}: the errors`);
  assert.equal(a.s.payments.length, e.s.payments.length, `${what}: the payments`);
  a.s.bankTransactions.forEach((row, i) => assert.deepEqual(row, e.s.bankTransactions[i], `${what}: row ${row.id}`));
  assert.deepEqual(a.s, e.s, `${what}: the document`);
}

// The steps run to their end with this budget per call; answers the result and the number of calls.
function inSteps(job, budget) {
  let calls = 0;
  while (!job.run(budget)) calls += 1;
  return { result: job.result, calls };
}

test('recognition of a generated household gives what the straightforward matching gives', async (t) => {
  const small = await household('small');
  const g = engines();
  const doc = g.Store.validate(small);
  const reference = (d) => g.Finance.withSharedIndex(() => g.BankMatchingReference.recognize(d, g.Finance, {}));

  let first;
  await t.test('the first run over new rows, at once and in steps', () => {
    first = g.BankRecognition.recognize(doc, g.Finance, {});
    sameResult(first, reference(doc), 'first run');
    assert.ok(first.linked > 40 && first.review > 300, `a run that links and leaves rows for review: ${first.linked}, ${first.review}`);
    assert.ok(first.state.payments.length > doc.payments.length, 'and registers the payments of rows nobody registered yet');
    const steps = inSteps(g.BankRecognition.recognizeSteps(doc, g.Finance, {}), 0);
    assert.ok(steps.calls > 100, `one piece per call: ${steps.calls}`);
    sameResult(steps.result, first, 'first run in steps');
  });

  await t.test('the next run over the stored result: the same links and reviews, and nothing changed', () => {
    const stored = g.Store.validate(first.state);
    const next = g.BankRecognition.recognize(stored, g.Finance, {});
    // The stored form keeps a classification's members in another order; that is no change.
    assert.deepEqual([next.classified, next.linked, next.corrected, next.review], [0, 0, 0, first.review]);
    assert.equal(g.BankRecognition.summarize(stored, g.Finance, { asOf: TODAY }).changed, false, 'nothing to save');
  });

  await t.test('an automatic link that proves to be a transfer is taken back with its payment', () => {
    const linked = plain(g.Store.validate(first.state));
    const row = linked.bankTransactions.find((r) => r.reconciliation && r.reconciliation.createdPayment && r.amount < 0);
    row.contraAccount = 'NL44INGB0007654321';
    const doc2 = g.Store.validate(linked);
    const result = g.BankRecognition.recognize(doc2, g.Finance, {});
    sameResult(result, reference(doc2), 'correction', { counts: false });
    assert.equal(result.corrected, 1);
    assert.equal(result.state.payments.length, doc2.payments.length - 1);
    sameResult(inSteps(g.BankRecognition.recognizeSteps(doc2, g.Finance, {}), 0).result, result, 'correction in steps');
  });
});

test('proposals for rows of the large household give what the straightforward matching gives', async () => {
  const medium = await household('medium');
  const g = engines();
  // The last year's registrations: every row still meets thousands of payments and events.
  const recent = plain(medium);
  recent.payments = recent.payments.filter((p) => p.date >= '2025-06-15');
  const big = g.Store.validate(recent);
  const rows = big.bankTransactions;
  const sample = [0, 1, 2, 3, 5, 8, 13, 21, 34, 55].map((k) => rows[rows.length - 1 - ((k * 997) % 3000)])
    .concat(rows.filter((r) => r.date >= '2026-06-05').slice(0, 4));
  let offered = 0;
  for (const row of sample) {
    const expected = g.Finance.withSharedIndex(() => g.BankMatchingReference.suggestMatches(big, row.id, g.Finance));
    offered += expected.length;
    assert.deepEqual(g.BankImport.suggestMatches(big, row.id, g.Finance), expected, `proposals of ${row.id}`);
  }
  assert.ok(offered > 5, `the sample meets proposals: ${offered}`);
});

test('a registration refused inside a run leaves no payment behind', async () => {
  const small = await household('small');
  const g = engines();
  const doc = g.Store.validate(small);
  const before = g.BankRecognition.recognize(doc, g.Finance, {});
  const created = before.state.payments.length - doc.payments.length;
  assert.ok(created > 0, 'the run registers payments');
  // A finance engine whose registrations are written and then refused.
  const refusing = Object.assign({}, g.Finance, {
    recordPayment(d, ...rest) { g.Finance.recordPayment(d, ...rest); throw new Error('Registratie geweigerd.'); },
    recordPartialPayment(d, ...rest) { g.Finance.recordPartialPayment(d, ...rest); throw new Error('Registratie geweigerd.'); },
  });
  const result = g.BankRecognition.recognize(doc, refusing, {});
  assert.equal(result.state.payments.length, doc.payments.length, 'no payment of a refused registration stays');
  assert.equal(result.linked, before.linked - created);
  assert.equal(result.errors.length, created);
  assert.ok(result.errors.every((e) => e.message === 'Registratie geweigerd.'));
  assert.equal(JSON.stringify(result.state.dateOverrides), JSON.stringify(doc.dateOverrides));
  for (const e of result.errors) assert.equal(result.state.bankTransactions.find((r) => r.id === e.transactionId).reconciliation, undefined);
});

test('a kept register classifies and selects as a fresh annotation', async () => {
  const small = await household('small');
  const g = engines();
  let doc = g.Store.validate(g.BankRecognition.recognize(g.Store.validate(small), g.Finance, {}).state);
  let register = g.BankInsights.register(doc);
  const rows = () => doc.bankTransactions;
  const shop = rows().find((r) => r.counterparty === 'Bol.com' && r.amount < 0);
  const open = rows().find((r) => !r.reconciliation && r.amount < 0 && r.counterparty.startsWith('Albert'));
  const linked = rows().find((r) => r.reconciliation && r.reconciliation.createdPayment === false);
  const changes = [
    ['a remembered classification', (d) => g.BankInsights.manualClassify(d, shop.id, { category: 'Winkelen', expensePot: 'shopping' }, { remember: true }).state],
    ['a statement with new rows', (d) => g.BankImport.importTransactions(d, [
      { date: '2026-06-14', amount: -2450, counterparty: 'Bol.com', description: 'Bestelling 88' },
      { date: '2026-06-14', amount: -1999, counterparty: 'Albert Heijn 1403', description: 'Pasbetaling' }], { fileName: 'juni.csv' }).state],
    ['a renamed fixed cost', (d) => { const c = JSON.parse(JSON.stringify(d)); c.recurring[1].name = 'Energie Vattenfall'; return c; }],
    ['a row unlinked', (d) => g.BankImport.unlinkTransaction(d, linked.id).state],
    ['a row classified by hand', (d) => g.BankInsights.manualClassify(d, open.id, { category: 'Cadeaus', expensePot: 'gifts' }).state],
  ];
  const filters = [{}, { search: 'bol' }, { status: 'open' }, { status: 'unrecognized', direction: 'out' }, { category: 'Winkelen' },
    { account: 'NL44INGB0007654321' }, { direction: 'transfer', search: 'spaar' }];
  for (const [what, change] of changes) {
    doc = g.Store.validate(change(doc));
    register = g.BankInsights.register(doc, register);
    const fresh = g.BankInsights.annotate(doc).bankTransactions.map((r) => r.classification);
    assert.deepEqual(plain(register.rows().map((r) => r.classification)), plain(fresh), `${what}: the classifications`);
    for (const f of filters) {
      assert.deepEqual(plain(register.select(f, g.Finance)), plain(g.BankInsights.select(plain(doc), f, g.Finance)),
        `${what}: select ${JSON.stringify(f)}`);
    }
  }
});

// ---- the page ---------------------------------------------------------------------------------

const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js', 'bank-register.js',
  'bank-dialogs.js', 'bank-recognition-page.js'];

// A page whose timers wait in a queue the test runs, with a storage behind a scripted bridge.
function timedPage() {
  let clock = 0;
  const timers = [];
  const storage = new Map();
  const element = (id) => ({ id, textContent: '', innerHTML: '', dataset: {}, style: {}, classList: { add() {}, remove() {} },
    setAttribute() {}, getAttribute: () => null, querySelector: () => null, querySelectorAll: () => [], insertAdjacentHTML() {} });
  const els = new Map(['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'bank-search'].map((id) => [id, element(id)]));
  const document = { getElementById: (id) => els.get(id) || null, querySelector: () => null, querySelectorAll: () => [],
    addEventListener() {}, documentElement: { dataset: {} }, activeElement: null };
  const desktop = {
    isChild: false, isNative: true, canWrite: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
  };
  const page = scriptedPage({
    engines: ENGINES, app: APP, today: TODAY,
    document,
    window: { location: { hash: '#overzicht', reload() {} }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop },
    // A clock that moves with each reading, so the steps a time budget allows do not depend on
    // how fast the machine is.
    globals: { performance: { now: () => (clock += 5) }, setTimeout: (fn) => { timers.push(fn); return timers.length; }, clearTimeout: () => {} },
  });
  page.timers = timers;
  page.storage = storage;
  page.els = els;
  page.document = document;
  page.saves = () => [...storage.keys()].length;
  // Runs queued timers until none is left; answers how many ran.
  page.drain = (limit = 100000) => {
    let n = 0;
    while (timers.length && n < limit) { timers.shift()(); n += 1; }
    return n;
  };
  return page;
}

test('after a start the page recognises silently in steps and commits once', async (t) => {
  const small = await household('small');

  await t.test('the start returns at once; the steps link the rows and save the outcome', () => {
    const page = timedPage();
    const doc = page.run('Store.validate')(small);
    page.set('state', doc);
    assert.equal(page.run('autoRecognizeBank({ silent: true })'), true);
    assert.equal(page.run('state'), doc, 'nothing was recognised before the start returned');
    assert.equal(page.run('bankRecognitionBusy()'), true);
    assert.equal(page.saves(), 0);
    const steps = page.drain();
    assert.ok(steps > 5, `it ran in steps: ${steps}`);
    assert.equal(page.run('bankRecognitionBusy()'), false);
    const expected = page.run('BankRecognition.summarize')(doc, page.run('Finance'), { asOf: TODAY });
    const committed = JSON.parse(JSON.stringify(page.run('state')));
    delete committed.savedAt;
    sameResult({ state: committed }, { state: page.run('Store.validate')(expected.state) }, 'committed');
    const stored = JSON.parse(page.storage.get('zantorilek.public.proef.v1'));
    assert.equal(stored.bankTransactions.filter((r) => r.reconciliation).length, expected.state.bankTransactions.filter((r) => r.reconciliation).length);
    // The bank page draws from the register the steps kept: nothing is classified again.
    assert.equal(page.run('bankKeptAnnotated() !== null'), true);
  });

  await t.test('the bank page opened meanwhile takes the register the steps were making', () => {
    const page = timedPage();
    page.set('state', page.run('Store.validate')(small));
    page.run('autoRecognizeBank({ silent: true })');
    page.timers.shift()();
    assert.equal(page.run('bankBackground.registerSteps !== null'), true, 'the register is still being made');
    page.run(`view = 'bank'; render()`);
    assert.equal(page.run('bankBackground.registerSteps'), null, 'the page finished it');
    page.drain();
    assert.equal(page.run('bankRecognitionBusy()'), false);
    assert.ok(page.run('state.bankTransactions.some((r) => r.reconciliation && r.reconciliation.automatic)'));
  });

  await t.test('a change in between starts it again on the new document', () => {
    const page = timedPage();
    const doc = page.run('Store.validate')(small);
    page.set('state', doc);
    page.run('autoRecognizeBank({ silent: true })');
    for (let i = 0; i < 3; i += 1) page.timers.shift()();
    const changed = JSON.parse(JSON.stringify(doc));
    changed.settings.householdName = 'Huishouden Jansen-de Wit';
    page.set('state', page.run('Store.validate')(changed));
    page.drain();
    assert.equal(page.run('state.settings.householdName'), 'Huishouden Jansen-de Wit', 'the change stays');
    assert.ok(page.run('state.bankTransactions.some((r) => r.reconciliation && r.reconciliation.automatic)'), 'and the rows are recognised');
  });

  await t.test('a page field being filled in is not drawn over; without one the page shows the outcome', () => {
    for (const typing of [true, false]) {
      const page = timedPage();
      page.set('state', page.run('Store.validate')(small));
      const field = { tagName: 'INPUT', value: 'half getypt' };
      const body = page.els.get('page');
      body.contains = (el) => el === field;
      page.document.activeElement = typing ? field : null;
      page.run('autoRecognizeBank({ silent: true })');
      body.innerHTML = '<form data-form="budget">…</form>';
      page.drain();
      assert.ok(page.run('state.bankTransactions.some((r) => r.reconciliation && r.reconciliation.automatic)'), 'the outcome is committed');
      assert.equal(body.innerHTML === '<form data-form="budget">…</form>', typing, typing ? 'the form stays' : 'the page is drawn');
    }
  });

  await t.test('another window that changed the data stops it without a commit', () => {
    const page = timedPage();
    const doc = page.run('Store.validate')(small);
    page.set('state', doc);
    page.run('autoRecognizeBank({ silent: true })');
    page.timers.shift()();
    page.run('externalChange = true');
    page.drain();
    assert.equal(page.run('state'), doc);
    assert.equal(page.saves(), 0);
    assert.equal(page.run('bankRecognitionBusy()'), false);
  });
});

test('the page drawn again under the search field keeps what was typed there', async () => {
  const small = await household('small');
  const page = timedPage();
  page.set('state', page.run('Store.validate')(small));
  page.run(`view = 'bank'; render()`);
  // Typing that the field has not applied yet (it waits for a pause), then a commit draws the page.
  const input = page.els.get('bank-search');
  const calls = [];
  Object.assign(input, { value: 'albert', selectionStart: 3, selectionEnd: 6, focus() { calls.push('focus'); }, setSelectionRange(a, b) { calls.push([a, b]); } });
  page.document.activeElement = input;
  page.run('render()');
  assert.equal(page.run('bankPage.search'), 'albert', 'the typed text is the search now');
  assert.match(page.els.get('page').innerHTML, /value="albert"/);
  assert.deepEqual(calls, ['focus', [3, 6]], 'the field keeps the focus and the caret');
  const shown = page.run('bankSelectionMemo.result.rows');
  assert.ok(shown.length > 0 && shown.every((r) => /albert/i.test(r.counterparty + ' ' + r.description)));
});
