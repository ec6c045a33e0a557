'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { load } = require('./load.js');
load('engines/bank-csv-engine.js');
const { BankCSV } = globalThis;

const FIXTURES = path.join(__dirname, '..', 'fixtures', 'statements');
const fixture = (name) => fs.readFileSync(path.join(FIXTURES, name), 'utf8');

function throwsSentence(fn, sentence, label) {
  assert.throws(fn, (e) => e instanceof Error && e.message === sentence, label);
}

// Maps a delimited text with the suggested columns.
function mapText(text, options, analyzeOptions) {
  const analysis = BankCSV.analyze(text, analyzeOptions);
  return { analysis, ...BankCSV.mapRows(analysis, analysis.suggestedMapping, options || {}) };
}

test('parseAmount reads the amount shapes of bank exports', () => {
  const cases = [
    ['1.234,56', 123456], ['1,234.56', 123456], ['1.234', 123400], ['1.23', 123], ['12,5', 1250],
    ['(12,50)', -1250], ['12,50-', -1250], ['\u221212,50', -1250], ['-(12,50)', null], ['(-12,50)', null],
    ['€ 12,50', 1250], ['12,50 EUR', 1250], ['eur 3', 300], ['12 345,67', 1234567], ['12\u00a0345,67', 1234567],
    ['1 23,00', null], ['0,00', 0], ['-0,00', 0], ['10000000,01', null], ['10000000,00', 1000000000],
    ['+7', 700], ['12,345', 1234500], ['1,2,3', null], ['12.3.4', null], ['', null], ['abc', null], ['12,500.5', 1250050],
  ];
  for (const [text, cents] of cases) {
    assert.equal(BankCSV.parseAmount(text), cents, `parseAmount(${JSON.stringify(text)})`);
  }
});

test('parseDate takes day before month and refuses what does not exist', () => {
  const cases = [
    ['2/3/2024', '2024-03-02'], ['12/31/2024', null], ['29-02-2023', null], ['29.02.2024', '2024-02-29'],
    ['2024-02-29T10:00:00+01:00', '2024-02-29'], ['2024-02-29 10:00', '2024-02-29'], ['2024-03-01T10:00:00.123Z', '2024-03-01'],
    ['1899-12-31', null], ['20240131', '2024-01-31'], ['20240230', null], ['1-2-2024', '2024-02-01'],
    ['1-2/2024', null], ['2024-1-2', null], [' 2024-01-02 ', '2024-01-02'], ['', null],
  ];
  for (const [text, date] of cases) assert.equal(BankCSV.parseDate(text), date, `parseDate(${JSON.stringify(text)})`);
});

