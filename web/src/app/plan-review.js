'use strict';
// The plan review flow: payment changes are committed through one path that can stage a review;
// until the user accepts it the forecast keeps the approved dates. The review dialog, its
// acceptance (only for exactly the facts that were reviewed), the banner and the pending plan page.

const PLAN_REVIEW_TEXT = Object.freeze({
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad eerst je administratie.',
  noWrite: 'Open een account met geldige schrijftoegang.',
  saveFailed: 'Opslaan is niet gelukt.',
  registered: 'Betaling geregistreerd. Alle overzichten zijn bijgewerkt.',
  nothingPending: 'Er staat geen nieuw betaalvoorstel klaar.',
  title: 'Nieuw betaalplan beoordelen',
  already: 'Je werkelijke registraties en openstaande bedragen zijn al bijgewerkt. Alleen dit nieuwe planningsvoorstel wacht op je akkoord.',
  unknown: 'Er is nog geen bruikbaar actueel saldo om het volledige betaalplan te berekenen. Werk eerst je saldo bij; je deelbetaling blijft bewaard.',
  attention: ' betaling(en) passen nog niet binnen de beschikbare inkomsten of oorspronkelijke betaalafspraak. Akkoord in Tessaryn verandert geen afspraak met een leverancier of schuldeiser.',
  noChanges: 'De resterende bedragen zijn bijgewerkt; de berekende betaalmomenten hoeven niet te veranderen.',
  closing: 'Het voorstel rekent de volledige komende twaalf maanden opnieuw door, met inkomsten, noodzakelijke lasten, leefgeld, buffer en actuele schulden. Er worden geen bankbetalingen uitgevoerd.',
  openFirst: 'Open eerst het actuele voorstel.',
  recalculated: 'Je gegevens zijn gewijzigd. Dit voorstel is opnieuw berekend; controleer het opnieuw voordat je akkoord geeft.',
  acceptFailed: 'Het nieuwe betaalplan kon niet worden opgeslagen.',
  applied: 'Nieuw betaalplan toegepast in Alle betalingen, Overzicht en Aflossingsplan.',
  bankUpdated: 'Banksaldo bijgewerkt. Beoordeel het nieuwe betaalvoorstel voordat je het toepast.',
  bannerHead: 'Je betaalplan heeft een nieuw voorstel',
  bannerTail: ' Betaalde bedragen en openstaande restanten zijn al bijgewerkt. Nieuwe betaalmomenten en extra aflossingen worden pas na jouw akkoord toegepast.',
});

function messageText(error, fallback) {
  return error && error.message ? String(error.message) : fallback;
}

async function flushWrites() {
  const desktop = typeof window !== 'undefined' ? window.ZantDesktop : null;
  if (desktop && typeof desktop.flush === 'function') await desktop.flush();
}

async function commitPaymentChange(reason, change, options = {}) {
  const review = !options || options.review !== false;
  if (externalChange) throw new Error(PLAN_REVIEW_TEXT.stale);
  if (typeof window !== 'undefined' && window.ZantDesktop && !bridgeCanWrite()) throw new Error(PLAN_REVIEW_TEXT.noWrite);
  const before = Finance.clone(state);
  let value;
  try {
    value = await change();
    if (review || hasPendingPaymentPlan()) stagePaymentPlanReview(reason);
    if (!save()) throw new Error(Store.warning || PLAN_REVIEW_TEXT.saveFailed);
  } catch (error) {
    state = before;
    throw error;
  }
  await flushWrites();
  render();
  // A registration made through a payment dialog is a recorded payment like any other form's.
  if (typeof celebrateNewPayment === 'function') celebrateNewPayment(before, 'payment');
  if (hasPendingPaymentPlan()) reviewPendingPaymentPlan();
  else {
    closeModal();
    toast(PLAN_REVIEW_TEXT.registered);
  }
  return value;
}

function openPartialRemainders(doc) {
  const ids = [];
  for (const payment of doc.payments || []) {
    if (!payment || payment.partial !== true || ids.includes(payment.eventId)) continue;
    const progress = Finance.paymentProgress(doc, payment.eventId, payment.eventPlannedAmount);
    if (progress && progress.remainingAmount > 0) ids.push(payment.eventId);
  }
  return ids;
}

function reviewPaymentName(id, rowsById, doc) {
  const row = rowsById.get(id);
  if (row && row.name) return row.name;
  let event = null;
  try {
    event = Finance.eventById(doc, id);
  } catch (_) {
    event = null;
  }
  if (event && event.name) return event.name;
  const payment = (doc.payments || []).find((p) => p && p.eventId === id && p.eventName);
  return payment ? payment.eventName : 'Betaalpost';
}

