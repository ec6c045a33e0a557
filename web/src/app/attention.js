'use strict';
// "Betalingen met aandacht": open obligations of the agenda month and earlier that need a
// decision. The rows come from PaymentAttention; this file only draws them and opens drafts.

const ATTENTION_TEXT = Object.freeze({
  stale: 'Deze post vraagt niet meer om dezelfde actie. Ververs het overzicht.',
  living: 'Leefgeld is een budget, geen schuldregeling.',
  closing: 'Niet als betaald geregistreerd is niet automatisch een nieuwe schuld. Controleer bankboekingen en bestaande afspraken. Een regelingconcept blijft alleen in dit venster; er wordt niets verzonden, betaald of als extra schuld toegevoegd.',
  waitForProposal: 'Wacht tot het betaalvoorstel is bewaard.',
});
const ATTENTION_REASON_ORDER = ['partial', 'overdue', 'late', 'unfunded', 'unknown', 'review'];

let attentionSearch = '';
let attentionReason = 'all';
let attentionCategory = 'all';
let attentionCache = new Map();
let attentionLastResult = null;
let attentionDateDraft = null;
let attentionSaving = false;

function attentionData() {
  return PaymentAttention.collect(state, selectedMonth, Finance, AllPayments, liquidityForecast, { today: Finance.today() });
}

function currentAttentionRow(id) {
  const row = attentionData().rows.find((r) => r.id === id);
  if (!row) throw new Error(ATTENTION_TEXT.stale);
  return row;
}

function attentionMatches(row) {
  if (attentionReason !== 'all' && !row.reasons.includes(attentionReason)) return false;
  if (attentionCategory !== 'all' && row.category !== attentionCategory) return false;
  const q = attentionSearch.trim().toLocaleLowerCase('nl-NL');
  if (!q) return true;
  const text = [row.name, row.reference, row.category, ...row.reasons.map((k) => PaymentAttention.reasonLabels[k])]
    .filter(Boolean).join(' ').toLocaleLowerCase('nl-NL');
  return text.includes(q);
}

function attentionReasonPill(row, key) {
  const red = key === 'overdue' || key === 'unfunded';
  const text = key === 'overdue' && row.indicative ? 'Indicatief moment verstreken' : PaymentAttention.reasonLabels[key];
  return `<span class="att-pill ${red ? 'red' : 'orange'}">${esc(text)}</span>`;
}

function attentionRowMarkup(row) {
  const kind = (typeof paymentKindLabels !== 'undefined' && paymentKindLabels[row.kind]) || 'Betaling';
  const shortfall = row.shortfall == null ? '<small>Tekort nog onbekend</small>'
    : `<small class="${row.shortfall > 0 ? 'att-red' : ''}">${esc('Tekort op ' + (Finance.validDate(row.shortfallDate) ? dateName(row.shortfallDate) : 'betaalmoment') + ' ' + money(row.shortfall))}</small>`;
  let plan = `<small>${esc((row.indicative ? 'Indicatief: ' : 'Oorspronkelijk: ') + (Finance.validDate(row.deadline) ? dateName(row.deadline) : ''))}</small>`;
  if (row.personalDate) plan += `<small>${esc('Zelf gepland: ' + dateName(row.personalDate))}</small>`;
  plan += row.feasibleDate ? `<small>${esc('Volgens kasplanning haalbaar: ' + dateName(row.feasibleDate))}</small>`
    : `<small>${esc(row.forecastKnown ? 'Geen gedekte datum gevonden' : 'Haalbare datum nog onbekend')}</small>`;
  if (row.kind === 'living') plan += '<small>Pas je budget alleen aan als het werkelijk kan; dit is geen schuldregeling.</small>';
  const paid = row.paidAmount > 0;
  return '<tr>'
    + `<td><strong>${esc(row.name)}</strong><small>${esc(row.category + ' · ' + kind)}</small>`
    + (row.reference ? `<small>${esc('Referentie: ' + row.reference)}</small>` : '')
    + `<div class="att-pills">${row.reasons.map((k) => attentionReasonPill(row, k)).join('')}</div></td>`
    + `<td><strong>${esc(money(row.remainingAmount) + ' nog open')}</strong><small>${esc('Oorspronkelijk ' + money(row.originalAmount))}</small>`
    + (paid ? `<small>${esc('Geregistreerd betaald ' + money(row.paidAmount))}</small>` : '') + shortfall + '</td>'
    + `<td><strong>${esc(row.agreement)}</strong>${plan}</td>`
    + `<td class="att-actions"><button type="button" class="btn small" data-action="attention-proposal" data-id="${esc(row.id)}">Voorstel bekijken</button>`
    + `<button type="button" class="btn small" data-action="${esc(row.action || 'payment')}" data-id="${esc(row.id)}">Betaling registreren</button>`
    + (paid && typeof openPaymentHistory === 'function' ? `<button type="button" class="btn small ghost" data-action="payment-history" data-id="${esc(row.id)}">Registraties bekijken</button>` : '')
    + '</td></tr>';
}

