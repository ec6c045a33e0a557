'use strict';
// The setup wizard's draft, its step checks and the first document, on the page's own scripts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['editors.js', 'helpers.js', 'pages-debts-settings.js', 'pages-income-costs.js', 'profile.js', 'render.js',
  'save.js', 'commit.js', 'router.js', 'onboarding-steps.js', 'onboarding.js'];
const TODAY = '2025-03-15';

function makeContext() {
  const storage = new Map();
  const document = { getElementById: () => null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const window = {
    location: { hash: '' }, addEventListener() {}, scrollTo() {},
    ZantDesktop: { canWrite: true, storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) } },
  };
  const { run, context } = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window });
  run('state = Store.validate(Finance.seed());');
  return { run, context, storage };
}

const ctx = makeContext();
const run = (code) => ctx.run(code);
const base = () => JSON.parse(run('JSON.stringify(startingOnboardingDraft(state))'));
const row = (extra = {}) => ({ id: 'u-' + Math.random().toString(36).slice(2, 9), name: 'Post', amount: '100,00', date: '2025-03-20',
  category: '', frequency: 'monthly', timing: 'exact', priority: 'automatic', role: 'none', installment: '0', reference: '', ...extra });
function refusal(fn, draft) {
  ctx.context.__draft = draft;
  const before = JSON.stringify(draft);
  try {
    run(fn);
  } catch (error) {
    assert.equal(JSON.stringify(draft), before, 'the caller\'s draft is unchanged');
    return error.message;
  }
  return null;
}

test('draft limits and field bounds', () => {
  const cases = [
    ['no object', () => null, 'Deze conceptinrichting is ongeldig.'],
    ['wrong version', (d) => { d.version = 2; }, 'Deze conceptinrichting is ongeldig.'],
    ['500 incomes', (d) => { d.income = Array.from({ length: 500 }, () => row()); }, null],
    ['501 incomes', (d) => { d.income = Array.from({ length: 501 }, () => row()); }, 'Het concept bevat te veel of ongeldige posten.'],
    ['50 own pots', (d) => { d.customPots = Array.from({ length: 50 }, (_, i) => ({ id: 'p' + i, name: '', amount: '', period: 'monthly', enabled: true })); }, null],
    ['51 own pots', (d) => { d.customPots = Array.from({ length: 51 }, (_, i) => ({ id: 'p' + i, name: '', amount: '', period: 'monthly', enabled: true })); }, 'Je kunt maximaal 50 eigen leefgeldpotjes toevoegen.'],
    ['100 categories', (d) => { d.incomeCategories = Array.from({ length: 100 }, (_, i) => 'c' + i); }, null],
    ['101 categories', (d) => { d.incomeCategories = Array.from({ length: 101 }, (_, i) => 'c' + i); }, 'De eigen inkomenscategorieën zijn ongeldig.'],
    ['category of 101', (d) => { d.incomeCategories = ['x'.repeat(101)]; }, 'De eigen inkomenscategorieën zijn ongeldig.'],
    ['name of 300', (d) => { d.expense = [row({ name: 'n'.repeat(300) })]; }, null],
    ['name of 301', (d) => { d.expense = [row({ name: 'n'.repeat(301) })]; }, 'Een conceptveld is ongeldig.'],
    ['reference of 201', (d) => { d.debts = [row({ reference: 'r'.repeat(201) })]; }, 'Een conceptveld is ongeldig.'],
    ['balance of 25', (d) => { d.balance = '1'.repeat(25); }, 'Een conceptveld is ongeldig.'],
    ['budget of 25', (d) => { d.budgets.buffer = '1'.repeat(25); }, 'Een conceptveld is ongeldig.'],
    ['weekday 7', (d) => { d.groceriesWeekday = 7; }, 'De conceptweekdag is ongeldig.'],
    ['facility missing', (d) => { delete d.facilities.buffer; }, 'De conceptpotjes zijn ongeldig.'],
    ['row id repeated', (d) => { d.income = [row({ id: 'u-a' }), row({ id: 'u-a' })]; }, 'Een conceptpost is ongeldig.'],
    ['row id of __proto__', (d) => { d.income = [row({ id: '__proto__' })]; }, 'Een conceptpost is ongeldig.'],
    ['priority', (d) => { d.income = [row({ priority: 'top' })]; }, 'Kies een geldige prioriteit.'],
    ['frequency', (d) => { d.income = [row({ frequency: 'daily' })]; }, 'Een conceptkeuze is ongeldig.'],
    ['pot icon', (d) => { d.customPots = [{ id: 'p', name: '', amount: '', period: 'monthly', enabled: true, icon: 'nope' }]; }, 'Kies een geldig symbool voor je leefgeldpotje.'],
  ];
  for (const [name, change, expected] of cases) {
    let draft = base();
    const out = change(draft);
    if (out === null) draft = null;
    assert.equal(refusal('validateOnboardingDraft(__draft)', draft), expected, name);
  }
  const clean = run(`validateOnboardingDraft(Object.assign(startingOnboardingDraft(state), { step: 9, quickStart: 'true', incomeCategories: [' A ', 'a', ''] }))`);
  assert.equal(clean.step, 0);
  assert.equal(clean.quickStart, false);
  assert.deepEqual([...clean.incomeCategories], ['A']);
});

