'use strict';
// Apparaten & synchronisatie in the real program: the wizard's "Bestaande administratie koppelen" opens
// the join dialog, the page shows the host's status or its refusal, and a review drawn from a scripted
// answer shows both versions side by side. Two programs then pair through the sync service's double;
// the linked device stops and puts back the state it had before it was linked.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, makeHome, pauseOnboarding, waitFor } = require('./harness.js');
const { startSyncDouble } = require('./sync-double.js');

const OFFLINE = 'Geen internetverbinding met de synchronisatiedienst. Je offline wijzigingen blijven lokaal bewaard.';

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

  // Unconfirmed, then confirmed: the host's sentence arrives in the failure dialog (this program's
  // services sit on a closed port).
  await page.click('[data-device-action="join-confirm"]');
  await waitFor(async () => (await dialogTitle(page)) === 'Synchronisatie niet afgerond', { what: 'the refusal' });
  assert.equal(await dialogAlert(page), 'Bevestig eerst dat je deze administratie wilt koppelen.');
  await page.click('#device-sync-dialog [data-device-action="close"]');
  await page.evaluate(() => window.TessarynDevices.startJoin());
  await page.type('#device-join-code', 'ABCD-2345-EFGH-6789');
  await page.click('#device-join-confirm');
  await page.click('[data-device-action="join-confirm"]');
  await waitFor(async () => (await dialogTitle(page)) === 'Synchronisatie niet afgerond', { what: 'the host answer', timeout: 30000 });
  assert.equal(await dialogAlert(page), OFFLINE);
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
  assert.deepEqual(await page.$$eval('[data-device-sync-buttons] button', (b) => b.map((x) => x.dataset.deviceAction)),
    ['enable', 'join']);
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

async function fillEditor(page, values) {
  for (const [name, value] of Object.entries(values)) {
    const sel = `#modal-body [name="${name}"]`;
    const tag = await page.$eval(sel, (el) => el.tagName);
    if (tag === 'SELECT') await page.select(sel, value);
    else {
      await page.$eval(sel, (el) => { el.value = ''; });
      await page.type(sel, value);
    }
  }
  await page.click('#modal-body button[type="submit"]');
}

const viewText = async (page, view) => {
  await page.evaluate((v) => { window.location.hash = `#${v}`; }, view);
  await waitFor(() => page.$eval('#page', (el, v) => el.dataset.view === v, view), { what: `the ${view} page` });
  return page.$eval('#page', (el) => el.innerText);
};

async function openDevices(page, statusPart) {
  await page.evaluate(() => { window.location.hash = '#overzicht'; });
  await page.waitForFunction(() => !document.querySelector('[data-device-sync-page]'));
  await page.evaluate(() => { window.location.hash = '#apparaten'; });
  await waitFor(() => page.$eval('[data-device-sync-status]', (el, part) => el.textContent.includes(part), statusPart),
    { what: `the status "${statusPart}"`, timeout: 30000 });
}

const buttonsOf = (page) => page.$$eval('[data-device-sync-buttons] button', (b) => b.map((x) => x.dataset.deviceAction));

// The test build answers the page's confirm boxes from a script in its HOME and logs each question.
const confirmsAsked = (app) => {
  const file = path.join(app.ctx.home, 'tessaryn-e2e-confirms.log');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];
};

// Answers the next confirm box with yes. A click on the page's controls is dropped while a step of the
// automatic synchronisation runs (a person would click again), so it clicks until the box was asked.
async function confirmByClicking(app, selector) {
  const before = confirmsAsked(app).length;
  fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-confirms.json'), '[true]');
  await waitFor(async () => {
    await app.page.click(selector);
    return confirmsAsked(app).length > before;
  }, { what: `the confirm box of ${selector}`, interval: 1000 });
  return confirmsAsked(app).at(-1);
}

