'use strict';
// First-run setup: the draft (kept as the texts the user typed), its checks, the first document built
// from it, and the finish with its progress screen. The markup lives in onboarding-steps.js.

const ONBOARDING_KEY = 'tessaryn.onboarding.draft.v1';
// The host refuses a larger draft; a refused write would turn the whole page read-only, so the page
// never sends one.
const ONBOARDING_MAX_BYTES = 524288;
const ONBOARDING_MAX_READ = 2000000;
const ONBOARDING_MAX_ROWS = 500;
const ONBOARDING_MAX_POTS = 50;
const ONBOARDING_MAX_CATEGORIES = 100;
const ONBOARDING_SAVE_MS = 250;
const ONBOARDING_QUICK_STEPS = [0, 2, 3, 4, 6];
const ONBOARDING_LISTS = ['income', 'expense', 'debts'];
const ONBOARDING_BUDGET_KEYS = ['groceriesWeekly', 'fuelMonthly', 'tobaccoMonthly', 'smokingMonthly', 'otherMonthly', 'buffer'];
const ONBOARDING_FACILITY_KEYS = ['groceries', 'transport', 'leisure', 'smoking', 'other', 'buffer'];
const ONBOARDING_ROW_TEXTS = { name: 300, amount: 24, date: 10, category: 100, frequency: 10, timing: 10, priority: 10,
  role: 10, installment: 24, reference: 200 };
const ONBOARDING_TIMINGS = ['exact', 'around', 'before'];
const ONBOARDING_ROLES = ['none', 'rent', 'salary'];

const onboardingFrequencyOptions = new Map([['weekly', 'Iedere week'], ['biweekly', 'Iedere 2 weken'],
  ['fourweekly', 'Iedere 4 weken'], ['monthly', 'Iedere maand'], ['quarterly', 'Ieder kwartaal'],
  ['semiannual', 'Ieder halfjaar'], ['yearly', 'Ieder jaar']]);

const ONBOARDING_TEXT = Object.freeze({
  invalid: 'Deze conceptinrichting is ongeldig.',
  facilities: 'De conceptpotjes zijn ongeldig.',
  weekday: 'De conceptweekdag is ongeldig.',
  rows: 'Het concept bevat te veel of ongeldige posten.',
  pots: 'Je kunt maximaal 50 eigen leefgeldpotjes toevoegen.',
  categories: 'De eigen inkomenscategorieën zijn ongeldig.',
  field: 'Een conceptveld is ongeldig.',
  row: 'Een conceptpost is ongeldig.',
  priority: 'Kies een geldige prioriteit.',
  choice: 'Een conceptkeuze is ongeldig.',
  pot: 'Een eigen conceptpotje is ongeldig.',
  potIcon: 'Kies een geldig symbool voor je leefgeldpotje.',
  tooManyRows: 'Je kunt maximaal 500 posten per stap opnemen.',
  maxCategories: 'Je kunt maximaal 100 eigen inkomenscategorieën bewaren.',
  amount: (label) => `Vul een geldig bedrag in bij ${label}.`,
  positive: (label) => `Vul een geldig positief bedrag in bij ${label}.`,
  potName: 'Geef ieder eigen potje een naam, of verwijder het lege potje.',
  balanceDate: 'Kies een geldige saldodatum tot en met vandaag.',
  balance: 'je beginsaldo',
  rowName: (i) => `Vul een naam in bij post ${i}.`,
  installment: 'De maandtermijn mag niet hoger zijn dan de openstaande schuld.',
  rowDate: (name) => `Kies voor ${name} een datum op of na je saldodatum.`,
  rowRole: (name) => `Controleer de planning van ${name}.`,
  roleTwice: 'Kies maar één inkomstenbron voor je vervoerbudget of één vaste last als hoofdhuur.',
  hasData: 'Er staan al financiële gegevens in deze administratie. Gebruik de gewone pagina’s om deze veilig te wijzigen.',
  defaultName: 'Mijn administratie',
  readOnly: 'Deze administratie is alleen te lezen.',
  alreadySet: 'Je administratie is al ingericht. Pas je gegevens aan via het menu.',
  unreadable: 'Het eerdere concept kon niet worden geopend. Je kunt opnieuw beginnen; het oude concept wordt pas vervangen wanneer je iets invult.',
  check: 'Controleer je gegevens.',
  paused: 'Je concept is lokaal bewaard. Ga naar Instellingen om verder te gaan.',
  noPairing: 'Een bestaande administratie koppelen kan in deze versie van Tessaryn nog niet.',
  stale: 'Je administratie is in een ander venster gewijzigd. Herlaad eerst.',
  notSaved: 'Je concept kon nog niet worden bewaard. ',
  tooLarge: 'Je concept is te groot om lokaal te bewaren. Maak lange teksten korter of verwijder posten; afronden kan wel.',
  busy: 'Wacht tot het plan is berekend.',
  updateRefused: 'Je concept kon niet worden bewaard. Rond de inrichting eerst af of bewaar je gegevens.',
  storeFailed: 'Je administratie kon niet worden bewaard.',
  draftLeft: 'Je administratie is bewaard. Het eerdere concept wordt bij een volgende start genegeerd.',
  unfinished: 'Je inrichting is nog niet afgerond. Je concept blijft bewaard. ',
  unfinishedUnstored: 'Je inrichting is nog niet afgerond. Je concept staat alleen in dit venster, omdat het te groot is om te bewaren. ',
  retry: 'Probeer het opnieuw.',
  savedNotShown: 'Je administratie is bewaard, maar je overzicht kon nog niet worden bijgewerkt. Herlaad de pagina om het te zien.',
});

