'use strict';
// A partial payment in the real program: registered through its dialog, seen on the payments
// workspace and the attention page, undone through the history, and the document as before.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const pageText = (page) => page.evaluate(() => document.getElementById('page').innerText);
const modalText = (page) => page.evaluate(() => document.getElementById('modal-body').innerText);
const modalOpen = (page) => page.evaluate(() => document.getElementById('modal').open);

async function openRoute(page, route) {
  await page.click(`#nav a[href="#${route}"]`);
  await waitFor(() => page.evaluate((r) => document.getElementById('page').dataset.view === r, route), { what: 'the page ' + route });
}

// The administration without the staged plan review and the save time, which every change renews.
const documentNow = (page) => page.evaluate(() => {
  const copy = JSON.parse(JSON.stringify(state));
  if (copy.settings) delete copy.settings.paymentPlanReview;
  delete copy.savedAt;
  return JSON.stringify(copy);
});

async function closeDialogs(page) {
  if (await modalOpen(page)) await page.click('#modal-body [data-action="close"]');
  await waitFor(async () => !(await modalOpen(page)), { what: 'the dialog to close' });
}

test('a partial payment is registered, shown and undone', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie de Vries' }), 'open');
  await closeDialogs(page);

  await openRoute(page, 'betalingen');
  await page.click('#page [data-action="add"]');
  await page.waitForSelector('#modal-body [data-action="add-invoice"]');
  await page.click('#modal-body [data-action="add-invoice"]');
  await page.waitForSelector('form[data-form="invoice"]');
  await page.type('form[data-form="invoice"] [name="name"]', 'Tandarts');
  await page.type('#f-amount', '100,00');
  await page.click('form[data-form="invoice"] button[type="submit"]');
  await waitFor(async () => !(await modalOpen(page)), { what: 'the bill to be saved' });
  const billId = await page.evaluate(() => 'invoice:' + state.invoices.find((i) => i.name === 'Tandarts').id);
  const before = await documentNow(page);

  // The bill's editor is one click away from its line.
  await page.click(`#page [data-action="edit-invoice"][data-id="${billId.slice(8)}"]`);
  await waitFor(async () => (await modalOpen(page)) && (await modalText(page)).includes('Rekening wijzigen'), { what: 'the bill editor' });
  await closeDialogs(page);

  const button = `#page [data-action="payment"][data-id="${billId}"]`;
  await page.waitForSelector(button);
  await page.click(button);
  await page.waitForSelector('form[data-form="partial-payment"]');
  assert.ok((await modalText(page)).includes('Betaling registreren of inplannen'));
  await page.click('form[data-form="partial-payment"] #f-amount', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('form[data-form="partial-payment"] #f-amount', '40,00');
  await app.screenshot('payments-partial-dialog');
  await page.click('form[data-form="partial-payment"] button[type="submit"]');
  await waitFor(async () => (await modalText(page)).includes('Nieuw betaalplan beoordelen'), { what: 'the plan review after registering' });
  // A payment really made and registered gets its small celebration.
  await waitFor(() => page.$('.payment-celebration-badge'), { what: 'the celebration of the registered payment' });
  await app.screenshot('payments-partial-review');
  await closeDialogs(page);

  const stored = await page.evaluate((id) => state.payments.filter((p) => p.eventId === id), billId);
  assert.equal(stored.length, 1);
  assert.match(stored[0].id, /^p-[0-9a-z]+-[0-9a-z]{7}$/);
  assert.deepEqual([stored[0].amount, stored[0].partial], [4000, true]);

  let text = await pageText(page);
  assert.ok(text.includes('Deels betaald'), 'the workspace shows the partial state');
  assert.ok(text.includes('Geregistreerd deelbedrag'), 'and the registration itself');
  await page.evaluate(() => document.querySelector('#page .pay-list').scrollIntoView());
  await app.screenshot('payments-workspace-partial');

  await openRoute(page, 'aandacht');
  text = await pageText(page);
  assert.ok(text.includes('Tandarts') && text.includes('Deels betaald'), 'the attention page lists the remainder');
  await app.screenshot('payments-attention-partial');
  // Without a confirmed balance the page says so and offers to check it; the month field picks the agenda month.
  assert.ok(text.includes('Je actuele betaalruimte is nog niet voldoende bekend.'));
  await app.screenshotSizes('payments-attention-unknown', () => page.evaluate(() => window.scrollTo(0, 0)));
  const month = await page.$eval('#attention-month', (el) => el.value);
  await page.$eval('#attention-month', (el, next) => { el.value = next; el.dispatchEvent(new Event('change', { bubbles: true })); },
    await page.evaluate((m) => Finance.shiftMonth(m, 1), month));
  await waitFor(() => page.evaluate((m) => selectedMonth === Finance.shiftMonth(m, 1), month), { what: 'the next agenda month' });
  assert.ok((await pageText(page)).includes('Tandarts'), 'an earlier open bill stays listed');
  await page.$eval('#attention-month', (el, back) => { el.value = back; el.dispatchEvent(new Event('change', { bubbles: true })); }, month);
  await waitFor(() => page.evaluate((m) => selectedMonth === m, month), { what: 'the agenda month back' });

  // A balance dated after today is refused in its dialog, and nothing changes.
  await page.click('#page .att-explain [data-action="cash-snapshot"]');
  await page.waitForSelector('form[data-form="cash-snapshot"]');
  await page.type('form[data-form="cash-snapshot"] #f-balance', '1250,00');
  await page.$eval('form[data-form="cash-snapshot"] #f-date', (el) => { el.value = Finance.shiftMonth(Finance.today().slice(0, 7), 1) + '-01'; });
  await page.click('form[data-form="cash-snapshot"] button[type="submit"]');
  await waitFor(() => page.$eval('form[data-form="cash-snapshot"] .form-error', (el) => el.textContent), { what: 'the refusal of a future balance' });
  assert.equal(await page.$eval('form[data-form="cash-snapshot"] .form-error', (el) => el.textContent), 'De datum van dit saldo mag niet na vandaag liggen.');
  await app.screenshotSizes('payments-cash-snapshot-future',
    () => page.$eval('form[data-form="cash-snapshot"] .form-error', (el) => el.scrollIntoView({ block: 'center' })));
  assert.equal(await page.evaluate(() => state.settings.cashSnapshot || null), null, 'no balance was stored');
  await closeDialogs(page);
  // Searching narrows the list in place and leaves the typing where it was.
  await page.type('#page [data-attention-field="search"]', 'garage');
  await waitFor(async () => (await pageText(page)).includes('Geen posten bij deze filters'), { what: 'the narrowed list' });
  assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.dataset.attentionField), 'search');
  assert.equal(await page.evaluate(() => document.activeElement.value), 'garage');
  await page.evaluate(() => document.querySelector('#page .att-filters').scrollIntoView());
  await app.screenshot('payments-attention-search');
  await page.click('#page [data-action="attention-clear"]');
  await waitFor(async () => (await pageText(page)).includes('1 van 1 open post ·'), { what: 'the cleared filters' });

  await page.click(`#page [data-action="payment-history"][data-id="${billId}"]`);
  await waitFor(async () => (await modalText(page)).includes('Betalingshistorie'), { what: 'the history' });
  await app.screenshot('payments-history');
  await page.click('#modal-body [data-action="receipt-undo"]');
  await waitFor(async () => (await modalText(page)).includes('Deze registratie ongedaan maken?'), { what: 'the undo confirmation' });
  await page.click('#modal-body [data-action="receipt-undo-confirm"]');
  await waitFor(() => page.evaluate((id) => !state.payments.some((p) => p.eventId === id), billId), { what: 'the undo' });
  await closeDialogs(page);
  assert.equal(await documentNow(page), before, 'the document is as before the registration');
  await openRoute(page, 'betalingen');
  await app.screenshot('payments-after-undo');
  assert.ok(!(await pageText(page)).includes('Geregistreerd deelbedrag'));
});
