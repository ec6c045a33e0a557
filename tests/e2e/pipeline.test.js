'use strict';
// The cash position and the plan review in the real program, as a person would use them: enter a
// balance through its dialog, see the forecast figures on the plan page, see the banner of the
// changed plan, accept it, enter another balance, and find everything accepted after a restart.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchApp, createAccount, unlockWithPin, waitFor, startXvfb, makeHome } = require('./harness.js');

const MAIN = 'zantorilek.public.proef.v1';
const APPLIED = 'Nieuw betaalplan toegepast in Alle betalingen, Overzicht en Aflossingsplan.';

const pageText = (page) => page.evaluate(() => document.getElementById('page').textContent);
const freeFigure = async (page) => {
  const match = /Nu is (.+?) vrij beschikbaar/.exec(await pageText(page));
  return match ? match[1] : null;
};

async function openPlan(page) {
  await page.click('#nav a[href="#plan"]');
  await waitFor(() => page.evaluate(() => document.getElementById('page').dataset.view === 'plan'), { what: 'the plan page' });
}

// The cash dialog opens where the page offers it: the current page, else the overview's "Saldo bijwerken".
// Answers the view to return to.
async function openCashDialog(page) {
  const back = await page.evaluate(() => document.getElementById('page').dataset.view);
  if (!(await page.$('#page [data-action="cash-snapshot"]'))) {
    await page.click('#nav a[href="#overzicht"]');
    await page.waitForSelector('#page [data-action="cash-snapshot"]');
  }
  await page.click('#page [data-action="cash-snapshot"]');
  await page.waitForSelector('form[data-form="cash-snapshot"]');
  return back;
}

async function enterBalance(page, app, balance, shot) {
  const back = await openCashDialog(page);
  await page.click('#f-balance', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#f-balance', balance);
  if (shot) await app.screenshot(shot);
  await page.click('form[data-form="cash-snapshot"] button[type="submit"]');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open), { what: 'the dialog to close' });
  if (back === 'plan') await openPlan(page);
}

async function acceptReview(page, app, shot) {
  await page.waitForSelector('#page .plan-review-banner [data-plan-review-action="review"]');
  await page.click('#page .plan-review-banner [data-plan-review-action="review"]');
  await waitFor(() => page.evaluate(() => document.getElementById('modal-body').innerText.includes('Nieuw betaalplan beoordelen')),
    { what: 'the review dialog' });
  if (shot) await app.screenshot(shot);
  await page.click('[data-plan-review-action="accept"]');
  await waitFor(() => page.evaluate((text) => document.getElementById('toast').textContent === text, APPLIED), { what: 'the acceptance' });
}

test('a cash position and an accepted plan review survive a restart', async (t) => {
  const ctx = makeHome();
  const xvfb = await startXvfb();
  t.after(() => {
    xvfb.proc.kill('SIGTERM');
    fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  let app = await launchApp({ ctx, xvfb });
  let { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Visser' }), 'open');

  await openPlan(page);
  assert.equal(await freeFigure(page), null, 'without a balance the forecast shows no figures');
  assert.equal(await page.$('.plan-review-banner'), null);

  // The first balance is entered by hand; it changes the plan facts, so a review is staged.
  await enterBalance(page, app, '1500,00', 'pipeline-cash-dialog');
  await waitFor(() => page.$('#page .plan-review-banner'), { what: 'the review banner' });
  let text = await pageText(page);
  assert.ok(text.includes('Je betaalplan heeft een nieuw voorstel'));
  assert.ok(text.includes('Je banksaldo of bankbetalingen zijn bijgewerkt. Controleer het aangepaste betaalvoorstel.'));
  assert.ok(text.includes('Eerst controleren, dan toepassen'), 'the plan page waits for the approval');
  await app.screenshot('pipeline-pending-plan');
  // The banner is on the overview too.
  await page.click('#nav a[href="#overzicht"]');
  await waitFor(() => page.$('#page .plan-review-banner'), { what: 'the banner on the overview' });
  await openPlan(page);

  await acceptReview(page, app, 'pipeline-review-dialog');
  await waitFor(async () => (await freeFigure(page)) !== null, { what: 'the forecast figures' });
  const first = await freeFigure(page);
  assert.equal(first, await page.evaluate(() => money(liquidityForecast.freeNow)));
  assert.ok(first.includes('1.500,00'), first);
  assert.equal(await page.$('.plan-review-banner'), null, 'accepted: no banner');
  await app.screenshot('pipeline-plan-after-accept');

  // The dialog now starts from the forecast; a new balance changes the figures once accepted.
  const back = await openCashDialog(page);
  assert.equal(await page.$eval('#f-balance', (el) => el.value), '1500,00');
  await page.click('form[data-form="cash-snapshot"] [data-action="close"]');
  if (back === 'plan') await openPlan(page);
  await enterBalance(page, app, '900,00');
  await acceptReview(page, app);
  await waitFor(async () => (await freeFigure(page)) !== first, { what: 'the figures to change' });
  const second = await freeFigure(page);
  assert.ok(second.includes('900,00'), second);
  await app.screenshot('pipeline-plan-changed');

  await page.evaluate(() => window.ZantDesktop.flush());
  assert.equal(await app.terminate(), 0, app.log());
  app.browser.disconnect();
  app = await launchApp({ ctx, xvfb });
  t.after(() => app.close());
  page = app.page;
  assert.equal(await unlockWithPin(page, 'Familie Visser'), 'open');
  await openPlan(page);
  await waitFor(async () => (await freeFigure(page)) !== null, { what: 'the figures after the restart' });
  assert.equal(await freeFigure(page), second);
  assert.equal(await page.$('.plan-review-banner'), null, 'the acceptance was kept');
  const stored = JSON.parse(await page.evaluate((key) => ZantDesktop.storage.getItem(key), MAIN));
  assert.equal(stored.settings.paymentPlanReview.pending, null);
  assert.ok(stored.settings.paymentPlanReview.lastAccepted, 'the acceptance is stored');
  assert.equal(stored.settings.cashSnapshot.balance, 90000);
  for (const key of ['payoffProjection', 'liquidityExtraLimits', 'extraPaymentSlots']) assert.equal(key in stored.settings, false, key);
  await app.screenshot('pipeline-after-restart');
});
