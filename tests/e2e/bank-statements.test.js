'use strict';
// Statement files in the real program: the statement worker loads under the page's security policy
// and reads the file off the page's thread; a read past its time limit imports nothing and leaves
// the dialog to choose another file; a structured file names its format once.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchApp, createAccount, waitFor } = require('./harness.js');

const MT940 = [
  ':20:STMT', ':25:NL91ABNA0417164300', ':28C:1', ':60F:C261130EUR1000,00',
  ':61:2612011201D42,15NTRFNONREF//AH-1201', ':86:/NAME/Albert Heijn 1234/REMI/Boodschappen',
  ':61:2612031203C2500,00NTRFNONREF//WG-1203', ':86:/NAME/Werkgever BV/REMI/Salaris december',
  ':62F:C261203EUR3457,85', '-',
].join('\r\n') + '\r\n';
const CSV = 'Datum;Bedrag;Omschrijving;Rekening\r\n05-12-2026;-9,99;Abonnement;NL91ABNA0417164300\r\n';
const TIMEOUT = 'Het bankbestand kost te veel tijd om veilig te lezen. Er is niets ingeladen; kies een kleinere export of een kortere periode.';

test('statement files through the statement worker', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;
  assert.equal(await createAccount(page), 'open');
  await page.evaluate(() => { window.location.hash = '#bank'; });
  await page.waitForSelector('[data-bank-action="choose"]');
  const upload = async (name, content) => {
    const file = path.join(app.ctx.home, name);
    fs.writeFileSync(file, content);
    const input = await page.$('#bank-csv-file');
    await input.uploadFile(file);
  };
  const dialogText = () => page.$eval('#modal-body', (el) => el.innerText);

  await t.test('the worker answers a read with the real analysis', async () => {
    const answer = await page.evaluate((text) => window.BankText.read(new TextEncoder().encode(text), { fileName: 'x.sta' })
      .then((r) => ({ format: r.analysis.format, rows: r.analysis.rows.length, text: r.text.slice(0, 4) }), (e) => ({ error: e.message })), MT940);
    assert.deepEqual(answer, { format: 'MT940', rows: 2, text: ':20:' });
  });

  await t.test('a read past its time limit imports nothing; another file then imports', async () => {
    await page.evaluate(() => {
      window.__realBankText = window.BankText;
      // The real worker starts under the policy, but this one never gets its message.
      class Unanswered extends Worker { postMessage() {} }
      window.BankText = window.BankText.using({ Worker: Unanswered, timeoutMs: 300 });
    });
    await upload('traag.csv', CSV);
    await waitFor(async () => (await dialogText()).includes(TIMEOUT), { what: 'the time-out sentence' });
    assert.match(await dialogText(), /Bankbestand niet ingeladen/);
    await app.screenshot('bank-statement-timeout');
    assert.equal(await page.evaluate(() => (state.bankTransactions || []).length), 0);
    await page.evaluate(() => { window.BankText = window.__realBankText; });

    await upload('afschrift.sta', MT940);
    await page.waitForSelector('#bank-import-confirm', { visible: true, timeout: 20000 });
    const summary = await page.$eval('.bank-import-file', (el) => el.innerText);
    assert.match(summary, /2 bankregels gevonden · MT940$/);
    for (const [width, height] of [[1400, 900], [1024, 700]]) {
      await page.setViewport({ width, height });
      await app.screenshot(`bank-statement-preview-${width}`);
    }
    await page.setViewport({ width: 1400, height: 900 });
    await waitFor(() => page.$eval('#bank-import-confirm', (el) => !el.disabled), { what: 'the import button' });
    await page.$eval('#bank-import-confirm', (el) => el.scrollIntoView({ block: 'center' }));
    await page.click('#bank-import-confirm');
    await waitFor(() => page.evaluate(() => !document.getElementById('modal').open
      && Array.isArray(state.bankTransactions) && state.bankTransactions.length === 2), { what: 'two imported rows' })
      .catch(async (e) => {
        const why = await page.evaluate(() => ({
          open: document.getElementById('modal').open,
          rows: Array.isArray(state.bankTransactions) ? state.bankTransactions.length : 'none',
          toast: (document.getElementById('toast') || {}).innerText,
          dialog: (document.getElementById('modal-body') || {}).innerText,
        }));
        await app.screenshot('bank-statement-stuck');
        throw new Error(`${e.message}: ${JSON.stringify(why).slice(0, 1500)}`);
      });
    await page.evaluate(() => window.ZantDesktop.flush());
    const stored = JSON.parse(await page.evaluate(() => ZantDesktop.storage.getItem('zantorilek.public.proef.v1')));
    assert.deepEqual(stored.bankTransactions.map((r) => [r.date, r.amount, r.counterparty]).sort(),
      [['2026-12-01', -4215, 'Albert Heijn 1234'], ['2026-12-03', 250000, 'Werkgever BV']]);
    await app.screenshot('bank-statement-imported');
  });
});
