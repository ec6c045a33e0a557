'use strict';
// The cash snapshot dialog, from which every forecast starts, and the notices that explain the
// forecast in words: the plan-page notice, the living-money coverage notice and the payment order.

const CASH_TEXT = Object.freeze({
  title: 'Je actuele saldo bijwerken',
  distinctBills: 'Kies voor iedere reservering een verschillende bestaande betaling.',
  overReserved: 'Alle reserveringen samen mogen niet hoger zijn dan je totale saldo.',
  // The forecast starts on this day: a later one leaves it unknown until then, an earlier one than
  // the baseline counts registrations before the baseline twice.
  dateInvalid: 'Kies een geldige datum voor dit saldo.',
  dateFuture: 'De datum van dit saldo mag niet na vandaag liggen.',
  dateBeforeBaseline: 'De datum van dit saldo mag niet vóór je peildatum liggen.',
  // A proposed balance is a calculation: it is stored only after the user confirmed it.
  unconfirmed: 'Bevestig dat het voorgestelde saldo gelijk is aan je werkelijke banksaldo, of vul het saldo van je bank in.',
  confirmLabel: 'Dit voorgestelde saldo klopt met mijn bank',
  confirmHint: 'Het voorstel is berekend uit je vorige saldo en de geplande betalingen. Controleer het bij je bank voordat je het bewaart.',
  protected: 'Leefgeld beschermd. Controleer de reserveringen en kies Bewaren om het voorstel te bekijken.',
  included: 'Alle bestaande betalingen en ontvangsten tot deze datum worden als al verwerkt in dit saldo beschouwd. Alleen nieuwe registraties worden daarna nog bij- of afgeboekt. Je administratie blijft behouden.',
});

let cashEditorBills = [];
let cashEditorTargets = new Set();
// The balance the open dialog proposed from the forecast, or null when it showed a stored or typed one.
let cashEditorProposedBalance = null;

function cashFor(id) {
  const rows = liquidityForecast && Array.isArray(liquidityForecast.rows) ? liquidityForecast.rows : [];
  return rows.find((row) => row && row.eventId === id) || null;
}

function currentReviewRows() {
  const memo = pipelineRowsMemo;
  if (memo && memo.doc === state && memo.forecast === liquidityForecast) return memo.rows;
  return allReviewRows(state, liquidityForecast);
}

// The occurrences a bill reservation may name, as [id, label] in the order offered.
function cashBillOptions(bills) {
  const options = new Map();
  const known = !!(liquidityForecast && liquidityForecast.known);
  if (known) {
    for (const row of currentReviewRows()) {
      if (row.paid || row.paused || row.kind === 'income' || options.has(row.id)) continue;
      const face = row.originalAmount != null ? row.originalAmount : row.amount;
      options.set(row.id, `${row.name} · ${dateName(row.originalDate || row.date)} · ${money(face)}`);
    }
  } else {
    for (const event of Finance.month(state, selectedMonth || currentMonth()).events) {
      if (event.paid || event.paused || event.type === 'income' || options.has(event.id)) continue;
      const face = event.originalAmount != null ? event.originalAmount : event.amount;
      options.set(event.id, `${event.name} · ${dateName(event.date)} · ${money(face)}`);
    }
  }
  for (const bill of bills) {
    if (options.has(bill.eventId)) continue;
    let event = null;
    try {
      event = Finance.eventById(state, bill.eventId);
    } catch (_) {
      event = null;
    }
    options.set(bill.eventId, `${event && event.name ? event.name : 'Bestaande reservering'} · ${bill.eventId}`);
  }
  return options;
}

function savedLivingHint() {
  if (typeof BankBalance === 'undefined' || typeof BankBalance.savedLivingProtection !== 'function') return '';
  let answer;
  try {
    answer = BankBalance.savedLivingProtection(state);
  } catch (_) {
    return '';
  }
  const audit = state.settings.bankBalanceSync || {};
  return `<div class="field full cash-saved-hint"><p>${esc(`Opgeslagen rekeningoverzicht van ${dateName(audit.asOf)} · ${money(answer.reservedLiving)} op leefgeldrekeningen. Dit gebruikt het eerder opgehaalde saldo.`)}</p>`
    + '<button type="button" class="btn small" data-action="cash-protect-living">Leefgeld uit rekeningoverzicht beschermen</button></div>';
}

