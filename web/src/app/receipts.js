'use strict';
// Recording what really happened and taking it back: the receipt of an income, an extra
// repayment, a debt's repayment history, undoing a receipt and deleting an item with everything
// that belongs to it. Nothing here carries out a bank payment.

const RECEIPT_TEXT = Object.freeze({
  notFound: 'Deze post is niet gevonden.',
  undone: 'Registratie ongedaan gemaakt.',
  deleted: 'Post verwijderd.',
  receivedFirst: 'Maak de ontvangst eerst ongedaan voordat je deze post verwijdert.',
  afterSnapshot: 'Een ontvangst na je bevestigde saldo kan daar nog niet in zijn meegenomen.',
  noSnapshot: 'Werk je actuele saldo bij voor een kasplanning. Een ontvangst van vóór een later bevestigd saldo wordt daarin niet opnieuw bijgeteld.',
  expected: 'Dit is nog geen ontvangen geld. De ontvangst wordt alleen als verwachting ingepland.',
  before: 'Deze ontvangst ligt vóór je bevestigde saldo en zit daar al in. Tessaryn telt haar niet opnieuw bij je banksaldo op.',
  after: 'Deze ontvangst komt na je bevestigde saldo en wordt daar één keer bij opgeteld.',
  sameDay: 'Had je dit bedrag al meegeteld toen je het saldo bevestigde? Vink het dan aan om dubbel tellen te voorkomen.',
  debtMissing: 'Deze schuld is niet gevonden.',
  failed: 'Deze actie is niet gelukt.',
});

const DELETE_LISTS = Object.freeze({ recurring: 'recurring', invoice: 'invoices', debt: 'debts', 'extra-income': 'extraIncomes' });
const BANK_PLAN_ID = /^bank-plan-[a-z0-9-]{1,100}$/;
const MAX_EXCLUDED = 1000;

// ---- finding an occurrence -------------------------------------------------------------------

function eventMonthOf(eventId) {
  const id = String(eventId || '');
  if (id.startsWith('income:')) {
    const itemId = id.slice(7);
    const paid = Finance.paidFor(state, id);
    if (paid && Finance.validDate(paid.eventDate)) return paid.eventDate.slice(0, 7);
    const income = (state.extraIncomes || []).find((x) => x && x.id === itemId);
    return income && Finance.validDate(income.date) ? income.date.slice(0, 7) : null;
  }
  if (id.startsWith('invoice:')) {
    const invoice = (state.invoices || []).find((x) => x && x.id === id.slice(8));
    return invoice && Finance.validDate(invoice.dueDate) ? invoice.dueDate.slice(0, 7) : null;
  }
  if (id.startsWith('recurring:') || id.startsWith('living:') || id.startsWith('debt:')) return Finance.eventIdMonth(id);
  return selectedMonth;
}

function getEvent(eventId) {
  const month = eventMonthOf(eventId);
  if (!Finance.validMonth(month)) return undefined;
  return Finance.month(state, month).events.find((e) => e.id === eventId);
}

function isIncomeId(eventId) {
  const id = String(eventId || '');
  if (id.startsWith('income:')) return true;
  if (!id.startsWith('recurring:')) return false;
  const item = (state.recurring || []).find((r) => r && r.id === id.slice(10, -11));
  return !!item && item.kind === 'income';
}

function paymentIsIncome(payment) {
  if (!payment) return false;
  if (payment.eventType) return payment.eventType === 'income';
  return isIncomeId(payment.eventId);
}

// ---- payment dialogs -------------------------------------------------------------------------

function paymentModal(eventId) {
  const event = getEvent(eventId);
  const receipts = Finance.receiptsFor(state, eventId);
  const income = event ? event.type === 'income' : paymentIsIncome(receipts[0]);
  if (!income) {
    const settled = !!Finance.paidFor(state, eventId);
    if (receipts.length && settled && typeof openPaymentHistory === 'function') return openPaymentHistory(eventId);
    if (typeof openPartialPayment === 'function') return openPartialPayment(eventId);
    return toast(RECEIPT_TEXT.notFound);
  }
  return receiptModal(eventId, event);
}

