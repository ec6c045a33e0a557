'use strict';
// A person picks a screenshot for a feedback message, removes it, picks it again, fills in the form and
// sends; without the maker's service the send fails and the form keeps everything.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const FIXTURE = path.join(__dirname, '..', 'fixtures', 'feedback', 'schermafdruk.png');
const MESSAGE = 'Na het bewaren van een vaste last blijft het overzicht leeg tot ik de pagina herlaad.';

test('feedback with a picked screenshot', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  const answerDialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));
  const picture = path.join(app.ctx.home, 'Schermafdruk: overzicht leeg.png');
  fs.copyFileSync(FIXTURE, picture);
  const listed = () => page.$$eval('.feedback-attachment', (rows) => rows.map((r) => r.textContent));

  assert.equal(await createAccount(page, { name: 'Feedbacker' }), 'open');
  await page.click('a[data-route="feedback"]');
  await page.waitForSelector('#feedback-form');
  assert.equal(await page.$eval('.page-title', (el) => el.textContent), 'Jouw ervaring maakt Tessaryn beter.');
  assert.equal(await page.$eval('.feedback-no-attachments', (el) => el.textContent), 'Nog geen bijlagen gekozen.');

  // The dialog picks the screenshot; its name loses the colon.
  answerDialogs([[picture]]);
  await page.click('[data-action="feedback-pick"]');
  await waitFor(async () => (await listed()).length === 1, { what: 'the picked attachment' });
  const [row] = await listed();
  assert.match(row, /Schermafdruk overzicht leeg\.png/);
  assert.match(row, /3 kB · Afbeelding/);

  // Removed again, and a cancelled dialog changes nothing.
  await page.click('[data-action="feedback-remove"]');
  await page.waitForSelector('.feedback-no-attachments');
  answerDialogs([null]);
  await page.click('[data-action="feedback-pick"]');
  await waitFor(() => page.$eval('[data-action="feedback-pick"]', (el) => !el.disabled), { what: 'the pick to end' });
  assert.deepEqual(await listed(), []);

  answerDialogs([[picture]]);
  await page.click('[data-action="feedback-pick"]');
  await waitFor(async () => (await listed()).length === 1, { what: 'the attachment picked again' });
  await page.evaluate(() => window.scrollTo(0, 0));
  await app.screenshot('feedback-page');

  // Five characters are refused by the page before anything is sent.
  await page.select('#feedback-category', 'suggestion');
  await page.type('#feedback-message', 'Hallo');
  await page.click('.feedback-consent input');
  await page.click('#feedback-form button[type="submit"]');
  assert.equal(await page.$eval('#feedback-error', (el) => el.textContent), 'Beschrijf je feedback in 10 tot 10.000 tekens.');

  await page.$eval('#feedback-message', (el) => { el.value = ''; });
  await page.type('#feedback-message', MESSAGE);
  await page.type('#feedback-email', 'sanne@example.nl');
  await app.screenshot('feedback-form');

  await page.click('#feedback-form button[type="submit"]');
  await page.waitForSelector('.feedback-notice.failure', { timeout: 60000 });
  const notice = await page.$eval('.feedback-notice.failure', (el) => el.textContent);
  assert.match(notice, /^Dit lukte nog niet\./);
  assert.match(notice, /Het bericht kon niet worden verzonden\. Controleer je verbinding; je gekozen bijlagen blijven beschikbaar\./);
  assert.equal(await page.$eval('#feedback-message', (el) => el.value), MESSAGE);
  assert.equal(await page.$eval('#feedback-email', (el) => el.value), 'sanne@example.nl');
  assert.equal(await page.$eval('#feedback-category', (el) => el.value), 'suggestion');
  assert.equal(await page.$eval('.feedback-consent input', (el) => el.checked), true);
  assert.equal((await listed()).length, 1);
  assert.equal(await page.$eval('#feedback-form button[type="submit"]', (el) => el.textContent), 'Feedback versturen');
  await app.screenshot('feedback-failure');
});
