'use strict';
// "Alle betalingen": the household's working list of payment rows for the agenda month or a
// period of its own of at most twelve months, with status and filters.

const PAYMENTS_TEXT = Object.freeze({
  badPeriod: 'Kies een geldige begin- en einddatum.',
  longPeriod: 'Kies een periode van maximaal twaalf maanden.',
  empty: 'Geen posten in deze selectie. Pas je filters aan of voeg een post toe.',
});
const paymentKindLabels = Object.freeze({
  income: 'Inkomsten', living: 'Leefgeld', fixed: 'Vaste last', invoice: 'Losse rekening', installment: 'Aflossing · termijn', extra: 'Extra aflossing',
});
const PAYMENT_STATUS_FILTERS = [['all', 'Alles'], ['open', 'Openstaand'], ['partial', 'Deels betaald'], ['paid', 'Afgerond'],
  ['waiting', 'Wachten / overleg'], ['paused', 'Gepauzeerd / wacht op factuur']];

let paymentsFilter = 'all';
let paymentsKind = 'all';
let paymentsSearch = '';
let paymentsDirection = 'all';
let paymentsCategory = 'all';
let paymentsFundingSource = 'all';
let paymentsAccount = 'all';
let paymentsAccountType = 'all';
let paymentsDateFrom = '';
let paymentsDateUntil = '';
let paymentsWorkspaceMonth = null;
let allPaymentRowCache = new Map();

const lastDayOfMonth = (month) => month + '-' + String(Finance.daysInMonth(month)).padStart(2, '0');

// The period shown: the agenda month, or the own dates completed to whole months where one is missing.
function workspacePeriod(month, from, until) {
  if (!from && !until) return { start: month + '-01', end: lastDayOfMonth(month), custom: false };
  const start = from || (Finance.validDate(until) ? until.slice(0, 7) + '-01' : '');
  const end = until || (Finance.validDate(from) ? lastDayOfMonth(from.slice(0, 7)) : '');
  if (!Finance.validDate(start) || !Finance.validDate(end) || start > end) throw new Error(PAYMENTS_TEXT.badPeriod);
  const span = (+end.slice(0, 4) - +start.slice(0, 4)) * 12 + (+end.slice(5, 7) - +start.slice(5, 7)) + 1;
  if (span > 12) throw new Error(PAYMENTS_TEXT.longPeriod);
  return { start, end, custom: true };
}

function periodMonths(period) {
  const out = [];
  for (let m = period.start.slice(0, 7); m <= period.end.slice(0, 7); m = Finance.shiftMonth(m, 1)) out.push(m);
  return out;
}

// The month a registration belongs to: the id's month, else the occurrence's own date.
function paymentLogicalMonth(p) {
  const fromId = PaymentAttention.idMonth(p.eventId);
  if (fromId) return fromId;
  const id = String(p.eventId || '');
  let date = Finance.validDate(p.eventDate) ? p.eventDate : null;
  if (!date && id.startsWith('invoice:')) {
    const inv = (state.invoices || []).find((x) => x && x.id === id.slice(8));
    if (inv && Finance.validDate(inv.dueDate)) date = inv.dueDate;
  }
  if (!date && id.startsWith('income:')) {
    const inc = (state.extraIncomes || []).find((x) => x && x.id === id.slice(7));
    if (inc && Finance.validDate(inc.date)) date = inc.date;
  }
  if (!date && Finance.validDate(p.date)) date = p.date;
  return date ? date.slice(0, 7) : null;
}

function planItemOf(row) {
  if (row.debtId != null) { const d = (state.debts || []).find((x) => x && x.id === row.debtId); if (d) return d; }
  const id = String(row.id || '').replace(/^planned:/, '');
  if (id.startsWith('invoice:')) { const i = (state.invoices || []).find((x) => x && x.id === id.slice(8)); if (i) return i; }
  if (row.sourceId != null) { const r = (state.recurring || []).find((x) => x && x.id === row.sourceId); if (r) return r; }
  return null;
}

function workspaceCategory(row) {
  const item = planItemOf(row);
  return (typeof row.category === 'string' && row.category) || (item && item.category) || (row.kind === 'income' ? 'Inkomsten' : '')
    || paymentKindLabels[row.kind] || 'Overig';
}

const inPeriod = (date, period) => Finance.validDate(date) && date >= period.start && date <= period.end;
const firstDate = (...dates) => dates.find((d) => Finance.validDate(d)) || null;

// Bank rows by the payment and occurrence they are linked to and by the source they are classified to.
let workspaceBank = null;
function workspaceBankIndex() {
  const index = { byPayment: new Map(), byEvent: new Map(), bySource: new Map() };
  const add = (map, key, b) => { if (key == null) return; if (!map.has(key)) map.set(key, []); map.get(key).push(b); };
  for (const b of state.bankTransactions || []) {
    if (!b) continue;
    const r = b.reconciliation;
    if (r && typeof r === 'object') { add(index.byPayment, r.paymentId, b); add(index.byEvent, r.eventId, b); }
    const c = b.classification;
    if (c && typeof c === 'object') add(index.bySource, c.sourceId, b);
  }
  return index;
}

function rowTransactions(row, extra, item) {
  const index = workspaceBank || (workspaceBank = workspaceBankIndex());
  const own = extra && extra.receiptRecord ? index.byPayment.get(extra.receipts[0].id) : null;
  if (own && own.length) return own;
  const out = new Set(index.byEvent.get(row.id) || []);
  for (const p of (Array.isArray(row.receipts) ? row.receipts : [])) for (const b of index.byPayment.get(p && p.id) || []) out.add(b);
  if (item) for (const b of index.bySource.get(item.id) || []) out.add(b);
  return [...out];
}

