'use strict';
// The add chooser and the editors of recurring items, one-off receipts, bills and debts. Each
// editor is a form dialog; its change runs inside the commit cycle, which restores the document
// when a step below refuses.

const EDITOR_TEXT = Object.freeze({
  name: 'Vul een naam in.',
  registered: 'Deze post heeft geregistreerde betalingen. Stel een einddatum in en voeg een nieuwe post toe om de herhaling of weekdag te wijzigen.',
  role: 'Kies een geldige rol.',
  roleKind: 'Huur hoort bij een vaste last; salaris hoort bij inkomsten.',
  incomeMissing: 'Deze eenmalige ontvangst is niet gevonden.',
  incomeGone: 'Deze eenmalige ontvangst bestaat niet meer.',
  incomeReceived: 'Maak de geregistreerde ontvangst eerst ongedaan voordat je deze post wijzigt.',
  incomeName: 'Vul een omschrijving van maximaal 300 tekens in.',
  incomeAmount: 'Vul een bedrag groter dan € 0,00 in.',
  incomeDate: 'Kies een geldige ontvangstdatum vanaf je peildatum.',
  incomeStatus: 'Kies of het geld al ontvangen is of nog wordt verwacht.',
  incomeFuture: 'Een toekomstige ontvangst kun je alleen als verwacht toevoegen.',
  itemMissing: 'Deze post is niet gevonden.',
  debtMissing: 'Deze schuld is niet gevonden.',
  invoiceMissing: 'Deze rekening is niet gevonden.',
  paused: 'Een schuld is gepauzeerd. Controleer het aangepaste betaalplan.',
  resumed: 'Een schuld is hervat. Controleer het aangepaste betaalplan.',
  draftNote: 'Controleer of deze boeking echt terugkomt. De nieuwe post telt mee vanaf de gekozen begindatum.',
});

const recurrenceOptions = new Map([['weekly', 'Iedere week'], ['biweekly', 'Iedere 2 weken'], ['fourweekly', 'Iedere 4 weken'],
  ['monthly', 'Iedere maand'], ['quarterly', 'Iedere 3 maanden'], ['semiannual', 'Ieder halfjaar'], ['yearly', 'Ieder jaar']]);
const KIND_OPTIONS = new Map([['expense', 'Vaste last'], ['income', 'Inkomsten']]);
const RECURRING_TIMING = new Map([['exact', 'Op deze dag'], ['around', 'Rond deze dag'], ['range', 'Tussen twee dagen'], ['before', 'Vóór deze dag']]);
const INVOICE_TIMING = new Map([['before', 'Vóór deze datum'], ['exact', 'Op deze datum'], ['around', 'Rond deze datum']]);
const DEBT_TIMING = new Map([['exact', 'Op deze dag'], ['before', 'Vóór deze dag'], ['around', 'Rond deze dag']]);
const WEEK_FREQUENCIES = new Set(['weekly', 'biweekly', 'fourweekly']);

function frequencyLabel(code) {
  return recurrenceOptions.get(code) || String(code == null ? '' : code);
}

function textOf(data, name) {
  const v = data.get(name);
  return v === null || v === undefined ? '' : String(v);
}

function intOf(data, name, fallback) {
  const text = textOf(data, name).trim();
  return /^-?\d+$/.test(text) ? Number(text) : fallback;
}

function findIn(list, id) {
  return (list || []).find((item) => item && item.id === id);
}

// The item keeps its place in its list; a new one is appended.
function putItem(list, item) {
  const at = list.findIndex((x) => x && x.id === item.id);
  if (at >= 0) list[at] = item;
  else list.push(item);
}

function addIncomeCategoryTo(settings, category) {
  const text = String(category || '').trim();
  if (!text) return;
  const own = Array.isArray(settings.incomeCategories) ? settings.incomeCategories : [];
  const folded = text.toLocaleLowerCase('nl-NL');
  if (own.some((c) => String(c).trim().toLocaleLowerCase('nl-NL') === folded)) return;
  settings.incomeCategories = [...own, text];
}

// ---- add chooser -----------------------------------------------------------------------------

function chooserButton(action, label, hint) {
  return `<button type="button" class="chooser-option" data-action="${esc(action)}"><strong>${esc(label)}</strong><small>${esc(hint)}</small></button>`;
}