function attentionView() {
  let result;
  try { result = attentionData(); } catch (error) {
    return title('Betalingen met aandacht', 'Openstaande restanten, verstreken betaalmomenten en onvoldoende dekking bij elkaar.')
      + `<p class="notice error" role="alert">${esc(error.message)}</p>`;
  }
  attentionCache = new Map(result.rows.map((r) => [r.id, r]));
  if (typeof allPaymentRowCache !== 'undefined') for (const r of result.rows) allPaymentRowCache.set(r.id, r);
  attentionLastResult = result;
  const t = result.totals;
  const unfunded = result.rows.filter((r) => r.reasons.includes('unfunded')).length;
  const categories = [...new Set(result.rows.map((r) => r.category))].sort((a, b) => a.localeCompare(b, 'nl'));
  const reasonOptions = new Map([['all', 'Alle redenen']].concat(ATTENTION_REASON_ORDER.map((k) => [k, PaymentAttention.reasonLabels[k]])));
  const categoryOptions = new Map([['all', 'Alle categorieën']].concat(categories.map((c) => [c, c])));
  return title('Betalingen met aandacht', 'Openstaande restanten, verstreken betaalmomenten en onvoldoende dekking bij elkaar.')
    + `<div class="att-links"><a href="#betalingen">Alle betalingen</a>${attentionMonthField()}</div>`
    + (typeof pendingPaymentPlanBanner === 'function' ? pendingPaymentPlanBanner() : '')
    + '<section class="stats">'
    + stat('Vragen aandacht', String(t.count), 'Unieke openstaande betalingen')
    + stat('Nog open', money(t.remaining), 'Alleen het resterende bedrag')
    + stat('Betaalmoment verstreken', String(t.overdue), 'Controleer je werkelijke registraties')
    + stat('Dekking controleren', result.known ? String(unfunded) : 'Saldo controleren', 'Het tekort staat per betaling vermeld',
      result.known ? '' : 'att-figure-text') + '</section>'
    + '<section class="panel att-explain"><h2>Eerst je dagelijkse basis, daarna je betaalafspraken</h2>'
    + '<p>Na leefgeld volgen vaste lasten en urgente losse rekeningen (prio 1), regelingtermijnen (prio 2) en overige losse rekeningen (prio 3). Een voorstel verandert geen afspraak met een schuldeiser. Registreer alleen wat je werkelijk hebt betaald.</p>'
    + (result.known ? '' : '<p>Je actuele betaalruimte is nog niet voldoende bekend. Openstaande bedragen zijn zichtbaar; haalbare datums en tekorten vragen een actueel saldo.</p>'
      + '<p><button type="button" class="btn small" data-action="cash-snapshot">Saldo controleren</button></p>')
    + (result.historyLimited ? '<p>Terugkerende posten worden tot tien jaar terug bekeken. Oudere losse facturen en geregistreerde deelbetalingen blijven meegenomen.</p>' : '')
    + '</section>'
    + '<section class="panel att-filters">'
    + `<div class="field att-search"><label for="attention-search">Zoeken</label><input type="search" id="attention-search" data-attention-field="search" maxlength="180" placeholder="Naam, referentie of categorie…" autocomplete="off" value="${esc(attentionSearch)}"></div>`
    + select('attention-reason', 'Reden', attentionReason, reasonOptions, 'data-attention-field="reason"')
    + select('attention-category', 'Categorie', attentionCategory, categoryOptions, 'data-attention-field="category"')
    + '<button type="button" class="btn ghost small" data-action="attention-clear">Filters wissen</button></section>'
    + `<div id="attention-list">${attentionListMarkup(result)}</div>`;
}