function workspaceItem(row, extra) {
  const item = planItemOf(row);
  const accounts = [];
  const transactions = rowTransactions(row, extra, item);
  for (const a of [row.account, row.bankAccount, item && item.account, item && item.bankAccount, ...transactions.map((b) => b.account)]) {
    const n = typeof a === 'string' ? a.replace(/\s+/g, '').toUpperCase() : '';
    if (n && !accounts.includes(n)) accounts.push(n);
  }
  const fundingNames = [];
  const parts = row.funding && Array.isArray(row.funding.parts) ? row.funding.parts : [];
  for (const p of parts) if (p && typeof p.name === 'string' && p.name && !fundingNames.includes(p.name)) fundingNames.push(p.name);
  if (row.kind === 'income') { const n = (item && item.name) || row.name; if (n && !fundingNames.includes(n)) fundingNames.push(n); }
  if (row.incomeName && !fundingNames.includes(row.incomeName)) fundingNames.push(row.incomeName);
  const pots = [];
  for (const b of transactions) { const pot = b.classification && b.classification.expensePot; if (typeof pot === 'string' && pot && !pots.includes(pot)) pots.push(pot); }
  return Object.assign({}, row, extra || {}, { category: workspaceCategory(row), filter: { accounts, fundingNames, pots } });
}

function receiptItem(row, p, forecast) {
  const byPayment = forecast && forecast.paymentFunding && forecast.paymentFunding.byPaymentId;
  let funding = byPayment ? (byPayment instanceof Map ? byPayment.get(p.id) : Object.prototype.hasOwnProperty.call(byPayment, p.id) ? byPayment[p.id] : null) : null;
  if (!funding && p.fundingPlan && typeof p.fundingPlan === 'object') funding = Object.assign({}, p.fundingPlan, { historical: true, historicalPlan: true });
  return workspaceItem(row, {
    id: 'receipt:' + p.id, eventId: row.id, receiptRecord: true, paid: true, settled: true, date: p.date, displayDate: p.date, paymentDate: p.date,
    amount: p.amount, originalAmount: p.amount, paidAmount: p.amount, remainingAmount: 0, paused: false, partial: false, receipts: [p],
    notes: p.notes || '', timingLabel: 'Deelbetaling geregistreerd', planRow: null, cashRow: null, funding: funding || null,
  });
}

function paymentsWorkspaceData() {
  if (paymentsWorkspaceMonth && paymentsWorkspaceMonth !== selectedMonth) { paymentsDateFrom = ''; paymentsDateUntil = ''; }
  paymentsWorkspaceMonth = selectedMonth;
  const period = workspacePeriod(selectedMonth, paymentsDateFrom, paymentsDateUntil);
  const forecast = liquidityForecast;
  workspaceBank = workspaceBankIndex();
  const months = new Set(periodMonths(period));
  const base = new Set(months);
  const paidIn = new Set();
  const movedIn = new Set();
  const paused = new Set(Array.isArray(state.pausedInvoices) ? state.pausedInvoices : []);
  for (const p of state.payments || []) {
    if (!p || typeof p.eventId !== 'string' || !inPeriod(p.date, period)) continue;
    const m = paymentLogicalMonth(p);
    if (m) months.add(m);
    paidIn.add(p.eventId);
  }
  for (const o of state.dateOverrides || []) {
    if (!o || typeof o.eventId !== 'string' || paused.has(o.eventId)) continue;
    if (!inPeriod(o.date, period) && !inPeriod(o.remainderDate, period)) continue;
    const m = PaymentAttention.logicalMonth({ id: o.eventId, date: o.date });
    if (m) months.add(m);
    movedIn.add(o.eventId); movedIn.add('planned:' + o.eventId);
  }
  for (const r of (forecast && forecast.rows) || []) {
    if (!r || r.paid || typeof r.eventId !== 'string' || paused.has(r.eventId) || !inPeriod(r.scheduledDate, period)) continue;
    const m = PaymentAttention.logicalMonth({ id: r.eventId, originalDate: r.originalDate, date: r.date });
    if (m) months.add(m);
    movedIn.add(r.eventId);
  }
  const rowsById = new Map();
  let fundingKnown = false;
  let incomeMoments = [];
  let extraIncomeGroups = [];
  for (const m of [...months].sort()) {
    const result = AllPayments.collect(state, m, Finance, forecast);
    if (result.fundingKnown) fundingKnown = true;
    if (base.has(m)) {
      incomeMoments = incomeMoments.concat(result.incomeMoments.filter((x) => !period.custom || inPeriod(x.date, period)));
      extraIncomeGroups = extraIncomeGroups.concat(result.extraIncomeGroups.filter((x) => !period.custom || inPeriod(x.date, period)));
    }
    for (const row of result.rows) {
      if (base.has(m) || paidIn.has(row.id) || movedIn.has(row.id)) rowsById.set(row.id, row);
    }
  }
  const canonicalRows = [...rowsById.values()];
  const items = [];
  let living = 0;
  for (const row of canonicalRows) {
    const receipts = Array.isArray(row.receipts) ? row.receipts : Finance.receiptsFor(state, row.id);
    if (row.paid && receipts.length <= 1) {
      const when = firstDate(row.paymentDate, receipts[0] && receipts[0].date, row.displayDate, row.date);
      if (inPeriod(when, period)) items.push(workspaceItem(row));
    } else {
      if (!row.paid) {
        const open = row.paused ? row.originalDate : firstDate(row.displayDate, row.personalDate, row.requestedDate, row.date, row.originalDate);
        if (inPeriod(open, period)) items.push(workspaceItem(row));
      }
      for (const p of receipts) if (p && inPeriod(p.date, period)) items.push(receiptItem(row, p, forecast));
    }
    if (row.kind === 'living' && !row.plannedPartOf && inPeriod(row.originalDate, period)) living += row.originalAmount || 0;
  }
  const sortDate = (r) => firstDate(r.paid ? r.paymentDate : null, r.displayDate, r.requestedDate, r.date);
  const seq = (r) => (r.funding && Number.isFinite(r.funding.sequence) ? r.funding.sequence : 99999);
  const collator = new Intl.Collator('nl');
  items.sort((a, b) => {
    const da = sortDate(a); const db = sortDate(b);
    if (da !== db) return da == null ? 1 : db == null ? -1 : da < db ? -1 : 1;
    return (a.kind === 'income' ? 0 : 1) - (b.kind === 'income' ? 0 : 1) || seq(a) - seq(b)
      || collator.compare(a.name || '', b.name || '') || collator.compare(a.id, b.id);
  });
  allPaymentRowCache = new Map(canonicalRows.map((r) => [r.id, r]));
  // The corrections find plan rows here too, also when the repayment plan was never opened.
  if (typeof planTaskCache !== 'undefined') {
    for (const r of canonicalRows) {
      if (r.planRow && typeof r.planRow.id === 'string') planTaskCache.set(r.planRow.id, Object.assign({}, r.planRow, { cash: r.cashRow || null }));
    }
  }
  return {
    rows: items, canonicalRows, totals: { living }, counts: { extra: items.filter((r) => r.kind === 'extra' && !r.paid).length },
    fundingKnown, incomeMoments, extraIncomeGroups, custom: period.custom, period,
  };
}

