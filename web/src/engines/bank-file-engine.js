// BankFile: entry point for every bank statement file that is not a spreadsheet. Decodes the
// bytes, recognises the format and reads CAMT.053, MT940, OFX/QFX and QIF into the same analysis
// shape as the delimited reader, with fixed columns. BankCSV is used at call time only.
(function () {
  'use strict';

  const limits = Object.freeze({ maxBytes: 5242880, maxRows: 10000, maxXmlNodes: 120000, maxXmlDepth: 48 });
  const MAX_CENTS = 1000000000;

  const MSG = Object.freeze({
    size: 'Kies een bankbestand van maximaal 5 MB.',
    utf16: 'De UTF-16-tekst in dit bankbestand is beschadigd. Download de export opnieuw.',
    blank: 'Dit bestand bevat geen leesbare banktransacties.',
    nul: 'Dit bestand bevat ongeldige tekst. Download de export opnieuw vanuit je bank.',
    pdf: 'Een PDF is een leesbaar afschrift, geen betrouwbare transactie-export. Download bij je bank CSV, TXT, Excel, CAMT.053 of MT940.',
    badAmount: (label) => `Ongeldig ${label} in de bankexport.`,
    indicator: 'De bij/af-aanduiding ontbreekt of is ongeldig.',
    negativeWithIndicator: 'Een bankbedrag met aparte bij/af-aanduiding mag niet negatief zijn.',
    tooManyRows: 'Laad maximaal 10.000 bankregels tegelijk in.',
    noRows: 'Dit bankbestand bevat geen geboekte transacties.',
    // XML reader
    xmlControl: 'Deze XML bevat ongeldige controletekens.',
    xmlDtd: 'XML met DTD’s of externe entiteiten wordt uit veiligheid niet ingelezen.',
    xmlComment: 'Een XML-opmerking is niet goed afgesloten.',
    xmlCdata: 'Ongeldige XML-tekstsectie.',
    xmlPi: 'Dit XML-bestand bevat een niet-ondersteunde instructie.',
    xmlDecl: 'Dit XML-bestand bevat een niet-ondersteunde declaratie.',
    xmlOutside: 'Er staat tekst buiten het XML-document.',
    xmlTagOpen: 'Een XML-tag is niet goed afgesloten.',
    xmlMismatch: 'De XML-tags sluiten niet op elkaar aan.',
    xmlName: 'Ongeldige XML-tag.',
    xmlAttrs: 'Ongeldige XML-eigenschappen.',
    xmlAmp: 'De XML bevat een ongeldig &-teken.',
    xmlRef: 'Deze XML bevat een onbekende of onveilige tekenverwijzing.',
    xmlNsEmpty: 'Een XML-namespace is leeg.',
    xmlNsUndeclared: 'Een XML-namespace is niet gedeclareerd.',
    xmlBudget: 'Dit XML-bestand is te groot of te diep opgebouwd.',
    xmlIncomplete: 'Het XML-document is onvolledig of bevat meerdere hoofdonderdelen.',
    // CAMT.053
    camtKind: 'Kies een CAMT.053-rekeningafschrift (BankToCustomerStatement), geen betaalopdracht of ander XML-bestand.',
    camtNoStmt: 'Dit CAMT.053-bestand bevat geen rekeningafschriften.',
    camtNoAccount: 'Het eigen rekeningnummer ontbreekt in dit afschrift.',
    camtNoCurrency: 'De valuta ontbreekt in deze boeking.',
    camtCurrencyMix: 'De valuta van de rekening en de geboekte bedragen verschillen. Kies een volledig afschrift van je eurorekening.',
    camtStatus: 'Deze boeking is nog niet definitief of mist de BOOK-status. Download een afschrift met geboekte transacties.',
    camtDate: 'De boekdatum ontbreekt of is ongeldig.',
    camtBatchCount: 'Het afschrift noemt een batch, maar de afzonderlijke transacties ontbreken of zijn onvolledig. Download CAMT.053 inclusief alle batchdetails.',
    camtBatchAmount: 'Een batch bevat geen afzonderlijke boekbedragen. Download CAMT.053 inclusief batchdetails.',
    camtBatchCurrency: 'Een batch bevat bedragen in verschillende valuta. Gebruik een afschrift met boekbedragen in de rekeningvaluta.',
    camtBatchTotal: 'De batchdetails sluiten niet aan op het geboekte totaal. Er wordt niets ingeladen; kies een volledige export.',
    // MT940
    mtCurrencyMix: 'De valuta van het MT940-begin- en eindsaldo verschillen. Controleer dit afschrift.',
    mtLine: 'Deze MT940-boekingsregel heeft een niet-ondersteunde of ongeldige indeling.',
    mtDate: 'De MT940-boekdatum is ongeldig.',
    mtNoAccount: 'Het eigen rekeningnummer ontbreekt vóór deze boeking.',
    mtNoCurrency: 'De valuta ontbreekt in het MT940-afschrift.',
    // OFX
    ofxDtd: 'OFX met DTD’s of externe entiteiten wordt niet ingelezen.',
    ofxSection: 'Een OFX-tekstsectie is niet goed afgesloten.',
    ofxRoot: 'Ongeldige OFX-hoofdstructuur.',
    ofxClosed: 'Het OFX-document is niet volledig afgesloten.',
    ofxNoStatement: 'Dit OFX/QFX-bestand bevat geen volledig bank- of creditcardafschrift.',
    ofxTrnOpen: 'Een OFX-transactie is niet goed afgesloten. Er wordt niets ingeladen.',
    ofxNoAccount: 'Het rekeningnummer ontbreekt in dit OFX-afschrift.',
    ofxNoCurrency: 'De valuta ontbreekt in dit OFX-afschrift.',
    ofxCorrection: 'Dit OFX-bestand bevat correctie-instructies. Download een nieuw, volledig transactieoverzicht.',
    ofxDate: 'De OFX-boekdatum is ongeldig.',
    ofxSign: 'Het teken van het OFX-bedrag past niet bij de bij/af-aanduiding.',
    // QIF
    qifType: 'Dit QIF-bestand bevat beleggingen of een niet-ondersteund rekeningtype. Kies een banktransactie-export.',
    qifOpen: 'De laatste QIF-transactie is niet afgesloten met ^.',
    qifNone: 'Dit QIF-bestand bevat geen banktransacties.',
    qifOrderOption: 'Kies een geldige QIF-datumvolgorde.',
    qifOrderConflict: 'Het QIF-bestand gebruikt tegenstrijdige datumvolgordes. Controleer de export.',
    qifDate: 'De QIF-datum is ongeldig.',
    qifAmounts: 'De twee QIF-bedragvelden spreken elkaar tegen.',
    qifSplits: 'De QIF-splitsingen sluiten niet aan op het totaalbedrag.',
    qifNotice: 'QIF vermeldt geen valuta. Controleer en bevestig dat alle bedragen in euro zijn.',
  });

  const FORMAT = Object.freeze({ camt: 'CAMT.053 XML', mt940: 'MT940', ofx: 'OFX / QFX', qif: 'QIF' });
  const HEADERS = Object.freeze(['Boekdatum', 'Bedrag', 'Omschrijving', 'Naam tegenpartij', 'Rekeningnummer',
    'Tegenrekening', 'Referentie', 'Saldo na boeking', 'Transactie ID', 'Valuta']);
  const COLUMNS = ['date', 'amount', 'description', 'counterparty', 'account', 'contraAccount', 'reference', 'balance',
    'bankId', 'currency'];

  // A row failure inside a reader: becomes a placeholder with its message.
  class RowFailure extends Error {}
  const fail = (message) => { throw new RowFailure(message); };

  function csv() {
    const engine = globalThis.BankCSV;
    if (!engine) throw new Error(MSG.blank);
    return engine;
  }

  // ---- decoding and the text check ---------------------------------------------------------

  function toBytes(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return null;
  }

  function decode(input) {
    const bytes = toBytes(input);
    if (!bytes || bytes.length === 0 || bytes.length > limits.maxBytes) throw new Error(MSG.size);
    let encoding = 'utf-8';
    let skip = 0;
    if (bytes[0] === 0xff && bytes[1] === 0xfe) { encoding = 'utf-16le'; skip = 2; }
    else if (bytes[0] === 0xfe && bytes[1] === 0xff) { encoding = 'utf-16be'; skip = 2; }
    else if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) { skip = 3; }
    else {
      const sample = Math.min(bytes.length, 256);
      let oddZeros = 0;
      let evenZeros = 0;
      for (let i = 0; i < sample; i++) {
        if (bytes[i] === 0) { if (i % 2) oddZeros++; else evenZeros++; }
      }
      if (oddZeros > sample * 0.2 && evenZeros < sample * 0.05) encoding = 'utf-16le';
      else if (evenZeros > sample * 0.2 && oddZeros < sample * 0.05) encoding = 'utf-16be';
    }
    let text;
    if (encoding !== 'utf-8') {
      try {
        text = new TextDecoder(encoding, { fatal: true, ignoreBOM: true }).decode(bytes.subarray(skip));
      } catch (e) {
        throw new Error(MSG.utf16);
      }
    } else {
      try {
        text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(skip));
      } catch (e) {
        text = decodeWindows1252(bytes);
      }
    }
    checkText(text);
    return stripBom(text);
  }

  // 0x80 to 0x9F of windows-1252; the five unassigned bytes keep their C1 code points.
  const CP1252 = [0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d,
    0x17d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d,
    0x17e, 0x178];

  function decodeWindows1252(bytes) {
    let out = '';
    const CHUNK = 8192;
    for (let i = 0; i < bytes.length; i += CHUNK) {
      const codes = [];
      const end = Math.min(bytes.length, i + CHUNK);
      for (let k = i; k < end; k++) {
        const b = bytes[k];
        codes.push(b >= 0x80 && b <= 0x9f ? CP1252[b - 0x80] : b);
      }
      out += String.fromCharCode.apply(null, codes);
    }
    return out;
  }

  function stripBom(text) {
    return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  }

  function utf8Exceeds(text, max) {
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length &&
               text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) { bytes += 4; i++; }
      else bytes += 3;
      if (bytes > max) return true;
    }
    return false;
  }

  function checkText(text) {
    if (typeof text !== 'string' || text.trim() === '') throw new Error(MSG.blank);
    if (text.length > limits.maxBytes) throw new Error(MSG.size);
    if (text.length * 3 > limits.maxBytes && utf8Exceeds(text, limits.maxBytes)) throw new Error(MSG.size);
    if (text.indexOf('\u0000') !== -1) throw new Error(MSG.nul);
  }

  // ---- shared rules ------------------------------------------------------------------------

  // Statement formats write amounts as plain decimals, so one separator always marks the decimals:
  // "1.500" is one and a half, never fifteen hundred. Other shapes go through the general reader.
  function structuredCents(value) {
    const s = String(value === null || value === undefined ? '' : value).trim();
    const m = /^([+-]?)(\d*)(?:[.,](\d*))?$/.exec(s);
    if (m && (m[2] !== '' || (m[3] !== undefined && m[3] !== ''))) {
      const whole = m[2] === '' ? '0' : m[2];
      const frac = m[3] === undefined ? '' : m[3];
      if (/[1-9]/.test(frac.slice(2))) return null;
      const cents = Number(whole) * 100 + Number(frac.slice(0, 2).padEnd(2, '0'));
      if (!Number.isSafeInteger(cents) || cents > MAX_CENTS) return null;
      return cents === 0 ? 0 : (m[1] === '-' ? -cents : cents);
    }
    const cents = csv().parseAmount(s);
    return cents === null || cents === undefined ? null : cents;
  }

  function readAmount(value, label) {
    const cents = structuredCents(value);
    if (cents === null || cents === 0) fail(MSG.badAmount(label || 'bedrag'));
    return cents;
  }

  function withIndicator(value, indicator, label) {
    const cents = readAmount(value, label);
    if (indicator !== 'CRDT' && indicator !== 'DBIT') fail(MSG.indicator);
    if (cents < 0) fail(MSG.negativeWithIndicator);
    return indicator === 'DBIT' ? -cents : cents;
  }

  const PLACEHOLDER_IDS = new Set(['NONREF', 'NOTPROVIDED', 'NOT PROVIDED', 'NONE', 'N/A']);
  function filterId(value) {
    const s = String(value === null || value === undefined ? '' : value).trim();
    if (PLACEHOLDER_IDS.has(s.toUpperCase()) || /^0+$/.test(s)) return '';
    return s;
  }

  function centsText(cents) {
    const abs = Math.abs(cents);
    return (cents < 0 ? '-' : '') + Math.floor(abs / 100) + '.' + String(abs % 100).padStart(2, '0');
  }

  // Collects rows and placeholders for the shared result builder.
  function collector() {
    const rows = [];
    const problems = [];
    const add = (row) => {
      if (rows.length >= limits.maxRows) throw new Error(MSG.tooManyRows);
      rows.push(row);
    };
    return {
      rows,
      problems,
      row(r) { add(r); },
      placeholder(sourceRow, message) {
        add({ sourceRow, invalid: true });
        problems.push({ sourceRow, message: String(message).slice(0, 1000) });
      },
      // Runs one booking; a row failure becomes its placeholder, anything else stops the file.
      attempt(sourceRow, fn) {
        try {
          const built = fn();
          for (const r of built) add(r);
        } catch (e) {
          if (e instanceof RowFailure) this.placeholder(sourceRow, e.message);
          else throw e;
        }
      },
    };
  }

  function buildAnalysis(format, col, extra) {
    if (col.rows.length === 0 && col.problems.length === 0) throw new Error(MSG.noRows);
    const rows = [];
    const sourceRows = [];
    const invalidRows = [];
    col.rows.forEach((r, i) => {
      if (r.invalid) {
        invalidRows.push(i);
        rows.push(COLUMNS.map(() => ''));
      } else {
        rows.push(COLUMNS.map((key) => (r[key] === undefined || r[key] === null ? '' : String(r[key]))));
      }
      sourceRows.push(Number.isInteger(r.sourceRow) ? r.sourceRow : i + 1);
    });
    const mapping = {};
    for (const key of csv().keys) {
      const index = COLUMNS.indexOf(key);
      mapping[key] = index === -1 ? null : index;
    }
    const label = FORMAT[format];
    return Object.assign({
      headers: HEADERS.slice(),
      rows,
      sourceRows,
      delimiter: null,
      suggestedMapping: mapping,
      headerPresent: true,
      headerSourceRow: null,
      issues: [],
      // No bank is recognised from a structured file; the format is its label.
      bankLabel: '',
      profile: null,
      format: label,
      formatLabel: label,
      standardized: true,
      parseErrors: col.problems.slice(),
      invalidRows,
    }, extra || {});
  }

  // ---- XML reader --------------------------------------------------------------------------

  const NAME = '[A-Za-z_\\u00C0-\\uFFFF][A-Za-z0-9_.\\-\\u00B7\\u00C0-\\uFFFF]*';
  const QNAME_RE = new RegExp('^(?:' + NAME + ':)?' + NAME + '$');
  const TAG_NAME_RE = new RegExp('^(?:' + NAME + ':)?' + NAME);
  const ATTR_RE = new RegExp('\\s+((?:' + NAME + ':)?' + NAME + ')\\s*=\\s*(?:"([^"<]*)"|\'([^\'<]*)\')', 'y');
  const REF_RE = /&(?:(amp|lt|gt|quot|apos)|#([0-9]+)|#(x)([0-9a-f]+));/iy;
  const NAMED = Object.freeze({ amp: '&', lt: '<', gt: '>', quot: '"', apos: '\'' });

  function resolveRefs(s) {
    if (s.indexOf('&') === -1) return s;
    let out = '';
    let i = 0;
    for (;;) {
      const amp = s.indexOf('&', i);
      if (amp === -1) return out + s.slice(i);
      out += s.slice(i, amp);
      REF_RE.lastIndex = amp;
      const m = REF_RE.exec(s);
      if (!m) throw new Error(MSG.xmlAmp);
      if (m[1] !== undefined) {
        if (!Object.prototype.hasOwnProperty.call(NAMED, m[1])) throw new Error(MSG.xmlRef);
        out += NAMED[m[1]];
      } else {
        if (m[3] === 'X') throw new Error(MSG.xmlRef);
        const digits = m[2] !== undefined ? m[2] : m[4];
        if (digits.length > 8) throw new Error(MSG.xmlRef);
        const code = parseInt(digits, m[2] !== undefined ? 10 : 16);
        const allowed = code === 9 || code === 10 || code === 13 ||
          (code >= 0x20 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff));
        if (!allowed) throw new Error(MSG.xmlRef);
        out += String.fromCodePoint(code);
      }
      i = REF_RE.lastIndex;
    }
  }

  function localName(qname) {
    const colon = qname.indexOf(':');
    return colon === -1 ? qname : qname.slice(colon + 1);
  }

  function prefixOf(qname) {
    const colon = qname.indexOf(':');
    return colon === -1 ? null : qname.slice(0, colon);
  }

  // One forward pass; no DTD, no entities beyond the five named ones and numeric references.
  function parseXml(text) {
    if (/[\u0000-\u0008\u000B\u000C\u000E-\u001F]/.test(text)) throw new Error(MSG.xmlControl);
    if (/<!DOCTYPE|<!ENTITY/i.test(text)) throw new Error(MSG.xmlDtd);
    const documentNode = { name: '#document', local: '#document', attrs: null, children: [], text: '' };
    const stack = [documentNode];
    const scopes = [new Map([['xml', 'http://www.w3.org/XML/1998/namespace']])];
    let elements = 0;
    let roots = 0;
    let declared = false;
    const n = text.length;
    let i = 0;
    while (i < n) {
      const lt = text.indexOf('<', i);
      const textEnd = lt === -1 ? n : lt;
      if (textEnd > i) {
        const chunk = text.slice(i, textEnd);
        if (stack.length === 1) {
          if (chunk.trim() !== '') throw new Error(MSG.xmlOutside);
        } else {
          stack[stack.length - 1].text += resolveRefs(chunk);
        }
      }
      if (lt === -1) break;
      if (text.startsWith('<!--', lt)) {
        const end = text.indexOf('-->', lt + 4);
        if (end === -1) throw new Error(MSG.xmlComment);
        const body = text.slice(lt + 4, end);
        if (body.indexOf('--') !== -1 || body.endsWith('-')) throw new Error(MSG.xmlComment);
        i = end + 3;
        continue;
      }
      if (text.startsWith('<![CDATA[', lt)) {
        const end = text.indexOf(']]>', lt + 9);
        if (end === -1 || stack.length === 1) throw new Error(MSG.xmlCdata);
        stack[stack.length - 1].text += text.slice(lt + 9, end);
        i = end + 3;
        continue;
      }
      if (text.startsWith('<?', lt)) {
        const end = text.indexOf('?>', lt + 2);
        if (end === -1) throw new Error(MSG.xmlPi);
        const body = text.slice(lt + 2, end);
        if (!/^xml\s/.test(body) || declared || roots > 0 || stack.length !== 1) throw new Error(MSG.xmlPi);
        declared = true;
        i = end + 2;
        continue;
      }
      if (text.startsWith('<!', lt)) throw new Error(MSG.xmlDecl);
      // A tag: it ends at the first '>' outside quotes.
      let gt = -1;
      let quote = 0;
      for (let k = lt + 1; k < n; k++) {
        const c = text.charCodeAt(k);
        if (quote) { if (c === quote) quote = 0; }
        else if (c === 34 || c === 39) quote = c;
        else if (c === 62) { gt = k; break; }
      }
      if (gt === -1) throw new Error(MSG.xmlTagOpen);
      const tag = text.slice(lt + 1, gt);
      i = gt + 1;
      if (tag[0] === '/') {
        const name = tag.slice(1).replace(/\s+$/, '');
        if (stack.length === 1 || stack[stack.length - 1].name !== name) throw new Error(MSG.xmlMismatch);
        stack.pop();
        scopes.pop();
        continue;
      }
      openElement(tag);
    }
    if (stack.length !== 1 || roots !== 1) throw new Error(MSG.xmlIncomplete);
    return documentNode.children[0];

    function openElement(tag) {
      const selfClosing = tag.endsWith('/');
      const body = selfClosing ? tag.slice(0, -1) : tag;
      const nm = TAG_NAME_RE.exec(body);
      if (!nm) throw new Error(MSG.xmlName);
      const name = nm[0];
      let rest = body.slice(name.length);
      if (rest !== '' && !/^\s/.test(rest)) throw new Error(MSG.xmlName);
      const attrs = new Map();
      let pos = 0;
      while (pos < rest.length) {
        if (/^\s*$/.test(rest.slice(pos))) break;
        ATTR_RE.lastIndex = pos;
        const m = ATTR_RE.exec(rest);
        if (!m || attrs.has(m[1]) || attrs.size >= 100) throw new Error(MSG.xmlAttrs);
        attrs.set(m[1], resolveRefs(m[2] !== undefined ? m[2] : m[3]));
        pos = ATTR_RE.lastIndex;
      }
      rest = null;
      if (stack.length === 1 && roots > 0) throw new Error(MSG.xmlIncomplete);
      elements++;
      if (elements > limits.maxXmlNodes || stack.length > limits.maxXmlDepth) throw new Error(MSG.xmlBudget);
      // Namespaces of this element.
      let scope = scopes[scopes.length - 1];
      for (const [attr, value] of attrs) {
        if (attr === 'xmlns' || attr.startsWith('xmlns:')) {
          if (attr !== 'xmlns' && value === '') throw new Error(MSG.xmlNsEmpty);
          if (scope === scopes[scopes.length - 1]) scope = new Map(scope);
          scope.set(attr === 'xmlns' ? '' : attr.slice(6), value);
        }
      }
      const usedPrefixes = [prefixOf(name)];
      for (const attr of attrs.keys()) if (attr !== 'xmlns' && !attr.startsWith('xmlns:')) usedPrefixes.push(prefixOf(attr));
      for (const p of usedPrefixes) if (p !== null && !scope.has(p)) throw new Error(MSG.xmlNsUndeclared);
      const node = { name, local: localName(name), attrs, children: [], text: '' };
      stack[stack.length - 1].children.push(node);
      if (stack.length === 1) roots++;
      if (!selfClosing) { stack.push(node); scopes.push(scope); }
    }
  }

  function child(node, local) {
    if (!node) return null;
    for (const c of node.children) if (c.local === local) return c;
    return null;
  }
  function childrenOf(node, local) {
    return node ? node.children.filter((c) => c.local === local) : [];
  }
  function path(node, ...names) {
    let cur = node;
    for (const name of names) { cur = child(cur, name); if (!cur) return null; }
    return cur;
  }
  function value(node) {
    return node ? node.text.trim() : '';
  }
  function attr(node, name) {
    return node && node.attrs && node.attrs.has(name) ? node.attrs.get(name) : '';
  }
  function descendants(node, local, out) {
    for (const c of node.children) {
      if (c.local === local) out.push(c);
      descendants(c, local, out);
    }
    return out;
  }

  // ---- CAMT.053 ----------------------------------------------------------------------------

  function parseCamt(text) {
    checkText(text);
    const root = parseXml(stripBom(text));
    const message = root.local === 'BkToCstmrStmt' ? root : child(root, 'BkToCstmrStmt');
    if (!message) throw new Error(MSG.camtKind);
    const statements = childrenOf(message, 'Stmt');
    if (statements.length === 0) throw new Error(MSG.camtNoStmt);
    const col = collector();
    let entryNumber = 0;
    for (const stmt of statements) {
      const account = value(path(stmt, 'Acct', 'Id', 'IBAN')) || value(path(stmt, 'Acct', 'Id', 'Othr', 'Id'));
      const accountCurrency = value(path(stmt, 'Acct', 'Ccy'));
      for (const entry of childrenOf(stmt, 'Ntry')) {
        entryNumber++;
        const sourceRow = entryNumber;
        col.attempt(sourceRow, () => camtEntry(entry, account, accountCurrency, sourceRow));
      }
    }
    return buildAnalysis('camt', col);
  }

  function camtAccount(node) {
    return value(path(node, 'Id', 'IBAN')) || value(path(node, 'Id', 'Othr', 'Id'));
  }

  function camtEntry(entry, account, accountCurrency, sourceRow) {
    if (account === '') fail(MSG.camtNoAccount);
    const amtNode = child(entry, 'Amt');
    const currency = (attr(amtNode, 'Ccy') || accountCurrency).toUpperCase();
    if (currency === '') fail(MSG.camtNoCurrency);
    if (accountCurrency !== '' && accountCurrency.toUpperCase() !== currency) fail(MSG.camtCurrencyMix);
    const indicator = value(child(entry, 'CdtDbtInd'));
    const amount = withIndicator(value(amtNode), indicator);
    const stsNode = child(entry, 'Sts');
    const status = child(stsNode, 'Cd') ? value(child(stsNode, 'Cd')) : value(stsNode);
    if (status !== 'BOOK') fail(MSG.camtStatus);
    let dateText = value(path(entry, 'BookgDt', 'Dt'));
    if (dateText === '') {
      dateText = value(path(entry, 'BookgDt', 'DtTm'));
      if (dateText.length > 10 && (dateText[10] === 'T' || dateText[10] === ' ')) dateText = dateText.slice(0, 10);
    }
    const date = dateText === '' ? null : csv().parseDate(dateText);
    if (!date) fail(MSG.camtDate);
    const entryId = filterId(value(child(entry, 'AcctSvcrRef')));
    const entryRef = filterId(value(child(entry, 'NtryRef')));
    const groups = childrenOf(entry, 'NtryDtls');
    const allTx = [];
    for (const g of groups) for (const t of childrenOf(g, 'TxDtls')) allTx.push(t);
    const checkBatch = (btch, count) => {
      if (count < 1) fail(MSG.camtBatchCount);
      const nb = child(btch, 'NbOfTxs');
      if (nb) {
        const v = value(nb);
        if (!/^\d+$/.test(v) || Number(v) !== count) fail(MSG.camtBatchCount);
      }
    };
    if (child(entry, 'Btch')) checkBatch(child(entry, 'Btch'), allTx.length);
    for (const g of groups) if (child(g, 'Btch')) checkBatch(child(g, 'Btch'), childrenOf(g, 'TxDtls').length);
    const base = { date, account, currency, sourceRow };
    const addtlNtryInf = value(child(entry, 'AddtlNtryInf'));

    if (allTx.length <= 1) {
      const d = camtDetails(allTx[0] || null, indicator, addtlNtryInf);
      return [Object.assign({}, base, {
        amount: centsText(amount), description: d.description, counterparty: d.counterparty,
        contraAccount: d.contraAccount, reference: d.reference || entryRef, bankId: d.bankId || entryId,
      })];
    }
    const rows = [];
    let sum = 0;
    allTx.forEach((tx, index) => {
      const txAmt = path(tx, 'AmtDtls', 'TxAmt', 'Amt') || child(tx, 'Amt');
      if (!txAmt) fail(MSG.camtBatchAmount);
      const txCurrency = (attr(txAmt, 'Ccy') || currency).toUpperCase();
      if (txCurrency !== currency) fail(MSG.camtBatchCurrency);
      const txIndicator = value(child(tx, 'CdtDbtInd')) || indicator;
      const cents = withIndicator(value(txAmt), txIndicator);
      sum += cents;
      const d = camtDetails(tx, txIndicator, addtlNtryInf);
      rows.push(Object.assign({}, base, {
        amount: centsText(cents), description: d.description, counterparty: d.counterparty,
        contraAccount: d.contraAccount, reference: d.reference,
        bankId: d.bankId || (entryId ? entryId + ':' + (index + 1) : ''),
      }));
    });
    const difference = amount - sum;
    if (difference !== 0) {
      const charges = path(entry, 'Chrgs', 'TtlChrgsAndTaxAmt');
      if (!charges) fail(MSG.camtBatchTotal);
      const chargeCurrency = (attr(charges, 'Ccy') || currency).toUpperCase();
      if (chargeCurrency !== currency) fail(MSG.camtBatchTotal);
      const chargeCents = readAmount(value(charges), 'bankkosten');
      if (difference !== -chargeCents) fail(MSG.camtBatchTotal);
      rows.push(Object.assign({}, base, {
        amount: centsText(difference), description: 'Bankkosten bij batchboeking', counterparty: 'Bankkosten',
        contraAccount: '', reference: entryId || entryRef, bankId: entryId ? entryId + ':charges' : '',
      }));
    }
    return rows;
  }

  function camtDetails(tx, indicator, addtlNtryInf) {
    const debit = indicator === 'DBIT';
    const parties = tx ? child(tx, 'RltdPties') : null;
    const party = child(parties, debit ? 'Cdtr' : 'Dbtr');
    const partyAccount = child(parties, debit ? 'CdtrAcct' : 'DbtrAcct');
    const counterparty = value(child(party, 'Nm')) || value(path(party, 'Pty', 'Nm'));
    const contraAccount = partyAccount ? camtAccount(partyAccount) : '';
    const rmt = tx ? child(tx, 'RmtInf') : null;
    const structuredRefs = rmt ? descendants(rmt, 'Ref', []).map(value).filter((v) => v !== '') : [];
    const parts = childrenOf(rmt, 'Ustrd').map(value).concat(structuredRefs).filter((v) => v !== '');
    const description = parts.join(' · ') || value(child(tx, 'AddtlTxInf')) || addtlNtryInf || 'Banktransactie';
    const refs = tx ? child(tx, 'Refs') : null;
    const reference = filterId(value(child(refs, 'EndToEndId'))) || filterId(value(child(refs, 'TxId'))) ||
      structuredRefs.join(' · ');
    const bankId = filterId(value(child(refs, 'AcctSvcrRef')));
    return { counterparty, contraAccount, description, reference, bankId };
  }

  // ---- MT940 -------------------------------------------------------------------------------

  const IBAN_RUN = /[A-Za-z]{2}\d{2}[A-Za-z0-9]{8,30}/g;

  function ibanValid(candidate) {
    const s = candidate.toUpperCase();
    if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(s)) return false;
    const moved = s.slice(4) + s.slice(0, 4);
    let rest = 0;
    for (const ch of moved) {
      const v = ch >= 'A' ? String(ch.charCodeAt(0) - 55) : ch;
      for (const d of v) rest = (rest * 10 + (d.charCodeAt(0) - 48)) % 97;
    }
    return rest === 1;
  }

  function longestRun(text) {
    let best = '';
    for (const m of text.matchAll(IBAN_RUN)) if (m[0].length > best.length) best = m[0];
    return best;
  }

  // The :25: account stops at the account number: a currency code written straight after it
  // ("NL53ASNB0781269733EUR", "1017.490.554EUR") is not part of the account.
  function mtAccount(valueText) {
    const first = valueText.split('\n')[0];
    const run = longestRun(first);
    if (run !== '') {
      if (!ibanValid(run) && /\d[A-Za-z]{3}$/.test(run) && run.length - 3 >= 12) return run.slice(0, -3);
      return run;
    }
    return first.replace(/^\//, '').trim().replace(/(\d)\s*[A-Z]{3}$/, '$1');
  }

  // Calls fn with the start, the end and the number (from 1) of every line; CR LF, CR and LF end a
  // line. No text is made for a line unless fn makes it, so a file of blank lines costs one pass.
  function eachLine(text, fn) {
    const n = text.length;
    let from = 0;
    let number = 1;
    for (let i = 0; i <= n; i++) {
      const c = i < n ? text.charCodeAt(i) : 10;
      if (c !== 10 && c !== 13) continue;
      fn(from, i, number);
      if (c === 13 && text.charCodeAt(i + 1) === 10) i++;
      from = i + 1;
      number++;
    }
  }

  // A tag line: ":", two digits, an optional capital letter and ":"; the rest of the line is the
  // tag's first line. Returns the tag, or null for any other line.
  function mtTag(body, from, to) {
    if (body.charCodeAt(from) !== 58) return null;
    const digit = (k) => { const c = body.charCodeAt(k); return c >= 48 && c <= 57; };
    if (!digit(from + 1) || !digit(from + 2)) return null;
    let k = from + 3;
    const letter = body.charCodeAt(k);
    if (letter >= 65 && letter <= 90) k++;
    if (k >= to || body.charCodeAt(k) !== 58) return null;
    const first = body.slice(k + 1, to);
    // As a pattern's "." would: a line holding a Unicode line or paragraph separator is no tag line.
    if (first.indexOf('\u2028') !== -1 || first.indexOf('\u2029') !== -1) return null;
    return { tag: body.slice(from + 1, k), first };
  }

  // One pass over the lines: each tag acts as it comes. Only the :86: text reads past the first line
  // of its tag; its further lines are kept as the span of the file they take, and made into text
  // once. The own account is read from the :25: line when a booking first needs it.
  function parseMT940(text) {
    checkText(text);
    const body = stripBom(text);
    const col = collector();
    let accountLine = null;
    let account = '';
    let currency = '';
    let pending = null;
    let open86 = null;
    const accountNow = () => {
      if (accountLine !== null) { account = mtAccount(accountLine); accountLine = null; }
      return account;
    };
    // The further lines joined by LF, without the lines that are only "-" or "}" (and white space).
    const valueOf = (t) => {
      if (t.moreFrom === -1) return t.first;
      // split and join: a pattern replaced at every one of a million line breaks costs far more.
      const more = body.slice(t.moreFrom, t.moreTo).split('\r\n').join('\n').split('\r').join('\n');
      return t.first + ('\n' + more).replace(/\n[-}][^\S\n]*(?=\n|$)/g, '');
    };
    const complete = () => {
      if (!pending) return;
      const booking = pending;
      pending = null;
      col.attempt(booking.line, () => [mtBooking(booking, accountNow(), currency)]);
    };
    const close86 = () => {
      if (open86 && pending) pending.description.push(valueOf(open86));
      open86 = null;
    };
    eachLine(body, (from, to, line) => {
      const t = mtTag(body, from, to);
      if (t === null) {
        if (open86) {
          if (open86.moreFrom === -1) open86.moreFrom = from;
          open86.moreTo = to;
        }
        return;
      }
      close86();
      switch (t.tag) {
        case '61':
          complete();
          pending = { first: t.first, line, description: [] };
          break;
        case '86':
          if (pending) open86 = { first: t.first, moreFrom: -1, moreTo: -1 };
          break;
        case '20': case '25': case '60F': case '60M': case '62F': case '62M': {
          complete();
          if (t.tag === '20') { account = ''; accountLine = null; currency = ''; }
          else if (t.tag === '25') { currency = ''; accountLine = t.first; }
          else if (t.tag === '60F' || t.tag === '60M') {
            const m = /^[CD]\d{6}([A-Z]{3})/.exec(t.first);
            currency = m ? m[1] : '';
          } else {
            const m = /^[CD]\d{6}([A-Z]{3})/.exec(t.first);
            const closing = m ? m[1] : '';
            if (closing !== '' && currency !== '' && closing !== currency) col.placeholder(line, MSG.mtCurrencyMix);
            currency = '';
          }
          break;
        }
        default:
          break;
      }
    });
    close86();
    complete();
    return buildAnalysis('mt940', col);
  }

  const MT61 = /^(\d{6})(\d{4})?(RC|RD|C|D)([A-Z])?(\d+(?:[.,]\d{0,2})?)([A-Z][A-Z0-9]{3})(.*)$/;

  function mtBooking(booking, account, currency) {
    const first = booking.first;
    const m = MT61.exec(first);
    if (!m) fail(MSG.mtLine);
    const [, valueDate, entryDate, mark, , amountText, , rest] = m;
    const date = mtDate(valueDate, entryDate);
    if (!date) fail(MSG.mtDate);
    if (account === '') fail(MSG.mtNoAccount);
    if (currency === '') fail(MSG.mtNoCurrency);
    let cents = readAmount(amountText);
    cents = mark === 'D' || mark === 'RC' ? -Math.abs(cents) : Math.abs(cents);
    const slash = rest.indexOf('//');
    const bankId = slash === -1 ? '' : filterId(rest.slice(slash + 2));
    const info = mtInfo(booking.description.join('\n'));
    return {
      date, amount: centsText(cents), description: info.description, counterparty: info.counterparty, account,
      contraAccount: info.contraAccount, reference: info.reference, bankId, currency, sourceRow: booking.line,
    };
  }

  function ymd(y, m, d) {
    const dim = [31, (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    if (m < 1 || m > 12 || d < 1 || d > dim[m - 1]) return null;
    return { y, m, d, text: y + '-' + String(m).padStart(2, '0') + '-' + String(d).padStart(2, '0'),
      day: Date.UTC(y, m - 1, d) / 86400000 };
  }

  function mtDate(valueDate, entryDate) {
    const yy = Number(valueDate.slice(0, 2));
    const year = yy >= 70 ? 1900 + yy : 2000 + yy;
    const v = ymd(year, Number(valueDate.slice(2, 4)), Number(valueDate.slice(4, 6)));
    if (!v) return null;
    if (!entryDate) return v.text;
    let best = null;
    for (const y of [year - 1, year, year + 1]) {
      const c = ymd(y, Number(entryDate.slice(0, 2)), Number(entryDate.slice(2, 4)));
      if (c && (!best || Math.abs(c.day - v.day) < Math.abs(best.day - v.day))) best = c;
    }
    return best ? best.text : null;
  }

  function mtInfo(raw) {
    // Structured :86: text is one stream wrapped at fixed widths; line breaks may fall inside a
    // word or a field code, so the fields are read with the breaks removed.
    const joined = raw.split('\n').join('');
    const fields = Object.create(null);
    const codes = [];
    const codeRe = /\/([A-Z][A-Z0-9]{2,5})\//g;
    let m;
    while ((m = codeRe.exec(joined)) !== null) {
      codes.push({ code: m[1], start: m.index, valueStart: m.index + m[0].length });
      // The closing slash of one code may open the next one ("/ORDP//NAME/" holds two codes).
      codeRe.lastIndex = m.index + m[0].length - 1;
    }
    codes.forEach((c, k) => {
      const end = k + 1 < codes.length ? codes[k + 1].start : joined.length;
      fields[c.code] = joined.slice(c.valueStart, Math.max(c.valueStart, end)).trim();
    });
    const subs = Object.create(null);
    const subRe = /\?(\d{2})([^?]*)/g;
    while ((m = subRe.exec(joined)) !== null) subs[m[1]] = m[2].trim();
    const field = (code) => (fields[code] !== undefined ? fields[code] : '');
    const sub = (code) => (subs[code] !== undefined ? subs[code] : '');

    let description = field('REMI');
    if (description === '') {
      const parts = [];
      for (let k = 20; k <= 29; k++) if (sub(String(k)) !== '') parts.push(sub(String(k)));
      description = parts.join(' ');
    }
    if (description === '') description = raw.split('\n').join(' ').trim();
    if (description === '') description = 'Banktransactie';
    let contraAccount = '';
    for (const source of [field('IBAN'), field('ACCW'), sub('31')]) {
      const run = source.match(/[A-Za-z]{2}\d{2}[A-Za-z0-9]{8,30}/);
      if (run) { contraAccount = run[0]; break; }
    }
    if (contraAccount === '') contraAccount = field('IBAN') || sub('31');
    const counterparty = field('NAME') || [sub('32'), sub('33')].filter((s) => s !== '').join(' ');
    const reference = filterId(field('EREF') || field('MARF') || field('PREF'));
    return { description, contraAccount, counterparty, reference };
  }

  // ---- OFX / QFX ---------------------------------------------------------------------------

  function escapeMarkup(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // Comments go and a CDATA section becomes its text with the markup characters escaped, in one
  // pass from the start: an opener without its closer fails at once instead of being searched for
  // again from every later opener.
  function ofxSections(body) {
    let out = '';
    let i = 0;
    for (;;) {
      const open = body.indexOf('<!', i);
      if (open === -1) break;
      if (body.startsWith('<!--', open)) {
        const end = body.indexOf('-->', open + 4);
        if (end === -1) throw new Error(MSG.ofxSection);
        out += body.slice(i, open);
        i = end + 3;
      } else if (body.startsWith('<![CDATA[', open)) {
        const end = body.indexOf(']]>', open + 9);
        if (end === -1) throw new Error(MSG.ofxSection);
        out += body.slice(i, open) + escapeMarkup(body.slice(open + 9, end));
        i = end + 3;
      } else {
        out += body.slice(i, open + 2);
        i = open + 2;
      }
    }
    out += body.slice(i);
    if (/<!--|<!\[CDATA\[/i.test(out)) throw new Error(MSG.ofxSection);
    return out;
  }

  // The text without its OFX processing instructions; one left open keeps the rest as it is.
  function withoutOfxInstructions(body) {
    const opener = /<\?OFX/gi;
    let out = '';
    let i = 0;
    let m;
    while ((m = opener.exec(body)) !== null) {
      if (m.index < i) continue;
      const end = body.indexOf('?>', m.index + 5);
      if (end === -1) break;
      out += body.slice(i, m.index);
      i = end + 2;
      opener.lastIndex = i;
    }
    return out + body.slice(i);
  }

  // The tags the reader looks at, found in one forward pass. Each is kept with the place of its "<"
  // and the place after its ">"; a start tag may carry attributes up to the next ">". Other tags are
  // not kept: they only end the value text before them.
  const OFX_NAMES = ['OFX', 'STMTRS', 'CCSTMTRS', 'BANKACCTFROM', 'CCACCTFROM', 'ACCTID', 'CURDEF', 'STMTTRN',
    'CORRECTFITID', 'CORRECTACTION', 'DTPOSTED', 'TRNAMT', 'TRNTYPE', 'NAME', 'PAYEE', 'MEMO', 'BANKACCTTO', 'REFNUM',
    'CHECKNUM', 'FITID'];
  const OFX_CODE = new Map(OFX_NAMES.map((name, i) => [name, i]));
  const OFX_LONGEST = Math.max(...OFX_NAMES.map((name) => name.length));
  const TAG = Object.freeze(Object.fromEntries(OFX_NAMES.map((name, i) => [name, i])));
  const SPACE = /\s/;

  function nameChar(c) {
    return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) || c === 95 || c === 46 || c === 45 || c === 58;
  }

  function ofxTags(text) {
    const tags = { code: [], close: [], from: [], to: [] };
    const n = text.length;
    // The next ">" from where a start tag with attributes needs one; -1 once there is none left.
    let nextGt = -2;
    for (let at = text.indexOf('<'); at !== -1; at = text.indexOf('<', at + 1)) {
      let k = at + 1;
      const close = text.charCodeAt(k) === 47;
      if (close) k++;
      const nameStart = k;
      while (k < n && nameChar(text.charCodeAt(k))) k++;
      if (k === nameStart || k - nameStart > OFX_LONGEST) continue;
      const code = OFX_CODE.get(text.slice(nameStart, k).toUpperCase());
      if (code === undefined) continue;
      let to = -1;
      if (text.charCodeAt(k) === 62) to = k + 1;
      else if (k < n && SPACE.test(text[k])) {
        if (close) {
          let j = k;
          while (j < n && SPACE.test(text[j])) j++;
          if (text.charCodeAt(j) === 62) to = j + 1;
        } else {
          if (nextGt !== -1 && nextGt < k) nextGt = text.indexOf('>', k);
          if (nextGt !== -1) to = nextGt + 1;
        }
      }
      if (to === -1) continue;
      tags.code.push(code);
      tags.close.push(close);
      tags.from.push(at);
      tags.to.push(to);
    }
    return tags;
  }

  // A span of the tag list: the tags from index lo up to hi, and the text up to `limit` (where the
  // enclosing end tag starts). A start tag whose ">" lies beyond the limit is not inside the span.
  function span(lo, hi, limit) {
    return { lo, hi, limit };
  }

  // The blocks of one tag inside a span: each start tag paired with the nearest end tag after it;
  // start tags inside an open block belong to its content. Also counts the start tags.
  function ofxBlocks(tags, code, s) {
    const blocks = [];
    let open = -1;
    let starts = 0;
    let lastTo = -1;
    for (let i = s.lo; i < s.hi; i++) {
      if (tags.code[i] !== code) continue;
      if (!tags.close[i]) {
        if (tags.to[i] > s.limit) continue;
        if (tags.from[i] >= lastTo) { starts++; lastTo = tags.to[i]; }
        if (open === -1) open = i;
      } else if (open !== -1 && tags.from[i] >= tags.to[open]) {
        blocks.push(span(open + 1, i, tags.from[i]));
        open = -1;
      }
    }
    return { blocks, starts };
  }

  // The text after the first start tag of `code` in the span, up to the next "<"; tags inside the
  // spans of `outside` are passed over.
  function ofxValue(text, tags, code, s, outside) {
    let b = 0;
    for (let i = s.lo; i < s.hi; i++) {
      if (outside) {
        while (b < outside.length && outside[b].hi < i) b++;
        if (b < outside.length && i >= outside[b].lo - 1 && i <= outside[b].hi) continue;
      }
      if (tags.code[i] !== code || tags.close[i] || tags.to[i] > s.limit) continue;
      const start = tags.to[i];
      let end = text.indexOf('<', start);
      if (end === -1 || end > s.limit) end = s.limit;
      return resolveRefs(text.slice(start, end)).trim();
    }
    return '';
  }

  function parseOFX(text) {
    checkText(text);
    let body = stripBom(text);
    if (/<!DOCTYPE|<!ENTITY/i.test(body)) throw new Error(MSG.ofxDtd);
    const xmlFlavour = /<\?(?:xml|ofx)/i.test(body);
    body = ofxSections(body);
    if (xmlFlavour) {
      let root;
      try {
        root = parseXml(withoutOfxInstructions(body).trim());
      } catch (e) {
        throw new Error(MSG.ofxRoot);
      }
      if (root.name.toUpperCase() !== 'OFX') throw new Error(MSG.ofxRoot);
    }
    const tags = ofxTags(body);
    const whole = span(0, tags.code.length, body.length);
    const ofx = ofxBlocks(tags, TAG.OFX, whole);
    let closes = 0;
    for (let i = 0; i < tags.code.length; i++) if (tags.code[i] === TAG.OFX && tags.close[i]) closes++;
    if (ofx.starts !== 1 || closes !== 1) throw new Error(MSG.ofxClosed);
    const statements = ofxBlocks(tags, TAG.STMTRS, whole).blocks.concat(ofxBlocks(tags, TAG.CCSTMTRS, whole).blocks);
    if (statements.length === 0) throw new Error(MSG.ofxNoStatement);
    const col = collector();
    let number = 0;
    for (const stmt of statements) {
      const fromBlock = ofxBlocks(tags, TAG.BANKACCTFROM, stmt).blocks[0];
      const ccBlock = ofxBlocks(tags, TAG.CCACCTFROM, stmt).blocks[0];
      const account = (fromBlock !== undefined ? ofxValue(body, tags, TAG.ACCTID, fromBlock) : '') ||
        (ccBlock !== undefined ? ofxValue(body, tags, TAG.ACCTID, ccBlock) : '');
      const trn = ofxBlocks(tags, TAG.STMTTRN, stmt);
      if (trn.starts !== trn.blocks.length) throw new Error(MSG.ofxTrnOpen);
      const currency = ofxValue(body, tags, TAG.CURDEF, stmt, trn.blocks).toUpperCase();
      for (const block of trn.blocks) {
        number++;
        const sourceRow = number;
        col.attempt(sourceRow, () => [ofxTransaction(body, tags, block, account, currency, sourceRow)]);
      }
    }
    return buildAnalysis('ofx', col);
  }

  function ofxTransaction(text, tags, trn, account, currency, sourceRow) {
    const value = (code, s, outside) => ofxValue(text, tags, code, s || trn, outside);
    if (account === '') fail(MSG.ofxNoAccount);
    if (currency === '') fail(MSG.ofxNoCurrency);
    if (value(TAG.CORRECTFITID) !== '' || value(TAG.CORRECTACTION) !== '') fail(MSG.ofxCorrection);
    const posted = /^(\d{4})(\d{2})(\d{2})/.exec(value(TAG.DTPOSTED));
    const day = posted ? ymd(Number(posted[1]), Number(posted[2]), Number(posted[3])) : null;
    if (!day || day.y < 1900) fail(MSG.ofxDate);
    const cents = readAmount(value(TAG.TRNAMT));
    const type = value(TAG.TRNTYPE).toUpperCase();
    if ((type === 'CREDIT' && cents < 0) || (type === 'DEBIT' && cents > 0)) fail(MSG.ofxSign);
    const payees = ofxBlocks(tags, TAG.PAYEE, trn).blocks;
    const counterparty = value(TAG.NAME, trn, payees) || (payees.length ? value(TAG.NAME, payees[0]) : '');
    const to = ofxBlocks(tags, TAG.BANKACCTTO, trn).blocks[0];
    return {
      date: day.text,
      amount: centsText(cents),
      description: value(TAG.MEMO) || counterparty || 'Banktransactie',
      counterparty,
      account,
      contraAccount: to !== undefined ? value(TAG.ACCTID, to) : '',
      reference: filterId(value(TAG.REFNUM)) || filterId(value(TAG.CHECKNUM)),
      bankId: filterId(value(TAG.FITID)),
      currency,
      sourceRow,
    };
  }

  // ---- QIF ---------------------------------------------------------------------------------

  const QIF_ORDER_PROBE = /^(\d{1,2})[/.\-](\d{1,2})(?:[/.\-]| *')/;

  function parseQIF(text, options) {
    checkText(text);
    const opts = options && typeof options === 'object' ? options : {};
    const given = opts.dateOrder !== undefined && opts.dateOrder !== null && opts.dateOrder !== '';
    if (given && opts.dateOrder !== 'dmy' && opts.dateOrder !== 'mdy') throw new Error(MSG.qifOrderOption);
    const body = stripBom(text);
    const transactions = [];
    let accountMode = false;
    let type = '';
    let ownAccount = '';
    let record = null;
    const endRecord = () => {
      if (!record) return;
      const r = record;
      record = null;
      if (accountMode) {
        const nLine = r.lines.find((l) => l[0] === 'N');
        if (nLine !== undefined) ownAccount = nLine.slice(1).trim();
      } else if (type === 'bank' || type === 'cash' || type === 'ccard') {
        // Every transaction becomes a row or a placeholder, so the row limit holds here already.
        if (transactions.length >= limits.maxRows) throw new Error(MSG.tooManyRows);
        transactions.push({ lines: r.lines, line: r.line, account: ownAccount });
      } else if (r.lines.some((l) => l[0] === 'D' || l[0] === 'T')) {
        throw new Error(MSG.qifType);
      }
    };
    eachLine(body, (from, to, number) => {
      if (from === to) return;
      const line = body.slice(from, to);
      if (line.trim() === '') return;
      if (line[0] === '!') {
        endRecord();
        const whole = line.trim();
        if (/^!account$/i.test(whole)) accountMode = true;
        else if (/^!type:/i.test(whole)) { type = whole.slice(6).trim().toLowerCase(); accountMode = false; }
        return;
      }
      if (line.trim() === '^') { endRecord(); return; }
      if (!record) record = { lines: [], line: number };
      record.lines.push(line);
    });
    if (record) throw new Error(MSG.qifOpen);
    if (transactions.length === 0) throw new Error(MSG.qifNone);

    let order = given ? opts.dateOrder : '';
    if (!given) {
      let dayFirst = false;
      let monthFirst = false;
      let ambiguous = false;
      for (const t of transactions) {
        const d = t.lines.find((l) => l[0] === 'D');
        const m = d === undefined ? null : QIF_ORDER_PROBE.exec(d.slice(1).trim());
        if (!m) continue;
        const a = Number(m[1]);
        const b = Number(m[2]);
        if (a > 12) dayFirst = true;
        else if (b > 12) monthFirst = true;
        else if (a !== b) ambiguous = true;
      }
      if (dayFirst && monthFirst) throw new Error(MSG.qifOrderConflict);
      if (dayFirst) order = 'dmy';
      else if (monthFirst) order = 'mdy';
      else if (!ambiguous) order = 'dmy';
    }
    const col = collector();
    for (const t of transactions) col.attempt(t.line, () => [qifTransaction(t, order || 'dmy')]);
    return buildAnalysis('qif', col, {
      issues: [MSG.qifNotice],
      requiresDateOrder: order === '',
      dateOrder: order,
      requiresEuroConfirmation: true,
      accountRequired: transactions.some((t) => t.account === ''),
    });
  }

  function qifDate(textValue, order) {
    const s = textValue.trim();
    let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
    if (m) return ymd(Number(m[1]), Number(m[2]), Number(m[3]));
    m = /^(\d{1,2})[/.\-](\d{1,2})(?:[/.\-]| *' *)(\d{4}|\d{2})$/.exec(s);
    if (!m) return null;
    let year = Number(m[3]);
    if (m[3].length === 2) year += year >= 70 ? 1900 : 2000;
    const [day, month] = order === 'mdy' ? [Number(m[2]), Number(m[1])] : [Number(m[1]), Number(m[2])];
    return ymd(year, month, day);
  }

  // QIF amounts are free text written by the exporting program, thousands separators included
  // ("-1,500.00", "1.500"), so they go through the general amount reader.
  function qifAmount(value) {
    const cents = csv().parseAmount(value);
    if (cents === null || cents === undefined || cents === 0) fail(MSG.badAmount('bedrag'));
    return cents;
  }

  function qifTransaction(t, order) {
    const first = (code) => {
      const line = t.lines.find((l) => l[0] === code);
      return line === undefined ? null : line.slice(1).trim();
    };
    const dateText = first('D');
    const day = dateText === null ? null : qifDate(dateText, order);
    if (!day || day.y < 1900) fail(MSG.qifDate);
    const tText = first('T');
    const uText = first('U');
    let cents;
    if (tText !== null && uText !== null) {
      const a = qifAmount(tText);
      const b = qifAmount(uText);
      if (a !== b) fail(MSG.qifAmounts);
      cents = a;
    } else {
      cents = qifAmount(tText !== null ? tText : (uText !== null ? uText : ''));
    }
    const splits = t.lines.filter((l) => l[0] === '$');
    if (splits.length) {
      let sum = 0;
      for (const s of splits) {
        const v = csv().parseAmount(s.slice(1));
        if (v === null) fail(MSG.qifSplits);
        sum += v;
      }
      if (sum !== cents) fail(MSG.qifSplits);
    }
    const payee = first('P') || '';
    return {
      date: day.text,
      amount: centsText(cents),
      description: first('M') || payee || first('L') || 'Banktransactie',
      counterparty: payee,
      account: t.account,
      contraAccount: '',
      reference: filterId(first('N') || ''),
      bankId: '',
      currency: 'EUR',
      sourceRow: t.line,
    };
  }

  // ---- recognition -------------------------------------------------------------------------

  // The SGML header, or an optional XML declaration and OFX instruction (each ending at its first
  // "?>") followed by the OFX start tag.
  function startsAsOfx(head) {
    if (/^OFXHEADER\s*:/i.test(head)) return true;
    let i = 0;
    const past = (opener) => {
      if (head.slice(i, i + opener.length).toLowerCase() !== opener) return;
      const end = head.indexOf('?>', i + opener.length);
      if (end === -1) return;
      i = end + 2;
      while (i < head.length && SPACE.test(head[i])) i++;
    };
    past('<?xml');
    past('<?ofx');
    return /^<OFX[\s>]/i.test(head.slice(i, i + 5));
  }

  function analyze(text, options) {
    checkText(text);
    const opts = options && typeof options === 'object' ? options : {};
    const body = stripBom(text);
    const head = body.replace(/^\s+/, '');
    if (/^%PDF-/i.test(head)) throw new Error(MSG.pdf);
    if (startsAsOfx(head)) return parseOFX(body);
    if (/^!(?:Type:|Account)/i.test(head)) return parseQIF(body, { dateOrder: opts.dateOrder });
    if (/^:25:/m.test(body) && /^:(?:61|60F|60M):/m.test(body)) return parseMT940(body);
    if (head[0] === '<') return parseCamt(body);
    const result = csv().analyze(body, { delimiter: opts.delimiter, header: opts.header });
    result.format = 'CSV / tekst';
    result.formatLabel = result.profile === 'abn-txt' ? 'ABN AMRO TXT' : (result.delimiter === '\t' ? 'TSV / tekst' : 'CSV');
    result.standardized = false;
    return result;
  }

  const BankFile = { limits, decode, analyze, parseCamt, parseMT940, parseOFX, parseQIF };
  globalThis.BankFile = Object.freeze(BankFile);
})();
