'use strict';
// A household with one debt opens its repayment plan, reads the figures and follows a public
// information link: the host gets the address and the program itself stays on the plan.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, waitFor, startXvfb, makeHome } = require('./harness.js');

const pageText = (page) => page.$eval('#page', (el) => el.innerText);

test('the repayment plan page and its information links', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  const app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  assert.equal(await createAccount(app.page, { name: 'Familie Jansen' }), 'open');
  const { page } = app;
  await page.evaluate(() => { const d = document.getElementById('modal'); if (d && d.open) d.close(); });

  await page.evaluate(() => { window.location.hash = '#schulden'; });
  await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'schulden'), { what: 'the debts page' });
  await page.click('[data-action="add"]');
  await page.waitForSelector('#modal-body [data-action="add-debt"]');
  await page.click('#modal-body [data-action="add-debt"]');
  await page.waitForSelector('#modal-body form[data-form="debt"]');
  for (const [name, value] of [['name', 'Belastingdienst'], ['balance', '1200,00'], ['installment', '100,00'], ['day', '28']]) {
    await page.$eval(`#modal-body [name="${name}"]`, (el) => { el.value = ''; });
    await page.type(`#modal-body [name="${name}"]`, value);
  }
  await page.click('#modal-body button[type="submit"]');
  await waitFor(async () => (await pageText(page)).includes('Belastingdienst'), { what: 'the debt on its page' });

  await page.evaluate(() => { window.location.hash = '#plan'; });
  await waitFor(() => page.$eval('#page', (el) => el.dataset.view === 'plan'), { what: 'the plan page' });
  await page.waitForSelector('#page .plan-figures');
  const text = await pageText(page);
  assert.match(text, /Een haalbaar aflossingsplan\./);
  assert.match(text, /Eerst de basis, dan extra aflossen/);
  assert.match(text, /Beginstand van het plan\s+€\s1\.200,00/);
  assert.match(text, /Termijnen nog gepland\s+€\s100,00/);
  assert.match(text, /Zo is de eerste maand opgebouwd/);
  assert.match(text, /Maandtotalen/);
  assert.match(text, /Dit blijft een voorstel/);
  await app.screenshot('plan-page');

  const before = page.url();
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await page.$eval('#page [data-action="plan-info-link"][data-id="rijksoverheid"]', (el) => el.scrollIntoView());
  await page.click('#page [data-action="plan-info-link"][data-id="rijksoverheid"]');
  // Either the host hands the address to the browser (no toast) or it refuses with its own sentence.
  await new Promise((resolve) => setTimeout(resolve, 800));
  const after = await page.evaluate(() => ({ hash: window.location.hash, view: document.getElementById('page').dataset.view,
    toast: document.getElementById('toast').textContent }));
  assert.equal(page.url(), before);
  assert.equal(after.hash, '#plan');
  assert.equal(after.view, 'plan');
  assert.equal((await app.browser.pages()).filter((p) => !p.url().startsWith('tessaryn://app/')).length, 0, 'no page opened inside the program');
  await app.screenshot('plan-page-link');
  t.diagnostic(`host answer: ${after.toast || '(accepted)'}`);
});
