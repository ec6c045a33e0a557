'use strict';
// The bank row dialogs, the recognition run of the page and the plan-suggestion dialog, in a small
// scripted page: each dialog's main path, a refusal that leaves the document as it was, and a
// separate payment recorded and undone again.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-balance-engine.js', 'bank-import-engine.js',
  'bank-insights-engine.js', 'bank-plan-suggestions-engine.js', 'bank-pots-engine.js', 'bank-recognition-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'provider-catalog.js', 'store-engine.js']
  .map((n) => path.join(SRC, 'engines', n));
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-page.js',
  'bank-register.js', 'bank-dialogs.js', 'bank-recognition-page.js'].map((n) => path.join(SRC, 'app', n));
const ACCOUNT = 'NL91ABNA0417164300';
const HOSTILE = '<img src=x onerror=alert(1)>';

function element(id) {
  const attrs = new Map();
  return {
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false, hidden: true, attrs, classList: { add() {}, remove() {} },
    setAttribute(k, v) { attrs.set(k, String(v)); },
    getAttribute(k) { return attrs.has(k) ? attrs.get(k) : null; },
    hasAttribute(k) { return attrs.has(k); },
    closest() { return this; },
    insertAdjacentHTML() {},
    querySelector() { return null; },
    querySelectorAll() { return []; },
    addEventListener() {},
    showModal() { this.open = true; },
    close() { this.open = false; },
  };
}

function makePage() {
  const ids = ['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name', 'household-avatar', 'user-initials'];
  const els = new Map(ids.map((id) => [id, element(id)]));
  const errorBox = element('error');
  els.get('modal').querySelector = () => errorBox;
  const storage = new Map();
  const clicks = [];
  const document = {
    getElementById: (id) => els.get(id) || null,
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener: (type, fn) => { if (type === 'click') clicks.push(fn); },
    documentElement: { dataset: {} },
  };
  const desktop = {
    isChild: false, isNative: true, canWrite: true,
    storage: {
      getItem: (k) => (storage.has(k) ? storage.get(k) : null),
      setItem: (k, v) => storage.set(k, String(v)),
      removeItem: (k) => storage.delete(k),
    },
  };
  const window = { location: { hash: '#bank', reload() {} }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop };
  const context = vm.createContext({ window, document, console, structuredClone, Intl, setTimeout: () => 0, clearTimeout: () => {} });
  context.globalThis = context;
  context.ZantDesktop = desktop;
  for (const file of [...ENGINES, ...APP]) vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  const run = (code) => vm.runInContext(code, context);
  const set = (name, value) => { context.__value = value; return run(`${name} = __value`); };
  const click = (attributes) => {
    const el = element('button');
    el.tagName = 'BUTTON';
    for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
    for (const fn of clicks) fn({ target: el, defaultPrevented: false, preventDefault() {} });
  };
  // Submits the dialog form `name` with these fields, as the page's submit listener does.
  const submit = (name, fields = {}, id = '') => {
    errorBox.textContent = '';
    const form = element('form');
    form.setAttribute('data-bank-form', name);
    if (id) form.setAttribute('data-id', id);
    const data = {
      get: (k) => (Object.prototype.hasOwnProperty.call(fields, k) ? (Array.isArray(fields[k]) ? fields[k][0] : fields[k]) : null),
      getAll: (k) => (Object.prototype.hasOwnProperty.call(fields, k) ? [].concat(fields[k]) : []),
    };
    context.__form = form;
    context.__data = data;
    return run('bankSubmitForm(__form, __data)');
  };
  const doc = () => JSON.parse(JSON.stringify(run('state')));
  return {
    els, storage, run, set, click, submit, doc, context, desktop,
    dialog: () => els.get('modal-body').innerHTML,
    error: () => errorBox.textContent,
    toast: () => els.get('toast').textContent,
  };
}

function isoShift(date, days) {
  const d = new Date(Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10) + days));
  return d.toISOString().slice(0, 10);
}