const hasOwnKey = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);
const isPlainRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const boundedText = (v, max) => typeof v === 'string' && v.length <= max;
const ONBOARDING_ROW_ID = /^u-[a-z0-9-]{1,90}$/;
const ONBOARDING_POT_ID = /^[A-Za-z0-9_-]{1,90}$/;

// UTF-8 bytes of a text, as the host counts the draft.
function onboardingBytes(text) {
  return new TextEncoder().encode(text).length;
}

// ---- the draft --------------------------------------------------------------------------------

function validateOnboardingRow(row, seen) {
  if (!isPlainRecord(row) || typeof row.id !== 'string' || !ONBOARDING_ROW_ID.test(row.id) || seen.has(row.id)) {
    throw new Error(ONBOARDING_TEXT.row);
  }
  seen.add(row.id);
  const out = { id: row.id };
  for (const [name, max] of Object.entries(ONBOARDING_ROW_TEXTS)) {
    if (!boundedText(row[name], max)) throw new Error(ONBOARDING_TEXT.field);
    out[name] = row[name];
  }
  if (!paymentPriorityOptions.has(out.priority)) throw new Error(ONBOARDING_TEXT.priority);
  if (!onboardingFrequencyOptions.has(out.frequency) || !ONBOARDING_TIMINGS.includes(out.timing)
      || !ONBOARDING_ROLES.includes(out.role)) {
    throw new Error(ONBOARDING_TEXT.choice);
  }
  return out;
}

function validateOnboardingPot(pot, seen) {
  if (!isPlainRecord(pot) || typeof pot.id !== 'string' || !ONBOARDING_POT_ID.test(pot.id) || seen.has(pot.id)
      || typeof pot.enabled !== 'boolean' || (pot.period !== 'weekly' && pot.period !== 'monthly')) {
    throw new Error(ONBOARDING_TEXT.pot);
  }
  seen.add(pot.id);
  if (!boundedText(pot.name, 100) || !boundedText(pot.amount, 24)) throw new Error(ONBOARDING_TEXT.field);
  const out = { id: pot.id, name: pot.name, amount: pot.amount, period: pot.period, enabled: pot.enabled };
  if (pot.icon !== undefined) {
    const icons = globalThis.LivingPotIcons;
    if (!icons || !icons.isKey(pot.icon)) throw new Error(ONBOARDING_TEXT.potIcon);
    out.icon = pot.icon;
  }
  return out;
}

// The clean draft, or throws its sentence. The input is never changed.
function validateOnboardingDraft(input) {
  if (!isPlainRecord(input) || input.version !== 1) throw new Error(ONBOARDING_TEXT.invalid);
  const step = Number.isInteger(input.step) && input.step >= 0 && input.step <= 6 ? input.step : 0;
  const facilities = {};
  if (!isPlainRecord(input.facilities)) throw new Error(ONBOARDING_TEXT.facilities);
  for (const key of ONBOARDING_FACILITY_KEYS) {
    if (typeof input.facilities[key] !== 'boolean') throw new Error(ONBOARDING_TEXT.facilities);
    facilities[key] = input.facilities[key];
  }
  if (!isPlainRecord(input.budgets)) throw new Error(ONBOARDING_TEXT.field);
  const budgets = {};
  for (const key of ONBOARDING_BUDGET_KEYS) {
    if (!boundedText(input.budgets[key], 24)) throw new Error(ONBOARDING_TEXT.field);
    budgets[key] = input.budgets[key];
  }
  if (!boundedText(input.balance, 24) || !boundedText(input.startDate, 10)) throw new Error(ONBOARDING_TEXT.field);
  const weekday = input.groceriesWeekday;
  if (!Number.isInteger(weekday) || weekday < 0 || weekday > 6) throw new Error(ONBOARDING_TEXT.weekday);
  const draft = {
    version: 1, step, quickStart: input.quickStart === true, facilities, budgets,
    balance: input.balance, startDate: input.startDate, groceriesWeekday: weekday,
  };
  for (const list of ONBOARDING_LISTS) {
    const rows = input[list];
    if (!Array.isArray(rows) || rows.length > ONBOARDING_MAX_ROWS) throw new Error(ONBOARDING_TEXT.rows);
    const seen = new Set();
    draft[list] = rows.map((row) => validateOnboardingRow(row, seen));
  }
  const pots = input.customPots === undefined ? [] : input.customPots;
  if (!Array.isArray(pots) || pots.length > ONBOARDING_MAX_POTS) throw new Error(ONBOARDING_TEXT.pots);
  const potIds = new Set();
  draft.customPots = pots.map((pot) => validateOnboardingPot(pot, potIds));
  const categories = input.incomeCategories === undefined ? [] : input.incomeCategories;
  if (!Array.isArray(categories) || categories.length > ONBOARDING_MAX_CATEGORIES) throw new Error(ONBOARDING_TEXT.categories);
  const known = new Set();
  draft.incomeCategories = [];
  for (const raw of categories) {
    if (!boundedText(raw, 100)) throw new Error(ONBOARDING_TEXT.categories);
    const text = raw.trim();
    const key = text.toLocaleLowerCase('nl-NL');
    if (!text || known.has(key)) continue;
    known.add(key);
    draft.incomeCategories.push(text);
  }
  return draft;
}

