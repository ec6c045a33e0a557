'use strict';
// A new household's first hour in the real program: the set-up wizard, the overview and the attention
// page it links to, an ING statement of the last months, the plan suggestions from it, every page at a
// wide and a small window, a refused close while an editor is open, and a backup brought back.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor, OUT } = require('./harness.js');

const SIZES = [{ width: 1400, height: 900 }, { width: 1024, height: 700 }];
const PASSWORD = 'Eerste-Uur-Back-up-7';
const OWN = 'NL11INGB0001234567';

const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const TODAY = new Date();
TODAY.setHours(12, 0, 0, 0);

// The first date from today on that falls on this day of the month.
function nextDay(day) {
  const d = new Date(TODAY.getFullYear(), TODAY.getMonth(), day, 12);
  if (d < TODAY) d.setMonth(d.getMonth() + 1);
  return iso(d);
}

// An ING export (semicolons, dates as YYYYMMDD) of the three months before this one and this month
// up to yesterday: the same salary, rent, bills and loan term the wizard plans, and groceries.
function ingStatement() {
  const monthly = [
    [24, 'Werkgever BV', 'NL22ABNA0123456789', 'Bij', '2.850,00', 'Overschrijving', 'Salaris'],
    [1, 'Woonstichting De Linden', 'NL33RABO0123456780', 'Af', '1.150,00', 'Incasso', 'Huur'],
    [5, 'Vattenfall', 'NL55INGB0000000555', 'Af', '135,00', 'Incasso', 'Termijnbedrag energie'],
    [1, 'Zilveren Kruis', 'NL44INGB0000000444', 'Af', '142,50', 'Incasso', 'Premie zorgverzekering'],
    [15, 'KPN B.V.', 'NL66INGB0000000666', 'Af', '25,00', 'Incasso', 'Factuur 40512 maandabonnement'],
    [1, 'Autofinanciering Noord', 'NL77INGB0000000777', 'Af', '180,00', 'Incasso', 'Termijn autolening'],
  ];
  const lines = ['"Datum";"Naam / Omschrijving";"Rekening";"Tegenrekening";"Code";"Af Bij";"Bedrag (EUR)";"Mutatiesoort";"Mededelingen"'];
  const row = (date, name, contra, side, amount, kind, note) => lines.push([date.replace(/-/g, ''), name, OWN, contra,
    kind === 'Incasso' ? 'IC' : kind === 'Betaalautomaat' ? 'BA' : 'OV', side, amount, kind, note].map((v) => `"${v}"`).join(';'));
  for (let back = 3; back >= 0; back -= 1) {
    for (const [day, ...rest] of monthly) {
      const d = new Date(TODAY.getFullYear(), TODAY.getMonth() - back, day, 12);
      if (d < TODAY) row(iso(d), ...rest);
    }
    for (const day of [6, 13, 20, 27]) {
      const d = new Date(TODAY.getFullYear(), TODAY.getMonth() - back, day, 12);
      if (d < TODAY) row(iso(d), 'Albert Heijn 1234', '', 'Af', '87,40', 'Betaalautomaat', 'Pasvolgnr: 001');
    }
  }
  return lines.join('\r\n') + '\r\n';
}

const wizardTitle = (page) => page.$eval('#onboarding-title', (el) => el.textContent).catch(() => '');
const wizardError = (page) => page.$eval('#onboarding-error', (el) => el.textContent).catch(() => '');
const flat = (text) => String(text).replace(/\u00a0/g, ' ');

async function next(page, heading) {
  // A button that still moves (a step sliding in) is clicked where it stands once it stands still.
  await page.waitForFunction(() => !document.getAnimations().some((a) => a.playState === 'running'
    && !(a.effect && a.effect.getTiming().iterations === Infinity)), { timeout: 20000 });
  await page.click('[data-onboarding-action="next"]');
  await waitFor(async () => (await wizardTitle(page)) === heading || (await wizardError(page)) !== '', { what: `the step "${heading}"` });
  assert.equal(await wizardError(page), '', `no refusal before "${heading}"`);
}

