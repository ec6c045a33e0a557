'use strict';
// The first start as a new household lives it: the set-up wizard walked from the welcome to the
// finished plan, and a second set-up quit halfway that is found again after a restart.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

const wizardTitle = (page) => page.$eval('#onboarding-title', (el) => el.textContent).catch(() => '');
const wizardError = (page) => page.$eval('#onboarding-error', (el) => el.textContent).catch(() => '');

async function onStep(page, heading) {
  await waitFor(async () => (await wizardTitle(page)) === heading, { what: `the step "${heading}"` });
}

async function next(page, heading) {
  await page.click('[data-onboarding-action="next"]');
  await waitFor(async () => (await wizardTitle(page)) === heading || (await wizardError(page)) !== '', { what: `the step "${heading}"` });
  assert.equal(await wizardError(page), '', `no refusal before "${heading}"`);
}

// A date field filled the way the date picker does: value set, then input and change.
async function setDate(page, selector, value) {
  await page.$eval(selector, (el, v) => {
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

async function choose(page, selector, value) {
  await page.select(selector, value);
}

// Adds a row of a list step and answers the selector of its fieldset.
async function addRow(page, kind) {
  const before = await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els.length);
  await page.click(`[data-onboarding-action="add"][data-kind="${kind}"]`);
  await waitFor(async () => (await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els.length)) === before + 1, { what: `a new ${kind} row` });
  const id = await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els[els.length - 1].getAttribute('data-ob-id'));
  return `fieldset[data-ob-list="${kind}"][data-ob-id="${id}"]`;
}

async function fillCost(page, { name, amount, date, rent }) {
  const row = await addRow(page, 'expense');
  await page.type(`${row} [data-ob-field="name"]`, name);
  await page.type(`${row} [data-ob-field="amount"]`, amount);
  await setDate(page, `${row} [data-ob-field="date"]`, date);
  if (rent) await choose(page, `${row} [data-ob-field="role"]`, 'rent');
}

// The first of the next month, and a day in it, as ISO dates.
function nextMonthDay(day) {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() + 1, day, 12);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