function receiptModal(eventId, event) {
  const paid = Finance.paidFor(state, eventId);
  if (!event && !paid) return toast(RECEIPT_TEXT.notFound);
  if (paid) {
    const name = event ? event.name : paid.eventName || '';
    return modal('Geregistreerde ontvangst', `<p><strong>${esc(name)}</strong></p>`
      + `<p>${esc(money(paid.amount))} · ${esc(dateName(paid.date))}</p>`
      + '<p class="note">Als deze registratie niet klopt, kun je haar ongedaan maken en opnieuw invoeren. Het werkelijk ontvangen bedrag wordt dan opnieuw met de begroting en kasplanning vergeleken.</p>'
      + `<div class="form-actions"><button type="button" class="btn danger" data-action="undo" data-id="${esc(eventId)}">Ontvangst ongedaan maken</button>`
      + '<button type="button" class="btn" data-action="close">Sluiten</button></div>');
  }
  const today = Finance.today();
  const fields = `<p class="full"><strong>${esc(event.name)}</strong><br><small>Begroot: ${esc(money(event.plannedAmount))} · ${esc(event.timingLabel || '')}</small></p>`
    + field('amount', 'Werkelijk ontvangen (€)', num(event.plannedAmount), 'text', 'required inputmode="decimal"',
      'Vul het werkelijke bedrag in, ook als dit hoger of lager is dan begroot. Dit vervangt deze ene verwachte ontvangst.')
    + field('date', 'Werkelijke ontvangstdatum', today, 'date', `required min="${esc(state.baselineDate || '')}" max="${esc(today)}" data-income-date`)
    + incomeBalanceFields()
    + '<p class="note full">Dit legt alleen vast wat je zelf al hebt betaald of ontvangen. Er wordt geen bankbetaling uitgevoerd.</p>';
  formModal('Ontvangst registreren', 'payment', fields, eventId, '');
  const form = document.querySelector ? document.querySelector('#modal-body form[data-form="payment"]') : null;
  if (form) updateIncomeReceiptFields(form);
  return undefined;
}

function applyPayment(data, eventId) {
  const event = getEvent(eventId);
  const payment = Finance.recordPayment(state, eventId, String(data.get('date') || ''), amount(data, 'amount'));
  includeIncomeInSnapshot(state, payment, data, event ? event.type : 'income');
}

// ---- balance inclusion -----------------------------------------------------------------------

function usableSnapshot(doc) {
  const snap = doc && doc.settings ? doc.settings.cashSnapshot : null;
  return snap && Finance.validDate(snap.date) ? snap : null;
}

function incomeBalanceFields() {
  const snap = usableSnapshot(state);
  if (!snap) return `<p class="note full" data-balance-note>${esc(RECEIPT_TEXT.noSnapshot)}</p>`;
  return `<div class="field full check-field" data-balance-inclusion="${esc(snap.date)}"><label>`
    + '<input type="checkbox" name="incomeIncludedInBalance" value="1" data-balance-box> '
    + `Dit bedrag zit al in mijn bevestigde saldo van ${esc(dateName(snap.date))}</label>`
    + '<small class="field-hint" data-balance-note></small></div>';
}

function updateIncomeReceiptFields(form) {
  const dateInput = form.querySelector('[name="date"]');
  const status = form.querySelector('[name="incomeStatus"]');
  const date = dateInput ? String(dateInput.value || '') : '';
  if (status && date > Finance.today() && status.value === 'received') status.value = 'planned';
  const holder = form.querySelector('[data-balance-inclusion]');
  if (!holder) return;
  const box = holder.querySelector('[data-balance-box]');
  const note = holder.querySelector('[data-balance-note]');
  const snapDate = holder.getAttribute('data-balance-inclusion');
  const received = !status || status.value === 'received';
  const previous = holder.getAttribute('data-last-date');
  holder.setAttribute('data-last-date', date);
  if (date === snapDate && previous !== date) box.checked = false;
  box.disabled = !(received && date === snapDate);
  let text;
  if (!received) {
    box.checked = false;
    text = RECEIPT_TEXT.expected;
  } else if (date > snapDate) {
    box.checked = false;
    text = RECEIPT_TEXT.after;
  } else if (date < snapDate) {
    box.checked = true;
    text = RECEIPT_TEXT.before;
  } else {
    text = RECEIPT_TEXT.sameDay;
  }
  if (note) note.textContent = text;
}

defineFieldHandler('change', (event) => {
  const t = event.target;
  if (!t || !t.form || !t.hasAttribute) return;
  if (t.hasAttribute('data-income-date') || t.hasAttribute('data-income-status')) updateIncomeReceiptFields(t.form);
});
defineFieldHandler('input', (event) => {
  const t = event.target;
  if (t && t.form && t.hasAttribute && t.hasAttribute('data-income-date')) updateIncomeReceiptFields(t.form);
});

// The household's answer on whether a receipt already sits in the confirmed balance.
function includeIncomeInSnapshot(doc, payment, data, type) {
  if (type !== 'income' || !payment || data.get('incomeIncludedInBalance') == null) return;
  const snap = usableSnapshot(doc);
  if (!snap || payment.date > snap.date) throw new Error(RECEIPT_TEXT.afterSnapshot);
  if (payment.date !== snap.date) return;
  const ids = Array.isArray(snap.includedPaymentIds) ? snap.includedPaymentIds : [];
  if (!ids.includes(payment.id)) snap.includedPaymentIds = [...ids, payment.id];
}