function row(id, date, amount, extra = {}) {
  return Object.assign({
    id, date, amount, description: 'Betaling ' + id, counterparty: 'Winkel', account: ACCOUNT, contraAccount: '', reference: '',
    fingerprint: 'fp-' + id, occurrence: 1, fileName: 'export.csv', sourceRow: 1, importedAt: '2025-01-01T10:00:00.000Z',
  }, extra);
}

function pageWith(rows, patch = {}) {
  const page = makePage();
  const today = page.run('Finance.today()');
  const doc = page.run('Finance.seed()');
  doc.baselineDate = isoShift(today, -60);
  doc.bankTransactions = typeof rows === 'function' ? rows(today) : rows;
  Object.assign(doc, typeof patch === 'function' ? patch(today) : patch);
  page.set('state', page.run('Store.validate')(doc));
  page.run(`view = 'bank'; render()`);
  page.today = today;
  return page;
}

test('bulk classification', async (t) => {
  const rows = (today) => [row('a', isoShift(today, -3), -1200), row('b', isoShift(today, -2), -800),
    row('t', isoShift(today, -1), -5000, { contraAccount: 'NL20INGB0001234567', counterparty: 'Spaarrekening' }),
    row('own', isoShift(today, -1), 5000, { account: 'NL20INGB0001234567', contraAccount: ACCOUNT })];

  await t.test('without a selection the dialog does not open', () => {
    const page = pageWith(rows);
    page.click({ 'data-bank-action': 'bulk-classify' });
    assert.equal(page.toast(), 'Selecteer eerst één of meer bankregels.');
    assert.equal(page.dialog(), '');
  });

  await t.test('a new pot for two rows is saved, and the selection is cleared', () => {
    const page = pageWith(rows);
    page.run(`bankPage.selected.add('a'); bankPage.selected.add('b')`);
    page.click({ 'data-bank-action': 'bulk-classify' });
    assert.match(page.dialog(), /Meerdere bankregels indelen/);
    assert.match(page.dialog(), /Toepassen op 2 bankregels/);
    assert.equal(page.submit('bulk', { category: '', expensePot: 'leisure' }), true);
    const saved = page.doc().bankTransactions.filter((r) => r.id === 'a' || r.id === 'b');
    assert.deepEqual(saved.map((r) => r.classification.expensePot), ['leisure', 'leisure']);
    assert.equal(page.toast(), '2 bankregels opnieuw ingedeeld.');
    assert.equal(page.run('bankPage.selected.size'), 0);
  });

  await t.test('refusals leave the document and the selection unchanged', () => {
    const page = pageWith(rows);
    page.run(`for (const id of ['a', 't']) bankPage.selected.add(id)`);
    page.click({ 'data-bank-action': 'bulk-classify' });
    assert.match(page.dialog(), /Je selectie bevat 1 eigen overboekingen/);
    const before = page.doc();
    assert.equal(page.submit('bulk', { category: '', expensePot: '' }), false);
    assert.equal(page.error(), 'Kies een nieuwe categorie of een nieuw uitgavenpotje.');
    assert.equal(page.submit('bulk', { category: '', expensePot: 'leisure' }), false);
    assert.equal(page.error(), 'De selectie bevat een overboeking tussen je eigen rekeningen. Die kan alleen in het potje Eigen overboekingen blijven.');
    assert.deepEqual(page.doc(), before);
    assert.equal(page.run('bankPage.selected.size'), 2);
  });

  await t.test('a failed save restores the selection', () => {
    const page = pageWith(rows);
    page.run(`bankPage.selected.add('a')`);
    page.click({ 'data-bank-action': 'bulk-classify' });
    const before = page.doc();
    page.desktop.canWrite = false;
    assert.equal(page.submit('bulk', { category: 'Hobby' }), false);
    assert.deepEqual(page.doc(), before);
    assert.deepEqual(page.run('JSON.stringify(Array.from(bankPage.selected))'), '["a"]');
  });
});

