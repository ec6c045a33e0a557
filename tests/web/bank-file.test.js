'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/bank-csv-engine.js', 'engines/bank-file-engine.js');
const { BankCSV, BankFile } = globalThis;

function throwsSentence(fn, sentence, label) {
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, label || sentence);
}

// Rows of an analysis as objects keyed by the fixed columns; placeholders as { invalid }.
function rowsOf(analysis) {
  const keys = ['date', 'amount', 'description', 'counterparty', 'account', 'contraAccount', 'reference', 'balance', 'bankId', 'currency'];
  return analysis.rows.map((cells, i) => {
    if (analysis.invalidRows.includes(i)) return { invalid: true, sourceRow: analysis.sourceRows[i] };
    const row = {};
    keys.forEach((k, c) => { row[k] = cells[c]; });
    return row;
  });
}

const bytes = (...list) => Uint8Array.from(list);
const utf16le = (text) => {
  const out = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) { out[2 * i] = text.charCodeAt(i) & 255; out[2 * i + 1] = text.charCodeAt(i) >> 8; }
  return out;
};

test('decode picks the encoding', async (t) => {
  const csv = 'Datum;Bedrag\n02-01-2024;1,00\n';
  await t.test('byte-order marks and zero-byte sniffing', () => {
    assert.equal(BankFile.decode(Uint8Array.from([0xef, 0xbb, 0xbf, ...Buffer.from('abc')])), 'abc');
    assert.equal(BankFile.decode(Uint8Array.from([0xff, 0xfe, ...utf16le('é€')])), 'é€');
    const be = utf16le('ab').map((_, i, a) => a[i ^ 1]);
    assert.equal(BankFile.decode(Uint8Array.from([0xfe, 0xff, ...be])), 'ab');
    assert.equal(BankFile.decode(utf16le(csv)), csv);
    assert.equal(BankFile.decode(utf16le(csv).map((_, i, a) => a[i ^ 1])), csv);
  });
  await t.test('strict UTF-8 with a windows-1252 fallback', () => {
    assert.equal(BankFile.decode(Buffer.from('Café €', 'utf8')), 'Café €');
    assert.equal(BankFile.decode(bytes(0x43, 0x61, 0x66, 0xe9, 0x20, 0x80)), 'Café €');
    assert.equal(BankFile.decode(new Uint8Array([0x61, 0x62]).buffer), 'ab');
  });
  await t.test('refusals', () => {
    const cases = [
      [new Uint8Array(0), 'Kies een bankbestand van maximaal 5 MB.'],
      [new Uint8Array(5242881).fill(0x61), 'Kies een bankbestand van maximaal 5 MB.'],
      ['text', 'Kies een bankbestand van maximaal 5 MB.'],
      [bytes(0xff, 0xfe, 0x00, 0xd8), 'De UTF-16-tekst in dit bankbestand is beschadigd. Download de export opnieuw.'],
      [bytes(0x20, 0x0a, 0x20), 'Dit bestand bevat geen leesbare banktransacties.'],
      [Buffer.from('abcdefghij\u0000klmnopqrstuvwxyz'), 'Dit bestand bevat ongeldige tekst. Download de export opnieuw vanuit je bank.'],
    ];
    for (const [input, sentence] of cases) throwsSentence(() => BankFile.decode(input), sentence);
  });
});

test('analyze recognises the format', () => {
  const pdf = 'Een PDF is een leesbaar afschrift, geen betrouwbare transactie-export. Download bij je bank CSV, TXT, Excel, CAMT.053 of MT940.';
  throwsSentence(() => BankFile.analyze('%PDF-1.7\n...'), pdf);
  throwsSentence(() => BankFile.analyze('\ufeff\n\n  %pdf-1.4'), pdf);
  throwsSentence(() => BankFile.analyze(''), 'Dit bestand bevat geen leesbare banktransacties.');
  const formats = [
    [OFX_SGML, 'OFX / QFX'],
    [QIF_BANK, 'QIF'],
    [mt940(':61:2401020102D12,50NTRFNONREF\n'), 'MT940'],
    [camt(entry({})), 'CAMT.053 XML'],
  ];
  for (const [text, format] of formats) {
    const a = BankFile.analyze(text);
    assert.equal(a.format, format);
    assert.equal(a.formatLabel, format);
    assert.equal(a.standardized, true);
    assert.equal(a.headerPresent, true);
    assert.equal(a.delimiter, null);
  }
  const delimited = BankFile.analyze('Datum;Bedrag\n02-01-2024;1,00\n');
  assert.deepEqual([delimited.format, delimited.formatLabel, delimited.standardized], ['CSV / tekst', 'CSV', false]);
  assert.equal(BankFile.analyze('Datum\tBedrag\n02-01-2024\t1,00\n').formatLabel, 'TSV / tekst');
  assert.equal(BankFile.analyze('Datum;Bedrag\n02-01-2024;1,00', { delimiter: ',' }).delimiter, ',');
});

test('the fixed columns feed mapRows', () => {
  const a = BankFile.analyze(camt(entry({ amount: '12.50', indicator: 'DBIT' })));
  assert.deepEqual(a.headers, ['Boekdatum', 'Bedrag', 'Omschrijving', 'Naam tegenpartij', 'Rekeningnummer',
    'Tegenrekening', 'Referentie', 'Saldo na boeking', 'Transactie ID', 'Valuta']);
  assert.deepEqual(a.suggestedMapping, { date: 0, amount: 1, description: 2, counterparty: 3, account: 4, contraAccount: 5,
    reference: 6, direction: null, debit: null, credit: null, balance: 7, bankId: 8, currency: 9, fee: null });
  const { transactions, errors } = BankCSV.mapRows(a, a.suggestedMapping, {});
  assert.deepEqual(errors, []);
  assert.equal(transactions[0].amount, -1250);
  assert.equal(transactions[0].account, 'NL26VAYB8060476890');
});

