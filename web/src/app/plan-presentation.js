'use strict';
// The repayment plan as the plan page and the dashboard show it: paused debts, the finish
// explanation and the protected living money; the two notices above the plan; and the checklist
// "Welke schuld betaal je wanneer?" from which each plan row is ticked off as paid.

const CHECKLIST_MONTHS = 60;
const PLAN_TEXT = Object.freeze({
  changed: 'Deze geplande betaling is gewijzigd. Open het aflossingsplan opnieuw.',
  gone: 'Deze geplande betaling is niet meer beschikbaar. Open het plan opnieuw.',
  noRows: 'Geen aflossingen ingepland in deze maand.',
  note: 'Bij “vóór” plannen we de betaling één dag vóór de opgegeven grensdatum. “Rond” blijft een indicatie. Extra aflossingen worden na inkomsten ingepland zodra de kasplanning ruimte laat; controleer daarvoor je beschikbare saldo en betaalafspraken.',
  hint: 'Afvinken registreert je eigen betaling. Alle betalingen, de schuldstand en het overzicht worden meteen bijgewerkt. Bij een deelbetaling blijft het restant open en krijg je een nieuw voorstel ter beoordeling. Betaalde posten blijven hier zichtbaar en je kunt een foutieve registratie ongedaan maken.',
  foot: 'De bedragen in latere maanden hangen af van de eerdere aflossingen. De werkelijke registraties zijn direct verwerkt. Een nieuw betaalvoorstel na een deelbetaling of correctie wordt pas toegepast nadat je akkoord geeft. Er worden geen bankbetalingen uitgevoerd.',
  protectedBody: 'Dit bedrag is onderdeel van je werkelijke banksaldo en blijft buiten de betaalruimte voor nieuwe voorstellen. Je begrote leefgeldmomenten blijven afzonderlijk in de planning staan.',
  pausedBody: 'De openstaande schuld blijft zichtbaar. Nieuwe termijnen en extra aflossingen worden hervat zodra je de pauze opheft. De einddatum van je totale aflossing volgt daarna uit een nieuwe berekening.',
});

let planTaskCache = new Map();
let selectedPlanMonth = null;

function planPresentation(plan) {
  const presented = Object.assign({}, plan, { schedule: Array.isArray(plan.schedule) ? plan.schedule.slice() : [] });
  const paused = (state.debts || []).filter((debt) => debt && debt.paused === true);
  const pausedAmount = paused.reduce((sum, debt) => sum + Finance.balance(state, debt.id), 0);
  presented.pausedAmount = pausedAmount;
  if (paused.length) presented.finishExplanation = `${money(pausedAmount)} aan schulden is gepauzeerd. Hervat deze schulden om de einddatum te berekenen.`;
  else if (!plan.budgetComplete) presented.finishExplanation = 'Extra aflossen vraagt een compleet budget.';
  else presented.finishExplanation = 'Binnen de berekende periode is nog geen volledige aflossing mogelijk.';
  presented.protectedLiving = liquidityForecast && liquidityForecast.known ? liquidityForecast.reservedLiving || 0 : 0;
  if (paused.length && !(plan.remainingDebt > pausedAmount)) {
    // The paused remainder would stretch the plan with empty months.
    let last = -1;
    presented.schedule.forEach((row, i) => {
      if (row.totalPayments > 0 || row.actual > 0 || row.minimum > 0 || row.extra > 0 || row.shortfall > 0) last = i;
    });
    presented.schedule = presented.schedule.slice(0, last + 1);
  }
  return presented;
}

function planBalanceNotice(plan) {
  let out = '';
  if (plan.protectedLiving > 0) {
    out += `<section class="notice plan-notice"><h3>${esc(`${money(plan.protectedLiving)} beschermd leefgeld`)}</h3><p>${esc(PLAN_TEXT.protectedBody)}</p></section>`;
  }
  if (plan.pausedAmount > 0) {
    out += `<section class="notice warning plan-notice"><h3>${esc(`${money(plan.pausedAmount)} aan schulden gepauzeerd`)}</h3><p>${esc(PLAN_TEXT.pausedBody)}</p></section>`;
  }
  return out;
}

