'use strict';
// The household's own name and planning choices, and the form pieces the item editors and the
// onboarding share: priority, bill funding rule, income name and category, payee suggestions.

const PROFILE_TEXT = Object.freeze({
  defaultName: 'Mijn huishouden',
  readOnly: 'Deze administratie is alleen te lezen.',
  stale: 'Je gegevens zijn in een ander venster gewijzigd. Herlaad eerst.',
  invalid: 'Controleer de naam en de gekozen weekdag.',
  groceriesPaid: 'Er zijn al boodschappenbetalingen geregistreerd. Gebruik Datum wijzigen bij de afzonderlijke betaling om je historie en begroting te behouden.',
  saved: 'Je eigen instellingen zijn bewaard.',
  saveFailed: 'Je instellingen konden niet worden opgeslagen.',
  failed: 'Controleer je instellingen.',
  priority: 'Kies een geldige prioriteit.',
  twoSources: 'Kies twee verschillende inkomstenbronnen.',
  sourceIncome: 'Kies een bestaande inkomstenbron voor deze betaling.',
  categoryLength: 'Vul een categorienaam van 1 tot 100 tekens in.',
});

const WEEKDAY_OPTIONS = new Map([['1', 'Maandag'], ['2', 'Dinsdag'], ['3', 'Woensdag'], ['4', 'Donderdag'],
  ['5', 'Vrijdag'], ['6', 'Zaterdag'], ['0', 'Zondag']]);

const paymentPriorityOptions = new Map([['automatic', 'Automatisch bepalen'], ['urgent', 'Dringend'], ['high', 'Hoog'],
  ['normal', 'Normaal'], ['low', 'Laag']]);

const STANDARD_INCOME_NAMES = ['Salaris', 'Uitkering', 'Toeslagen', 'Pensioen', 'Onderneming', 'Alimentatie',
  'Studiefinanciering', 'Overige inkomsten'];
const STANDARD_INCOME_CATEGORIES = STANDARD_INCOME_NAMES.filter((n) => n !== 'Studiefinanciering');
const CUSTOM_INCOME_NAME = '__custom__';

function householdNameOf(doc) {
  const name = doc && doc.settings && typeof doc.settings.householdName === 'string' ? doc.settings.householdName : '';
  return name.trim() ? name : PROFILE_TEXT.defaultName;
}

// ---- household profile -----------------------------------------------------------------------

function setupSettingsPanel() {
  const settings = state.settings || {};
  const resume = settings.setupComplete
    ? ''
    : '<button type="button" class="btn" data-setup-action="initial">Inrichting starten of hervatten</button>';
  return `<section class="panel core-household">${panelHead('Je huishouden', householdNameOf(state))}`
    + '<div class="form-actions"><button type="button" class="btn primary" data-setup-action="profile">Naam &amp; planning wijzigen</button>'
    + `${resume}</div></section>`;
}