test('one row classification with and without remembering', async (t) => {
  const rows = (today) => [row('a', isoShift(today, -3), -1500, { counterparty: 'Sportclub De Bal' }),
    row('b', isoShift(today, -2), -1500, { counterparty: 'Sportclub De Bal' }),
    row('n', isoShift(today, -2), -700, { counterparty: '', description: '' })];

  await t.test('remembered: a rule is stored and the similar row follows it', () => {
    const page = pageWith(rows);
    page.click({ 'data-bank-action': 'classify', 'data-id': 'a' });
    assert.match(page.dialog(), /Categorie en uitgavenpotje/);
    assert.match(page.dialog(), /Onthoud deze keuze voor vergelijkbare betalingen/);
    assert.equal(page.submit('classification', { category: 'Sport', expensePot: 'leisure', sourceId: '', remember: '1' }, 'a'), true);
    const doc = page.doc();
    assert.equal(doc.settings.bankRecognitionRules.length, 1);
    const other = page.run(`BankInsights.annotate(state).bankTransactions.find((r) => r.id === 'b').classification`);
    assert.equal(other.category, 'Sport');
    assert.equal(page.toast(), 'Categorie en uitgavenpotje bewaard.');
  });

  await t.test('without remember only the row changes; the pot defaults to other', () => {
    const page = pageWith(rows);
    assert.equal(page.submit('classification', { category: 'Sport', expensePot: '' }, 'a'), true);
    const doc = page.doc();
    assert.equal(doc.bankTransactions.find((r) => r.id === 'a').classification.expensePot, 'other');
    assert.ok(!(doc.settings.bankRecognitionRules || []).length);
  });

  await t.test('a row without counterparty offers no remember box and refuses a rule', () => {
    const page = pageWith(rows);
    page.click({ 'data-bank-action': 'classify', 'data-id': 'n' });
    assert.doesNotMatch(page.dialog(), /Onthoud deze keuze/);
    const before = page.doc();
    assert.equal(page.submit('classification', { category: 'Sport', expensePot: 'leisure', remember: '1' }, 'n'), false);
    assert.equal(page.error(), 'Deze regel heeft geen herkenbare tegenpartij of tegenrekening. Bewaar de categorie zonder herkenningsregel.');
    assert.deepEqual(page.doc(), before);
  });

  await t.test('choosing another pot clears the specific item', () => {
    const page = pageWith(rows);
    const item = { value: 'x' };
    const form = { querySelector: (q) => (q === '[name="sourceId"]' ? item : null) };
    const el = { form, value: 'leisure', hasAttribute: (k) => k === 'data-bank-pot-choice' };
    page.context.__event = { type: 'change', target: el };
    page.run(`shellParts().fieldHandlers.change.forEach((fn) => fn(__event))`);
    assert.equal(item.value, '');
  });
});

test('expense pots', async (t) => {
  await t.test('add, then rename an own pot', () => {
    const page = pageWith([]);
    page.click({ 'data-bank-action': 'pot-settings' });
    assert.match(page.dialog(), /Uitgavenpotjes beheren/);
    assert.match(page.dialog(), /Voeg hieronder je eerste eigen potje toe/);
    assert.equal(page.submit('pot-add', { potName: 'Vakantie' }), true);
    assert.equal(page.toast(), 'Uitgavenpotje toegevoegd.');
    const pot = page.doc().settings.bankExpensePots[0];
    assert.equal(pot.label, 'Vakantie');
    assert.match(page.dialog(), /Je eigen potjes \(1\)/);
    page.click({ 'data-bank-action': 'pot-rename', 'data-id': pot.id });
    assert.match(page.dialog(), /Naam van potje wijzigen/);
    assert.equal(page.submit('pot-rename', { potName: 'Zomervakantie' }, pot.id), true);
    assert.equal(page.doc().settings.bankExpensePots[0].label, 'Zomervakantie');
    assert.equal(page.toast(), 'Naam van uitgavenpotje bewaard.');
  });

  await t.test('a name that is taken is refused; an unknown pot is not opened', () => {
    const page = pageWith([]);
    page.submit('pot-add', { potName: 'Vakantie' });
    const before = page.doc();
    assert.equal(page.submit('pot-add', { potName: 'vakantie' }), false);
    assert.ok(page.error().length > 0);
    assert.deepEqual(page.doc(), before);
    page.click({ 'data-bank-action': 'pot-rename', 'data-id': 'custom-nope' });
    assert.equal(page.toast(), 'Dit eigen potje is niet gevonden.');
  });
});