function cashStartValues() {
  const stored = state.settings && state.settings.cashSnapshot;
  const start = stored
    ? { date: stored.date, balance: stored.balance, reservedLiving: stored.reservedLiving || 0, reservedRent: stored.reservedRent || 0,
      rentMonth: stored.rentMonth, reservedBills: (stored.reservedBills || []).map((b) => ({ eventId: b.eventId, amount: b.amount })) }
    : { date: Finance.today(), balance: null, reservedLiving: 0, reservedRent: 0, rentMonth: selectedMonth || currentMonth(), reservedBills: [] };
  let proposed = null;
  const f = liquidityForecast;
  if (f && f.known) {
    start.date = Finance.today();
    start.balance = f.balanceNow;
    // Unchanged since a snapshot of today there is nothing computed to confirm.
    if (!(stored && stored.date === start.date && stored.balance === f.balanceNow)) proposed = f.balanceNow;
    if (f.reservedLiving != null) start.reservedLiving = f.reservedLiving;
    if (f.declaredReservedRent != null) start.reservedRent = f.declaredReservedRent;
    if (Array.isArray(f.declaredReservedBills)) start.reservedBills = f.declaredReservedBills.map((b) => ({ eventId: b.eventId, amount: b.amount }));
  }
  return { start, proposed };
}

function editCashSnapshot() {
  const { start, proposed } = cashStartValues();
  cashEditorBills = start.reservedBills.filter((b) => b.amount > 0).map((b) => ({ eventId: b.eventId, amount: b.amount }));
  const options = cashBillOptions(cashEditorBills);
  cashEditorTargets = new Set(options.keys());
  // Only a stored balance counts as confirmed; a negative forecast is shown but never proposed.
  const shownBalance = start.balance != null && start.balance >= 0 ? start.balance : null;
  cashEditorProposedBalance = proposed != null && shownBalance === proposed ? proposed : null;
  const bills = cashEditorBills.map((bill, i) => select(`bill-event-${i}`, 'Reservering voor betaling', bill.eventId, options)
    + field(`bill-amount-${i}`, 'Apart gezet bedrag (€)', num(bill.amount), 'text', 'inputmode="decimal"')).join('');
  const confirm = cashEditorProposedBalance != null
    ? `<div class="field full cash-confirm"><label><input type="checkbox" name="confirmProposed" value="1"> ${esc(CASH_TEXT.confirmLabel)}</label>`
      + `<small class="field-hint">${esc(CASH_TEXT.confirmHint)}</small></div>`
    : '';
  const baseline = typeof state.baselineDate === 'string' ? state.baselineDate : '';
  const fields = field('balance', 'Werkelijk totaal banksaldo (€)', num(shownBalance), 'text', 'inputmode="decimal" data-full',
    'Het volledige banksaldo, inclusief beschermd leefgeld en reserveringen.')
    + confirm
    + field('reservedLiving', 'Daarvan beschermd leefgeld (€)', num(start.reservedLiving), 'text', 'inputmode="decimal"',
      'Dit geld blijft op je leefgeldrekening en wordt buiten nieuwe betaalvoorstellen gehouden.')
    + savedLivingHint()
    + field('reservedRent', 'Daarvan apart voor de huur (€)', num(start.reservedRent), 'text', 'inputmode="decimal"',
      'Leefgeld gaat voor huur en andere reserveringen.')
    + bills
    + field('date', 'Datum van dit saldo', start.date, 'date', `${baseline ? `min="${esc(baseline)}" ` : ''}max="${esc(Finance.today())}"`)
    + field('rentMonth', 'Voor welke huurmaand?', start.rentMonth, 'month')
    + `<p class="note full">${esc(CASH_TEXT.included)}</p><p class="cash-status full" role="status"></p>`;
  formModal(CASH_TEXT.title, 'cash-snapshot', fields, '');
}

// The balance's day: from the baseline date up to today.
function cashSnapshotDate(data) {
  const date = String(data.get('date') || '').trim();
  if (!Finance.validDate(date)) throw new Error(CASH_TEXT.dateInvalid);
  if (date > Finance.today()) throw new Error(CASH_TEXT.dateFuture);
  if (Finance.validDate(state.baselineDate) && date < state.baselineDate) throw new Error(CASH_TEXT.dateBeforeBaseline);
  return date;
}