test('a stored draft over 2,000,000 characters is not opened and the old one is kept', () => {
  const text = JSON.stringify(base());
  ctx.storage.set('tessaryn.onboarding.draft.v1', text + ' '.repeat(2000001 - text.length));
  const read = run('readStoredOnboardingDraft()');
  assert.equal(read.draft, null);
  assert.match(read.warning, /^Het eerdere concept kon niet worden geopend\./);
  assert.equal(ctx.storage.get('tessaryn.onboarding.draft.v1').length, 2000001);
  ctx.storage.set('tessaryn.onboarding.draft.v1', text);
  assert.equal(run('readStoredOnboardingDraft()').draft.version, 1);
  ctx.storage.delete('tessaryn.onboarding.draft.v1');
});

test('a draft larger than the host accepts is never written, and finishing still builds', () => {
  const draft = base();
  draft.expense = Array.from({ length: 500 }, (_, i) => row({ name: 'é'.repeat(300), reference: '€'.repeat(200), amount: String(i + 1) }));
  ctx.context.__draft = draft;
  run('onboardingDraft = __draft; onboardingBusy = false;');
  assert.equal(run('persistOnboardingDraft()'), false);
  assert.equal(ctx.storage.has('tessaryn.onboarding.draft.v1'), false);
  assert.ok(run('ZantDesktop.canWrite'));
  draft.balance = '10,00';
  const doc = run(`buildOnboardingState(state, __draft, 'Sam')`);
  assert.equal(doc.recurring.length, 500);
  run('onboardingDraft = null;');
});

test('step checks', () => {
  const cases = [
    ['two salary roles', 3, (d) => { d.income = [row({ role: 'salary' }), row({ role: 'salary', name: 'Twee' })]; }, 'Kies maar één inkomstenbron voor je vervoerbudget of één vaste last als hoofdhuur.'],
    ['rent on an income', 3, (d) => { d.income = [row({ role: 'rent', name: 'Loon' })]; }, 'Controleer de planning van Loon.'],
    ['row without name', 4, (d) => { d.expense = [row(), row({ name: ' ' })]; }, 'Vul een naam in bij post 2.'],
    ['zero amount', 4, (d) => { d.expense = [row({ name: 'Huur', amount: '0' })]; }, 'Vul een geldig positief bedrag in bij Huur.'],
    ['date before balance', 4, (d) => { d.expense = [row({ name: 'Huur', date: '2025-03-01' })]; }, 'Kies voor Huur een datum op of na je saldodatum.'],
    ['instalment above debt', 5, (d) => { d.debts = [row({ name: 'Bank', amount: '10', installment: '11' })]; }, 'De maandtermijn mag niet hoger zijn dan de openstaande schuld.'],
    ['debt without instalment needs no date', 5, (d) => { d.debts = [row({ name: 'Bank', date: '' })]; }, null],
    ['balance date tomorrow', 2, (d) => { d.startDate = '2025-03-16'; d.balance = '1'; }, 'Kies een geldige saldodatum tot en met vandaag.'],
    ['balance missing', 2, (d) => { d.balance = ''; }, 'Vul een geldig bedrag in bij je beginsaldo.'],
  ];
  for (const [name, step, change, expected] of cases) {
    const draft = base();
    draft.startDate = '2025-03-10';
    change(draft);
    assert.equal(refusal(`validateOnboardingStep(validateOnboardingDraft(__draft), ${step})`, draft), expected, name);
  }
});

