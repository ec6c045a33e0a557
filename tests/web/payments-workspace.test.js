'use strict';
// The payments workspace on the page's own scripts in a small scripted context.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'all-payments-engine.js', 'payment-attention.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['helpers.js', 'render.js', 'attention.js', 'payments-workspace.js'];
const TODAY = '2025-03-15';

function makeContext() {
  const elements = new Map();
  const document = { getElementById: (id) => elements.get(id) || null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const window = { location: { hash: '' }, addEventListener() {}, scrollTo() {} };
  const { run, context } = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window });
  return { run, context, elements };
}

function household(run) {
  const doc = run('Finance.seed()');
  doc.baselineDate = '2025-01-01';
  doc.settings.planStart = '2025-01';
  return doc;
}
function show(ctx, doc, month, from = '', until = '') {
  ctx.context.__doc = doc;
  ctx.run(`state = __doc; selectedMonth = ${JSON.stringify(month)}; paymentsWorkspaceMonth = selectedMonth;
    paymentsDateFrom = ${JSON.stringify(from)}; paymentsDateUntil = ${JSON.stringify(until)}; liquidityForecast = null;`);
  return ctx.run('paymentsWorkspaceData()');
}

test('workspace period and items', async (t) => {
  const ctx = makeContext();
  const { run } = ctx;
  await t.test('a March partial payment on an April bill', () => {
    const doc = household(run);
    doc.invoices.push({ id: 'inv', name: 'Tandarts', amount: 10000, dueDate: '2025-04-10' });
    doc.payments.push({ id: 'p-m1', eventId: 'invoice:inv', date: '2025-03-05', amount: 4000, partial: true, eventPlannedAmount: 10000, eventType: 'invoice', eventDate: '2025-04-10', eventName: 'Tandarts' });
    const march = show(ctx, doc, '2025-03');
    const receipt = march.rows.find((r) => r.id === 'receipt:p-m1');
    assert.ok(receipt, 'the registration is listed in March');
    assert.equal(receipt.eventId, 'invoice:inv');
    assert.equal(receipt.displayDate, '2025-03-05');
    assert.equal(receipt.amount, 4000);
    assert.equal(receipt.remainingAmount, 0);
    assert.equal(receipt.timingLabel, 'Deelbetaling geregistreerd');
    assert.equal(march.rows.some((r) => r.id === 'invoice:inv'), false, 'the April remainder is not a March line');
    assert.equal(run("allPaymentRowCache.get('invoice:inv').remainingAmount"), 6000);
    const april = show(ctx, doc, '2025-04');
    const open = april.rows.find((r) => r.id === 'invoice:inv');
    assert.equal(open.remainingAmount, 6000);
    assert.equal(april.rows.some((r) => r.id === 'receipt:p-m1'), false);
  });
  await t.test('an own period lists only the rows dated inside it', () => {
    const doc = household(run);
    doc.recurring.push({ id: 'a', name: 'Verzekering', kind: 'expense', amount: 3000, frequency: 'monthly', day: 10, startDate: '2025-01-01' },
      { id: 'b', name: 'Telefoon', kind: 'expense', amount: 2000, frequency: 'monthly', day: 20, startDate: '2025-01-01' });
    const r = show(ctx, doc, '2025-01', '2025-01-15', '2025-02-14');
    assert.equal(r.custom, true);
    const dated = JSON.parse(JSON.stringify(r.rows.map((x) => [x.name, x.displayDate])));
    assert.deepEqual(dated, [['Telefoon', '2025-01-20'], ['Verzekering', '2025-02-10']]);
    const endOnly = show(ctx, doc, '2025-01', '', '2025-02-14');
    assert.deepEqual({ ...endOnly.period }, { start: '2025-02-01', end: '2025-02-14', custom: true });
    assert.deepEqual([...endOnly.rows.map((x) => x.displayDate)], ['2025-02-10']);
  });
  await t.test('period refusals leave the document unchanged', () => {
    const doc = household(run);
    const before = JSON.stringify(doc);
    const cases = [
      ['2025-01-01', '2026-01-31', 'Kies een periode van maximaal twaalf maanden.'],
      ['2025-02-10', '2025-02-01', 'Kies een geldige begin- en einddatum.'],
      ['2025-02-30', '', 'Kies een geldige begin- en einddatum.'],
    ];
    for (const [from, until, message] of cases) assert.throws(() => show(ctx, doc, '2025-01', from, until), { message }, from + '..' + until);
    assert.doesNotThrow(() => show(ctx, doc, '2025-01', '2025-01-01', '2025-12-31'));
    assert.equal(JSON.stringify(doc), before);
  });
  await t.test('changing the agenda month clears the own dates', () => {
    show(ctx, household(run), '2025-01', '2025-01-15', '2025-02-14');
    run("selectedMonth = '2025-02'");
    const r = run('paymentsWorkspaceData()');
    assert.equal(r.custom, false);
    assert.equal(run('paymentsDateFrom + paymentsDateUntil'), '');
  });
});