test('account names, types and icons', async (t) => {
  const rows = (today) => [row('a', isoShift(today, -3), -1200), row('u', isoShift(today, -3), -1200, { account: '' })];

  await t.test('the editor lists real accounts and saves name, type and icon', () => {
    const page = pageWith(rows);
    page.click({ 'data-bank-action': 'account-settings' });
    assert.match(page.dialog(), /Je rekeningen aanpassen/);
    assert.equal(page.run('bankPage.accountEditor.length'), 1);
    assert.equal(page.submit('accounts', { 'name-0': 'Vaste lasten', 'type-0': 'business', 'icon-0': 'bank' }), true);
    const s = page.doc().settings;
    assert.deepEqual(s.bankAccounts, [{ account: ACCOUNT, label: 'Vaste lasten' }]);
    assert.equal(page.run(`BankBalance.getAccountType(state, { account: '${ACCOUNT}' })`), 'business');
    assert.equal(page.toast(), 'Je rekeningnamen, rekeningtypen en iconen zijn bewaard.');
  });

  await t.test('an emptied name saves nothing', () => {
    const page = pageWith(rows);
    page.click({ 'data-bank-action': 'account-settings' });
    const before = page.doc();
    assert.equal(page.submit('accounts', { 'name-0': '  ', 'type-0': 'business' }), false);
    assert.equal(page.error(), 'Geef deze rekening een naam van maximaal 100 tekens.');
    assert.deepEqual(page.doc(), before);
  });

  await t.test('without accounts the save button is off', () => {
    const page = pageWith([]);
    page.click({ 'data-bank-action': 'account-settings' });
    assert.match(page.dialog(), /Laad een bankbestand in of synchroniseer/);
    assert.match(page.dialog(), /<button type="submit" class="btn primary" disabled>/);
  });
});

// A monthly bill due today and a bank payment of it.
function billPage(amount, extraRow = {}) {
  return pageWith((today) => [row('r', today, amount, Object.assign({ counterparty: 'Vattenfall', description: 'Vattenfall energie' }, extraRow))],
    (today) => ({
      recurring: [{ id: 'energie', name: 'Vattenfall', amount: 9000, kind: 'expense', frequency: 'monthly',
        day: Math.min(28, Number(today.slice(8, 10))), timing: 'exact', category: 'Energie', startDate: isoShift(today, -400) }],
    }));
}

