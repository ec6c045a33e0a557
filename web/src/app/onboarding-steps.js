'use strict';
// The setup wizard's markup: side column, step bodies, progress and completion screens. Every value
// passes through `esc`; the draft holds what the user typed.

const ONBOARDING_STEP_NAMES = [['Welkom', 'Maak ruimte voor overzicht'], ['Je potjes', 'Kies je leefgeldpotjes'],
  ['Beginsaldo', 'Waar beginnen we?'], ['Inkomsten', 'Wat komt er binnen?'], ['Vaste lasten', 'Wat betaal je regelmatig?'],
  ['Schulden', 'Welke schulden lopen er?'], ['Controleren', 'Alles op een rij']];
const ONBOARDING_TIMING_OPTIONS = new Map([['exact', 'Op deze dag'], ['around', 'Rond deze dag'], ['before', 'Vóór deze dag']]);

const obAttr = (list, id) => `data-ob-list="${esc(list)}" data-ob-id="${esc(id)}"`;

function obField(id, label, value, type, attrs) {
  return `<div class="field"><label for="${esc(id)}">${esc(label)}</label>`
    + `<input id="${esc(id)}" type="${esc(type)}" value="${esc(value)}" ${attrs}></div>`;
}

function obSelect(id, label, value, options, attrs) {
  return `<div class="field"><label for="${esc(id)}">${esc(label)}</label><select id="${esc(id)}" ${attrs}>`
    + [...options].map(([key, text]) => `<option value="${esc(key)}"${String(key) === String(value) ? ' selected' : ''}>${esc(text)}</option>`).join('')
    + '</select></div>';
}

function onboardingWelcome(name) {
  return `<p class="onboarding-lead">${esc(name ? `Welkom, ${name}.` : 'Welkom bij Tessaryn.')}</p>`
    + '<ul class="onboarding-promises"><li>Alles op jouw computer</li><li>Alleen je eigen bedragen</li><li>Later altijd aanpasbaar</li></ul>'
    + '<p>Je voortgang wordt lokaal als concept bewaard. Je kunt op ieder moment pauzeren.</p>'
    + '<div class="form-actions onboarding-start"><button type="button" class="btn primary" data-onboarding-action="quick-start">Snel starten</button>'
    + '<button type="button" class="btn" data-onboarding-action="pair-device">Bestaande administratie koppelen</button></div>'
    + '<p class="note">Snel starten begint met je saldo, één inkomstenbron en een paar vaste lasten.</p>';
}

function onboardingPots(draft) {
  const icons = globalThis.LivingPotIcons;
  const facilities = livingFacilityDefinitions.map((def) => {
    const chosen = draft.facilities[def.id];
    const budget = chosen ? obField(`ob-budget-${def.field}`, `Budget ${def.period} (€)`, draft.budgets[def.field], 'text',
      `inputmode="decimal" maxlength="24" data-ob-budget="${esc(def.field)}"`) : '';
    return `<div class="onboarding-facility"><label class="check"><input type="checkbox" data-ob-facility="${esc(def.id)}"${chosen ? ' checked' : ''}>`
      + `${icons ? icons.svg(icons.builtin(def.id)) : ''}<strong>${esc(def.label)}</strong><small>${esc(def.hint)}</small></label>${budget}</div>`;
  }).join('');
  const pots = draft.customPots.map((pot) => {
    const per = pot.period === 'weekly' ? 'per week' : 'per maand';
    return `<div class="onboarding-pot" data-ob-pot="${esc(pot.id)}">`
      + `<label class="check"><input type="checkbox" data-ob-field="enabled"${pot.enabled ? ' checked' : ''}> Meenemen in mijn planning</label>`
      + `<button type="button" class="btn small" data-onboarding-action="pot-remove" data-id="${esc(pot.id)}">Verwijderen</button>`
      + obField(`ob-pot-${pot.id}-name`, 'Naam van je potje', pot.name, 'text', 'maxlength="100" data-ob-field="name"')
      + obSelect(`ob-pot-${pot.id}-period`, 'Herhaling', pot.period, new Map([['monthly', 'Per maand'], ['weekly', 'Per week']]), 'data-ob-field="period"')
      + obField(`ob-pot-${pot.id}-amount`, `Budget ${per} (€)`, pot.amount, 'text',
        `inputmode="decimal" maxlength="24" data-ob-field="amount"${pot.enabled ? '' : ' disabled'}`)
      + (icons ? icons.picker(`ob-pot-icon-${pot.id}`, pot.icon) : '')
      + '<p class="note">Dit potje telt mee in je leefgeld zodra het is ingeschakeld.</p></div>';
  }).join('');
  const weekly = draft.facilities.groceries || draft.customPots.some((pot) => pot.enabled && pot.period === 'weekly');
  const weekday = weekly ? obSelect('ob-weekday', 'Weekdag voor je wekelijkse potjes', String(draft.groceriesWeekday), WEEKDAY_OPTIONS,
    'data-ob-field="groceriesWeekday"') : '';
  return `<div class="onboarding-facilities">${facilities}</div><section class="onboarding-own"><h3>Maak je eigen potjes</h3>${pots}`
    + '<button type="button" class="btn" data-onboarding-action="pot-add">Eigen potje</button></section>' + weekday;
}

