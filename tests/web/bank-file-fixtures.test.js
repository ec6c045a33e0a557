'use strict';
// Real statement exports from public test suites of other parsers (see the README next to them).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { load } = require('./load.js');
load('engines/bank-csv-engine.js', 'engines/bank-file-engine.js');
const { BankCSV, BankFile } = globalThis;

const REAL = path.join(__dirname, '..', '..', '..', 'shared', 'fixtures', 'statements');
const available = fs.existsSync(REAL);
const read = (sub, name) => BankFile.decode(fs.readFileSync(path.join(REAL, sub, name)));
const list = (sub) => fs.readdirSync(path.join(REAL, sub)).sort();

const validSum = (analysis) => analysis.rows.reduce((sum, cells, i) =>
  (analysis.invalidRows.includes(i) ? sum : sum + BankCSV.parseAmount(cells[1])), 0);

// An MT940 balance field (C/D mark, date, currency, amount) in signed cents.
function mtBalance(value) {
  const m = /^([CD])\d{6}[A-Z]{3}(\d+)(?:[.,](\d{0,2}))?/.exec(value);
  const cents = Number(m[2]) * 100 + Number((m[3] || '').padEnd(2, '0'));
  return m[1] === 'D' ? -cents : cents;
}

// Statements whose own figures do not add up: the samples were edited by hand by their authors
// (rows appended or balances changed), so opening plus bookings is not their closing balance.
const UNBALANCED = new Set(['abn-sample2.sta#0', 'knab-sample.sta#0', 'knab-sample3.sta#0', 'rabo-sample.sta#4',
  'rabo-sample.sta#5', 'rabo-sample.sta#7', 'rabo-sample.sta#8', 'rabo-sample.sta#14', 'rabo-sample.sta#15',
  'rabo-sample.sta#16', 'rabo-sample.sta#17', 'rabo-sample.sta#18', 'rabo-sample.sta#19', 'rabo-sample.sta#20', 'rabo-sample.sta#25', 'rabo-sample.sta#26',
  'rabo-sample.sta#31', 'rabo-sample.sta#32', 'rabo-sample.sta#0', 'rabo-sample.sta#3', 'rabo-sample.sta#6',
  'rabo-sample.sta#9', 'rabo-sample.sta#12', 'rabo-sample.sta#13', 'rabo-sample.sta#21', 'rabo-sample.sta#22',
  'rabo-sample.sta#23', 'rabo-sample.sta#24', 'rabo-sample.sta#27', 'rabo-sample.sta#30', 'rabo-sample.sta#33',
  'rabo-sample.sta#36', 'rabo-sample2.sta#0', 'rabo-sample3.sta#0', 'rabo-sample3.sta#1', 'rabo-sample4.sta#0']);

test('real MT940 exports: every booking comes through and balanced statements add up', { skip: !available }, (t) => {
  let balanced = 0;
  for (const name of list('mt940')) {
    const text = read('mt940', name);
    const bookings = (text.match(/^:61:/gm) || []).length;
    if (bookings === 0) {
      assert.throws(() => BankFile.analyze(text), { message: 'Dit bankbestand bevat geen geboekte transacties.' }, name);
    } else {
      const whole = BankFile.analyze(text);
      assert.equal(whole.format, 'MT940', name);
      assert.equal(whole.rows.length, bookings, `${name}: every :61: is a row or a placeholder`);
      assert.equal(whole.parseErrors.length, whole.invalidRows.length, name);
    }
    // Per statement: opening balance plus the bookings must give the closing balance.
    const statements = text.replace(/\r\n?/g, '\n').split(/^(?=:20:)/m).filter((s) => s.startsWith(':20:'));
    statements.forEach((statement, index) => {
      const key = `${name}#${index}`;
      const open = /^:60[FM]:(.*)$/m.exec(statement);
      const close = /^:62[FM]:(.*)$/m.exec(statement);
      if (!open || !close) return;
      const count = (statement.match(/^:61:/gm) || []).length;
      let sum = 0;
      if (count > 0) {
        const a = BankFile.parseMT940(statement);
        if (a.invalidRows.length > 0) return; // refused bookings carry their own sentence
        sum = validSum(a);
      }
      const adds = mtBalance(open[1]) + sum === mtBalance(close[1]);
      assert.equal(adds, !UNBALANCED.has(key), `${key}: ${mtBalance(open[1])} + ${sum} vs ${mtBalance(close[1])}`);
      if (adds) balanced++;
    });
  }
  assert.ok(balanced >= 20, `balanced statements: ${balanced}`);
  t.diagnostic(`balanced statements: ${balanced}`);
});