function paymentNeedsPlanReview(row) {
  if (!row || row.paused || row.paid || row.kind === 'income') return false;
  return !!((row.cashRow && row.cashRow.scheduleReviewPending) || (liquidityForecast && liquidityForecast.planApprovalPending));
}

function paymentSearchText(row) {
  const f = row.filter || { fundingNames: [], accounts: [] };
  const notes = (row.receipts || []).map((p) => (p && p.notes) || '');
  const shown = firstDate(row.displayDate);
  return [row.name, row.reference, row.notes, row.category, row.displayDate, row.originalDate, row.paused ? 'Wacht op factuur' : '',
    shown ? dateName(shown) : '', ...f.fundingNames, ...f.accounts, ...notes].filter(Boolean).join(' ').toLocaleLowerCase('nl-NL');
}

function paymentsMatches(row) {
  const today = Finance.today();
  const open = !row.paid && !row.paused;
  const status = {
    all: true, paused: !!row.paused, open, partial: !!row.partial || !!row.receiptRecord, paid: !!row.paid,
    waiting: open && (!!row.waiting || !!(row.cashRow && row.cashRow.requiresContact) || paymentNeedsPlanReview(row) || (Finance.validDate(row.displayDate) && row.displayDate > today)),
  }[paymentsFilter];
  if (!status) return false;
  if (paymentsDirection === 'income' && row.kind !== 'income') return false;
  if (paymentsDirection === 'expense' && row.kind === 'income') return false;
  if (paymentsKind !== 'all' && row.kind !== paymentsKind) return false;
  const f = row.filter || { accounts: [], fundingNames: [], pots: [] };
  if (paymentsCategory.startsWith('category:') && row.category !== paymentsCategory.slice(9)) return false;
  if (paymentsCategory.startsWith('pot:') && !f.pots.includes(paymentsCategory.slice(4))) return false;
  if (paymentsFundingSource !== 'all' && !f.fundingNames.includes(paymentsFundingSource)) return false;
  if (paymentsAccount === '__none__' && f.accounts.length) return false;
  if (paymentsAccount !== 'all' && paymentsAccount !== '__none__' && !f.accounts.includes(paymentsAccount)) return false;
  if (paymentsAccountType !== 'all') {
    const typeOf = (a) => (typeof BankBalance !== 'undefined' && BankBalance.getAccountType && BankBalance.getAccountType(state, { account: a })) || 'unknown';
    if (!f.accounts.some((a) => typeOf(a) === paymentsAccountType)) return false;
  }
  const q = paymentsSearch.trim().toLocaleLowerCase('nl-NL');
  return !q || paymentSearchText(row).includes(q);
}

function payPill(text, tone, iconName) {
  return `<span class="pay-pill${tone ? ' ' + esc(tone) : ''}">${icon(iconName || 'wallet')}${esc(text)}</span>`;
}