async function setDate(page, selector, value) {
  await page.$eval(selector, (el, v) => {
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}

async function addRow(page, kind) {
  const before = await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els.length);
  await page.click(`[data-onboarding-action="add"][data-kind="${kind}"]`);
  await waitFor(async () => (await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els.length)) === before + 1, { what: `a new ${kind} row` });
  const id = await page.$$eval(`fieldset[data-ob-list="${kind}"]`, (els) => els[els.length - 1].getAttribute('data-ob-id'));
  return `fieldset[data-ob-list="${kind}"][data-ob-id="${id}"]`;
}

async function fillCost(page, { name, amount, day, rent }) {
  const row = await addRow(page, 'expense');
  await page.type(`${row} [data-ob-field="name"]`, name);
  await page.type(`${row} [data-ob-field="amount"]`, amount);
  await setDate(page, `${row} [data-ob-field="date"]`, nextDay(day));
  if (rent) await page.select(`${row} [data-ob-field="role"]`, 'rent');
}

// Every page is drawn at both sizes: nothing may scroll sideways and the top bar keeps its lock
// button. A screenshot is kept of each; what is wrong is collected and reported at the end, so one
// run shows it all.
const layoutFaults = [];

async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The window as it stands; TESSARYN_E2E_FULL_PAGES=1 keeps every page whole, to read it through.
// A CI run checks the geometry only and keeps no pictures.
const FULL_PAGES = process.env.TESSARYN_E2E_FULL_PAGES === '1';
const PICTURES = process.env.CI !== 'true';
async function shoot(page, name, whole = true) {
  if (!PICTURES) return;
  fs.mkdirSync(OUT, { recursive: true });
  await page.screenshot({ path: path.join(OUT, `${name}.png`), fullPage: whole && FULL_PAGES });
}

async function lookAt(app, name, sizes = SIZES) {
  const { page } = app;
  for (const size of sizes) {
    await page.setViewport(size);
    await settle(page);
    const wide = await page.evaluate(() => {
      const root = document.scrollingElement || document.documentElement;
      const scroll = root.scrollWidth - root.clientWidth;
      // Only a page that scrolls sideways is searched for what sticks out.
      const offenders = scroll <= 1 ? [] : [...document.querySelectorAll('body *')].filter((el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && box.right > window.innerWidth + 1 && !el.closest('.table-wrap, .bank-table-wrap, .bank-import-table-wrap');
      }).slice(-3).map((el) => `${el.tagName.toLowerCase()}.${String(el.className).split(' ').join('.')}`);
      const lock = document.getElementById('desktop-lock-button');
      const bar = document.querySelector('.topbar');
      const clipped = !!lock && !!bar && lock.offsetParent !== null
        && lock.getBoundingClientRect().right > Math.min(bar.getBoundingClientRect().right, window.innerWidth) - 8;
      return { scroll, offenders, clipped };
    });
    if (wide.clipped) layoutFaults.push(`${name} at ${size.width}×${size.height}: the lock button leaves the top bar`);
    if (wide.scroll > 1) layoutFaults.push(`${name} at ${size.width}×${size.height} by ${wide.scroll}px (${wide.offenders.join(', ')})`);
    // A dialog stands over the window, so the window is what is kept; a page is kept whole.
    const dialog = await page.evaluate(() => document.getElementById('modal').open || !!document.getElementById('desktop-backup-dialog'));
    await shoot(page, `first-hour-${name}-${size.width}`, !dialog);
  }
  if (sizes.length > 1) await page.setViewport(SIZES[0]);
}

async function openRoute(page, route) {
  await page.evaluate((r) => { window.location.hash = '#' + r; }, route);
  await waitFor(() => page.evaluate((r) => view === r || (r === 'agenda' && view === 'betalingen'), route), { what: `the page ${route}` });
}