// The page reloads after an apply or a restore; the unlocked account opens again.
async function afterReload(page, from) {
  await page.waitForFunction((at) => performance.timeOrigin !== at && document.documentElement.dataset.ready === 'true',
    { timeout: 60000 }, from);
  await pauseOnboarding(page);
}

test('two devices pair; the linked one stops and restores its earlier state', async (t) => {
  const sync = await startSyncDouble();
  const homes = [makeHome(), makeHome()];
  for (const ctx of homes) sync.useIn(ctx.home);
  const [main, other] = await Promise.all(homes.map((ctx) => launchApp({ ctx })));
  t.after(async () => {
    await Promise.all([main.close(), other.close()]);
    await sync.stop();
    for (const ctx of homes) fs.rmSync(ctx.home, { recursive: true, force: true });
  });
  const waitTitle = (app, title, timeout = 60000) => waitFor(async () => {
    const now = await dialogTitle(app.page);
    if (now === 'Synchronisatie niet afgerond') throw new Error(await dialogAlert(app.page));
    return now === title;
  }, { what: `"${title}"`, timeout });

  // Each household has something of its own: a salary on the main device, the rent on the other.
  await Promise.all([main, other].map((app) => createAccount(app.page, { name: 'Familie Verbeek' })
    .then((outcome) => assert.equal(outcome, 'open'))));
  await viewText(main.page, 'inkomsten');
  await main.page.click('[data-action="add"]');
  await main.page.waitForSelector('#modal-body [data-action="add-income"]');
  await main.page.click('#modal-body [data-action="add-income"]');
  await main.page.waitForSelector('#modal-body form[data-form="recurring"]');
  await main.page.select('#modal-body [name="name-choice"]', 'Salaris');
  await fillEditor(main.page, { amount: '2450,00', day: '25' });
  await waitFor(async () => (await main.page.$eval('#page', (el) => el.innerText)).includes('Salaris'), { what: 'the salary' });
  await viewText(other.page, 'lasten');
  await other.page.click('[data-action="add"]');
  await other.page.waitForSelector('#modal-body form[data-form="recurring"]');
  await fillEditor(other.page, { name: 'Huur', amount: '875,00', day: '1', category: 'Wonen', planningRole: 'rent' });
  await waitFor(async () => (await other.page.$eval('#page', (el) => el.innerText)).includes('Huur'), { what: 'the rent' });

  // The main device enables synchronisation and shows a pairing code.
  await openDevices(main.page, 'Alleen op dit apparaat');
  await main.page.click('[data-device-action="enable"]');
  await waitTitle(main, 'Synchronisatie inschakelen');
  await main.page.click('#device-enable-consent');
  await main.page.click('[data-device-action="enable-confirm"]');
  await waitTitle(main, 'Koppel je andere apparaat');
  const code = (await main.page.$eval('#device-sync-dialog .device-sync-code', (el) => el.textContent)).replace(/–/g, '');
  assert.match(code, /^[0-9A-F]{16}$/);

  // The other device joins with it; both screens show the same check code, the main device approves.
  await openDevices(other.page, 'Alleen op dit apparaat');
  await other.page.click('[data-device-action="join"]');
  await waitTitle(other, 'Bestaande administratie koppelen');
  await other.page.type('#device-join-code', code);
  await other.page.click('#device-join-confirm');
  await other.page.click('[data-device-action="join-confirm"]');
  await waitTitle(other, 'Controleer de codes');
  const memberCode = await other.page.$eval('#device-sync-dialog .device-sync-code', (el) => el.textContent);
  await waitTitle(main, 'Vergelijk beide schermen');
  assert.equal(await main.page.$eval('#device-sync-dialog .device-sync-code', (el) => el.textContent), memberCode);
  const loadedAt = await other.page.evaluate(() => performance.timeOrigin);
  await main.page.click('#device-check-code');
  await main.page.click('[data-device-approve]');
  await waitTitle(main, 'Apparaat bevestigd');
  await main.page.click('#device-sync-dialog .device-sync-dialog-foot [data-device-action="close"]');
  // The main device synchronises only by hand from here, so that nothing it receives reloads it mid-test.
  await main.page.waitForSelector('[data-device-auto]');
  await main.page.click('[data-device-auto]');
  await waitFor(() => main.page.$eval('[data-device-auto]', (el) => !el.checked), { what: 'automatic synchronisation off' });

  // The other device receives the main administration, after a safety copy of its own.
  await afterReload(other.page, loadedAt);
  assert.ok((await viewText(other.page, 'inkomsten')).includes('Salaris'), 'the main administration arrived');
  assert.ok(!(await viewText(other.page, 'lasten')).includes('Huur'));

  // Its connection card offers the stop.
  await openDevices(other.page, 'Laatste synchronisatie');
  assert.deepEqual(await buttonsOf(other.page), ['sync', 'devices', 'recoveries', 'stop']);
  assert.equal(await other.page.$eval('[data-device-action="stop"]', (el) => el.textContent), 'Synchronisatie stoppen');
  await other.screenshot('devices-member-linked');
  await other.page.setViewport({ width: 1024, height: 700 });
  await other.screenshot('devices-member-linked-1024');
  await other.page.setViewport({ width: 1400, height: 900 });

  const STOP_ASK = 'Synchronisatie stoppen? Als hoofdapparaat verwijder je ook de versleutelde serverkopie en ontkoppel je alle andere apparaten. Op een gekoppeld apparaat stop je alleen die verbinding. Alle lokale administraties blijven bewaard.';
  assert.equal(await confirmByClicking(other, '[data-device-action="stop"]'), STOP_ASK);
  await waitFor(async () => (await buttonsOf(other.page)).includes('recoveries')
    && (await other.page.$eval('[data-device-sync-status]', (el) => el.textContent)).includes('Alleen op dit apparaat'),
  { what: 'the stopped connection', timeout: 30000 });
  assert.ok(sync.operations().includes('leave'), 'a linked device only leaves');
  assert.ok(!sync.operations().includes('erase'));
  assert.deepEqual(await buttonsOf(other.page), ['enable', 'join', 'recoveries']);
  assert.equal(await other.page.$eval('[data-device-action="recoveries"]', (el) => el.textContent), 'Eerdere veiligheidskopieën');
  await other.screenshot('devices-member-stopped');

  // The earlier copies stay in reach; the oldest brings back this device's own administration.
  await other.page.click('[data-device-action="recoveries"]');
  await waitTitle(other, 'Versleutelde veiligheidskopieën');
  const copies = await other.page.$$('#device-sync-dialog [data-device-restore]');
  assert.ok(copies.length >= 2, `the pairing and the take-over each left a copy (${copies.length})`);
  await other.screenshot('devices-member-copies');
  await copies[copies.length - 1].click();
  await waitTitle(other, 'Een eerdere stand terugzetten?');
  const restoredFrom = await other.page.evaluate(() => performance.timeOrigin);
  await other.page.click('[data-device-restore-confirm]');
  await afterReload(other.page, restoredFrom);
  assert.ok((await viewText(other.page, 'lasten')).includes('Huur'), 'its own administration is back');
  assert.ok(!(await viewText(other.page, 'inkomsten')).includes('Salaris'));

  // The main device stops too: it erases the service's copy.
  await openDevices(main.page, 'Laatste synchronisatie');
  assert.equal(await confirmByClicking(main, '[data-device-action="stop"]'), STOP_ASK);
  await waitFor(() => main.page.$eval('[data-device-sync-status]', (el) => el.textContent.includes('Alleen op dit apparaat')),
    { what: 'the main device stopped', timeout: 30000 });
  assert.ok(sync.operations().includes('erase'), 'the main device erases the service copy');
  assert.deepEqual(await buttonsOf(main.page), ['enable', 'join', 'recoveries']);
  assert.equal(await dialogTitle(main.page), '', 'the dialog closes after the stop');
});