function addChooser() {
  if (view === 'lasten') return editRecurring('', 'expense');
  if (view === 'inkomsten') {
    return modal('Inkomsten toevoegen', '<div class="chooser">'
      + chooserButton('add-income', 'Terugkerende inkomstenbron', 'Salaris, uitkering of toeslag die regelmatig binnenkomt.')
      + chooserButton('add-extra-income', 'Eenmalige inkomsten', 'Een losse ontvangst, zoals een teruggave of cadeau.') + '</div>');
  }
  return modal('Wat wil je toevoegen?', '<div class="chooser">'
    + chooserButton('add-invoice', 'Losse rekening of eenmalige uitgave', 'Een rekening die één keer betaald moet worden.')
    + chooserButton('add-expense', 'Vaste last of abonnement', 'Huur, energie, verzekering of een abonnement.')
    + chooserButton('add-income', 'Terugkerende inkomsten', 'Salaris, uitkering of toeslagen.')
    + chooserButton('add-extra-income', 'Eenmalige inkomsten', 'Een losse ontvangst die je verwacht of al kreeg.')
    + chooserButton('add-debt', 'Schuld of betalingsregeling', 'Een openstaande schuld, met of zonder afgesproken termijn.') + '</div>');
}

// ---- recurring editor ------------------------------------------------------------------------

function recurringDefaults(kind) {
  return {
    id: '', name: '', amount: null, kind, frequency: 'monthly', day: 1, timing: 'exact', rangeEnd: 1, weekday: 1,
    category: kind === 'income' ? 'Overige inkomsten' : 'Overig', startDate: selectedMonth + '-01', endDate: '', notes: '',
  };
}

function roleOf(itemId) {
  if (Finance.sourceRole(state, 'rent') === itemId) return 'rent';
  if (Finance.sourceRole(state, 'salary') === itemId) return 'salary';
  return 'none';
}

function editRecurring(id, kind, draft) {
  const existing = id ? findIn(state.recurring, id) : null;
  if (id && !existing) return toast(EDITOR_TEXT.itemMissing);
  const itemKind = existing ? existing.kind : (kind === 'income' ? 'income' : 'expense');
  const item = existing || (draft ? { ...recurringDefaults(itemKind), ...draft, id: '' } : recurringDefaults(itemKind));
  const income = item.kind === 'income';
  const role = existing ? roleOf(existing.id) : 'none';
  const roleOptions = income
    ? new Map([['none', 'Nee, gewone inkomstenbron'], ['salary', 'Ja, dit is het ontvangstmoment voor vervoer']])
    : new Map([['none', 'Nee, gewone vaste last'], ['rent', 'Ja, dit is mijn huur']]);
  const roleHint = income
    ? 'Het vervoerbudget wordt dan gepland op de dag waarop deze inkomsten binnenkomen.'
    : 'Tessaryn reserveert dan eerst geld voor deze rekening, vóór andere vaste lasten.';
  const fields = (draft ? `<p class="note full">${esc(EDITOR_TEXT.draftNote)}</p>` : '')
    + (income ? incomeNameField('name', 'Naam inkomstenbron', item.name) : providerNameField('name', 'Naam', item.name))
    + field('amount', 'Bedrag per keer (€)', num(item.amount), 'text', 'required inputmode="decimal"')
    + select('kind', 'Soort', item.kind, KIND_OPTIONS, 'data-recurring-kind')
    + select('frequency', 'Herhaling', item.frequency, recurrenceOptions, 'data-cadence')
    + field('day', 'Dag van de maand', item.day == null ? 1 : item.day, 'number', 'min="1" max="31" data-cadence-day')
    + select('weekday', 'Weekdag (bij weekherhaling)', String(item.weekday == null ? 1 : item.weekday), WEEKDAY_OPTIONS, 'data-cadence-weekday')
    + select('timing', 'Betaalmoment', item.timing || 'exact', RECURRING_TIMING, 'data-cadence data-cadence-timing')
    + field('rangeEnd', 'Tot en met dag (bij periode)', item.rangeEnd == null ? item.day || 1 : item.rangeEnd, 'number', 'min="1" max="31" data-cadence-range')
    + (income ? incomeCategoryField('category', 'Categorie', item.category || '', state.settings)
      : field('category', 'Categorie', item.category || '', 'text', 'maxlength="100"'))
    + (income ? '' : priorityField(item.priority, 'fixed'))
    + select('planningRole', income ? 'Vervoerbudget aan deze inkomsten koppelen?' : 'Deze rekening extra beschermen?', role, roleOptions, 'data-full')
    + `<p class="hint full">${esc(roleHint)}</p>`
    + (income ? '' : fundingRuleFields(existing ? existing.id : ''))
    + field('startDate', 'Eerste datum / begin van de herhaling', item.startDate || '', 'date', 'data-cadence-start')
    + field('endDate', 'Einddatum (optioneel)', item.endDate || '', 'date')
    + '<div class="field full check-field"><label><input type="checkbox" name="estimated" value="1"'
    + `${item.estimated ? ' checked' : ''}> Dit is een geschat of gemiddeld bedrag</label></div>`
    + `<div class="field full"><label for="f-notes">Notitie</label><textarea id="f-notes" name="notes" maxlength="3000">${esc(item.notes || '')}</textarea>`
    + '<small class="field-hint">Een einddatum stopt toekomstige herhalingen. Reeds geregistreerde betalingen blijven bewaard.</small></div>';
  const heading = existing ? 'Post wijzigen' : (income ? 'Inkomstenbron toevoegen' : 'Vaste last toevoegen');
  formModal(heading, 'recurring', fields, existing ? existing.id : '', existing ? 'recurring' : '');
  const form = document.querySelector ? document.querySelector('#modal-body form[data-form="recurring"]') : null;
  if (form) updateCadenceFields(form);
  return undefined;
}