// ---- XML reader --------------------------------------------------------------------------

test('the XML reader refuses what it does not read', () => {
  const wrap = (inner) => `<?xml version="1.0"?><Document xmlns="urn:x"><BkToCstmrStmt>${inner}</BkToCstmrStmt></Document>`;
  const deep = '<a>'.repeat(48) + '</a>'.repeat(48);
  const cases = [
    ['<!DOCTYPE x [<!ENTITY e "boom">]><Document>&e;</Document>', 'XML met DTD’s of externe entiteiten wordt uit veiligheid niet ingelezen.'],
    ['<Document><!ENTITY x SYSTEM "file:///etc/passwd"></Document>', 'XML met DTD’s of externe entiteiten wordt uit veiligheid niet ingelezen.'],
    ['<Document>\u0001</Document>', 'Deze XML bevat ongeldige controletekens.'],
    ['<Document><!-- open </Document>', 'Een XML-opmerking is niet goed afgesloten.'],
    ['<Document><!-- a -- b --></Document>', 'Een XML-opmerking is niet goed afgesloten.'],
    ['<![CDATA[x]]><Document/>', 'Ongeldige XML-tekstsectie.'],
    ['<Document><![CDATA[x</Document>', 'Ongeldige XML-tekstsectie.'],
    ['<Document><?php x?></Document>', 'Dit XML-bestand bevat een niet-ondersteunde instructie.'],
    ['<Document/><?xml version="1.0"?>', 'Dit XML-bestand bevat een niet-ondersteunde instructie.'],
    ['<Document><!ELEMENTX></Document>', 'Dit XML-bestand bevat een niet-ondersteunde declaratie.'],
    ['<Document/>tail', 'Er staat tekst buiten het XML-document.'],
    ['<Document a=">"', 'Een XML-tag is niet goed afgesloten.'],
    ['<Document><A></B></Document>', 'De XML-tags sluiten niet op elkaar aan.'],
    ['<1Document/>', 'Ongeldige XML-tag.'],
    ['<Document a="1" a="2"/>', 'Ongeldige XML-eigenschappen.'],
    ['<Document a=1/>', 'Ongeldige XML-eigenschappen.'],
    ['<Document>a & b</Document>', 'De XML bevat een ongeldig &-teken.'],
    ['<Document>&AMP;</Document>', 'Deze XML bevat een onbekende of onveilige tekenverwijzing.'],
    ['<Document>&#0;</Document>', 'Deze XML bevat een onbekende of onveilige tekenverwijzing.'],
    ['<Document>&#xD800;</Document>', 'Deze XML bevat een onbekende of onveilige tekenverwijzing.'],
    ['<Document xmlns:p=""/>', 'Een XML-namespace is leeg.'],
    ['<p:Document/>', 'Een XML-namespace is niet gedeclareerd.'],
    ['<Document q:a="1"/>', 'Een XML-namespace is niet gedeclareerd.'],
    ['<Document>' + deep + '</Document>', 'Dit XML-bestand is te groot of te diep opgebouwd.'],
    ['<Document>' + '<a/>'.repeat(120000) + '</Document>', 'Dit XML-bestand is te groot of te diep opgebouwd.'],
    ['<Document><a>', 'Het XML-document is onvolledig of bevat meerdere hoofdonderdelen.'],
    ['<Document/><Document/>', 'Het XML-document is onvolledig of bevat meerdere hoofdonderdelen.'],
  ];
  for (const [xml, sentence] of cases) throwsSentence(() => BankFile.parseCamt(xml), sentence, sentence + ' ' + xml.slice(0, 40));
  // Within the limits: 47 nested levels below the root, references, CDATA, prefixes and attributes in both quotes.
  const ok = wrap('<Stmt>' + '<x>'.repeat(44) + '</x>'.repeat(44) + '</Stmt>');
  throwsSentence(() => BankFile.parseCamt(ok), 'Dit bankbestand bevat geen geboekte transacties.');
  const text = camt(entry({ info: '<AddtlNtryInf>A &amp; B &#233;&#x20AC; <![CDATA[<c>]]></AddtlNtryInf>' }))
    .replace('<Document ', '<!-- note --><Document xmlns:q=\'urn:q\' q:x="1" ');
  assert.equal(rowsOf(BankFile.parseCamt(text))[0].description, 'A & B é€ <c>');
});

// ---- CAMT.053 ----------------------------------------------------------------------------