test('reviewing and linking a row', async (t) => {
  await t.test('a full payment is linked, then unlinked keeping the payment', () => {
    const page = billPage(-9000);
    page.click({ 'data-bank-action': 'review', 'data-id': 'r' });
    assert.match(page.dialog(), /Bankregel aan een betaling koppelen/);
    assert.match(page.dialog(), /Als terugkerende post gebruiken/);
    const candidates = page.run(`BankImport.suggestMatches(state, 'r', Finance)`);
    assert.ok(candidates.length > 0, 'a candidate for the bill');
    assert.equal(page.submit('link', { eventId: candidates[0].eventId }, 'r'), true);
    assert.equal(page.toast(), 'Bankregel gekoppeld. Je betaling en planning zijn bijgewerkt.');
    const linked = page.doc();
    const link = linked.bankTransactions[0].reconciliation;
    assert.ok(linked.payments.some((p) => p.id === link.paymentId));
    page.click({ 'data-bank-action': 'review', 'data-id': 'r' });
    assert.match(page.dialog(), /Gekoppelde bankregel/);
    assert.match(page.dialog(), /Koppeling losmaken/);
    page.click({ 'data-bank-action': 'unlink', 'data-id': 'r' });
    assert.equal(page.toast(), 'Bankkoppeling losgemaakt. De betaling blijft geregistreerd.');
    const after = page.doc();
    assert.equal(after.bankTransactions[0].reconciliation, undefined);
    assert.equal(after.bankTransactions[0].autoLinkDisabled, true);
    assert.ok(after.payments.some((p) => p.id === link.paymentId));
  });

  await t.test('a partial payment needs its confirmation', () => {
    const page = billPage(-4000);
    page.click({ 'data-bank-action': 'review', 'data-id': 'r' });
    assert.match(page.dialog(), /Bij een deelbetaling bevestig ik/);
    const c = page.run(`BankImport.suggestMatches(state, 'r', Finance)`).find((x) => x.partial);
    assert.ok(c, 'a partial candidate');
    assert.match(page.dialog(), /Openstaand: .*90,00 · Werkelijk betaald: .*40,00 · Restant: .*50,00/);
    const before = page.doc();
    assert.equal(page.submit('link', { eventId: c.eventId }, 'r'), false);
    assert.equal(page.error(), 'Bevestig eerst dat dit een deelbetaling is en het getoonde restant open moet blijven.');
    assert.deepEqual(page.doc(), before);
    assert.equal(page.submit('link', { eventId: c.eventId, confirmPartial: '1' }, 'r'), true);
    assert.equal(page.toast(), 'Deelbetaling geregistreerd. Het restant blijft open; beoordeel het nieuwe betaalvoorstel.');
  });

  await t.test('no choice and a vanished choice are refused', () => {
    const page = billPage(-9000);
    page.click({ 'data-bank-action': 'review', 'data-id': 'r' });
    const before = page.doc();
    assert.equal(page.submit('link', {}, 'r'), false);
    assert.equal(page.error(), 'Kies eerst een betaling uit de lijst.');
    assert.equal(page.submit('link', { eventId: 'recurring:weg:2020-01' }, 'r'), false);
    assert.equal(page.error(), 'Deze keuze is niet meer beschikbaar. Open de bankregel opnieuw.');
    assert.deepEqual(page.doc(), before);
  });

  await t.test('an income of another amount is linked only after confirmation, with the received amount', () => {
    const page = pageWith((today) => [row('i', today, 210000, { counterparty: 'Werkgever BV', description: 'Salaris' })],
      (today) => ({ recurring: [{ id: 'loon', name: 'Werkgever BV', amount: 200000, kind: 'income', frequency: 'monthly',
        day: Math.min(28, Number(today.slice(8, 10))), timing: 'exact', category: 'Salaris', startDate: isoShift(today, -400) }] }));
    page.click({ 'data-bank-action': 'review', 'data-id': 'i' });
    assert.match(page.dialog(), /Bij een afwijkend bedrag bevestig ik/);
    assert.match(page.dialog(), /Begroot: .*2\.000,00 · Werkelijk ontvangen: .*2\.100,00/);
    const c = page.run(`BankImport.suggestMatches(state, 'i', Finance)`)[0];
    const before = page.doc();
    assert.equal(page.submit('link', { eventId: c.eventId }, 'i'), false);
    assert.equal(page.error(), 'Bevestig eerst dat dit de volledige ontvangst voor de gekozen inkomstenpost is.');
    assert.deepEqual(page.doc(), before);
    assert.equal(page.submit('link', { eventId: c.eventId, confirmDifference: '1' }, 'i'), true);
    const doc = page.doc();
    const payment = doc.payments.find((p) => p.id === doc.bankTransactions[0].reconciliation.paymentId);
    assert.equal(payment.amount, 210000);
  });

  await t.test('rows outside the plan period cannot be processed', () => {
    const page = pageWith((today) => [row('old', isoShift(today, -90), -9000), row('new', isoShift(today, 5), -9000)]);
    page.click({ 'data-bank-action': 'review', 'data-id': 'old' });
    assert.match(page.dialog(), /valt vóór de peildatum/);
    assert.doesNotMatch(page.dialog(), /Losse betaling verwerken/);
    assert.match(page.dialog(), /<button type="submit" class="btn primary" disabled>Gekozen betaling koppelen/);
    page.click({ 'data-bank-action': 'review', 'data-id': 'new' });
    assert.match(page.dialog(), /Deze boekdatum ligt in de toekomst/);
  });

  await t.test('every text of the row and candidates is escaped', () => {
    const page = billPage(-9000, { counterparty: HOSTILE, description: HOSTILE });
    page.click({ 'data-bank-action': 'review', 'data-id': 'r' });
    assert.ok(!page.dialog().includes('<img'));
    page.click({ 'data-bank-action': 'classify', 'data-id': 'r' });
    assert.ok(!page.dialog().includes('<img'));
  });

  await t.test('"Als terugkerende post gebruiken" opens the editor filled in from the row', () => {
    const page = billPage(-9000);
    page.run(`editRecurring = (id, kind, draft) => { globalThis.__draft = { id, kind, draft }; }`);
    page.click({ 'data-bank-action': 'recurring-from-row', 'data-id': 'r' });
    const { id, kind, draft } = page.run('__draft');
    const day = Number(page.today.slice(8, 10));
    assert.equal(id, '');
    assert.equal(kind, 'expense');
    assert.deepEqual(JSON.parse(JSON.stringify(draft)), { name: 'Vattenfall', amount: 9000, kind: 'expense', frequency: 'monthly', day,
      timing: 'exact', rangeEnd: day, weekday: 1, category: draft.category, startDate: page.today, notes: '' });
  });
});

