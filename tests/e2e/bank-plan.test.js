'use strict';
// A person imports three months of bank history into an empty plan: the clear series become items of the plan,
// every row is classified, and nothing clear is left to propose.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

function statement(today) {
  const d = new Date(`${today}T12:00:00`);
  const rows = ['Datum;Naam / Omschrijving;Rekening;Tegenrekening;Af Bij;Bedrag (EUR);Mededelingen'];
  for (let back = 3; back >= 1; back--) {
    const m = new Date(d.getFullYear(), d.getMonth() - back, 1, 12);
    const ym = `${m.getFullYear()}${String(m.getMonth() + 1).padStart(2, '0')}`;
    rows.push(`${ym}01;Woonstichting Stek;NL91ABNA0417164300;NL39RABO0300065264;Af;950,00;Huur ${ym}`);
    rows.push(`${ym}15;Odido Netherlands;NL91ABNA0417164300;NL20INGB0001234567;Af;35,00;Factuur mobiel ${ym}`);
    rows.push(`${ym}25;Werkgever BV;NL91ABNA0417164300;NL02RABO0123456789;Bij;2500,00;Salaris ${ym}`);
  }
  return rows.join('\r\n') + '\r\n';
}

test('bank history fills an empty plan', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page), 'open');
  const today = await page.evaluate(() => Finance.today());
  const file = path.join(app.ctx.home, 'drie-maanden.csv');
  fs.writeFileSync(file, statement(today));

  await page.evaluate(() => { window.location.hash = '#bank'; });
  await page.waitForSelector('[data-bank-action="choose"]');
  await (await page.$('#bank-csv-file')).uploadFile(file);
  await page.waitForSelector('#bank-import-confirm', { visible: true, timeout: 20000 });
  await waitFor(() => page.$eval('#bank-import-confirm', (el) => !el.disabled), { what: 'the import to be allowed' });
  await page.click('#bank-import-confirm');
  await waitFor(() => page.evaluate(() => !document.getElementById('modal').open && state.bankTransactions.length === 9),
    { what: 'nine imported rows' });

  // The clear series come into the plan by themselves, from their next date on; the rows stay history.
  const plan = await page.evaluate(() => state.recurring.map((r) => ({ name: r.name, kind: r.kind, day: r.day, amount: r.amount })));
  const byName = (re) => plan.find((r) => re.test(r.name));
  assert.deepEqual(byName(/Werkgever/), { name: 'Werkgever BV', kind: 'income', day: 25, amount: 250000 });
  assert.deepEqual(byName(/Stek/), { name: 'Woonstichting Stek', kind: 'expense', day: 1, amount: 95000 });
  assert.ok(byName(/Odido/), JSON.stringify(plan));
  const toastText = await page.$eval('#toast', (el) => el.innerText);
  assert.match(toastText, /3 terugkerende posten toegevoegd/);
  const categories = await page.evaluate(() => state.bankTransactions.map((row) => row.classification && row.classification.category));
  assert.ok(categories.every(Boolean), 'every row is classified');

  // Nothing clear is missing any more.
  await page.waitForSelector('#page [data-bank-plan="open"]');
  await page.click('#page [data-bank-plan="open"]');
  await waitFor(() => page.$eval('#modal-body', (el) => el.innerText.includes('Er zijn nog geen duidelijke terugkerende posten gevonden')),
    { what: 'the suggestions dialog' });
  await app.screenshot('bank-plan-suggestions');
  await page.click('#modal-body [data-bank-plan="add-expense"]');
  await page.waitForSelector('#modal-body form');
  await page.evaluate(() => window.ZantDesktop.flush());
  const stored = JSON.parse(await page.evaluate(() => ZantDesktop.storage.getItem('zantorilek.public.proef.v1')));
  assert.equal(stored.recurring.length, 3);
  assert.equal(stored.bankTransactions.length, 9);
});
