'use strict';
// The family page in the real program: members, the child's preview and an own child account that
// opens the child's screen.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, unlockWithPin, waitFor } = require('./harness.js');

const CHILD_PIN = '135790';

async function pageText(page) {
  return page.evaluate(() => document.getElementById('page').textContent);
}

async function fillMember(page, { name, role, birthDate }) {
  await page.click('.page-head [data-family="member"]');
  await page.waitForSelector('form[data-family-form="member"]');
  await page.type('form[data-family-form="member"] [name="name"]', name);
  await page.select('form[data-family-form="member"] [name="role"]', role);
  await page.$eval('form[data-family-form="member"] [name="birthDate"]', (el, value) => { el.value = value; }, birthDate);
  if (role === 'child') await page.select('form[data-family-form="member"] [name="icon"]', 'child');
  await page.click('form[data-family-form="member"] button[type="submit"]');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open), { what: 'the member dialog to close' });
}

test('the family page in the program', { timeout: 180000 }, async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page), 'open');

  await page.evaluate(() => { window.location.hash = '#gezin'; });
  await waitFor(async () => (await pageText(page)).includes('Samen overzicht houden'), { what: 'the family page' });
  // The host answers the family's commands: the page's first fetch and a direct call both succeed.
  const host = await page.evaluate(() => window.ZantDesktop.childAccountsList().then((list) => (Array.isArray(list.accounts) ? 'ok' : 'no list'), (e) => e.message));
  assert.equal(host, 'ok');
  await new Promise((r) => setTimeout(r, 300));
  await app.screenshot('family-empty');
  const first = await pageText(page);
  assert.ok(first.includes('Stel je gezin samen'));
  assert.ok(first.includes('Ontdek de Tessaryn-weergaven'));
  // The page's own first fetch has its answers: the household panel shows this parent as its owner.
  await waitFor(() => page.evaluate(() => familyChildLoaded && !familyChildLoading), { what: 'the first fetch of the family' });
  assert.ok((await pageText(page)).includes('Je bent beheerouder van dit huishouden.'));

  await fillMember(page, { name: 'Sanne', role: 'adult', birthDate: '1988-04-12' });
  await fillMember(page, { name: 'Noor', role: 'child', birthDate: '2012-06-01' });
  await page.evaluate(() => [...document.querySelectorAll('.family-member')].find((card) => card.textContent.includes('Noor'))
    .querySelector('[data-family="allowance"]').click());
  await page.waitForSelector('form[data-family-form="allowance"]');
  const allowanceFor = await page.$eval('form[data-family-form="allowance"] [name="memberId"]', (el) => el.value);
  await page.type('form[data-family-form="allowance"] [name="amount"]', '7,50');
  await page.click('form[data-family-form="allowance"] button[type="submit"]');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open), { what: 'the allowance dialog to close' });
  const withMembers = await pageText(page);
  assert.ok(withMembers.includes('Noor'));
  assert.ok(withMembers.includes('€ 7,50') || withMembers.includes('€\u00a07,50'), 'the allowance is shown for ' + allowanceFor);
  assert.ok(withMembers.includes('Teen · '), 'the age label');
  await app.screenshot('family-members');

  // A preview covers the page with made-up data and closes with Escape.
  await page.click('[data-family-preview="teen"]');
  await page.waitForSelector('#tessaryn-child-app');
  await new Promise((r) => setTimeout(r, 200));
  await app.screenshot('family-preview-teen');
  assert.ok((await page.evaluate(() => document.getElementById('tessaryn-child-app').textContent)).includes('Hoi Voorbeeld!'));
  await page.evaluate(() => { const el = document.getElementById('tessaryn-child-app'); el.scrollTop = el.scrollHeight / 2; });
  await app.screenshot('family-preview-teen-middle');
  await page.evaluate(() => { const el = document.getElementById('tessaryn-child-app'); el.scrollTop = el.scrollHeight; });
  await app.screenshot('family-preview-teen-end');
  // A change in the preview stays in memory and is drawn again.
  await page.click('[data-child-theme="ocean"]');
  await waitFor(() => page.evaluate(() => document.getElementById('tessaryn-child-app').dataset.theme === 'ocean'), { what: 'the new theme' });
  await page.click('#child-add-goal');
  await page.waitForSelector('#child-goal-dialog[open]');
  await page.type('#child-goal-form [name="name"]', 'Skateboard');
  await page.type('#child-goal-form [name="target"]', '1.234,50');
  await page.click('#child-goal-form button[type="submit"]');
  assert.equal(await page.$eval('#child-goal-error', (el) => el.textContent), 'Vul een geldig bedrag in.');
  await app.screenshot('family-preview-wish');
  await page.click('#child-goal-cancel');
  await page.evaluate(() => { document.getElementById('tessaryn-child-app').scrollTop = 0; });
  await app.screenshot('family-preview-ocean');
  await page.keyboard.press('Escape');
  await waitFor(() => page.evaluate(() => !document.getElementById('tessaryn-child-app') && !document.body.classList.contains('tessaryn-child')),
    { what: 'the preview to close' });

  await page.click('[data-family="child-account"]');
  await page.waitForSelector('form[data-family-form="child-create"]');
  const form = 'form[data-family-form="child-create"]';
  for (const [name, value] of [['childPassword', 'Sterren-Kijken-2031!'], ['childPasswordRepeat', 'Sterren-Kijken-2031!'], ['childPin', CHILD_PIN], ['childPinRepeat', '135799']]) {
    await page.type(`${form} [name="${name}"]`, value);
  }
  await page.click(`${form} button[type="submit"]`);
  await waitFor(() => page.evaluate(() => document.getElementById('family-form-error').textContent === 'De twee pincodes komen niet overeen.'),
    { what: 'the page to refuse different PINs' });
  assert.ok((await page.$eval(`${form} [data-family-meter-note]`, (el) => el.textContent)).length > 0);
  await page.$eval(`${form} [name="childPinRepeat"]`, (el, value) => { el.value = value; }, CHILD_PIN);
  await app.screenshot('family-child-create');
  await page.click(`${form} button[type="submit"]`);
  const outcome = await waitFor(() => page.evaluate(() => {
    const toast = document.getElementById('toast').textContent;
    if (toast === 'De lokale kindertoegang is bewaard.') return 'ok';
    const line = document.getElementById('family-form-error');
    return line && line.textContent && line.textContent !== 'De twee pincodes komen niet overeen.' ? line.textContent : '';
  }), { what: 'the child account to be made', timeout: 60000 });
  assert.equal(outcome, 'ok');
  await waitFor(async () => (await pageText(page)).includes('Kinderaccount beheren'), { what: 'the account button' });
  await app.screenshot('family-child-account');

  await page.evaluate(() => { window.ZantDesktop.lockAccount(); });
  assert.equal(await unlockWithPin(page, 'Noor', CHILD_PIN), 'open');
  await page.waitForSelector('#tessaryn-child-app');
  await waitFor(() => page.evaluate(() => document.getElementById('tessaryn-child-app').textContent.includes('Hoi Noor!')), { what: 'the child screen' });
  assert.ok(await page.evaluate(() => document.body.classList.contains('tessaryn-child')));
  await app.screenshot('family-child-app');
});
