'use strict';
// The attention page in a small document on the page's own scripts: its month field, the button that
// checks the balance, its reset for another account or session, and the update that waits while a
// proposed payment date is being saved.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');
const { makeDom, FormData, Event } = require('./fixtures/mini-dom.js');

const ENGINES = ['finance-engine.js', 'all-payments-engine.js', 'bank-balance-engine.js', 'cashflow-engine.js',
  'extra-income-engine.js', 'funding-pots-engine.js', 'payment-attention.js', 'payment-plan-review.js',
  'payoff-planner-engine.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'cash-snapshot.js', 'pipeline.js',
  'plan-presentation.js', 'plan-review.js', 'receipts.js', 'attention.js', 'payments-workspace.js', 'corrections.js'];
const TODAY = '2025-03-15';
const MAIN = 'zantorilek.public.proef.v1';
const SHELL = '<aside class="sidebar"><nav id="nav"></nav></aside><span id="crumb"></span><span id="household-name"></span>'
  + '<span id="household-avatar"></span><span id="user-initials"></span><p id="save-state"></p><main id="page"></main>'
  + '<dialog id="modal"><div id="modal-body"></div></dialog><div id="toast"></div>';

// A dentist's bill of 100,00 due on 20 March of which 40,00 is paid, a salary and a debt; with a
// confirmed balance of 10 March unless told otherwise.
function household(page, { snapshot = true } = {}) {
  const doc = page.run('Finance.seed()');
  doc.baselineDate = '2025-01-01';
  Object.assign(doc.settings, { planStart: '2025-03', livingBudget: 0, buffer: 0 });
  if (snapshot) doc.settings.cashSnapshot = { date: '2025-03-10', balance: 100000, reservedRent: 0, rentMonth: '2025-03', includedPaymentIds: [] };
  doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 25 });
  doc.invoices.push({ id: 'bill', name: 'Tandarts', amount: 10000, dueDate: '2025-03-20', category: 'Zorg' },
    { id: 'garage', name: 'Garage', amount: 25000, dueDate: '2025-02-20', category: 'Vervoer' });
  doc.debts.push({ id: 'd', name: 'Schuld', balance: 50000, installment: 5000, day: 5 });
  return doc;
}

function makePage({ snapshot = true } = {}) {
  const { window, document } = makeDom(SHELL);
  const storage = new Map();
  let release = null;
  window.ZantDesktop = {
    canWrite: true, isNative: true,
    storage: { getItem: (k) => (storage.has(k) ? storage.get(k) : null), setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
    // A held flush keeps a save under way until the test lets it go.
    flush: () => (release ? new Promise((resolve) => { const go = release; release = null; go(resolve); }) : Promise.resolve()),
  };
  const p = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window, globals: { FormData, Promise } });
  p.window = window;
  p.document = document;
  storage.set(MAIN, JSON.stringify(p.run('Store.validate')(household(p, { snapshot }))));
  p.run(`state = Store.load(Finance.seed); selectedMonth = '2025-03'; view = 'aandacht'; installHandlers();
    Finance.recordPartialPayment(state, 'invoice:bill', '2025-03-12', 4000); save(); render();`);
  p.$ = (selector) => document.querySelector(selector);
  p.text = () => document.getElementById('page').textContent.replace(/\s+/g, ' ');
  p.press = (selector) => {
    const el = document.querySelector(selector);
    assert.ok(el, `nothing to press at ${selector}`);
    el.click();
  };
  p.choose = (selector, value) => {
    const el = document.querySelector(selector);
    assert.ok(el, `no field at ${selector}`);
    el.value = value;
    document._dispatch(el, new Event(el.tagName === 'SELECT' || el.type === 'month' ? 'change' : 'input', { bubbles: true }));
  };
  p.hold = () => { let resolveFlush; release = (resolve) => { resolveFlush = resolve; }; return () => resolveFlush(); };
  p.fire = (type) => {
    const event = new Event(type, { cancelable: true, detail: { reason: '' } });
    window.dispatchEvent(event);
    return event;
  };
  return p;
}

