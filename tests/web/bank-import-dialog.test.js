'use strict';
// The statement import dialog in a small scripted page: routing by file kind, the refusals before
// any analysis, the preview's totals and first rows, a stale preview, and the import with its duplicates.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { SRC } = require('./load.js');
const { statementWorker } = require('./statement-worker.js');

const ENGINES = ['finance-engine.js', 'bank-account-icons.js', 'bank-balance-engine.js', 'bank-csv-engine.js',
  'bank-excel-engine.js', 'bank-file-engine.js', 'bank-import-engine.js', 'bank-text-engine.js', 'bank-insights-engine.js', 'bank-pots-engine.js',
  'family-engine.js', 'payment-plan-review.js', 'pot-icons.js', 'provider-catalog.js', 'store-engine.js'].map((n) => path.join(SRC, 'engines', n));
const APP = ['helpers.js', 'router.js', 'render.js', 'save.js', 'commit.js', 'bank-charts.js', 'bank-import-dialog.js',
  'bank-page.js', 'bank-register.js'].map((n) => path.join(SRC, 'app', n));
const HOSTILE = '<img src=x onerror=alert(1)>';

function element(id, props = {}) {
  const attrs = new Map();
  return Object.assign({
    id, textContent: '', innerHTML: '', dataset: {}, style: {}, open: false, hidden: true, attrs, disabled: false,
    classList: { add() {}, remove() {}, contains: () => false, toggle() {} },
    setAttribute(k, v) { attrs.set(k, String(v)); },
    getAttribute(k) { return attrs.has(k) ? attrs.get(k) : null; },
    hasAttribute(k) { return attrs.has(k); },
    closest() { return this; },
    querySelector() { return null; },
    addEventListener() {},
    showModal() { this.open = true; },
    close() { this.open = false; },
  }, props);
}

// `worker` is the statement worker's class (the served worker's code, off this thread as in the web
// view); `timers` collects what the page hands to setTimeout, so a time limit can be made to pass.
function makePage({ worker = statementWorker(), timers = null } = {}) {
  const ids = ['page', 'nav', 'crumb', 'modal', 'modal-body', 'toast', 'save-state', 'household-name', 'household-avatar', 'user-initials'];
  const els = new Map(ids.map((id) => [id, element(id)]));
  const storage = new Map();
  const clicks = [];
  const document = {
    getElementById: (id) => els.get(id) || null,
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener: (type, fn) => { if (type === 'click') clicks.push(fn); },
    documentElement: { dataset: {} },
  };
  const window = {
    location: { hash: '#bank', reload() {} }, addEventListener() {}, scrollTo() {},
    ZantDesktop: {
      isChild: false, isNative: true, canWrite: true,
      storage: {
        getItem: (k) => (storage.has(k) ? storage.get(k) : null),
        setItem: (k, v) => storage.set(k, String(v)),
        removeItem: (k) => storage.delete(k),
      },
    },
  };
  const setTimeout = (fn, ms) => (timers ? timers.push({ fn, ms }) : 0);
  const context = vm.createContext({
    window, document, console, structuredClone, Intl, TextDecoder, setTimeout, clearTimeout: () => {}, Worker: worker,
  });
  context.globalThis = context;
  context.ZantDesktop = window.ZantDesktop;
  for (const file of ENGINES) vm.runInContext(`'use strict';\n${fs.readFileSync(file, 'utf8')}`, context, { filename: file });
  // The application files run as one script, as the build joins them.
  vm.runInContext(`'use strict';\n${APP.map((f) => fs.readFileSync(f, 'utf8')).join('\n')}`, context, { filename: 'app.js' });
  const run = (code) => vm.runInContext(code, context);
  const set = (name, value) => { context.__value = value; return run(`${name} = __value`); };
  const dialog = () => els.get('modal-body').innerHTML;
  const click = (attributes) => {
    const el = element('button', { tagName: 'BUTTON' });
    for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
    return Promise.all(clicks.map((fn) => fn({ target: el, defaultPrevented: false, preventDefault() {} })))
      .then(() => worker.settle());
  };
  const doc = run('Finance.seed()');
  doc.baselineDate = '2025-01-01';
  set('state', run('Store.validate')(doc));
  run(`view = 'bank'; render()`);
  return { els, storage, run, set, dialog, click, context, worker };
}