function newOnboardingRow() {
  return { id: uid(), name: '', amount: '', date: '', category: '', frequency: 'monthly', timing: 'exact',
    priority: 'automatic', role: 'none', installment: '0', reference: '' };
}

function newOnboardingPot() {
  return { id: uid(), name: '', amount: '', period: 'monthly', enabled: true, icon: 'wallet' };
}

function startingOnboardingDraft(doc) {
  const settings = (doc && doc.settings) || {};
  const facilities = {};
  const budgets = {};
  for (const def of livingFacilityDefinitions) {
    const chosen = facilityChosen(settings, def);
    facilities[def.id] = chosen;
    budgets[def.field] = chosen && Number(settings[def.field]) > 0 ? num(settings[def.field]) : '';
  }
  const weekday = Number.isInteger(settings.groceriesWeekday) && settings.groceriesWeekday >= 0 && settings.groceriesWeekday <= 6
    ? settings.groceriesWeekday : 1;
  const icons = globalThis.LivingPotIcons;
  const customPots = (Array.isArray(settings.customLivingPots) ? settings.customLivingPots : []).slice(0, ONBOARDING_MAX_POTS).map((pot) => {
    const out = { id: pot.id, name: String(pot.name || '').slice(0, 100), amount: pot.enabled ? num(pot.amount) : '',
      period: pot.period === 'weekly' ? 'weekly' : 'monthly', enabled: pot.enabled !== false };
    if (icons && icons.isKey(pot.icon)) out.icon = pot.icon;
    return out;
  });
  return {
    version: 1, step: 0, quickStart: false, facilities, budgets,
    balance: settings.openingBalance === null || settings.openingBalance === undefined ? '' : num(settings.openingBalance),
    startDate: Finance.today(), groceriesWeekday: weekday, income: [], expense: [], debts: [], customPots,
    incomeCategories: Array.isArray(settings.incomeCategories) ? settings.incomeCategories.slice(0, ONBOARDING_MAX_CATEGORIES) : [],
  };
}

// The steps the side list shows for this draft.
function onboardingSteps(draft) {
  return draft && draft.quickStart && ONBOARDING_QUICK_STEPS.includes(draft.step) ? ONBOARDING_QUICK_STEPS : [0, 1, 2, 3, 4, 5, 6];
}

// The step after (direction 1) or before (-1) the draft's step.
function onboardingStepAfter(draft, direction) {
  if (draft.quickStart) {
    const at = ONBOARDING_QUICK_STEPS.indexOf(draft.step);
    if (at >= 0) return ONBOARDING_QUICK_STEPS[Math.min(Math.max(at + direction, 0), ONBOARDING_QUICK_STEPS.length - 1)];
  }
  return Math.min(Math.max(draft.step + direction, 0), 6);
}

// ---- step checks ------------------------------------------------------------------------------

function onboardingCents(text, label, positive) {
  const cents = Finance.parseAmount(text);
  if (cents === null || (positive && cents <= 0)) throw new Error(positive ? ONBOARDING_TEXT.positive(label) : ONBOARDING_TEXT.amount(label));
  return cents;
}

function checkOnboardingRows(draft, list) {
  const roles = new Set();
  draft[list].forEach((row, index) => {
    const name = row.name.trim();
    if (!name) throw new Error(ONBOARDING_TEXT.rowName(index + 1));
    const amount = onboardingCents(row.amount, name, true);
    let needsDate = true;
    if (list === 'debts') {
      const installment = onboardingCents(row.installment, name + ' · maandtermijn', false);
      if (installment > amount) throw new Error(ONBOARDING_TEXT.installment);
      needsDate = installment > 0;
    }
    if (needsDate && (!Finance.validDate(row.date) || row.date < draft.startDate)) throw new Error(ONBOARDING_TEXT.rowDate(name));
    const allowed = list === 'income' ? 'salary' : list === 'expense' ? 'rent' : null;
    if (row.role !== 'none') {
      if (row.role !== allowed) throw new Error(ONBOARDING_TEXT.rowRole(name));
      if (roles.has(row.role)) throw new Error(ONBOARDING_TEXT.roleTwice);
      roles.add(row.role);
    }
  });
}