test('quick start moves between its own steps and stays at its ends', () => {
  const move = (step, quickStart, dir) => run(`onboardingStepAfter({ step: ${step}, quickStart: ${quickStart} }, ${dir})`);
  assert.equal(move(2, true, -1), 0);
  assert.equal(move(0, true, -1), 0);
  assert.equal(move(4, true, 1), 6);
  assert.equal(move(6, true, 1), 6);
  assert.equal(move(0, false, 1), 1);
  assert.equal(move(6, false, 1), 6);
  ctx.context.__draft = Object.assign(base(), { quickStart: true, step: 0 });
  run(`onboardingDraft = __draft; moveOnboarding('next', null);`);
  assert.equal(run('onboardingDraft.quickStart'), false);
  assert.equal(run('onboardingDraft.step'), 1);
  run('onboardingDraft = null;');
});

test('the first document from a full draft', () => {
  const draft = base();
  draft.startDate = '2025-03-10';
  draft.balance = '250,00';
  draft.income = [row({ id: 'u-sal', name: ' Salaris ', amount: '2500', date: '2025-03-25', role: 'salary', category: 'Bijbaan' })];
  draft.expense = [row({ id: 'u-huur', name: 'Huur', amount: '900', date: '2025-04-01', role: 'rent' }), row({ id: 'u-en', name: 'Energie', amount: '120', frequency: 'weekly' })];
  draft.debts = [row({ id: 'u-d', name: 'Lening', amount: '1000', installment: '0', date: '' })];
  ctx.context.__draft = draft;
  const doc = run(`buildOnboardingState(state, __draft, 'Sam')`);
  assert.equal(doc.settings.householdName, 'Sam');
  assert.equal(doc.settings.planStart, '2025-03');
  assert.equal(doc.settings.sourceRoles.salary, 'u-sal');
  assert.equal(doc.settings.sourceRoles.rent, 'u-huur');
  assert.equal(doc.settings.fuelTiming, 'salary');
  assert.deepEqual([...doc.settings.incomeCategories], ['Bijbaan']);
  const salary = doc.recurring[0];
  assert.deepEqual([salary.name, salary.day, salary.startDate, salary.amount], ['Salaris', 25, '2025-03-25', 250000]);
  assert.equal(doc.recurring[2].timing, 'exact');
  assert.deepEqual([doc.debts[0].day, doc.debts[0].startDate], [1, '2025-03-10']);
  ctx.context.__doc = Object.assign(run('Finance.clone(state)'), { recurring: [salary] });
  assert.equal(refusal(`buildOnboardingState(__doc, __draft, 'Sam')`, draft),
    'Er staan al financiële gegevens in deze administratie. Gebruik de gewone pagina’s om deze veilig te wijzigen.');
});

test('the review lists each row with its amount and frequency, and the closing counts read one in the singular', () => {
  const draft = Object.assign(base(), { step: 6, startDate: '2025-03-10', balance: '1.240,00',
    income: [row({ id: 'u-sal', name: 'Salaris', amount: '2.850,00', date: '2025-03-24' })],
    expense: [row({ id: 'u-huur', name: 'Huur', amount: '1.150,00', date: '2025-04-01', role: 'rent' })],
    debts: [row({ id: 'u-auto', name: 'Autolening', amount: '4.200,00', installment: '180,00', date: '2025-04-01' }),
      row({ id: 'u-oom', name: 'Oom Kees', amount: '300,00', installment: '0', date: '' })] });
  ctx.context.__draft = draft;
  const lines = run('onboardingReview(__draft)').match(/<li>[^<]*<\/li>/g).map((li) => li.slice(4, -5).replace(/&nbsp;|\u00a0/g, ' '));
  assert.deepEqual(lines, [
    '€ 1.240,00 op 10 maart 2025',
    'Geen losse leefgeldpotjes gekozen.',
    'Salaris: € 2.850,00 · Iedere maand',
    'Huur: € 1.150,00 · Iedere maand',
    'Autolening: € 4.200,00 openstaand',
    'Oom Kees: € 300,00 openstaand',
  ]);
  const counts = (doc) => { ctx.context.__doc = doc; return run('onboardingDoneMarkup(__doc)').match(/<p>([^<]*)<\/p>/)[1].replace(/\u00a0/g, ' '); };
  const one = (kind) => ({ kind, amount: 100 });
  assert.equal(counts({ recurring: [one('income'), one('expense')], debts: [{ balance: 420000 }] }),
    '1 inkomstenbron · 1 vaste last · € 4.200,00 openstaande schulden');
  assert.equal(counts({ recurring: [one('income'), one('income'), one('expense'), one('expense'), one('expense')], debts: [] }),
    '2 inkomstenbronnen · 3 vaste lasten');
  assert.equal(counts({ recurring: [], debts: [] }), '0 inkomstenbronnen · 0 vaste lasten');
});

