'use strict';
// The month closing and the year agenda on one small household, first as data, then as the page
// draws it. The review only reads: every case also checks that the document is left as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'bank-pots-engine.js', 'provider-catalog.js', 'bank-insights-engine.js',
  'month-review-engine.js'];
load(...ENGINES.map((f) => 'engines/' + f));
const { Finance, MonthReview } = globalThis;

const TODAY = '2025-03-15';
const OWN = 'NL01BANK0000000001';

function bankRow(n, date, fields) {
  return Object.assign({ id: 'bank-' + String(n).padStart(3, '0'), date, amount: -1000 - n, description: 'Pin ' + n,
    counterparty: '', reference: '', account: OWN, contraAccount: '' }, fields);
}

// Salary due yesterday and not received; energy paid 95,00 of a planned 100,00; a quarterly
// insurance dated earlier this month; a one-off bill next month; rent later this month.
function household() {
  const doc = Finance.seed();
  doc.baselineDate = '2025-01-01';
  doc.recurring.push(
    { id: 'sal', kind: 'income', name: 'Salaris', amount: 250000, frequency: 'monthly', day: 14 },
    { id: 'ene', kind: 'expense', name: 'Energie', amount: 10000, frequency: 'monthly', day: 5 },
    { id: 'ins', kind: 'expense', name: 'Verzekering', amount: 24000, frequency: 'quarterly', day: 10, startDate: '2025-03-10' },
    { id: 'huur', kind: 'expense', name: 'Huur', amount: 90000, frequency: 'monthly', day: 20 },
  );
  doc.invoices.push(
    { id: 'tand', name: 'Tandarts', amount: 30000, dueDate: '2025-04-20', timing: 'exact', category: 'Eenmalig' },
    { id: 'oud', name: 'Gemeente', amount: 5000, dueDate: '2025-05-02', timing: 'exact', category: 'Eenmalig' },
  );
  Finance.recordPayment(doc, 'recurring:ene:2025-03-05', '2025-03-05', 9500);
  Finance.recordPayment(doc, 'invoice:oud', '2025-03-01', 5000);
  return doc;
}

function withToday(t, run) {
  t.mock.timers.enable({ apis: ['Date'], now: Date.parse(TODAY + 'T12:00:00') });
  return run();
}

test('month review: open items up to today, changed amounts, and nothing for a future month', (t) => withToday(t, () => {
  const doc = household();
  const before = JSON.stringify(doc);
  const march = MonthReview.review(doc, '2025-03', TODAY);
  assert.deepEqual(march.open.map((o) => [o.event.id, o.plannedDay]), [
    ['recurring:ins:2025-03-10', '2025-03-10'],
    ['recurring:sal:2025-03-14', '2025-03-14'],
  ], 'rent on the 20th is not open yet, paid energy is not open');
  assert.deepEqual(march.differences.map((d) => [d.event.id, d.planned, d.registered, d.difference]),
    [['recurring:ene:2025-03-05', 10000, 9500, -500]]);
  assert.equal(march.dueOn, TODAY);

  const april = MonthReview.review(doc, '2025-04', TODAY);
  assert.deepEqual(april.open, [], 'nothing in a future month is planned up to today');
  assert.equal(MonthReview.bankPeriod(Finance, doc, '2025-04', TODAY), null);
  assert.equal(JSON.stringify(doc), before);
}));

test('month review: a personal date decides whether an item is open, and the baseline bounds it', (t) => withToday(t, () => {
  const doc = household();
  Finance.setEventDate(doc, 'recurring:sal:2025-03-14', '2025-03-18');
  Finance.setEventDate(doc, 'recurring:huur:2025-03-20', '2025-03-12');
  const open = MonthReview.review(doc, '2025-03', TODAY).open.map((o) => o.event.id);
  assert.deepEqual(open, ['recurring:ins:2025-03-10', 'recurring:huur:2025-03-20']);
  doc.baselineDate = '2025-03-11';
  assert.deepEqual(MonthReview.review(doc, '2025-03', TODAY).open.map((o) => o.event.id), ['recurring:huur:2025-03-20']);
}));

test('month review: open bank rows of the month up to today, newest first, without transfers', (t) => withToday(t, () => {
  const doc = household();
  for (let n = 1; n <= 60; n += 1) doc.bankTransactions.push(bankRow(n, '2025-03-' + String(1 + (n % 15)).padStart(2, '0')));
  doc.bankTransactions.push(bankRow(61, '2025-03-16'), bankRow(62, '2025-02-28'), bankRow(63, '2025-04-01'));
  const before = JSON.stringify(doc);
  const { bank } = MonthReview.review(doc, '2025-03', TODAY);
  assert.equal(bank.length, 60);
  assert.ok(bank.every((row) => row.date >= '2025-03-01' && row.date <= TODAY));
  const dates = bank.map((row) => row.date);
  assert.deepEqual(dates, dates.slice().sort().reverse(), 'newest first');
  // The period starts at the baseline when that is later than the first of the month.
  doc.baselineDate = '2025-03-10';
  assert.deepEqual(MonthReview.bankPeriod(Finance, doc, '2025-03', TODAY), { from: '2025-03-10', to: TODAY });
  assert.ok(MonthReview.review(doc, '2025-03', TODAY).bank.every((row) => row.date >= '2025-03-10'));
  doc.baselineDate = '2025-01-01';
  assert.equal(JSON.stringify(doc), before);
}));

