'use strict';
// The scenario planner: two plain liquidity forecasts of the next 30 or 90 days, one of the
// administration as it is and one of a changed copy, side by side. Nothing is stored: the form
// has no commit, and the copy never becomes `state`.

const SCENARIO_TEXT = Object.freeze({
  eyebrow: 'Wat als?',
  title: 'Planner · scenario’s',
  subtitle: 'Vergelijk je kasplanning met een gewijzigde ontvangst of een onverwachte rekening.',
  unknownTitle: 'Vul eerst je actuele saldo in',
  unknownBody: 'Tessaryn gebruikt die geldstand voor beide vooruitblikken.',
  unknownButton: 'Saldo invullen',
  formTitle: 'Maak een tijdelijke berekening',
  formSub: 'De berekening draait lokaal. Je administratie blijft zoals die is.',
  caution: 'Controleer je saldo, eerdere ontvangsten en leefgeld vóór je op deze vooruitblik vertrouwt. De administratie bevat mogelijk nog onbevestigde of ontbrekende bedragen.',
  window: 'Vooruitkijken',
  income: 'Inkomstenpost wijzigen',
  noIncome: 'Geen wijziging aan inkomsten',
  incomeHint: 'Laat datum en bedrag leeg om de inkomsten gelijk te houden.',
  incomeDate: 'Nieuwe ontvangstdatum',
  incomeAmount: 'Nieuw ontvangstbedrag',
  invoiceDate: 'Datum extra rekening',
  invoiceAmount: 'Bedrag extra rekening',
  submit: 'Scenario vergelijken',
  stale: 'Een ander venster heeft nieuwere gegevens. Herlaad Tessaryn om verder te rekenen.',
  unknown: 'Vul eerst je actuele saldo in.',
  failed: 'Het scenario kon niet worden berekend.',
  compareTitle: 'Vergelijking tot en met ',
  lowest: 'Laagste verwachte eindsaldo op een dag',
  endBalance: 'Verwacht eindsaldo op ',
  delayed: 'Na de geplande betaalperiode gedekt',
  outstanding: 'Nog niet gedekt aan het eind',
  compareNote: 'Een hoger saldo kan betekenen dat meer rekeningen nog openstaan. De vooruitblik rekent met verwachte inkomsten en verplichte betalingen, zonder extra aflossingsvoorstellen.',
  changesTitle: 'Gewijzigde betaalmomenten',
  changesSub: 'Bekijk welke betalingen op een andere datum haalbaar zijn.',
  changesEmpty: 'Geen betaalmomenten veranderd binnen deze periode.',
});
const SCENARIO_MONTHS = 4;
const SCENARIO_DAYS = [30, 90];

// The plain forecast of the administration for a day: no repayment proposals, four months ahead.
function scenarioForecast(doc, asOf) {
  return Cashflow.project(doc, { asOf, months: SCENARIO_MONTHS });
}

function simulateScenario(doc, base, change, end) {
  return Scenario.simulate(doc, base, change, end, Finance);
}

function scenarioMoney(cents) {
  return cents === null || cents === undefined ? '—' : money(cents);
}

function scenarioComparison(base, scenario, end) {
  const a = Scenario.summary(base, end);
  const b = Scenario.summary(scenario, end);
  const endName = dateName(end);
  const line = (label, left, right) => `<tr><th scope="row">${esc(label)}</th><td class="num">${esc(left)}</td><td class="num">${esc(right)}</td></tr>`;
  const compare = `<section class="panel scenario-panel">${panelHead(SCENARIO_TEXT.compareTitle + endName, '')}`
    + '<div class="review-table-wrap"><table class="review-table"><thead><tr><th scope="col">Verwachting</th>'
    + '<th scope="col">Huidig plan</th><th scope="col">Scenario</th></tr></thead><tbody>'
    + line(SCENARIO_TEXT.lowest, scenarioMoney(a.lowest), scenarioMoney(b.lowest))
    + line(SCENARIO_TEXT.endBalance + endName, scenarioMoney(a.endBalance), scenarioMoney(b.endBalance))
    + line(SCENARIO_TEXT.delayed, String(a.delayed), String(b.delayed))
    + line(SCENARIO_TEXT.outstanding, String(a.outstanding), String(b.outstanding))
    + `</tbody></table></div><p class="note">${esc(SCENARIO_TEXT.compareNote)}</p></section>`;
  const changed = Scenario.changes(base, scenario, end, dateName);
  const body = changed.length
    ? '<div class="review-table-wrap"><table class="review-table"><thead><tr><th scope="col">Betaling</th>'
      + '<th scope="col">Huidig plan</th><th scope="col">Scenario</th></tr></thead><tbody>'
      + changed.map((c) => `<tr><td>${esc(c.row.name)}</td><td>${esc(c.base)}</td><td>${esc(c.scenario)}</td></tr>`).join('')
      + '</tbody></table></div>'
    : `<p class="empty">${esc(SCENARIO_TEXT.changesEmpty)}</p>`;
  return compare + `<section class="panel scenario-panel">${panelHead(SCENARIO_TEXT.changesTitle, SCENARIO_TEXT.changesSub)}${body}</section>`;
}

function scenarioIncomeOption(income, end30) {
  const later = income.date > end30;
  const label = [income.name, dateName(income.date), money(income.amount)].join(' · ');
  return `<option value="${esc(income.eventId)}" data-scenario-date="${esc(income.date)}"${later ? ' hidden disabled' : ''}>${esc(label)}</option>`;
}