test('a click on "Verder" right after typing a wrong amount shows its sentence and keeps it', () => {
  const page = makeContext();
  const timers = [];
  page.context.setTimeout = (fn) => { timers.push(fn); return timers.length; };
  page.context.clearTimeout = (id) => { if (id) timers[id - 1] = null; };
  const line = { textContent: '' };
  page.context.document.getElementById = (id) => (id === 'onboarding-error' ? line : null);
  page.context.__draft = Object.assign(base(), { step: 1, facilities: Object.assign(base().facilities, { groceries: true }) });
  page.run('onboardingDraft = __draft; onboardingBusy = false;');
  // The last keystroke of "-100" schedules the draft's save; the click comes before it runs.
  page.run('onboardingDraft.budgets.groceriesWeekly = "-100"; scheduleOnboardingDraft();');
  const next = { getAttribute: (k) => (k === 'data-onboarding-action' ? 'next' : null) };
  page.run('onOnboardingClick')({ target: { closest: () => next }, preventDefault() {} });
  for (const fn of timers.splice(0)) if (fn) fn();
  assert.equal(line.textContent, 'Vul een geldig bedrag in bij Boodschappen.');
  assert.equal(page.run('onboardingDraft.step'), 1, 'the wizard stays on the pots step');
  assert.equal(JSON.parse(page.storage.get('tessaryn.onboarding.draft.v1')).budgets.groceriesWeekly, '-100', 'what was typed is kept');
});

test('choosing an income name in the wizard reaches the draft whatever control runs first', () => {
  ctx.context.__draft = Object.assign(base(), { step: 3, income: [row({ id: 'u-inc', name: '' })] });
  run('onboardingDraft = __draft');
  // The select and its text box as the shared control draws them; the text box is still empty.
  const make = (value) => {
    const input = { value: '', hasAttribute: () => false };
    const holder = { getAttribute: (k) => ({ 'data-ob-list': 'income', 'data-ob-id': 'u-inc' })[k], querySelector: () => input };
    const select = {
      type: 'select-one', value, hasAttribute: (k) => k === 'data-income-name-select', getAttribute: () => null,
      closest: () => holder,
    };
    return { select, input };
  };
  const cases = [['Salaris', 'Salaris'], ['Uitkering', 'Uitkering'], ['__custom__', '']];
  for (const [value, name] of cases) {
    const { select } = make(value);
    assert.equal(run('applyOnboardingInput')(select, 'change'), 'now');
    assert.equal(run('onboardingDraft.income[0].name'), name, value);
  }
  run('onboardingDraft = null');
});

// The finish on a page of its own: a small element table stands in for the document.
function finishingPage() {
  const page = makeContext();
  const elements = new Map();
  const element = (id) => ({ id, innerHTML: '', hidden: false, textContent: '', value: 0, addEventListener() {}, focus() {} });
  page.context.document.getElementById = (id) => {
    if (!elements.has(id) && ['onboarding-error', 'onboarding-progress-bar', 'onboarding-progress-text', 'onboarding-title'].includes(id)) elements.set(id, element(id));
    return elements.get(id) || null;
  };
  page.context.document.createElement = () => element('');
  page.context.document.body = { appendChild: (el) => elements.set(el.id, el) };
  page.context.document.documentElement.classList = { add() {}, remove() {} };
  page.context.withPreviewState = (fn) => fn();
  page.context.refreshLiquidity = () => {};
  page.context.liquidityRunCache = null;
  page.context.toast = () => {};
  page.context.requestAnimationFrame = (fn) => setImmediate(fn);
  const draft = Object.assign(base(), { step: 6, startDate: '2025-03-10', balance: '250,00',
    income: [row({ id: 'u-sal', name: 'Salaris', amount: '2500', date: '2025-03-25' })] });
  page.storage.set('tessaryn.onboarding.draft.v1', JSON.stringify(draft));
  page.context.__draft = draft;
  page.run('onboardingDraft = __draft; onboardingBusy = false; onboardingSavedDoc = null;');
  return { page, elements };
}