// Nothing, or throws the step's first problem.
function validateOnboardingStep(draft, step) {
  if (step === 1) {
    for (const def of livingFacilityDefinitions) {
      if (draft.facilities[def.id]) onboardingCents(draft.budgets[def.field], def.label, false);
    }
    for (const pot of draft.customPots) {
      if (!pot.name.trim()) throw new Error(ONBOARDING_TEXT.potName);
      if (pot.enabled) onboardingCents(pot.amount, pot.name.trim(), false);
    }
  } else if (step === 2) {
    if (!Finance.validDate(draft.startDate) || draft.startDate > Finance.today()) throw new Error(ONBOARDING_TEXT.balanceDate);
    onboardingCents(draft.balance, ONBOARDING_TEXT.balance, false);
  } else if (step >= 3 && step <= 5) {
    checkOnboardingRows(draft, ONBOARDING_LISTS[step - 3]);
  }
}

// ---- the first document -----------------------------------------------------------------------

function onboardingWeekday(date) {
  return noonOf(date).getDay();
}

function buildOnboardingState(doc, input, accountName) {
  const draft = validateOnboardingDraft(input);
  for (const key of ['recurring', 'debts', 'invoices', 'payments', 'bankTransactions']) {
    if (Array.isArray(doc[key]) && doc[key].length) throw new Error(ONBOARDING_TEXT.hasData);
  }
  for (let step = 1; step <= 5; step += 1) validateOnboardingStep(draft, step);

  const next = Finance.clone(doc);
  if (!isPlainRecord(next.settings)) next.settings = {};
  const s = next.settings;
  const date = draft.startDate;
  next.baselineDate = date;
  const account = typeof accountName === 'string' ? accountName.trim() : '';
  const existing = typeof s.householdName === 'string' ? s.householdName.trim() : '';
  s.householdName = Array.from(account || existing || ONBOARDING_TEXT.defaultName).slice(0, 80).join('');
  s.setupComplete = true;
  s.onboardingComplete = true;
  s.planStart = date.slice(0, 7);
  s.groceriesWeekday = draft.groceriesWeekday;
  s.livingFacilities = { ...draft.facilities };
  s.bufferAssumed = false;
  s.openingBalance = Finance.parseAmount(draft.balance);
  s.sourceRoles = {};
  for (const def of livingFacilityDefinitions) {
    s[def.field] = draft.facilities[def.id] ? Finance.parseAmount(draft.budgets[def.field]) : 0;
  }
  s.customLivingPots = draft.customPots.map((pot) => {
    const out = { id: pot.id, name: pot.name.trim(), period: pot.period, enabled: pot.enabled,
      amount: pot.enabled ? Finance.parseAmount(pot.amount) : 0 };
    if (pot.icon) out.icon = pot.icon;
    return out;
  });
  const categories = draft.incomeCategories.slice();
  const seen = new Set(categories.map((c) => c.toLocaleLowerCase('nl-NL')));
  const standard = new Set(STANDARD_INCOME_CATEGORIES.map((c) => c.toLocaleLowerCase('nl-NL')));
  for (const row of draft.income) {
    const text = row.category.trim();
    const key = text.toLocaleLowerCase('nl-NL');
    if (!text || seen.has(key) || standard.has(key)) continue;
    seen.add(key);
    categories.push(text);
  }
  s.incomeCategories = categories;
  s.livingBudget = Math.round(s.groceriesWeekly * 52 / 12) + s.fuelMonthly + s.tobaccoMonthly + s.smokingMonthly
    + s.otherMonthly + Finance.customLivingAverage(s);
  s.cashSnapshot = { date, balance: s.openingBalance, reservedRent: 0, reservedBills: [], rentMonth: date.slice(0, 7),
    includedPaymentIds: [] };

  const recurringOf = (row, kind) => {
    if (row.role !== 'none') s.sourceRoles[row.role] = row.id;
    if (row.role === 'salary') s.fuelTiming = 'salary';
    return {
      id: row.id, name: row.name.trim(), amount: Finance.parseAmount(row.amount), kind, frequency: row.frequency,
      day: Number(row.date.slice(8, 10)), weekday: onboardingWeekday(row.date),
      timing: Finance.weekBasedFrequency(row.frequency) ? 'exact' : row.timing,
      category: row.category.trim() || 'Overig', startDate: row.date, notes: '',
      priority: kind === 'expense' ? row.priority : 'automatic',
    };
  };
  next.recurring = draft.income.map((row) => recurringOf(row, 'income'))
    .concat(draft.expense.map((row) => recurringOf(row, 'expense')));
  next.debts = draft.debts.map((row) => {
    const dated = Finance.validDate(row.date);
    return {
      id: row.id, name: row.name.trim(), balance: Finance.parseAmount(row.amount), installment: Finance.parseAmount(row.installment),
      day: dated ? Number(row.date.slice(8, 10)) : 1, timing: row.timing, startDate: dated ? row.date : date,
      priority: row.priority, reference: row.reference.trim(), notes: '',
    };
  });
  const check = Finance.validateState(next);
  if (!check.valid) throw new Error(check.errors[0]);
  return next;
}

// ---- the wizard's life ------------------------------------------------------------------------

let onboardingDraft = null;
let onboardingBusy = false;
let onboardingTimer = null;
let onboardingWarning = '';
// The document the finish stored: once it is saved, a retry continues after the save instead of
// building a second first document on top of it.
let onboardingSavedDoc = null;

function onboardingStorage() {
  const desktop = window.ZantDesktop;
  return desktop && desktop.storage ? desktop.storage : null;
}