test('workspace filters and status', async (t) => {
  const ctx = makeContext();
  const { run } = ctx;
  const doc = household(run);
  doc.invoices.push({ id: 'later', name: 'Garage <b>', amount: 5000, dueDate: '2025-03-28' });
  doc.recurring.push({ id: 'sal', name: 'Salaris', kind: 'income', amount: 200000, frequency: 'monthly', day: 25, startDate: '2025-01-01' });
  const data = show(ctx, doc, '2025-03');
  const pick = (filter, direction = 'all', kind = 'all', search = '') => {
    ctx.context.__rows = data.rows;
    return run(`paymentsFilter = ${JSON.stringify(filter)}; paymentsDirection = ${JSON.stringify(direction)}; paymentsKind = ${JSON.stringify(kind)};
      paymentsSearch = ${JSON.stringify(search)}; __rows.filter(paymentsMatches).map((r) => r.name)`);
  };
  await t.test('waiting includes open rows dated after today without a forecast', () => {
    assert.deepEqual([...pick('waiting')].sort(), ['Garage <b>', 'Salaris']);
    assert.deepEqual([...pick('all', 'income')], ['Salaris']);
    assert.deepEqual([...pick('all', 'expense')], ['Garage <b>']);
    assert.deepEqual([...pick('all', 'all', 'all', '  GARAGE ')], ['Garage <b>']);
    assert.deepEqual([...pick('paid')], []);
  });
  await t.test('status lines and escaped names', () => {
    const row = data.rows.find((r) => r.name === 'Garage <b>');
    assert.match(run('paymentStatus')(row), /Wachten/);
    const markup = run('paymentRowMarkup')(row);
    assert.match(markup, /Garage &lt;b&gt;/);
    assert.doesNotMatch(markup, /style=/);
  });
  await t.test('dates are shown in Dutch, as everywhere else', () => {
    const moved = household(run);
    moved.invoices.push({ id: 'later', name: 'Garage', amount: 5000, dueDate: '2025-03-28' });
    moved.dateOverrides = [{ eventId: 'invoice:later', date: '2025-03-31' }];
    const row = show(ctx, moved, '2025-03').rows.find((r) => r.name === 'Garage');
    const moment = run('paymentMoment')(row).replace(/<[^>]+>/g, '|');
    assert.match(moment, /\|31 maart 2025\|/);
    assert.match(moment, /\|Oorspronkelijk 28 maart 2025\|/);
    assert.doesNotMatch(moment, /2025-03/);
    show(ctx, doc, '2025-03');
  });
  await t.test('typing in the search box redraws only the list', () => {
    let renders = 0;
    ctx.context.render = () => { renders += 1; };
    const body = { innerHTML: '' };
    ctx.elements.set('payments-body', body);
    run("paymentsFilter = 'all'; paymentsDirection = 'all'; paymentsKind = 'all'");
    const input = { dataset: { paymentsField: 'search' }, value: 'salaris', selectionStart: 7, selectionEnd: 7, focus() {}, setSelectionRange() {} };
    for (const handle of run('shellParts().fieldHandlers.input')) handle({ target: input });
    assert.equal(renders, 0);
    assert.match(body.innerHTML, /1 van 2 posten/);
  });
});