test('finishing: a problem after the save is reported as a saved administration, and a retry builds nothing twice', async (t) => {
  await t.test('the overview fails to draw after the save', async () => {
    const { page, elements } = finishingPage();
    page.context.render = () => { throw new Error('tekenen mislukt'); };
    await page.run('finishOnboarding()');
    assert.match(elements.get('onboarding-root').innerHTML, /Je overzicht staat klaar\./);
    assert.equal(elements.get('onboarding-error').textContent, 'Je administratie is bewaard, maar je overzicht kon nog niet worden bijgewerkt. Herlaad de pagina om het te zien.');
    assert.equal(page.storage.has('tessaryn.onboarding.draft.v1'), false, 'the draft is removed');
    assert.equal(page.run('state.recurring.length'), 1);
    assert.equal(page.run('onboardingBusy'), false);
  });
  await t.test('removing the draft fails: the saved administration still stands', async () => {
    const { page, elements } = finishingPage();
    page.context.render = () => {};
    let toasts = 0;
    page.context.toast = () => { toasts += 1; };
    const storage = page.context.ZantDesktop.storage;
    const realRemove = storage.removeItem;
    storage.removeItem = () => { throw new Error('schijf vol'); };
    await page.run('finishOnboarding()');
    storage.removeItem = realRemove;
    assert.match(elements.get('onboarding-root').innerHTML, /Je overzicht staat klaar\./);
    assert.equal(toasts, 1);
    assert.equal(page.run('state.settings.setupComplete'), true);
  });
  await t.test('a retry after the save continues after it instead of refusing the filled administration', async () => {
    const { page, elements } = finishingPage();
    page.context.render = () => {};
    // The save went through; the page was closed before it could show it. The retry must not
    // build a second first document on top of the stored one.
    page.run('onboardingSavedDoc = Store.validate(buildOnboardingState(state, onboardingDraft, ""))');
    page.run('state = Finance.clone(onboardingSavedDoc)');
    await page.run('finishOnboarding()');
    assert.match(elements.get('onboarding-root').innerHTML, /Je overzicht staat klaar\./);
    assert.doesNotMatch((elements.get('onboarding-error') || { textContent: '' }).textContent, /Er staan al financiële gegevens/);
    assert.equal(page.run('onboardingSavedDoc'), null);
  });
});

// The wizard drawn in a small document, driven as a person would: a name chosen from the list, an
// own category typed into a row, and an update asked for while the wizard is open.
function wizardPage({ canWrite = true } = {}) {
  const { makeDom, FormData, Event } = require('./fixtures/mini-dom.js');
  const { window, document } = makeDom('<main id="page"></main><dialog id="modal"><div id="modal-body"></div></dialog><div id="toast"></div>');
  const storage = new Map();
  const timers = [];
  window.ZantDesktop = {
    canWrite, isNative: true, flush: () => Promise.resolve(),
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, String(v)), removeItem: (k) => storage.delete(k) },
  };
  const p = scriptedPage({
    engines: [...ENGINES, 'provider-catalog.js'], app: APP, today: TODAY, document, window,
    globals: {
      FormData, Promise,
      setTimeout: (fn, ms) => timers.push({ fn, ms }),
      clearTimeout: (id) => { if (timers[id - 1]) timers[id - 1].fn = null; },
    },
  });
  p.run("state = Store.validate(Finance.seed()); installHandlers();");
  const draft = Object.assign(base(), { step: 3, income: [row({ id: 'u-one', name: '' }), row({ id: 'u-two', name: '', category: 'Alimentatie' })] });
  storage.set('tessaryn.onboarding.draft.v1', JSON.stringify(draft));
  assert.equal(p.run('openOnboarding()'), true);
  const rowEl = (id) => document.querySelector(`#onboarding-root [data-ob-id="${id}"]`);
  return {
    ...p, document, storage, window,
    rowEl,
    draft: () => JSON.parse(JSON.stringify(p.run('onboardingDraft'))),
    stored: () => JSON.parse(storage.get('tessaryn.onboarding.draft.v1')),
    runTimers: () => { for (const t of timers.splice(0)) if (t.fn) t.fn(); },
    choose: (el, value) => { el.value = value; document._dispatch(el, new Event('change', { bubbles: true })); },
    typeIn: (el, value) => { el.value = value; document._dispatch(el, new Event('input', { bubbles: true })); },
    fire: (type) => {
      const event = new Event(type, { cancelable: true, detail: { reason: '' } });
      window.dispatchEvent(event);
      return event;
    },
  };
}