test('parseCSV splits records with quotes, directives and line numbers', async (t) => {
  await t.test('a sep= line selects the comma and the first record is line 2', () => {
    const r = BankCSV.parseCSV('sep=,\r\na;b,c\r\n1;2,3\r\n');
    assert.equal(r.delimiter, ',');
    assert.deepEqual(r.rows, [['a;b', 'c'], ['1;2', '3']]);
    assert.deepEqual(r.sourceRows, [2, 3]);
  });
  await t.test('a doubled quote is one quote; a quoted line break keeps one LF and counts a line', () => {
    const r = BankCSV.parseCSV('sep=;\n"a""b";"x\r\ny"\nnext;row\n');
    assert.deepEqual(r.rows, [['a"b', 'x\ny'], ['next', 'row']]);
    assert.deepEqual(r.sourceRows, [2, 4]);
  });
  await t.test('blank records are dropped but their lines are counted; a byte-order mark is removed', () => {
    const r = BankCSV.parseCSV('\ufeffa;b\n\n ; \nc;d');
    assert.deepEqual(r.rows, [['a', 'b'], ['c', 'd']]);
    assert.deepEqual(r.sourceRows, [1, 4]);
  });
  await t.test('blanks around a quoted field are dropped', () => {
    assert.deepEqual(BankCSV.parseCSV('  "a" ;b\n').rows, [['a', 'b']]);
  });
  await t.test('a semicolon file with comma-heavy descriptions stays semicolon', () => {
    const text = 'Datum;Omschrijving;Bedrag\n' +
      '02-01-2024;Boodschappen, brood, kaas, melk, eieren, koffie;-12,50\n' +
      '03-01-2024;Huur, januari, termijn 1, appartement;-850,00\n';
    assert.equal(BankCSV.parseCSV(text).delimiter, ';');
  });
  await t.test('tab-separated text with decimal commas picks the tab', () => {
    assert.equal(BankCSV.parseCSV('a\tb\t1,50\nc\td\t2,50\n').delimiter, '\t');
  });
  await t.test('a forced delimiter wins', () => {
    assert.deepEqual(BankCSV.parseCSV('a;b,c', { delimiter: ',' }).rows, [['a;b', 'c']]);
  });
  await t.test('refusals carry their sentence and line', () => {
    const cases = [
      ['a;b\nc"d;e', 'Ongeldige CSV op regel 2: een aanhalingsteken staat midden in een onbeschermd veld.'],
      ['a;b\n"c"x;d', 'Ongeldige CSV op regel 2: na een afsluitend aanhalingsteken hoort een scheidingsteken of nieuwe regel.'],
      ['a;b\n"c\nd"x;e', 'Ongeldige CSV op regel 3: na een afsluitend aanhalingsteken hoort een scheidingsteken of nieuwe regel.'],
      ['a;b\nc;"d\n\ne', 'Ongeldige CSV: een aanhalingsteken is niet afgesloten (vanaf regel 2).'],
      ['\n \n;;\n', 'Dit CSV-bestand bevat geen gegevens.'],
      [';'.repeat(200), 'Dit CSV-bestand heeft te veel kolommen. Kies een bankexport met maximaal 200 kolommen.'],
      ['a\u0000b', 'Dit bestand bevat geen leesbare CSV-tekst. Exporteer de transacties opnieuw als CSV.'],
      [42, 'Kies een CSV-bestand met banktransacties.'],
      ['x'.repeat(5242881), 'Dit CSV-bestand is te groot. Kies een bestand van maximaal 5 MB.'],
      ['é'.repeat(2621441), 'Dit CSV-bestand is te groot. Kies een bestand van maximaal 5 MB.'],
      ['x\n'.repeat(10022), 'Dit CSV-bestand bevat te veel transacties. Kies een export met maximaal 10.000 transacties.'],
    ];
    for (const [text, sentence] of cases) throwsSentence(() => BankCSV.parseCSV(text), sentence, JSON.stringify(String(text).slice(0, 20)));
    throwsSentence(() => BankCSV.parseCSV('a|b', { delimiter: '|' }), 'Kies een puntkomma, komma of tab als scheidingsteken.');
    // Exactly at the limits is still read.
    assert.equal(BankCSV.parseCSV('a' + ';'.repeat(199)).rows[0].length, 200);
    assert.equal(BankCSV.parseCSV('é'.repeat(2621440)).rows.length, 1);
    assert.equal(BankCSV.parseCSV('x\n'.repeat(10021)).rows.length, 10021);
  });
});