function onboardingFlush() {
  const desktop = window.ZantDesktop;
  return desktop && typeof desktop.flush === 'function' ? desktop.flush() : Promise.resolve();
}

function onboardingAccountName() {
  const desktop = window.ZantDesktop;
  const account = desktop && desktop.account;
  const name = account && typeof account.name === 'string' ? account.name : desktop && typeof desktop.accountName === 'string' ? desktop.accountName : '';
  return name.trim();
}

function readStoredOnboardingDraft() {
  const store = onboardingStorage();
  let text = null;
  try {
    text = store ? store.getItem(ONBOARDING_KEY) : null;
  } catch (_) {
    text = null;
  }
  if (text === null || text === undefined) return { draft: null, warning: '' };
  if (typeof text !== 'string' || text.length > ONBOARDING_MAX_READ) return { draft: null, warning: ONBOARDING_TEXT.unreadable };
  try {
    return { draft: validateOnboardingDraft(JSON.parse(text)), warning: '' };
  } catch (_) {
    return { draft: null, warning: ONBOARDING_TEXT.unreadable };
  }
}

// The draft's stored text, or throws when it cannot be written as it is.
function onboardingDraftText(draft) {
  const text = JSON.stringify(validateOnboardingDraft(draft));
  if (onboardingBytes(text) > ONBOARDING_MAX_BYTES) throw Object.assign(new Error(ONBOARDING_TEXT.tooLarge), { tooLarge: true });
  return text;
}

function onboardingErrorLine(text) {
  const line = $('onboarding-error');
  if (line) line.textContent = text ? String(text) : '';
}

function cancelOnboardingSave() {
  clearTimeout(onboardingTimer);
  onboardingTimer = null;
}

// True when stored (or when there is nothing to store). A draft too large for the host is never
// sent: the page stays writable and the sentence says what to shorten.
function persistOnboardingDraft(options = {}) {
  if (!onboardingDraft) return true;
  if (onboardingBusy) return false;
  try {
    const text = onboardingDraftText(onboardingDraft);
    if (!bridgeCanWrite()) throw new Error(ONBOARDING_TEXT.readOnly);
    const store = onboardingStorage();
    if (store) store.setItem(ONBOARDING_KEY, text);
  } catch (error) {
    if (options.report) options.report.tooLarge = !!error.tooLarge;
    onboardingErrorLine(ONBOARDING_TEXT.notSaved + messageOf(error, ONBOARDING_TEXT.check));
    return false;
  }
  onboardingWarning = '';
  onboardingErrorLine('');
  return true;
}

function scheduleOnboardingDraft() {
  cancelOnboardingSave();
  onboardingTimer = setTimeout(() => {
    onboardingTimer = null;
    persistOnboardingDraft();
  }, ONBOARDING_SAVE_MS);
}

function onboardingRoot() {
  let root = $('onboarding-root');
  if (!root) {
    root = document.createElement('div');
    root.id = 'onboarding-root';
    root.className = 'onboarding-root';
    document.body.appendChild(root);
    root.addEventListener('click', onOnboardingClick);
  }
  return root;
}

function closeOnboardingOverlay() {
  const root = $('onboarding-root');
  if (root) {
    root.hidden = true;
    root.innerHTML = '';
  }
  document.documentElement.classList.remove('onboarding-open');
}

function drawOnboarding(problem) {
  const root = onboardingRoot();
  root.hidden = false;
  document.documentElement.classList.add('onboarding-open');
  root.innerHTML = onboardingMarkup(onboardingDraft, onboardingAccountName());
  let line = problem || onboardingWarning;
  if (!line && onboardingDraft.step === 6) {
    try {
      buildOnboardingState(state, onboardingDraft, onboardingAccountName());
    } catch (error) {
      line = messageOf(error, ONBOARDING_TEXT.check);
    }
  }
  onboardingErrorLine(line);
  const heading = $('onboarding-title');
  if (heading && heading.focus) heading.focus();
}

function openOnboarding() {
  if (!bridgeCanWrite()) {
    toast(ONBOARDING_TEXT.readOnly);
    return false;
  }
  const settings = (state && state.settings) || {};
  if (settings.setupComplete || ['recurring', 'debts', 'invoices', 'payments', 'bankTransactions']
    .some((key) => Array.isArray(state[key]) && state[key].length)) {
    toast(ONBOARDING_TEXT.alreadySet);
    return false;
  }
  if (!onboardingDraft) {
    const stored = readStoredOnboardingDraft();
    onboardingDraft = stored.draft;
    onboardingWarning = stored.warning;
  }
  if (!onboardingDraft) onboardingDraft = startingOnboardingDraft(state);
  closeModal();
  drawOnboarding();
  return true;
}