// Shows and enables the cadence fields that the frequency and timing use.
function updateCadenceFields(form) {
  const get = (name) => form.querySelector(`[name="${name}"]`);
  const frequency = get('frequency');
  const timing = get('timing');
  if (!frequency || !timing) return;
  const weekBased = WEEK_FREQUENCIES.has(frequency.value);
  const show = (input, on) => {
    if (!input) return;
    const box = input.closest('.field');
    if (box) box.hidden = !on;
    input.disabled = !on;
  };
  show(get('day'), !weekBased);
  show(timing, !weekBased);
  show(get('rangeEnd'), !weekBased && timing.value === 'range');
  show(get('weekday'), weekBased);
  const start = get('startDate');
  if (start) start.required = !(frequency.value === 'weekly' || frequency.value === 'monthly');
}

defineFieldHandler('change', (event) => {
  const t = event.target;
  if (!t || !t.hasAttribute || !t.hasAttribute('data-cadence') || !t.form) return;
  updateCadenceFields(t.form);
});

function applyRecurring(data, id) {
  const doc = state;
  const existing = id ? findIn(doc.recurring, id) : null;
  const name = textOf(data, 'name').trim();
  if (!name) throw new Error(EDITOR_TEXT.name);
  const frequency = textOf(data, 'frequency') || 'monthly';
  const weekBased = WEEK_FREQUENCIES.has(frequency);
  const weekday = intOf(data, 'weekday', 1);
  const startDate = textOf(data, 'startDate').trim();
  if (existing) {
    const prefix = 'recurring:' + existing.id + ':';
    const registered = (doc.payments || []).some((p) => p && typeof p.eventId === 'string' && p.eventId.startsWith(prefix));
    const fixedStart = existing.frequency !== 'weekly' && existing.frequency !== 'monthly';
    if (registered && (frequency !== existing.frequency
      || (WEEK_FREQUENCIES.has(existing.frequency) && weekday !== existing.weekday)
      || (fixedStart && (startDate || '') !== (existing.startDate || '')))) {
      throw new Error(EDITOR_TEXT.registered);
    }
  }
  const kind = textOf(data, 'kind') === 'income' ? 'income' : 'expense';
  const item = { id: existing ? existing.id : uid(), name, notes: textOf(data, 'notes') };
  item.amount = amount(data, 'amount');
  item.kind = kind;
  item.frequency = frequency;
  item.day = intOf(data, 'day', existing && existing.day ? existing.day : 1);
  item.weekday = weekday;
  item.timing = textOf(data, 'timing') || 'exact';
  item.rangeEnd = intOf(data, 'rangeEnd', item.day);
  item.category = textOf(data, 'category').trim();
  item.priority = kind === 'expense' ? parsePaymentPriority(data.get('priority')) : 'automatic';
  item.estimated = data.get('estimated') != null;
  if (startDate) item.startDate = startDate;
  const endDate = textOf(data, 'endDate').trim();
  if (endDate) item.endDate = endDate;
  if (existing && existing.bankAverageCents != null) {
    item.bankAverageCents = existing.bankAverageCents;
    item.bankObservationCount = existing.bankObservationCount;
  }
  if (weekBased) {
    item.timing = 'exact';
    delete item.rangeEnd;
  } else if (item.timing !== 'range') {
    delete item.rangeEnd;
  }
  if (!Array.isArray(doc.recurring)) doc.recurring = [];
  putItem(doc.recurring, item);

  const role = textOf(data, 'planningRole') || 'none';
  if (role !== 'none' && role !== 'rent' && role !== 'salary') throw new Error(EDITOR_TEXT.role);
  if ((role === 'rent' && kind !== 'expense') || (role === 'salary' && kind !== 'income')) throw new Error(EDITOR_TEXT.roleKind);
  // An item that changes kind can keep no role of its old kind.
  const roles = Object.assign(Object.create(null), doc.settings.sourceRoles || {});
  for (const key of ['rent', 'salary']) if (roles[key] === item.id) delete roles[key];
  if (role !== 'none') roles[role] = item.id;
  doc.settings.sourceRoles = { ...roles };
  if (role === 'salary') doc.settings.fuelTiming = 'salary';

  if (kind === 'income') addIncomeCategoryTo(doc.settings, item.category);
  applyFundingRule(doc, item, fundingChoiceOf(data), selectedMonth);
  if (kind === 'income' && Array.isArray(doc.pausedInvoices)) {
    const prefix = 'recurring:' + item.id + ':';
    doc.pausedInvoices = doc.pausedInvoices.filter((eventId) => !String(eventId).startsWith(prefix));
  }
}