function planPillOf(row) {
  if (row.paused) return ['Gepauzeerd', 'orange'];
  const green = row.kind === 'minimum' || row.paid ? 'green' : 'orange';
  if (row.isFullPayoff) return ['Volledig aflossen', green];
  if (row.kind === 'minimum') return ['Afgesproken termijn', green];
  if (row.paid || row.kind === 'manual') return ['Extra aflossing', green];
  return ['Extra voorstel', green];
}

function planChecklistRow(row) {
  const cash = row.cash;
  let moment;
  if (row.paused) moment = 'Gepauzeerd';
  else if (!row.paid && cash && !cash.scheduledDate) moment = 'Nog niet gedekt';
  else moment = dateName(!row.paid && cash && cash.scheduledDate ? cash.scheduledDate : row.date);
  const origin = `${row.kind === 'minimum' ? 'Afspraak:' : 'Inkomstenmoment:'} ${dateName(row.originalDate || row.date)}`
    + (row.timingLabel ? ` · ${row.timingLabel}` : '');
  let status = '';
  if (!row.paid && !row.paused && cash) {
    if (cash.requiresContact) status = '<small class="plan-alert">Afspraak niet haalbaar · overleg nodig</small>';
    else if (cash.scheduledDate && cash.scheduledDate > row.date) status = '<small>Wachten op inkomsten</small>';
  }
  const [pillText, pillColour] = planPillOf(row);
  let payment = `<span class="pill ${pillColour}">${esc(pillText)}</span>`;
  if (!row.paid && !row.paused && row.needsAgreement) payment += '<small>Nog afspreken met de schuldeiser</small>';
  if (row.paid && row.paymentDate) payment += `<small>${esc(`Betaald op ${dateName(row.paymentDate)}`)}</small>`;
  const amountCell = row.paused
    ? `${esc(money(row.paidAmount || 0))}<small>${esc(`Geregistreerd · restant ${money(row.remainingAmount || 0)} gepauzeerd`)}</small>`
    : esc(money(row.amount));
  const label = `${row.paid ? 'Betaling bekijken' : 'Als betaald registreren'}: ${row.name} · ${moment}`;
  const action = row.paused
    ? `<button type="button" class="btn small" data-action="plan-history" data-id="${esc(row.id)}">Registraties bekijken</button>`
    : `<button type="button" class="btn small plan-tick${row.paid ? ' paid' : ''}" data-action="plan-payment" data-id="${esc(row.id)}" aria-label="${esc(label)}">`
      + (row.paid ? `${icon('check')} Betaald` : 'Afvinken') + '</button>';
  return `<tr><td><strong>${esc(moment)}</strong><small>${esc(origin)}</small>${status}</td>`
    + `<td><strong>${esc(row.name)}</strong>${row.reference ? `<small>${esc(`Referentie: ${row.reference}`)}</small>` : ''}</td>`
    + `<td>${payment}</td><td class="num">${amountCell}</td><td>${action}</td></tr>`;
}

