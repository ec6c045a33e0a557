'use strict';
// The overview model on fixture documents, the layout record and the chart geometry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, SRC } = require('./load.js');
const { validDocument } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-balance-engine.js', 'engines/dashboard-overview.js');
const { DashboardOverview, Finance, BankBalance } = globalThis;

const T = '2024-01-23';
const ACCOUNT = 'NL91ABNA0417164300';

// A trustworthy audit: snapshot, audit and forecast agree on one living account of 1500,00.
function audited() {
  const doc = validDocument();
  doc.settings.cashSnapshot = { date: T, balance: 150000, reservedRent: 0, rentMonth: null, includedPaymentIds: [], reservedLiving: 150000, reservedBills: [] };
  doc.settings.bankBalanceSync.asOf = T;
  doc.payments = doc.payments.filter((p) => p.date < T);
  doc.bankTransactions = [];
  return doc;
}
const forecast = (over = {}) => Object.assign({
  known: true, asOf: T, balanceNow: 150000, reservedLiving: 150000, reservedRent: 0, reservedBillsTotal: 0, freeNow: 0,
  currentCashKnown: true, requiresRefresh: false, rows: [], incomes: [],
}, over);
const build = (doc, f = forecast(), rows = []) => DashboardOverview.build(doc, f, { today: T, month: '2024-01' }, Finance, BankBalance, rows);

test('the living overview is dated only when every audit check holds', () => {
  const cases = [
    ['all checks hold', () => {}, 'dated'],
    ['account balance differs from the snapshot', (d) => { d.settings.bankBalanceSync.accounts[0].balanceCents = 140000; }, 'unconfirmed'],
    ['audit date after today', (d) => { d.settings.bankBalanceSync.asOf = '2024-01-24'; d.settings.cashSnapshot.date = '2024-01-24'; }, 'unconfirmed'],
    ['audit date not the snapshot date', (d) => { d.settings.bankBalanceSync.asOf = '2024-01-22'; }, 'unconfirmed'],
    ['audit total not the snapshot balance', (d) => { d.settings.bankBalanceSync.balanceCents = 1; }, 'unconfirmed'],
    ['no snapshot', (d) => { delete d.settings.cashSnapshot; }, 'unconfirmed'],
    ['a repeated account number', (d) => {
      const a = d.settings.bankBalanceSync.accounts;
      a[0].balanceCents = 75000; a.push(Object.assign({}, a[0], { uid: 'acc-2', account: 'nl91 abna 0417 1643 00' }));
    }, 'unconfirmed'],
    ['a registration after the snapshot not included', (d) => {
      d.payments.push({ id: 'p-late', eventId: 'invoice:dentist', date: T, amount: 100, eventType: 'invoice' });
    }, 'unconfirmed'],
    ['the same registration included', (d) => {
      d.payments.push({ id: 'p-late', eventId: 'invoice:dentist', date: T, amount: 100, eventType: 'invoice' });
      d.settings.cashSnapshot.includedPaymentIds = ['p-late'];
    }, 'dated'],
    ['a bank row imported after the sync, not in the audit', (d) => {
      d.bankTransactions.push({ id: 'b-9', date: T, amount: -100, account: ACCOUNT, importedAt: '2024-01-24T10:00:00.000Z' });
    }, 'unconfirmed'],
    ['a bank row imported before the sync', (d) => {
      d.bankTransactions.push({ id: 'b-9', date: T, amount: -100, account: ACCOUNT, importedAt: '2024-01-01T10:00:00.000Z' });
    }, 'dated'],
    ['no living account', (d) => { d.settings.bankAccountRoles = [{ account: ACCOUNT, role: 'general' }]; }, 'manual'],
  ];
  for (const [name, change, status] of cases) {
    const doc = audited();
    change(doc);
    const model = build(doc);
    assert.equal(model.living.accountStatus, status, name);
    const account = model.living.accounts[0];
    if (status === 'dated') assert.equal(account.balance, 150000, name);
    if (status === 'unconfirmed') assert.equal(account && 'balance' in account, false, `${name}: balance hidden`);
  }
  const f = forecast({ balanceNow: 149000 });
  assert.equal(build(audited(), f).living.accountStatus, 'unconfirmed', 'forecast balance differs from the snapshot');
  assert.equal(build(audited(), forecast({ reservedLiving: 100000 })).living.accountStatus, 'unconfirmed', 'living balances differ from protected living');
});