function moveOnboarding(action, el) {
  const draft = onboardingDraft;
  if (action === 'quick-start') {
    if (draft.step !== 0) return;
    draft.quickStart = true;
    draft.step = 2;
  } else if (action === 'next') {
    if (draft.step === 0) draft.quickStart = false;
    validateOnboardingStep(validateOnboardingDraft(draft), draft.step);
    draft.step = onboardingStepAfter(draft, 1);
  } else if (action === 'back') {
    draft.step = onboardingStepAfter(draft, -1);
  } else if (action === 'edit') {
    const step = Number(el.getAttribute('data-step'));
    if (Number.isInteger(step) && step >= 0 && step <= 6) draft.step = step;
  } else if (action === 'pot-add') {
    if (draft.customPots.length >= ONBOARDING_MAX_POTS) throw new Error(ONBOARDING_TEXT.pots);
    draft.customPots.push(newOnboardingPot());
  } else if (action === 'pot-remove') {
    draft.customPots = draft.customPots.filter((pot) => pot.id !== el.getAttribute('data-id'));
  } else if (action === 'add') {
    const kind = el.getAttribute('data-kind');
    if (!ONBOARDING_LISTS.includes(kind)) return;
    if (draft[kind].length >= ONBOARDING_MAX_ROWS) throw new Error(ONBOARDING_TEXT.tooManyRows);
    draft[kind].push(newOnboardingRow());
  } else if (action === 'remove') {
    const kind = el.getAttribute('data-kind');
    if (ONBOARDING_LISTS.includes(kind)) draft[kind] = draft[kind].filter((row) => row.id !== el.getAttribute('data-id'));
  }
}

// Stores the draft and waits for the host; answers the sentence that kept the wizard open, or ''.
async function storeOnboardingNow() {
  cancelOnboardingSave();
  if (!persistOnboardingDraft()) return $('onboarding-error') ? $('onboarding-error').textContent : ONBOARDING_TEXT.check;
  try {
    await onboardingFlush();
  } catch (error) {
    return messageOf(error, ONBOARDING_TEXT.check);
  }
  return '';
}

async function leaveOnboarding(action) {
  if (action === 'pair-device') {
    const devices = globalThis.TessarynDevices;
    if (!devices || typeof devices.startJoin !== 'function') {
      onboardingErrorLine(ONBOARDING_TEXT.noPairing);
      return;
    }
  }
  const problem = await storeOnboardingNow();
  if (problem) {
    onboardingErrorLine(problem);
    return;
  }
  closeOnboardingOverlay();
  if (action === 'pause') toast(ONBOARDING_TEXT.paused);
  else globalThis.TessarynDevices.startJoin();
}

// A click right after typing: the save still waiting for the typing to stop is done now, before
// the click acts, so that it cannot clear the sentence the click shows a moment later.
function settleOnboardingSave() {
  if (onboardingTimer === null) return;
  cancelOnboardingSave();
  persistOnboardingDraft();
}

function onOnboardingClick(event) {
  const el = event.target && event.target.closest ? event.target.closest('[data-onboarding-action]') : null;
  if (!el || onboardingBusy) return;
  const action = el.getAttribute('data-onboarding-action');
  if (action === 'complete') {
    closeOnboardingOverlay();
    const route = el.getAttribute('data-route');
    if (route) window.location.hash = '#' + route;
    return;
  }
  if (action === 'open' || !onboardingDraft) return;
  event.preventDefault();
  settleOnboardingSave();
  if (action === 'pause' || action === 'pair-device') {
    leaveOnboarding(action);
    return;
  }
  if (action === 'finish') {
    finishOnboarding();
    return;
  }
  try {
    moveOnboarding(action, el);
  } catch (error) {
    onboardingErrorLine(messageOf(error, ONBOARDING_TEXT.check));
    return;
  }
  cancelOnboardingSave();
  const stored = persistOnboardingDraft();
  const line = stored ? '' : $('onboarding-error') && $('onboarding-error').textContent;
  drawOnboarding(line);
}

// ---- typing -------------------------------------------------------------------------------------

function onboardingRowOf(el) {
  const holder = el.closest('[data-ob-id]');
  if (!holder) return null;
  const list = holder.getAttribute('data-ob-list');
  if (!ONBOARDING_LISTS.includes(list)) return null;
  return onboardingDraft[list].find((row) => row.id === holder.getAttribute('data-ob-id')) || null;
}

function onboardingPotOf(el) {
  const holder = el.closest('[data-ob-pot]');
  return holder ? onboardingDraft.customPots.find((pot) => pot.id === holder.getAttribute('data-ob-pot')) || null : null;
}