test('a new household walks its first hour: wizard, overview, statement, every page, backup and restore', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  await page.setViewport(SIZES[0]);
  // Screens are looked at as they stand, not halfway through an entrance.
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  assert.equal(await createAccount(page, { name: 'Familie Jansen', keepOnboarding: true }), 'open');
  await waitFor(async () => (await wizardTitle(page)) === 'Maak ruimte voor overzicht', { what: 'the wizard' });
  await lookAtWizard(app, 'welcome');

  await next(page, 'Kies je leefgeldpotjes');
  await page.click('[data-ob-facility="groceries"]');
  await page.waitForSelector('[data-ob-budget="groceriesWeekly"]');
  // A wrong amount and one click on "Verder" right after typing: the click shows the sentence.
  await page.type('[data-ob-budget="groceriesWeekly"]', '-100');
  await page.click('[data-onboarding-action="next"]');
  await waitFor(async () => (await wizardError(page)) !== '' || (await wizardTitle(page)) !== 'Kies je leefgeldpotjes', { what: 'the answer to the click' });
  assert.equal(await wizardError(page), 'Vul een geldig bedrag in bij Boodschappen.');
  assert.equal(await wizardTitle(page), 'Kies je leefgeldpotjes');
  await page.click('[data-ob-budget="groceriesWeekly"]', { clickCount: 3 });
  await page.type('[data-ob-budget="groceriesWeekly"]', '100,00');
  await lookAtWizard(app, 'pots');
  await next(page, 'Waar beginnen we?');
  await page.type('#ob-balance', '1.240,00');
  await next(page, 'Wat komt er binnen?');

  const salary = await addRow(page, 'income');
  await page.select(`${salary} [data-income-name-select]`, 'Salaris');
  await page.type(`${salary} [data-ob-field="amount"]`, '2.850,00');
  await setDate(page, `${salary} [data-ob-field="date"]`, nextDay(24));
  await next(page, 'Wat betaal je regelmatig?');
  await fillCost(page, { name: 'Huur', amount: '1.150,00', day: 1, rent: true });
  await fillCost(page, { name: 'Energie', amount: '135,00', day: 5 });
  await fillCost(page, { name: 'Zorgverzekering', amount: '142,50', day: 1 });
  await fillCost(page, { name: 'Telefoon', amount: '25,00', day: 15 });
  await lookAtWizard(app, 'costs');
  await next(page, 'Welke schulden lopen er?');

  const loan = await addRow(page, 'debts');
  await page.type(`${loan} [data-ob-field="name"]`, 'Autolening');
  await page.type(`${loan} [data-ob-field="amount"]`, '4.200,00');
  // One click into the agreed term and typing: the zero it starts with is replaced, not typed after.
  await page.click(`${loan} [data-ob-field="installment"]`);
  await page.type(`${loan} [data-ob-field="installment"]`, '180,00');
  assert.equal(await page.$eval(`${loan} [data-ob-field="installment"]`, (el) => el.value), '180,00');
  await setDate(page, `${loan} [data-ob-field="date"]`, nextDay(1));
  await next(page, 'Alles op een rij');
  const review = flat(await page.$eval('.onboarding-body', (el) => el.innerText));
  for (const line of ['€ 1.240,00 op ', 'Boodschappen: € 100,00 per week', 'Salaris: € 2.850,00 · Iedere maand',
    'Telefoon: € 25,00 · Iedere maand', 'Autolening: € 4.200,00 openstaand']) {
    assert.ok(review.includes(line), `the review shows "${line}"`);
  }
  await lookAtWizard(app, 'review');
  await page.click('[data-onboarding-action="finish"]');
  await waitFor(async () => (await wizardTitle(page)) === 'Je overzicht staat klaar.', { timeout: 30000, what: 'the finished set-up' });
  assert.match(flat(await page.$eval('.onboarding-done', (el) => el.innerText)), /1 inkomstenbron · 4 vaste lasten · € 4\.200,00 openstaande schulden/);
  await lookAtWizard(app, 'done');
  await page.click('[data-onboarding-action="complete"]');
  await waitFor(async () => (await page.$('#onboarding-root .onboarding-dialog')) === null, { what: 'the wizard to close' });

  // The overview's attention count and the page its button opens name the same payments.
  await openRoute(page, 'overzicht');
  const attention = await page.$('[data-dash-block="today"] [data-action="dash-attention"]');
  if (attention) {
    const said = Number(flat(await page.$eval('.dash-attention strong', (el) => el.textContent)).split(' ')[0]);
    await attention.click();
    await waitFor(() => page.evaluate(() => view === 'aandacht'), { what: 'the attention page' });
    const shown = await page.evaluate(() => attentionLastResult.rows.length);
    assert.equal(shown, said, 'the attention page lists as many payments as the overview counted');
  }

  // The plan's checklist counts only what was registered: nothing yet.
  await openRoute(page, 'plan');
  const counts = await page.$$eval('.plan-month-count', (els) => els.map((el) => el.textContent.replace(/\u00a0/g, ' ')));
  assert.ok(counts.length > 0);
  for (const c of counts) assert.match(c, /^0 van \d+ betalingen? afgevinkt · € 0,00 geregistreerd$/);

  // The ING statement of the last months comes in through the preview.
  const file = path.join(app.ctx.home, 'ing-afschrift.csv');
  fs.writeFileSync(file, ingStatement());
  await openRoute(page, 'bank');
  await (await page.$('#bank-csv-file')).uploadFile(file);
  await page.waitForSelector('#bank-import-confirm', { visible: true, timeout: 20000 });
  await lookAt(app, 'bank-import-preview');
  const euro = await page.$('#bank-import-euro');
  if (euro && !(await euro.evaluate((el) => el.checked))) {
    if (!(await page.$eval('details.bank-import-account', (el) => el.open))) await page.click('details.bank-import-account > summary');
    await euro.click();
    await page.click('[data-bank-action="preview"]');
  }
  await waitFor(() => page.$eval('#bank-import-confirm', (el) => !el.disabled), { what: 'an importable preview' });
  await page.click('#bank-import-confirm');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open && (state.bankTransactions || []).length > 0), { what: 'the imported rows' });
  const planned = await page.evaluate(() => state.recurring.map((r) => r.name).sort());
  assert.deepEqual(planned, ['Energie', 'Huur', 'Salaris', 'Telefoon', 'Zorgverzekering'], 'nothing the plan holds was added a second time');

  // What the statement shows and the plan already holds is not proposed again.
  await page.click('[data-bank-plan="open"]');
  await waitFor(() => page.evaluate(() => document.getElementById('modal').open), { what: 'the suggestions' });
  const proposals = await page.$$eval('#modal-body .bank-proposal strong', (els) => els.map((el) => el.textContent));
  assert.deepEqual(proposals, [], `no proposal for what exists: ${proposals.join(', ')}`);
  await page.click('#modal-body [data-action="close"]');

  // "Betalingen herkennen" over rows it cannot link says so.
  await page.click('[data-bank-action="recognize"]');
  await waitFor(() => page.$eval('#toast', (el) => el.classList.contains('show') && /Herkenning klaar/.test(el.textContent)), { what: 'the recognition toast' });
  assert.match(flat(await page.$eval('#toast', (el) => el.textContent)), /^Herkenning klaar: \d+ bankregels bekeken\. Geen nieuwe koppelingen met betalingen gevonden\./);

  // Every page of the navigation, all at one size and then all at the other.
  const routes = await page.evaluate(() => SIDEBAR_ROUTES.map(([id]) => id).concat(['account', 'meldingen']));
  for (const size of SIZES) {
    for (const route of routes) {
      await openRoute(page, route);
      await lookAt(app, route, [size]);
    }
  }
  // The workspace shows dates in Dutch, never as stored.
  await openRoute(page, 'betalingen');
  assert.doesNotMatch(await page.$eval('#page', (el) => el.innerText), /\b20\d\d-\d\d-\d\d\b/);

  // An editor is open when the system asks to close: the refusal shows in that dialog and the program stays.
  await page.evaluate(() => editExtraIncome());
  await waitFor(() => page.evaluate(() => document.getElementById('modal').open), { what: 'the editor' });
  app.proc.kill('SIGTERM');
  await waitFor(() => page.$eval('#modal-body .desktop-lifecycle-inline', (el) => el.textContent).catch(() => ''), { what: 'the refusal in the dialog' });
  assert.equal(await page.$eval('#modal-body .desktop-lifecycle-inline', (el) => el.textContent),
    'Rond eerst het geopende venster of de huidige account-, back-up- of updatehandeling af. Tessaryn blijft open.');
  assert.equal(app.proc.exitCode, null, 'the program stays open');
  await lookAt(app, 'close-refused');
  await page.click('#modal-body [data-action="close"]');

  // A backup is saved and brought back over the same administration.
  const backup = path.join(app.ctx.home, 'Jansen.tessaryn');
  const answerDialogs = (answers) => fs.writeFileSync(path.join(app.ctx.home, 'tessaryn-e2e-dialogs.json'), JSON.stringify(answers));
  answerDialogs([backup]);
  await page.click('[data-action="export"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.type('#desktop-backup-password-repeat', PASSWORD);
  await page.click('#desktop-backup-dialog [name="keepSafe"]');
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await waitFor(() => fs.existsSync(backup) && page.evaluate(() => !document.getElementById('desktop-backup-dialog')), { what: 'the saved backup' });
  const before = await page.evaluate(() => JSON.stringify({ recurring: state.recurring, debts: state.debts, rows: state.bankTransactions.length }));
  answerDialogs([backup]);
  await openRoute(page, 'instellingen');
  await page.click('#page [data-action="import"]');
  await page.waitForSelector('#desktop-backup-password', { visible: true });
  await page.type('#desktop-backup-password', PASSWORD);
  await page.click('#desktop-backup-dialog button[type="submit"]');
  await page.waitForSelector('[data-action="confirm-import"]', { visible: true });
  assert.match(flat(await page.$eval('#modal-body', (el) => el.innerText)), /5 terugkerende posten, 1 schuld, 0 losse rekeningen, 0 eenmalige inkomsten en 0 registraties/);
  await lookAt(app, 'restore-preview');
  await page.click('[data-action="confirm-import"]');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open), { what: 'the restore' });
  await page.evaluate(() => window.ZantDesktop.flush());
  assert.equal(await page.evaluate(() => JSON.stringify({ recurring: state.recurring, debts: state.debts, rows: state.bankTransactions.length })), before);
  await openRoute(page, 'overzicht');
  await lookAt(app, 'overzicht-restored');

  // Locked again, the account list offers a new account: its card scrolls alone, never beside the overlay.
  await page.click('#desktop-account-button');
  await page.click('#desktop-menu-lock');
  await waitFor(async () => (await page.$('[data-gate-action="create"]')) !== null, { what: 'the account list' });
  await page.click('[data-gate-action="create"]');
  await page.waitForSelector('form[data-gate-form="create"]');
  for (const size of SIZES) {
    await page.setViewport(size);
    await settle(page);
    const bars = await page.evaluate(() => {
      const scrolls = (el) => !!el && el.scrollHeight > el.clientHeight + 1 && getComputedStyle(el).overflowY !== 'hidden';
      return { gate: scrolls(document.querySelector('.desktop-gate')), card: scrolls(document.querySelector('.desktop-gate-card')) };
    });
    if (bars.gate && bars.card) layoutFaults.push(`the account create card at ${size.width}×${size.height} scrolls beside its overlay`);
    await shoot(page, `first-hour-gate-create-${size.width}`, false);
  }
  assert.deepEqual(layoutFaults, [], 'no page scrolls sideways and no card scrolls beside its overlay');
});

// The wizard covers the window; it is looked at as a page is.
async function lookAtWizard(app, name) {
  const { page } = app;
  for (const size of SIZES) {
    await page.setViewport(size);
    await settle(page);
    const scroll = await page.evaluate(() => {
      const dialog = document.querySelector('#onboarding-root .onboarding-dialog');
      return dialog ? dialog.scrollWidth - dialog.clientWidth : 0;
    });
    if (scroll > 1) layoutFaults.push(`the wizard (${name}) at ${size.width}×${size.height} by ${scroll}px`);
    await shoot(page, `first-hour-wizard-${name}-${size.width}`, false);
  }
  // Back at the first size, laid out again before the next click: a click aimed while the wizard
  // still stands where the smaller window put it lands beside its button.
  await page.setViewport(SIZES[0]);
  await settle(page);
}