function profileModal() {
  const settings = state.settings || {};
  const weekday = Number.isInteger(settings.groceriesWeekday) ? settings.groceriesWeekday : 1;
  const fields = field('householdName', 'Naam van je huishouden', householdNameOf(state), 'text', 'required maxlength="80" data-full')
    + select('groceriesWeekday', 'Weekdag voor boodschappen', String(weekday), WEEKDAY_OPTIONS)
    + select('fuelTiming', 'Betaalmoment vervoer', settings.fuelTiming || 'firstWednesday',
      new Map([['firstWednesday', 'Eerste leefgeldweekdag van de maand'], ['salary', 'Bij de gekozen inkomstenbron']]))
    + select('tobaccoTiming', 'Betaalmoment vrije tijd', settings.tobaccoTiming || 'firstWednesday',
      new Map([['firstWednesday', 'Eerste leefgeldweekdag van de maand'], ['monthEnd', 'Einde van de maand']]))
    + `<p class="note full">${esc('Voor vervoer bij inkomstenontvangst wijs je zelf een inkomstenbron met de rol Salaris aan. Je bedragen pas je aan op Leefgeld & buffer.')}</p>`;
  modal('Naam en planning', `<form data-public-form="profile" novalidate><div class="form-grid">${fields}</div>`
    + '<p class="form-error" role="alert"></p><div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + '<button type="submit" class="btn primary">Bewaren</button></div></form>');
}

// The profile form's change on the document; throws its sentence.
function applyProfile(doc, data) {
  const name = String(data.get('householdName') == null ? '' : data.get('householdName')).trim();
  const rawDay = String(data.get('groceriesWeekday') == null ? '' : data.get('groceriesWeekday')).trim();
  const weekday = /^\d$/.test(rawDay) ? Number(rawDay) : NaN;
  if (name.length < 1 || name.length > 80 || !(weekday >= 0 && weekday <= 6)) throw new Error(PROFILE_TEXT.invalid);
  const settings = doc.settings;
  const current = Number.isInteger(settings.groceriesWeekday) ? settings.groceriesWeekday : 1;
  if (weekday !== current && (doc.payments || []).some((p) => p && typeof p.eventId === 'string' && p.eventId.startsWith('living:groceries:'))) {
    throw new Error(PROFILE_TEXT.groceriesPaid);
  }
  settings.householdName = name;
  settings.groceriesWeekday = weekday;
  settings.fuelTiming = String(data.get('fuelTiming') || 'firstWednesday');
  settings.tobaccoTiming = String(data.get('tobaccoTiming') || 'firstWednesday');
}

// Answers the sentence for the form's error line, or '' when the dialog closed.
function submitProfile(data, form) {
  if (!bridgeCanWrite()) return PROFILE_TEXT.readOnly;
  if (externalChange) return PROFILE_TEXT.stale;
  const before = state;
  try {
    const copy = Finance.clone(state);
    applyProfile(copy, data);
    state = Store.validate(copy);
    selectedMonth = effectivePlanStart();
  } catch (error) {
    state = before;
    return messageOf(error, PROFILE_TEXT.failed);
  }
  if (!save(PROFILE_TEXT.saved)) {
    state = before;
    return Store.warning || PROFILE_TEXT.saveFailed;
  }
  closeModal();
  render();
  return '';
}

function onProfileSubmit(event) {
  const form = event.target;
  if (!form || !form.getAttribute || form.getAttribute('data-public-form') !== 'profile') return;
  event.preventDefault();
  const problem = submitProfile(new FormData(form), form);
  if (problem) errorForm(form, problem);
}

function onSetupAction(event) {
  const el = event.target && event.target.closest ? event.target.closest('[data-setup-action]') : null;
  if (!el) return;
  const action = el.getAttribute('data-setup-action');
  if (action === 'profile') profileModal();
  else if (action === 'initial' && typeof openOnboarding === 'function') openOnboarding();
}

if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('submit', onProfileSubmit);
  document.addEventListener('click', onSetupAction);
}

// ---- priority --------------------------------------------------------------------------------

function priorityField(value, kind) {
  const current = paymentPriorityOptions.has(value) ? value : 'automatic';
  if (kind === 'invoice') {
    const options = new Map([['automatic', 'Prio 3 · standaard'], ['urgent', 'Prio 1 · urgent']]);
    if (!options.has(current)) options.set(current, 'Prio 3 · ' + paymentPriorityOptions.get(current).toLocaleLowerCase('nl-NL'));
    return select('priority', 'Prioriteit in betaalplanning', current, options)
      + '<p class="hint full">Kies prio 1 als deze rekening voor een regelingtermijn moet worden gedekt, bijvoorbeeld bij een naderende uiterste betaaldatum.</p>';
  }
  const hint = kind === 'debt'
    ? 'Afgesproken termijnen vallen onder prio 2. Deze keuze bepaalt de volgorde binnen de termijnen en aflossingsvoorstellen.'
    : 'Vaste lasten vallen onder prio 1. Deze keuze bepaalt de volgorde binnen vaste lasten.';
  return select('priority', 'Volgorde binnen betaalposten', current, paymentPriorityOptions) + `<p class="hint full">${esc(hint)}</p>`;
}

function parsePaymentPriority(value) {
  if (value === null || value === undefined || value === '') return 'automatic';
  const text = String(value);
  if (!paymentPriorityOptions.has(text)) throw new Error(PROFILE_TEXT.priority);
  return text;
}

// ---- funding rule ----------------------------------------------------------------------------

function fundingRuleOf(doc, sourceId) {
  const rules = doc.settings && Array.isArray(doc.settings.billFundingRules) ? doc.settings.billFundingRules : [];
  return rules.find((rule) => rule && rule.sourceId === sourceId) || null;
}

function recurringIncomes(doc) {
  return (doc.recurring || []).filter((item) => item && item.kind === 'income');
}