// Writes one input into the draft; answers how the change is kept: 'later', 'now' or 'redraw'.
function applyOnboardingInput(el, type) {
  const value = el.type === 'checkbox' ? el.checked : String(el.value == null ? '' : el.value);
  const draft = onboardingDraft;
  const fieldName = el.getAttribute('data-ob-field')
    || (el.hasAttribute('data-income-name-input') || el.hasAttribute('data-income-name-select') ? 'name' : '')
    || (el.hasAttribute('data-income-category-select') ? 'category' : '');
  const row = onboardingRowOf(el);
  if (row && fieldName && hasOwnKey(ONBOARDING_ROW_TEXTS, fieldName)) {
    if (el.hasAttribute('data-income-name-select')) {
      // A standard name is the choice itself; the shared control may fill its text box only after us.
      const input = el.closest('[data-income-name-choice]').querySelector('[data-income-name-input]');
      const custom = value === CUSTOM_INCOME_NAME;
      const text = custom ? (STANDARD_INCOME_NAMES.includes(input.value) ? '' : input.value) : value;
      row.name = String(text || '').slice(0, 300);
      if (!custom) suggestOnboardingIncomeCategory(row, value, el);
      return 'now';
    }
    row[fieldName] = String(value).slice(0, ONBOARDING_ROW_TEXTS[fieldName]);
    if (el.hasAttribute('data-provider-name')) {
      const category = providerCategory(row.name);
      const current = row.category.trim();
      if (category && (!current || current === 'Overig')) {
        row.category = category.slice(0, 100);
        const target = el.closest('[data-ob-id]').querySelector('[data-ob-field="category"]');
        if (target) target.value = row.category;
      }
    }
    return fieldName === 'name' && type === 'change' ? 'now' : 'later';
  }
  const pot = onboardingPotOf(el);
  if (pot) {
    if (fieldName === 'enabled') { pot.enabled = !!value; return 'redraw'; }
    if (fieldName === 'period') { pot.period = value === 'weekly' ? 'weekly' : 'monthly'; return 'redraw'; }
    if (el.hasAttribute('data-pot-icon-choice')) {
      if (globalThis.LivingPotIcons.isKey(value)) pot.icon = value;
      globalThis.LivingPotIcons.updatePicker(el);
      return 'now';
    }
    if (fieldName === 'name') { pot.name = String(value).slice(0, 100); return type === 'change' ? 'now' : 'later'; }
    if (fieldName === 'amount') { pot.amount = String(value).slice(0, 24); return 'later'; }
    return null;
  }
  const facility = el.getAttribute('data-ob-facility');
  if (facility && ONBOARDING_FACILITY_KEYS.includes(facility)) {
    draft.facilities[facility] = !!value;
    return 'redraw';
  }
  const budget = el.getAttribute('data-ob-budget');
  if (budget && ONBOARDING_BUDGET_KEYS.includes(budget)) { draft.budgets[budget] = String(value).slice(0, 24); return 'later'; }
  if (fieldName === 'groceriesWeekday') {
    const day = Number(value);
    if (Number.isInteger(day) && day >= 0 && day <= 6) draft.groceriesWeekday = day;
    return 'later';
  }
  if (fieldName === 'balance') { draft.balance = String(value).slice(0, 24); return 'later'; }
  if (fieldName === 'startDate') { draft.startDate = String(value).slice(0, 10); return 'later'; }
  return null;
}

// A standard income name suggests its category for a row that has none yet.
function suggestOnboardingIncomeCategory(row, name, el) {
  if (row.category.trim()) return;
  const category = name === 'Studiefinanciering' ? 'Overige inkomsten' : STANDARD_INCOME_CATEGORIES.includes(name) ? name : '';
  if (!category) return;
  row.category = category;
  const holder = el.closest('[data-ob-id]');
  const list = holder ? holder.querySelector('[data-income-category-select]') : null;
  if (list) list.value = category;
}

// An own category typed in a row: kept in the draft (at most 100), offered by every category list of
// the wizard at once, and chosen for the row. Answers false when it was refused.
function addOnboardingIncomeCategory(button) {
  const holder = button.closest('[data-income-category-choice]');
  const input = holder ? holder.querySelector('[data-income-category-new]') : null;
  const list = holder ? holder.querySelector('[data-income-category-select]') : null;
  const row = list ? onboardingRowOf(list) : null;
  if (!input || !list || !row || !onboardingDraft) return false;
  const refuse = (text) => {
    input.setCustomValidity(text);
    input.reportValidity();
    onboardingErrorLine(text);
    return false;
  };
  const text = String(input.value || '').trim();
  if (text.length < 1 || text.length > 100) return refuse(PROFILE_TEXT.categoryLength);
  const key = text.toLocaleLowerCase('nl-NL');
  const same = (c) => c.toLocaleLowerCase('nl-NL') === key;
  const known = STANDARD_INCOME_CATEGORIES.find(same) || onboardingDraft.incomeCategories.find(same);
  if (!known && onboardingDraft.incomeCategories.length >= ONBOARDING_MAX_CATEGORIES) return refuse(ONBOARDING_TEXT.maxCategories);
  input.setCustomValidity('');
  const chosen = known || text;
  if (!known) onboardingDraft.incomeCategories.push(text);
  const root = $('onboarding-root');
  for (const other of root ? root.querySelectorAll('[data-income-category-select]') : [list]) {
    if (!Array.from(other.options).some((o) => same(o.value))) {
      const option = document.createElement('option');
      option.value = chosen;
      option.textContent = chosen;
      other.appendChild(option);
    }
  }
  list.value = Array.from(list.options).find((o) => same(o.value)).value;
  row.category = list.value.slice(0, 100);
  input.value = '';
  const fold = holder.querySelector('details');
  if (fold) fold.open = false;
  onboardingErrorLine('');
  scheduleOnboardingDraft();
  return true;
}