function paymentStatus(row) {
  const today = Finance.today();
  const cash = row.cashRow;
  const known = !!(liquidityForecast && liquidityForecast.known);
  const line = (pillMarkup, text) => `<div class="pay-status">${pillMarkup}<small>${esc(text)}</small></div>`;
  if (row.paused) return line(payPill(row.kind === 'installment' || row.kind === 'extra' ? 'Gepauzeerd' : 'Wacht op factuur', 'orange', 'pause'), 'Buiten de betaalplanning');
  if (row.paid) return line(payPill(row.kind === 'income' ? 'Ontvangen' : 'Betaald', 'green', 'check'), row.paymentDate ? dateName(row.paymentDate) : '');
  if (row.partial) return line(payPill('Deels betaald', 'orange', 'partial'), money(row.remainingAmount) + ' nog open' + (cash && cash.requiresContact ? ' · Betaalafspraak vraagt overleg' : ''));
  if (row.kind === 'income') {
    const due = Finance.validDate(row.displayDate) && row.displayDate <= today;
    return line(payPill('Nog te ontvangen', due ? 'orange' : '', 'income'), due ? 'Controleer of het geld al binnen is' : 'Verwachte ontvangst');
  }
  if (paymentNeedsPlanReview(row)) return line(payPill('Nieuw voorstel', 'orange', 'plan'), row.displayDate ? 'Eerder goedgekeurd betaalmoment blijft staan' : 'Betaalmoment nog te beoordelen');
  if (row.kind === 'living' && cash && (!cash.scheduledDate || (row.requestedDate && cash.scheduledDate > row.requestedDate))) {
    return line(payPill('Leefgeld niet gedekt', 'red', 'attention'), 'Nodig op ' + (row.requestedDate || '') + (cash.shortfall > 0 ? ' · Tekort op die datum: ' + money(cash.shortfall) : ''));
  }
  if (cash && cash.requiresContact) return line(payPill('Overleg nodig', 'red', 'attention'), 'Oorspronkelijke afspraak niet haalbaar');
  const reservations = (liquidityForecast && liquidityForecast.billReservations) || [];
  if (reservations.some((r) => r && r.eventId === row.id && r.amount >= row.amount)) return line(payPill('Geld staat apart', 'green', 'shield'), 'Nog niet als betaald geregistreerd');
  if (row.kind === 'extra' && cash && !cash.scheduledDate) return line(payPill('Nog niet gedekt', 'orange', 'clock'), 'Geen vrije ruimte voor dit extra voorstel');
  if (row.kind === 'extra') return line(payPill('Voorstel', 'orange', 'plan'), row.needsAgreement ? 'Nog afspreken met de schuldeiser' : 'Controleer of extra aflossen mag');
  if (cash && !cash.scheduledDate) return line(payPill('Nog niet gedekt', 'orange', 'clock'), 'Onvoldoende geld ingepland');
  if (Finance.validDate(row.displayDate) && row.displayDate > today) return line(payPill('Wachten', 'orange', 'clock'), 'Voorstel voor ' + dateName(row.displayDate));
  return line(payPill('Openstaand', '', 'details'), known ? 'Controleer je actuele saldo' : 'Nog niet afgevinkt');
}

function paymentMoment(row) {
  let date = row.paid ? firstDate(row.paymentDate, row.displayDate, row.date)
    : Object.prototype.hasOwnProperty.call(row, 'displayDate') ? row.displayDate : firstDate(row.personalDate, row.requestedDate, row.date);
  let text = date ? dateName(date) : row.paused ? 'Geen betaaldatum' : paymentNeedsPlanReview(row) ? 'Nog te beoordelen' : 'Nog te plannen';
  if (row.paused) text = 'Geen betaaldatum';
  let out = `<strong>${esc(text)}</strong>`;
  if (row.personalDate) out += `<small>${esc('Zelf gekozen ' + dateName(row.personalDate))}</small>`;
  if (row.originalDate && row.originalDate !== date) out += `<small>${esc('Oorspronkelijk ' + dateName(row.originalDate))}</small>`;
  if (row.timingLabel) out += `<small>${esc(row.timingLabel)}</small>`;
  if (!row.paid && !row.paused && !row.receiptRecord && typeof editPaymentDate === 'function') {
    out += `<button type="button" class="btn small ghost" data-action="payment-date" data-id="${esc(row.id)}">Datum wijzigen</button>`;
  }
  return out;
}

function paymentActionButton(row) {
  if (row.paused && row.type === 'debt' && row.debtId != null && typeof editDebt === 'function'
    && (state.debts || []).some((d) => d && d.id === row.debtId)) {
    return `<button type="button" class="btn small" data-action="edit-debt" data-id="${esc(row.debtId)}">Pauze aanpassen</button>`;
  }
  if (row.paused) {
    return typeof invoicePauseConfirmation === 'function' && (row.kind === 'fixed' || row.kind === 'invoice')
      ? `<button type="button" class="btn small" data-action="invoice-pause" data-id="${esc(row.id)}" data-kind="resume">Opnemen in planning</button>` : '';
  }
  const id = row.receiptRecord ? row.eventId : row.id;
  const label = row.kind === 'income' ? (row.paid ? 'Ontvangst bekijken' : 'Ontvangst registreren')
    : row.paid ? 'Betaling bekijken' : row.plannedPartOf ? 'Deelbetaling registreren' : row.partial ? 'Restant registreren' : 'Betaling registreren';
  const action = row.paid && row.kind !== 'income' && typeof openPaymentHistory === 'function' ? 'payment-history' : row.action || 'payment';
  const count = !row.paid && !row.receiptRecord ? (row.receipts || []).length : 0;
  const history = count && typeof openPaymentHistory === 'function'
    ? `<button type="button" class="btn small ghost" data-action="payment-history" data-id="${esc(row.id)}">${esc(count + (count > 1 ? ' registraties' : ' registratie') + ' bekijken')}</button>` : '';
  return `<button type="button" class="btn small" data-action="${esc(action)}" data-id="${esc(id)}">${esc(label)}</button>` + history;
}