// The agenda month the page collects for, with every earlier open item.
function attentionMonthField() {
  return '<div class="field att-month"><label for="attention-month">Maand en eerdere open posten</label>'
    + `<input type="month" id="attention-month" data-attention-field="month" value="${esc(selectedMonth)}"></div>`;
}

function chooseAttentionMonth(value) {
  const month = String(value || '');
  if (!Finance.validMonth(month) || month === selectedMonth) return;
  selectedMonth = month;
  render();
}

// What the page kept for the previous account or session.
function resetAttentionPage() {
  attentionSearch = '';
  attentionReason = 'all';
  attentionCategory = 'all';
  attentionCache = new Map();
  attentionLastResult = null;
  attentionDateDraft = null;
}

// An update waits while a proposed payment date is being saved.
function holdUpdateForAttention(event) {
  if (!attentionSaving || !event) return;
  if (event.detail && typeof event.detail === 'object') event.detail.reason = ATTENTION_TEXT.waitForProposal;
  event.preventDefault();
}

function attentionListMarkup(result) {
  const rows = result.rows.filter(attentionMatches);
  let body;
  if (rows.length) {
    body = '<table class="att-table"><thead><tr><th>Betaling en reden</th><th>Bedrag en restant</th><th>Afspraak en betaalruimte</th><th>Volgende stap</th></tr></thead>'
      + `<tbody>${rows.map(attentionRowMarkup).join('')}</tbody></table>`;
  } else if (result.rows.length) {
    body = '<div class="empty"><strong>Geen posten bij deze filters</strong><p>Pas je zoekopdracht of filters aan.</p></div>';
  } else {
    body = '<div class="empty"><strong>Geen betalingen vragen aandacht</strong><p>Binnen de gekozen maand en eerdere open posten zijn geen restanten of betaalproblemen gevonden.</p>'
      + '<a href="#betalingen">Alle betalingen bekijken</a></div>';
  }
  return `<section class="panel">${panelHead('Wat vraagt om een keuze?', `${rows.length} van ${countOf(result.rows.length, 'open post', 'open posten')} · ${monthName(selectedMonth)}`)}${body}`
    + `<p class="att-note">${esc(ATTENTION_TEXT.closing)}</p></section>`;
}

function openAttentionProposal(id) {
  const row = currentAttentionRow(id);
  const option = row.canProposeArrangement
    ? `<button type="button" class="btn" data-action="attention-arrangement" data-id="${esc(row.id)}">Regelingconcept maken</button><small>Maak een tekst en termijnverdeling om met de schuldeiser te bespreken. Dit wordt geen actieve regeling.</small>`
    : '<a href="#budget" class="btn">Leefgeld controleren</a><small>Bekijk de werkelijke kosten en betaalmomenten van je potjes.</small>';
  modal('Voorstel voor ' + row.name,
    `<p>${esc(`Oorspronkelijk ${money(row.originalAmount)} · betaald ${money(row.paidAmount)} · nog ${money(row.remainingAmount)}`)}</p>`
    + '<p class="notice">Dit is een voorstel. Een andere betaaldatum of regeling is pas met de schuldeiser afgesproken als die dat heeft bevestigd.</p>'
    + (typeof openAttentionDate === 'function' ? `<div class="att-option"><button type="button" class="btn" data-action="attention-date" data-id="${esc(row.id)}">Betaalplan aanpassen</button>`
      + '<small>Vergelijk eerst het effect van een andere datum. Het gewijzigde schema vraagt daarna je akkoord.</small></div>' : '')
    + `<div class="att-option">${option}</div>`);
}