test('a new household walks the whole wizard and lands on its forecast', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Bakker', keepOnboarding: true }), 'open');

  await onStep(page, 'Maak ruimte voor overzicht');
  assert.ok((await page.$eval('.onboarding-lead', (el) => el.textContent)).includes('Familie Bakker'));
  await app.screenshot('onboarding-welcome');

  await next(page, 'Kies je leefgeldpotjes');
  await page.click('[data-ob-facility="groceries"]');
  await page.waitForSelector('[data-ob-budget="groceriesWeekly"]');
  await page.type('[data-ob-budget="groceriesWeekly"]', '95,00');
  await app.screenshot('onboarding-pots');
  await next(page, 'Waar beginnen we?');
  await page.type('#ob-balance', '1.850,00');
  await app.screenshot('onboarding-balance');
  await next(page, 'Wat komt er binnen?');

  const salary = await addRow(page, 'income');
  await choose(page, `${salary} [data-income-name-select]`, 'Salaris');
  await page.type(`${salary} [data-ob-field="amount"]`, '2.650,00');
  await setDate(page, `${salary} [data-ob-field="date"]`, nextMonthDay(24));
  await choose(page, `${salary} [data-ob-field="role"]`, 'salary');
  await app.screenshot('onboarding-income');
  await next(page, 'Wat betaal je regelmatig?');

  await fillCost(page, { name: 'Woonstichting huur', amount: '925,00', date: nextMonthDay(1), rent: true });
  await fillCost(page, { name: 'Energie', amount: '135,00', date: nextMonthDay(5) });
  await fillCost(page, { name: 'Zorgverzekering', amount: '142,50', date: nextMonthDay(1) });
  await app.screenshot('onboarding-costs');
  await next(page, 'Welke schulden lopen er?');

  const debt = await addRow(page, 'debts');
  await page.type(`${debt} [data-ob-field="name"]`, 'Creditcard');
  await page.type(`${debt} [data-ob-field="amount"]`, '1.200,00');
  // The term starts at 0; a person selects it and types over it.
  await page.click(`${debt} [data-ob-field="installment"]`, { clickCount: 3 });
  await page.type(`${debt} [data-ob-field="installment"]`, '100,00');
  await setDate(page, `${debt} [data-ob-field="date"]`, nextMonthDay(15));
  await next(page, 'Alles op een rij');
  const review = (await page.$eval('.onboarding-body', (el) => el.innerText)).replace(/\u00a0/g, ' ');
  for (const line of ['€ 1.850,00', 'Boodschappen: € 95,00 per week', 'Salaris: € 2.650,00', 'Woonstichting huur: € 925,00', 'Energie: € 135,00', 'Creditcard: € 1.200,00 openstaand']) {
    assert.ok(review.includes(line), `the review shows ${line}`);
  }
  await app.screenshot('onboarding-review');

  await page.click('[data-onboarding-action="finish"]');
  await waitFor(async () => (await wizardTitle(page)) === 'Je overzicht staat klaar.', { timeout: 30000, what: 'the finished set-up' });
  assert.ok((await page.$eval('.onboarding-done', (el) => el.innerText)).includes('1 inkomstenbron · 3 vaste lasten'));
  await app.screenshot('onboarding-done');

  const doc = await page.evaluate(() => ({
    setup: state.settings.setupComplete, recurring: state.recurring.map((r) => [r.name, r.kind, r.amount]),
    debts: state.debts.map((d) => [d.name, d.balance, d.installment]), roles: state.settings.sourceRoles || null,
  }));
  assert.equal(doc.setup, true);
  assert.deepEqual(doc.recurring.map((r) => r[0]).sort(), ['Energie', 'Salaris', 'Woonstichting huur', 'Zorgverzekering']);
  assert.deepEqual(doc.debts, [['Creditcard', 120000, 10000]]);

  await page.click('[data-onboarding-action="complete"]');
  await waitFor(async () => (await page.$('#onboarding-root .onboarding-dialog')) === null, { what: 'the wizard to close' });
  await page.click('#nav a[href="#overzicht"]');
  await waitFor(() => page.$('[data-dash-block="cash"]'), { what: 'the dashboard' });
  assert.equal(await page.evaluate(() => !!(liquidityForecast && liquidityForecast.known)), true, 'the forecast is known');
  const cash = await page.$eval('[data-dash-block="cash"]', (el) => el.innerText);
  assert.ok(!cash.includes('Saldo nog invullen'), 'the opening balance counts as the current cash');
  await app.screenshot('onboarding-dashboard');

  // The month review reads the new administration; the scenario planner compares without saving.
  await page.click('#nav a[href="#maandafsluiting"]');
  await waitFor(() => page.evaluate(() => document.getElementById('page').innerText.includes('Maandafsluiting & jaaragenda')), { what: 'the month review' });
  await app.screenshot('onboarding-month-review');
  const saved = await page.evaluate(() => JSON.stringify(state));
  await page.click('#nav a[href="#scenarios"]');
  await page.waitForSelector('form[data-scenario-form]');
  await setDate(page, 'form[data-scenario-form] [name="invoiceDate"]', nextMonthDay(10));
  await page.type('form[data-scenario-form] [name="invoiceAmount"]', '300,00');
  await page.click('form[data-scenario-form] button[type="submit"]');
  await waitFor(() => page.evaluate(() => document.querySelector('[data-scenario-results]').innerText.trim() !== ''
    || document.querySelector('form[data-scenario-form] .form-error').textContent !== ''), { what: 'the comparison' });
  assert.equal(await page.$eval('form[data-scenario-form] .form-error', (el) => el.textContent), '');
  await page.$eval('[data-scenario-results]', (el) => el.scrollIntoView());
  await app.screenshot('onboarding-scenario');
  assert.equal(await page.evaluate(() => JSON.stringify(state)), saved, 'a scenario changes nothing');

  // The set-up cannot be started a second time over a filled administration.
  assert.equal(await page.evaluate(() => openOnboarding()), false);
});

test('a set-up quit halfway is found again after a restart', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  let app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: 'Familie Visser', keepOnboarding: true }), 'open');
  await onStep(app.page, 'Maak ruimte voor overzicht');
  await app.page.click('[data-onboarding-action="quick-start"]');
  await onStep(app.page, 'Waar beginnen we?');
  assert.match(await app.page.$eval('.onboarding-head .page-eyebrow', (el) => el.textContent), /STAP 2 VAN 5/);
  await app.page.type('#ob-balance', '640,00');
  await next(app.page, 'Wat komt er binnen?');
  const row = await addRow(app.page, 'income');
  await choose(app.page, `${row} [data-income-name-select]`, 'Uitkering');
  await app.page.type(`${row} [data-ob-field="amount"]`, '1.320,00');
  // The draft is written a moment after the last keystroke; then the program is quit as the system does.
  await new Promise((r) => setTimeout(r, 600));
  await app.page.evaluate(() => window.ZantDesktop.flush());
  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();

  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await unlockWithPin(app.page, 'Familie Visser', undefined, { keepOnboarding: true }), 'open');
  await onStep(app.page, 'Wat komt er binnen?');
  assert.equal(await app.page.$eval('#ob-balance', (el) => el.value).catch(() => null), null, 'the wizard stands on the income step');
  assert.equal(await app.page.$eval(`fieldset[data-ob-list="income"] [data-ob-field="amount"]`, (el) => el.value), '1.320,00');
  assert.equal(await app.page.$eval(`fieldset[data-ob-list="income"] [data-income-name-select]`, (el) => el.value), 'Uitkering');
  await app.screenshot('onboarding-draft-again');
  // Back goes to the balance typed before the restart.
  await app.page.click('[data-onboarding-action="back"]');
  await onStep(app.page, 'Waar beginnen we?');
  assert.equal(await app.page.$eval('#ob-balance', (el) => el.value), '640,00');
});