test('analyze finds the header, the columns and the bank', async (t) => {
  await t.test('column names below title lines give the notice and drop the titles', () => {
    const text = 'Rekeningoverzicht\nPeriode januari\n\nExport van 2024\nDatum;Omschrijving;Bedrag\n02-01-2024;Brood;-2,50\n';
    const a = BankCSV.analyze(text);
    assert.deepEqual(a.headers, ['Datum', 'Omschrijving', 'Bedrag']);
    assert.deepEqual(a.rows, [['02-01-2024', 'Brood', '-2,50']]);
    assert.deepEqual(a.sourceRows, [6]);
    assert.equal(a.headerSourceRow, 5);
    assert.deepEqual(a.issues, ['De kolomnamen zijn op regel 5 herkend. De titelregels erboven worden niet als transacties ingelezen.']);
  });
  await t.test('a file without column names gets numbered columns and a guessed date column', () => {
    const a = BankCSV.analyze('Brood;02-01-2024;-2,50\nKaas;03-01-2024;-4,00\n');
    assert.equal(a.headerPresent, false);
    assert.deepEqual(a.headers, ['Kolom 1', 'Kolom 2', 'Kolom 3']);
    assert.equal(a.rows.length, 2);
    assert.equal(a.suggestedMapping.date, 1);
    assert.equal(a.suggestedMapping.amount, null);
    assert.equal(a.issues[0], 'Er zijn geen kolomnamen herkend. Controleer zelf welke kolom de datum, het bedrag en de omschrijving bevat.');
  });
  await t.test('options.header forces the choice', () => {
    assert.equal(BankCSV.analyze('Datum;Bedrag\n02-01-2024;1,00', { header: false }).rows.length, 2);
    assert.equal(BankCSV.analyze('x;y\n02-01-2024;1,00', { header: true }).headers[0], 'x');
  });
  await t.test('ragged rows give the notice; a header alone is refused', () => {
    assert.ok(BankCSV.analyze('Datum;Bedrag\n02-01-2024;1,00;extra').issues
      .includes('Niet elke regel heeft evenveel kolommen. Controleer het scheidingsteken en het voorbeeld.'));
    throwsSentence(() => BankCSV.analyze('Datum;Bedrag\n'), 'Dit CSV-bestand bevat alleen kolomnamen en geen transacties.');
  });
  await t.test('aliases are compared after normalisation and the first alias wins', () => {
    const m = BankCSV.suggestMapping(['Bedrag', 'Transactiedatum', 'Boekdatum', 'Af/Bij', 'Bedrag ', 'Naam tegenpartij', 'Rekeningnummer']);
    assert.equal(m.date, 2);
    assert.equal(m.amount, 0);
    assert.equal(m.direction, 3);
    assert.equal(m.counterparty, 5);
    assert.equal(m.account, 6);
    assert.equal(m.fee, null);
    assert.equal(BankCSV.suggestMapping(['Datum aanmaak', 'Créditeur']).date, 0);
  });
  await t.test('bank exports are recognised with their own columns', () => {
    const cases = [
      ['ing-nl.csv', 'ING', { counterparty: 1, description: 8, direction: 5, amount: 6 }],
      ['ing-en.csv', 'ING', { counterparty: 1, contraAccount: 3, description: 8, direction: 5 }],
      ['rabobank.csv', 'Rabobank', { description: 10, bankId: 3, balance: 7 }],
      ['asn.csv', 'ASN / SNS / RegioBank', { date: 0, amount: 5, account: 1, contraAccount: 2, counterparty: 3, currency: 6, balance: null }],
      ['knab.csv', 'Knab', { date: 15, direction: 3 }],
      ['bunq.csv', 'bunq', { counterparty: 5, contraAccount: 4, description: 6 }],
    ];
    for (const [file, label, columns] of cases) {
      const a = BankCSV.analyze(fixture(file));
      assert.equal(a.bankLabel, label, file);
      for (const [key, index] of Object.entries(columns)) assert.equal(a.suggestedMapping[key], index, `${file} ${key}`);
    }
    assert.equal(BankCSV.analyze('Datum;Bedrag;Knab-rekening\n02-01-2024;1,00;x').bankLabel, 'Knab');
    assert.equal(BankCSV.analyze('Datum;Bedrag;Rekening\n02-01-2024;1,00;NL01TRIO0000000001').bankLabel, 'Triodos');
    assert.equal(BankCSV.analyze('Datum;Bedrag;Rekening\n02-01-2024;1,00;NL01XXXX0000000001').bankLabel, 'Algemene bankexport');
  });
  await t.test('the ABN AMRO TXT export gets its fixed profile', () => {
    const a = BankCSV.analyze(fixture('abn.txt'));
    assert.equal(a.profile, 'abn-txt');
    assert.equal(a.bankLabel, 'ABN AMRO');
    assert.equal(a.headerPresent, false);
    assert.equal(a.rows[0].length, 8);
    assert.equal(a.rows[0][7], 'BEA   NR:123 ALBERT HEIJN AMSTERDAM');
    assert.deepEqual(BankCSV.analyze(fixture('abn.txt'), { header: true }).profile, null);
  });
});