function openAttentionArrangement(id) {
  const row = currentAttentionRow(id);
  if (!row.canProposeArrangement) throw new Error(ATTENTION_TEXT.living);
  modal('Regelingconcept maken', `<form data-form="attention-arrangement" data-id="${esc(row.id)}">`
    + '<p>Dit concept vervangt geen bestaande regeling.</p>'
    + field('count', 'Aantal maandtermijnen', '3', 'number', 'min="1" max="60" step="1" required')
    + field('firstDate', 'Eerste voorgestelde datum', Finance.today(), 'date', `min="${esc(Finance.today())}" required`)
    + '<p class="notice">Nog bespreken met schuldeiser. De termijnen worden niet automatisch als schuld of betaling toegevoegd en zijn niet afzonderlijk op betaalruimte getoetst.</p>'
    + `<p class="form-error" role="alert"></p><button type="button" class="btn primary" data-action="attention-concept" data-id="${esc(row.id)}">Concept bekijken</button></form>`);
}

function showArrangementConcept(id, count, firstDay) {
  const row = currentAttentionRow(id);
  const concept = PaymentAttention.arrangement(row, { count, firstDate: firstDay, today: Finance.today() }, Finance);
  modal('Concept · nog bespreken met schuldeiser',
    '<p>Dit is alleen lokale concepttekst. Er is geen afspraak bevestigd en niets verzonden of aan je schulden toegevoegd. Kopieer de tekst als je deze wilt bewaren.</p>'
    + `<label for="att-concept">Je concepttekst</label><textarea id="att-concept" rows="14" maxlength="15000">${esc(concept.text)}</textarea>`
    + '<p><button type="button" class="btn" data-action="attention-select-text">Tekst selecteren</button>'
    + '<button type="button" class="btn ghost" data-action="close">Sluiten</button></p>');
  return concept;
}

definePage('aandacht', attentionView);
defineAction('attention-proposal', (id) => openAttentionProposal(id));
defineAction('attention-arrangement', (id) => openAttentionArrangement(id));
defineAction('attention-select-text', () => { const box = $('att-concept'); if (box) { box.focus(); box.select(); } });
defineAction('attention-clear', () => { attentionSearch = ''; attentionReason = 'all'; attentionCategory = 'all'; render(); });
// The concept is shown, never stored: no form handler, so nothing reaches the document.
defineAction('attention-concept', (id, el) => {
  const form = el && el.form;
  try {
    const count = Number(form && form.elements.count ? form.elements.count.value : NaN);
    showArrangementConcept(id, count, form && form.elements.firstDate ? String(form.elements.firstDate.value) : '');
  } catch (error) {
    errorForm(form, error && error.message ? error.message : ATTENTION_TEXT.stale);
  }
});
defineFieldHandler('change', (event) => {
  const el = event && event.target;
  const key = el && el.dataset ? el.dataset.attentionField : null;
  if (!key || key === 'search') return false;
  if (key === 'month') {
    chooseAttentionMonth(el.value);
    return true;
  }
  if (key === 'reason') attentionReason = String(el.value || 'all');
  if (key === 'category') attentionCategory = String(el.value || 'all');
  render();
  return true;
});
defineFieldHandler('input', (event) => {
  const el = event && event.target;
  if (!el || !el.dataset || el.dataset.attentionField !== 'search') return false;
  attentionSearch = String(el.value || '').slice(0, 180);
  // Typing filters the rows already collected; the search box itself stays, with its focus.
  const host = $('attention-list');
  if (host && attentionLastResult) host.innerHTML = attentionListMarkup(attentionLastResult); else render();
  return true;
});
if (typeof window !== 'undefined' && window && typeof window.addEventListener === 'function') {
  window.addEventListener('tessaryn:local-lock', resetAttentionPage);
  window.addEventListener('tessaryn:session-change', resetAttentionPage);
  window.addEventListener('tessaryn:before-update', holdUpdateForAttention);
}