function readCashSnapshot(data) {
  const balance = amount(data, 'balance');
  if (cashEditorProposedBalance != null && balance === cashEditorProposedBalance && !data.get('confirmProposed')) {
    throw new Error(CASH_TEXT.unconfirmed);
  }
  const reservedLiving = amount(data, 'reservedLiving', true) || 0;
  const reservedRent = amount(data, 'reservedRent', true) || 0;
  const date = cashSnapshotDate(data);
  const rentMonth = String(data.get('rentMonth') || '');
  const seen = new Set();
  const reservedBills = [];
  for (let i = 0; i < cashEditorBills.length; i += 1) {
    const eventId = String(data.get(`bill-event-${i}`) || '');
    const billAmount = amount(data, `bill-amount-${i}`, true) || 0;
    if (!cashEditorTargets.has(eventId) || seen.has(eventId)) throw new Error(CASH_TEXT.distinctBills);
    seen.add(eventId);
    if (billAmount > 0) reservedBills.push({ eventId, amount: billAmount });
  }
  const bills = reservedBills.reduce((sum, bill) => sum + bill.amount, 0);
  if (reservedLiving + reservedRent + bills > balance) throw new Error(CASH_TEXT.overReserved);
  const includedPaymentIds = (state.payments || [])
    .filter((p) => p && typeof p.date === 'string' && p.date <= date).map((p) => p.id);
  return { date, balance, reservedLiving, reservedRent, rentMonth, includedPaymentIds, reservedBills };
}

defineForm('cash-snapshot', (data) => {
  const before = Finance.clone(state);
  const snapshot = readCashSnapshot(data);
  state.settings.cashSnapshot = snapshot;
  const reserve = state.settings.rentReserve;
  if (reserve && typeof reserve === 'object') {
    reserve.amount = snapshot.reservedRent;
    reserve.asOf = snapshot.date;
    reserve.month = snapshot.rentMonth;
  }
  prepareBankBalanceReview(before, null);
  cashEditorProposedBalance = null;
});

defineAction('cash-snapshot', () => editCashSnapshot());

// Fills the form's reservations from the saved account overview; nothing is stored until the
// form is saved.
function protectLivingFromOverview(el) {
  const form = el && el.closest ? el.closest('form') : null;
  if (!form) return;
  const line = form.querySelector('.form-error');
  if (line) line.textContent = '';
  try {
    BankBalance.savedLivingProtection(state);
    const data = new FormData(form);
    // The user is protecting money inside the balance they are looking at, which confirms nothing.
    const proposal = cashEditorProposedBalance;
    cashEditorProposedBalance = null;
    let snapshot;
    try {
      snapshot = readCashSnapshot(data);
    } finally {
      cashEditorProposedBalance = proposal;
    }
    const copy = Finance.clone(state);
    copy.settings.cashSnapshot = snapshot;
    const answer = BankBalance.savedLivingProtection(copy);
    const next = answer.state.settings.cashSnapshot;
    const put = (name, cents) => {
      const input = form.querySelector(`[name="${name}"]`);
      if (input) input.value = num(cents || 0);
    };
    put('reservedLiving', next.reservedLiving);
    put('reservedRent', next.reservedRent);
    const byEvent = new Map((next.reservedBills || []).map((b) => [b.eventId, b.amount]));
    for (let i = 0; i < cashEditorBills.length; i += 1) {
      const pick = form.querySelector(`[name="bill-event-${i}"]`);
      put(`bill-amount-${i}`, pick ? byEvent.get(pick.value) || 0 : 0);
    }
    const status = form.querySelector('.cash-status');
    if (status) status.textContent = CASH_TEXT.protected;
    else toast(CASH_TEXT.protected);
  } catch (error) {
    errorForm(form, error && error.message ? error.message : COMMIT_TEXT.actionFailed);
  }
}

defineAction('cash-protect-living', (id, el) => protectLivingFromOverview(el));

function livingCoverageRows() {
  const f = liquidityForecast;
  if (!f || !f.known) return [];
  const month = selectedMonth || currentMonth();
  return (f.rows || []).filter((row) => row && !row.paid && row.paymentClass === 'living'
    && typeof row.requestedDate === 'string' && row.requestedDate.slice(0, 7) === month
    && (!row.scheduledDate || row.scheduledDate > row.requestedDate));
}