function planChecklist(plan) {
  planTaskCache = new Map();
  const schedule = Array.isArray(plan.schedule) ? plan.schedule : [];
  const open = selectedPlanMonth && schedule.some((m) => m.month === selectedPlanMonth) ? selectedPlanMonth : plan.startMonth;
  const months = schedule.slice(0, CHECKLIST_MONTHS).map((monthRow) => {
    const rows = Finance.planRows(state, monthRow).map((row) => Object.assign({}, row, { cash: cashFor(row.id) }));
    for (const row of rows) planTaskCache.set(row.id, row);
    const paidCount = rows.filter((row) => row.paid).length;
    const registered = rows.reduce((sum, row) => sum + (row.paid ? row.amount : row.paidAmount || 0), 0);
    const planned = rows.filter((row) => !row.paid && !row.paused).reduce((sum, row) => sum + row.amount, 0);
    const table = rows.length
      ? '<div class="table-wrap"><table class="plan-checklist-table"><thead><tr><th>Haalbaar betaalmoment</th><th>Schuld</th>'
        + '<th>Betaling</th><th class="num">Bedrag</th><th>Afvinken</th></tr></thead>'
        + `<tbody>${rows.map(planChecklistRow).join('')}</tbody></table></div>`
      : `<p class="empty">${esc(PLAN_TEXT.noRows)}</p>`;
    const shortfall = monthRow.shortfall > 0
      ? `<p class="notice warning">${esc(`Deze maand ontbreekt ${money(monthRow.shortfall)} voor de begrote verplichtingen. Controleer je budget en betaalafspraken.`)}</p>`
      : '';
    return `<details class="plan-month" data-plan-month="${esc(monthRow.month)}"${monthRow.month === open ? ' open' : ''}>`
      + `<summary><span class="plan-month-name">${esc(monthName(monthRow.month))}</span>`
      + `<span class="plan-month-count">${esc(`${paidCount} van ${countOf(rows.length, 'betaling', 'betalingen')} afgevinkt · ${money(registered)} geregistreerd`)}</span>`
      + `<span class="plan-month-open"><strong>${esc(money(planned))}</strong> nog gepland</span></summary>`
      + `${table}${shortfall}<p class="note">${esc(PLAN_TEXT.note)}</p></details>`;
  }).join('');
  return '<section class="panel plan-checklist">'
    + panelHead('Welke schuld betaal je wanneer?', 'Open een maand, bekijk de bedragen en vink af wat je hebt betaald.',
      '<button type="button" class="btn small" data-action="print">Afdrukken / PDF</button>')
    + `<p class="hint">${esc(PLAN_TEXT.hint)}</p>${months}<p class="note">${esc(PLAN_TEXT.foot)}</p></section>`;
}

function planPaymentModal(id) {
  const row = planTaskCache.get(id);
  if (!row) {
    toast(PLAN_TEXT.changed);
    return;
  }
  selectedPlanMonth = row.month;
  const kind = row.kind === 'minimum' ? 'installment' : 'extra';
  if (typeof allPaymentRowCache !== 'undefined' && allPaymentRowCache instanceof Map) {
    allPaymentRowCache.set(row.id, Object.assign({}, row, {
      type: 'debt', kind, sourceId: row.debtId, planRow: row, cashRow: row.cash || null, displayDate: row.cash && row.cash.scheduledDate ? row.cash.scheduledDate : row.date,
    }));
  }
  if (Finance.paidFor(state, row.id)) {
    if (typeof openPaymentHistory === 'function') openPaymentHistory(row.id);
  } else if (typeof openPartialPayment === 'function') {
    openPartialPayment(row.id);
  }
}

defineAction('plan-payment', (id) => planPaymentModal(id));
// A planner proposal paid as a whole, on the row the checklist or the workspace last drew.
defineForm('plan-payment', (data, id) => {
  const row = planTaskCache.get(id);
  if (!row) throw new Error(PLAN_TEXT.gone);
  const date = String(data.get('date') || '') || Finance.today();
  Finance.recordPlanPayment(state, row, date, { openingDebtIncluded: data.get('openingDebtIncluded') != null });
});
defineAction('plan-history', (id) => {
  if (typeof openPaymentHistory === 'function') openPaymentHistory(id);
});

// The plan page until its full version is built: the plan, its notices and its checklist.
function repaymentPlanPage() {
  if (hasPendingPaymentPlan()) return pendingRepaymentPage();
  const plan = planPresentation(Finance.plan(state, { startMonth: effectivePlanStart() }));
  return '<header class="page-head"><div><p class="page-eyebrow">Grip op vandaag, ruimte voor morgen</p>'
    + '<h1 class="page-title">Een haalbaar aflossingsplan.</h1>'
    + `<p class="subtitle">${esc(`Berekend vanaf ${monthName(plan.startMonth)}, op basis van je eigen gegevens.`)}</p></div>`
    + '<div class="page-head-actions"><button type="button" class="btn" data-action="cash-snapshot">Saldo bijwerken</button></div></header>'
    + cashflowPlanNotice() + planBalanceNotice(plan) + planChecklist(plan);
}

if (!shellParts().pages.has('plan')) definePage('plan', repaymentPlanPage);