// ---- one-off receipt editor ------------------------------------------------------------------

function extraIncomeDefaults() {
  const today = Finance.today();
  let date = selectedMonth === today.slice(0, 7) ? today : selectedMonth + '-01';
  if (state.baselineDate && date < state.baselineDate) date = state.baselineDate;
  return { id: '', name: '', amount: null, date, category: 'Overige inkomsten', notes: '' };
}

function editExtraIncome(id) {
  const existing = id ? findIn(state.extraIncomes, id) : null;
  if (id && !existing) return toast(EDITOR_TEXT.incomeMissing);
  if (existing && Finance.paidFor(state, 'income:' + existing.id)) return paymentModal('income:' + existing.id);
  const item = existing || extraIncomeDefaults();
  // An existing receipt here is still expected (a received one opened its payment dialog).
  const status = existing || item.date > Finance.today() ? 'planned' : 'received';
  const fields = '<p class="note full">Gebruik een eenmalige ontvangst voor geld dat één keer binnenkomt, zoals een teruggave, bonus of cadeau.</p>'
    + field('name', 'Omschrijving', item.name, 'text', 'required maxlength="300" data-full')
    + field('amount', 'Bedrag (€)', num(item.amount), 'text', 'required inputmode="decimal"')
    + field('date', 'Ontvangstdatum', item.date, 'date', `required min="${esc(state.baselineDate || '')}" data-income-date`)
    + select('incomeStatus', 'Is het geld al ontvangen?', status,
      new Map([['received', 'Ja, al ontvangen'], ['planned', 'Nee, nog verwacht']]), 'data-income-status')
    + incomeCategoryField('category', 'Categorie', item.category || '', state.settings)
    + incomeBalanceFields()
    + `<div class="field full"><label for="f-notes">Notitie (optioneel)</label><textarea id="f-notes" name="notes" maxlength="3000">${esc(item.notes || '')}</textarea></div>`;
  formModal(existing ? 'Eenmalige inkomsten wijzigen' : 'Eenmalige inkomsten toevoegen', 'extra-income', fields,
    existing ? existing.id : '', existing ? 'extra-income' : '');
  const form = document.querySelector ? document.querySelector('#modal-body form[data-form="extra-income"]') : null;
  if (form) updateIncomeReceiptFields(form);
  return undefined;
}