function onOnboardingField(event) {
  const el = event.target;
  const root = $('onboarding-root');
  if (!el || !root || !onboardingDraft || onboardingBusy || !root.contains(el) || !el.getAttribute) return;
  // A text's change event repeats its last input; only choices act on change.
  const isChoice = el.tagName === 'SELECT' || el.type === 'checkbox' || el.type === 'radio';
  if (event.type === 'change' && !isChoice && !el.hasAttribute('data-income-name-input')
      && el.getAttribute('data-ob-field') !== 'name') return;
  const how = applyOnboardingInput(el, event.type);
  if (!how) return;
  if (how === 'later') {
    scheduleOnboardingDraft();
    return;
  }
  cancelOnboardingSave();
  persistOnboardingDraft();
  if (how === 'redraw') drawOnboarding($('onboarding-error') && $('onboarding-error').textContent);
}

defineFieldHandler('input', onOnboardingField);
defineFieldHandler('change', onOnboardingField);

if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('click', (event) => {
    const el = event.target && event.target.closest ? event.target.closest('[data-onboarding-action="open"]') : null;
    if (el) openOnboarding();
  });
}
// An update waits while the plan is being built; otherwise the draft is stored first, and the update
// waits when that fails. The reason is what the update dialog shows.
function holdUpdateForOnboarding(event) {
  if (!onboardingDraft || !event) return;
  const refuse = (reason) => {
    if (event.detail && typeof event.detail === 'object') event.detail.reason = reason;
    event.preventDefault();
  };
  if (onboardingBusy) {
    refuse(ONBOARDING_TEXT.busy);
    return;
  }
  cancelOnboardingSave();
  if (!persistOnboardingDraft()) refuse(ONBOARDING_TEXT.updateRefused);
}

if (typeof window !== 'undefined' && window.addEventListener) window.addEventListener('tessaryn:before-update', holdUpdateForOnboarding);

// ---- finishing ----------------------------------------------------------------------------------

function onboardingFrames() {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') { setTimeout(resolve, 0); return; }
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
  });
}

async function onboardingProgress(percent, text) {
  const bar = $('onboarding-progress-bar');
  const label = $('onboarding-progress-text');
  if (bar) bar.value = percent;
  if (label) label.textContent = text;
  await onboardingFrames();
}

// After the document is stored: it becomes the page's document and the draft is removed. Nothing
// here can undo the save, so a problem is reported as a saved administration.
async function afterOnboardingSave(doc) {
  let problem = '';
  try {
    state = doc;
    selectedMonth = doc.settings.planStart;
    externalChange = false;
    render();
  } catch (error) {
    problem = ONBOARDING_TEXT.savedNotShown;
  }
  try {
    const store = onboardingStorage();
    if (store && store.getItem(ONBOARDING_KEY) !== null) store.removeItem(ONBOARDING_KEY);
    await onboardingFlush();
  } catch (_) {
    toast(ONBOARDING_TEXT.draftLeft);
  }
  onboardingSavedDoc = null;
  onboardingDraft = null;
  onboardingBusy = false;
  await onboardingProgress(100, 'Je overzicht is klaar.');
  onboardingRoot().innerHTML = onboardingDoneMarkup(doc);
  if (problem) {
    const line = $('onboarding-error');
    if (line) line.textContent = problem;
  }
}

async function finishOnboarding() {
  if (onboardingBusy) return;
  if (onboardingSavedDoc) {
    onboardingBusy = true;
    onboardingRoot().innerHTML = onboardingProgressMarkup();
    await afterOnboardingSave(onboardingSavedDoc);
    return;
  }
  if (!onboardingDraft) return;
  if (externalChange) {
    onboardingErrorLine(ONBOARDING_TEXT.stale);
    return;
  }
  let doc;
  try {
    doc = Store.validate(buildOnboardingState(state, onboardingDraft, onboardingAccountName()));
  } catch (error) {
    onboardingErrorLine(messageOf(error, ONBOARDING_TEXT.check));
    return;
  }
  cancelOnboardingSave();
  // A draft too large to store does not stop the finish: the document it builds is what counts.
  const report = {};
  if (!persistOnboardingDraft({ report }) && !report.tooLarge) return;
  const draftStored = !report.tooLarge;
  onboardingBusy = true;
  onboardingRoot().innerHTML = onboardingProgressMarkup();
  try {
    await onboardingFrames();
    await onboardingFlush();
    await onboardingProgress(15, 'Inkomsten en verplichtingen in kaart brengen…');
    Finance.month(doc, doc.settings.planStart);
    await onboardingProgress(35, 'Beschikbaar saldo en betaalmomenten controleren…');
    withPreviewState(() => {
      state = Finance.clone(doc);
      liquidityRunCache = null;
      refreshLiquidity();
    });
    await onboardingProgress(65, doc.debts.length ? 'Aflossingen en resterende ruimte zijn berekend.' : 'Alle betalingen zijn samengesteld.');
    await onboardingProgress(80, 'Je administratie veilig op deze computer bewaren…');
    if (!Store.save(doc)) throw new Error(Store.warning || ONBOARDING_TEXT.storeFailed);
    await onboardingFlush();
  } catch (error) {
    onboardingBusy = false;
    drawOnboarding((draftStored ? ONBOARDING_TEXT.unfinished : ONBOARDING_TEXT.unfinishedUnstored)
      + messageOf(error, ONBOARDING_TEXT.retry));
    return;
  }
  onboardingSavedDoc = doc;
  await afterOnboardingSave(doc);
}