test('mapRows turns rows into transactions and collects row problems', async (t) => {
  await t.test('bank files map to the expected amounts, texts and accounts', () => {
    const ing = mapText(fixture('ing-nl.csv'));
    assert.deepEqual(ing.errors, []);
    assert.deepEqual(ing.transactions.map((x) => [x.date, x.amount, x.counterparty, x.description, x.account]), [
      ['2024-01-02', -1234, 'Albert Heijn 1234', 'Pasvolgnr: 001', 'NL11INGB0001234567'],
      ['2024-01-03', 250000, 'Werkgever BV', 'Salaris januari', 'NL11INGB0001234567'],
    ]);
    assert.deepEqual(ing.transactions.map((x) => x.sourceRow), [2, 3]);
    const rabo = mapText(fixture('rabobank.csv'));
    assert.deepEqual(rabo.transactions.map((x) => [x.description, x.bankId, x.balance]), [
      ['Termijn januari · Klantnr 42', '000000000000007001', 195490],
      ['Terugbetaling', '000000000000007002', 205490],
    ]);
    const knab = mapText(fixture('knab.csv'));
    assert.deepEqual(knab.transactions.map((x) => [x.amount, x.sourceRow, x.reference]), [[-1995, 3, 'REF-1']]);
    const abn = mapText(fixture('abn.txt'));
    assert.deepEqual(abn.transactions.map((x) => [x.amount, x.balance]), [[-1234, 98766]]);
    assert.deepEqual(abn.errors, [{ sourceRow: 2, message: 'Het ABN AMRO-saldo voor en na de boeking past niet bij het bedrag. Controleer deze export.' }]);
  });

  await t.test('separate debit and credit columns', () => {
    const text = 'Datum;Omschrijving;Af;Bij\n02-01-2024;Huur;850,00;\n03-01-2024;Loon;;2.000,00\n' +
      '04-01-2024;Beide;1,00;2,00\n05-01-2024;Negatief bij;;-3,00\n06-01-2024;Leeg;;\n';
    const r = mapText(text);
    assert.deepEqual(r.transactions.map((x) => x.amount), [-85000, 200000]);
    assert.deepEqual(r.errors, [
      { sourceRow: 4, message: 'Deze regel bevat tegelijk een bedrag bij af en bij. Controleer de kolommen.' },
      { sourceRow: 5, message: 'Ongeldig bedrag in de kolommen voor af of bij.' },
      { sourceRow: 6, message: 'Een transactie met bedrag 0 kan niet worden ingelezen.' },
    ]);
  });

  await t.test('direction words set the sign', () => {
    const words = [['Af', -100], ['debet', -100], ['D', -100], ['-', -100], ['Withdrawal', -100], ['Afschrijving', -100],
      ['Bij', 100], ['CRDT', 100], ['+', 100], ['Créditering', 100], ['haben', 100], ['Storting', 100]];
    const text = 'Datum;Bedrag;Af Bij\n' + words.map(([w]) => `02-01-2024;1,00;${w}`).join('\n') +
      '\n02-01-2024;-1,00;Bij\n02-01-2024;1,00;X\n02-01-2024;-1,00;Af\n';
    const r = mapText(text);
    assert.deepEqual(r.transactions.map((x) => x.amount), words.map(([, c]) => c).concat([-100]));
    assert.deepEqual(r.errors, [
      { sourceRow: words.length + 2, message: 'Een negatief bedrag is als bijschrijving gemarkeerd. Controleer af/bij.' },
      { sourceRow: words.length + 3, message: 'Onbekende waarde bij af/bij: X. Kies de juiste kolom of laat deze leeg bij getekende bedragen.' },
    ]);
  });

  await t.test('row problems do not stop the other rows', () => {
    const text = 'Datum;Bedrag;Valuta;Saldo;Omschrijving\n' +
      '31-02-2024;1,00;EUR;;a\n02-01-2024;1,0x;EUR;;b\n02-01-2024;1,00;USD;;c\n02-01-2024;1,00;EUR;veel;d\n' +
      '02-01-2024;1,00;EUR;;e;extra\n02-01-2024;1,00;€;5,00;' + 'f'.repeat(4001) + '\n02-01-2024;1,00;euro;5,00;ok\n';
    const r = mapText(text);
    assert.deepEqual(r.transactions.map((x) => x.description), ['ok']);
    assert.deepEqual(r.errors.map((e) => [e.sourceRow, e.message]), [
      [2, 'Ongeldige transactiedatum. Gebruik dag-maand-jaar of jaar-maand-dag.'],
      [3, 'Ongeldig bedrag. Controleer de bedragkolom en het decimaalteken.'],
      [4, 'De valuta USD wordt niet ondersteund. Tessaryn rekent in euro; deze regel wordt niet omgerekend.'],
      [5, 'Ongeldig saldo in de saldokolom.'],
      [6, 'Deze regel heeft meer kolommen dan de kopregel. Controleer het scheidingsteken.'],
      [7, 'De omschrijving is te lang (maximaal 4000 tekens).'],
    ]);
  });

  await t.test('a fee column needs a fee mode, then is subtracted or added', () => {
    const text = 'Datum;Bedrag;Fee;Fee currency\n02-01-2024;-10,00;0,50;EUR\n03-01-2024;-5,00;0,25;USD\n04-01-2024;0,50;0,50;EUR\n';
    const none = mapText(text);
    assert.deepEqual(none.errors[0], { sourceRow: null, message: 'Dit bestand bevat een aparte kostenkolom. Kies eerst of die kosten al in het bedrag zitten of erbij moeten worden verwerkt.' });
    const sub = mapText(text, { feeMode: 'subtract' });
    assert.deepEqual(sub.transactions.map((x) => x.amount), [-1050]);
    assert.deepEqual(sub.errors.map((e) => e.message), [
      'De aparte bankkosten zijn niet in euro. Er wordt geen valuta omgerekend.',
      'Het totaalbedrag na bankkosten is ongeldig.',
    ]);
    assert.deepEqual(mapText(text, { feeMode: 'add' }).transactions.map((x) => x.amount), [-950, 100]);
    assert.deepEqual(mapText(text, { feeMode: 'included' }).transactions.map((x) => x.amount), [-1000, 50]);
  });

  await t.test('setting problems come from the reader flags', () => {
    const analysis = BankCSV.analyze('Datum;Bedrag\n02-01-2024;1,00\n');
    Object.assign(analysis, {
      parseErrors: [{ sourceRow: 7, message: '' }], requiresDateOrder: true, requiresEuroConfirmation: true,
      accountRequired: true, workbook: { requiresSelection: true },
    });
    const r = BankCSV.mapRows(analysis, analysis.suggestedMapping, {});
    assert.deepEqual(r.errors, [
      { sourceRow: 7, message: 'Deze bankregel kan niet worden gelezen.' },
      { sourceRow: null, message: 'Kies eerst of de QIF-datums dag-maand-jaar of maand-dag-jaar gebruiken.' },
      { sourceRow: null, message: 'Bevestig dat dit bestand uitsluitend bedragen in euro bevat.' },
      { sourceRow: null, message: 'Vul de eigen rekening of een unieke rekeningnaam in voor deze export.' },
      { sourceRow: null, message: 'Kies eerst welk werkblad je wilt inladen.' },
    ]);
    const filled = BankCSV.mapRows(analysis, analysis.suggestedMapping, { euroConfirmed: true, account: ' nl01 test 02 ' });
    assert.equal(filled.errors.length, 3);
    assert.equal(filled.transactions[0].account, 'NL01TEST02');
  });

  await t.test('argument refusals leave the analysis as it was', () => {
    const analysis = BankCSV.analyze('Datum;Bedrag;Omschrijving\n02-01-2024;1,00;a\n');
    const before = structuredClone(analysis);
    const m = analysis.suggestedMapping;
    const cases = [
      [() => BankCSV.mapRows(null, m), 'Kies eerst een CSV-bestand en controleer de kolommen.'],
      [() => BankCSV.mapRows(analysis, null), 'Kies eerst een CSV-bestand en controleer de kolommen.'],
      [() => BankCSV.mapRows(analysis, { ...m, contraAccount: 3 }), 'De gekozen kolom voor contraAccount bestaat niet.'],
      [() => BankCSV.mapRows(analysis, { ...m, amount: 1.5 }), 'De gekozen kolom voor amount bestaat niet.'],
      [() => BankCSV.mapRows(analysis, { ...m, date: null }), 'Kies de kolom met de transactiedatum.'],
      [() => BankCSV.mapRows(analysis, { ...m, amount: null }), 'Kies een bedragkolom of de afzonderlijke kolommen voor af en bij.'],
      [() => BankCSV.mapRows({ ...analysis, rows: new Array(10001).fill(['x']) }, m),
        'Dit CSV-bestand bevat te veel transacties. Kies een export met maximaal 10.000 transacties.'],
    ];
    for (const [fn, sentence] of cases) throwsSentence(fn, sentence, sentence);
    assert.deepEqual(analysis, before);
    // A mapping inherited through the prototype is no mapping.
    throwsSentence(() => BankCSV.mapRows(analysis, Object.create({ date: 0, amount: 1 })), 'Kies de kolom met de transactiedatum.');
  });
});

