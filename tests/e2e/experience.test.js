'use strict';
// The tip strip on the overview, the tips and celebration settings, and the golden celebration
// after registering a real repayment, in the real program.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const KEY = 'zantorilek.public.proef.experience.v1';
const pageText = (page) => page.$eval('#page', (el) => el.innerText);

async function openRoute(page, route) {
  await page.evaluate((r) => { window.location.hash = '#' + r; }, route);
  await waitFor(() => page.$eval('#page', (el, r) => el.dataset.view === r, route), { what: 'the page ' + route });
}

async function closeDialog(page) {
  await page.evaluate(() => { const d = document.getElementById('modal'); if (d && d.open) d.close(); });
}

test('tips, the experience settings and a payment celebration', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Bakker' }), 'open');
  await closeDialog(page);

  // The overview: the strip right under the title, with a tip of the list.
  await openRoute(page, 'overzicht');
  await page.waitForSelector('#page #tessaryn-tip-strip');
  const strip = await page.$eval('#tessaryn-tip-strip', (el) => ({
    label: el.getAttribute('aria-label'),
    afterHead: el.previousElementSibling && el.previousElementSibling.classList.contains('page-head'),
    category: el.querySelector('.tip-category').textContent,
    position: el.querySelector('.tip-position').textContent,
    text: el.querySelector('.tip-text').textContent,
    note: el.querySelector('.tip-note').textContent,
  }));
  assert.equal(strip.label, 'Een kleine tip voor vandaag');
  assert.ok(strip.afterHead, 'the strip sits right under the title');
  assert.match(strip.position, /^\d{1,3} \/ 300$/);
  assert.equal(strip.note, 'Elke 20 seconden een nieuw idee.');
  const listed = await page.evaluate((p) => {
    const tip = TessarynTips[Number(p.split(' ')[0]) - 1];
    return tip && { category: tip.category, text: tip.text };
  }, strip.position);
  assert.deepEqual(listed, { category: strip.category, text: strip.text }, 'the strip shows the tip of its position');
  await app.screenshot('experience-overview-tip');

  // The settings page: choose the soft fireworks; the record is stored through the host.
  await openRoute(page, 'instellingen');
  await page.waitForSelector('#experience-settings');
  const panel = await page.$eval('#experience-settings', (el) => el.innerText);
  for (const text of ['Een beetje extra motivatie', 'Tips op je overzicht', 'Tips tonen', 'Na een betaling afvinken',
    'Geen animatie', 'Gouden confetti', 'Zacht vuurwerk', 'Slingers',
    'Je voorkeuren blijven lokaal en zijn apart van je financiële gegevens bewaard.']) {
    assert.ok(panel.includes(text), 'the panel shows ' + text);
  }
  await page.$eval('#experience-settings', (el) => { el.scrollIntoView({ block: 'start' }); window.scrollBy(0, -96); });
  await page.click('#experience-settings input[value="fireworks"] + .experience-symbol');
  await waitFor(() => page.$eval('#experience-status', (el) => el.textContent === 'Je voorkeuren zijn op deze computer bewaard.'),
    { what: 'the saved status' });
  await page.evaluate(() => window.ZantDesktop.flush());
  const stored = await page.evaluate((key) => JSON.parse(window.ZantDesktop.storage.getItem(key)), KEY);
  assert.equal(stored.celebration, 'fireworks');
  assert.equal(stored.tipsVisible, true);
  assert.match(stored.tipId, /^tip-\d{3}$/);
  assert.ok(await page.$eval('#experience-settings .experience-choice.selected input', (el) => el.value === 'fireworks'));
  await app.screenshot('experience-settings');

  // A debt, then one real extra repayment: the commit cycle celebrates it once.
  await openRoute(page, 'schulden');
  await page.click('[data-action="add"]');
  await page.waitForSelector('#modal-body [data-action="add-debt"]');
  await page.click('#modal-body [data-action="add-debt"]');
  await page.waitForSelector('#modal-body form[data-form="debt"]');
  for (const [name, value] of [['name', 'Energieleverancier'], ['balance', '600,00'], ['installment', '50,00'], ['day', '28']]) {
    await page.$eval(`#modal-body [name="${name}"]`, (el) => { el.value = ''; });
    await page.type(`#modal-body [name="${name}"]`, value);
  }
  await page.click('#modal-body button[type="submit"]');
  await waitFor(async () => (await pageText(page)).includes('Energieleverancier'), { what: 'the debt on its page' });
  await closeDialog(page);
  const reduced = await page.evaluate(() => window.matchMedia('(prefers-reduced-motion: reduce)').matches);

  await page.click('#page [data-action="debt-payment"]');
  await page.waitForSelector('#modal-body form[data-form="debt-payment"]');
  await page.type('#modal-body #f-amount', '25,00');
  await page.click('#modal-body form[data-form="debt-payment"] button[type="submit"]');
  if (reduced) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await page.$('#payment-celebration'), null, 'no animation with reduced motion');
    t.diagnostic('the display asks for reduced motion: no celebration shown');
    return;
  }
  await page.waitForSelector('#payment-celebration', { timeout: 5000 });
  const layer = await page.$eval('#payment-celebration', (el) => ({
    className: el.className, hidden: el.getAttribute('aria-hidden'),
    particles: el.querySelectorAll('.payment-celebration-particle').length,
    badge: el.querySelector('.payment-celebration-badge').innerText,
    clicksThrough: getComputedStyle(el).pointerEvents === 'none',
  }));
  assert.equal(layer.className, 'payment-celebration celebration-fireworks');
  assert.equal(layer.hidden, 'true');
  assert.equal(layer.particles, 44);
  assert.match(layer.badge, /Betaling geregistreerd\s+Weer een stap afgerond\./);
  assert.ok(layer.clicksThrough);
  await new Promise((resolve) => setTimeout(resolve, 700));
  await app.screenshot('experience-celebration');
  const payments = await page.evaluate(() => state.payments.filter((p) => p.debtId).length);
  assert.equal(payments, 1, 'one repayment registered');
  await waitFor(async () => (await page.$('#payment-celebration')) === null, { what: 'the celebration to end', timeout: 5000 });

  // Tips switched off: the overview has no strip.
  await openRoute(page, 'instellingen');
  await page.waitForSelector('#experience-settings');
  await page.$eval('#experience-settings', (el) => el.scrollIntoView({ block: 'start' }));
  await page.click('#experience-settings .experience-switch');
  await waitFor(() => page.evaluate((key) => JSON.parse(window.ZantDesktop.storage.getItem(key)).tipsVisible === false, KEY),
    { what: 'tips switched off' });
  await openRoute(page, 'overzicht');
  assert.equal(await page.$('#tessaryn-tip-strip'), null, 'no strip with tips switched off');
});