function onboardingBalance(draft) {
  return '<div class="form-grid">'
    + obField('ob-balance', 'Beschikbaar beginsaldo (€)', draft.balance, 'text', 'inputmode="decimal" maxlength="24" data-ob-field="balance"')
    + obField('ob-start', 'Datum van dit saldo', draft.startDate, 'date', `max="${esc(Finance.today())}" data-ob-field="startDate"`) + '</div>';
}

const ONBOARDING_ROW_WORDS = {
  income: { group: 'Inkomstenbron', none: 'inkomsten', date: 'Eerstvolgende ontvangst',
    tip: 'Voeg iedere vaste inkomstenbron toe met het bedrag dat je per keer ontvangt.', quick: 'Begin met je belangrijkste inkomen; de rest kan later.' },
  expense: { group: 'Vaste last', none: 'vaste lasten', date: 'Eerstvolgende betaaldatum',
    tip: 'Denk aan huur, energie, verzekeringen en abonnementen.', quick: 'Voeg je grootste vaste lasten toe, zoals huur en energie.' },
  debts: { group: 'Schuld', none: 'schulden', date: 'Eerstvolgende termijn (bij regeling)',
    tip: 'Vul per schuld het openstaande bedrag en je afgesproken termijn in.', quick: '' },
};

function onboardingRow(draft, list, row, index) {
  const words = ONBOARDING_ROW_WORDS[list];
  const key = `ob-${list}-${row.id}`;
  const name = list === 'income'
    ? incomeNameField(`${key}-name`, 'Naam inkomstenbron', row.name)
    : obField(`${key}-name`, list === 'debts' ? 'Schuldeiser / omschrijving' : 'Aanbieder / omschrijving', row.name, 'text',
      'maxlength="300" list="tessaryn-provider-options" data-provider-name data-ob-field="name"');
  let out = name
    + obField(`${key}-amount`, list === 'debts' ? 'Nu openstaand (€)' : 'Bedrag per keer (€)', row.amount, 'text', 'inputmode="decimal" maxlength="24" data-ob-field="amount"')
    + (list === 'debts'
      ? obField(`${key}-installment`, 'Afgesproken maandtermijn (€)', row.installment, 'text', 'inputmode="decimal" maxlength="24" data-ob-field="installment"')
      : obSelect(`${key}-frequency`, 'Herhaling', row.frequency, onboardingFrequencyOptions, 'data-ob-field="frequency"'))
    + obField(`${key}-date`, words.date, row.date, 'date', `min="${esc(draft.startDate)}" data-ob-field="date"`);
  if (list !== 'income') {
    out += obSelect(`${key}-timing`, 'Betaalmoment', row.timing, ONBOARDING_TIMING_OPTIONS, 'data-ob-field="timing"')
      + obSelect(`${key}-priority`, 'Prioriteit', row.priority, paymentPriorityOptions, 'data-ob-field="priority"');
  }
  if (list === 'income') {
    out += incomeCategoryField(`${key}-category`, 'Categorie', row.category, { incomeCategories: draft.incomeCategories })
      + obSelect(`${key}-role`, 'Vervoerpotje plannen', row.role, new Map([['none', 'Geen aparte afspraak'], ['salary', 'Vervoer pas na deze ontvangst']]), 'data-ob-field="role"');
  } else if (list === 'expense') {
    out += obField(`${key}-category`, 'Categorie', row.category, 'text', 'maxlength="100" data-ob-field="category"')
      + obSelect(`${key}-role`, 'Je huur apart beschermen', row.role, new Map([['none', 'Gewone vaste last'], ['rent', 'Dit is mijn hoofdhuur']]), 'data-ob-field="role"');
  } else {
    out += obField(`${key}-reference`, 'Referentie (optioneel)', row.reference, 'text', 'maxlength="200" data-ob-field="reference"');
  }
  return `<fieldset class="onboarding-row" ${obAttr(list, row.id)}><legend>${esc(words.group)} ${esc(index + 1)}</legend>`
    + `<div class="form-grid">${out}</div><button type="button" class="btn small" data-onboarding-action="remove" data-kind="${esc(list)}" data-id="${esc(row.id)}">Verwijderen</button></fieldset>`;
}