function fundingRuleFields(sourceId) {
  const rule = sourceId ? fundingRuleOf(state, sourceId) : null;
  const incomes = recurringIncomes(state);
  const first = rule ? rule.incomeSourceId : '';
  const second = rule && Array.isArray(rule.incomeSourceIds) ? rule.incomeSourceIds.find((id) => id !== rule.incomeSourceId) || '' : '';
  const options = (none) => new Map([['', none], ...incomes.map((item) => [item.id, item.name])]);
  return select('fundingIncomeSourceId', 'Betalen uit inkomen (optioneel)', first, options('Geen vaste inkomstenbron'))
    + select('secondFundingIncomeSourceId', 'Tweede inkomstenbron (optioneel)', second, options('Geen tweede inkomstenbron'))
    + '<div class="field full check-field"><label><input type="checkbox" name="payOnIncome" value="1"'
    + `${rule && rule.payOnIncome ? ' checked' : ''}> Plannen op de dag waarop deze inkomsten binnenkomen</label>`
    + '<small class="field-hint">Bij twee bronnen kan deze betaling uit beide potjes komen. Met dit vinkje plant Tessaryn op de laatste van de twee ontvangstdatums. Het oorspronkelijke betaalmoment blijft zichtbaar.</small></div>';
}

// `choice`: { incomeSourceId, secondIncomeSourceId, payOnIncome }. Changes `doc`; throws its sentence.
function applyFundingRule(doc, item, choice, startMonth) {
  const settings = doc.settings;
  const rules = Array.isArray(settings.billFundingRules) ? settings.billFundingRules : [];
  const old = rules.find((rule) => rule && rule.sourceId === item.id) || null;
  const first = choice && choice.incomeSourceId ? String(choice.incomeSourceId) : '';
  const second = choice && choice.secondIncomeSourceId ? String(choice.secondIncomeSourceId) : '';
  const payOnIncome = !!(choice && choice.payOnIncome);
  if (second && (!first || second === first)) throw new Error(PROFILE_TEXT.twoSources);
  const rest = rules.filter((rule) => rule !== old);
  if (first) {
    const isIncome = (id) => (doc.recurring || []).some((r) => r && r.id === id && r.kind === 'income');
    if (item.kind === 'income' || !isIncome(first) || (second && !isIncome(second))) throw new Error(PROFILE_TEXT.sourceIncome);
    const oldSecond = old && Array.isArray(old.incomeSourceIds) ? old.incomeSourceIds.find((id) => id !== old.incomeSourceId) || '' : '';
    const same = old && old.incomeSourceId === first && oldSecond === second && !!old.payOnIncome === payOnIncome;
    if (same) {
      rest.push(old);
    } else {
      const rule = { sourceId: item.id, incomeSourceId: first };
      if (second) rule.incomeSourceIds = [first, second];
      rule.payOnIncome = payOnIncome;
      // A rule cannot start before the administration's own baseline month.
      const baselineMonth = String(doc.baselineDate || '').slice(0, 7);
      rule.startMonth = Finance.validMonth(startMonth) && startMonth >= baselineMonth ? startMonth : baselineMonth;
      rest.push(rule);
    }
  }
  settings.billFundingRules = rest;
}

function fundingChoiceOf(data) {
  return {
    incomeSourceId: data.get('fundingIncomeSourceId') || '',
    secondIncomeSourceId: data.get('secondFundingIncomeSourceId') || '',
    payOnIncome: data.get('payOnIncome') != null,
  };
}

// ---- income name and category ----------------------------------------------------------------

function incomeNameField(name, label, value) {
  const text = value == null ? '' : String(value);
  const standard = STANDARD_INCOME_NAMES.includes(text);
  const chosen = standard ? text : (text ? CUSTOM_INCOME_NAME : '');
  const options = new Map([['', 'Kies een inkomstenbron'], ...STANDARD_INCOME_NAMES.map((n) => [n, n]), [CUSTOM_INCOME_NAME, 'Eigen naam invullen…']]);
  const hidden = chosen === CUSTOM_INCOME_NAME ? '' : ' hidden';
  return `<div class="income-name-choice full" data-income-name-choice="${esc(name)}">`
    + select(name + '-choice', label, chosen, options, 'required data-income-name-select')
    + `<div class="field custom-income-name"${hidden}><label for="f-${esc(name)}">Eigen naam inkomstenbron</label>`
    + `<input id="f-${esc(name)}" name="${esc(name)}" type="text" maxlength="300" value="${esc(text)}" data-income-name-input`
    + `${chosen === CUSTOM_INCOME_NAME ? ' required' : ''}></div></div>`;
}

function incomeCategoryList(settings, value) {
  const seen = new Set();
  const out = [];
  const own = settings && Array.isArray(settings.incomeCategories) ? settings.incomeCategories : [];
  for (const raw of [...STANDARD_INCOME_CATEGORIES, ...own, value]) {
    const text = typeof raw === 'string' ? raw.trim() : '';
    if (!text || seen.has(text.toLocaleLowerCase('nl-NL'))) continue;
    seen.add(text.toLocaleLowerCase('nl-NL'));
    out.push(text);
  }
  return out;
}