function paymentAmountButton(row) {
  if (row.paid || row.receiptRecord || row.kind === 'income' || row.plannedPartOf || typeof billAmountModal !== 'function') return '';
  if (!(row.kind === 'fixed' || row.kind === 'living' || (row.kind === 'invoice' && !row.paused))) return '';
  return `<button type="button" class="btn small ghost" data-action="bill-occurrence" data-id="${esc(row.id)}">${esc(row.kind === 'living' ? 'Bedrag aanpassen' : 'Factuurbedrag aanpassen')}</button>`;
}

// Open bills whose invoice still exists get a way to their editor: priority when planned, the
// whole bill while it waits for its invoice.
function paymentInvoiceButton(row) {
  if (row.paid || row.receiptRecord || row.plannedPartOf || row.kind !== 'invoice' || typeof editInvoice !== 'function') return '';
  const invoiceId = typeof row.id === 'string' && row.id.startsWith('invoice:') ? row.id.slice(8) : null;
  if (!invoiceId || !(state.invoices || []).some((x) => x && x.id === invoiceId)) return '';
  return `<button type="button" class="btn small ghost" data-action="edit-invoice" data-id="${esc(invoiceId)}">${esc(row.paused ? 'Rekening aanpassen' : 'Prioriteit wijzigen')}</button>`;
}

// An account's name as the bank pages know it, else a masked number.
function paymentAccountLabel(number) {
  if (typeof BankBalance !== 'undefined' && BankBalance.label) { const l = BankBalance.label(state, { account: number }); if (l) return l; }
  if (typeof BankInsights !== 'undefined' && BankInsights.accounts) {
    try { const a = (BankInsights.accounts(state) || []).find((x) => x && x.account === number); if (a && a.label) return a.label; } catch (_) { /* no labels */ }
  }
  if (!number) return 'Rekening onbekend';
  return number.length > 8 ? number.slice(0, 4) + ' •••• ' + number.slice(-4) : number;
}

function paymentPotLabel(id) {
  if (typeof BankPots !== 'undefined' && BankPots.list) {
    try { const p = (BankPots.list(state) || []).find((x) => x && x.id === id); if (p && p.label) return p.label; } catch (_) { /* no labels */ }
  }
  return id;
}

function paymentKindCell(row, kind) {
  let out = payPill(kind, '', 'details');
  if (!row.paid && !row.paused && !['income', 'living', 'extra'].includes(row.kind) && Finance.obligationRank) {
    const rank = Finance.obligationRank(state, row);
    out += `<small>${esc(rank <= 2 ? 'Prio 1' : rank === 3 ? 'Prio 2' : 'Prio 3')}</small>`;
  }
  const f = row.filter || { accounts: [], fundingNames: [], pots: [] };
  if (row.kind === 'income') out += `<small>${esc('Inkomstenbron · ' + (f.fundingNames[0] || row.name))}</small>`;
  else if (typeof paymentPot === 'function') out += paymentPot(row);
  if (f.pots.length) out += `<small>${esc(f.pots.map(paymentPotLabel).join(', '))}</small>`;
  if (f.accounts.length) out += `<small>${esc('Bekende bankrekening' + (f.accounts.length > 1 ? 'en' : '') + ': ' + f.accounts.map(paymentAccountLabel).join(', '))}</small>`;
  return out;
}

function paymentRowMarkup(row) {
  const kind = row.planRow && row.planRow.isFullPayoff ? 'Volledig aflossen' : paymentKindLabels[row.kind] || 'Betaling';
  const shown = row.paid ? row.paidAmount : row.paused ? row.originalAmount : row.remainingAmount;
  const label = row.paused ? 'Begroot bedrag' : row.kind === 'income' ? (row.paid ? 'Werkelijk ontvangen' : 'Verwacht')
    : row.receiptRecord ? 'Geregistreerd deelbedrag' : row.paid ? 'Volledig betaald' : row.partial ? 'restant' : 'Nog te betalen';
  return '<tr>'
    + `<td>${paymentMoment(row)}</td>`
    + `<td><strong>${esc(row.name)}</strong><small>${esc(row.category)}</small>${row.reference ? `<small>${esc('Referentie ' + row.reference)}</small>` : ''}${paymentAmountButton(row)}${paymentInvoiceButton(row)}${row.plannedPartOf && row.notes ? `<small>${esc(row.notes)}</small>` : ''}</td>`
    + `<td>${paymentKindCell(row, kind)}</td>`
    + `<td><strong>${esc((row.kind === 'income' ? '+ ' : '') + money(shown || 0))}</strong><small>${esc(label)}</small>`
    + (row.partial ? `<small>${esc('Factuur ' + money(row.originalAmount) + ' · Betaald ' + money(row.paidAmount))}</small>`
      + `<progress max="${esc(Math.max(1, row.originalAmount || 0))}" value="${esc(Math.min(row.paidAmount || 0, Math.max(1, row.originalAmount || 0)))}"></progress>` : '')
    + (row.paid && !row.receiptRecord && row.paidAmount !== row.originalAmount ? `<small>${esc('Begroot ' + money(row.originalAmount))}</small>` : '')
    + (typeof paymentBalance === 'function' && !(row.kind === 'income' && !row.funding) ? paymentBalance(row) : '') + '</td>'
    + `<td>${paymentStatus(row)}${(row.receipts || []).some((p) => p && p.openingDebtIncluded) ? '<small>Verwerkt in je beginschuld.</small>' : ''}`
    + `${paymentNeedsPlanReview(row) ? '<small>Herplanning beoordelen</small>' : ''}</td>`
    + `<td>${paymentActionButton(row)}</td></tr>`;
}