function camt(entries, { account = '<IBAN>NL26VAYB8060476890</IBAN>', ccy = 'EUR' } = {}) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02"><BkToCstmrStmt><GrpHdr><MsgId>1</MsgId></GrpHdr>
<Stmt><Id>S1</Id><Acct><Id>${account}</Id>${ccy ? `<Ccy>${ccy}</Ccy>` : ''}</Acct>${entries}</Stmt></BkToCstmrStmt></Document>`;
}

function entry({ amount = '10.00', ccy = 'EUR', indicator = 'CRDT', status = '<Sts>BOOK</Sts>', date = '<Dt>2024-01-02</Dt>',
  ref = '<AcctSvcrRef>E1</AcctSvcrRef>', details = '', info = '', charges = '' }) {
  return `<Ntry><Amt Ccy="${ccy}">${amount}</Amt><CdtDbtInd>${indicator}</CdtDbtInd>${status}<BookgDt>${date}</BookgDt>` +
    `${ref}${charges}${details}${info}</Ntry>`;
}

function tx({ amount = '', indicator = '', name = '', iban = '', ustrd = '', e2e = '', id = '' } = {}) {
  return '<TxDtls>' + (id || e2e ? `<Refs>${id ? `<AcctSvcrRef>${id}</AcctSvcrRef>` : ''}${e2e ? `<EndToEndId>${e2e}</EndToEndId>` : ''}</Refs>` : '') +
    (amount ? `<AmtDtls><TxAmt><Amt Ccy="EUR">${amount}</Amt></TxAmt></AmtDtls>` : '') +
    (indicator ? `<CdtDbtInd>${indicator}</CdtDbtInd>` : '') +
    (name || iban ? `<RltdPties><Cdtr><Nm>${name}</Nm></Cdtr><CdtrAcct><Id><IBAN>${iban}</IBAN></Id></CdtrAcct>` +
      `<Dbtr><Nm>Payer ${name}</Nm></Dbtr></RltdPties>` : '') +
    (ustrd ? `<RmtInf><Ustrd>${ustrd}</Ustrd><Strd><CdtrRefInf><Ref>RF18</Ref></CdtrRefInf></Strd></RmtInf>` : '') + '</TxDtls>';
}

test('CAMT.053 entries', async (t) => {
  await t.test('both status forms, the date forms and the details of one transaction', () => {
    const a = BankFile.parseCamt(camt(
      entry({ indicator: 'DBIT', details: '<NtryDtls>' + tx({ name: 'Energie BV', iban: 'NL55INGB0009876543', ustrd: 'Termijn', e2e: 'NOTPROVIDED' }) + '</NtryDtls>' }) +
      entry({ status: '<Sts><Cd>BOOK</Cd></Sts>', date: '<DtTm>2024-01-03T10:00:00</DtTm>', ref: '<NtryRef>NR-2</NtryRef>' })));
    assert.deepEqual(rowsOf(a), [
      { date: '2024-01-02', amount: '-10.00', description: 'Termijn · RF18', counterparty: 'Energie BV', account: 'NL26VAYB8060476890',
        contraAccount: 'NL55INGB0009876543', reference: 'RF18', balance: '', bankId: 'E1', currency: 'EUR' },
      { date: '2024-01-03', amount: '10.00', description: 'Banktransactie', counterparty: '', account: 'NL26VAYB8060476890',
        contraAccount: '', reference: 'NR-2', balance: '', bankId: '', currency: 'EUR' },
    ]);
    assert.deepEqual(a.sourceRows, [1, 2]);
  });

  await t.test('an amount of "1.500" is one and a half euro', () => {
    const a = BankFile.parseCamt(camt(entry({ amount: '1.500', indicator: 'DBIT' }) + entry({ amount: '1500' })));
    assert.deepEqual(rowsOf(a).map((r) => r.amount), ['-1.50', '1500.00']);
    const bad = BankFile.parseCamt(camt(entry({ amount: '1.505' })));
    assert.deepEqual(bad.parseErrors, [{ sourceRow: 1, message: 'Ongeldig bedrag in de bankexport.' }]);
  });

  await t.test('a pending entry becomes a placeholder and blocks the import', () => {
    const a = BankFile.parseCamt(camt(entry({ status: '<Sts>PDNG</Sts>' }) + entry({})));
    assert.deepEqual(a.invalidRows, [0]);
    assert.deepEqual(a.parseErrors, [{ sourceRow: 1, message: 'Deze boeking is nog niet definitief of mist de BOOK-status. Download een afschrift met geboekte transacties.' }]);
    assert.deepEqual(a.rows[0], ['', '', '', '', '', '', '', '', '', '']);
    const mapped = BankCSV.mapRows(a, a.suggestedMapping, {});
    assert.equal(mapped.transactions.length, 1);
    assert.equal(mapped.errors.length, 1);
  });

  await t.test('a batch with charges gives one row per detail and a charges row', () => {
    const details = '<NtryDtls><Btch><NbOfTxs>3</NbOfTxs></Btch>' +
      [1, 2, 3].map((n) => tx({ amount: '10.00', name: `Leverancier ${n}`, id: n === 2 ? 'OWN-2' : '' })).join('') + '</NtryDtls>';
    const a = BankFile.parseCamt(camt(entry({ amount: '30.50', indicator: 'DBIT', details,
      charges: '<Chrgs><TtlChrgsAndTaxAmt Ccy="EUR">0.50</TtlChrgsAndTaxAmt></Chrgs>' })));
    assert.deepEqual(rowsOf(a).map((r) => [r.amount, r.counterparty, r.bankId, r.description]), [
      ['-10.00', 'Leverancier 1', 'E1:1', 'Banktransactie'],
      ['-10.00', 'Leverancier 2', 'OWN-2', 'Banktransactie'],
      ['-10.00', 'Leverancier 3', 'E1:3', 'Banktransactie'],
      ['-0.50', 'Bankkosten', 'E1:charges', 'Bankkosten bij batchboeking'],
    ]);
    assert.deepEqual(a.sourceRows, [1, 1, 1, 1]);
  });

  await t.test('batch faults fail the entry', () => {
    const three = (nb, amounts) => '<NtryDtls><Btch>' + (nb === null ? '' : `<NbOfTxs>${nb}</NbOfTxs>`) + '</Btch>' +
      amounts.map((amount) => tx({ amount })).join('') + '</NtryDtls>';
    const cases = [
      [entry({ details: three(3, ['5.00', '5.00']) }), 'Het afschrift noemt een batch, maar de afzonderlijke transacties ontbreken of zijn onvolledig. Download CAMT.053 inclusief alle batchdetails.'],
      [entry({ details: three('x', ['5.00', '5.00']) }), 'Het afschrift noemt een batch, maar de afzonderlijke transacties ontbreken of zijn onvolledig. Download CAMT.053 inclusief alle batchdetails.'],
      [entry({ details: three(null, []) }), 'Het afschrift noemt een batch, maar de afzonderlijke transacties ontbreken of zijn onvolledig. Download CAMT.053 inclusief alle batchdetails.'],
      [entry({ details: '<NtryDtls>' + tx({ amount: '5.00' }) + tx({}) + '</NtryDtls>' }), 'Een batch bevat geen afzonderlijke boekbedragen. Download CAMT.053 inclusief batchdetails.'],
      [entry({ details: three(2, ['5.00', '4.00']) }), 'De batchdetails sluiten niet aan op het geboekte totaal. Er wordt niets ingeladen; kies een volledige export.'],
      [entry({ details: three(2, ['5.00', '5.00']).replace('<Amt Ccy="EUR">5.00', '<Amt Ccy="USD">5.00') }), 'Een batch bevat bedragen in verschillende valuta. Gebruik een afschrift met boekbedragen in de rekeningvaluta.'],
      [entry({ ccy: 'USD' }), 'De valuta van de rekening en de geboekte bedragen verschillen. Kies een volledig afschrift van je eurorekening.'],
      [entry({ indicator: 'X' }), 'De bij/af-aanduiding ontbreekt of is ongeldig.'],
      [entry({ amount: '-1.00' }), 'Een bankbedrag met aparte bij/af-aanduiding mag niet negatief zijn.'],
      [entry({ amount: '0.00' }), 'Ongeldig bedrag in de bankexport.'],
      [entry({ date: '<Dt>2024-02-30</Dt>' }), 'De boekdatum ontbreekt of is ongeldig.'],
    ];
    for (const [xml, sentence] of cases) {
      const a = BankFile.parseCamt(camt(xml + entry({})));
      assert.deepEqual(a.parseErrors, [{ sourceRow: 1, message: sentence }], sentence);
      assert.equal(a.rows.length, 2);
    }
    const noAccount = BankFile.parseCamt(camt(entry({}), { account: '' }));
    assert.equal(noAccount.parseErrors[0].message, 'Het eigen rekeningnummer ontbreekt in dit afschrift.');
    const noCurrency = BankFile.parseCamt(camt(entry({}).replace(' Ccy="EUR"', ''), { ccy: '' }));
    assert.equal(noCurrency.parseErrors[0].message, 'De valuta ontbreekt in deze boeking.');
  });

  await t.test('whole-file refusals', () => {
    throwsSentence(() => BankFile.parseCamt('<Document><CstmrCdtTrfInitn/></Document>'),
      'Kies een CAMT.053-rekeningafschrift (BankToCustomerStatement), geen betaalopdracht of ander XML-bestand.');
    throwsSentence(() => BankFile.parseCamt('<Document><BkToCstmrStmt/></Document>'), 'Dit CAMT.053-bestand bevat geen rekeningafschriften.');
    throwsSentence(() => BankFile.parseCamt(camt(entry({}).repeat(10001))), 'Laad maximaal 10.000 bankregels tegelijk in.');
    assert.equal(BankFile.parseCamt(camt(entry({}).repeat(10000))).rows.length, 10000);
  });
});

// ---- MT940 -------------------------------------------------------------------------------

function mt940(body, { account = 'NL50RABO0123456789', open = 'C231231EUR100,00', close = 'C240102EUR87,50' } = {}) {
  return `:20:STMT\r\n:25:${account}\r\n:28C:1\r\n:60F:${open}\r\n${body}:62F:${close}\r\n-\r\n`;
}

test('MT940 statements', async (t) => {
  await t.test('the :61: grammar, its dates across year end and the marks', () => {
    const a = BankFile.parseMT940(mt940(
      ':61:2401020102D12,50NTRFNONREF\r\n:86:/EREF/E2E-1/IBAN/NL55INGB0009876543/NAME/Energie/REMI/Termijn\r\n' +
      ':61:2401021231D1,NTRF//BANK-7\r\n:86:Eerste regel\r\nTweede regel\r\n' +
      ':61:2401020102RC100,NMSCREF\r\n' +
      ':61:2401020102RD3,5NMSCREF\r\n' +
      ':61:2312300102CR7.1NMSCREF\r\n' +
      ':61:240102D2NMSC\r\n' +
      ':61:2401020102X2NMSC\r\n' +
      ':61:2402300230D2NMSC\r\n'));
    assert.deepEqual(rowsOf(a), [
      { date: '2024-01-02', amount: '-12.50', description: 'Termijn', counterparty: 'Energie', account: 'NL50RABO0123456789',
        contraAccount: 'NL55INGB0009876543', reference: 'E2E-1', balance: '', bankId: '', currency: 'EUR' },
      { date: '2023-12-31', amount: '-1.00', description: 'Eerste regel Tweede regel', counterparty: '', account: 'NL50RABO0123456789',
        contraAccount: '', reference: '', balance: '', bankId: 'BANK-7', currency: 'EUR' },
      { date: '2024-01-02', amount: '-100.00', description: 'Banktransactie', counterparty: '', account: 'NL50RABO0123456789',
        contraAccount: '', reference: '', balance: '', bankId: '', currency: 'EUR' },
      { date: '2024-01-02', amount: '3.50', description: 'Banktransactie', counterparty: '', account: 'NL50RABO0123456789',
        contraAccount: '', reference: '', balance: '', bankId: '', currency: 'EUR' },
      { date: '2024-01-02', amount: '7.10', description: 'Banktransactie', counterparty: '', account: 'NL50RABO0123456789',
        contraAccount: '', reference: '', balance: '', bankId: '', currency: 'EUR' },
      { date: '2024-01-02', amount: '-2.00', description: 'Banktransactie', counterparty: '', account: 'NL50RABO0123456789',
        contraAccount: '', reference: '', balance: '', bankId: '', currency: 'EUR' },
      { invalid: true, sourceRow: 14 },
      { invalid: true, sourceRow: 15 },
    ]);
    assert.deepEqual(a.parseErrors, [
      { sourceRow: 14, message: 'Deze MT940-boekingsregel heeft een niet-ondersteunde of ongeldige indeling.' },
      { sourceRow: 15, message: 'De MT940-boekdatum is ongeldig.' },
    ]);
  });

  await t.test('the entry date takes the year nearest to the value date', () => {
    const cases = [['2401020102', '2024-01-02'], ['2401021231', '2023-12-31'], ['2312310101', '2024-01-01'],
      ['2407010101', '2024-01-01'], ['2407020101', '2024-01-01'], ['2407030101', '2025-01-01'], ['9912310101', '2000-01-01'], ['7001010101', '1970-01-01'],
      ['2403010229', '2024-02-29'], ['2503010229', '2024-02-29']];
    for (const [dates, expected] of cases) {
      const a = BankFile.parseMT940(mt940(`:61:${dates}C1,00NTRF\r\n`));
      assert.equal(rowsOf(a)[0].date, expected, dates);
    }
  });

  await t.test('the :25: account stops at the account number', () => {
    const cases = [
      ['NL53ASNB0781269733EUR', 'NL53ASNB0781269733'],
      ['NL10BUNQ2290325473 EUR', 'NL10BUNQ2290325473'],
      ['/NL50RABO0123456789', 'NL50RABO0123456789'],
      ['1017.490.554EUR', '1017.490.554'],
      ['0800003200000001610722 EUR', '0800003200000001610722'],
      ['TRIODOSBANK/0666666666', 'TRIODOSBANK/0666666666'],
      ['500950253', '500950253'],
    ];
    for (const [line, account] of cases) {
      const a = BankFile.parseMT940(mt940(':61:2401020102C1,00NTRF\r\n', { account: line }));
      assert.equal(rowsOf(a)[0].account, account, line);
    }
  });

  await t.test('statement faults become placeholders', () => {
    const mix = BankFile.parseMT940(mt940(':61:2401020102C1,00NTRF\r\n', { close: 'C240102USD1,00' }));
    assert.deepEqual(mix.parseErrors, [{ sourceRow: 6, message: 'De valuta van het MT940-begin- en eindsaldo verschillen. Controleer dit afschrift.' }]);
    assert.equal(mix.rows.length, 2);
    const noCurrency = BankFile.parseMT940(':20:X\n:25:NL50RABO0123456789\n:61:2401020102C1,00NTRF\n');
    assert.equal(noCurrency.parseErrors[0].message, 'De valuta ontbreekt in het MT940-afschrift.');
    const noAccount = BankFile.parseMT940(':20:X\n:25:x\n:60F:C240101EUR1,00\n:20:Y\n:60F:C240101EUR1,00\n:61:2401020102C1,00NTRF\n:25:NL50RABO0123456789\n');
    assert.equal(noAccount.parseErrors[0].message, 'Het eigen rekeningnummer ontbreekt vóór deze boeking.');
    throwsSentence(() => BankFile.parseMT940(mt940('')), 'Dit bankbestand bevat geen geboekte transacties.');
  });

  await t.test('numbered subfields of the :86: text', () => {
    const a = BankFile.parseMT940(mt940(':61:2401020102D5,00NTRF\r\n:86:166?00SEPA?21tweede?20eerste?31NL55INGB0009876543?32Jan?33Jansen\r\n'));
    const row = rowsOf(a)[0];
    assert.deepEqual([row.description, row.contraAccount, row.counterparty], ['eerste tweede', 'NL55INGB0009876543', 'Jan Jansen']);
  });
});

// ---- OFX / QFX ---------------------------------------------------------------------------

const OFX_SGML = `OFXHEADER:100
DATA:OFXSGML