function livingCoverageNotice() {
  const rows = livingCoverageRows();
  if (!rows.length) return '';
  const lines = rows.map((row) => {
    let text = `${row.name}: ${money(row.amount)} nodig op ${dateName(row.requestedDate)}. `;
    if (row.shortfall > 0) text += `Op die datum ontbreekt ${money(row.shortfall)}. `;
    text += row.scheduledDate ? `De huidige berekening vindt pas ruimte op ${dateName(row.scheduledDate)}.` : 'Er is nog geen gedekt betaalmoment.';
    return `<li>${esc(text)}</li>`;
  }).join('');
  return '<section class="notice warning living-coverage" role="status"><h3>Leefgeld op de gekozen datum nog niet gedekt</h3>'
    + `<ul>${lines}</ul><p>${esc('De benodigde datum blijft staan. Een latere datum is alleen een berekening van beschikbare ruimte. Leefgeld gaat voor huur. Extra aflossingen gebruiken alleen wat na leefgeld en de overige verplichtingen vrij blijft.')}</p>`
    + '<p class="notice-actions"><a href="#aandacht">Betalingen met aandacht</a>'
    + '<button type="button" class="btn small" data-action="cash-schedule">Bekijk de betaalvolgorde</button></p></section>';
}

function cashflowPlanNotice() {
  const f = liquidityForecast;
  if (!f || !f.known) return '';
  if (f.currentCashKnown === false) {
    return '<section class="notice warning cash-plan-notice"><p><strong>Controleer je actuele plansaldo.</strong>'
      + `${esc(' Sinds de peildatum is een verwachte ontvangst verstreken. Werk je saldo bij via ')}`
      + `<a href="#gekoppelde-rekeningen">Gekoppelde rekeningen</a>${esc(' of geef het zelf op.')}</p>`
      + '<button type="button" class="btn small" data-action="cash-snapshot">Saldo bijwerken</button></section>'
      + livingCoverageNotice();
  }
  return '<section class="notice cash-plan-notice"><p><strong>De betaaldatum volgt je geld.</strong>'
    + `${esc(` Nu is ${money(f.freeNow)} vrij beschikbaar. Voor de huur is ${money(f.reservedRent)} beschermd. In de lijst zie je het haalbare voorgestelde betaalmoment en de oorspronkelijke afspraak.`)}</p>`
    + '<button type="button" class="btn small" data-action="cash-schedule">Bekijk de betaalvolgorde ↗</button></section>'
    + livingCoverageNotice()
    + (f.payoffTruncated ? '<p class="note">De berekening bereikte de grens voor het aantal voorstellen. Verder aflossen kan nog mogelijk zijn.</p>' : '');
}

function cashScheduleMarkup(f) {
  const billsTotal = f.reservedBillsTotal || 0;
  const head = `Nu: ${money(f.balanceNow)} totaal, waarvan ${money(f.reservedRent)} voor de huur`
    + (billsTotal > 0 ? ` en ${money(billsTotal)} voor andere rekeningen` : '')
    + `. Vrij beschikbaar: ${money(f.freeNow)}. De voorgestelde momenten gebruiken toekomstige inkomsten en veranderen geen betaalafspraak.`;
  const rows = (f.rows || []).filter((row) => row && !row.paid).slice(0, 50).map((row) => {
    let pill;
    if (row.requiresContact) pill = '<span class="pill orange">Overleg nodig</span>';
    else if (row.scheduledDate) pill = `<span class="pill${row.affordable ? ' green' : ''}">Ingepland</span>`;
    else pill = '<span class="pill red">Tekort</span>';
    const original = `Oorspronkelijk: ${dateName(row.originalDate)}` + (row.deadline ? ` · grens: ${dateName(row.deadline)}` : '');
    const proposal = 'Voorstel: ' + (row.scheduledDate ? dateName(row.scheduledDate) : 'Nog onvoldoende geld ingepland')
      + (row.requiresContact ? ' · Neem contact op over de betaalafspraak.' : '');
    return `<li class="cash-schedule-row"><div><strong>${esc(row.name)}</strong> <span>${esc(row.priorityLabel || '')}</span>`
      + ` <span class="cash-schedule-amount">${esc(money(row.amount))}</span></div>`
      + `<small>${esc(original)}</small><small>${esc(proposal)}</small><small>${esc(row.reason || '')}</small>${pill}</li>`;
  }).join('');
  const assumptions = (f.assumptions || []).map((a) => `<li>${esc(a)}</li>`).join('');
  return `<p>${esc(head)}</p><ol class="cash-schedule">${rows}</ol>`
    + (assumptions ? `<ul class="cash-assumptions">${assumptions}</ul>` : '');
}

function cashSchedule() {
  const f = liquidityForecast;
  if (!f || !f.known) return;
  modal('Betaalvolgorde en dekking', cashScheduleMarkup(f));
}

defineAction('cash-schedule', () => cashSchedule());