function applyExtraIncome(data, id, form) {
  const doc = state;
  const existing = id ? findIn(doc.extraIncomes, id) : null;
  if (id && !existing) throw new Error(EDITOR_TEXT.incomeGone);
  if (existing && Finance.paidFor(doc, 'income:' + existing.id)) throw new Error(EDITOR_TEXT.incomeReceived);
  const name = textOf(data, 'name').trim();
  if (name.length < 1 || name.length > 300) throw new Error(EDITOR_TEXT.incomeName);
  let value;
  try {
    value = amount(data, 'amount');
  } catch (_) {
    value = null;
  }
  if (!(value > 0)) throw new Error(EDITOR_TEXT.incomeAmount);
  const date = textOf(data, 'date').trim();
  if (!Finance.validDate(date) || (doc.baselineDate && date < doc.baselineDate)) throw new Error(EDITOR_TEXT.incomeDate);
  const status = textOf(data, 'incomeStatus');
  if (status !== 'received' && status !== 'planned') throw new Error(EDITOR_TEXT.incomeStatus);
  if (status === 'received' && date > Finance.today()) throw new Error(EDITOR_TEXT.incomeFuture);
  const income = {
    id: existing ? existing.id : uid(), name, amount: value, date,
    category: textOf(data, 'category').trim() || 'Overige inkomsten', notes: textOf(data, 'notes'),
  };
  if (!Array.isArray(doc.extraIncomes)) doc.extraIncomes = [];
  putItem(doc.extraIncomes, income);
  const eventId = 'income:' + income.id;
  if (existing && existing.date !== date && Array.isArray(doc.dateOverrides)) {
    doc.dateOverrides = doc.dateOverrides.filter((o) => !o || o.eventId !== eventId);
  }
  addIncomeCategoryTo(doc.settings, income.category);
  if (status === 'received') {
    const payment = Finance.recordPayment(doc, eventId, date, value);
    includeIncomeInSnapshot(doc, payment, data, 'income');
  }
}

// ---- bill editor -----------------------------------------------------------------------------

function editInvoice(id) {
  const existing = id ? findIn(state.invoices, id) : null;
  if (id && !existing) return toast(EDITOR_TEXT.invoiceMissing);
  const item = existing || { id: '', name: '', amount: null, dueDate: selectedMonth + '-20', category: 'Overig', timing: 'before', notes: '' };
  let planning = '';
  if (existing && typeof invoicePlanningControl === 'function') {
    const event = Finance.eventById(state, 'invoice:' + existing.id);
    if (event) planning = invoicePlanningControl(event);
  }
  const fields = providerNameField('name', 'Naam / omschrijving', item.name)
    + field('amount', 'Bedrag (€)', num(item.amount), 'text', 'required inputmode="decimal"')
    + field('dueDate', 'Betaaldatum / uiterste datum', item.dueDate, 'date', 'required')
    + select('timing', 'Betalen', item.timing || 'before', INVOICE_TIMING)
    + field('category', 'Categorie', item.category || '', 'text', 'maxlength="100"')
    + priorityField(item.priority, 'invoice')
    + `<div class="field full"><label for="f-notes">Notitie / referentie</label><textarea id="f-notes" name="notes" maxlength="3000">${esc(item.notes || '')}</textarea>`
    + '<small class="field-hint">Uitgaven die al in je leefgeld zitten, hoef je hier niet opnieuw te begroten. Anders tellen ze dubbel mee.</small></div>'
    + planning;
  formModal(existing ? 'Rekening wijzigen' : 'Rekening toevoegen', 'invoice', fields, existing ? existing.id : '', existing ? 'invoice' : '');
  return undefined;
}

function applyInvoice(data, id) {
  const doc = state;
  const existing = id ? findIn(doc.invoices, id) : null;
  const name = textOf(data, 'name').trim();
  if (!name) throw new Error(EDITOR_TEXT.name);
  const invoice = {
    id: existing ? existing.id : uid(), name, notes: textOf(data, 'notes'), amount: amount(data, 'amount'),
    dueDate: textOf(data, 'dueDate').trim(), timing: textOf(data, 'timing') || 'before',
    category: textOf(data, 'category').trim(), priority: parsePaymentPriority(data.get('priority')),
  };
  if (!Array.isArray(doc.invoices)) doc.invoices = [];
  putItem(doc.invoices, invoice);
}

// ---- debt editor -----------------------------------------------------------------------------