test('real MT940 exports: fields of known bookings', { skip: !available }, () => {
  const bunqAnalysis = BankFile.analyze(read('mt940', 'bunq-sample.sta'));
  const bunq = BankCSV.mapRows(bunqAnalysis, bunqAnalysis.suggestedMapping, {});
  assert.equal(bunq.errors.length, 0);
  assert.equal(bunq.transactions[0].account, 'NL10BUNQ2290325473');
  assert.deepEqual([bunq.transactions[0].amount, bunq.transactions[0].counterparty, bunq.transactions[0].contraAccount],
    [200, 'P.C. Wacki', 'NL65BUNQ2206724936']);
  const asn = BankFile.analyze(read('mt940', 'asn-sample.sta'));
  assert.ok(asn.rows.every((r) => r[4] === 'NL53ASNB0781269733'));
  const knab = BankFile.analyze(read('mt940', 'knab-sample.sta'));
  const achmea = knab.rows.find((r) => r[8] === 'B6D29PGWUM0RDZ4H');
  assert.deepEqual([achmea[0], achmea[1], achmea[3], achmea[5], achmea[6]],
    ['2016-04-29', '-96.84', 'ACHMEA SCHADEVERZEKERINGEN N.V.', 'NL83ABNA0437015300', '5002100023310160']);
  // A booking line broken inside a field code still gives the fields.
  const rabo = BankFile.analyze(read('mt940', 'rabo-sample3.sta'));
  assert.equal(rabo.rows[0][3], 'Nespresso Nederland B.V.');
  // ING and Triodos write a space inside the transaction type; those lines are refused, not dropped.
  for (const name of ['ing-sample.sta', 'triodos-sample.sta']) {
    const a = BankFile.analyze(read('mt940', name));
    assert.equal(a.invalidRows.length, a.rows.length, name);
    assert.ok(a.parseErrors.every((p) => p.message === 'Deze MT940-boekingsregel heeft een niet-ondersteunde of ongeldige indeling.'));
  }
});

test('real OFX exports: rows, refusals and sentences', { skip: !available }, () => {
  const expected = {
    'bank_medium.ofx': { rows: 3, invalid: 0 },
    'bank_small.ofx': { error: 'Dit OFX/QFX-bestand bevat geen volledig bank- of creditcardafschrift.' },
    'checking.ofx': { rows: 3, invalid: 0 },
    'fail_nice-date_missing.ofx': { rows: 3, invalid: 3 },
    'fail_nice-decimal_error.ofx': { rows: 1, invalid: 1 },
    'multiple_accounts2.ofx': { error: 'Dit bankbestand bevat geen geboekte transacties.' },
    'ofx-v102-empty-tags.ofx': { rows: 1, invalid: 1 },
  };
  assert.deepEqual(list('ofx'), Object.keys(expected).sort());
  for (const name of list('ofx')) {
    const text = read('ofx', name);
    const want = expected[name];
    if (want.error) {
      assert.throws(() => BankFile.analyze(text), { message: want.error }, name);
      continue;
    }
    const a = BankFile.analyze(text);
    assert.equal(a.format, 'OFX / QFX', name);
    assert.equal(a.rows.length, (text.match(/<STMTTRN>/gi) || []).length, name);
    assert.equal(a.rows.length, want.rows, name);
    assert.equal(a.invalidRows.length, want.invalid, name);
  }
  const checking = BankFile.analyze(read('ofx', 'checking.ofx'));
  assert.deepEqual(checking.rows.map((r) => [r[0], r[1], r[8], r[9]]), [
    ['2011-03-31', '0.01', '0000486', 'USD'], ['2011-04-05', '-34.51', '0000487', 'USD'], ['2011-04-07', '-25.00', '0000488', 'USD']]);
  // Foreign currency rows reach mapRows, which refuses them instead of converting.
  const mapped = BankCSV.mapRows(checking, checking.suggestedMapping, {});
  assert.equal(mapped.transactions.length, 0);
  assert.equal(mapped.errors[0].message, 'De valuta USD wordt niet ondersteund. Tessaryn rekent in euro; deze regel wordt niet omgerekend.');
});

test('real CAMT.053 exports: opening balance plus entries gives the closing balance', { skip: !available }, () => {
  const signed = (bal) => {
    const amount = Math.round(Number(/<Amt[^>]*>([^<]+)<\/Amt>/.exec(bal)[1]) * 100);
    return /<CdtDbtInd>DBIT<\/CdtDbtInd>/.test(bal) ? -amount : amount;
  };
  for (const name of list('camt053')) {
    const text = read('camt053', name);
    if (name.includes('wrong')) {
      assert.throws(() => BankFile.analyze(text), { message: 'Dit CAMT.053-bestand bevat geen rekeningafschriften.' });
      continue;
    }
    const a = BankFile.analyze(text);
    assert.equal(a.format, 'CAMT.053 XML');
    assert.deepEqual(a.invalidRows, []);
    let entry = 0;
    for (const stmt of text.split('<Stmt>').slice(1)) {
      const balances = stmt.split('<Bal>').slice(1).map((b) => b.split('</Bal>')[0]);
      const open = balances.find((b) => b.includes('<Cd>OPBD</Cd>'));
      const close = balances.find((b) => b.includes('<Cd>CLBD</Cd>'));
      const entries = (stmt.match(/<Ntry>/g) || []).length;
      const numbers = new Set(Array.from({ length: entries }, (_, k) => entry + k + 1));
      entry += entries;
      const sum = a.rows.reduce((s, cells, i) => (numbers.has(a.sourceRows[i]) ? s + BankCSV.parseAmount(cells[1]) : s), 0);
      // The minimal sample states its closing balance as a debit in another currency; only its size matches.
      const closing = name.includes('minimal') ? Math.abs(signed(close)) : signed(close);
      assert.equal(signed(open) + sum, closing, `${name}: statement ending at entry ${entry}`);
    }
    assert.equal(a.rows.length, entry, name);
  }
});