const settle = async () => { for (let i = 0; i < 8; i += 1) await new Promise((resolve) => setImmediate(resolve)); };

test('the attention page', async (t) => {
  await t.test('without a known balance the explanation offers the cash snapshot', () => {
    const p = makePage({ snapshot: false });
    assert.match(p.text(), /Je actuele betaalruimte is nog niet voldoende bekend\./);
    const figures = p.document.querySelectorAll('#page .stat').map((el) => el.querySelector('.stat-value').textContent);
    assert.equal(figures[3], 'Saldo controleren', 'the fourth figure');
    p.press('#page .att-explain [data-action="cash-snapshot"]');
    assert.match(p.document.getElementById('modal-body').textContent, /Je actuele saldo bijwerken/);
    assert.equal(p.document.getElementById('modal').open, true);
    const known = makePage();
    assert.equal(known.$('#page .att-explain [data-action="cash-snapshot"]'), null, 'with a known balance there is nothing to check');
  });

  await t.test('the month field chooses the agenda month; earlier open items stay listed', () => {
    const p = makePage();
    assert.equal(p.$('#attention-month').value, '2025-03');
    assert.equal(p.$('label[for="attention-month"]').textContent, 'Maand en eerdere open posten');
    assert.match(p.text(), /open posten · maart 2025/);
    p.choose('#attention-month', '2025-04');
    assert.equal(p.run('selectedMonth'), '2025-04');
    assert.equal(p.$('#attention-month').value, '2025-04');
    assert.match(p.text(), /open posten · april 2025/);
    assert.match(p.text(), /Garage/, 'the February bill that passed is still there');
    p.choose('#attention-month', '');
    assert.equal(p.run('selectedMonth'), '2025-04', 'an emptied field keeps the month');
  });

  await t.test('a lock or another session clears the search, the filters, the rows and the date draft', () => {
    for (const event of ['tessaryn:local-lock', 'tessaryn:session-change']) {
      const p = makePage();
      p.choose('#attention-search', 'garage');
      p.choose('#page [name="attention-reason"]', 'overdue');
      p.choose('#page [name="attention-category"]', 'Vervoer');
      p.press('#page [data-action="attention-proposal"][data-id="invoice:garage"]');
      p.press('#modal-body [data-action="attention-date"]');
      assert.ok(p.run('attentionDateDraft'), `${event}: a draft is open`);
      assert.ok(p.run('attentionCache.size') > 0);
      p.fire(event);
      assert.deepEqual([p.run('attentionSearch'), p.run('attentionReason'), p.run('attentionCategory')], ['', 'all', 'all'], event);
      assert.equal(p.run('attentionCache.size'), 0, event);
      assert.equal(p.run('attentionDateDraft'), null, event);
    }
  });

  await t.test('an update waits while a proposed date is saved, and not after', async () => {
    const p = makePage();
    assert.equal(p.fire('tessaryn:before-update').defaultPrevented, false, 'nothing is being saved');
    p.press('#page [data-action="attention-proposal"][data-id="invoice:bill"]');
    p.press('#modal-body [data-action="attention-date"]');
    p.choose('#modal-body [name="date"]', '2025-03-25');
    p.press('#modal-body [data-action="attention-date-preview"]');
    assert.match(p.$('#modal-body [data-attention-result]').textContent, /Dit is nog niet opgeslagen\./);
    const release = p.hold();
    p.press('#modal-body button[type="submit"]');
    await settle();
    assert.equal(p.run('attentionSaving'), true);
    const during = p.fire('tessaryn:before-update');
    assert.equal(during.defaultPrevented, true);
    assert.equal(during.detail.reason, 'Wacht tot het betaalvoorstel is bewaard.');
    release();
    await settle();
    assert.equal(p.run('attentionSaving'), false);
    assert.equal(p.run("(state.dateOverrides || []).find((o) => o.eventId === 'invoice:bill').date"), '2025-03-25');
    assert.equal(p.fire('tessaryn:before-update').defaultPrevented, false);
  });
});
