'use strict';
// The repayment plan page: the order in which money is used, the plan's figures, how the first
// month is built up, the checklist, the monthly totals and the assumptions behind the proposal.
// It registers itself whatever the file order: the stand-in builder only fills an empty slot.

const PLAN_PAGE_MONTHS = 60;
const PLAN_WEEKDAYS = ['zondag', 'maandag', 'dinsdag', 'woensdag', 'donderdag', 'vrijdag', 'zaterdag'];
const PLAN_PAGE_TEXT = Object.freeze({
  incomplete: 'Vul eerst het leefgeld en de buffer in bij Leefgeld & buffer. Zonder compleet budget stellen we geen extra aflossingen voor.',
  shortfall: 'In deze planning is er een maand met onvoldoende ruimte voor alle bestaande verplichtingen. Bespreek je betaalafspraken; het voorgestelde tempo is dan niet volledig haalbaar.',
  noPayment: 'Geen aflossing mogelijk.',
  noAgreements: 'Tessaryn maakt geen afspraken met schuldeisers. Een voorgestelde extra aflossing spreek je zelf af.',
  noDoubleBooking: 'Staat een betaling al in de opgegeven schuldstand verwerkt? Registreer die dan niet nog een keer.',
  online: 'Alleen deze openbare informatiepagina’s hebben internet nodig; ze openen in je eigen browser.',
});
// Fixed public pages; the markup carries only their key, never an address.
const PLAN_INFO_LINKS = Object.freeze({
  rijksoverheid: { label: 'Rijksoverheid', url: 'https://www.rijksoverheid.nl/onderwerpen/schulden' },
  wijzeringeldzaken: { label: 'Wijzer in geldzaken', url: 'https://www.wijzeringeldzaken.nl/' },
});

function planOrderBanner() {
  const steps = [
    'Eerst reserveren we je leefgeld.',
    'Daarna de vaste lasten en dringende rekeningen (prio 1), de termijnen van je betalingsregelingen (prio 2) en de gewone rekeningen (prio 3).',
    'Je buffer blijft beschermd voordat er extra wordt afgelost.',
    'Extra aflossingen gaan eerst naar schulden zonder regeling; daarbinnen kan een schuld die in één keer kan worden afgelost voorgaan.',
    'Termijnen vervallen alleen als hun schuld eerder is afgelost.',
  ];
  return '<section class="panel plan-order-banner"><div class="plan-order-text"><h2>Eerst de basis, dan extra aflossen</h2>'
    + `<ol>${steps.map((s) => `<li>${esc(s)}</li>`).join('')}</ol></div>`
    + '<button type="button" class="btn" data-action="go-budget">Budget aanpassen ↗</button></section>';
}

function planFigures(plan) {
  const settings = state.settings || {};
  const first = plan.schedule[0] || null;
  const fullPayoffFirst = (settings.extraDebtPriority == null ? 'fullPayoffFirst' : settings.extraDebtPriority) === 'fullPayoffFirst';
  const extraValue = plan.budgetComplete ? (first ? first.extra : 0) : 'Vul budget in';
  const finish = plan.payoffMonth && Finance.validMonth(plan.payoffMonth)
    ? stat('Verwacht klaar', monthName(plan.payoffMonth), `${countOf(plan.monthsToPayoff || 0, 'maand', 'maanden')} · onder onderstaande aannames`)
    : stat('Verwacht klaar', 'Nog onbekend', plan.finishExplanation);
  return '<div class="stats plan-figures">'
    + stat('Beginstand van het plan', plan.initialDebt || 0, '')
    + stat('Termijnen nog gepland', first ? first.minimum : 0, '')
    + stat(fullPayoffFirst ? 'Vervroegd en extra aflossen' : 'Voorstel extra aflossen', extraValue,
      fullPayoffFirst ? 'Inclusief naar voren gehaalde termijnen' : 'Eerste maand · geen automatische betaling')
    + finish + '</div>';
}

function planFirstMonthPanel(plan) {
  const settings = state.settings || {};
  const first = plan.schedule[0] || null;
  const known = (v) => typeof v === 'number' && Number.isFinite(v);
  const living = first && known(first.livingBudget) ? first.livingBudget : known(settings.livingBudget) ? settings.livingBudget : null;
  const buffer = first && known(first.buffer) ? first.buffer : known(settings.buffer) ? settings.buffer : null;
  const line = (label, value) => `<div class="plan-build-line"><span>${esc(label)}</span><strong>${esc(value === null ? 'Invullen' : money(value))}</strong></div>`;
  const weekday = Number.isInteger(settings.groceriesWeekday) && settings.groceriesWeekday >= 0 && settings.groceriesWeekday <= 6
    ? settings.groceriesWeekday : 1;
  const groceries = known(settings.groceriesWeekly) ? settings.groceriesWeekly : 0;
  return '<section class="panel plan-first-month">'
    + panelHead('Zo is de eerste maand opgebouwd', monthName(plan.startMonth),
      '<button type="button" class="btn small" data-action="go-budget">Wijzig budget ↗</button>')
    + '<div class="plan-build">'
    + line('Verwacht inkomen', first ? first.income : 0)
    + line('Vaste lasten + losse rekeningen', first ? first.expenses + first.invoices : 0)
    + line('Leefgeld', living)
    + line(settings.bufferAssumed === true ? 'Buffer (voorstel)' : 'Buffer', buffer)
    + '</div>'
    + `<p class="note">${esc(`Boodschappen plannen we iedere ${PLAN_WEEKDAYS[weekday]} in, met ${money(groceries)} per week.`)}</p></section>`;
}