test('a separate payment, recorded and undone through the page', async (t) => {
  await t.test('an expense needs its confirmation; recorded, then undone gives the document back', () => {
    const page = pageWith((today) => [row('x', isoShift(today, -2), -2599, { counterparty: 'Bol.com' })]);
    const original = page.doc();
    page.click({ 'data-bank-action': 'standalone', 'data-id': 'x' });
    assert.match(page.dialog(), /Losse bankbetaling verwerken/);
    assert.match(page.dialog(), /Extra uitgave buiten het geplande budget/);
    assert.equal(page.submit('standalone', { kind: 'expense', name: 'Bol.com' }, 'x'), false);
    assert.equal(page.error(), 'Bevestig dat deze uitgave boven op je geplande leefgeld en rekeningen komt.');
    assert.deepEqual(page.doc(), original);
    assert.equal(page.submit('standalone', { kind: 'expense', name: 'Bol.com', acknowledge: '1' }, 'x'), true);
    assert.equal(page.toast(), 'Bankbetaling verwerkt. Je overzicht en betaalplan zijn bijgewerkt.');
    const recorded = page.doc();
    assert.ok(recorded.invoices.some((i) => i.id === 'bank-once-x'));
    assert.equal(recorded.bankTransactions[0].reconciliation.createdPayment, true);
    const eventId = recorded.bankTransactions[0].reconciliation.eventId;
    page.context.__eventId = eventId;
    assert.equal(page.run(`bankCommit(BankProcessing.undo(state, __eventId, Finance).state, 'Ongedaan.')`), true);
    const undone = page.doc();
    assert.equal(undone.bankTransactions[0].autoLinkDisabled, true);
    delete undone.bankTransactions[0].autoLinkDisabled;
    for (const d of [undone, original]) delete d.savedAt;
    assert.deepEqual(undone, original);
  });

  await t.test('a linked row is no longer available', () => {
    const page = pageWith((today) => [row('x', isoShift(today, -2), -2599)]);
    page.submit('standalone', { kind: 'expense', acknowledge: '1' }, 'x');
    page.els.get('modal-body').innerHTML = '';
    page.click({ 'data-bank-action': 'standalone', 'data-id': 'x' });
    assert.equal(page.toast(), 'Deze bankregel is niet meer beschikbaar om te verwerken.');
    assert.equal(page.dialog(), '');
  });
});