function incomeCategoryField(name, label, value, settings) {
  const options = new Map([['', 'Kies een categorie'], ...incomeCategoryList(settings, value).map((c) => [c, c])]);
  return `<div class="income-category-choice full" data-income-category-choice>`
    + select(name, label, value || '', options, 'data-income-category-select')
    + '<details class="own-category"><summary>Eigen categorie toevoegen</summary>'
    + `<div class="field"><label for="f-${esc(name)}-new">Naam nieuwe categorie</label>`
    + `<input id="f-${esc(name)}-new" type="text" maxlength="100" data-income-category-new></div>`
    + '<button type="button" class="btn small" data-income-category-add>Toevoegen</button></details></div>';
}

function providerOptionsList() {
  const providers = globalThis.TessarynProviders;
  const entries = providers && Array.isArray(providers.entries) ? providers.entries : [];
  return '<datalist id="tessaryn-provider-options">'
    + entries.map((entry) => `<option value="${esc(entry.name)}" label="${esc(entry.category)}"></option>`).join('') + '</datalist>';
}

function providerNameField(name, label, value) {
  return field(name, label, value, 'text', 'required maxlength="300" data-full list="tessaryn-provider-options" data-provider-name')
    + providerOptionsList();
}

// The catalogue's category for a typed payee name, or null.
function providerCategory(text) {
  const providers = globalThis.TessarynProviders;
  if (!providers || typeof providers.find !== 'function') return null;
  const entry = providers.find(String(text || ''));
  return entry && entry.category ? entry.category : null;
}

function suggestProviderCategory(input) {
  const form = input.form;
  const target = form ? form.querySelector('[name="category"]') : null;
  if (!target) return;
  const category = providerCategory(input.value);
  const current = String(target.value || '').trim();
  if (category && (!current || current === 'Overig')) target.value = category;
}

// Adds an own category to the list beside the field; answers false with the validity message shown.
function addIncomeCategory(button) {
  // In the set-up wizard the category belongs to the draft, which keeps its own list.
  if (button.closest('#onboarding-root') && typeof addOnboardingIncomeCategory === 'function') return addOnboardingIncomeCategory(button);
  const holder = button.closest('[data-income-category-choice]');
  if (!holder) return false;
  const input = holder.querySelector('[data-income-category-new]');
  const list = holder.querySelector('[data-income-category-select]');
  const text = String(input.value || '').trim();
  if (text.length < 1 || text.length > 100) {
    input.setCustomValidity(PROFILE_TEXT.categoryLength);
    input.reportValidity();
    return false;
  }
  input.setCustomValidity('');
  const known = Array.from(list.options).find((o) => o.value.toLocaleLowerCase('nl-NL') === text.toLocaleLowerCase('nl-NL'));
  if (!known) {
    const option = document.createElement('option');
    option.value = text;
    option.textContent = text;
    list.appendChild(option);
  }
  list.value = known ? known.value : text;
  input.value = '';
  const fold = holder.querySelector('details');
  if (fold) fold.open = false;
  return true;
}

function onIncomeNameChange(event) {
  const target = event.target;
  if (!target || !target.hasAttribute || !target.hasAttribute('data-income-name-select')) return;
  const holder = target.closest('[data-income-name-choice]');
  const input = holder.querySelector('[data-income-name-input]');
  const box = holder.querySelector('.custom-income-name');
  if (target.value === CUSTOM_INCOME_NAME) {
    if (STANDARD_INCOME_NAMES.includes(input.value)) input.value = '';
    box.hidden = false;
    input.required = true;
    input.focus();
  } else {
    input.value = target.value;
    box.hidden = true;
    input.required = false;
  }
}

defineFieldHandler('change', onIncomeNameChange);
defineFieldHandler('input', (event) => {
  const t = event.target;
  if (t && t.hasAttribute && t.hasAttribute('data-provider-name')) suggestProviderCategory(t);
});
defineFieldHandler('change', (event) => {
  const t = event.target;
  if (t && t.hasAttribute && t.hasAttribute('data-provider-name')) suggestProviderCategory(t);
});
if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('click', (event) => {
    const el = event.target && event.target.closest ? event.target.closest('[data-income-category-add]') : null;
    if (el) addIncomeCategory(el);
  });
  document.addEventListener('keydown', (event) => {
    const t = event.target;
    if (event.key !== 'Enter' || !t || !t.hasAttribute || !t.hasAttribute('data-income-category-new')) return;
    event.preventDefault();
    const holder = t.closest('[data-income-category-choice]');
    const button = holder ? holder.querySelector('[data-income-category-add]') : null;
    if (button) addIncomeCategory(button);
  });
}