test('current money: unconfirmed cash hides the available amount but keeps the total', () => {
  const m = build(audited(), forecast({ currentCashKnown: false, freeNow: 5000, balanceNow: 150000, reservedLiving: 100000 }));
  assert.equal(m.current.total, 150000);
  assert.equal(m.current.available, null);
  assert.equal(m.current.otherProtected, null);
  assert.equal(m.current.needsRefresh, true);
  const k = build(audited(), forecast({ balanceNow: 150000, reservedLiving: 100000, reservedRent: 20000, reservedBillsTotal: 5000, freeNow: 15000 }));
  assert.equal(k.current.otherProtected, 10000);
  const unknown = DashboardOverview.build(audited(), { known: false }, { today: T, month: '2024-01' }, Finance, BankBalance, []);
  assert.equal(unknown.current.total, null);
  assert.equal(unknown.living.amount, null);
  assert.equal(build(audited(), forecast({ balanceNow: -2500 })).current.deficit, 2500);
});

test('rows: groups, order, attention reasons and month categories', () => {
  const row = (id, kind, date, amount, extra = {}) => Object.assign({ id, kind, name: id, amount, displayDate: date }, extra);
  const rows = [
    row('b', 'fixed', T, 1000, { funding: { sequence: 2 } }),
    row('a', 'fixed', T, 2000, { funding: { sequence: 1 } }),
    row('a', 'fixed', T, 9999),
    row('late', 'invoice', '2024-01-20', 500),
    row('wk', 'extra', '2024-01-30', 700),
    row('far', 'living', '2024-01-31', 800),
    row('nodate', 'installment', 'not-a-date', 300),
    row('paid', 'fixed', T, 100, { paid: true }),
    row('inc', 'income', T, 100),
    row('frac', 'fixed', T, 1.5),
    row('contact', 'fixed', '2024-01-25', 400, { cashRow: { requiresContact: true, scheduledDate: '2024-01-25' } }),
  ];
  const m = build(audited(), forecast(), rows);
  assert.deepEqual(m.today.rows.map((r) => r.id), ['a', 'b']);
  assert.equal(m.today.total, 3000);
  assert.deepEqual(m.week.rows.map((r) => r.id), ['contact', 'wk']);
  assert.equal(m.week.extra, 700);
  assert.equal(m.week.required, 400);
  assert.deepEqual([m.week.from, m.week.until], ['2024-01-24', '2024-01-30']);
  const reasons = Object.fromEntries(m.attention.rows.map((r) => [r.id, r.reasons]));
  assert.deepEqual(reasons, { late: ['past-planned-date'], contact: ['contact'], nodate: ['unfunded'] });
  assert.deepEqual(m.nextLiving && [m.nextLiving.date, m.nextLiving.amount], ['2024-01-31', 800]);
  const cats = m.monthly.categories;
  assert.equal(cats.fixed.open, 3400);
  assert.equal(cats.extra.open, 700);
  assert.equal(cats.terms.open, 0, 'a row without a date is in no month');
  // The fixture's registrations up to today: salary income on 2024-01-25 lies after T.
  assert.equal(m.monthly.incomeReceived, 0);
  assert.equal(m.monthly.outflowOpen, m.monthly.plannedOutflows);
  assert.throws(() => DashboardOverview.build(audited(), null, { today: '2024-02-30', month: '2024-02' }, Finance, BankBalance, []),
    { message: 'Kies een geldige datum en maand voor het overzicht.' });
  assert.throws(() => DashboardOverview.build(audited(), null, { today: T, month: '2024-13' }, Finance, BankBalance, []),
    { message: 'Kies een geldige datum en maand voor het overzicht.' });
});

test('budgets follow the facility switches and debts are summed by pause', () => {
  const doc = validDocument();
  doc.settings.livingFacilities = { groceries: true, transport: false, smoking: false };
  doc.debts.push({ id: 'held', name: 'Gepauzeerd', notes: '', balance: 30000, installment: 0, day: 1, timing: 'exact', paused: true });
  const m = DashboardOverview.build(doc, null, { today: '2024-02-07', month: '2024-02' }, Finance, BankBalance, []);
  const ids = m.budgets.map((b) => b.sourceId);
  assert.equal(ids.includes('fuel'), false, 'transport switched off');
  for (const b of m.budgets) assert.equal(b.remaining, Math.max(0, b.scheduled - b.paid), b.sourceId);
  assert.equal(m.debt.paused, 30000);
  assert.equal(m.debt.total, m.debt.active + m.debt.paused);
  assert.equal(m.debt.count, 2);
});