function planSplitOf(monthRow) {
  const parts = (Array.isArray(monthRow.allocations) ? monthRow.allocations : []).filter((a) => a && a.payment > 0);
  const lines = parts.map((a) => {
    let text = `${a.name}: ${money(a.payment)}`;
    if (a.extra > 0) text += ` (waarvan ${money(a.extra)} extra)`;
    if (a.extra > 0 && a.needsAgreement) text += ' · voorstel, nog afspreken';
    return `<li>${esc(text)}</li>`;
  }).join('');
  return '<details class="plan-split"><summary>Verdeling bekijken</summary>'
    + (lines ? `<ul>${lines}</ul>` : `<p>${esc(PLAN_PAGE_TEXT.noPayment)}</p>`) + '</details>';
}

function planMonthTotals(plan) {
  const rows = plan.schedule.slice(0, PLAN_PAGE_MONTHS).map((m) => {
    const shortfall = m.shortfall > 0 ? `<small class="plan-alert">${esc(`Tekort: ${money(m.shortfall)}`)}</small>` : '';
    const registered = m.actual > 0 ? `<small>${esc(`incl. ${money(m.actual)} geregistreerd`)}</small>` : '';
    const surplus = m.cashSurplusUsed > 0 ? `<small>${esc(`Uit beginsaldo of eerdere maanden: ${money(m.cashSurplusUsed)}`)}</small>` : '';
    return `<tr data-plan-total="${esc(m.month)}"><td><strong>${esc(monthName(m.month))}</strong>${planSplitOf(m)}${shortfall}</td>`
      + `<td class="num">${esc(money(m.minimum + m.actual))}${registered}</td>`
      + `<td class="num">${esc(money(m.extra))}${surplus}</td>`
      + `<td class="num"><strong>${esc(money(m.totalPayments))}</strong></td>`
      + `<td class="num">${esc(money(m.closingDebt))}</td></tr>`;
  }).join('');
  const why = plan.payoffMonth ? '' : `<p class="note plan-finish">${esc(plan.finishExplanation)}</p>`;
  return '<section class="panel plan-totals">'
    + panelHead('Maandtotalen', 'Het totale bedrag aan aflossingen en de berekende restschuld.')
    + '<div class="table-wrap"><table class="plan-totals-table"><thead><tr><th>Maand</th><th class="num">Termijnen + geregistreerd</th>'
    + '<th class="num">Extra nog voorgesteld</th><th class="num">Totaal aflossen</th><th class="num">Restschuld</th></tr></thead>'
    + `<tbody>${rows}</tbody></table></div>${why}</section>`;
}

function planProposalPanel(plan) {
  const settings = state.settings || {};
  const first = plan.schedule[0] || null;
  const buffer = first && typeof first.buffer === 'number' ? first.buffer : typeof settings.buffer === 'number' ? settings.buffer : null;
  const remarks = (Array.isArray(plan.assumptions) ? plan.assumptions : []).slice();
  if (buffer !== null) remarks.push(`Iedere maand blijft ${money(buffer)} buffer apart voor onverwachte uitgaven.`);
  remarks.push(PLAN_PAGE_TEXT.noAgreements, PLAN_PAGE_TEXT.noDoubleBooking);
  const links = Object.entries(PLAN_INFO_LINKS).map(([key, link]) => `<button type="button" class="plan-info-link"`
    + ` data-action="plan-info-link" data-id="${esc(key)}">${esc(link.label)}</button>`);
  return '<section class="panel plan-proposal">' + panelHead('Dit blijft een voorstel', '')
    + `<ul class="plan-remarks">${remarks.map((r) => `<li>${esc(r)}</li>`).join('')}</ul>`
    + `<p class="plan-info">Meer weten over schulden en hulp? Lees verder bij ${links.join(' en ')}.</p>`
    + `<p class="note">${esc(PLAN_PAGE_TEXT.online)}</p></section>`;
}

function planPage() {
  if (hasPendingPaymentPlan()) return pendingRepaymentPage();
  const plan = planPresentation(Finance.plan(state, { startMonth: effectivePlanStart() }));
  const warnings = (plan.budgetComplete ? '' : `<p class="notice warning">${esc(PLAN_PAGE_TEXT.incomplete)}</p>`)
    + (plan.hasShortfall ? `<p class="notice warning">${esc(PLAN_PAGE_TEXT.shortfall)}</p>` : '');
  return title('Een haalbaar aflossingsplan.', `Berekend vanaf ${monthName(plan.startMonth)}, op basis van je eigen gegevens.`, false)
    + (typeof cashflowPlanNotice === 'function' ? cashflowPlanNotice() : '') + planBalanceNotice(plan)
    + (typeof rentCard === 'function' ? rentCard(plan.startMonth) : '')
    + planOrderBanner() + warnings + planFigures(plan)
    + (typeof repaymentProgressChart === 'function' ? repaymentProgressChart(plan) : '')
    + planFirstMonthPanel(plan) + planChecklist(plan) + planMonthTotals(plan) + planProposalPanel(plan);
}

// The host opens the page in the default browser; its refusal is shown as it stands.
async function openPlanInfoLink(key) {
  const link = Object.prototype.hasOwnProperty.call(PLAN_INFO_LINKS, key) ? PLAN_INFO_LINKS[key] : null;
  const desktop = globalThis.ZantDesktop;
  if (!link || !desktop || typeof desktop.openSupportLink !== 'function') return;
  try {
    const answer = await desktop.openSupportLink(link.url);
    if (typeof answer === 'string' && answer) toast(answer);
  } catch (error) {
    toast(error && error.message ? error.message : String(error));
  }
}

defineAction('plan-info-link', (id, element, event) => {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  return openPlanInfoLink(id);
});
definePage('plan', planPage);