<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>1<ACCTID>NL11INGB0001234567</BANKACCTFROM>
<BANKTRANLIST>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102120000[+1:CET]<TRNAMT>-12.50<FITID>F1<NAME>Bakker &amp; Zn<MEMO>Brood</STMTTRN>
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240103<TRNAMT>1.500<FITID>0000<PAYEE><NAME>Werkgever</PAYEE><CHECKNUM>77<BANKACCTTO><ACCTID>NL22ABNA0123456789</BANKACCTTO></STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240104<TRNAMT>5.00<FITID>F3</STMTTRN>
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240104<TRNAMT>-5.00<FITID>F4</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.00<FITID>F5<CORRECTACTION>DELETE</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024-01-05<TRNAMT>-1.00<FITID>F6</STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
`;

test('OFX and QFX statements', async (t) => {
  await t.test('SGML: values without end tags, payee, signs and corrections', () => {
    const a = BankFile.parseOFX(OFX_SGML);
    const rows = rowsOf(a);
    assert.deepEqual(rows[0], { date: '2024-01-02', amount: '-12.50', description: 'Brood', counterparty: 'Bakker & Zn',
      account: 'NL11INGB0001234567', contraAccount: '', reference: '', balance: '', bankId: 'F1', currency: 'EUR' });
    assert.deepEqual(rows[1], { date: '2024-01-03', amount: '1.50', description: 'Werkgever', counterparty: 'Werkgever',
      account: 'NL11INGB0001234567', contraAccount: 'NL22ABNA0123456789', reference: '77', balance: '', bankId: '', currency: 'EUR' });
    assert.deepEqual(a.parseErrors, [
      { sourceRow: 3, message: 'Het teken van het OFX-bedrag past niet bij de bij/af-aanduiding.' },
      { sourceRow: 4, message: 'Het teken van het OFX-bedrag past niet bij de bij/af-aanduiding.' },
      { sourceRow: 5, message: 'Dit OFX-bestand bevat correctie-instructies. Download een nieuw, volledig transactieoverzicht.' },
      { sourceRow: 6, message: 'De OFX-boekdatum is ongeldig.' },
    ]);
  });

  await t.test('XML flavour and a credit-card statement', () => {
    const xml = `<?xml version="1.0" encoding="UTF-8"?>
