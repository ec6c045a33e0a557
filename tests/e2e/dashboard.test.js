'use strict';
// The start page of a filled administration: drawn without any policy violation, and a block hidden
// in the layout editor stays hidden after a restart.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

async function watchPolicy(page) {
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
}

test('the dashboard of a filled administration, and a hidden block after a restart', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });

  let app = await launchApp({ ctx, xvfb });
  assert.equal(await createAccount(app.page, { name: 'Familie Jansen' }), 'open');
  await watchPolicy(app.page);
  await app.page.evaluate(() => {
    const today = Finance.today();
    const month = today.slice(0, 7);
    state.baselineDate = month + '-01';
    state.settings.planStart = month;
    state.settings.setupComplete = true;
    state.settings.livingBudget = 40000;
    state.recurring.push(
      { id: 'salary', name: 'Salaris', notes: '', amount: 250000, kind: 'income', frequency: 'monthly', timing: 'exact', day: 25 },
      { id: 'rent', name: 'Huur <b>', notes: '', amount: 90000, kind: 'expense', frequency: 'monthly', timing: 'exact', day: 1 },
    );
    state.debts.push({ id: 'loan', name: 'Lening', notes: '', balance: 300000, installment: 10000, day: 15, timing: 'exact' });
    state.invoices.push({ id: 'dentist', name: 'Tandarts', notes: '', amount: 12000, dueDate: month + '-28', timing: 'exact' });
    state.settings.cashSnapshot = { date: today, balance: 180000, reservedRent: 0, rentMonth: month, includedPaymentIds: [], reservedLiving: 40000, reservedBills: [] };
    state = Store.validate(state);
    save();
    location.hash = '#overzicht';
    render();
  });
  await app.page.evaluate(() => window.ZantDesktop.flush());
  await waitFor(() => app.page.$('[data-dash-block="cash"]'), { what: 'the cash block' });
  for (const id of ['cash', 'today', 'budget', 'monthly', 'debts']) {
    assert.equal(await app.page.$eval(`[data-dash-block="${id}"]`, (el) => !el.hidden), true, `${id} is shown`);
  }
  assert.equal(await app.page.$eval('[data-dash-block="plan"]', (el) => el.hidden), true, 'plan is hidden by default');
  assert.equal(await app.page.$('b'), null, 'names are text');
  const shot = await app.screenshot('dashboard');
  assert.ok(fs.existsSync(shot || ''), 'screenshot kept');
  // The donut is revealed once scrolled into view, and its dash sizes reached the style object.
  await app.page.$eval('.fc-donut', (el) => el.scrollIntoView());
  await waitFor(() => app.page.$('.fc-donut.fc-ready'), { what: 'the revealed donut' });
  const dash = await app.page.$eval('.fc-arc', (el) => el.style.getPropertyValue('--fc-dash'));
  assert.ok(Number(dash) > 0, `dash ${dash}`);
  await app.screenshot('dashboard-donut');
  await app.page.evaluate(() => window.scrollTo(0, 0));

  // Hide the monthly block in the editor.
  await app.page.click('.dash-bar [data-action="dash-edit"]');
  await app.page.click('[data-dash-block="monthly"] [data-action="dash-hide"]');
  await app.page.click('.dash-bar [data-action="dash-edit"]');
  assert.equal(await app.page.$eval('[data-dash-block="monthly"]', (el) => el.hidden), true);
  await app.page.evaluate(() => window.ZantDesktop.flush());
  assert.deepEqual(await app.page.evaluate(() => window.__violations), []);

  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();
  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await unlockWithPin(app.page, 'Familie Jansen'), 'open');
  await waitFor(() => app.page.$('[data-dash-block="cash"]'), { what: 'the dashboard after the restart' });
  assert.equal(await app.page.$eval('[data-dash-block="monthly"]', (el) => el.hidden), true, 'still hidden after the restart');
  assert.equal(await app.page.$eval('[data-dash-block="cash"]', (el) => el.hidden), false);
});
