'use strict';
// Recording what really happened to one outgoing payment and correcting it: a full or partial
// registration (or a future one, planned), its history, editing, undoing or reclassifying one
// registration, and letting one bill wait for its invoice. Every change goes through
// commitPaymentChange, which restores the administration on any refusal.

const CORRECTION_TEXT = Object.freeze({
  partGone: 'Dit geplande deelbedrag is niet meer open.',
  noReceipts: 'Voor deze post zijn geen registraties gevonden.',
  sourceGone: 'De oorspronkelijke betaalpost bestaat niet meer.',
  noWrite: 'Open eerst je account met geldige toegang om een registratie te wijzigen.',
  amount: 'Vul een bedrag groter dan € 0,00 in.',
  realDate: 'Kies een geldige werkelijke betaaldatum.',
  note: 'Gebruik een notitie van maximaal 3000 tekens.',
  balanceAfter: 'Een betaling na je bevestigde saldo kan daar nog niet in zijn meegenomen.',
  confirmOlder: 'Bevestig dat deze oudere aflossing al is verwerkt in je beginschuld.',
  overOpen: (max) => 'Dit is meer dan het openstaande bedrag van ' + max + '. Controleer de factuur of het bedrag.',
  saveFailed: 'De registratie kon niet worden opgeslagen.',
  checkInput: 'Controleer de betaaldatum en het bedrag.',
  futureBalance: 'Een toekomstig betaalmoment kan nog niet in het saldo zijn verwerkt.',
  plannedReason: 'Een betaling is ingepland. Controleer het nieuwe betaalvoorstel.',
  partExists: 'Er staat al een gepland deelbedrag. Open dat deelbedrag om het aan te passen of plan het volledige overige restant.',
  registeredReason: 'Een betaling is geregistreerd. Controleer het restant en het nieuwe voorstel.',
  snapshotDate: 'Deze betaling kan nog niet in het opgegeven saldo zitten. Controleer de peildatum.',
  receiptGone: 'Deze registratie bestaat niet meer.',
  bankLinked: 'Bedrag en datum komen uit de bank. Corrigeer eerst de koppeling bij Banktransacties.',
  tooHigh: (max) => 'Dit bedrag is te hoog naast de andere registraties. Maximaal ' + max + '.',
  futureReal: 'Een werkelijke betaling kan niet in de toekomst liggen.',
  editedReason: 'Een geregistreerde betaling is gewijzigd. Controleer het nieuwe voorstel.',
  undoneReason: 'Een betalingsregistratie is ongedaan gemaakt. Controleer de openstaande bedragen.',
  undoFailed: 'Ongedaan maken is niet gelukt.',
  convertRefused: 'Deze registratie kan niet als deelbetaling worden aangepast.',
  convertFace: 'Het oorspronkelijke factuurbedrag moet hoger zijn dan deze betaling.',
  convertedReason: 'Een eerdere registratie is als deelbetaling gemarkeerd. Controleer het nieuwe restant.',
  waitForSave: 'Wacht totdat de betalingsregistratie is afgerond.',
  invoiceGone: 'Deze factuur bestaat niet meer.',
  invoiceRegistered: 'Deze factuur heeft al een betalingsregistratie.',
  invoiceSame: 'De planningsstatus van deze factuur is al gewijzigd.',
  pausedReason: 'Een factuur wacht op ontvangst. Controleer het aangepaste betaalplan.',
  resumedReason: 'Een factuur is weer opgenomen. Controleer het aangepaste betaalplan.',
  pauseFailed: 'Deze actie is niet gelukt.',
  futureStatus: 'Deze datum ligt in de toekomst. Tessaryn zet het bedrag in het betaalplan.',
  pastStatus: 'Tessaryn registreert dit bedrag op de datum waarop je het hebt betaald.',
  beforeSnapshot: 'Een betaling vóór de saldodatum is al verwerkt in dat saldo.',
  afterSnapshot: 'Een betaling na je bevestigde saldo kan daarin nog niet zijn meegenomen.',
});

let partialPaymentUiBusy = false;
let invoicePauseSaving = false;

// ---- the target of a payment dialog ----------------------------------------------------------

const hasDebt = (id) => id != null && (state.debts || []).some((d) => d && d.id === id);
const isBankLinked = (paymentId) => (state.bankTransactions || [])
  .some((b) => b && b.reconciliation && typeof b.reconciliation === 'object' && b.reconciliation.paymentId === paymentId);

function receiptsNewestFirst(eventId) {
  return Finance.receiptsFor(state, eventId).slice()
    .sort((a, b) => (a.date === b.date ? (a.id < b.id ? -1 : a.id > b.id ? 1 : 0) : a.date < b.date ? 1 : -1));
}

function paymentTarget(eventId) {
  const id = String(eventId || '');
  const isPart = id.startsWith('planned:');
  const parentId = isPart ? id.slice(8) : id;
  const event = getEvent(parentId) || null;
  const tasks = typeof planTaskCache !== 'undefined' && planTaskCache instanceof Map ? planTaskCache : new Map();
  const row = allPaymentRowCache.get(id) || allPaymentRowCache.get(parentId) || tasks.get(id) || tasks.get(parentId) || null;
  const receipts = Finance.receiptsFor(state, parentId);
  const part = event ? Finance.plannedPaymentPart(state, event) : null;
  const face = event && event.originalAmount != null ? event.originalAmount
    : row && row.originalAmount != null ? row.originalAmount : event ? event.amount : row ? row.amount : undefined;
  const progress = Finance.paymentProgress(state, parentId, face);
  const first = receipts[0] || null;
  const canRegister = isPart ? !!part : !!event || !!(row && hasDebt(row.debtId));
  const type = (event && event.type) || (first && first.eventType) || '';
  const conversion = type !== 'income' && receipts.length === 1 && receipts[0].partial !== true
    && receipts[0].amount < progress.originalAmount ? receipts[0] : null;
  return {
    id, isPart, parentId, event, row, receipts, part, progress, canRegister, conversionReceipt: conversion,
    sourceAvailable: canRegister || !!(first && hasDebt(first.debtId)),
    income: type === 'income' || !!(row && row.kind === 'income'),
    name: (event && event.name) || (row && row.name) || (first && first.eventName) || 'Geregistreerde betaling',
    debt: !!((event && (event.debtId != null || event.type === 'debt')) || (row && row.debtId != null) || (first && first.debtId != null)),
  };
}

const snapshotOf = () => (state.settings && state.settings.cashSnapshot && Finance.validDate(state.settings.cashSnapshot.date)
  ? state.settings.cashSnapshot : null);
const baselineOf = () => (typeof state.baselineDate === 'string' ? state.baselineDate : '');

// What the date field of a payment form means for the rest of the form.
function paymentDateState(date, snapshotDate, baselineDate, today = Finance.today()) {
  const valid = Finance.validDate(date);
  const future = valid && date > today;
  const balanceEnabled = !!snapshotDate && valid && !future && date <= snapshotDate;
  const balanceNote = balanceEnabled && date < snapshotDate ? CORRECTION_TEXT.beforeSnapshot : !balanceEnabled ? CORRECTION_TEXT.afterSnapshot : '';
  return {
    future, balanceEnabled, balanceNote, openingVisible: valid && !!baselineDate && date < baselineDate,
    status: future ? CORRECTION_TEXT.futureStatus : CORRECTION_TEXT.pastStatus,
    button: future ? 'Betaling inplannen' : 'Betaling registreren',
  };
}

function checkField(name, label, note, attrs = '', hidden = false) {
  return `<div class="field full pay-check" data-check="${esc(name)}"${hidden ? ' hidden' : ''}><label>`
    + `<input type="checkbox" name="${esc(name)}" value="1" ${attrs}> ${esc(label)}</label>`
    + `<small class="field-hint" data-check-note="${esc(name)}">${esc(note)}</small></div>`;
}

function noteField(name, value) {
  return `<div class="field full"><label for="f-${esc(name)}">Notitie (optioneel)</label>`
    + `<textarea id="f-${esc(name)}" name="${esc(name)}" maxlength="3000" rows="2">${esc(value || '')}</textarea></div>`;
}

function summaryMarkup(target) {
  const p = target.progress;
  const last = target.conversionReceipt ? ['Verschil met begroting', p.originalAmount - p.paidAmount] : ['Nog openstaand', p.remainingAmount];
  return '<dl class="pay-summary">' + [['Oorspronkelijk bedrag', p.originalAmount], ['Al geregistreerd', p.paidAmount], last]
    .map(([label, cents]) => `<div><dt>${esc(label)}</dt><dd>${esc(money(cents))}</dd></div>`).join('') + '</dl>';
}

// ---- the payment dialog ----------------------------------------------------------------------