// ---- extra repayment and history -------------------------------------------------------------

function manualPayment(debtId) {
  const debt = (state.debts || []).find((d) => d && d.id === debtId);
  if (!debt) return toast(RECEIPT_TEXT.debtMissing);
  const today = Finance.today();
  const older = '<div class="field full check-field"><label><input type="checkbox" name="openingDebtIncluded" value="1">'
    + ' Deze aflossing is al verwerkt in mijn beginschuld</label>'
    + `<small class="field-hint">${esc('Een aflossing vóór ' + dateName(state.baselineDate) + ' wordt als historie bewaard. De beginschuld bepaalt wat daarna nog openstond.')}</small></div>`;
  const fields = `<p class="full"><strong>${esc(debt.name)}</strong><br><small>Openstaand: ${esc(money(Finance.balance(state, debt.id)))}</small></p>`
    + '<p class="note full">Heb je een gewone maandtermijn betaald? Vink die dan af in Alle betalingen om dubbele registratie te voorkomen.</p>'
    + field('amount', 'Betaald bedrag (€)', '', 'text', 'required inputmode="decimal"')
    + field('date', 'Werkelijke betaaldatum', today, 'date', `required max="${esc(today)}"`)
    + older
    + `<div class="field full"><label for="f-notes">Notitie (optioneel)</label><textarea id="f-notes" name="notes" maxlength="3000"></textarea></div>`;
  formModal('Extra aflossing registreren', 'debt-payment', fields, debt.id, '');
  return undefined;
}

function applyDebtPayment(data, debtId) {
  Finance.addDebtPayment(state, debtId, amount(data, 'amount'), String(data.get('date') || ''), String(data.get('notes') || ''),
    { openingDebtIncluded: data.get('openingDebtIncluded') != null });
}

function history(debtId) {
  const debt = (state.debts || []).find((d) => d && d.id === debtId);
  if (!debt) return toast(RECEIPT_TEXT.debtMissing);
  const payments = (state.payments || []).filter((p) => p && p.debtId === debt.id)
    .slice().sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  const rows = payments.map((p) => {
    const extra = String(p.eventId || '').startsWith('manual:');
    const day = Finance.validDate(p.date) ? `${Number(p.date.slice(8, 10))} ${shortMonth(p.date)}` : '';
    return `<li class="history-row"><span class="history-day">${esc(day)}</span><span><strong>${esc(money(p.amount))}</strong>`
      + `<small>${esc(Finance.validDate(p.date) ? dateName(p.date) : '')} · ${extra ? 'extra aflossing' : 'maandtermijn'}</small></span>`
      + `<button type="button" class="btn small" data-action="undo" data-id="${esc(p.eventId)}">Ongedaan</button></li>`;
  }).join('');
  modal('Aflossingen bekijken', `<p><strong>${esc(debt.name)}</strong> · openstaand ${esc(money(Finance.balance(state, debt.id)))}</p>`
    + (rows ? `<ul class="history-list">${rows}</ul>` : '<p class="empty">Nog geen aflossingen geregistreerd.</p>'));
  return undefined;
}

// ---- undo ------------------------------------------------------------------------------------

// A change made straight on `state`: on any failure the document returns as it was. What the save
// would clean anyway (bank links to removed payments, funding rules of removed items) is cleaned
// before the checks, so that a removal is not refused for what it leaves behind.
function changeOnCopy(change, confirmation) {
  const before = Finance.clone(state);
  try {
    change();
    cleanupBankLinks(state);
    pruneBillFundingRules(state);
    const check = Finance.validateState(state);
    if (!check.valid) throw new Error(check.errors[0]);
    state = Store.validate(state);
  } catch (error) {
    state = before;
    throw error;
  }
  save(confirmation);
  closeModal();
  render();
}

function undo(id) {
  const payment = (state.payments || []).find((p) => p && (p.id === id || p.eventId === id));
  const eventId = payment ? payment.eventId : id;
  const event = getEvent(eventId);
  const income = event ? event.type === 'income' : paymentIsIncome(payment);
  if (!income) {
    if (typeof openPaymentHistory === 'function') return openPaymentHistory(eventId);
    return toast(RECEIPT_TEXT.notFound);
  }
  if (!payment) return toast(RECEIPT_TEXT.notFound);
  return changeOnCopy(() => {
    if (globalThis.BankProcessing && typeof BankProcessing.undo === 'function') {
      state = BankProcessing.undo(Finance.clone(state), eventId, Finance).state;
    } else {
      Finance.undoReceipt(state, payment.id);
    }
  }, RECEIPT_TEXT.undone);
}

// ---- deletion --------------------------------------------------------------------------------