function onboardingRows(draft, list) {
  const words = ONBOARDING_ROW_WORDS[list];
  const tip = draft.quickStart && words.quick ? words.quick : words.tip;
  const rows = draft[list].length
    ? draft[list].map((row, i) => onboardingRow(draft, list, row, i)).join('')
    : `<p class="empty">${esc('Nog geen ' + words.none + ' toegevoegd. Je kunt deze stap ook overslaan.')}</p>`;
  return `<p class="onboarding-tip">${esc(tip)}</p>${rows}${list === 'income' ? '' : providerOptionsList()}`
    + `<button type="button" class="btn" data-onboarding-action="add" data-kind="${esc(list)}">${icon('add')} ${esc(words.group)} toevoegen</button>`;
}

function onboardingReviewSection(heading, step, lines) {
  return `<section class="onboarding-review-part"><div class="panel-header"><h3>${esc(heading)}</h3>`
    + `<button type="button" class="btn small" data-onboarding-action="edit" data-step="${esc(step)}">Wijzigen</button></div>`
    + `<ul>${lines.map((line) => `<li>${esc(line)}</li>`).join('')}</ul></section>`;
}

function onboardingShownAmount(text) {
  const cents = Finance.parseAmount(text);
  return cents === null ? String(text) : money(cents);
}

function onboardingShownDate(text) {
  return Finance.validDate(text) ? dateName(text) : String(text);
}

// One row of the review: its name and amount, with "openstaand" for a debt or how often it recurs.
function onboardingReviewLine(list, row) {
  const head = `${row.name.trim()}: ${onboardingShownAmount(row.amount)}`;
  return list === 'debts' ? `${head} openstaand` : `${head} · ${onboardingFrequencyOptions.get(row.frequency) || ''}`;
}

function onboardingReview(draft) {
  const living = livingFacilityDefinitions.filter((def) => draft.facilities[def.id])
    .map((def) => `${def.label}: ${onboardingShownAmount(draft.budgets[def.field])} ${def.period}`)
    .concat(draft.customPots.filter((pot) => pot.enabled)
      .map((pot) => `${pot.name.trim()}: ${onboardingShownAmount(pot.amount)} ${pot.period === 'weekly' ? 'per week' : 'per maand'}`));
  const rowLines = (list) => {
    const lines = draft[list].map((row) => onboardingReviewLine(list, row));
    return lines.length ? lines : ['Geen posten toegevoegd.'];
  };
  const start = onboardingShownDate(draft.startDate);
  return onboardingReviewSection('Je uitgangspunt', 2, [`${onboardingShownAmount(draft.balance)} op ${start}`])
    + onboardingReviewSection('Leefgeld & buffer', 1, living.length ? living : ['Geen losse leefgeldpotjes gekozen.'])
    + onboardingReviewSection('Inkomsten', 3, rowLines('income'))
    + onboardingReviewSection('Vaste lasten', 4, rowLines('expense'))
    + onboardingReviewSection('Schulden & regelingen', 5, rowLines('debts'));
}

function onboardingBody(draft, name) {
  switch (draft.step) {
    case 0: return onboardingWelcome(name);
    case 1: return onboardingPots(draft);
    case 2: return onboardingBalance(draft);
    case 3: return onboardingRows(draft, 'income');
    case 4: return onboardingRows(draft, 'expense');
    case 5: return onboardingRows(draft, 'debts');
    default: return onboardingReview(draft);
  }
}

