'use strict';
// The overview's line "… betalingen vragen aandacht" and the attention page its button opens, on a
// new household whose first shortages fall in the month after today, run through the real pipeline.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { load } = require('./load.js');

function element(id) {
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false,
    classList: { add() {}, remove() {}, toggle() {}, contains: () => false },
    insertAdjacentHTML(where, html) { this.innerHTML = html + this.innerHTML; },
    querySelector() { return null; }, querySelectorAll() { return []; },
    showModal() { this.open = true; }, close() { this.open = false; },
  };
}
const els = new Map(['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name',
  'household-avatar', 'user-initials'].map((id) => [id, element(id)]));
const storage = new Map();
globalThis.document = {
  getElementById: (id) => els.get(id) || null, querySelector: () => null, querySelectorAll: () => [], addEventListener() {},
  documentElement: { dataset: {} },
};
globalThis.window = {
  location: { hash: '' }, addEventListener() {}, scrollTo() {},
  ZantDesktop: {
    canWrite: true, isNative: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
    flush: async () => {},
  },
};
globalThis.ZantDesktop = globalThis.window.ZantDesktop;

load('engines/finance-engine.js', 'engines/all-payments-engine.js', 'engines/bank-balance-engine.js', 'engines/cashflow-engine.js',
  'engines/extra-income-engine.js', 'engines/funding-pots-engine.js', 'engines/payment-plan-review.js',
  'engines/payoff-planner-engine.js', 'engines/store-engine.js', 'engines/dashboard-overview.js', 'engines/payment-attention.js',
  'app/helpers.js', 'app/router.js', 'app/render.js', 'app/save.js', 'app/commit.js', 'app/cash-snapshot.js', 'app/pipeline.js',
  'app/plan-presentation.js', 'app/plan-review.js', 'app/charts.js', 'app/dashboard.js', 'app/attention.js');
const { Finance, Store } = globalThis;
const page = (code) => vm.runInThisContext(code);

// Balance 1.240 today, the 27th of December; salary, rent, bills and the car loan's first term all in January:
// the bills due before the salary of the 24th cannot all be paid on their day.
function household() {
  const doc = Store.validate(Finance.seed());
  doc.baselineDate = '2026-12-27';
  Object.assign(doc.settings, {
    setupComplete: true, onboardingComplete: true, planStart: '2026-12', openingBalance: 124000, bufferAssumed: false,
    groceriesWeekly: 10000, groceriesWeekday: 1, livingBudget: 43333, buffer: 0,
    livingFacilities: { groceries: true, transport: false, leisure: false, smoking: false, other: false, buffer: false },
    sourceRoles: { rent: 'huur' },
    cashSnapshot: { date: '2026-12-27', balance: 124000, reservedRent: 0, reservedBills: [], rentMonth: '2026-12', includedPaymentIds: [] },
  });
  const item = (id, name, kind, amount, day, start) => ({ id, name, kind, amount, frequency: 'monthly', day, weekday: 1, timing: 'exact',
    category: 'Overig', startDate: start, notes: '', priority: 'automatic' });
  doc.recurring.push(item('salaris', 'Salaris', 'income', 285000, 24, '2027-01-24'), item('huur', 'Huur', 'expense', 115000, 1, '2027-01-01'),
    item('energie', 'Energie', 'expense', 13500, 5, '2027-01-05'), item('zorg', 'Zorgverzekering', 'expense', 14250, 1, '2027-01-01'),
    item('telefoon', 'Telefoon', 'expense', 2500, 15, '2027-01-15'));
  doc.debts.push({ id: 'auto', name: 'Autolening', balance: 420000, installment: 18000, day: 1, timing: 'exact', startDate: '2027-01-01',
    priority: 'automatic', reference: '', notes: '' });
  return Store.validate(doc);
}

test('the overview counts what the attention page shows, and its button opens that page on the month that holds them', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2026, 11, 27, 10, 0, 0) });
  Store.load(() => household());
  globalThis.__doc = household();
  page("state = globalThis.__doc; selectedMonth = effectivePlanStart(); view = 'overzicht'; externalChange = false; render();");
  assert.equal(page('selectedMonth'), '2026-12');
  const html = page('dashboard()');
  const line = /<strong>(\d+) (?:betaling vraagt|betalingen vragen) aandacht<\/strong>/.exec(html);
  assert.ok(line, 'the household has payments that need attention');
  const button = /data-action="dash-attention" data-id="([\d-]*)"/.exec(html);
  assert.ok(button, 'the line has its button');
  assert.ok(button[1] > '2026-12', `the terms that cannot be paid on their day lie after December, not in it (${button[1]})`);

  let went = null;
  globalThis.go = (route) => { went = route; };
  page('shellParts().actions.get("dash-attention")')(button[1]);
  assert.equal(went, 'aandacht');
  assert.equal(page('selectedMonth'), button[1]);
  const shown = page('attentionData().rows.map((r) => r.name)');
  assert.equal(shown.length, Number(line[1]), `the page lists ${shown.join(', ')}`);
  const names = /<p>([^<]*)<\/p><p>Controleer het betaalmoment/.exec(html)[1];
  assert.equal(names.split(' · ')[0], shown.slice(0, 2).join(', '), 'the line names the page\'s first payments');
});