function editDebt(id) {
  const existing = id ? findIn(state.debts, id) : null;
  if (id && !existing) return toast(EDITOR_TEXT.debtMissing);
  const item = existing || { id: '', name: '', balance: null, installment: 0, day: 1, timing: 'exact', startDate: selectedMonth + '-01', notes: '', reference: '' };
  const open = existing ? Finance.balance(state, existing.id) : null;
  const fields = providerNameField('name', 'Schuldeiser / omschrijving', item.name)
    + field('balance', 'Nu openstaand bedrag (€)', num(open), 'text', 'required inputmode="decimal"', existing ? 'Eerdere geregistreerde aflossingen blijven bewaard.' : '')
    + field('installment', 'Afgesproken maandtermijn (€)', num(item.installment || 0), 'text', 'inputmode="decimal"', '0 = er is nog geen actieve regeling.')
    + field('day', 'Betaaldag van de maand', item.day || 1, 'number', 'min="1" max="31"')
    + select('timing', 'Betaalmoment', item.timing || 'exact', DEBT_TIMING)
    + field('startDate', 'Eerste maandtermijn vanaf', item.startDate || '', 'date')
    + '<div class="field full check-field"><label><input type="checkbox" name="paused" value="1"'
    + `${item.paused ? ' checked' : ''}> Aflossingen tijdelijk pauzeren</label></div>`
    + field('reference', 'Referentie (optioneel)', item.reference || '', 'text', 'maxlength="200"')
    + priorityField(item.priority, 'debt')
    + fundingRuleFields(existing ? existing.id : '')
    + `<div class="field full"><label for="f-notes">Notitie / afspraken</label><textarea id="f-notes" name="notes" maxlength="3000">${esc(item.notes || '')}</textarea>`
    + '<small class="field-hint">Vul een maandtermijn pas in als die is afgesproken met de schuldeiser. Het dashboard maakt zelf geen afspraken.</small></div>';
  formModal(existing ? 'Schuld of regeling wijzigen' : 'Schuld toevoegen', 'debt', fields, existing ? existing.id : '', existing ? 'debt' : '');
  return undefined;
}

function applyDebt(data, id) {
  const doc = state;
  const existing = id ? findIn(doc.debts, id) : null;
  const name = textOf(data, 'name').trim();
  if (!name) throw new Error(EDITOR_TEXT.name);
  // The stored balance stays the balance on the baseline date: what was repaid since is added back.
  const repaid = existing ? existing.balance - Finance.balance(doc, existing.id) : 0;
  const debt = { id: existing ? existing.id : uid(), name, notes: textOf(data, 'notes') };
  debt.balance = amount(data, 'balance') + repaid;
  debt.installment = amount(data, 'installment', true) || 0;
  debt.paused = data.get('paused') != null;
  debt.day = intOf(data, 'day', 1);
  debt.timing = textOf(data, 'timing') || 'exact';
  const startDate = textOf(data, 'startDate').trim();
  if (startDate) debt.startDate = startDate;
  debt.reference = textOf(data, 'reference').trim();
  debt.priority = parsePaymentPriority(data.get('priority'));
  if (!Array.isArray(doc.debts)) doc.debts = [];
  putItem(doc.debts, debt);
  applyFundingRule(doc, debt, fundingChoiceOf(data), selectedMonth);
  const wasPaused = !!(existing && existing.paused);
  if (existing && wasPaused !== debt.paused && typeof stagePaymentPlanReview === 'function') {
    stagePaymentPlanReview(debt.paused ? EDITOR_TEXT.paused : EDITOR_TEXT.resumed);
  }
}

defineForm('recurring', applyRecurring);
defineForm('extra-income', applyExtraIncome);
defineForm('invoice', applyInvoice);
defineForm('debt', applyDebt);

defineAction('add', () => addChooser());
defineAction('add-income', () => editRecurring('', 'income'));
defineAction('add-expense', () => editRecurring('', 'expense'));
defineAction('edit-recurring', (id) => editRecurring(id, ''));
defineAction('add-extra-income', () => editExtraIncome(''));
defineAction('edit-extra-income', (id) => editExtraIncome(id));
defineAction('add-invoice', () => editInvoice(''));
defineAction('edit-invoice', (id) => editInvoice(id));
defineAction('add-debt', () => editDebt(''));
defineAction('edit-debt', (id) => editDebt(id));