let paymentsLastItems = [];

function optionList(entries, chosen) {
  return entries.map(([key, text]) => `<option value="${esc(key)}"${key === chosen ? ' selected' : ''}>${esc(text)}</option>`).join('');
}

function filterSelect(name, label, key, inner) {
  return `<div class="field"><label for="f-${esc(name)}">${esc(label)}</label><select id="f-${esc(name)}" name="${esc(name)}" data-payments-field="${esc(key)}">${inner}</select></div>`;
}

function paymentMoreFilters(items) {
  const collator = new Intl.Collator('nl');
  const byLabel = (a, b) => collator.compare(a[1], b[1]);
  const categories = [...new Set(items.map((r) => r.category))].map((c) => ['category:' + c, c]).sort(byLabel);
  const pots = [...new Set(items.flatMap((r) => (r.filter ? r.filter.pots : [])))].map((id) => ['pot:' + id, paymentPotLabel(id)]).sort(byLabel);
  const funding = [...new Set(items.flatMap((r) => (r.filter ? r.filter.fundingNames : [])))].map((n) => [n, n]).sort(byLabel);
  const accounts = [...new Set(items.flatMap((r) => (r.filter ? r.filter.accounts : [])))].map((a) => [a, paymentAccountLabel(a)]).sort(byLabel);
  const active = [paymentsDirection, paymentsKind, paymentsCategory, paymentsFundingSource, paymentsAccount, paymentsAccountType].filter((v) => v !== 'all').length
    + (paymentsDateFrom ? 1 : 0) + (paymentsDateUntil ? 1 : 0);
  const kinds = [['all', 'Alle soorten']].concat(Object.entries(paymentKindLabels));
  const category = optionList([['all', 'Alle categorieën en potjes']], paymentsCategory)
    + (categories.length ? `<optgroup label="Categorieën">${optionList(categories, paymentsCategory)}</optgroup>` : '')
    + (pots.length ? `<optgroup label="Uitgavenpotjes">${optionList(pots, paymentsCategory)}</optgroup>` : '');
  return `<details class="pay-more"${active ? ' open' : ''}><summary>${esc('Meer filters' + (active ? ' · ' + active + ' actief' : ''))}</summary><div class="pay-more-grid">`
    + select('payments-direction', 'Richting', paymentsDirection, new Map([['all', 'Inkomsten en uitgaven'], ['income', 'Alleen inkomsten'], ['expense', 'Alleen uitgaven']]), 'data-payments-field="direction"')
    + select('payments-kind', 'Soort post', paymentsKind, new Map(kinds), 'data-payments-field="kind"')
    + filterSelect('payments-category', 'Categorie / uitgavenpotje', 'category', category)
    + filterSelect('payments-funding', 'Betaalpotje / inkomstenbron', 'funding', optionList([['all', 'Alle betaalpotjes en bronnen']].concat(funding), paymentsFundingSource))
    + filterSelect('payments-account', 'Bekende bankrekening', 'account', optionList([['all', 'Alle rekeningen'], ['__none__', 'Geen rekening gekoppeld']].concat(accounts), paymentsAccount))
    + filterSelect('payments-account-type', 'Soort rekening', 'accountType', optionList([['all', 'Particulier en zakelijk'], ['personal', 'Particulier'], ['business', 'Zakelijk'], ['unknown', 'Type nog niet ingesteld']], paymentsAccountType))
    + field('payments-from', 'Vanaf datum', paymentsDateFrom, 'date', 'data-payments-field="from"')
    + field('payments-until', 'Tot en met', paymentsDateUntil, 'date', 'data-payments-field="until"')
    + '</div></details>';
}

function paymentFilterPanel() {
  const buttons = PAYMENT_STATUS_FILTERS.map(([key, text]) => {
    const on = paymentsFilter === key;
    return `<button type="button" class="btn small${on ? ' primary' : ''}" aria-pressed="${on}" data-action="payments-filter" data-filter="${esc(key)}">${esc(text)}</button>`;
  }).join('');
  return `<section class="panel pay-filters"><div class="pay-chips" role="group" aria-label="Status">${buttons}</div>`
    + `<input type="search" id="payments-search" class="search-box" data-payments-field="search" maxlength="180" placeholder="Zoek naam, categorie, datum of potje…" aria-label="Zoek naam, categorie, datum of potje…" autocomplete="off" value="${esc(paymentsSearch)}">`
    + paymentMoreFilters(paymentsLastItems)
    + '<button type="button" class="btn ghost small" data-action="payments-clear">Filters wissen</button></section>';
}

// The entered balance and what of it is free, protected or held for bills.
function paymentBalanceStrip() {
  const f = liquidityForecast;
  const button = '<button type="button" class="btn small" data-action="cash-snapshot">Saldo bijwerken</button>';
  if (!f || !f.known) {
    return `<section class="panel pay-strip"><div><strong>Saldo nog invullen</strong><small>Je actuele saldo bepaalt de betaalruimte.</small></div>${button}</section>`;
  }
  const confirmed = f.currentCashKnown !== false;
  let lines = `<small>${esc(confirmed ? 'Beschikbaar voor betaalplan: ' + money(f.freeNow || 0) : 'Bevestig het saldo om de betaalruimte te berekenen.')}</small>`;
  if (f.reservedLiving > 0) lines += `<small>${esc('Beschermd leefgeld: ' + money(f.reservedLiving))}</small>`;
  const held = (f.reservedRent > 0 ? money(f.reservedRent) + ' voor huur beschermd' : '')
    + (f.reservedBillsTotal > 0 ? (f.reservedRent > 0 ? ' · ' : '') + money(f.reservedBillsTotal) + ' voor andere rekeningen' : '');
  if (held) lines += `<small>${esc(held)}</small>`;
  return `<section class="panel pay-strip"><div><span>${esc(confirmed ? 'Actueel totaal plansaldo' : 'Laatst bekende totale plansaldo')}</span>`
    + `<strong>${esc(money(f.balanceNow || 0))}</strong>${lines}</div>${button}</section>`;
}