function deletionTarget(kind, id) {
  const key = DELETE_LISTS[kind];
  if (!key || !Object.prototype.hasOwnProperty.call(DELETE_LISTS, kind)) return null;
  const item = (state[key] || []).find((x) => x && x.id === id);
  return item ? { key, item } : null;
}

function relatedPayments(doc, kind, id) {
  return (doc.payments || []).filter((p) => {
    if (!p) return false;
    const eventId = String(p.eventId || '');
    if (kind === 'debt') return p.debtId === id;
    if (kind === 'recurring') return eventId.startsWith('recurring:' + id + ':');
    if (kind === 'invoice') return eventId === 'invoice:' + id;
    return eventId === 'income:' + id;
  });
}

function refuseReceived(kind, id) {
  if (kind === 'extra-income' && Finance.paidFor(state, 'income:' + id)) throw new Error(RECEIPT_TEXT.receivedFirst);
}

function confirmDelete(kind, id) {
  const target = deletionTarget(kind, id);
  if (!target) return toast(RECEIPT_TEXT.notFound);
  refuseReceived(kind, id);
  const count = relatedPayments(state, kind, id).length;
  let text = `${target.item.name} wordt verwijderd.`;
  if (count) text += ` Ook ${count} bijbehorende betalingsregistratie(s) worden verwijderd.`;
  text += ' Voor een terugkerende post kun je ook een einddatum instellen om de historie te behouden.';
  modal('Deze post verwijderen?', `<p>${esc(text)}</p><div class="form-actions">`
    + '<button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="button" class="btn danger" data-action="confirm-delete" data-kind="${esc(kind)}" data-id="${esc(id)}">Definitief verwijderen</button></div>`);
  return undefined;
}

// Removes the item and everything that points at it from `doc`.
function deleteItem(doc, kind, id) {
  const key = DELETE_LISTS[kind];
  const settings = doc.settings;
  if (kind === 'recurring' && BANK_PLAN_ID.test(id)) {
    const excluded = (Array.isArray(settings.bankPlanExcludedIds) ? settings.bankPlanExcludedIds : []).filter((x) => x !== id);
    excluded.push(id);
    settings.bankPlanExcludedIds = excluded.slice(-MAX_EXCLUDED);
  }
  doc[key] = (doc[key] || []).filter((x) => !x || x.id !== id);
  if (kind === 'extra-income') {
    const eventId = 'income:' + id;
    if (Array.isArray(doc.dateOverrides)) doc.dateOverrides = doc.dateOverrides.filter((o) => !o || o.eventId !== eventId);
    if (Array.isArray(doc.amountOverrides)) doc.amountOverrides = doc.amountOverrides.filter((o) => !o || o.eventId !== eventId);
  }
  if (kind === 'recurring' && Array.isArray(doc.pausedInvoices)) {
    doc.pausedInvoices = doc.pausedInvoices.filter((e) => !String(e).startsWith('recurring:' + id + ':'));
  }
  if (kind === 'invoice' && Array.isArray(doc.pausedInvoices)) {
    doc.pausedInvoices = doc.pausedInvoices.filter((e) => e !== 'invoice:' + id);
  }
  if (kind === 'debt' && Array.isArray(settings.billFundingRules)) {
    settings.billFundingRules = settings.billFundingRules.filter((rule) => rule && rule.sourceId !== id);
  }
  if (kind === 'recurring') {
    const roles = settings.sourceRoles || {};
    const kept = {};
    for (const role of Object.keys(roles)) if (roles[role] !== id) kept[role] = roles[role];
    settings.sourceRoles = kept;
    if (Array.isArray(settings.billFundingRules)) {
      settings.billFundingRules = settings.billFundingRules.filter((rule) => rule && rule.sourceId !== id
        && rule.incomeSourceId !== id && !(Array.isArray(rule.incomeSourceIds) && rule.incomeSourceIds.includes(id)));
    }
  }
  const gone = new Set(relatedPayments(doc, kind, id));
  doc.payments = (doc.payments || []).filter((p) => !gone.has(p));
}

function runDelete(kind, id) {
  const target = deletionTarget(kind, id);
  if (!target) return toast(RECEIPT_TEXT.notFound);
  refuseReceived(kind, id);
  return changeOnCopy(() => deleteItem(state, kind, id), RECEIPT_TEXT.deleted);
}

defineForm('payment', applyPayment);
defineForm('debt-payment', applyDebtPayment);
defineAction('payment', (id) => paymentModal(id));
defineAction('debt-payment', (id) => manualPayment(id));
defineAction('history', (id) => history(id));
defineAction('undo', (id) => undo(id));
defineAction('delete', (id, el) => confirmDelete(el.getAttribute('data-kind') || '', id));
defineAction('confirm-delete', (id, el) => runDelete(el.getAttribute('data-kind') || '', id));