const fileOf = (name, content) => {
  const bytes = typeof content === 'string' ? Buffer.from(content, 'utf8') : Buffer.from(content);
  return { name, size: bytes.length, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
};

function csv(n) {
  const lines = ['Datum;Naam / Omschrijving;Rekening;Bedrag;Af Bij'];
  for (let i = 0; i < n; i++) {
    const day = String(1 + (i % 28)).padStart(2, '0');
    lines.push(`2025-03-${day};Winkel ${i};NL91ABNA0417164300;${i + 1},50;${i % 3 === 0 ? 'Bij' : 'Af'}`);
  }
  return lines.join('\n') + '\n';
}

const read = (page, file) => page.run('bankReadFile')(file);
const pending = (page) => page.run('bankPage.pendingImport');
const rowsOf = (page) => page.run('bankRows()');

test('routing by file kind', async (t) => {
  await t.test('a workbook goes to the spreadsheet worker with its name, a CSV to the text readers', async () => {
    const page = makePage();
    const calls = [];
    page.set('BankExcel', {
      isWorkbook: (bytes, o) => /\.xlsx$/.test(o.fileName),
      analyze: async (bytes, o) => {
        calls.push(o);
        return page.run('BankCSV.analyze')('Datum\tBedrag\tOmschrijving\n2025-01-02\t-5,00\tKoffie\n');
      },
    });
    await read(page, fileOf('export.xlsx', 'PK\x03\x04 anything'));
    assert.deepEqual(JSON.parse(JSON.stringify(calls)), [{ fileName: 'export.xlsx' }]);
    assert.equal(pending(page).text, '');
    assert.equal(pending(page).rawBytes.length, 13);
    assert.match(page.dialog(), /Bankbestand controleren/);
    assert.doesNotMatch(page.dialog(), /Scheiding tussen kolommen/, 'no delimiter choice for spreadsheets');

    await read(page, fileOf('export.csv', csv(2)));
    assert.equal(calls.length, 1);
    assert.match(pending(page).text, /^Datum;/);
    assert.match(page.dialog(), /Scheiding tussen kolommen/);
  });

  const refusals = [
    ['a ZIP archive that is no workbook', fileOf('export.zip', Buffer.from('PK\x03\x04 word/document.xml')),
      'Dit is een ZIP-archief. Pak eerst het CSV-, TXT- of XML-bankbestand uit en kies dat bestand.'],
    ['a file over 10 MB, before it is read', { name: 'groot.csv', size: 10485761, arrayBuffer: async () => { throw new Error('read'); } },
      'Kies een bankbestand van maximaal 10 MB. Splits een grotere export in kortere periodes.'],
    ['a 6 MB CSV, by the text check', fileOf('zes.csv', 'a;b\n' + 'x'.repeat(6 * 1024 * 1024)),
      'maximaal 5 MB.'],
  ];
  for (const [name, file, sentence] of refusals) {
    await t.test(name, async () => {
      const page = makePage();
      const before = page.run('JSON.stringify(state)');
      await read(page, file);
      assert.match(page.dialog(), /Bankbestand niet ingeladen/);
      assert.ok(page.dialog().includes(sentence), page.dialog());
      assert.match(page.dialog(), /Ander bestand kiezen/);
      assert.equal(pending(page), null);
      assert.equal(page.run('JSON.stringify(state)'), before);
    });
  }

  await t.test('an older read that finishes last is dropped', async () => {
    const page = makePage();
    let release;
    const slow = { name: 'oud.csv', size: 10, arrayBuffer: () => new Promise((r) => { release = () => r(Buffer.from(csv(1)).buffer); }) };
    const first = read(page, slow);
    await read(page, fileOf('nieuw.csv', csv(3)));
    release();
    await first;
    assert.equal(pending(page).fileName, 'nieuw.csv');
  });
});

test('the preview', async (t) => {
  await t.test('totals over all rows, the first 20 drawn, every file text escaped', async () => {
    const page = makePage();
    const text = csv(25).replace('Winkel 0;', `${HOSTILE};`);
    await read(page, fileOf(`${HOSTILE}.csv`, text));
    const html = page.dialog();
    assert.doesNotMatch(html, /<img/);
    assert.ok(html.includes('&lt;img src=x onerror=alert(1)&gt;'));
    // Rows 0, 3, ..., 24 are received (i + 1,50 each); the others paid.
    let inc = 0; let out = 0;
    for (let i = 0; i < 25; i++) { if (i % 3 === 0) inc += (i + 1) * 100 + 50; else out += (i + 1) * 100 + 50; }
    assert.ok(html.includes(page.run('money')(inc)), 'Bijgeschreven');
    assert.ok(html.includes(page.run('money')(out)), 'Afgeschreven');
    assert.match(html, /Geldige regels/);
    assert.equal((html.match(/<tr><td>/g) || []).length, 20);
    assert.match(html, /Voorbeeld van de eerste 20 regels\. Alle regels worden vóór het inladen gecontroleerd\./);
    assert.match(html, /25 bankregels gevonden · CSV/);
    assert.match(html, />25 bankregels inladen</);
    assert.doesNotMatch(html, /id="bank-import-confirm"[^>]*disabled/);
  });

  await t.test('a QIF with undecided dates blocks until an order is chosen and refreshed', async () => {
    const page = makePage();
    await read(page, fileOf('export.qif', '!Type:Bank\nD04/05/2025\nT-12.50\nPWinkel\n^\n'));
    let html = page.dialog();
    assert.match(html, /Datumvolgorde in je QIF-bestand/);
    assert.ok(html.includes('Kies eerst of de QIF-datums dag-maand-jaar of maand-dag-jaar gebruiken.'));
    assert.match(html, /Er wordt niets ingeladen totdat deze meldingen zijn opgelost\./);
    assert.match(html, /id="bank-import-confirm"[^>]*disabled/);
    page.els.set('f-bank-import-order', element('f-bank-import-order', { value: 'dmy' }));
    page.els.set('f-bank-import-own-account', element('f-bank-import-own-account', { value: '  NL91ABNA0417164300 ' }));
    page.els.set('bank-import-euro', element('bank-import-euro', { checked: true }));
    await page.click({ 'data-bank-action': 'preview' });
    html = page.dialog();
    assert.ok(!html.includes('Kies eerst of de QIF-datums'), html);
    assert.equal(pending(page).account, 'NL91ABNA0417164300');
    assert.equal(pending(page).mapped.transactions[0].date, '2025-05-04');
  });

  await t.test('a changed column makes the import button refresh first and ask again', async () => {
    const page = makePage();
    await read(page, fileOf('export.csv', csv(3)));
    const box = element('error-box');
    page.els.get('modal').querySelector = () => box;
    const select = element('f-bank-import-amount', { value: '' });
    select.setAttribute('data-bank-import', 'column');
    page.els.set('f-bank-import-amount', select);
    page.run('shellParts().fieldHandlers').change.forEach((fn) => fn({ type: 'change', target: select }));
    assert.equal(pending(page).previewDirty, true);
    await page.click({ 'data-bank-action': 'import' });
    assert.equal(rowsOf(page).length, 0, 'nothing imported');
    assert.equal(pending(page).mapping.amount, null);
    assert.equal(pending(page).previewDirty, false);
    assert.equal(box.textContent, 'Controleer het bijgewerkte voorbeeld en klik daarna opnieuw op inladen.');
  });
});

test('confirming imports, and the same file again only gives duplicates', async (t) => {
  const page = makePage();
  const file = fileOf('export.csv', csv(4));
  await read(page, file);
  await page.click({ 'data-bank-action': 'import' });
  assert.equal(rowsOf(page).length, 4);
  assert.equal(pending(page), null);
  assert.equal(page.els.get('modal').open, false);
  assert.equal(page.els.get('toast').textContent, '4 nieuwe bankregels ingeladen.');
  assert.ok(page.storage.size > 0, 'saved');

  await t.test('the recognition step gets the counts when it exists', async () => {
    const seen = [];
    page.set('bankRecognizeAndCommit', (next, options) => { seen.push([next.bankTransactions.length, options]); return 'ok'; });
    await read(page, file);
    assert.match(page.dialog(), />4 bankregels inladen</);
    await page.click({ 'data-bank-action': 'import' });
    assert.equal(seen.length, 1);
    assert.equal(seen[0][0], 4);
    assert.deepEqual(JSON.parse(JSON.stringify(seen[0][1])), { strong: true, imported: 0, duplicates: 4 });
  });
});

test('the statement worker reads every text file, within its time limit', async (t) => {
  await t.test('decoding, analysis and mapping run in the served worker, one per step', async () => {
    const page = makePage();
    await read(page, fileOf('export.csv', csv(3)));
    assert.match(page.dialog(), />3 bankregels inladen</);
    const started = page.worker.started;
    assert.deepEqual(started.map((w) => [w.url, w.options.name, w.terminated]),
      [['bank-csv-worker', 'Tessaryn bankbestand-import', true], ['bank-csv-worker', 'Tessaryn bankbestand-import', true]]);
  });

  const TIMEOUT = 'Het bankbestand kost te veel tijd om veilig te lezen. Er is niets ingeladen; kies een kleinere export of een kortere periode.';
  await t.test('a read past the time limit imports nothing and leaves the dialog to choose again', async () => {
    const timers = [];
    const page = makePage({ worker: statementWorker({ stall: true }), timers });
    const before = page.run('JSON.stringify(state)');
    const reading = read(page, fileOf('traag.csv', csv(2)));
    await page.worker.settle();
    const limit = timers.find((x) => x.ms === 15000);
    assert.ok(limit, 'the worker runs under a time limit of 15 seconds');
    limit.fn();
    await reading;
    assert.match(page.dialog(), /Bankbestand niet ingeladen/);
    assert.ok(page.dialog().includes(TIMEOUT), page.dialog());
    assert.match(page.dialog(), /data-bank-action="choose"/);
    assert.equal(page.worker.started[0].terminated, true);
    assert.equal(pending(page), null);
    assert.equal(page.run('JSON.stringify(state)'), before);
  });

  await t.test('mapping past the time limit blocks the import with the sentence; a new file still imports', async () => {
    const timers = [];
    const worker = statementWorker();
    const page = makePage({ worker, timers });
    // The read answers; the mapping that follows is held past its limit.
    const realPost = worker.prototype.postMessage;
    worker.prototype.postMessage = function (data, transfer) { if (data.op !== 'map') realPost.call(this, data, transfer); };
    const reading = read(page, fileOf('export.csv', csv(2)));
    await worker.settle();
    timers.filter((x) => x.ms === 15000).forEach((x) => x.fn());
    await reading;
    const html = page.dialog();
    assert.ok(html.includes(TIMEOUT), html);
    assert.match(html, /id="bank-import-confirm"[^>]*disabled/);
    await page.click({ 'data-bank-action': 'import' });
    assert.equal(rowsOf(page).length, 0);
    worker.prototype.postMessage = realPost;
    await read(page, fileOf('export.csv', csv(2)));
    await page.click({ 'data-bank-action': 'import' });
    assert.equal(rowsOf(page).length, 2);
  });
});

test('what the preview accepts is what the import stores', async (t) => {
  const cases = [
    ['a vertical tab in a description', fileOf('vt.csv', 'Datum;Bedrag;Omschrijving\n02-01-2025;-5,00;Koffie\u000bbar\n'), 'Koffie bar'],
    ['a windows-1252 byte without a character', fileOf('cp1252.csv', Buffer.concat([Buffer.from('Datum;Bedrag;Omschrijving\n02-01-2025;-5,00;Caf'),
      Buffer.from([0xe9, 0x81]), Buffer.from('\n')])), 'Café'],
    ['control characters in the file name', fileOf('afschrift\u0001jan.csv', 'Datum;Bedrag;Omschrijving\n02-01-2025;-5,00;Koffie\n'), 'Koffie'],
  ];
  for (const [name, file, description] of cases) {
    await t.test(name, async () => {
      const page = makePage();
      await read(page, file);
      assert.doesNotMatch(page.dialog(), /aandacht\./, 'no problem in the preview');
      await page.click({ 'data-bank-action': 'import' });
      assert.deepEqual([...rowsOf(page).map((r) => r.description)], [description], page.dialog());
      assert.doesNotMatch(rowsOf(page)[0].fileName, /[\u0000-\u001f]/);
      assert.ok(page.storage.size > 0, 'saved');
    });
  }
});

test('overlapping exports through the dialog store each booking once', async () => {
  const page = makePage();
  const header = 'Datum;Bedrag;Omschrijving;Transactie ID;Rekening\n';
  const a = header + '02-01-2025;-10,00;Bakker;T1;NL91ABNA0417164300\n03-01-2025;-25,00;Slager;T1;NL91ABNA0417164300\n'
    + '04-01-2025;-5,00;Koffie;T2;NL91ABNA0417164300\n';
  const b = header + '03-01-2025;-25,00;Slager;T1;NL91ABNA0417164300\n04-01-2025;-5,00;Koffie;T2;NL91ABNA0417164300\n';
  await read(page, fileOf('a.csv', a));
  await page.click({ 'data-bank-action': 'import' });
  await read(page, fileOf('b.csv', b));
  await page.click({ 'data-bank-action': 'import' });
  assert.deepEqual([...rowsOf(page).map((r) => `${r.date} ${r.amount}`)].sort(), ['2025-01-02 -1000', '2025-01-03 -2500', '2025-01-04 -500']);
  assert.equal(page.els.get('toast').textContent, '0 nieuwe bankregels ingeladen · 2 al bekend.');
});

test('a structured file names its format once in the preview', async () => {
  const page = makePage();
  const mt940 = ':20:X\r\n:25:NL11INGB0001234567\r\n:60F:C241231EUR100,00\r\n:61:2501020102D12,50NTRFNONREF//B1\r\n:86:/NAME/Bakker/REMI/Brood\r\n:62F:C250102EUR87,50\r\n-\r\n';
  await read(page, fileOf('afschrift.sta', mt940));
  assert.match(page.dialog(), /1 bankregel gevonden · MT940</);
});