// The app scripts in a small context: layout record and chart geometry.
function appContext() {
  const storage = new Map();
  const document = { getElementById: () => null, querySelector: () => null, querySelectorAll: () => [], addEventListener() {}, documentElement: { dataset: {} } };
  const window = { location: { hash: '' }, addEventListener() {}, ZantDesktop: { storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)) } } };
  const context = vm.createContext({ window, document, console, structuredClone, Intl });
  context.globalThis = context;
  for (const f of ['finance-engine.js', 'dashboard-overview.js']) vm.runInContext(fs.readFileSync(path.join(SRC, 'engines', f), 'utf8'), context);
  const app = ['helpers.js', 'render.js', 'charts.js', 'dashboard.js'].map((f) => fs.readFileSync(path.join(SRC, 'app', f), 'utf8')).join('\n');
  vm.runInContext(`'use strict';\n${app}\n;globalThis.__run = (c) => eval(c);`, context);
  return { run: (code) => context.__run(code), storage, context };
}

test('layout normalisation', () => {
  const p = appContext();
  const norm = (input) => JSON.parse(JSON.stringify(p.context.normalizeDashboardLayout(input)));
  const fresh = norm(null);
  assert.deepEqual(fresh.order, ['cash', 'today', 'budget', 'monthly', 'debts', 'summary', 'bank-activity', 'rent', 'open', 'plan', 'invoices']);
  assert.deepEqual(fresh.hidden, ['summary', 'bank-activity', 'rent', 'open', 'plan', 'invoices']);
  const older = { order: ['today', 'summary', 'bank-activity', 'cash', 'rent', 'monthly', 'open', 'debts', 'plan', 'invoices'], hidden: [] };
  assert.deepEqual(norm(older), fresh, 'older default without widths');
  assert.deepEqual(norm(Object.assign({}, older, { widths: { today: 2, cash: 2, rent: 1 } })), fresh, 'older default with its widths');
  const changedOld = norm(Object.assign({}, older, { widths: { rent: 2 } }));
  assert.equal(changedOld.order[0], 'today', 'a changed older layout is kept');
  assert.deepEqual(changedOld.hidden, []);
  const messy = norm({ order: ['nope', 'rent', 'cash', 'rent', '__proto__'], hidden: ['rent', 'rent', 'ghost'], widths: { rent: 2, cash: 3, ghost: 1 } });
  assert.deepEqual(messy.order, ['rent', 'cash', 'today', 'budget', 'monthly', 'debts', 'summary', 'bank-activity', 'open', 'plan', 'invoices']);
  assert.deepEqual(messy.hidden, ['rent']);
  assert.equal(messy.widths.rent, 2);
  assert.equal(messy.widths.cash, 2, 'an invalid width falls back to the default');
  assert.equal(messy.widths.budget, 1);
  assert.equal('ghost' in messy.widths, false);
});

test('layout loading: unreadable and oversized texts fall back with the warning', () => {
  const p = appContext();
  const key = 'zantorilek.public.proef.dashboard-layout.v1';
  const cases = [
    ['not JSON', '{oops', true],
    ['over 6000 characters', JSON.stringify({ order: ['rent'], hidden: [], pad: 'x'.repeat(6000) }), true],
    ['a valid record', JSON.stringify({ order: ['rent'], hidden: [] }), false],
  ];
  for (const [name, text, warned] of cases) {
    p.storage.set(key, text);
    p.run('loadDashboardLayout()');
    assert.equal(p.run('dashboardLayoutWarning'), warned ? 'Je indeling kon niet worden gelezen. Je kunt hieronder een nieuwe indeling kiezen.' : '', name);
    assert.equal(p.run('dashboardLayoutPreference.order[0]'), warned ? 'cash' : 'rent', name);
  }
  p.context.window.ZantDesktop.storage.setItem = () => { throw new Error('vol'); };
  p.run('saveDashboardLayout()');
  assert.equal(p.run('dashboardLayoutWarning'), 'Deze indeling geldt nu voor dit venster. Je browser kan de keuze niet bewaren.');
});