test('year agenda: twelve months of one-off bills and infrequent costs from today', (t) => withToday(t, () => {
  const doc = household();
  const before = JSON.stringify(doc);
  const year = MonthReview.agenda(doc, '2025-03', TODAY);
  assert.deepEqual(year.map((e) => e.id), ['2025-03', '2025-04', '2025-05', '2025-06', '2025-07', '2025-08', '2025-09',
    '2025-10', '2025-11', '2025-12', '2026-01', '2026-02']);
  assert.deepEqual(year[0].rows, [], 'the quarterly cost earlier this month is not listed');
  assert.deepEqual(year[1].rows, [{ eventId: 'invoice:tand', name: 'Tandarts', description: 'Losse rekening', date: '2025-04-20', amount: 30000 }]);
  assert.deepEqual(year[2].rows, [], 'a paid bill is not listed');
  assert.deepEqual(year[3].rows.map((r) => [r.eventId, r.description]), [['recurring:ins:2025-06-10', 'Iedere 3 maanden · dag 10']]);
  assert.deepEqual(year.map((e) => e.total), [0, 30000, 0, 24000, 0, 0, 24000, 0, 0, 24000, 0, 0]);
  // A past agenda month starts at its first day; monthly costs never appear.
  const january = MonthReview.agenda(doc, '2025-01', '2025-01-01');
  assert.ok(january.flatMap((e) => e.rows).every((r) => !r.eventId.includes(':huur:') && !r.eventId.includes(':ene:')));
  assert.throws(() => MonthReview.agenda(doc, '2025-13', TODAY), { message: 'Kies een geldige maand.' });
  assert.equal(JSON.stringify(doc), before);
}));

// ---- the page

function pageContext(doc) {
  const page = scriptedPage({ engines: ENGINES, app: ['helpers.js', 'render.js', 'router.js', 'commit.js', 'month-review.js'], today: TODAY });
  page.context.__doc = doc;
  page.run("state = __doc; selectedMonth = '2025-03';");
  return page.run;
}

test('month review page: counts, actions, the 50-row cap and empty sentences', () => {
  const doc = household();
  for (let n = 1; n <= 60; n += 1) doc.bankTransactions.push(bankRow(n, '2025-03-02', n === 1 ? { counterparty: '<b>Jumbo</b>', description: '' } : {}));
  doc.bankTransactions.push(bankRow(99, '2025-03-03', { description: '', counterparty: '' }));
  const run = pageContext(doc);
  const before = JSON.stringify(doc);
  const html = run("pageMarkup('maandafsluiting')");
  assert.match(html, /Maandafsluiting &amp; jaaragenda/);
  assert.match(html, /data-action="payment" data-id="recurring:sal:2025-03-14">Ontvangst registreren</);
  assert.match(html, /data-action="payment" data-id="recurring:ins:2025-03-10">Betaling registreren</);
  assert.match(html, /data-action="payment" data-id="recurring:ene:2025-03-05">Bekijken</);
  assert.match(html, /class="num negative">€\s-5,00</, "Verschil −5,00");
  assert.match(html, /De nieuwste 50 van 61 bankregels\. Bekijk de overige regels bij Banktransacties\./);
  assert.equal((html.match(/data-action="review-bank-row"/g) || []).length, 50);
  assert.match(html, />Banktransactie</, 'a row without counterparty or description');
  assert.ok(!html.includes('<b>Jumbo</b>') && html.includes('&lt;b&gt;Jumbo&lt;/b&gt;'), 'bank text is escaped');
  assert.match(html, /maart 2025 tot en met februari 2026/);
  assert.match(html, /Totaal binnen deze periode/);
  assert.ok(!/style=/.test(html));

  run("selectedMonth = '2026-02'");
  const later = run("pageMarkup('maandafsluiting')");
  for (const sentence of ['Geen open posten met een geplande datum tot en met vandaag.',
    'Geen afwijkingen in de geregistreerde bedragen van deze maand.',
    'Geen ongekoppelde regels in de beschikbare bankimport van deze maand.']) assert.ok(later.includes(sentence), sentence);
  assert.equal(JSON.stringify(doc), before);
});