function onboardingSide(steps, current) {
  const at = steps.indexOf(current);
  const items = steps.map((step, i) => {
    const mark = i < at ? icon('check') : esc(i + 1);
    return `<li class="${i === at ? 'current' : i < at ? 'done' : ''}"><span class="onboarding-step-mark">${mark}</span>${esc(ONBOARDING_STEP_NAMES[step][0])}</li>`;
  }).join('');
  return '<aside class="onboarding-side"><div class="onboarding-brand"><span class="tessaryn-brand-mark" aria-hidden="true">T</span><strong>Tessaryn</strong></div>'
    + '<p class="onboarding-words"><span>Overzicht.</span><span>Rust.</span><span>Vooruitzicht.</span></p>'
    + `<ol class="onboarding-steps">${items}</ol><p class="onboarding-local">Je administratie blijft lokaal.</p></aside>`;
}

function onboardingShell(side, main) {
  return `<div class="onboarding-dialog" role="dialog" aria-modal="true" aria-labelledby="onboarding-title">${side}<div class="onboarding-main">${main}</div></div>`;
}

function onboardingMarkup(draft, name) {
  const steps = onboardingSteps(draft);
  const at = Math.max(steps.indexOf(draft.step), 0);
  const last = draft.step === 6;
  const forward = last
    ? '<button type="button" class="btn primary" data-onboarding-action="finish">Mijn plan berekenen</button>'
    : '<button type="button" class="btn primary" data-onboarding-action="next">Verder</button>';
  const main = `<header class="onboarding-head"><div><p class="page-eyebrow">STAP ${esc(at + 1)} VAN ${esc(steps.length)}</p>`
    + `<h2 id="onboarding-title" tabindex="-1">${esc(ONBOARDING_STEP_NAMES[draft.step][1])}</h2></div>`
    + '<button type="button" class="btn" data-onboarding-action="pause">Inrichting pauzeren</button></header>'
    + `<div class="onboarding-body">${onboardingBody(draft, name)}</div>`
    + '<p id="onboarding-error" class="form-error" role="alert"></p>'
    + `<footer class="onboarding-foot"><button type="button" class="btn" data-onboarding-action="back"${draft.step === 0 ? ' disabled' : ''}>Terug</button>`
    + `<span class="note">Je kunt later alles aanpassen</span>${forward}</footer>`;
  return onboardingShell(onboardingSide(steps, draft.step), main);
}

function onboardingProgressMarkup() {
  return '<div class="onboarding-dialog onboarding-progress" role="dialog" aria-modal="true" aria-labelledby="onboarding-title">'
    + '<div class="onboarding-main"><h2 id="onboarding-title" tabindex="-1">Jouw plan krijgt vorm.</h2>'
    + '<p id="onboarding-progress-text" role="status"></p><progress id="onboarding-progress-bar" max="100" value="0"></progress>'
    + '<p class="note">We gebruiken jouw bedragen en de werkelijke betaalplanning.</p></div></div>';
}

function onboardingDoneMarkup(doc) {
  const incomes = doc.recurring.filter((item) => item.kind === 'income').length;
  const costs = doc.recurring.length - incomes;
  const debt = doc.debts.reduce((sum, item) => sum + item.balance, 0);
  const counts = `${countOf(incomes, 'inkomstenbron', 'inkomstenbronnen')} · ${countOf(costs, 'vaste last', 'vaste lasten')}` + (doc.debts.length ? ` · ${money(debt)} openstaande schulden` : '');
  const button = doc.debts.length
    ? '<button type="button" class="btn primary" data-onboarding-action="complete" data-route="plan">Bekijk mijn aflossingsplan</button>'
    : '<button type="button" class="btn primary" data-onboarding-action="complete" data-route="agenda">Open mijn betaalagenda</button>';
  return '<div class="onboarding-dialog onboarding-done" role="dialog" aria-modal="true" aria-labelledby="onboarding-title"><div class="onboarding-main">'
    + '<p class="page-eyebrow">JE ADMINISTRATIE IS BEWAARD</p><h2 id="onboarding-title" tabindex="-1">Je overzicht staat klaar.</h2>'
    + `<p>${esc(counts)}</p><p class="note">Je kunt alles later aanpassen via het menu.</p>`
    + `<p id="onboarding-error" class="form-error" role="alert"></p>${button}</div></div>`;
}