test('recognition from the page', async (t) => {
  await t.test('"Betalingen herkennen" links a clear payment and saves with the summary', () => {
    const page = billPage(-9000);
    page.click({ 'data-bank-action': 'recognize' });
    const doc = page.doc();
    assert.equal(doc.bankTransactions[0].reconciliation.automatic, true);
    assert.match(page.toast(), /1 aan betalingen gekoppeld/);
    assert.ok(page.storage.size > 0);
  });

  await t.test('nothing changed: the message is a toast and nothing is saved', () => {
    const page = pageWith((today) => [row('a', isoShift(today, -2), -1234, { counterparty: 'Onbekend' })]);
    page.run('bankRecognizeAll({})');
    page.storage.clear();
    const message = page.run(`bankRecognizeAndCommit(state, { imported: 0, duplicates: 3 })`);
    assert.match(message, /^0 nieuwe bankregels ingeladen · 3 al bekend\. /);
    assert.equal(page.toast(), message);
    assert.equal(page.storage.size, 0);
  });

  await t.test('a failed commit answers nothing and keeps the document', () => {
    const page = billPage(-9000);
    const before = page.doc();
    page.desktop.canWrite = false;
    assert.equal(page.run(`bankRecognizeAndCommit(state, {})`), undefined);
    assert.deepEqual(page.doc(), before);
    assert.equal(page.run('bankRecognizeAll({ silent: true })'), false);
  });

  await t.test('another window or no rows: nothing runs', () => {
    const page = billPage(-9000);
    page.run('externalChange = true');
    assert.equal(page.run('bankRecognizeAll({})'), false);
    assert.equal(page.doc().bankTransactions[0].reconciliation, undefined);
    assert.equal(pageWith([]).run('bankRecognizeAll({})'), false);
  });
});

// Three monthly debits of a catalogue energy company, one of another amount so it is only offered.
function planPage() {
  return pageWith((today) => {
    const rows = [];
    const base = new Date(Date.UTC(+today.slice(0, 4), +today.slice(5, 7) - 1, 1));
    [4500, 4750, 4500].forEach((amount, i) => {
      const d = new Date(base);
      d.setUTCMonth(d.getUTCMonth() - 3 + i);
      d.setUTCDate([3, 2, 4][i]);
      rows.push(row('e' + i, d.toISOString().slice(0, 10), -amount, { counterparty: 'Vattenfall', description: 'Vattenfall termijn',
        contraAccount: 'NL86INGB0002445588' }));
    });
    return rows;
  }, (today) => ({ baselineDate: isoShift(today, -200) }));
}

test('filling the payment plan from the bank history', async (t) => {
  await t.test('a proposal is listed and added; the page moves to the payments', () => {
    const page = planPage();
    const proposals = page.run('BankPlanSuggestions.suggest(state, Finance.today())');
    assert.equal(proposals.length, 1, 'one proposal from the fixture');
    page.click({ 'data-bank-plan': 'open' });
    assert.match(page.dialog(), /Betaalplan vullen uit bankhistorie/);
    assert.match(page.dialog(), /id="bank-plan-suggestions"/);
    assert.match(page.dialog(), /Geschat /);
    assert.match(page.dialog(), /3 eerdere boekingen · /);
    assert.match(page.dialog(), /Voeg geselecteerde posten toe/);
    assert.equal(page.submit('plan', { proposal: [proposals[0].id] }), true);
    assert.equal(page.toast(), '1 nieuwe post toegevoegd aan je betaalplan.');
    assert.ok(page.doc().recurring.some((item) => item.id === proposals[0].id));
    assert.equal(page.run('selectedMonth'), proposals[0].firstDate.slice(0, 7));
    assert.equal(page.context.window.location.hash, '#betalingen');
  });

  await t.test('a stale or empty choice and a read-only bridge change nothing', () => {
    const page = planPage();
    page.click({ 'data-bank-plan': 'open' });
    const before = page.doc();
    assert.equal(page.submit('plan', { proposal: ['bank-plan-weg'] }), false);
    assert.equal(page.error(), 'Een geselecteerd voorstel is gewijzigd. Bekijk de voorstellen opnieuw.');
    assert.equal(page.submit('plan', {}), false);
    assert.equal(page.error(), 'Kies welke vaste posten je wilt toevoegen.');
    page.desktop.canWrite = false;
    const id = page.run('BankPlanSuggestions.suggest(state, Finance.today())')[0].id;
    assert.equal(page.submit('plan', { proposal: [id] }), false);
    assert.deepEqual(page.doc(), before);
  });

  await t.test('without proposals the editors are offered', () => {
    const page = pageWith([]);
    page.click({ 'data-bank-plan': 'open' });
    assert.match(page.dialog(), /Er zijn nog geen duidelijke terugkerende posten gevonden/);
    assert.match(page.dialog(), /Inkomstenbron toevoegen/);
  });
});