test('workspace rows reach their editors and the plan task cache', async (t) => {
  const ctx = makeContext();
  const { run } = ctx;
  ctx.context.editInvoice = () => {};
  ctx.context.editDebt = () => {};
  const doc = household(run);
  doc.invoices.push({ id: 'open', name: 'Garage', amount: 5000, dueDate: '2025-03-20' },
    { id: 'wait', name: 'Belasting', amount: 8000, dueDate: '2025-03-22' });
  doc.pausedInvoices = ['invoice:wait'];
  doc.debts.push({ id: 'd1', name: 'Lening', balance: 100000, installment: 5000, day: 12, paused: true, startDate: '2025-01-01' });
  const data = show(ctx, doc, '2025-03');
  const markupOf = (name) => run('paymentRowMarkup')(data.rows.find((r) => r.name === name));
  await t.test('open and paused bills and a paused debt', () => {
    assert.match(markupOf('Garage'), /data-action="edit-invoice" data-id="open">Prioriteit wijzigen</);
    assert.match(markupOf('Belasting'), /data-action="edit-invoice" data-id="wait">Rekening aanpassen</);
    const debt = data.rows.find((r) => r.debtId === 'd1');
    assert.ok(debt, 'the paused debt is listed');
    assert.equal(debt.paused, true);
    assert.match(run('paymentRowMarkup')(debt), /data-action="edit-debt" data-id="d1">Pauze aanpassen</);
  });
  await t.test('a bill whose invoice was removed offers no editor', () => {
    const row = Object.assign({}, data.rows.find((r) => r.name === 'Garage'), { id: 'invoice:gone' });
    assert.doesNotMatch(run('paymentRowMarkup')(row), /edit-invoice/);
  });
  await t.test('rows with a plan row land in the task cache', () => {
    const withPlan = household(run);
    withPlan.debts.push({ id: 'd2', name: 'Krediet', balance: 60000, installment: 5000, day: 12, startDate: '2025-01-01' });
    run('globalThis.planTaskCache = new Map()');
    const shown = show(ctx, withPlan, '2025-03');
    const planned = shown.canonicalRows.filter((r) => r.planRow);
    assert.ok(planned.length > 0, 'the debt term carries its plan row');
    for (const r of planned) {
      const task = run('planTaskCache').get(r.planRow.id);
      assert.ok(task, r.planRow.id);
      assert.equal(task.debtId, 'd2');
      assert.ok('cash' in task);
    }
  });
});

test('attention page', async (t) => {
  const ctx = makeContext();
  const { run } = ctx;
  const doc = household(run);
  doc.invoices.push({ id: 'inv', name: 'Tandarts <i>', amount: 10000, dueDate: '2025-03-05' });
  doc.payments.push({ id: 'p-a1', eventId: 'invoice:inv', date: '2025-03-02', amount: 4000, partial: true, eventPlannedAmount: 10000, eventType: 'invoice', eventDate: '2025-03-05' });
  show(ctx, doc, '2025-03');
  run('allPaymentRowCache = new Map()');
  const html = run('attentionView()');
  await t.test('lists the row with its reasons and fills both caches', () => {
    assert.match(html, /Tandarts &lt;i&gt;/);
    assert.match(html, /Deels betaald.*Betaalmoment verstreken.*Saldo controleren/s);
    assert.match(html, /Tekort nog onbekend/);
    assert.match(html, /1 van 1 open post · maart 2025/);
    assert.match(html, /Oorspronkelijk: 5 maart 2025/);
    assert.doesNotMatch(html, /\d{4}-\d\d-\d\d</);
    assert.doesNotMatch(html, /style=/);
    assert.equal(run("attentionCache.get('invoice:inv').remainingAmount"), 6000);
    assert.equal(run("allPaymentRowCache.has('invoice:inv')"), true);
  });
  await t.test('a row that no longer needs attention refuses its action', () => {
    assert.throws(() => run("currentAttentionRow('invoice:gone')"), { message: 'Deze post vraagt niet meer om dezelfde actie. Ververs het overzicht.' });
  });
  await t.test('the reason filter narrows the list', () => {
    run("attentionReason = 'unfunded'");
    assert.match(run('attentionView()'), /Geen posten bij deze filters/);
    run("attentionReason = 'all'");
  });
  await t.test('typing in the search box redraws only the list', () => {
    let renders = 0;
    ctx.context.render = () => { renders += 1; };
    run('attentionView()');
    const list = { innerHTML: '' };
    ctx.elements.set('attention-list', list);
    const input = { dataset: { attentionField: 'search' }, value: 'garage' };
    for (const handle of run('shellParts().fieldHandlers.input')) handle({ target: input });
    assert.equal(renders, 0);
    assert.match(list.innerHTML, /0 van 1 open post · /);
    input.value = 'tandarts';
    for (const handle of run('shellParts().fieldHandlers.input')) handle({ target: input });
    assert.match(list.innerHTML, /1 van 1 open post · /);
    run("attentionSearch = ''");
  });
});