test('chart values, percent texts and geometry', () => {
  const p = appContext();
  const c = p.context;
  for (const [value, max, expected] of [['50%', 100, 0], ['250', 100, 100], [' 12.5 ', 100, 12.5], ['', 100, 0], [-5, 400, 0],
    [NaN, 400, 0], ['1e2', 400, 100], ['9'.repeat(81), 1000, 0], [700, 400, 400]]) {
    assert.equal(c.financeChartClamp(value, max), expected, `${JSON.stringify(value)} up to ${max}`);
  }
  for (const [value, text] of [[0.05, '<0,1%'], [99.95, '>99,9%'], [0, '0%'], [100, '100%'], [12.34, '12,3%']]) {
    assert.equal(c.financeChartPercentText(value), text, String(value));
  }
  const month = (i) => c.Finance.shiftMonth('2025-01', i);
  const plan = (n) => ({ initialDebt: n * 10000, schedule: Array.from({ length: n }, (_, i) => ({ month: month(i), minimum: 5000, extra: 5000, actual: 0, totalPayments: 10000, closingDebt: (n - i - 1) * 10000 })) });
  const g30 = c.repaymentCourseGeometry(plan(30));
  assert.equal(g30.points.length, 31);
  assert.equal(g30.radius, 2.5);
  assert.equal(g30.step, 8);
  assert.deepEqual([...g30.labels.map((l) => l.index)], [0, 8, 16, 24, 30]);
  assert.deepEqual([...g30.labels.map((l) => l.anchor)], ['start', 'middle', 'middle', 'middle', 'end']);
  assert.equal(g30.points[0].y, 24);
  assert.equal(g30.points[30].x, 737);
  assert.equal(g30.points[30].y, 213);
  const markup = c.repaymentProgressChart(plan(30));
  assert.equal((markup.match(/class="fc-dot"/g) || []).length, 31);
  assert.equal((markup.match(/class="fc-month"/g) || []).length, 12);
  assert.match(markup, /De lijn toont het hele voorstel/);
  const g1 = c.repaymentCourseGeometry(plan(1));
  assert.equal(g1.points.length, 2);
  assert.equal(g1.radius, 4);
  assert.match(c.repaymentProgressChart({ initialDebt: 0, schedule: [] }), /Nog geen aflossingsperiode om te tonen\./);
});

test('donut: zero slices draw only the track, a "Ruimte" slice stays in the legend', () => {
  const c = appContext().context;
  const empty = c.financeDonut([{ label: 'Vaste lasten', value: 0 }, { label: 'Ruimte over', value: 0 }], 0, 0);
  assert.equal((empty.match(/class="fc-arc"/g) || []).length, 0);
  assert.match(empty, /fc-track/);
  assert.equal((empty.match(/<li>/g) || []).length, 1);
  assert.match(empty, /Ruimte over/);
  const two = c.financeDonut([{ label: 'A', value: 300 }, { label: '<B>', value: 100 }], 0, 5000, { centerLabel: 'Midden' });
  const dashes = [...two.matchAll(/data-fc-dash="([\d.]+)"/g)].map((m) => Number(m[1]));
  const circ = 2 * Math.PI * 72;
  assert.ok(Math.abs(dashes[0] - circ * 0.75) < 0.01 && Math.abs(dashes[1] - circ * 0.25) < 0.01, String(dashes));
  assert.match(two, /data-fc-delay="55"/);
  assert.match(two, /&lt;B&gt;/);
  assert.doesNotMatch(two, /style=/);
});

test('debt progress: repaid above the opening shows 100%', () => {
  const p = appContext();
  const doc = validDocument();
  doc.debts = [{ id: 'loan', name: 'Lening', notes: '', balance: 10000, installment: 5000, day: 15, timing: 'exact' },
    { id: 'none', name: 'Nul', notes: '', balance: 0, installment: 0, day: 1, timing: 'exact' }];
  doc.payments = [{ id: 'p-1', eventId: 'debt:loan:2024-02', date: '2024-02-15', amount: 15000, eventType: 'debt', debtId: 'loan' }];
  p.context.__doc = doc;
  const f = p.run('debtProgressFigures(__doc)');
  const loan = f.rows.find((r) => r.id === 'loan');
  assert.equal(loan.paid, 10000);
  assert.equal(loan.progress, 100);
  assert.equal(f.rows.find((r) => r.id === 'none').progress, 0);
  p.run('state = __doc');
  const markup = p.run('debtProgressChart()');
  assert.match(markup, /data-fc-width="100"/);
  assert.match(markup, /100% geregistreerd afgelost/);
  p.run('state = { debts: [] }');
  assert.match(p.run('debtProgressChart()'), /Nog geen schulden om te tonen\./);
});