<?OFX OFXHEADER="200" VERSION="211"?>
<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>eur</CURDEF><CCACCTFROM><ACCTID>4111-XXXX</ACCTID></CCACCTFROM>
<BANKTRANLIST><!-- test --><STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240102</DTPOSTED><TRNAMT>-20.00</TRNAMT>
<FITID>C1</FITID><NAME><![CDATA[Shop <Online> & Co]]></NAME></STMTTRN></BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>`;
    const rows = rowsOf(BankFile.analyze(xml));
    assert.deepEqual(rows.map((r) => [r.account, r.currency, r.amount, r.counterparty, r.description]),
      [['4111-XXXX', 'EUR', '-20.00', 'Shop <Online> & Co', 'Shop <Online> & Co']]);
    throwsSentence(() => BankFile.parseOFX(xml.replace('</NAME>', '')), 'Ongeldige OFX-hoofdstructuur.');
    throwsSentence(() => BankFile.parseOFX('<?xml version="1.0"?><Other/>'), 'Ongeldige OFX-hoofdstructuur.');
  });

  await t.test('whole-file refusals', () => {
    const cases = [
      ['<!DOCTYPE ofx><OFX></OFX>', 'OFX met DTD’s of externe entiteiten wordt niet ingelezen.'],
      ['<OFX><!-- open </OFX>', 'Een OFX-tekstsectie is niet goed afgesloten.'],
      ['<OFX><STMTRS></STMTRS>', 'Het OFX-document is niet volledig afgesloten.'],
      ['<OFX></OFX>', 'Dit OFX/QFX-bestand bevat geen volledig bank- of creditcardafschrift.'],
      [OFX_SGML.replace('<FITID>F3</STMTTRN>', '<FITID>F3'), 'Een OFX-transactie is niet goed afgesloten. Er wordt niets ingeladen.'],
      ['<OFX><STMTRS><CURDEF>EUR</STMTRS></OFX>', 'Dit bankbestand bevat geen geboekte transacties.'],
    ];
    for (const [text, sentence] of cases) throwsSentence(() => BankFile.parseOFX(text), sentence);
  });

  await t.test('missing account or currency', () => {
    const one = '<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1.00</STMTTRN>';
    const noAccount = BankFile.parseOFX(`<OFX><STMTRS><CURDEF>EUR${one}</STMTRS></OFX>`);
    assert.equal(noAccount.parseErrors[0].message, 'Het rekeningnummer ontbreekt in dit OFX-afschrift.');
    const noCurrency = BankFile.parseOFX(`<OFX><STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM>${one}</STMTRS></OFX>`);
    assert.equal(noCurrency.parseErrors[0].message, 'De valuta ontbreekt in dit OFX-afschrift.');
  });
});

// ---- QIF ---------------------------------------------------------------------------------

const QIF_BANK = '!Type:Bank\nD13/05/2024\nT-12.50\nPBakker\nMBrood\nN123\n^\nD14/05\'24\nU1.500,00\nT1.500,00\nLSalaris\n^\n';

function qif(dates) {
  return '!Type:Bank\n' + dates.map((d) => `D${d}\nT-1.00\n^\n`).join('');
}

test('QIF files', async (t) => {
  await t.test('transactions with the euro notice and the account requirement', () => {
    const a = BankFile.parseQIF(QIF_BANK);
    assert.deepEqual(rowsOf(a).map((r) => [r.date, r.amount, r.counterparty, r.description, r.reference, r.currency, r.account]), [
      ['2024-05-13', '-12.50', 'Bakker', 'Brood', '123', 'EUR', ''],
      ['2024-05-14', '1500.00', '', 'Salaris', '', 'EUR', ''],
    ]);
    assert.deepEqual(a.issues, ['QIF vermeldt geen valuta. Controleer en bevestig dat alle bedragen in euro zijn.']);
    assert.equal(a.requiresEuroConfirmation, true);
    assert.equal(a.accountRequired, true);
    assert.equal(a.dateOrder, 'dmy');
    assert.deepEqual(a.sourceRows, [2, 8]);
    const withAccount = BankFile.parseQIF('!Account\nNNL11INGB0001234567\nTBank\n^\n' + QIF_BANK);
    assert.equal(withAccount.accountRequired, false);
    assert.equal(rowsOf(withAccount)[0].account, 'NL11INGB0001234567');
  });

  await t.test('the date order', () => {
    const cases = [
      [['04/05/2024', '03/06/2024'], {}, '', true, ['2024-05-04', '2024-06-03']],
      [['04/05/2024', '13/05/2024'], {}, 'dmy', false, ['2024-05-04', '2024-05-13']],
      [['04/05/2024', '05/13/2024'], {}, 'mdy', false, ['2024-04-05', '2024-05-13']],
      [['05/05/2024', '2024-01-02'], {}, 'dmy', false, ['2024-05-05', '2024-01-02']],
      [['04/05/2024', '03/06/2024'], { dateOrder: 'mdy' }, 'mdy', false, ['2024-04-05', '2024-03-06']],
      [['5.5 \'99'], {}, 'dmy', false, ['1999-05-05']],
      [['4.5\'99'], {}, '', true, ['1999-05-04']],
      [['14-5-69'], {}, 'dmy', false, ['2069-05-14']],
    ];
    for (const [dates, options, order, requires, expected] of cases) {
      const a = BankFile.parseQIF(qif(dates), options);
      assert.equal(a.dateOrder, order, dates.join());
      assert.equal(a.requiresDateOrder, requires, dates.join());
      assert.deepEqual(rowsOf(a).map((r) => r.date), expected, dates.join());
    }
    throwsSentence(() => BankFile.parseQIF(qif(['13/05/2024', '05/13/2024'])), 'Het QIF-bestand gebruikt tegenstrijdige datumvolgordes. Controleer de export.');
    throwsSentence(() => BankFile.parseQIF(qif(['13/05/2024']), { dateOrder: 'ymd' }), 'Kies een geldige QIF-datumvolgorde.');
    const wrongOrder = BankFile.parseQIF(qif(['13/05/2024']), { dateOrder: 'mdy' });
    assert.deepEqual(wrongOrder.parseErrors, [{ sourceRow: 2, message: 'De QIF-datum is ongeldig.' }]);
    assert.equal(BankFile.analyze(qif(['04/05/2024', '03/06/2024']), { dateOrder: 'mdy' }).dateOrder, 'mdy');
  });

  await t.test('splits and amount fields', () => {
    const split = (lines) => BankFile.parseQIF('!Type:CCard\nD01/02/2024\nT-10.00\n' + lines + '^\n');
    assert.deepEqual(split('S Boodschappen\n$-6.00\nS Drogist\n$-4.00\n').parseErrors, []);
    assert.deepEqual(split('$-6.00\n$-3.00\n').parseErrors, [{ sourceRow: 2, message: 'De QIF-splitsingen sluiten niet aan op het totaalbedrag.' }]);
    assert.deepEqual(split('$zes\n').parseErrors, [{ sourceRow: 2, message: 'De QIF-splitsingen sluiten niet aan op het totaalbedrag.' }]);
    assert.deepEqual(split('U-9.00\n').parseErrors, [{ sourceRow: 2, message: 'De twee QIF-bedragvelden spreken elkaar tegen.' }]);
    assert.deepEqual(BankFile.parseQIF('!Type:Cash\nD01/02/2024\nT-1,234.56\n^\n').rows[0][1], '-1234.56');
  });

  await t.test('whole-file refusals', () => {
    const cases = [
      ['!Type:Invst\nD01/02/2024\nNBuy\nT100\n^\n', 'Dit QIF-bestand bevat beleggingen of een niet-ondersteund rekeningtype. Kies een banktransactie-export.'],
      ['!Type:Bank\nD01/02/2024\nT-1.00\n', 'De laatste QIF-transactie is niet afgesloten met ^.'],
      ['!Type:Bank\n\n', 'Dit QIF-bestand bevat geen banktransacties.'],
      ['!Type:Cat\nNFood\n^\n', 'Dit QIF-bestand bevat geen banktransacties.'],
    ];
    for (const [text, sentence] of cases) throwsSentence(() => BankFile.parseQIF(text), sentence);
  });
});

test('placeholders and rows reach mapRows with their problems', () => {
  const a = BankFile.analyze(QIF_BANK);
  const before = structuredClone(a);
  const blocked = BankCSV.mapRows(a, a.suggestedMapping, {});
  assert.deepEqual(blocked.errors.map((e) => e.message), [
    'Bevestig dat dit bestand uitsluitend bedragen in euro bevat.',
    'Vul de eigen rekening of een unieke rekeningnaam in voor deze export.',
  ]);
  const ok = BankCSV.mapRows(a, a.suggestedMapping, { euroConfirmed: true, account: 'NL11INGB0001234567' });
  assert.deepEqual(ok.errors, []);
  assert.deepEqual(ok.transactions.map((x) => [x.amount, x.account]), [[-1250, 'NL11INGB0001234567'], [150000, 'NL11INGB0001234567']]);
  assert.deepEqual(a, before);
});

// ---- hostile files -----------------------------------------------------------------------

// Files of 5 MiB (the largest a reader accepts) built from one fragment repeated: each is read
// through decode, analyze and mapRows with its exact outcome. A reader that searches the rest of
// the text again from every repeated tag takes the square of the size: such a file would hold the
// window for minutes to hours, so this test's time-out stands far above what one forward pass needs.
const MIB5 = 5 * 1024 * 1024;
function hostile(head, fragment, tail = '') {
  const room = MIB5 - head.length - tail.length;
  return head + fragment.repeat(Math.floor(room / fragment.length)) + tail;
}
const OFX_HEAD = 'OFXHEADER:100\nDATA:OFXSGML\n\n';
const OFX_STMT = OFX_HEAD + '<OFX><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>NL11INGB0001234567</BANKACCTFROM>';
const HOSTILE = [
  ['OFX: unclosed comments', hostile(OFX_HEAD + '<OFX>', '<!--'), { error: 'Een OFX-tekstsectie is niet goed afgesloten.' }],
  ['OFX: unclosed CDATA sections', hostile(OFX_HEAD + '<OFX>', '<![CDATA['), { error: 'Een OFX-tekstsectie is niet goed afgesloten.' }],
  ['OFX: OFX instructions without their end', hostile(OFX_HEAD, '<?OFX '), { error: 'Ongeldige OFX-hoofdstructuur.' }],
  ['OFX: statements without their end tag', hostile(OFX_HEAD + '<OFX>', '<STMTRS>', '</OFX>'),
    { error: 'Dit OFX/QFX-bestand bevat geen volledig bank- of creditcardafschrift.' }],
  ['OFX: transactions without their end tag', hostile(OFX_STMT, '<STMTTRN><TRNAMT>1', '</STMTRS></OFX>'),
    { error: 'Een OFX-transactie is niet goed afgesloten. Er wordt niets ingeladen.' }],
  ['OFX: start tags with attributes and no ">"', hostile(OFX_STMT, '<STMTTRN a', '</STMTRS></OFX>'),
    { error: 'Dit bankbestand bevat geen geboekte transacties.' }],
  ['OFX: an amount of digits without end', hostile(OFX_STMT + '<STMTTRN><DTPOSTED>20240102<TRNAMT>', '1', 'x</STMTTRN></STMTRS></OFX>'),
    { problems: [{ sourceRow: 1, message: 'Ongeldig bedrag in de bankexport.' }] }],
  ['recognition: instructions that never lead to an OFX tag', hostile('<?xml?>', '<?OFX?>'),
    { error: 'Dit XML-bestand bevat een niet-ondersteunde instructie.' }],
  ['CAMT: an amount of digits without end', hostile('<Document><BkToCstmrStmt><Stmt><Acct><Id><IBAN>NL26VAYB8060476890</IBAN></Id><Ccy>EUR</Ccy></Acct>'
    + '<Ntry><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-02</Dt></BookgDt><Amt>', '1',
  'x</Amt></Ntry></Stmt></BkToCstmrStmt></Document>'), { problems: [{ sourceRow: 1, message: 'Ongeldig bedrag in de bankexport.' }] }],
  ['MT940: one booking line of digits', hostile(':20:X\n:25:NL11INGB0001234567\n:60F:C240101EUR1,00\n:61:2401020102D', '1', 'x\n'),
    { problems: [{ sourceRow: 4, message: 'Deze MT940-boekingsregel heeft een niet-ondersteunde of ongeldige indeling.' }] }],
  ['QIF: one record of a million lines', hostile('!Type:Bank\nD13/02/2024\nT-1.00\n', 'M\n', '^\n'),
    { rows: 1, problems: [{ sourceRow: null, message: 'Bevestig dat dit bestand uitsluitend bedragen in euro bevat.' },
      { sourceRow: null, message: 'Vul de eigen rekening of een unieke rekeningnaam in voor deze export.' }] }],
  ['CSV: an amount padded with spaces', hostile('Datum;Bedrag;Omschrijving\n02-01-2024;1', ' ', 'x;Koffie\n'),
    { problems: [{ sourceRow: 2, message: 'Ongeldig bedrag. Controleer de bedragkolom en het decimaalteken.' }] }],
];

test('hostile files of 5 MiB are read in one pass', { timeout: 120000 }, async (t) => {
  for (const [name, text, expected] of HOSTILE) {
    await t.test(name, () => {
      assert.ok(text.length <= MIB5 && text.length > MIB5 - 64, `${name}: ${text.length} characters`);
      let outcome;
      try {
        const analysis = BankFile.analyze(BankFile.decode(Buffer.from(text, 'latin1')));
        const mapped = BankCSV.mapRows(analysis, analysis.suggestedMapping, {});
        outcome = { rows: mapped.transactions.length, problems: mapped.errors };
      } catch (e) {
        outcome = { error: e.message };
      }
      if (expected.error) assert.deepEqual(outcome, { error: expected.error }, name);
      else assert.deepEqual(outcome, { rows: expected.rows || 0, problems: expected.problems }, name);
    });
  }
});

test('QIF amounts are free text: thousands separators are read as such', () => {
  const cases = [
    ['T-1,500', '-1500.00'],
    ['T-1.500', '-1500.00'],
    ['T1.500,25', '1500.25'],
    ['T-1,500.25', '-1500.25'],
    ['T-12.50', '-12.50'],
    ['T-12,5', '-12.50'],
    ['T€ 7,00', '7.00'],
  ];
  for (const [line, amount] of cases) {
    const a = BankFile.parseQIF(`!Type:Bank\nD01/02/2024\n${line}\n^\n`);
    assert.deepEqual([a.parseErrors, a.rows[0][1]], [[], amount], line);
  }
  const split = BankFile.parseQIF('!Type:Bank\nD01/02/2024\nT-1.500,00\n$-1.000,00\n$-500,00\n^\n');
  assert.deepEqual([split.parseErrors, split.rows[0][1]], [[], '-1500.00']);
  const zero = BankFile.parseQIF('!Type:Bank\nD01/02/2024\nT0,00\n^\n');
  assert.deepEqual(zero.parseErrors, [{ sourceRow: 2, message: 'Ongeldig bedrag in de bankexport.' }]);
  // CAMT.053 and OFX write plain decimals: there one separator is always the decimal point.
  const ofx = BankFile.parseOFX(`<OFX><STMTRS><CURDEF>EUR<BANKACCTFROM><ACCTID>1</BANKACCTFROM><STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1.500</STMTTRN></STMTRS></OFX>`);
  assert.equal(ofx.rows[0][1], '-1.50');
});

test('a structured file names its format once and recognises no bank', () => {
  for (const text of [QIF_BANK, OFX_SGML, ':20:X\n:25:NL11INGB0001234567\n:60F:C240101EUR1,00\n:61:2401020102D1,00NTRFNONREF\n:62F:C240102EUR0,00\n']) {
    const a = BankFile.analyze(text);
    assert.equal(a.formatLabel, a.format);
    assert.equal(a.bankLabel, '', a.format);
  }
});