function reviewMoment(row) {
  return `${esc(row.date ? dateName(row.date) : 'Nog niet gedekt')}<br><span class="plan-review-amount">${esc(money(row.amount))}</span>`;
}

function reviewPendingPaymentPlan(message = '') {
  if (!hasPendingPaymentPlan()) {
    toast(PLAN_REVIEW_TEXT.nothingPending);
    return;
  }
  const api = planReviewApi();
  const pending = state.settings.paymentPlanReview.pending;
  const calculation = calculateReviewedPlan(state);
  const rows = api.captureRows(calculation.rows);
  const changes = api.changes(pending.baselineRows, rows);
  const asOf = Finance.today();
  planReviewDialog = { id: pending.id, facts: currentPlanFacts(), asOf, calculation, rows };

  const rowsById = new Map(calculation.rows.map((row) => [row.id, row]));
  const remainders = openPartialRemainders(state);
  const known = !!(calculation.forecast && calculation.forecast.known);
  const attention = known ? (calculation.forecast.rows || []).filter((r) => !r.paid && (!r.scheduledDate || r.requiresContact)) : [];
  const registered = (state.payments || []).filter((p) => p && p.eventType !== 'income').reduce((sum, p) => sum + (p.amount || 0), 0);

  const remainderLines = remainders.map((id) => {
    const progress = Finance.paymentProgress(state, id);
    return `<li><strong>${esc(reviewPaymentName(id, rowsById, state))}</strong> <span>Factuur ${esc(money(progress.originalAmount))}</span>`
      + ` · <span>betaald ${esc(money(progress.paidAmount))}</span> · <span>nog ${esc(money(progress.remainingAmount))}</span></li>`;
  }).join('');
  const changeLines = changes.map((c) => {
    const name = esc(reviewPaymentName(c.eventId, rowsById, calculation.state))
      + (remainders.includes(c.eventId) ? '<br><small>Resterend na deelbetaling</small>' : '');
    const before = c.before ? reviewMoment(c.before) : 'Nieuwe post';
    let after;
    if (c.after) after = reviewMoment(c.after);
    else after = esc(Finance.isInvoicePaused(calculation.state, c.eventId) ? 'Wacht op factuur' : 'Vervalt als voorstel');
    return `<tr><td>${name}</td><td>${before}</td><td>${after}</td></tr>`;
  }).join('');

  const body = (message ? `<p class="form-error" role="alert">${esc(message)}</p>` : '')
    + `<p>${esc(pending.reason)} ${esc(PLAN_REVIEW_TEXT.already)}</p>`
    + (remainderLines ? `<ul class="plan-review-remainders">${remainderLines}</ul>` : '')
    + '<div class="stats plan-review-stats">'
    + stat('Geregistreerde bedragen', registered, '')
    + stat('Gewijzigde betaalposten', String(changes.length), '')
    + stat('Vragen aandacht', String(attention.length), '')
    + '</div>'
    + (known ? '' : `<div class="notice warning"><p>${esc(PLAN_REVIEW_TEXT.unknown)}</p>`
      + '<button type="button" class="btn" data-action="cash-snapshot">Saldo bijwerken</button></div>')
    + (attention.length ? `<p class="notice warning">${esc(attention.length + PLAN_REVIEW_TEXT.attention)}</p>` : '')
    + '<h3>Wat verandert er?</h3>'
    + (changes.length
      ? '<div class="table-wrap"><table class="plan-review-changes"><thead><tr><th>Betaling</th><th>Vorig schema</th><th>Nieuw voorstel</th></tr></thead>'
        + `<tbody>${changeLines}</tbody></table></div>`
      : `<p class="empty">${esc(PLAN_REVIEW_TEXT.noChanges)}</p>`)
    + `<p class="note">${esc(PLAN_REVIEW_TEXT.closing)}</p>`
    + '<p class="form-error" id="plan-review-error" role="alert"></p>'
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Later beoordelen</button>'
    + `<button type="button" class="btn primary" data-plan-review-action="accept"${known ? '' : ' disabled'}>Akkoord · nieuw betaalplan toepassen</button></div>`;
  modal(PLAN_REVIEW_TEXT.title, body);
}

function showPlanReviewError(text) {
  const line = $('plan-review-error');
  if (line) line.textContent = text;
  else toast(text);
}