// Four figures over the items shown; paused ones are left out.
function paymentFigures(items, custom) {
  const sums = { toReceive: 0, toPay: 0, received: 0, paid: 0 };
  for (const r of items) {
    if (r.paused) continue;
    const income = r.kind === 'income';
    if (r.paid) sums[income ? 'received' : 'paid'] += r.paidAmount || 0;
    else sums[income ? 'toReceive' : 'toPay'] += r.remainingAmount || 0;
  }
  return '<div class="stats pay-figures">'
    + stat('Nog te ontvangen', sums.toReceive, 'Verwacht bij de geselecteerde posten', '', 'income')
    + stat('Nog te betalen', sums.toPay, 'Inclusief open restanten en leefgeld', '', 'wallet')
    + stat('Ontvangen', sums.received, custom ? 'Werkelijke ontvangsten in deze periode' : 'Werkelijk ontvangen bij deze posten', '', 'check')
    + stat('Betaald', sums.paid, custom ? 'Werkelijke betalingen in deze periode' : 'Inclusief geregistreerde deelbetalingen', '', 'check')
    + '</div>';
}

const MOMENT_REASONS = Object.freeze({
  protected: 'Nodig voor leefgeld, rekeningen en buffer.', alreadyAllocated: 'De vrije ruimte is eerder ingepland.',
  monthlyLimit: 'Het maandbudget of de ingestelde limiet laat geen extra aflossing toe.', debtPaid: 'Alle openstaande schulden zijn in het plan gedekt.',
});
const SUMMARY_REASONS = Object.freeze({
  balanceUnknown: 'Werk je plansaldo bij om dit moment te beoordelen.', debtPaid: 'Alle openstaande schulden zijn in het plan gedekt.',
  monthlyLimit: 'Je ingestelde maandlimiet voor extra aflossen is bereikt.', free: 'Er is na de huidige voorstellen nog vrije ruimte.',
});

function momentExplanation(moment, summary) {
  if (summary && SUMMARY_REASONS[summary.reason]) return SUMMARY_REASONS[summary.reason];
  if (moment.extraAmount > 0) return 'Extra aflossingen staan op deze datum in de lijst.';
  const reason = (summary && summary.reason) || moment.reason;
  return MOMENT_REASONS[reason] || 'Nog geen vrije ruimte voor extra aflossen.';
}

function incomeMomentsFold(data) {
  const summaries = (liquidityForecast && liquidityForecast.incomeDaySummary) || {};
  const summaryOf = (date) => (Object.prototype.hasOwnProperty.call(summaries, date) ? summaries[date] : null);
  const moments = data.incomeMoments || [];
  const withSummary = moments.some((m) => summaryOf(m.date));
  const cents = (v) => (Number.isSafeInteger(v) ? money(v) : '—');
  let body = '<h3>Verdeling per inkomensmoment</h3>';
  if (moments.length) {
    body += '<div class="table-wrap"><table class="pay-table"><thead><tr><th>Inkomensdatum</th><th>Bron</th><th>Inkomen</th><th>Vervroegd / extra</th>'
      + (withSummary ? '<th>Totaal plansaldo na plan</th><th>Nodig voor later</th><th>Beschikbaar na volledig plan</th>' : '') + '<th>Toelichting</th></tr></thead><tbody>'
      + moments.map((m) => {
        const sum = summaryOf(m.date);
        return `<tr><td>${esc(dateName(m.date))}</td><td>${esc(m.incomeName)}</td><td>${esc(money(m.incomeAmount))}</td><td>${esc(money(m.extraAmount))}</td>`
          + (withSummary ? `<td>${esc(cents(sum && sum.balanceAfter))}</td><td>${esc(cents(sum && sum.protectedAmount))}</td><td>${esc(cents(sum && sum.safeUnused))}</td>` : '')
          + `<td>${esc(momentExplanation(m, sum))}</td></tr>`;
      }).join('') + '</tbody></table></div>';
    for (const m of moments) {
      const rec = typeof protectionFor === 'function' ? protectionFor(m.date) : null;
      if (!rec || !(rec.protectedAmount > 0) || !(rec.limitingDate > m.date)) continue;
      body += `<details><summary>${esc(dateName(m.date) + ': ' + money(rec.protectedAmount) + ' blijft nodig voor komende betalingen')}</summary>`
        + protectionPreview(rec) + protectionBreakdown(rec, rec.protectedAmount) + '</details>';
    }
  }
  if (!data.counts || !data.counts.extra) {
    body += `<p class="note">${esc(data.rows.some((r) => r.kind === 'extra' && r.paid) ? 'Je extra aflossingen voor deze maand zijn geregistreerd. Nieuwe vrije ruimte wordt opnieuw berekend.'
      : 'Er staat voor deze maand geen open extra aflossingsvoorstel klaar.')}</p>`;
  }
  const groups = data.extraIncomeGroups || [];
  if (groups.length) body += '<h3>Betaaldatums van aflossingsvoorstellen</h3><div class="pay-chips">' + groups.map((g) => payPill(dateName(g.date) + ' · ' + money(g.amount), '', 'plan')).join('') + '</div>';
  if (!moments.length && !groups.length) body += `<p class="empty">${esc('Er zijn voor deze gekozen maand nog geen inkomensmomenten doorgerekend.')}</p>`;
  return `<details class="pay-moments"><summary>${esc('Bekijk hoe inkomen, leefgeld en extra aflossingen zijn verdeeld')}</summary>`
    + (data.totals && data.totals.living > 0 ? `<p>${esc('Begroot leefgeld bij deze posten: ' + money(data.totals.living))}</p>` : '') + body + '</details>';
}