test('fingerprints and occurrences identify rows', async (t) => {
  await t.test('identical rows count up; a bank id gives occurrence 1', () => {
    const text = 'Datum;Bedrag;Omschrijving;Rekening;Transactie ID\n' +
      '02-01-2024;-1,00;Koffie  Bar;nl01 bank 1;\n02-01-2024;-1,00; koffie bar ;NL01BANK1;\n' +
      '03-01-2024;-2,00;Brood;NL01BANK1;T-9\n03-01-2024;-2,00;Brood;NL01BANK1;T-9\n';
    const r = mapText(text);
    const [a, b, c, d] = r.transactions;
    assert.equal(a.fingerprint, '["bank-row-v1","2024-01-02",-100,"NL01BANK1","","","koffie bar",""]');
    assert.equal(b.fingerprint, a.fingerprint);
    assert.deepEqual([a.occurrence, b.occurrence], [1, 2]);
    assert.equal(c.fingerprint, '["bank-id-v1","NL01BANK1","T-9"]');
    assert.deepEqual([c.occurrence, d.occurrence, d.fingerprint], [1, 1, c.fingerprint]);
    assert.equal(BankCSV.fingerprint(c), c.fingerprint);
  });
  await t.test('a bank id that the file reuses for different bookings keeps those bookings apart', () => {
    const text = 'Datum;Bedrag;Omschrijving;Rekening;Transactie ID\n' +
      '02-01-2024;-1,00;Koffie;NL01BANK1;DAY-1\n02-01-2024;-1,00;Thee;NL01BANK1;DAY-1\n' +
      '02-01-2024;-5,00;Lunch;NL02BANK2;DAY-1\n';
    const r = mapText(text);
    const prints = r.transactions.map((x) => x.fingerprint);
    assert.equal(new Set(prints).size, 3, prints.join('\n'));
    assert.ok(prints[0].startsWith('["bank-id-v1","NL01BANK1","DAY-1","2024-01-02",-100'));
    // The other account holds the id once, so its identity stays the bank id alone.
    assert.equal(prints[2], '["bank-id-v1","NL02BANK2","DAY-1"]');
    assert.deepEqual(r.transactions.map((x) => x.occurrence), [1, 1, 1]);
  });
});