async function acceptPendingPaymentPlan() {
  if (planReviewSaving) return;
  if (!planReviewDialog || !hasPendingPaymentPlan()) {
    showPlanReviewError(PLAN_REVIEW_TEXT.openFirst);
    return;
  }
  if (externalChange) {
    showPlanReviewError(PLAN_REVIEW_TEXT.stale);
    return;
  }
  const dialog = planReviewDialog;
  const pending = state.settings.paymentPlanReview.pending;
  const today = Finance.today();
  if (dialog.asOf !== today || currentPlanFacts() !== dialog.facts || pending.id !== dialog.id) {
    reviewPendingPaymentPlan(PLAN_REVIEW_TEXT.recalculated);
    return;
  }
  planReviewSaving = true;
  const kept = Finance.clone(state.settings.paymentPlanReview);
  try {
    state.settings.paymentPlanReview = planReviewApi().accept(state, {
      id: dialog.id, reviewedFactsJSON: dialog.facts, asOf: today, time: new Date(Date.now()).toISOString(),
    });
    if (!save()) throw new Error(Store.warning || PLAN_REVIEW_TEXT.acceptFailed);
    await flushWrites();
    planReviewDialog = null;
    closeModal();
    render();
    toast(PLAN_REVIEW_TEXT.applied);
  } catch (error) {
    state.settings.paymentPlanReview = kept;
    render();
    showPlanReviewError(messageText(error, PLAN_REVIEW_TEXT.acceptFailed));
  } finally {
    planReviewSaving = false;
  }
}

// Called before a bank balance or cash snapshot change is saved, with the document as it was.
function prepareBankBalanceReview(before, audit) {
  const api = planReviewApi();
  const today = Finance.today();
  if (api.factsJSON(before, today) === api.factsJSON(state, today)) return;
  const earlier = before.settings && before.settings.paymentPlanReview ? before.settings.paymentPlanReview.pending : null;
  const baseline = earlier ? earlier.baselineRows : api.captureRows(calculateReviewedPlan(before).rows);
  stagePaymentPlanReview(REVIEW_REASON.bank, baseline);
}

async function onBankBalanceCommitted() {
  if (!hasPendingPaymentPlan()) return;
  render();
  toast(PLAN_REVIEW_TEXT.bankUpdated);
}

function pendingPaymentPlanBanner() {
  if (!hasPendingPaymentPlan()) return '';
  const reason = state.settings.paymentPlanReview.pending.reason;
  return '<section class="plan-review-banner" role="status"><div class="plan-review-banner-text">'
    + `<h2>${esc(PLAN_REVIEW_TEXT.bannerHead)}</h2><p>${esc(reason + PLAN_REVIEW_TEXT.bannerTail)}</p></div>`
    + '<button type="button" class="btn primary" data-plan-review-action="review">Voorstel beoordelen</button></section>';
}

// The shell's name for the banner on its pages.
function pendingPlanBanner() {
  return pendingPaymentPlanBanner();
}

function pendingRepaymentPage() {
  const debts = (state.debts || []).filter((debt) => debt && typeof debt.id === 'string');
  const list = debts.length
    ? '<ul class="plan-open-debts">' + debts.map((debt) => `<li><span>${esc(debt.name)}</span>`
      + `<strong>${esc(money(Finance.balance(state, debt.id)))}</strong></li>`).join('') + '</ul>'
    : '<p class="empty">Er zijn geen openstaande schulden toegevoegd.</p>';
  return '<header class="page-head"><div><p class="page-eyebrow">Eerst controleren, dan toepassen</p>'
    + '<h1 class="page-title">Aflossingsplan</h1>'
    + '<p class="subtitle">Je werkelijke aflossingen zijn bijgewerkt. Het toekomstige schema wacht op je akkoord.</p></div></header>'
    + pendingPaymentPlanBanner()
    + `<section class="panel">${panelHead('Actuele openstaande schulden', '')}${list}</section>`
    + '<p class="note">Eerdere extra aflossingsvoorstellen zijn tijdelijk gepauzeerd. Bekijk eerst wat het nieuwe voorstel voor alle betalingen en je restschulden betekent.</p>'
    + '<p><a class="btn" href="#betalingen">Alle betalingen bekijken</a></p>';
}

function onPlanReviewClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-plan-review-action]') : null;
  if (!el || el.disabled) return;
  event.preventDefault();
  const action = el.getAttribute('data-plan-review-action');
  try {
    if (action === 'review') reviewPendingPaymentPlan();
    else if (action === 'accept') acceptPendingPaymentPlan().catch((error) => toast(messageText(error, PLAN_REVIEW_TEXT.acceptFailed)));
  } catch (error) {
    toast(messageText(error, PLAN_REVIEW_TEXT.acceptFailed));
  }
}

function forgetPlanReviewSession() {
  planReviewDialog = null;
  lastApprovedPaymentRows = [];
}

if (typeof document !== 'undefined' && document && typeof document.addEventListener === 'function') {
  document.addEventListener('click', onPlanReviewClick);
}
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:local-lock', forgetPlanReviewSession);
  window.addEventListener('tessaryn:session-change', forgetPlanReviewSession);
}