function openPartialPayment(eventId) {
  const target = paymentTarget(eventId);
  if (target.income && typeof paymentModal === 'function') return paymentModal(target.parentId);
  if (!target.canRegister) {
    if (target.isPart) return toast(CORRECTION_TEXT.partGone);
    return openPaymentHistory(target.parentId);
  }
  if (!target.isPart && target.progress.remainingAmount <= 0 && target.receipts.length) return openPaymentHistory(target.parentId);
  const today = Finance.today();
  const snapshot = snapshotOf();
  const baseline = baselineOf();
  const shown = paymentDateState(today, snapshot ? snapshot.date : '', target.debt ? baseline : '', today);
  const remaining = target.isPart ? target.part.amount
    : target.row && Number.isFinite(target.row.remainingAmount) ? target.row.remainingAmount : target.progress.remainingAmount;
  const partNotice = target.part && !target.isPart
    ? `<p class="notice">${esc(money(target.part.amount) + ' is al gepland voor ' + dateName(target.part.date)
      + '. Als je het hele openstaande bedrag opnieuw inplant, vervangt dat het bestaande deelmoment.')}</p>` : '';
  const fields = field('amount', 'Bedrag (€)', num(remaining), 'text', 'inputmode="decimal"', 'Het overige bedrag blijft openstaan bij dezelfde factuur.')
    + field('date', 'Betaaldatum', today, 'date', 'data-payment-date', 'Kies de werkelijke betaaldatum of een toekomstige datum om de betaling te plannen.')
    + (target.debt ? checkField('openingDebtIncluded', 'Deze aflossing is al verwerkt in mijn beginschuld',
      'Een aflossing vóór ' + baseline + ' wordt als historie bewaard. De beginschuld bepaalt wat daarna nog openstond.', '', !shown.openingVisible) : '')
    + (snapshot ? checkField('balanceIncluded', 'Deze betaling zit al in het opgegeven banksaldo van ' + snapshot.date,
      'Vink dit alleen aan als je dit saldo na deze betaling hebt gemeten. Zo wordt dezelfde betaling niet nogmaals van je bevestigde saldo afgetrokken.',
      shown.balanceEnabled ? '' : 'disabled') + `<p class="field-hint" data-balance-note>${esc(shown.balanceNote)}</p>` : '')
    + noteField('note', '');
  const tail = (target.debt ? 'Bij een toekomstige aflossing kies je het volledige bedrag van deze post.'
    : 'Een toekomstig deelbedrag krijgt een eigen regel bij deze factuur.') + ' Een nieuw betaalplan wordt pas na jouw akkoord toegepast.';
  modal('Betaling registreren of inplannen', `<form data-form="partial-payment" data-id="${esc(target.id)}" novalidate>`
    + `<p class="pay-correction-name"><strong>${esc(target.name + (target.isPart ? ' · gepland deelbedrag' : ''))}</strong></p>`
    + summaryMarkup(target) + partNotice + `<div class="form-grid">${fields}</div>`
    + `<p class="pay-status-line" data-payment-status>${esc(shown.status)}</p><p class="note">${esc(tail)}</p>`
    + '<p class="form-error" role="alert"></p><div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="submit" class="btn primary" data-payment-submit>${esc(shown.button)}</button></div></form>`);
  return undefined;
}

// Keeps the check boxes, the status line and the button in step with the chosen date.
function syncPaymentDateForm(form) {
  if (!form || !form.querySelector) return;
  const dateInput = form.querySelector('[name="date"]');
  if (!dateInput) return;
  const snapshot = snapshotOf();
  const s = paymentDateState(String(dateInput.value || ''), snapshot ? snapshot.date : '', baselineOf());
  const balance = form.querySelector('[name="balanceIncluded"]');
  if (balance) { balance.disabled = !s.balanceEnabled; if (!s.balanceEnabled) balance.checked = false; }
  const balanceNote = form.querySelector('[data-balance-note]');
  if (balanceNote) balanceNote.textContent = s.balanceNote;
  const opening = form.querySelector('[data-check="openingDebtIncluded"]');
  if (opening) {
    opening.hidden = !s.openingVisible;
    const box = opening.querySelector('input');
    if (box) { box.disabled = !s.openingVisible; if (!s.openingVisible) box.checked = false; }
  }
  const status = form.querySelector('[data-payment-status]');
  if (status) status.textContent = s.status;
  const submit = form.querySelector('[data-payment-submit]');
  if (submit) submit.textContent = s.button;
}

// Reads a payment or registration form into typed values, or throws the sentence to show.
function readPaymentForm(data, realOnly) {
  const cents = Finance.parseAmount(String(data.get('amount') == null ? '' : data.get('amount')).trim());
  if (!Number.isInteger(cents) || cents <= 0) throw new Error(CORRECTION_TEXT.amount);
  const date = String(data.get('date') || '');
  if (!Finance.validDate(date) || (realOnly && date > Finance.today())) throw new Error(CORRECTION_TEXT.realDate);
  const note = String(data.get('note') == null ? '' : data.get('note')).trim();
  if (note.length > 3000) throw new Error(CORRECTION_TEXT.note);
  const balanceIncluded = data.get('balanceIncluded') === '1';
  const snapshot = snapshotOf();
  if (balanceIncluded && !(snapshot && snapshot.date >= date)) throw new Error(CORRECTION_TEXT.balanceAfter);
  return { amount: cents, date, note, balanceIncluded, openingDebtIncluded: data.get('openingDebtIncluded') === '1' };
}

// The checks of the payment dialog before anything is saved; answers registerPartialPayment's input.
function checkPartialPaymentForm(eventId, data) {
  if (typeof window !== 'undefined' && window.ZantDesktop && !bridgeCanWrite()) throw new Error(CORRECTION_TEXT.noWrite);
  const target = paymentTarget(eventId);
  if (!target.canRegister) throw new Error(CORRECTION_TEXT.sourceGone);
  const input = Object.assign({ eventId: target.id }, readPaymentForm(data, false));
  if (target.debt && input.date < baselineOf()) {
    if (!input.openingDebtIncluded) throw new Error(CORRECTION_TEXT.confirmOlder);
    return input;
  }
  const max = target.isPart ? target.part.amount : target.progress.remainingAmount;
  if (input.amount > max) throw new Error(CORRECTION_TEXT.overOpen(money(max)));
  return input;
}

async function registerPartialPayment(input) {
  const { eventId, date, amount } = input || {};
  if (!Finance.validDate(date) || !Number.isInteger(amount) || amount <= 0) throw new Error(CORRECTION_TEXT.checkInput);
  const note = typeof input.note === 'string' ? input.note : '';
  const before = paymentTarget(eventId);
  if (date > Finance.today()) {
    if (input.balanceIncluded || input.openingDebtIncluded) throw new Error(CORRECTION_TEXT.futureBalance);
    return commitPaymentChange(CORRECTION_TEXT.plannedReason, () => {
      const t = paymentTarget(eventId);
      const open = t.progress.remainingAmount;
      if (t.isPart) {
        if (!t.part) throw new Error(CORRECTION_TEXT.partGone);
        if (amount === t.part.amount) return Finance.setEventDate(state, t.id, date);
      } else if (t.part && amount !== open) {
        if (amount !== open - t.part.amount) throw new Error(CORRECTION_TEXT.partExists);
        return Finance.setEventDate(state, t.parentId, date);
      }
      return Finance.setPlannedPaymentPart(state, t.parentId, date, amount, note, open);
    });
  }
  const historical = before.debt && date < baselineOf();
  const whole = !before.isPart && !before.part && before.receipts.length === 0 && amount === before.progress.remainingAmount;
  return commitPaymentChange(CORRECTION_TEXT.registeredReason, () => {
    const t = paymentTarget(eventId);
    const options = { openingDebtIncluded: input.openingDebtIncluded === true, confirmPlannedPart: t.isPart };
    const record = t.event || t.receipts.length || !t.row
      ? Finance.recordPartialPayment(state, t.parentId, date, amount, note, options)
      : Finance.recordPartialPlanPayment(state, t.row, date, amount, note, options);
    if (input.balanceIncluded) {
      const snapshot = snapshotOf();
      if (!snapshot || snapshot.date < date) throw new Error(CORRECTION_TEXT.snapshotDate);
      if (!Array.isArray(snapshot.includedPaymentIds)) snapshot.includedPaymentIds = [];
      if (!snapshot.includedPaymentIds.includes(record.id)) snapshot.includedPaymentIds.push(record.id);
    }
    return record;
  }, { review: !(historical || whole) });
}

// ---- history ---------------------------------------------------------------------------------

function openPaymentHistory(eventId) {
  const target = paymentTarget(eventId);
  const receipts = receiptsNewestFirst(target.parentId);
  if (!receipts.length) {
    if (target.canRegister) return openPartialPayment(target.id);
    return toast(CORRECTION_TEXT.noReceipts);
  }
  const snapshot = snapshotOf();
  const included = snapshot && Array.isArray(snapshot.includedPaymentIds) ? snapshot.includedPaymentIds : [];
  const conv = target.conversionReceipt;
  const items = receipts.map((p) => {
    const linked = isBankLinked(p.id);
    const balance = typeof paymentBalance === 'function' ? paymentBalance(receiptFunding(p)) : '';
    return `<li class="pay-receipt"><div><strong>${esc(dateName(p.date))}</strong> · <strong>${esc(money(p.amount))}</strong></div>`
      + (linked ? `<small>${esc('Bankboeking gekoppeld')}</small>` : '')
      + (p.openingDebtIncluded ? `<small>${esc('Verwerkt in je beginschuld.')}</small>` : '')
      + (included.includes(p.id) ? `<small>${esc('Meegenomen in het bevestigde saldo van ' + dateName(snapshot.date) + '.')}</small>` : '')
      + balance + (p.notes ? `<p class="note">${esc(p.notes)}</p>` : '')
      + (target.sourceAvailable
        ? '<div class="form-actions">'
          + `<button type="button" class="btn small" data-action="receipt-edit" data-id="${esc(p.id)}"${linked ? ' disabled' : ''}>Datum / bedrag wijzigen</button>`
          + `<button type="button" class="btn small" data-action="receipt-undo" data-id="${esc(p.id)}">Ongedaan maken</button></div>`
          + (linked ? `<small>${esc(CORRECTION_TEXT.bankLinked)}</small>` : '')
        : '') + '</li>';
  }).join('');
  const body = `<p class="pay-correction-name"><strong>${esc(target.name)}</strong></p>` + summaryMarkup(target)
    + (conv ? `<div class="notice warning"><strong>${esc('Afgehandeld met een afwijkend bedrag')}</strong><p>${esc('Deze oudere registratie is als volledige afhandeling bewaard. Bleef de factuur '
      + money(target.progress.originalAmount) + ' en was ' + money(conv.amount) + ' slechts een deelbetaling? Bevestig dit om het verschil weer als openstaand te behandelen.')}</p>`
      + `<button type="button" class="btn small" data-action="receipt-convert" data-id="${esc(conv.id)}">Dit was een deelbetaling</button></div>` : '')
    + (target.sourceAvailable ? '' : `<p class="notice">${esc('De oorspronkelijke post bestaat niet meer. Je kunt de bewaarde registraties hier bekijken; maak geen nieuwe post of betaling aan om deze historie te corrigeren.')}</p>`)
    + `<ul class="pay-receipts">${items}</ul>`
    + `<p class="note">${esc('Elke registratie telt één keer mee in je saldo en betaaloverzicht. Wijzigen of ongedaan maken werkt ook door in het openstaande bedrag en, waar van toepassing, de schuldstand.')}</p>`
    + '<p class="form-error" id="payment-history-error" role="alert"></p><div class="form-actions">'
    + (target.progress.remainingAmount > 0 && target.canRegister
      ? `<button type="button" class="btn" data-action="partial-payment" data-id="${esc(target.parentId)}">Restant registreren</button>` : '')
    + '<button type="button" class="btn primary" data-action="close">Sluiten</button></div>';
  modal('Betalingshistorie', body);
  return undefined;
}

function receiptFunding(p) {
  const byPayment = liquidityForecast && liquidityForecast.paymentFunding && liquidityForecast.paymentFunding.byPaymentId;
  let funding = null;
  if (byPayment instanceof Map) funding = byPayment.get(p.id) || null;
  else if (byPayment && Object.prototype.hasOwnProperty.call(byPayment, p.id)) funding = byPayment[p.id];
  return funding || (p.fundingPlan && typeof p.fundingPlan === 'object' ? p.fundingPlan : null);
}

function findReceipt(paymentId) {
  return (state.payments || []).find((p) => p && p.id === paymentId) || null;
}

function showCorrectionError(text) {
  const line = $('payment-history-error') || (document.querySelector && document.querySelector('#modal-body .form-error'));
  if (line) line.textContent = text; else toast(text);
}

// Holds the busy flag over one save; a second click meanwhile does nothing.
async function whileRegistering(run, fallback, form) {
  if (partialPaymentUiBusy) return undefined;
  partialPaymentUiBusy = true;
  const buttons = form && form.querySelectorAll ? [...form.querySelectorAll('button')] : [];
  for (const b of buttons) b.disabled = true;
  try {
    return await run();
  } catch (error) {
    const text = messageText(error, fallback);
    if (form && form.isConnected !== false && form.querySelector) errorForm(form, text); else showCorrectionError(text);
    return undefined;
  } finally {
    partialPaymentUiBusy = false;
    for (const b of buttons) b.disabled = false;
  }
}

// ---- one registration ------------------------------------------------------------------------

function openReceiptEditor(paymentId) {
  const p = findReceipt(paymentId);
  if (!p) return toast(CORRECTION_TEXT.receiptGone);
  if (isBankLinked(p.id)) return toast(CORRECTION_TEXT.bankLinked);
  const target = paymentTarget(p.eventId);
  if (!target.sourceAvailable) return openPaymentHistory(p.eventId);
  const max = target.progress.originalAmount - target.progress.paidAmount + p.amount;
  const hint = p.partial === true ? 'Voor deze registratie is maximaal ' + money(max) + ' beschikbaar binnen het oorspronkelijke factuurbedrag.'
    : 'Deze oudere registratie handelt de post volledig af. Was dit slechts een deel van de factuur? Kies dan eerst ‘Dit was een deelbetaling’ bij de historie.';
  const fields = field('amount', 'Werkelijk betaald bedrag (€)', num(p.amount), 'text', 'inputmode="decimal"', hint)
    + field('date', 'Werkelijke betaaldatum', p.date, 'date', `max="${esc(Finance.today())}" data-payment-date`)
    + (target.debt ? checkField('openingDebtIncluded', 'Deze aflossing is al verwerkt in mijn beginschuld',
      'Een aflossing vóór ' + baselineOf() + ' wordt als historie bewaard. De beginschuld bepaalt wat daarna nog openstond.',
      p.openingDebtIncluded ? 'checked' : '', !(p.date < baselineOf())) : '')
    + noteField('note', p.notes);
  modal('Registratie wijzigen', `<form data-form="partial-receipt-edit" data-id="${esc(p.id)}" novalidate>`
    + `<p class="pay-correction-name"><strong>${esc(target.name)}</strong></p><div class="form-grid">${fields}</div>`
    + `<p class="notice">${esc('Je geregistreerde bedrag en saldo worden gecorrigeerd. Verandert daardoor de planning, dan krijg je een nieuw voorstel ter beoordeling.')}</p>`
    + '<p class="form-error" role="alert"></p><div class="form-actions">'
    + `<button type="button" class="btn" data-action="payment-history" data-id="${esc(p.eventId)}">Terug</button>`
    + '<button type="submit" class="btn primary">Registratie bijwerken</button></div></form>');
  return undefined;
}

function checkReceiptEditForm(paymentId, data) {
  const p = findReceipt(paymentId);
  if (!p) throw new Error(CORRECTION_TEXT.receiptGone);
  const target = paymentTarget(p.eventId);
  if (!target.sourceAvailable) throw new Error(CORRECTION_TEXT.sourceGone);
  if (isBankLinked(p.id)) throw new Error(CORRECTION_TEXT.bankLinked);
  const values = readPaymentForm(data, true);
  const older = target.debt && values.date < baselineOf();
  if (older && !values.openingDebtIncluded) throw new Error(CORRECTION_TEXT.confirmOlder);
  const max = target.progress.originalAmount - target.progress.paidAmount + p.amount;
  if (!older && p.partial === true && values.amount > max) throw new Error(CORRECTION_TEXT.tooHigh(money(max)));
  return values;
}

async function editRecordedPaymentReceipt(paymentId, values) {
  const v = values || {};
  if (!Finance.validDate(v.date) || v.date > Finance.today()) throw new Error(CORRECTION_TEXT.futureReal);
  return commitPaymentChange(CORRECTION_TEXT.editedReason, () => {
    const p = findReceipt(paymentId);
    if (!p) throw new Error(CORRECTION_TEXT.receiptGone);
    if (isBankLinked(p.id)) throw new Error(CORRECTION_TEXT.bankLinked);
    const changes = { date: v.date, amount: v.amount, notes: typeof v.note === 'string' ? v.note : '' };
    if (v.openingDebtIncluded === true) changes.openingDebtIncluded = true;
    return Finance.updateReceipt(state, paymentId, changes);
  });
}

function openReceiptUndo(paymentId) {
  const p = findReceipt(paymentId);
  if (!p) return toast(CORRECTION_TEXT.receiptGone);
  const target = paymentTarget(p.eventId);
  const text = 'Alleen deze registratie wordt teruggedraaid. Het bedrag wordt weer openstaand en je saldo wordt opnieuw berekend. Dit draait geen echte betaling bij je bank terug.'
    + (target.debt ? ' De resterende schuld wordt met dit bedrag verhoogd.' : '')
    + (isBankLinked(p.id) ? ' De bijbehorende bankboeking blijft in je historie en kan daarna opnieuw worden gekoppeld.' : '')
    + ' Een gewijzigde planning wordt ter beoordeling aangeboden.';
  modal('Deze registratie ongedaan maken?', `<p><strong>${esc(target.name)}</strong> · ${esc(money(p.amount))} · ${esc(dateName(p.date))}</p>`
    + `<p>${esc(text)}</p><p class="form-error" id="payment-history-error" role="alert"></p><div class="form-actions">`
    + `<button type="button" class="btn" data-action="payment-history" data-id="${esc(p.eventId)}">Terug</button>`
    + `<button type="button" class="btn danger" data-action="receipt-undo-confirm" data-id="${esc(p.id)}">Registratie ongedaan maken</button></div>`);
  return undefined;
}

async function undoRecordedPaymentReceipt(paymentId) {
  return commitPaymentChange(CORRECTION_TEXT.undoneReason, () => {
    if (!findReceipt(paymentId)) throw new Error(CORRECTION_TEXT.receiptGone);
    Finance.undoReceipt(state, paymentId);
  });
}

function openReceiptConversion(paymentId) {
  const p = findReceipt(paymentId);
  if (!p) return toast(CORRECTION_TEXT.receiptGone);
  const target = paymentTarget(p.eventId);
  const face = target.progress.originalAmount;
  modal('Als deelbetaling behandelen?', '<dl class="pay-summary">'
    + [['Oorspronkelijk', face], ['geregistreerd', p.amount], ['verschil', face - p.amount]]
      .map(([label, cents]) => `<div><dt>${esc(label)}</dt><dd>${esc(money(cents))}</dd></div>`).join('') + '</dl>'
    + `<p>${esc('Bevestig alleen als de oorspronkelijke factuur volledig van toepassing bleef. Er wordt geen tweede betaling toegevoegd. Het verschil wordt openstaand en Tessaryn maakt een voorstel voor de nieuwe planning.')}</p>`
    + '<p class="form-error" id="payment-history-error" role="alert"></p><div class="form-actions">'
    + `<button type="button" class="btn" data-action="payment-history" data-id="${esc(p.eventId)}">Terug</button>`
    + `<button type="button" class="btn primary" data-action="receipt-convert-confirm" data-id="${esc(p.id)}">Als deelbetaling instellen</button></div>`);
  return undefined;
}

async function convertPaymentReceiptToPartial(paymentId) {
  return commitPaymentChange(CORRECTION_TEXT.convertedReason, () => {
    const p = findReceipt(paymentId);
    const event = p ? getEvent(p.eventId) : null;
    if (!p || p.partial === true || paymentIsIncome(p) || !event) throw new Error(CORRECTION_TEXT.convertRefused);
    const face = event.plannedAmount != null ? event.plannedAmount : p.eventPlannedAmount != null ? p.eventPlannedAmount : event.amount;
    if (!(face > p.amount)) throw new Error(CORRECTION_TEXT.convertFace);
    p.partial = true;
    p.eventPlannedAmount = face;
    delete p.fundingPlan;
    return p;
  });
}

// ---- waiting for a bill ----------------------------------------------------------------------

function invoicePlanningControl(event) {
  if (!event || (event.type !== 'expense' && event.type !== 'invoice') || Finance.receiptsFor(state, event.id).length) return '';
  const paused = Finance.isInvoicePaused(state, event.id);
  const text = paused ? 'De planning neemt deze factuur weer mee zodra je haar opneemt.'
    : 'Gebruik deze optie als je deze factuur nog niet hebt ontvangen. Tessaryn laat deze ene factuur dan buiten het betaalplan totdat je haar weer opneemt.';
  return `<div class="pay-pause"><p class="field-hint">${esc(text)}</p>`
    + `<button type="button" class="btn small" data-action="invoice-pause" data-id="${esc(event.id)}" data-kind="${paused ? 'resume' : 'pause'}">`
    + `${esc(paused ? 'Opnemen in planning' : 'Wacht op factuur')}</button></div>`;
}

// Checks that pausing or resuming still makes sense; answers the occurrence.
function invoicePauseTarget(id, paused) {
  const event = getEvent(id);
  if (!event || (event.type !== 'expense' && event.type !== 'invoice')) throw new Error(CORRECTION_TEXT.invoiceGone);
  if (paused && Finance.receiptsFor(state, id).length) throw new Error(CORRECTION_TEXT.invoiceRegistered);
  if (Finance.isInvoicePaused(state, id) === paused) throw new Error(CORRECTION_TEXT.invoiceSame);
  return event;
}

function invoicePauseConfirmation(id, paused) {
  let event;
  try {
    event = invoicePauseTarget(id, paused);
  } catch (error) {
    return toast(messageText(error, CORRECTION_TEXT.pauseFailed));
  }
  const text = paused
    ? 'Deze factuur blijft zichtbaar met de status Wacht op factuur. Tessaryn laat het bedrag buiten het nieuwe betaalplan. Controleer vóór akkoord welke ruimte daardoor vrijkomt. Je kunt de factuur later weer opnemen.'
    : 'Tessaryn neemt deze factuur weer mee in het nieuwe betaalplan. Je beoordeelt daarna de gevolgen voor je andere betalingen.';
  const label = paused ? 'Wacht op factuur' : 'Opnemen in planning';
  modal(paused ? 'Wacht op factuur' : 'Factuur opnemen in planning',
    `<p><strong>${esc(event.name)}</strong> · ${esc(dateName(event.originalDate || event.date))} · ${esc(money(event.amount))}</p>`
    + `<p>${esc(text)}</p><p class="form-error" id="payment-history-error" role="alert"></p><div class="form-actions">`
    + '<button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="button" class="btn primary" data-action="invoice-pause-confirm" data-id="${esc(id)}" data-kind="${paused ? 'pause' : 'resume'}">${esc(label)}</button></div>`);
  return undefined;
}

async function saveInvoicePause(id, paused) {
  return commitPaymentChange(paused ? CORRECTION_TEXT.pausedReason : CORRECTION_TEXT.resumedReason, () => {
    invoicePauseTarget(id, paused);
    return Finance.setInvoicePaused(state, id, paused);
  });
}

// ---- date, funding and priority of one payment ----------------------------------------------

const DATE_TEXT = Object.freeze({
  notFound: 'Deze betaling is niet gevonden. Open Alle betalingen opnieuw.',
  reset: 'Je eigen datum is verwijderd. De kasplanning is herberekend.',
  unknown: 'Vul eerst een actueel saldo in om de haalbaarheid te vergelijken.',
  none: 'Binnen de doorgerekende planning is geen haalbare datum voor deze betaling gevonden.',
  contact: ' De oorspronkelijke betaalafspraak vraagt aandacht.',
  unsaved: ' Deze vergelijking is nog niet opgeslagen.',
  failed: 'De vergelijking is niet beschikbaar.',
  fundingHint: 'Met vrij beschikbaar geld mag alleen deze betaling uit andere beschikbare inkomsten worden gepland. Beschermd leefgeld en de prioriteit van andere verplichtingen blijven gelden. De vaste betaalafspraak voor andere maanden verandert niet.',
  fundingPart: ' Deze keuze geldt voor deze rekening, inclusief het geplande deel en het restant.',
  priorityHint: 'Prio 1 geeft alleen deze rekening of termijn voorrang op gewone regelingtermijnen en losse rekeningen. Leefgeld en beschermde huur blijven voorgaan. Andere termijnen behouden hun eigen prioriteit. Het plan gebruikt pas geld zodra dat beschikbaar is.',
  notice: 'Jouw datum verandert geen afspraak met de schuldeiser en maakt geen extra geld beschikbaar. De kasplanning laat zien of er dan voldoende geld is en waarschuwt als de oorspronkelijke termijn niet haalbaar is.',
  planned: 'Dit is een geplande datum. Bij het afvinken vul je apart de werkelijke betaaldatum in.',
});

function ownOverride(id) {
  return (state.dateOverrides || []).find((o) => o && o.eventId === id) || null;
}

// The own date of a payment: a part's stored date, else the occurrence's moved date or moved rest.
function ownPaymentDate(target) {
  const entry = ownOverride(target.parentId);
  if (!entry) return '';
  if (target.isPart) return target.part ? target.part.date : '';
  if (entry.partAmount == null) return entry.date || '';
  return entry.remainderDate || '';
}

function previewMonth(target) {
  const original = (target.event && (target.event.originalDate || target.event.date)) || (target.row && target.row.originalDate) || '';
  return Finance.validDate(original) ? original.slice(0, 7) : selectedMonth;
}

function editPaymentDate(id) {
  const target = paymentTarget(id);
  if (Finance.paidFor(state, target.parentId)) return typeof paymentModal === 'function' ? paymentModal(target.parentId) : openPaymentHistory(target.parentId);
  if (!target.event && !target.row) return toast(DATE_TEXT.notFound);
  const e = target.event || {};
  const r = target.row || {};
  const own = ownPaymentDate(target);
  const original = e.originalDate || r.originalDate || e.date || '';
  const start = own || firstDate(e.plannedDate, r.personalDate, r.displayDate, r.requestedDate, r.date, original) || '';
  const type = e.type || r.type || '';
  const withFunding = ['expense', 'debt', 'invoice'].includes(type) || r.debtId != null;
  const cls = Finance.obligationClass(state, target.event || target.row);
  const withPriority = !target.income && ['fixed', 'rent', 'installment', 'invoice'].includes(cls);
  const timing = e.timingLabel || r.timingLabel || '';
  const fields = `<p class="field full">${esc('Oorspronkelijk betaalmoment: ' + (Finance.validDate(original) ? dateName(original) : original) + (timing ? ' · ' + timing : ''))}</p>`
    + field('date', 'Mijn geplande betaaldatum', start, 'date', `min="${esc(baselineOf())}" data-preview-input data-full`, 'Dit wijzigt alleen deze betaling, niet de standaarddagen van andere maanden.')
    + (withFunding ? select('funding', 'Betaalpotje voor deze betaling', Finance.eventUsesAvailableFunds(state, target.parentId) ? 'available' : 'default',
      new Map([['default', 'Automatisch · vaste betaalafspraak gebruiken'], ['available', 'Vrij beschikbaar geld · alleen deze betaling']]), 'data-preview-input data-full')
      + `<small class="field-hint full">${esc(DATE_TEXT.fundingHint + (target.part || target.isPart ? DATE_TEXT.fundingPart : ''))}</small>` : '')
    + (withPriority ? select('priority', 'Prioriteit voor alleen deze betaling', Finance.eventPriorityOverride(state, target.parentId),
      new Map([['automatic', 'Standaard · volg de gewone betaalvolgorde'], ['urgent', 'Prio 1 · zo snel mogelijk betalen']]), 'data-preview-input data-full')
      + `<small class="field-hint full">${esc(DATE_TEXT.priorityHint)}</small>` : '');
  modal('Betaalmoment en prioriteit wijzigen', `<form data-form="payment-date" data-id="${esc(target.id)}" novalidate>`
    + `<p class="pay-correction-name"><strong>${esc(target.name)}</strong></p><div class="form-grid">${fields}</div>`
    + `<p class="notice">${esc(DATE_TEXT.notice)}</p><div class="form-actions">`
    + (own ? `<button type="button" class="btn" data-action="payment-date-reset" data-id="${esc(target.id)}">Mijn datum verwijderen · opnieuw automatisch plannen</button>` : '')
    + `<button type="button" class="btn" data-action="payment-date-preview" data-id="${esc(target.id)}">Bekijk het effect op je planning</button></div>`
    + '<p class="pay-preview" data-preview-result role="status"></p>'
    + `<p class="note">${esc(DATE_TEXT.planned)}</p><p class="form-error" role="alert"></p>`
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button><button type="submit" class="btn primary">Bewaren</button></div></form>');
  return undefined;
}

// The rows of one month before and after a change made on a copy; the page's own state,
// forecast and planner cache are put back whatever happens.
function previewRows(month, id, change) {
  const beforeRows = AllPayments.collect(state, month, Finance, liquidityForecast).rows;
  return withPreviewState(() => {
    state = Finance.clone(state);
    change(state);
    refreshPaymentPreview();
    const forecast = liquidityForecast;
    const afterRows = AllPayments.collect(state, month, Finance, forecast).rows;
    const known = !!(forecast && forecast.known && forecast.currentCashKnown !== false);
    return { beforeRows, afterRows, known, row: afterRows.find((r) => r.id === id) || null };
  });
}

function comparePaymentDate(id, date, fundingMode, priority) {
  const target = paymentTarget(id);
  const result = previewRows(previewMonth(target), target.id, (doc) => {
    Finance.setEventDate(doc, target.id, date);
    if (fundingMode) Finance.setEventFunding(doc, target.parentId, fundingMode);
    if (priority) Finance.setEventPriority(doc, target.parentId, priority);
  });
  const before = new Map(result.beforeRows.map((r) => [r.id, r]));
  const changes = result.afterRows.filter((r) => r.id !== target.id && !r.paid && before.has(r.id) && before.get(r.id).displayDate !== r.displayDate);
  return { known: result.known, row: result.row, changes };
}

function paymentDatePreviewText(result) {
  if (!result.known) return DATE_TEXT.unknown;
  const row = result.row;
  const cash = row && row.cashRow;
  const feasible = cash && cash.scheduledDate;
  let text;
  if (feasible) {
    const f = row.funding || {};
    text = 'Volgens de kasplanning haalbaar op ' + dateName(feasible);
    if (Number.isFinite(f.balanceAfter)) {
      text += '. Verwacht totaal plansaldo daarna ' + money(f.balanceAfter) + '.';
      if (Number.isFinite(f.availableForPaymentsAfter)) text += ' Beschikbaar voor betaalplan ' + money(f.availableForPaymentsAfter) + '.';
    } else text += '.';
  } else text = DATE_TEXT.none;
  if (cash && cash.requiresContact) text += DATE_TEXT.contact;
  if (result.changes.length) text += ' Andere betalingen met een gewijzigde datum in deze maand: ' + result.changes.length + '.';
  return text + DATE_TEXT.unsaved;
}

function changeLines(changes, missing) {
  return changes.length ? '<ul class="pay-preview-list">' + changes.slice(0, 5).map((r) => `<li>${esc(r.name + ' · ' + (r.displayDate ? dateName(r.displayDate) : missing))}</li>`).join('') + '</ul>' : '';
}

function showPreview(el, build, fallback) {
  const form = el && el.closest ? el.closest('form') : null;
  const line = form ? form.querySelector('[data-preview-result]') : null;
  let text;
  let list = '';
  try {
    ({ text, list } = build(form));
  } catch (error) {
    text = messageText(error, fallback);
  }
  if (line) line.innerHTML = esc(text) + list; else toast(text);
}

defineForm('payment-date', (data, id) => {
  const date = String(data.get('date') || '');
  Finance.setEventDate(state, id, date);
  const own = id.startsWith('planned:') ? id.slice(8) : id;
  if (data.get('funding') != null) Finance.setEventFunding(state, own, String(data.get('funding')));
  if (data.get('priority') != null) Finance.setEventPriority(state, own, String(data.get('priority')));
});

// ---- the amount of one occurrence ------------------------------------------------------------

const AMOUNT_TEXT = Object.freeze({
  noBill: 'In deze maand staat voor deze post geen factuur ingepland.',
  notFound: 'Deze factuur is niet gevonden.',
  reset: 'Factuurbedrag teruggezet naar de standaard.',
  gone: 'Deze factuur is niet meer beschikbaar.',
  noCash: 'Vul een actueel saldo in om de dekking te vergelijken.',
  noDate: 'Er is in dit voorstel nog geen gedekte datum voor de factuur.',
  unsaved: ' Dit voorbeeld is nog niet opgeslagen of goedgekeurd.',
  failed: 'Het voorbeeld is niet beschikbaar.',
});

function editBillAmount(sourceId) {
  const events = Finance.month(state, selectedMonth).events.filter((e) => e && e.type === 'expense' && e.sourceId === sourceId);
  if (!events.length) return toast(AMOUNT_TEXT.noBill);
  if (events.length === 1) return billAmountModal(events[0].id);
  const items = events.map((e) => {
    const day = (e.originalDate || e.date || '').slice(8);
    const mark = e.paid ? ' · betaald' : Finance.isInvoicePaused(state, e.id) ? ' · wacht op factuur' : '';
    return `<li><span>${esc(day)}</span> <strong>${esc(e.name)}</strong> <small>${esc(dateName(e.originalDate || e.date) + mark)}</small>`
      + ` <button type="button" class="btn small" data-action="bill-occurrence" data-id="${esc(e.id)}">${esc(money(e.amount) + ' · aanpassen')}</button></li>`;
  }).join('');
  modal('Welke factuur wil je aanpassen?', `<p>${esc('Kies de betaling in ' + monthName(selectedMonth) + '.')}</p><ul class="pay-receipts">${items}</ul>`);
  return undefined;
}

function billAmountModal(id) {
  const event = getEvent(id);
  if (!event) return toast(AMOUNT_TEXT.notFound);
  const progress = Finance.paymentProgress(state, id, event.originalAmount != null ? event.originalAmount : event.amount);
  if (event.paid) {
    modal('Factuur is al geregistreerd', `<p><strong>${esc(event.name)}</strong>${esc(' staat voor ')}<strong>${esc(money(progress.paidAmount))}</strong>`
      + `${esc(' als betaald geregistreerd. Open de betalingshistorie om een afzonderlijke registratie te wijzigen of ongedaan te maken. Een gekoppelde bankboeking corrigeer je eerst bij Banktransacties.')}</p>`
      + `<div class="form-actions"><button type="button" class="btn" data-action="payment-history" data-id="${esc(id)}">Betalingshistorie bekijken</button>`
      + '<button type="button" class="btn primary" data-action="close">Sluiten</button></div>');
    return undefined;
  }
  const living = event.type === 'living';
  const source = (state.recurring || []).find((r) => r && r.id === event.sourceId);
  const standard = source && Number.isInteger(source.amount) ? source.amount : event.amount;
  const overridden = (state.amountOverrides || []).some((o) => o && o.eventId === id);
  const partly = progress.paidAmount > 0;
  const fields = field('amount', living ? 'Totaalbedrag van deze uitgave (€)' : 'Totaalbedrag van deze factuur (€)', num(progress.originalAmount), 'text',
    'inputmode="decimal" data-preview-input data-full', partly ? 'Vul het volledige factuurbedrag in, inclusief wat je al hebt betaald. De afzonderlijke betalingen blijven behouden.'
      : 'Andere betalingen houden hun eigen standaardbedrag.');
  modal(living ? 'Leefgeldbedrag aanpassen' : 'Factuurbedrag aanpassen', `<form data-form="bill-amount" data-id="${esc(id)}" novalidate>`
    + `<p class="pay-correction-name"><strong>${esc(event.name)}</strong></p>`
    + `<p>${esc('Alleen deze factuur: ' + dateName(event.originalDate || event.date))}</p><p>${esc('Standaardbedrag: ' + money(standard))}</p>`
    + (partly ? `<p>${esc('Al betaald: ' + money(progress.paidAmount) + ' · nog open: ' + money(progress.remainingAmount))}</p>` : '')
    + `<div class="form-grid">${fields}</div>` + invoicePlanningControl(event)
    + `<p class="note">${esc('Alle betalingen, de kasplanning en het aflossingsvoorstel houden rekening met dit factuurtotaal. Staat er al een nieuw voorstel klaar, dan wordt dat bijgewerkt en blijft akkoord nodig. Losse extra kosten die als aparte rekening bestaan blijven apart meetellen.')}</p>`
    + '<div class="form-actions">'
    + (overridden ? `<button type="button" class="btn" data-action="bill-reset" data-id="${esc(id)}">Terug naar standaardbedrag</button>` : '')
    + `<button type="button" class="btn" data-action="bill-amount-preview" data-id="${esc(id)}">Bekijk het effect op je planning</button></div>`
    + `<p class="pay-preview" data-preview-result role="status"></p><p class="note">${esc('Dit voorbeeld is nog niet opgeslagen of goedgekeurd.')}</p>`
    + '<p class="form-error" role="alert"></p><div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + '<button type="submit" class="btn primary">Bewaren</button></div></form>');
  return undefined;
}

function compareBillAmount(id, cents) {
  const event = getEvent(id);
  const month = event && Finance.validDate(event.originalDate || event.date) ? (event.originalDate || event.date).slice(0, 7) : selectedMonth;
  const result = previewRows(month, id, (doc) => Finance.setEventAmount(doc, id, cents));
  const before = new Map(result.beforeRows.map((r) => [r.id, r]));
  const changes = result.afterRows.filter((r) => r.id !== id && !r.paid && before.has(r.id)
    && (before.get(r.id).displayDate !== r.displayDate || before.get(r.id).amount !== r.amount));
  return { known: result.known, row: result.row, changes };
}

function billAmountPreviewText(result) {
  const row = result.row;
  if (!row) return AMOUNT_TEXT.gone;
  let text = 'Factuurtotaal ' + money(row.originalAmount) + ' · al betaald ' + money(row.paidAmount || 0) + ' · nog open ' + money(row.remainingAmount) + '. ';
  const feasible = row.cashRow && row.cashRow.scheduledDate;
  text += !result.known ? AMOUNT_TEXT.noCash : feasible ? 'Volgens dit voorstel betaalbaar op ' + dateName(feasible) + '.' : AMOUNT_TEXT.noDate;
  if (result.changes.length) text += ' Andere gewijzigde betaalposten in deze maand: ' + result.changes.length + '.';
  return text + AMOUNT_TEXT.unsaved;
}

defineForm('bill-amount', (data, id) => {
  Finance.setEventAmount(state, id, amount(data, 'amount'));
});

defineAction('payment-date', (id) => editPaymentDate(id));
defineAction('payment-date-reset', (id) => changeOnCopy(() => Finance.clearEventDate(state, id), DATE_TEXT.reset));
defineAction('payment-date-preview', (id, el) => showPreview(el, (form) => {
  const data = new FormData(form);
  const result = comparePaymentDate(id, String(data.get('date') || ''), data.get('funding') == null ? '' : String(data.get('funding')),
    data.get('priority') == null ? '' : String(data.get('priority')));
  return { text: paymentDatePreviewText(result), list: result.known ? changeLines(result.changes, 'nog geen dekking') : '' };
}, DATE_TEXT.failed));
defineAction('bill-amount', (id) => editBillAmount(id));
defineAction('bill-occurrence', (id) => billAmountModal(id));
defineAction('bill-reset', (id) => changeOnCopy(() => Finance.clearEventAmount(state, id), AMOUNT_TEXT.reset));
defineAction('bill-amount-preview', (id, el) => showPreview(el, (form) => {
  const result = compareBillAmount(id, amount(new FormData(form), 'amount'));
  return { text: billAmountPreviewText(result), list: '' };
}, AMOUNT_TEXT.failed));

// Any change of the compared values clears the last comparison.
function clearPreviewLine(event) {
  const el = event && event.target;
  if (!el || !el.hasAttribute || !el.hasAttribute('data-preview-input') || !el.form) return;
  const line = el.form.querySelector('[data-preview-result]');
  if (line) line.textContent = '';
}
defineFieldHandler('input', clearPreviewLine);
defineFieldHandler('change', clearPreviewLine);

// ---- pots, plan balance and protection of a payment row -------------------------------------

const PROTECTION_TEXT = Object.freeze({
  gone: 'Deze uitleg is niet meer beschikbaar. Open de actuele betalingslijst opnieuw.',
  noDates: 'De concrete betaaldatums zijn in deze berekening niet bekend.',
  unknownBalance: 'Totaal plansaldo op dit moment onbekend',
});

const wholeCents = (v) => Number.isSafeInteger(v);

function protectionFor(date) {
  const byDate = liquidityForecast && liquidityForecast.payoffProtectionByDate;
  if (!byDate || !Finance.validDate(date) || !Object.prototype.hasOwnProperty.call(byDate, date)) return null;
  const rec = byDate[date];
  return rec && typeof rec === 'object' ? rec : null;
}

function paymentPot(row) {
  if (!row || row.paused) return '';
  const f = row.funding;
  if (!f) return `<small class="pay-pot">${esc('Potje: ' + (row.paid ? 'eerder betaald · herkomst onbekend' : 'nog niet doorgerekend'))}</small>`;
  const parts = Array.isArray(f.parts) ? f.parts : [];
  let out = `<small class="pay-pot-label">${esc(row.paid ? 'Potje bij registratie' : 'Betaalpotje')}</small>`;
  if (!parts.length && !(f.unfunded > 0)) out += `<small>${esc(f.label || 'Eerder betaald · herkomst onbekend')}</small>`;
  for (const part of parts) {
    if (!part) continue;
    const when = part.kind === 'opening-reserve' ? 'Stond al apart' : part.incomeDate ? dateName(part.incomeDate) : '';
    out += `<small>${esc([part.name || '', when, money(part.amount || 0)].filter(Boolean).join(' · '))}</small>`;
  }
  if (f.unfunded > 0) {
    const source = f.targetSourceId != null ? (state.recurring || []).find((r) => r && r.id === f.targetSourceId) : null;
    const target = f.targetSourceId != null ? ' uit ' + ((source && source.name) || 'het gekozen inkomen') : '';
    out += `<small class="att-red">${esc(money(f.unfunded) + ' nog niet gedekt' + target)}</small>`;
  }
  if (f.historicalPlan) out += `<small>${esc('Volgens het opgeslagen betaalplan')}</small>`;
  return `<div class="pay-pot">${out}</div>`;
}

// The dated items the protected amount is held for, grouped by date.
function protectionGroups(rec) {
  const byDate = new Map();
  for (const item of [].concat(rec.requiredPayments || [], rec.budgetReservations || [], rec.reservations || [])) {
    if (!item || !item.name || !(item.amount > 0)) continue;
    const date = item.date || item.periodEnd;
    if (!Finance.validDate(date)) continue;
    if (!byDate.has(date)) byDate.set(date, []);
    byDate.get(date).push(item.name);
  }
  return [...byDate.entries()].sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

function protectionPreview(rec) {
  const groups = protectionGroups(rec);
  if (!groups.length) return `<small>${esc(PROTECTION_TEXT.noDates)}</small>`;
  let out = groups.slice(0, 2).map(([date, names]) => `<small>${esc('Voor ' + dateName(date) + ': ' + names.slice(0, 3).join(', ')
    + (names.length > 3 ? ' en ' + (names.length - 3) + ' andere betalingen' : ''))}</small>`).join('');
  if (groups.length > 2) out += `<small>${esc('En ' + (groups.length - 2) + ' verdere betaalmomenten in de uitsplitsing.')}</small>`;
  return out;
}

function protectionLine(item) {
  const date = item.date || item.periodEnd;
  const until = item.kind === 'buffer' || item.kind === 'living-budget' ? 't/m ' : '';
  return `<li>${esc((item.name || '') + ' · ' + (Finance.validDate(date) ? until + dateName(date) : 'betaaldatum niet bekend') + ' · ' + money(item.amount || 0))}</li>`;
}

function protectionBreakdown(rec, shown) {
  const amountShown = Math.min(shown, rec.protectedAmount);
  let out = `<p>${esc('Van dit saldo blijft ' + money(amountShown) + ' nodig tot ' + (Finance.validDate(rec.limitingDate) ? dateName(rec.limitingDate) : 'de komende betaalmomenten') + '.'
    + (shown < rec.protectedAmount ? ' Het volledige dagplan beschermt ' + money(rec.protectedAmount) + '; hieronder staat waarvoor dat bedrag nodig is.' : ''))}</p>`;
  for (const [head, items] of [['Geplande betalingen', rec.requiredPayments], ['Dagreserveringen in deze periode', rec.budgetReservations],
    ['Blijft daarna apart staan', rec.reservations], ['Verwachte inkomsten in deze periode', rec.expectedIncomes]]) {
    const list = (items || []).filter((x) => x && x.amount > 0);
    if (list.length) out += `<h3>${esc(head)}</h3><ul class="pay-protection-list">${list.map(protectionLine).join('')}</ul>`;
  }
  if (rec.unexplainedReserve > 0) out += `<p>${esc('Aanvullend beschermd: ' + money(rec.unexplainedReserve) + '. Dit deel is in de bronberekening niet aan een afzonderlijke betaling gekoppeld.')}</p>`;
  out += `<p>${esc('Komende betalingen: ' + money(rec.requiredTotal || 0) + ' · Verwachte inkomsten: ' + money(rec.incomeAmount || 0))}</p>`;
  const blocked = (rec.blockedPayoffs || []).filter((b) => b && b.name);
  if (blocked.length) out += `<p>${esc('Volledig aflossen past daardoor op dit moment nog niet voor: ' + blocked.map((b) => b.name + ' (' + money(b.balance || 0) + ')').join(', '))}</p>`;
  return out;
}

function showPaymentProtection(date, shown) {
  const rec = protectionFor(date);
  const cents = Number(shown);
  if (!rec || !(rec.protectedAmount > 0) || !(cents > 0)) return toast(PROTECTION_TEXT.gone);
  modal('Geld voor komende betalingen', protectionBreakdown(rec, cents)
    + '<div class="form-actions"><button type="button" class="btn primary" data-action="close">Sluiten</button></div>');
  return undefined;
}

// Outflows planned later whose money comes from income on or before this moment.
function laterOutflows(date, limit) {
  const list = (liquidityForecast && liquidityForecast.paymentFunding && liquidityForecast.paymentFunding.scheduledOutflows) || [];
  const out = [];
  let total = 0;
  for (const o of list) {
    if (!o || !(o.date > date)) continue;
    const amount = (o.parts || []).filter((p) => p && p.incomeDate && p.incomeDate <= date).reduce((a, p) => a + (p.amount || 0), 0);
    if (!amount) continue;
    total += amount;
    if (total > limit) return { list: [], total: 0 };
    out.push({ date: o.date, name: o.name, amount });
  }
  return { list: out, total };
}

function paymentBalance(row) {
  if (!row || row.paused) return '';
  const f = row.funding;
  if (!f || !wholeCents(f.balanceAfter)) return `<small class="pay-balance">${esc(PROTECTION_TEXT.unknownBalance)}</small>`;
  const expected = f.balanceKind !== 'recorded';
  const date = row.displayDate;
  let protectedAmount = 0;
  let later = { list: [], total: 0 };
  if (!row.paid && expected && Finance.validDate(date)) {
    const rec = protectionFor(date);
    if (rec) protectedAmount = Math.max(0, Math.min(rec.protectedAmount || 0, f.balanceAfter));
    later = laterOutflows(date, f.balanceAfter);
  }
  const total = `<small>${esc((expected ? 'Totaal plansaldo na betaling (verwacht)' : 'Totaal plansaldo na registratie') + ': ')}`
    + `<span class="${f.balanceAfter < 0 ? 'att-red' : ''}">${esc(money(f.balanceAfter))}</span></small>`;
  let out = wholeCents(f.availableAfter) ? `<small>${esc('Beschikbaar voor betaalplan: ' + money(f.availableAfter))}</small>` + total : total;
  for (const [key, label] of [['reservedRentAfter', 'Beschermde huur'], ['reservedBillsAfter', 'Voor rekeningen gereserveerd'], ['reservedBufferAfter', 'Bufferreservering']]) {
    if (f[key] > 0) out += `<small>${esc(label + ': ' + money(f[key]))}</small>`;
  }
  if (wholeCents(f.balanceBefore)) out += `<small>${esc('Totaal plansaldo vooraf: ' + money(f.balanceBefore))}</small>`;
  let fold = f.reservedLivingAfter > 0 ? `<small>${esc('Beschermd leefgeld: ' + money(f.reservedLivingAfter))}</small>` : '';
  const outflowLine = (o) => `<li>${esc([dateName(o.date), o.name, money(o.amount)].join(' · '))}</li>`;
  if (later.list.length && later.total >= protectedAmount) {
    fold += `<small>${esc('Hiervan ingepland voor later: ' + money(later.total))}</small><ul class="pay-protection-list">${later.list.slice(0, 3).map(outflowLine).join('')}</ul>`;
    if (later.list.length > 3) fold += `<details><summary>${esc('Toon ' + (later.list.length - 3) + ' overige betalingen')}</summary><ul class="pay-protection-list">${later.list.slice(3).map(outflowLine).join('')}</ul></details>`;
  } else if (protectedAmount > 0) {
    fold += `<small>${esc('Hiervan nodig voor komende dagen: ' + money(protectedAmount))}</small>` + protectionPreview(protectionFor(date));
    if (later.list.length) fold += `<details><summary>${esc('Ingeplande betalingen uit dit saldo')}</summary><ul class="pay-protection-list">${later.list.map(outflowLine).join('')}</ul></details>`;
  }
  if (protectedAmount > 0) fold += `<button type="button" class="btn small ghost" data-action="payment-protection" data-id="${esc(date)}" data-kind="${esc(String(protectedAmount))}">Betalingen en bedragen bekijken</button>`;
  if (fold) out += `<details class="pay-balance-split"><summary>${esc('Verdeling van het totale plansaldo')}</summary>${fold}</details>`;
  return `<div class="pay-balance">${out}</div>`;
}

defineAction('payment-protection', (date, el) => showPaymentProtection(date, el && el.dataset ? el.dataset.kind : 0));

// ---- another payment date proposed from the attention page -----------------------------------

const OTHER_DATE_TEXT = Object.freeze({
  start: 'Bekijk eerst de gevolgen voordat je het voorstel bewaart.',
  again: 'Bekijk opnieuw het effect van de gewijzigde datum.',
  date: 'Kies een voorgestelde datum vanaf vandaag.',
  changed: 'Je gegevens zijn gewijzigd. Open een nieuw voorstel.',
  unknown: 'Werk eerst je actuele saldo bij om een nieuw betaalmoment te beoordelen.',
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst.',
  notPreviewed: 'Bekijk eerst het effect van deze datum op je betaalplan.',
  reason: 'Een ander betaalmoment is voorgesteld vanuit Betalingen met aandacht. Controleer de gevolgen.',
  failed: 'Het voorstel kon niet worden klaargezet.',
});

function openAttentionDate(id) {
  const row = currentAttentionRow(id);
  const today = Finance.today();
  attentionDateDraft = { id: row.id, facts: currentPlanFacts(), asOf: today, previewDate: null };
  const start = Finance.validDate(row.feasibleDate) && row.feasibleDate >= today ? row.feasibleDate : today;
  modal('Ander betaalmoment voorstellen', `<form data-form="attention-date" data-id="${esc(row.id)}" novalidate>`
    + `<p class="pay-correction-name"><strong>${esc(row.name)}</strong></p>`
    + field('date', 'Voorgestelde betaaldatum', start, 'date', `min="${esc(today)}" data-attention-date`)
    + `<p>${esc('Opgegeven betaalmoment ' + (Finance.validDate(row.deadline) ? dateName(row.deadline) : '') + '. Je leverancier ontvangt geen wijziging vanuit Tessaryn.')}</p>`
    + `<p class="pay-preview" data-attention-result role="status">${esc(OTHER_DATE_TEXT.start)}</p>`
    + `<p class="note">${esc('Bewaren zet een nieuw voorstel klaar. Pas na akkoord in Voorstel beoordelen worden de nieuwe betaalmomenten toegepast.')}</p>`
    + '<p class="form-error" role="alert"></p><div class="form-actions">'
    + `<button type="button" class="btn" data-action="attention-date-preview" data-id="${esc(row.id)}">Effect op betaalplan bekijken</button>`
    + '<button type="button" class="btn" data-action="close">Annuleren</button>'
    + '<button type="submit" class="btn primary">Voorstel klaarzetten</button></div></form>');
}

// Compares the date in the row's own month and remembers it as previewed; answers the result line.
function previewAttentionDate(id, date) {
  const today = Finance.today();
  if (!Finance.validDate(date) || date < today) throw new Error(OTHER_DATE_TEXT.date);
  const draft = attentionDateDraft;
  if (!draft || draft.id !== id || draft.asOf !== today || draft.facts !== currentPlanFacts()) throw new Error(OTHER_DATE_TEXT.changed);
  const row = currentAttentionRow(id);
  const month = Finance.validMonth(row.logicalMonth) ? row.logicalMonth : selectedMonth;
  const agenda = selectedMonth;
  let result;
  try {
    selectedMonth = month;
    result = comparePaymentDate(id, date, '', '');
  } finally {
    selectedMonth = agenda;
  }
  if (!result.known) throw new Error(OTHER_DATE_TEXT.unknown);
  const feasible = result.row && result.row.cashRow && result.row.cashRow.scheduledDate;
  draft.previewDate = date;
  return (feasible ? 'Volgens de kasplanning haalbaar op ' + dateName(feasible) + '.' : 'Geen haalbare datum gevonden binnen de vooruitblik.')
    + ' ' + result.changes.length + ' andere betaling(en) binnen ' + monthName(month)
    + ' krijgen een ander voorstel. Bij de verplichte planbeoordeling zie je de volledige vooruitblik. Dit is nog niet opgeslagen.';
}

async function saveAttentionDate(id, date) {
  if (externalChange) throw new Error(OTHER_DATE_TEXT.stale);
  const draft = attentionDateDraft;
  if (!draft || draft.id !== id || draft.previewDate !== date) throw new Error(OTHER_DATE_TEXT.notPreviewed);
  previewAttentionDate(id, date);
  await commitPaymentChange(OTHER_DATE_TEXT.reason, () => Finance.setEventDate(state, id, date));
  attentionDateDraft = null;
}

async function submitAttentionDate(form) {
  if (attentionSaving) return;
  const id = form.getAttribute('data-id') || '';
  const input = form.querySelector('[name="date"]');
  const date = input ? String(input.value || '') : '';
  attentionSaving = true;
  const buttons = form.querySelectorAll ? [...form.querySelectorAll('button')] : [];
  for (const b of buttons) b.disabled = true;
  try {
    await saveAttentionDate(id, date);
  } catch (error) {
    errorForm(form, messageText(error, OTHER_DATE_TEXT.failed));
  } finally {
    attentionSaving = false;
    for (const b of buttons) b.disabled = false;
  }
}

defineAction('attention-date', (id) => openAttentionDate(id));
defineAction('attention-date-preview', (id, el) => {
  const form = el && el.closest ? el.closest('form') : null;
  const line = form ? form.querySelector('[data-attention-result]') : null;
  const input = form ? form.querySelector('[name="date"]') : null;
  try {
    const text = previewAttentionDate(id, input ? String(input.value || '') : '');
    if (line) line.textContent = text;
  } catch (error) {
    errorForm(form, messageText(error, DATE_TEXT.failed));
  }
});
defineFieldHandler('input', (event) => {
  const el = event && event.target;
  if (!el || !el.hasAttribute || !el.hasAttribute('data-attention-date')) return;
  if (attentionDateDraft) attentionDateDraft.previewDate = null;
  const line = el.form && el.form.querySelector('[data-attention-result]');
  if (line) line.textContent = OTHER_DATE_TEXT.again;
});

// ---- wiring ----------------------------------------------------------------------------------

defineAction('partial-payment', (id) => openPartialPayment(id));
defineAction('payment-history', (id) => openPaymentHistory(id));
defineAction('receipt-edit', (id) => (partialPaymentUiBusy ? undefined : openReceiptEditor(id)));
defineAction('receipt-undo', (id) => (partialPaymentUiBusy ? undefined : openReceiptUndo(id)));
defineAction('receipt-convert', (id) => (partialPaymentUiBusy ? undefined : openReceiptConversion(id)));
defineAction('receipt-undo-confirm', (id, el) => whileRegistering(() => undoRecordedPaymentReceipt(id), CORRECTION_TEXT.undoFailed, el && el.closest ? el.closest('#modal-body') : null));
defineAction('receipt-convert-confirm', (id, el) => whileRegistering(() => convertPaymentReceiptToPartial(id), CORRECTION_TEXT.convertRefused, el && el.closest ? el.closest('#modal-body') : null));
defineAction('invoice-pause', (id, el) => invoicePauseConfirmation(id, !(el && el.dataset && el.dataset.kind === 'resume')));
defineAction('invoice-pause-confirm', async (id, el) => {
  if (invoicePauseSaving) return;
  invoicePauseSaving = true;
  if (el) el.disabled = true;
  try {
    await saveInvoicePause(id, !(el && el.dataset && el.dataset.kind === 'resume'));
  } catch (error) {
    showCorrectionError(messageText(error, CORRECTION_TEXT.pauseFailed));
  } finally {
    invoicePauseSaving = false;
    if (el) el.disabled = false;
  }
});

defineFieldHandler('input', (event) => {
  const el = event && event.target;
  if (el && el.hasAttribute && el.hasAttribute('data-payment-date')) syncPaymentDateForm(el.form);
});
defineFieldHandler('change', (event) => {
  const el = event && event.target;
  if (el && el.hasAttribute && el.hasAttribute('data-payment-date')) syncPaymentDateForm(el.form);
});

function onCorrectionSubmit(event) {
  const form = event.target;
  const type = form && form.getAttribute ? form.getAttribute('data-form') : null;
  if (type === 'attention-date') {
    event.preventDefault();
    submitAttentionDate(form);
    return;
  }
  if (type !== 'partial-payment' && type !== 'partial-receipt-edit') return;
  event.preventDefault();
  if (partialPaymentUiBusy) return;
  const id = form.getAttribute('data-id') || '';
  const line = form.querySelector('.form-error');
  if (line) line.textContent = '';
  let run;
  try {
    const data = new FormData(form);
    if (type === 'partial-payment') {
      const input = checkPartialPaymentForm(id, data);
      run = () => registerPartialPayment(input);
    } else {
      const values = checkReceiptEditForm(id, data);
      run = () => editRecordedPaymentReceipt(id, values);
    }
  } catch (error) {
    errorForm(form, messageText(error, CORRECTION_TEXT.saveFailed));
    return;
  }
  whileRegistering(run, CORRECTION_TEXT.saveFailed, form);
}

function holdWhileRegistering(event) {
  if (!partialPaymentUiBusy || !event) return;
  if (event.detail && typeof event.detail === 'object') event.detail.reason = CORRECTION_TEXT.waitForSave;
  event.preventDefault();
}

if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
  document.addEventListener('submit', onCorrectionSubmit);
}
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:before-close', holdWhileRegistering);
  window.addEventListener('tessaryn:before-update', holdWhileRegistering);
}