test('a booking further down than line 1,000,000 is a row problem, not an import that fails', () => {
  load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
    'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js', 'engines/bank-import-engine.js');
  // Blank lines count as lines of the file; the register keeps line numbers up to a million.
  const text = 'Datum;Bedrag;Omschrijving\n' + '\n'.repeat(999998) + '02-01-2024;-1,00;Koffie\n02-01-2024;-2,00;Thee\n';
  const a = BankCSV.analyze(text);
  assert.deepEqual(a.sourceRows, [1000000, 1000001]);
  const mapped = BankCSV.mapRows(a, a.suggestedMapping, {});
  assert.deepEqual(mapped.errors, [{ sourceRow: 1000001,
    message: 'Deze bankregel staat na regel 1.000.000 van het bestand. Kies een kortere export zonder lege regels.' }]);
  const imported = globalThis.BankImport.importTransactions(globalThis.Finance.seed(), mapped.transactions,
    { fileName: 'lang.csv', importedAt: '2026-12-27T10:00:00.000Z' });
  assert.deepEqual(imported.state.bankTransactions.map((r) => r.sourceRow), [1000000]);
});

test('a long header cell is named as a short one', () => {
  const padded = '-'.repeat(300) + 'Boek/Datum' + ' '.repeat(300);
  assert.deepEqual([BankCSV.suggestMapping([padded, 'Bedrag']).date, BankCSV.suggestMapping([padded, 'Bedrag']).amount], [0, 1]);
});