function paymentsBody() {
  let data;
  let error = '';
  try { data = paymentsWorkspaceData(); } catch (e) { error = e && e.message ? e.message : PAYMENTS_TEXT.badPeriod; data = { rows: [], period: null }; }
  paymentsLastItems = data.rows;
  const shown = data.rows.filter(paymentsMatches);
  const period = data.period ? (data.custom ? `${data.period.start} tot en met ${data.period.end}` : monthName(selectedMonth)) : '';
  const rows = shown.length ? shown.map(paymentRowMarkup).join('') : `<tr><td colspan="6" class="empty">${esc(PAYMENTS_TEXT.empty)}</td></tr>`;
  const incomes = shown.filter((r) => r.kind === 'income').length;
  const partly = shown.filter((r) => r.partial).length;
  return (error ? `<p class="notice error" role="alert">${esc(error)}</p>` : '')
    + paymentFigures(shown, !!data.custom)
    + `<section class="panel pay-list">${panelHead('Jouw betaaloverzicht', `${shown.length} van ${countOf(data.rows.length, 'post', 'posten')} · ${period}`,
      '<button type="button" class="btn small" data-action="print">Afdrukken / PDF</button>')}`
    + `<p class="pay-counts">${esc(countOf(incomes, 'inkomst', 'inkomsten') + ' · ' + countOf(shown.length - incomes, 'uitgave', 'uitgaven') + (partly ? ' · ' + partly + ' gedeeltelijk betaald' : ''))}</p>`
    + '<div class="table-wrap"><table class="pay-table"><thead><tr><th>Moment</th><th>Post</th><th>Soort / betaalpotje</th><th>Bedrag / saldo</th><th>Status</th><th>Registreren</th></tr></thead>'
    + `<tbody>${rows}</tbody></table></div>` + (data.period ? incomeMomentsFold(data) : '') + '</section>';
}

function paymentWorkspaceView() {
  const body = paymentsBody();
  return title('Alle betalingen', 'Inkomsten, vaste lasten, leefgeld en aflossingen in één overzicht. Registreer wat werkelijk is ontvangen of betaald.')
    + (typeof pendingPlanBanner === 'function' ? pendingPlanBanner() : '') + (typeof livingCoverageNotice === 'function' ? livingCoverageNotice() : '')
    + paymentBalanceStrip() + paymentFilterPanel() + `<div id="payments-body">${body}</div>`;
}
function allPaymentsView() { return paymentWorkspaceView(); }

// Typing re-renders only the list, never the forecast, and keeps focus and selection.
function refreshPaymentsBody() {
  const host = $('payments-body');
  if (host) host.innerHTML = paymentsBody(); else render();
}

definePage('betalingen', allPaymentsView);
defineAction('payments-filter', (id, el) => { paymentsFilter = (el && el.dataset && el.dataset.filter) || 'all'; render(); });
defineAction('payments-clear', () => {
  paymentsFilter = 'all'; paymentsKind = 'all'; paymentsSearch = ''; paymentsDirection = 'all'; paymentsCategory = 'all';
  paymentsFundingSource = 'all'; paymentsAccount = 'all'; paymentsAccountType = 'all'; paymentsDateFrom = ''; paymentsDateUntil = '';
  render();
});
defineFieldHandler('input', (event) => {
  const el = event && event.target;
  if (!el || !el.dataset || el.dataset.paymentsField !== 'search') return false;
  paymentsSearch = String(el.value || '').slice(0, 180);
  const start = el.selectionStart; const end = el.selectionEnd;
  refreshPaymentsBody();
  if (typeof el.focus === 'function') { el.focus(); if (start != null && el.setSelectionRange) el.setSelectionRange(start, end); }
  return true;
});
defineFieldHandler('change', (event) => {
  const el = event && event.target;
  const key = el && el.dataset ? el.dataset.paymentsField : null;
  if (!key || key === 'search') return false;
  const value = String(el.value || '');
  if (key === 'direction') { paymentsDirection = value || 'all'; if ((value === 'income' && paymentsKind !== 'income' && paymentsKind !== 'all') || (value === 'expense' && paymentsKind === 'income')) paymentsKind = 'all'; }
  if (key === 'kind') { paymentsKind = value || 'all'; if (value === 'income') paymentsDirection = 'income'; }
  if (key === 'category') paymentsCategory = value || 'all';
  if (key === 'funding') paymentsFundingSource = value || 'all';
  if (key === 'account') paymentsAccount = value || 'all';
  if (key === 'accountType') paymentsAccountType = value || 'all';
  if (key === 'from') paymentsDateFrom = value;
  if (key === 'until') paymentsDateUntil = value;
  render();
  return true;
});
