'use strict';
// The program as a person starts it: one window, the embedded page under its policy, the bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, waitFor } = require('./harness.js');

test('the desktop shell', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;

  await t.test('the page loads with its title from the program itself', async () => {
    assert.equal(await page.title(), 'Tessaryn · TSR-0.7.15');
    assert.equal(page.url(), 'tessaryn://app/index.html');
    // With no local accounts yet, the bridge's start-up ends at the account list.
    const gate = await page.$eval('#desktop-gate', (el) => el.textContent);
    assert.match(gate, /Welkom bij Tessaryn\./);
    assert.match(gate, /Begin met een eigen, beveiligd account\./);
    assert.equal(await page.evaluate(() => document.body.classList.contains('tessaryn-locked')), true);
    await app.screenshot('shell-start');
  });

  await t.test('the bridge answers an invoke and refuses an unknown command', async () => {
    const snapshot = await page.evaluate(() => window.ZantDesktop.invoke('desktop_bootstrap', {}));
    assert.deepEqual(Object.keys(snapshot),
      ['accounts', 'activeAccount', 'sessionToken', 'entries', 'dataDirectory', 'child', 'household', 'ageProfile']);
    const refusal = await page.evaluate(() => window.ZantDesktop.invoke('no_such_command', {}).then(() => null, (e) => e.message));
    assert.equal(refusal, 'Command no_such_command not found');
  });

  await t.test('an inline script without its hash does not run', async () => {
    const ran = await page.evaluate(() => new Promise((resolve) => {
      window.__unhashedRan = false;
      const s = document.createElement('script');
      s.textContent = 'window.__unhashedRan = true;';
      document.body.appendChild(s);
      setTimeout(() => resolve(window.__unhashedRan), 200);
    }));
    assert.equal(ran, false);
  });

  await t.test('a style attribute is ignored; the style object applies', async () => {
    const colours = await page.evaluate(() => {
      const holder = document.createElement('div');
      holder.innerHTML = '<p id="by-attr" style="color: rgb(1, 2, 3)">a</p><p id="by-object">b</p>';
      document.body.appendChild(holder);
      const byObject = document.getElementById('by-object');
      byObject.style.color = 'rgb(4, 5, 6)';
      const result = {
        attr: getComputedStyle(document.getElementById('by-attr')).color,
        object: getComputedStyle(byObject).color,
      };
      holder.remove();
      return result;
    });
    assert.notEqual(colours.attr, 'rgb(1, 2, 3)');
    assert.equal(colours.object, 'rgb(4, 5, 6)');
  });

  await t.test('workers load from the program and answer', async () => {
    // The spreadsheet worker answers an analysis by its id; bytes that are no workbook get its sentence.
    const reply = await page.evaluate(() => new Promise((resolve, reject) => {
      const w = new Worker('bank-excel-worker');
      w.onmessage = (e) => { resolve(e.data); w.terminate(); };
      w.onerror = (e) => reject(new Error(e.message || 'worker failed'));
      w.postMessage({ id: 'probe-1', bytes: new Uint8Array([1, 2, 3]).buffer, options: {} });
      setTimeout(() => reject(new Error('no answer')), 10000);
    }));
    assert.equal(reply.id, 'probe-1');
    assert.equal(reply.ok, false);
    assert.equal(typeof reply.error, 'string');
    // The statement worker reads a file's bytes and answers with the text and its analysis.
    const read = await page.evaluate(() => new Promise((resolve, reject) => {
      const w = new Worker('bank-csv-worker');
      w.onmessage = (e) => { resolve(e.data); w.terminate(); };
      w.onerror = (e) => reject(new Error(e.message || 'worker failed'));
      w.postMessage({ id: 'probe-2', op: 'read', bytes: new TextEncoder().encode('Datum;Bedrag\n02-01-2024;1,00\n'), options: {} });
      setTimeout(() => reject(new Error('no answer')), 10000);
    }));
    assert.deepEqual([read.id, read.ok, read.result.analysis.headers, read.result.analysis.rows.length], ['probe-2', true, ['Datum', 'Bedrag'], 1]);
  });

  await t.test('the page cannot open connections, not even to its own files', async () => {
    const outcome = await page.evaluate(() => fetch('vendor/SheetJS-LICENSE.txt').then(() => 'fetched', () => 'refused'));
    assert.equal(outcome, 'refused');
  });

  await t.test('each served page gets a new style nonce', async () => {
    const nonce = () => page.evaluate(() => document.querySelector('style').nonce
      || document.querySelector('meta[http-equiv="Content-Security-Policy"]').content.match(/'nonce-([^']+)'/)[1]);
    const first = await nonce();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.dataset.bridge === 'ready');
    const second = await nonce();
    assert.ok(first && second);
    assert.notEqual(first, second);
  });

  await t.test('a second launch hands over and ends with 0; the first window stays the only one', async () => {
    const second = await app.startAgain(['--tessaryn-autostart']);
    assert.equal(second.code, 0, second.output);
    const pages = await waitFor(async () => (await app.browser.pages()).filter((p) => p.url().startsWith('tessaryn://')));
    assert.equal(pages.length, 1);
    assert.equal(app.proc.exitCode, null, 'the first program still runs');
    const title = await page.title();
    assert.equal(title, 'Tessaryn · TSR-0.7.15');
  });
});
