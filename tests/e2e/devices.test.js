'use strict';
// Apparaten & synchronisatie in the real program: the wizard's "Bestaande administratie koppelen" opens
// the join dialog, the page shows the host's status or its refusal, and a review drawn from a scripted
// answer shows both versions side by side.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, createAccount, waitFor } = require('./harness.js');


const dialogTitle = (page) => page.evaluate(() => {
  const d = document.getElementById('device-sync-dialog');
  return d && d.open ? d.querySelector('h2').textContent : '';
});
const dialogAlert = (page) => page.evaluate(() => {
  const el = document.querySelector('#device-sync-dialog [role="alert"]');
  return el ? el.textContent : '';
});

test('devices page, join dialog and review', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page, { name: 'Familie Apparaten', keepOnboarding: true }), 'open');

  // The wizard hands over to the join dialog.
  await page.waitForSelector('[data-onboarding-action="pair-device"]');
  await page.click('[data-onboarding-action="pair-device"]');
  await waitFor(async () => (await dialogTitle(page)) === 'Bestaande administratie koppelen', { what: 'the join dialog' });
  assert.equal(await page.$('[data-onboarding-action="pair-device"]'), null, 'the wizard is closed');
  await page.type('#device-join-code', 'ABCD-2345-EFGH-6789');
  await app.screenshot('devices-join');

  // Unconfirmed, then confirmed: the host's sentence (or the service's) arrives in the failure dialog.
  await page.click('[data-device-action="join-confirm"]');
  await waitFor(async () => (await dialogTitle(page)) === 'Synchronisatie niet afgerond', { what: 'the refusal' });
  assert.equal(await dialogAlert(page), 'Bevestig eerst dat je deze administratie wilt koppelen.');
  await page.click('#device-sync-dialog [data-device-action="close"]');
  await page.evaluate(() => window.TessarynDevices.startJoin());
  await page.type('#device-join-code', 'ABCD-2345-EFGH-6789');
  await page.click('#device-join-confirm');
  await page.click('[data-device-action="join-confirm"]');
  await waitFor(async () => (await dialogTitle(page)) === 'Synchronisatie niet afgerond', { what: 'the host answer', timeout: 30000 });
  const refusal = await dialogAlert(page);
  assert.match(refusal, /\.$/, `one sentence: ${refusal}`);
  assert.doesNotMatch(refusal, /^Error/);
  await app.screenshot('devices-join-refused');
  await page.click('#device-sync-dialog .device-sync-dialog-foot [data-device-action="close"]');

  // The page itself: the status as the host answers it.
  await page.evaluate(() => { window.location.hash = '#apparaten'; });
  await page.waitForSelector('[data-device-sync-page][data-mounted="1"]');
  const status = await waitFor(() => page.evaluate(() => {
    const text = document.querySelector('[data-device-sync-status]').textContent;
    return text === 'Verbinding controleren…' ? '' : text;
  }), { what: 'the status' });
  assert.ok(status.startsWith('Alleen op dit apparaat'), status);
  assert.equal(await page.$eval('.page-title', (el) => el.textContent), 'Apparaten & synchronisatie');
  await app.screenshot('devices-page');

  // A linked administration and a conflict, from a scripted answer, to look at the review.
  // The received administration must pass the page's own check: this account's document serves.
  await page.evaluate(() => {
    const stats = (n) => ({
      income: 2, recurring: 9 + n, invoices: 1, debts: 2, payments: 14 + n, bankTransactions: 120, moduleRecords: 3,
      latestPayments: [{ date: '2026-02-28', amount: 129500, name: 'Huur' }, { date: '2026-02-25', amount: 4250, name: null }],
    });
    const answers = {
      status: { linked: true, role: 'owner', revision: 6, lastSyncAt: 1767225600, automatic: true, pendingChanges: true },
      exchange: {
        state: 'conflict', reviewId: 'r-1', local: stats(0), remote: stats(1), remoteMain: JSON.stringify(state),
        differences: { total: 3, shown: 3, items: [
          { section: 'Vaste lasten en inkomsten', name: 'Energie', fields: [{ field: 'amount', local: 18500, remote: 19900 }, { field: 'day', local: 3, remote: 5 }] },
          { section: 'Betalingen', name: 'Huur', fields: [{ field: 'amount', local: null, remote: 129500 }] },
          { section: 'Modules en documenten', name: 'jaarplanner', fields: [{ field: 'inhoud', local: 'Aanwezig / lokale versie', remote: 'Aanwezig / andere versie' }] },
        ] },
      },
    };
    window.ZantDesktop.premiumInvoke = async (command, args) => answers[args.input.action];
    window.location.hash = '#overzicht';
  });
  await page.waitForFunction(() => !document.querySelector('[data-device-sync-page]'));
  await page.evaluate(() => { window.location.hash = '#apparaten'; });
  await page.waitForSelector('[data-device-action="sync"]');
  assert.ok((await page.$eval('[data-device-sync-status]', (el) => el.textContent)).includes('Lokale wijzigingen wachten op synchronisatie'));
  await app.screenshot('devices-linked');
  await page.click('[data-device-action="sync"]');
  await waitFor(async () => (await dialogTitle(page)) !== 'Veilig synchroniseren' && (await dialogTitle(page)) !== '', { what: 'the review' });
  assert.equal(await dialogTitle(page), 'Beide apparaten zijn gewijzigd', await dialogAlert(page));
  await app.screenshot('devices-conflict');
  assert.equal(await page.$$eval('#device-sync-dialog .device-sync-compare section', (s) => s.length), 2);

  // An open dialog holds back a close.
  const reason = await page.evaluate(() => {
    const event = new CustomEvent('tessaryn:before-close', { cancelable: true, detail: {} });
    window.dispatchEvent(event);
    return event.defaultPrevented ? event.detail.reason : '';
  });
  assert.equal(reason, 'Rond eerst de synchronisatie of apparaatkoppeling af.');
});