function scenarioView() {
  const today = Finance.today();
  const head = `<header class="page-head"><div><p class="page-eyebrow">${esc(SCENARIO_TEXT.eyebrow)}</p>`
    + `<h1 class="page-title">${esc(SCENARIO_TEXT.title)}</h1><p class="subtitle">${esc(SCENARIO_TEXT.subtitle)}</p></div></header>`;
  const base = scenarioForecast(state, today);
  if (!base.known) {
    return head + `<section class="panel scenario-panel">${panelHead(SCENARIO_TEXT.unknownTitle, SCENARIO_TEXT.unknownBody)}`
      + `<div class="form-actions"><button type="button" class="btn primary" data-action="cash-snapshot">${esc(SCENARIO_TEXT.unknownButton)}</button></div></section>`;
  }
  const caution = base.currentCashKnown === false || base.requiresRefresh === true || base.budgetComplete !== true
    ? `<p class="notice">${esc(SCENARIO_TEXT.caution)}</p>` : '';
  const end30 = Scenario.windowEnd(today, 30);
  const choices = Scenario.incomes(base, Scenario.windowEnd(today, 90));
  const days = select('days', SCENARIO_TEXT.window, '30', new Map(SCENARIO_DAYS.map((d) => [String(d), d + ' dagen'])));
  const incomeFields = choices.length
    ? '<div class="field full"><label for="f-scenario-income">' + esc(SCENARIO_TEXT.income) + '</label>'
      + '<select id="f-scenario-income" name="incomeId" data-scenario-income>'
      + `<option value="">${esc(SCENARIO_TEXT.noIncome)}</option>` + choices.map((i) => scenarioIncomeOption(i, end30)).join('')
      + `</select><small class="field-hint">${esc(SCENARIO_TEXT.incomeHint)}</small></div>`
      + field('incomeDate', SCENARIO_TEXT.incomeDate, '', 'date')
      + field('incomeAmount', SCENARIO_TEXT.incomeAmount, '', 'text', 'inputmode="decimal" placeholder="Bijv. 1800,00"')
    : '';
  return head + `<section class="panel scenario-panel">${panelHead(SCENARIO_TEXT.formTitle, SCENARIO_TEXT.formSub)}${caution}`
    + '<form class="scenario-form" data-scenario-form novalidate><div class="form-grid">'
    + days + incomeFields
    + field('invoiceDate', SCENARIO_TEXT.invoiceDate, '', 'date')
    + field('invoiceAmount', SCENARIO_TEXT.invoiceAmount, '', 'text', 'inputmode="decimal" placeholder="Bijv. 125,50"')
    + '</div><p class="form-error" role="alert"></p>'
    + `<div class="form-actions"><button type="submit" class="btn primary">${esc(SCENARIO_TEXT.submit)}</button></div></form>`
    + '<div class="scenario-results" data-scenario-results aria-live="polite"></div></section>';
}

function scenarioResults(form) {
  const holder = form && form.parentNode;
  return holder && holder.querySelector ? holder.querySelector('[data-scenario-results]') : null;
}

// Reads the form, compares, and answers the markup of the results; throws the sentence to show.
function compareScenario(data) {
  if (externalChange) throw new Error(SCENARIO_TEXT.stale);
  const days = Number(data.get('days'));
  if (days !== 30 && days !== 90) throw new Error(Scenario.MSG.days);
  const today = Finance.today();
  const base = scenarioForecast(state, today);
  if (!base.known) throw new Error(SCENARIO_TEXT.unknown);
  const end = Scenario.windowEnd(today, days);
  const change = {
    days, incomeId: data.get('incomeId'), incomeDate: data.get('incomeDate'), incomeAmount: data.get('incomeAmount'),
    invoiceDate: data.get('invoiceDate'), invoiceAmount: data.get('invoiceAmount'),
  };
  return scenarioComparison(base, simulateScenario(state, base, change, end), end);
}

function onScenarioSubmit(event) {
  const form = event.target;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-scenario-form')) return;
  event.preventDefault();
  const line = form.querySelector('.form-error');
  const results = scenarioResults(form);
  if (line) line.textContent = '';
  if (results) results.innerHTML = '';
  try {
    const markup = compareScenario(new FormData(form));
    if (results) results.innerHTML = markup;
  } catch (error) {
    if (line) line.textContent = messageOf(error, SCENARIO_TEXT.failed);
  }
}

// A new window hides and disables the incomes after its end; a choice that became disabled is cleared.
function applyScenarioWindow(form, days) {
  const end = Scenario.windowEnd(Finance.today(), days);
  const choice = form.querySelector('[data-scenario-income]');
  if (!choice) return;
  for (const option of choice.querySelectorAll('option[data-scenario-date]')) {
    const outside = option.getAttribute('data-scenario-date') > end;
    option.hidden = outside;
    option.disabled = outside;
    if (outside && option.selected) choice.value = '';
  }
}

function onScenarioField(event) {
  const el = event.target;
  const form = el && el.form;
  if (!form || !form.hasAttribute || !form.hasAttribute('data-scenario-form')) return;
  const line = form.querySelector('.form-error');
  if (line) line.textContent = '';
  const results = scenarioResults(form);
  if (results) results.innerHTML = '';
  if (event.type === 'change' && el.name === 'days') {
    const days = Number(el.value);
    if (days === 30 || days === 90) applyScenarioWindow(form, days);
  }
}

definePage('scenarios', scenarioView);
defineFieldHandler('input', onScenarioField);
defineFieldHandler('change', onScenarioField);
if (typeof document !== 'undefined' && document.addEventListener) document.addEventListener('submit', onScenarioSubmit);