test('the wizard suggests and adds income categories', async (t) => {
  await t.test('a standard income name suggests its category for a row without one', () => {
    const p = wizardPage();
    const cases = [['u-one', 'Studiefinanciering', 'Overige inkomsten'], ['u-one', 'Pensioen', 'Overige inkomsten'], ['u-two', 'Salaris', 'Alimentatie']];
    for (const [id, name, category] of cases) {
      p.choose(p.rowEl(id).querySelector('[data-income-name-select]'), name);
      const draftRow = p.draft().income.find((r) => r.id === id);
      assert.equal(draftRow.name, name, `${id} ${name}`);
      assert.equal(draftRow.category, category, `${id} ${name}: a category once chosen stays`);
      assert.equal(p.rowEl(id).querySelector('[data-income-category-select]').value, category);
    }
    const fresh = wizardPage();
    fresh.choose(fresh.rowEl('u-one').querySelector('[data-income-name-select]'), 'Toeslagen');
    assert.equal(fresh.stored().income[0].category, 'Toeslagen', 'the suggestion is stored with the name');
  });

  await t.test('an own category reaches every row at once, is chosen for its row and saved shortly after', () => {
    const p = wizardPage();
    const holder = p.rowEl('u-one');
    p.typeIn(holder.querySelector('[data-income-category-new]'), '  Kostgeld  ');
    holder.querySelector('[data-income-category-add]').click();
    assert.equal(holder.querySelector('[data-income-category-select]').value, 'Kostgeld');
    assert.equal(holder.querySelector('[data-income-category-new]').value, '');
    const other = p.rowEl('u-two').querySelector('[data-income-category-select]');
    assert.ok(other.options.some((o) => o.value === 'Kostgeld'), 'the other row offers it without a redraw');
    assert.equal(other.value, 'Alimentatie', 'and keeps its own choice');
    assert.deepEqual(p.draft().incomeCategories, ['Kostgeld']);
    assert.equal(p.draft().income[0].category, 'Kostgeld');
    assert.deepEqual(p.stored().incomeCategories, [], 'not stored on the spot');
    p.runTimers();
    assert.deepEqual(p.stored().incomeCategories, ['Kostgeld']);
    // A name the list already holds is chosen, not added again.
    p.typeIn(p.rowEl('u-two').querySelector('[data-income-category-new]'), 'kostgeld');
    p.rowEl('u-two').querySelector('[data-income-category-add]').click();
    assert.equal(p.draft().income[1].category, 'Kostgeld');
    assert.deepEqual(p.draft().incomeCategories, ['Kostgeld']);
  });

  await t.test('a 101st own category is refused with its sentence and nothing changes', () => {
    const p = wizardPage();
    p.run("onboardingDraft.incomeCategories = Array.from({ length: 100 }, (_, i) => 'Eigen ' + i)");
    const before = p.draft();
    const holder = p.rowEl('u-one');
    const input = holder.querySelector('[data-income-category-new]');
    p.typeIn(input, 'Nog een');
    holder.querySelector('[data-income-category-add]').click();
    const sentence = 'Je kunt maximaal 100 eigen inkomenscategorieën bewaren.';
    assert.equal(input.validationMessage, sentence);
    assert.equal(p.document.getElementById('onboarding-error').textContent, sentence);
    assert.deepEqual(p.draft(), before);
    assert.ok(!p.rowEl('u-two').querySelector('[data-income-category-select]').options.some((o) => o.value === 'Nog een'));
    // One that is already there is still chosen.
    p.typeIn(input, 'Eigen 7');
    holder.querySelector('[data-income-category-add]').click();
    assert.equal(p.draft().income[0].category, 'Eigen 7');
  });
});

test('an update asked for while the wizard is open', async (t) => {
  const cases = [
    ['while the plan is built', { busy: true }, true, 'Wacht tot het plan is berekend.'],
    ['when the draft cannot be stored', { canWrite: false }, true, 'Je concept kon niet worden bewaard. Rond de inrichting eerst af of bewaar je gegevens.'],
    ['otherwise the draft is stored first', {}, false, ''],
  ];
  for (const [name, setup, prevented, reason] of cases) {
    await t.test(name, () => {
      const p = wizardPage();
      p.typeIn(p.rowEl('u-one').querySelector('[data-ob-field="amount"]'), '123,00');
      if (setup.busy) p.run('onboardingBusy = true');
      if (setup.canWrite === false) p.window.ZantDesktop.canWrite = false;
      const event = p.fire('tessaryn:before-update');
      assert.equal(event.defaultPrevented, prevented);
      assert.equal(event.detail.reason, reason);
      if (!prevented) assert.equal(p.stored().income[0].amount, '123,00');
    });
  }
});
