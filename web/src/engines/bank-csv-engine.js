// BankCSV: reads delimited bank exports (CSV, TSV, bank TXT) into a statement analysis,
// and maps the confirmed columns to statement transactions. Pure functions, no state.
(function () {
  'use strict';

  const limits = Object.freeze({ maxBytes: 5242880, maxRows: 10000, maxColumns: 200, maxCents: 1000000000 });
  // Up to 20 title records and a header may sit above the transactions.
  const MAX_RECORDS = limits.maxRows + 21;
  const SCAN_RECORDS = 20;
  // The highest line number a stored bank row keeps.
  const MAX_LINE = 1000000;

  const keys = Object.freeze(['date', 'amount', 'description', 'counterparty', 'account', 'contraAccount',
    'reference', 'direction', 'debit', 'credit', 'balance', 'bankId', 'currency', 'fee']);

  const MSG = Object.freeze({
    notText: 'Kies een CSV-bestand met banktransacties.',
    tooBig: 'Dit CSV-bestand is te groot. Kies een bestand van maximaal 5 MB.',
    nul: 'Dit bestand bevat geen leesbare CSV-tekst. Exporteer de transacties opnieuw als CSV.',
    delimiter: 'Kies een puntkomma, komma of tab als scheidingsteken.',
    afterQuote: (line) => `Ongeldige CSV op regel ${line}: na een afsluitend aanhalingsteken hoort een scheidingsteken of nieuwe regel.`,
    midQuote: (line) => `Ongeldige CSV op regel ${line}: een aanhalingsteken staat midden in een onbeschermd veld.`,
    columns: 'Dit CSV-bestand heeft te veel kolommen. Kies een bankexport met maximaal 200 kolommen.',
    tooManyRows: 'Dit CSV-bestand bevat te veel transacties. Kies een export met maximaal 10.000 transacties.',
    openQuote: (line) => `Ongeldige CSV: een aanhalingsteken is niet afgesloten (vanaf regel ${line}).`,
    empty: 'Dit CSV-bestand bevat geen gegevens.',
    headersOnly: 'Dit CSV-bestand bevat alleen kolomnamen en geen transacties.',
    abnNotice: 'ABN AMRO TXT-indeling herkend. Boekdatum, bedrag en saldo na boeking zijn automatisch gekoppeld.',
    headerBelow: (line) => `De kolomnamen zijn op regel ${line} herkend. De titelregels erboven worden niet als transacties ingelezen.`,
    noHeader: 'Er zijn geen kolomnamen herkend. Controleer zelf welke kolom de datum, het bedrag en de omschrijving bevat.',
    ragged: 'Niet elke regel heeft evenveel kolommen. Controleer het scheidingsteken en het voorbeeld.',
    noAnalysis: 'Kies eerst een CSV-bestand en controleer de kolommen.',
    badColumn: (key) => `De gekozen kolom voor ${key} bestaat niet.`,
    noDate: 'Kies de kolom met de transactiedatum.',
    noAmount: 'Kies een bedragkolom of de afzonderlijke kolommen voor af en bij.',
    parseError: 'Deze bankregel kan niet worden gelezen.',
    feeMode: 'Dit bestand bevat een aparte kostenkolom. Kies eerst of die kosten al in het bedrag zitten of erbij moeten worden verwerkt.',
    dateOrder: 'Kies eerst of de QIF-datums dag-maand-jaar of maand-dag-jaar gebruiken.',
    euro: 'Bevestig dat dit bestand uitsluitend bedragen in euro bevat.',
    account: 'Vul de eigen rekening of een unieke rekeningnaam in voor deze export.',
    sheet: 'Kies eerst welk werkblad je wilt inladen.',
    rowWide: 'Deze regel heeft meer kolommen dan de kopregel. Controleer het scheidingsteken.',
    rowDate: 'Ongeldige transactiedatum. Gebruik dag-maand-jaar of jaar-maand-dag.',
    rowCurrency: (c) => `De valuta ${c} wordt niet ondersteund. Tessaryn rekent in euro; deze regel wordt niet omgerekend.`,
    rowAmount: 'Ongeldig bedrag. Controleer de bedragkolom en het decimaalteken.',
    rowDebitCredit: 'Ongeldig bedrag in de kolommen voor af of bij.',
    rowBoth: 'Deze regel bevat tegelijk een bedrag bij af en bij. Controleer de kolommen.',
    rowZero: 'Een transactie met bedrag 0 kan niet worden ingelezen.',
    rowDirection: (v) => `Onbekende waarde bij af/bij: ${v}. Kies de juiste kolom of laat deze leeg bij getekende bedragen.`,
    rowCreditNegative: 'Een negatief bedrag is als bijschrijving gemarkeerd. Controleer af/bij.',
    rowFee: 'De bankkosten in de kostenkolom zijn ongeldig.',
    rowFeeCurrency: 'De aparte bankkosten zijn niet in euro. Er wordt geen valuta omgerekend.',
    rowFeeTotal: 'Het totaalbedrag na bankkosten is ongeldig.',
    rowAbn: 'Het ABN AMRO-saldo voor en na de boeking past niet bij het bedrag. Controleer deze export.',
    rowTooLong: (label, max) => `${label} is te lang (maximaal ${max} tekens).`,
    rowBalance: 'Ongeldig saldo in de saldokolom.',
    rowDefault: 'Deze regel kan niet worden ingelezen.',
    rowFar: 'Deze bankregel staat na regel 1.000.000 van het bestand. Kies een kortere export zonder lege regels.',
  });

  const ALIASES = {
    date: ['Boekdatum', 'Boekingsdatum', 'Transactiedatum', 'Datum', 'Date', 'Completed Date', 'Booking date',
      'Transaction date', 'Created', 'Time', 'Datum aanmaak', 'Verwerkingsdatum', 'Valutadatum', 'Rentedatum'],
    amount: ['Net Amount', 'Amount including fees', 'Bedrag inclusief kosten', 'Bedrag', 'Bedrag EUR', 'Bedrag (EUR)',
      'Transactiebedrag', 'Amount', 'Amount EUR', 'Mutatie', 'Bedrag euro', 'Bedrag bij/af', 'Bedrag bij af',
      'Transaction amount', 'Bedrag in euro'],
    description: ['Omschrijving', 'Omschrijvingen', 'Mededelingen', 'Naam / Omschrijving', 'Naam omschrijving',
      'Description', 'Remittance information', 'Bijzonderheden', 'Omschrijving 1', 'Omschrijving-1',
      'Payment description', 'Notifications', 'Memo', 'Details', 'Payment details'],
    counterparty: ['Naam tegenrekening', 'Naam tegenpartij', 'Naam / Naam tegenpartij', 'Naam tegenrekeninghouder',
      'Tegenrekeninghouder', 'Tegenpartij', 'Counterparty', 'Naam', 'Begunstigde', 'Naam / Omschrijving',
      'Name / Description', 'Counterparty name', 'Payee', 'Recipient', 'Name'],
    account: ['Rekeningnummer', 'Rekening', 'IBAN', 'IBAN/BBAN', 'Eigen rekening', 'Eigen rekeningnummer', 'Account',
      'Account number', 'Je rekening', 'Eigen IBAN', 'IBAN van', 'Account IBAN', 'Monetary account', 'Accountnumber'],
    contraAccount: ['Tegenrekeningnummer', 'Tegenrekening', 'Tegenrekening IBAN/BBAN', 'IBAN tegenpartij',
      'IBAN tegenrekening', 'Counterparty account', 'Counter account', 'Van / naar', 'Van/naar',
      'Tegenrekening (IBAN)', 'Counterparty IBAN', 'Counterparty account number', 'IBAN van tegenrekening'],
    reference: ['Referentie', 'Betalingskenmerk', 'Kenmerk', 'Reference', 'End to end ID', 'EndToEndId',
      'Betalingsreferentie', 'Transactiereferentie', 'Payment reference'],
    direction: ['Af Bij', 'Af/Bij', 'Debet Credit', 'Debet/Credit', 'CreditDebet', 'Debit Credit', 'Credit Debit', 'DC',
      'Debit or credit', 'Debit/Credit', 'Af of bij', 'Debit credit indicator', 'CdtDbtInd'],
    debit: ['Debet', 'Debit', 'Af', 'Afgeschreven', 'Uitgaven', 'Bedrag af', 'Debit amount'],
    credit: ['Credit', 'Bij', 'Bijgeschreven', 'Ontvangsten', 'Bedrag bij', 'Credit amount'],
    balance: ['Saldo na boeking', 'Saldo na mutatie', 'Saldo na transactie', 'Saldo na trn', 'Saldo', 'Eindsaldo',
      'Balance', 'Closing balance', 'Balance after transaction', 'Balance after mutation', 'Saldo na'],
    bankId: ['Transactie ID', 'Transactie-ID', 'Transaction ID', 'TransactionId', 'Transactienummer', 'Volgnummer',
      'Volgnr', 'Boekingsnummer', 'ID'],
    currency: ['Valutacode', 'Valuta', 'Munt', 'Currency', 'Currency code', 'Valuta boeking', 'Transaction currency',
      'Account currency'],
    fee: ['Fee', 'Fees', 'Bankkosten', 'Transactiekosten', 'Transaction fee', 'Costs'],
  };

  function normalizeName(value) {
    const s = String(value);
    // Plain ASCII has nothing to decompose.
    if (!/[^\u0000-\u007f]/.test(s)) return s.length > 256 ? longAsciiName(s) : s.toLowerCase().replace(/[^a-z0-9]/g, '');
    return s.normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^a-z0-9]/g, '');
  }

  // The same for a long cell, in one pass: a pattern that removes a million separate characters
  // costs far more than copying the ones that stay.
  let ascii = null;
  function longAsciiName(s) {
    if (typeof TextDecoder !== 'function') return s.toLowerCase().replace(/[^a-z0-9]/g, '');
    if (ascii === null) ascii = new TextDecoder('latin1');
    const out = new Uint8Array(s.length);
    let n = 0;
    for (let i = 0; i < s.length; i++) {
      let c = s.charCodeAt(i);
      if (c >= 65 && c <= 90) c += 32;
      if ((c >= 97 && c <= 122) || (c >= 48 && c <= 57)) out[n++] = c;
    }
    return ascii.decode(out.subarray(0, n));
  }

  const NORMAL_ALIASES = Object.create(null);
  for (const key of keys) NORMAL_ALIASES[key] = ALIASES[key].map(normalizeName);

  const DEBIT_WORDS = new Set(['af', 'debet', 'debit', 'd', 'dr', 'afschrijving', 'afschrijvingen', 'uit', 'uitgaand',
    'uitgaven', 'betaling', 'dbit', 'soll', 'withdrawal']);
  const CREDIT_WORDS = new Set(['bij', 'credit', 'c', 'cr', 'bijschrijving', 'bijschrijvingen', 'creditering', 'in',
    'ontvangen', 'ontvangst', 'inkomsten', 'storting', 'inkomend', 'crdt', 'haben', 'creditmemo', 'deposit']);
  const EURO_WORDS = new Set(['EUR', 'EURO', '€']);
  const FEE_CURRENCY_NAMES = new Set(['feecurrency', 'kostencurrency', 'valutakosten']);
  const BANK_CODES = Object.freeze({ ABNA: 'ABN AMRO', INGB: 'ING', RABO: 'Rabobank', KNAB: 'Knab',
    ASNB: 'ASN Bank', SNSB: 'SNS', RBRB: 'RegioBank', TRIO: 'Triodos', BUNQ: 'bunq' });

  // ---- text check -------------------------------------------------------------------------

  // UTF-8 size, counted by code point and cut short once the limit is passed. ASCII is one byte
  // per unit, so only the other units are visited: one extra byte below U+0800 and for each half
  // of a surrogate pair (4 bytes for two units), two extra for the rest of the plane.
  const NON_ASCII = /[^\u0000-\u007f]/g;
  function utf8Exceeds(text, max) {
    let bytes = text.length;
    if (bytes > max) return true;
    NON_ASCII.lastIndex = 0;
    let m;
    while ((m = NON_ASCII.exec(text)) !== null) {
      const i = m.index;
      const c = text.charCodeAt(i);
      if (c < 0x800) bytes += 1;
      else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length &&
               text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
        bytes += 2;
        NON_ASCII.lastIndex = i + 2;
      } else bytes += 2;
      if (bytes > max) return true;
    }
    return false;
  }

  function checkText(text) {
    if (typeof text !== 'string') throw new Error(MSG.notText);
    if (text.length > limits.maxBytes) throw new Error(MSG.tooBig);
    // Only text that could be too large in UTF-8 needs counting: each UTF-16 unit is at most 3 bytes.
    if (text.length * 3 > limits.maxBytes && utf8Exceeds(text, limits.maxBytes)) throw new Error(MSG.tooBig);
    if (text.indexOf('\u0000') !== -1) throw new Error(MSG.nul);
  }

  // ---- delimiter detection ----------------------------------------------------------------

  const CANDIDATES = [';', ',', '\t'];

  function detectDelimiter(text) {
    const lists = [[], [], []];
    let counts = [0, 0, 0];
    let inQuotes = false;
    let records = 0;
    const flush = () => {
      if (counts[0] || counts[1] || counts[2]) {
        for (let k = 0; k < 3; k++) lists[k].push(counts[k]);
        records++;
      }
      counts = [0, 0, 0];
    };
    for (let i = 0; i < text.length && records < SCAN_RECORDS; i++) {
      const ch = text.charCodeAt(i);
      if (inQuotes) {
        if (ch === 34) {
          if (text.charCodeAt(i + 1) === 34) i++;
          else inQuotes = false;
        }
        continue;
      }
      if (ch === 34) inQuotes = true;
      else if (ch === 59) counts[0]++;
      else if (ch === 44) counts[1]++;
      else if (ch === 9) counts[2]++;
      else if (ch === 13 || ch === 10) {
        if (ch === 13 && text.charCodeAt(i + 1) === 10) i++;
        flush();
      }
    }
    if (records < SCAN_RECORDS) flush();
    let best = 0;
    let bestScore = -1;
    for (let k = 0; k < 3; k++) {
      const score = delimiterScore(lists[k]);
      if (score > bestScore) { best = k; bestScore = score; }
    }
    return CANDIDATES[best];
  }

  function delimiterScore(list) {
    if (list.length === 0) return 0;
    const freq = new Map();
    for (const v of list) if (v !== 0) freq.set(v, (freq.get(v) || 0) + 1);
    if (freq.size === 0) return 0;
    let mode = 0;
    let modeFreq = 0;
    for (const [v, f] of freq) {
      if (f > modeFreq || (f === modeFreq && v > mode)) { mode = v; modeFreq = f; }
    }
    return (modeFreq / list.length) * 10000 + Math.min(mode, 200);
  }

  // ---- record splitting -------------------------------------------------------------------

  // True when the text holds only white space; returns at the first other character.
  function isBlank(s) {
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c === 32 || (c >= 9 && c <= 13)) continue;
      if (c < 0x80 || s[i].trim() !== '') return false;
    }
    return true;
  }

  function parseCSV(text, options) {
    checkText(text);
    const opts = options && typeof options === 'object' ? options : {};
    let body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
    let line = 1;
    let directive = null;
    const sep = /^sep=([;,\t])(\r\n|\n|\r)/i.exec(body);
    if (sep) {
      directive = sep[1];
      body = body.slice(sep[0].length);
      line = 2;
    }
    let delimiter = opts.delimiter ? opts.delimiter : directive;
    if (delimiter === null) delimiter = detectDelimiter(body);
    if (delimiter !== ';' && delimiter !== ',' && delimiter !== '\t') throw new Error(MSG.delimiter);
    const { rows, sourceRows } = splitRecords(body, delimiter, line);
    return { rows, sourceRows, delimiter };
  }

  function splitRecords(text, delimiter, firstLine) {
    const D = delimiter.charCodeAt(0);
    const skipTab = delimiter !== '\t';
    const n = text.length;
    const rows = [];
    const sourceRows = [];
    let line = firstLine;
    let recordLine = line;
    let fields = [];
    let i = 0;

    const endRecord = () => {
      let blank = true;
      for (let k = 0; k < fields.length; k++) {
        if (!isBlank(fields[k])) { blank = false; break; }
      }
      if (!blank) {
        if (rows.length >= MAX_RECORDS) throw new Error(MSG.tooManyRows);
        rows.push(fields);
        sourceRows.push(recordLine);
      }
      fields = [];
    };
    const pushField = (value) => {
      if (fields.length >= limits.maxColumns) throw new Error(MSG.columns);
      fields.push(value);
    };

    while (i <= n) {
      // Start of a field.
      const start = i;
      let j = i;
      // Unquoted part: scan to the delimiter, a line break or a quote.
      while (j < n) {
        const c = text.charCodeAt(j);
        if (c === D || c === 10 || c === 13 || c === 34) break;
        j++;
      }
      if (j < n && text.charCodeAt(j) === 34) {
        const before = text.slice(start, j);
        if (!isBlank(before)) throw new Error(MSG.midQuote(line));
        // Quoted part.
        let value = '';
        let k = j + 1;
        for (;;) {
          const q = text.indexOf('"', k);
          const chunkEnd = q === -1 ? n : q;
          let chunk = text.slice(k, chunkEnd);
          if (chunk.indexOf('\r') !== -1 || chunk.indexOf('\n') !== -1) {
            // Each line break becomes one LF and one more line; split and join stay one pass even
            // when a field holds a million of them.
            chunk = chunk.split('\r\n').join('\n').split('\r').join('\n');
            for (let p = chunk.indexOf('\n'); p !== -1; p = chunk.indexOf('\n', p + 1)) line++;
          }
          value += chunk;
          if (q === -1) throw new Error(MSG.openQuote(recordLine));
          if (text.charCodeAt(q + 1) === 34) { value += '"'; k = q + 2; continue; }
          k = q + 1;
          break;
        }
        // After the closing quote only blanks may precede the delimiter or line end.
        while (k < n) {
          const c = text.charCodeAt(k);
          if (c === 32 || (c === 9 && skipTab)) { k++; continue; }
          break;
        }
        if (k < n) {
          const c = text.charCodeAt(k);
          if (c !== D && c !== 10 && c !== 13) throw new Error(MSG.afterQuote(line));
        }
        pushField(value);
        j = k;
      } else {
        pushField(text.slice(start, j));
      }
      if (j >= n) {
        // A last record without a line break still counts (a blank one is dropped as any other).
        endRecord();
        break;
      }
      const c = text.charCodeAt(j);
      if (c === D) {
        i = j + 1;
        if (i === n) { pushField(''); endRecord(); break; }
        continue;
      }
      // Line break.
      i = j + 1;
      if (c === 13 && text.charCodeAt(i) === 10) i++;
      endRecord();
      line++;
      recordLine = line;
      if (i === n) break;
    }
    if (rows.length === 0) throw new Error(MSG.empty);
    return { rows, sourceRows };
  }

  // ---- dates and amounts ------------------------------------------------------------------

  function validDate(y, m, d) {
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return null;
    const dim = [31, (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    if (d > dim[m - 1]) return null;
    return String(y).padStart(4, '0') + '-' + String(m).padStart(2, '0') + '-' + String(d).padStart(2, '0');
  }

  const DATE_TIME = /^(\d{4}-\d{2}-\d{2})[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?$/;

  function parseDate(value) {
    if (value === null || value === undefined) return null;
    let s = String(value).trim();
    const dt = DATE_TIME.exec(s);
    if (dt) s = dt[1];
    let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s) || /^(\d{4})(\d{2})(\d{2})$/.exec(s);
    if (m) return validDate(+m[1], +m[2], +m[3]);
    m = /^(\d{1,2})([-/.])(\d{1,2})\2(\d{4})$/.exec(s);
    if (m) return validDate(+m[4], +m[3], +m[1]);
    return null;
  }

  // One trailing "€" or "EUR" with the spaces before it. Read from the end: a pattern that tries the
  // spaces from every start would cost the square of a long run of spaces.
  function withoutTrailingEuro(s) {
    let end = s.length;
    if (s.endsWith('€')) end -= 1;
    else if (end >= 3 && s.slice(end - 3).toLowerCase() === 'eur') end -= 3;
    else return s;
    while (end > 0 && s.charCodeAt(end - 1) === 32) end--;
    return s.slice(0, end);
  }

  const PLAIN_AMOUNT = /^([+-]?)(\d{1,12})(?:[.,](\d{1,2}))?$/;

  function parseAmount(value) {
    if (value === null || value === undefined) return null;
    // Most cells are a plain signed decimal; they give the same result as the full rules below.
    const plain = typeof value === 'string' ? PLAIN_AMOUNT.exec(value) : null;
    if (plain) {
      const cents = Number(plain[2]) * 100 + (plain[3] === undefined ? 0 : Number(plain[3].padEnd(2, '0')));
      if (cents > limits.maxCents) return null;
      return cents === 0 ? 0 : (plain[1] === '-' ? -cents : cents);
    }
    let s = String(value).trim().replace(/\u2212/g, '-').replace(/[\u00a0\u202f]/g, ' ').trim();
    if (s === '') return null;
    s = withoutTrailingEuro(s.replace(/^(?:€|eur) */i, '')).trim();
    let negative = false;
    let parens = false;
    if (s.length >= 2 && s[0] === '(' && s[s.length - 1] === ')') {
      parens = true;
      negative = true;
      s = s.slice(1, -1);
    }
    if (s[0] === '+' || s[0] === '-') {
      if (parens) return null;
      negative = s[0] === '-';
      s = s.slice(1);
    } else if (s[s.length - 1] === '-') {
      if (parens) return null;
      negative = true;
      s = s.slice(0, -1);
    }
    if (s.indexOf(' ') !== -1) {
      if (!/^\d{1,3}(?: \d{3})+(?:[.,]\d{1,2})?$/.test(s)) return null;
      s = s.replace(/ /g, '');
    }
    let whole;
    let frac = '';
    let m;
    if (/^\d+$/.test(s)) whole = s;
    else if ((m = /^(\d+)[.,](\d{1,2})$/.exec(s))) { whole = m[1]; frac = m[2]; }
    else if ((m = /^(\d{1,3}(?:\.\d{3})+),(\d{1,2})$/.exec(s))) { whole = m[1].replace(/\./g, ''); frac = m[2]; }
    else if ((m = /^(\d{1,3}(?:,\d{3})+)\.(\d{1,2})$/.exec(s))) { whole = m[1].replace(/,/g, ''); frac = m[2]; }
    else if (/^\d{1,3}(?:\.\d{3})+$/.test(s)) whole = s.replace(/\./g, '');
    else if (/^\d{1,3}(?:,\d{3})+$/.test(s)) whole = s.replace(/,/g, '');
    else return null;
    const cents = Number(whole) * 100 + Number(frac.padEnd(2, '0'));
    if (!Number.isSafeInteger(cents) || cents > limits.maxCents) return null;
    if (cents === 0) return 0;
    return negative ? -cents : cents;
  }

  // ---- mapping and analysis ---------------------------------------------------------------

  function emptyMapping() {
    const mapping = {};
    for (const key of keys) mapping[key] = null;
    return mapping;
  }

  function suggestFromNormal(normal) {
    const mapping = emptyMapping();
    for (const key of keys) {
      for (const alias of NORMAL_ALIASES[key]) {
        const index = normal.indexOf(alias);
        if (index !== -1) { mapping[key] = index; break; }
      }
    }
    return mapping;
  }

  function suggestMapping(headers) {
    const list = Array.isArray(headers) ? headers : [];
    return suggestFromNormal(list.map((h) => normalizeName(h === null || h === undefined ? '' : h)));
  }

  function looksLikeData(record) {
    let date = false;
    let amount = false;
    for (const cell of record) {
      if (!date && parseDate(cell) !== null) date = true;
      if (!amount && parseAmount(cell) !== null) amount = true;
      if (date && amount) return true;
    }
    return false;
  }

  function mappedCount(mapping) {
    let n = 0;
    for (const key of keys) if (mapping[key] !== null) n++;
    return n;
  }

  function abnProfile(records, opts) {
    const first = records.rows[0];
    if (records.delimiter !== '\t' || opts.header === true || first.length < 8) return false;
    return /^[A-Z]{3}$/.test(first[1].trim()) && parseDate(first[2]) !== null && parseDate(first[5]) !== null &&
      parseAmount(first[3]) !== null && parseAmount(first[4]) !== null && parseAmount(first[6]) !== null;
  }

  function abnAnalysis(records) {
    const rows = records.rows.map((r) => r.slice(0, 7).concat([r.slice(7).join(' ')]));
    if (rows.length > limits.maxRows) throw new Error(MSG.tooManyRows);
    const mapping = emptyMapping();
    Object.assign(mapping, { date: 2, amount: 6, description: 7, account: 0, currency: 1, balance: 4 });
    return {
      headers: ['Rekeningnummer', 'Valuta', 'Boekdatum', 'Saldo voor boeking', 'Saldo na boeking', 'Valutadatum',
        'Bedrag', 'Omschrijving'],
      rows,
      sourceRows: records.sourceRows.slice(),
      delimiter: records.delimiter,
      suggestedMapping: mapping,
      headerPresent: false,
      headerSourceRow: null,
      issues: [MSG.abnNotice],
      bankLabel: 'ABN AMRO',
      profile: 'abn-txt',
    };
  }

  function analyze(text, options) {
    const opts = options && typeof options === 'object' ? options : {};
    // The header search and the chosen header look at the same cells: each is normalised once.
    const names = new Map();
    const normalName = (cell) => {
      const key = String(cell === null || cell === undefined ? '' : cell).trim();
      let name = names.get(key);
      if (name === undefined) { name = normalizeName(key); names.set(key, name); }
      return name;
    };
    const records = parseCSV(text, { delimiter: opts.delimiter });
    if (abnProfile(records, opts)) return abnAnalysis(records);

    const all = records.rows;
    let found = -1;
    if (opts.header !== false) {
      const scan = Math.min(all.length, SCAN_RECORDS);
      for (let r = 0; r < scan; r++) {
        const m = suggestFromNormal(all[r].map(normalName));
        if (m.date !== null && (m.amount !== null || m.debit !== null || m.credit !== null)) { found = r; break; }
      }
    }
    let hasHeader;
    if (opts.header === true || opts.header === false) hasHeader = opts.header;
    else if (found !== -1) hasHeader = true;
    else hasHeader = !(mappedCount(suggestMapping(all[0])) < 2 && looksLikeData(all[0]));

    let headers;
    let rows;
    let sourceRows;
    let headerIndex = -1;
    if (hasHeader) {
      headerIndex = found !== -1 ? found : 0;
      headers = all[headerIndex].map((h) => h.trim());
      rows = all.slice(headerIndex + 1);
      sourceRows = records.sourceRows.slice(headerIndex + 1);
    } else {
      let width = 0;
      for (const r of all) if (r.length > width) width = r.length;
      headers = [];
      for (let c = 1; c <= width; c++) headers.push('Kolom ' + c);
      rows = all.slice();
      sourceRows = records.sourceRows.slice();
    }
    if (rows.length > limits.maxRows) throw new Error(MSG.tooManyRows);
    if (rows.length === 0) throw new Error(MSG.headersOnly);

    const normal = headers.map(normalName);
    const mapping = hasHeader ? suggestFromNormal(normal) : emptyMapping();
    const issues = [];
    const headerSourceRow = hasHeader ? records.sourceRows[headerIndex] : null;
    if (hasHeader && headerIndex > 0) issues.push(MSG.headerBelow(headerSourceRow));
    if (!hasHeader) {
      issues.push(MSG.noHeader);
      const sample = rows.slice(0, SCAN_RECORDS);
      for (let c = 0; c < headers.length; c++) {
        if (sample.every((r) => parseDate(r[c]) !== null)) { mapping.date = c; break; }
      }
    }
    if (rows.some((r) => r.length !== headers.length)) issues.push(MSG.ragged);

    const bankLabel = recogniseBank(headers, normal, rows, mapping);
    return {
      headers,
      rows,
      sourceRows,
      delimiter: records.delimiter,
      suggestedMapping: mapping,
      headerPresent: hasHeader,
      headerSourceRow,
      issues,
      bankLabel,
      profile: null,
    };
  }

  // The first `count` characters of a cell that are not white space: all a bank code needs, however
  // much spacing a hostile cell holds.
  function withoutSpace(value, count) {
    const text = String(value === undefined || value === null ? '' : value);
    let out = '';
    for (let i = 0; i < text.length && out.length < count; i++) {
      const c = text.charCodeAt(i);
      if (c === 32 || (c >= 9 && c <= 13) || (c > 127 && /\s/.test(text[i]))) continue;
      out += text[i];
    }
    return out;
  }

  function recogniseBank(headers, normal, rows, mapping) {
    const col = (...names) => {
      for (const name of names) {
        const index = normal.indexOf(normalizeName(name));
        if (index !== -1) return index;
      }
      return null;
    };
    const has = (...names) => col(...names) !== null;
    let label = 'Algemene bankexport';
    if (has('Je rekening') && has('Bedrag bij/af')) {
      Object.assign(mapping, {
        date: col('Datum'), amount: col('Bedrag bij/af'), account: col('Je rekening'), contraAccount: col('Van / naar'),
        counterparty: col('Naam'), currency: col('Valuta boeking'), balance: null,
      });
      return 'ASN / SNS / RegioBank';
    }
    if (has('IBAN/BBAN') && has('Volgnr')) return 'Rabobank';
    if (has('Af Bij', 'Debit/credit') && has('Naam / Omschrijving', 'Name / Description')) {
      if (has('Name / Description')) {
        mapping.counterparty = col('Name / Description');
        mapping.contraAccount = col('Counterparty');
        mapping.description = col('Notifications', 'Description', 'Name / Description');
      }
      return 'ING';
    }
    if (headers.some((h) => h.toLowerCase().indexOf('knab') !== -1)) return 'Knab';
    if (mapping.account !== null) {
      const scan = Math.min(rows.length, SCAN_RECORDS);
      for (let r = 0; r < scan; r++) {
        const m = /^NL\d{2}([A-Z]{4})/.exec(withoutSpace(rows[r][mapping.account], 8));
        if (m) {
          if (Object.prototype.hasOwnProperty.call(BANK_CODES, m[1])) label = BANK_CODES[m[1]];
          break;
        }
      }
    }
    if (label === 'bunq' && has('Name') && has('Counterparty')) {
      mapping.counterparty = col('Name');
      mapping.contraAccount = col('Counterparty');
      mapping.description = col('Description', 'Name');
    }
    return label;
  }

  // ---- fingerprint ------------------------------------------------------------------------

  function accountText(value) {
    const s = String(value === null || value === undefined ? '' : value);
    return (/\s/.test(s) ? s.replace(/\s+/g, '') : s).toUpperCase();
  }

  function freeText(value) {
    let s = String(value === null || value === undefined ? '' : value).trim();
    if (/[^\S ]| {2}/.test(s)) s = s.replace(/\s+/g, ' ');
    return s.toLowerCase();
  }

  function rowParts(t) {
    return [t.date, t.amount, accountText(t.account), accountText(t.contraAccount), freeText(t.reference),
      freeText(t.description), freeText(t.counterparty)];
  }

  function fingerprint(transaction) {
    const t = transaction && typeof transaction === 'object' ? transaction : {};
    const bankId = String(t.bankId === null || t.bankId === undefined ? '' : t.bankId).trim();
    if (bankId !== '') return JSON.stringify(['bank-id-v1', accountText(t.account), bankId]);
    return JSON.stringify(['bank-row-v1'].concat(rowParts(t)));
  }

  // ---- row mapping ------------------------------------------------------------------------

  function own(obj, key) {
    return Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : undefined;
  }

  // The administration stores no control characters other than tab, line feed and carriage return;
  // a cell read with one (a stray vertical tab, a windows-1252 byte without a character) reads it as
  // a space, so the preview shows exactly what the import will store.
  const CONTROLS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/g;
  function withoutControls(text) {
    CONTROLS.lastIndex = 0;
    return CONTROLS.test(text) ? text.replace(CONTROLS, ' ') : text;
  }

  // True when the text holds more than `max` characters besides white space: an account that is too
  // long whatever its spacing, told before the spacing of a huge cell is taken out.
  function moreThanWithoutSpace(text, max) {
    if (text.length <= max) return false;
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === 32 || (c >= 9 && c <= 13) || (c > 127 && /\s/.test(text[i]))) continue;
      if (++n > max) return true;
    }
    return false;
  }

  function mapRows(analysis, mapping, options) {
    if (!analysis || typeof analysis !== 'object' || !Array.isArray(analysis.rows) || !Array.isArray(analysis.headers) ||
        !mapping || typeof mapping !== 'object' || Array.isArray(mapping)) {
      throw new Error(MSG.noAnalysis);
    }
    const opts = options && typeof options === 'object' ? options : {};
    const rows = analysis.rows;
    const headers = analysis.headers;
    if (rows.length > limits.maxRows) throw new Error(MSG.tooManyRows);
    const col = Object.create(null);
    for (const key of keys) {
      const v = own(mapping, key);
      if (v === null || v === undefined) { col[key] = null; continue; }
      if (!Number.isInteger(v) || v < 0 || v >= headers.length) throw new Error(MSG.badColumn(key));
      col[key] = v;
    }
    if (col.date === null) throw new Error(MSG.noDate);
    if (col.amount === null && col.debit === null && col.credit === null) throw new Error(MSG.noAmount);

    const invalid = new Set(Array.isArray(analysis.invalidRows) ? analysis.invalidRows : []);
    const errors = [];
    if (Array.isArray(analysis.parseErrors)) {
      for (const p of analysis.parseErrors) {
        const line = p && Number.isInteger(p.sourceRow) ? p.sourceRow : null;
        const message = p && typeof p.message === 'string' && p.message !== '' ? p.message : MSG.parseError;
        errors.push({ sourceRow: line, message });
      }
    }
    const cell = (row, index) => {
      if (index === null || index === undefined) return '';
      const v = row[index];
      return v === null || v === undefined ? '' : withoutControls(String(v)).trim();
    };
    const feeMode = opts.feeMode;
    const feeModeChosen = feeMode === 'included' || feeMode === 'subtract' || feeMode === 'add';
    if (col.fee !== null && !feeModeChosen) {
      for (let r = 0; r < rows.length; r++) {
        if (invalid.has(r)) continue;
        const fee = parseAmount(cell(rows[r], col.fee));
        if (fee !== null && fee !== 0) { errors.push({ sourceRow: null, message: MSG.feeMode }); break; }
      }
    }
    if (analysis.requiresDateOrder === true) errors.push({ sourceRow: null, message: MSG.dateOrder });
    if (analysis.requiresEuroConfirmation === true && opts.euroConfirmed !== true) {
      errors.push({ sourceRow: null, message: MSG.euro });
    }
    const fallbackAccount = accountText(typeof opts.account === 'string' ? opts.account.trim() : '');
    if (analysis.accountRequired === true && fallbackAccount === '') errors.push({ sourceRow: null, message: MSG.account });
    if (analysis.workbook && typeof analysis.workbook === 'object' && analysis.workbook.requiresSelection === true) {
      errors.push({ sourceRow: null, message: MSG.sheet });
    }

    const normal = headers.map((h) => normalizeName(h === null || h === undefined ? '' : h));
    const currencyCol = col.currency !== null ? col.currency
      : (analysis.suggestedMapping && Number.isInteger(analysis.suggestedMapping.currency) ? analysis.suggestedMapping.currency : null);
    const feeCurrencyCols = [];
    const extraDescriptionCols = [];
    normal.forEach((name, i) => {
      if (FEE_CURRENCY_NAMES.has(name)) feeCurrencyCols.push(i);
      if (name === 'omschrijving2' || name === 'omschrijving3') extraDescriptionCols.push(i);
    });
    const joinDescription = col.description !== null && normal[col.description] === 'omschrijving1';
    const abn = analysis.profile === 'abn-txt';
    const sourceRows = Array.isArray(analysis.sourceRows) ? analysis.sourceRows : [];
    const offset = analysis.headerPresent ? 2 : 1;

    const directionWords = new Map();
    const mapped = [];
    for (let r = 0; r < rows.length; r++) {
      if (invalid.has(r)) continue;
      const row = Array.isArray(rows[r]) ? rows[r] : [];
      const line = Number.isInteger(sourceRows[r]) ? sourceRows[r] : r + offset;
      // The register keeps line numbers up to a million; a booking further down is not silently renumbered.
      const result = line > MAX_LINE ? MSG.rowFar : mapOne(row, line);
      if (typeof result === 'string') errors.push({ sourceRow: line, message: result || MSG.rowDefault });
      else mapped.push(result);
    }

    function mapOne(row, line) {
      if (row.length > headers.length) return MSG.rowWide;
      const date = parseDate(cell(row, col.date));
      if (date === null) return MSG.rowDate;
      const currency = cell(row, currencyCol).toUpperCase();
      if (currency !== '' && !EURO_WORDS.has(currency)) return MSG.rowCurrency(currency.slice(0, 20));
      let amount;
      if (col.amount !== null) {
        amount = parseAmount(cell(row, col.amount));
        if (amount === null) return MSG.rowAmount;
      } else {
        const debitText = cell(row, col.debit);
        const creditText = cell(row, col.credit);
        const debit = debitText === '' ? 0 : parseAmount(debitText);
        const credit = creditText === '' ? 0 : parseAmount(creditText);
        if (debit === null || credit === null || credit < 0) return MSG.rowDebitCredit;
        if (debit !== 0 && credit !== 0) return MSG.rowBoth;
        amount = debit !== 0 ? -Math.abs(debit) : credit;
      }
      if (amount === 0) return MSG.rowZero;
      const directionRaw = cell(row, col.direction);
      if (directionRaw !== '') {
        let word = directionWords.get(directionRaw);
        if (word === undefined) { word = normalizeName(directionRaw); directionWords.set(directionRaw, word); }
        const isDebit = directionRaw === '-' || DEBIT_WORDS.has(word);
        const isCredit = directionRaw === '+' || CREDIT_WORDS.has(word);
        if (!isDebit && !isCredit) return MSG.rowDirection(directionRaw.slice(0, 60));
        if (isCredit && amount < 0) return MSG.rowCreditNegative;
        if (isDebit) amount = -Math.abs(amount);
      }
      if (col.fee !== null) {
        const feeText = cell(row, col.fee);
        const fee = feeText === '' ? 0 : parseAmount(feeText);
        if (fee === null) return MSG.rowFee;
        if (fee !== 0) {
          for (const c of feeCurrencyCols) {
            const fc = cell(row, c).toUpperCase();
            if (fc !== '' && !EURO_WORDS.has(fc)) return MSG.rowFeeCurrency;
          }
        }
        if (feeMode === 'subtract') amount -= fee;
        else if (feeMode === 'add') amount += fee;
        if (amount === 0 || !Number.isSafeInteger(amount) || Math.abs(amount) > limits.maxCents) return MSG.rowFeeTotal;
      }
      if (abn) {
        const before = parseAmount(cell(row, 3));
        const after = parseAmount(cell(row, 4));
        if (before === null || after === null || before + amount !== after) return MSG.rowAbn;
      }
      const counterparty = cell(row, col.counterparty);
      if (counterparty.length > 300) return MSG.rowTooLong('De tegenpartij', 300);
      let description = cell(row, col.description);
      if (joinDescription) {
        const parts = [description].concat(extraDescriptionCols.map((c) => cell(row, c))).filter((p) => p !== '');
        description = parts.join(' · ');
      }
      description = description || counterparty || 'Banktransactie';
      if (description.length > 4000) return MSG.rowTooLong('De omschrijving', 4000);
      const accountCell = cell(row, col.account);
      if (moreThanWithoutSpace(accountCell, 100)) return MSG.rowTooLong('Het rekeningnummer', 100);
      const account = accountText(accountCell) || fallbackAccount;
      if (account.length > 100) return MSG.rowTooLong('Het rekeningnummer', 100);
      const contraCell = cell(row, col.contraAccount);
      if (moreThanWithoutSpace(contraCell, 100)) return MSG.rowTooLong('De tegenrekening', 100);
      const contraAccount = accountText(contraCell);
      if (contraAccount.length > 100) return MSG.rowTooLong('De tegenrekening', 100);
      const reference = cell(row, col.reference);
      if (reference.length > 500) return MSG.rowTooLong('De referentie', 500);
      const bankId = cell(row, col.bankId);
      if (bankId.length > 300) return MSG.rowTooLong('Het transactienummer', 300);
      const t = { date, amount, description, counterparty, reference, account, contraAccount, sourceRow: line };
      if (bankId !== '') t.bankId = bankId;
      const balanceText = cell(row, col.balance);
      if (balanceText !== '') {
        const balance = parseAmount(balanceText);
        if (balance === null) return MSG.rowBalance;
        t.balance = balance;
      }
      return t;
    }

    return { transactions: assignIdentity(mapped), errors };
  }

  // The bank id is the identity of a row only while the file keeps it unique: a bank id that the
  // same file gives to different bookings would make the importer keep just one of them, so those
  // rows carry their contents in the identity as well.
  function assignIdentity(transactions) {
    // Per account and bank id: the first row holding it, and whether a later row differs from it.
    const first = new Map();
    const shared = new Set();
    for (const t of transactions) {
      if (t.bankId === undefined) continue;
      const key = t.account + '\u0000' + t.bankId;
      const seen = first.get(key);
      if (seen === undefined) first.set(key, t);
      else if (!shared.has(key) && JSON.stringify(rowParts(seen)) !== JSON.stringify(rowParts(t))) shared.add(key);
    }
    const counters = new Map();
    for (const t of transactions) {
      if (t.bankId !== undefined) {
        t.fingerprint = shared.has(t.account + '\u0000' + t.bankId)
          ? JSON.stringify(['bank-id-v1', accountText(t.account), t.bankId].concat(rowParts(t)))
          : fingerprint(t);
        t.occurrence = 1;
      } else {
        t.fingerprint = fingerprint(t);
        const n = (counters.get(t.fingerprint) || 0) + 1;
        counters.set(t.fingerprint, n);
        t.occurrence = n;
      }
    }
    return transactions;
  }

  const BankCSV = {
    keys,
    limits,
    parseCSV,
    analyze,
    mapRows,
    fingerprint,
    parseDate,
    parseAmount,
    suggestMapping,
  };
  globalThis.BankCSV = Object.freeze(BankCSV);
})();
