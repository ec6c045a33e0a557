(function () {
  'use strict';

  // The page's gate for bank batches from a bank connection: every row is checked again here (the host's
  // checks are not trusted), compared with the register, and only a confirmed selection is imported.
  // BankCSV and BankImport are read at call time because they may load later.

  const IMPORT_LABEL = 'Bankkoppeling · gecontroleerde boekingen';
  const MAX_CANDIDATES = 10;
  const PROVIDER_RE = /^[a-z][a-z0-9-]{0,31}$/;
  const IBAN_RE = /^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$/;
  const AMOUNT_RE = /^(-?)([0-9]{1,8})(?:\.([0-9]{1,2}))?$/;
  const DATE_RE = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;
  // Controls other than TAB, LF and CR.
  const CONTROL_RE = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/;

  const MSG = Object.freeze({
    batch: 'De bankkoppeling gaf geen geldige lijst met boekingen terug.',
    provider: 'De identificatie van de bankprovider is ongeldig.',
    status: 'De bankregel heeft geen herkenbare boekingsstatus.',
    currency: 'Alleen geboekte eurotransacties kunnen worden ingeladen.',
    date: 'De bankregel heeft een ongeldige boekdatum.',
    decimals: 'Het geboekte EUR-bedrag heeft geen geldige decimalen.',
    range: 'Het geboekte EUR-bedrag valt buiten het importbereik.',
    repeated: 'Hetzelfde bankkenmerk heeft verschillende datums of bedragen.',
    changed: 'Een bekende bankboeking heeft een andere datum of een ander bedrag. Controleer de bron voordat je opnieuw importeert.',
    confirm: 'Controleer het voorbeeld en bevestig de bankimport.',
    undecided: 'Controleer eerst alle mogelijke dubbelen van de bankimport.',
  });

  const fail = (message) => { throw new Error(message); };
  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const csv = () => globalThis.BankCSV;
  const importer = () => globalThis.BankImport;
  const limits = () => (csv() && csv().limits) || { maxRows: 10000, maxCents: 1000000000 };

  function text(value, label, max, required) {
    if ((value === null || value === undefined) && !required) return '';
    if (typeof value !== 'string' || value.length > max || CONTROL_RE.test(value) || (required && !value.trim())) {
      fail(label + ' is ongeldig.');
    }
    return value.trim();
  }

  function iban(value, label, required) {
    const compact = text(value, label, 100, required).replace(/\s+/g, '').toUpperCase();
    if (compact && !IBAN_RE.test(compact)) fail(label + ' bevat geen geldig IBAN-formaat.');
    if (!compact && required) fail(label + ' bevat geen geldig IBAN-formaat.');
    return compact;
  }

  function euros(value) {
    const m = typeof value === 'string' ? AMOUNT_RE.exec(value) : null;
    if (!m) fail(MSG.decimals);
    const cents = Number(m[2]) * 100 + Number((m[3] || '').padEnd(2, '0'));
    const signed = m[1] ? -cents : cents;
    if (cents === 0 || cents > limits().maxCents) fail(MSG.range);
    return signed;
  }

  function validBookingDate(value) {
    if (typeof value !== 'string' || !DATE_RE.test(value)) return false;
    const parse = csv() && csv().parseDate;
    return typeof parse === 'function' ? parse(value) === value : false;
  }

  function normalize(batch) {
    if (!isPlain(batch) || !Array.isArray(batch.transactions) || batch.transactions.length > limits().maxRows) fail(MSG.batch);
    const provider = batch.provider;
    if (typeof provider !== 'string' || !PROVIDER_RE.test(provider)) fail(MSG.provider);
    const account = iban(batch.account, 'De gekoppelde rekening', true);
    const entries = [];
    const byBankId = new Map();
    let pending = 0;
    let repeated = 0;
    batch.transactions.forEach((row, index) => {
      if (!isPlain(row) || (row.status !== 'booked' && row.status !== 'pending')) fail(MSG.status);
      if (row.status === 'pending') { pending += 1; return; }
      if (row.currency !== 'EUR') fail(MSG.currency);
      if (!validBookingDate(row.bookingDate)) fail(MSG.date);
      const bankId = 'ais:' + provider + ':' + text(row.id, 'Het stabiele bankkenmerk', 240, true);
      const entry = { date: row.bookingDate };
      entry.amount = euros(row.amount);
      entry.account = account;
      entry.bankId = bankId;
      entry.sourceRow = index + 1;
      entry.description = text(row.description, 'De bankomschrijving', 4000, false);
      entry.counterparty = text(row.counterparty, 'De tegenpartij', 300, false);
      entry.contraAccount = iban(row.contraAccount, 'De tegenrekening', false);
      entry.reference = text(row.reference, 'De bankreferentie', 500, false);
      const earlier = byBankId.get(bankId);
      if (earlier) {
        if (earlier.date !== entry.date || earlier.amount !== entry.amount) fail(MSG.repeated);
        repeated += 1;
        return;
      }
      byBankId.set(bankId, entry);
      entries.push(entry);
    });
    return { account, entries, pending, repeated };
  }

  const compactAccount = (value) => (typeof value === 'string' ? value.replace(/\s+/g, '').toUpperCase() : '');

  function preview(input, batch) {
    const normalized = normalize(batch);
    const byKey = new Map();
    const byBankId = new Map();
    const register = isPlain(input) && Array.isArray(input.bankTransactions) ? input.bankTransactions : [];
    for (const row of register) {
      if (!isPlain(row)) continue;
      const account = compactAccount(row.account);
      if (account && account !== normalized.account) continue;
      const key = row.date + '|' + row.amount;
      if (!byKey.has(key)) byKey.set(key, []);
      byKey.get(key).push(row);
      if (account && typeof row.bankId === 'string' && row.bankId.startsWith('ais:') && !byBankId.has(row.bankId)) {
        byBankId.set(row.bankId, row);
      }
    }
    const rows = normalized.entries.map((entry) => {
      const known = byBankId.get(entry.bankId);
      if (known) {
        if (known.date !== entry.date || known.amount !== entry.amount) fail(MSG.changed);
        return { status: 'known', entry };
      }
      const same = byKey.get(entry.date + '|' + entry.amount);
      if (same && same.length) {
        return { status: 'review', entry, candidates: same.slice(0, MAX_CANDIDATES).map((r) => r.id), candidateCount: same.length };
      }
      return { status: 'new', entry };
    });
    return { rows, pending: normalized.pending, repeated: normalized.repeated };
  }

  function importConfirmed(input, batch, options) {
    const opts = isPlain(options) ? options : {};
    if (opts.confirmed !== true) fail(MSG.confirm);
    const view = preview(input, batch);
    const decisions = isPlain(opts.decisions) ? opts.decisions : null;
    const selected = [];
    for (const row of view.rows) {
      if (row.status === 'known') continue;
      if (row.status === 'new') { selected.push(row.entry); continue; }
      const decision = decisions && own(decisions, row.entry.bankId) ? decisions[row.entry.bankId] : undefined;
      if (decision === 'skip') continue;
      if (decision === 'include') { selected.push(row.entry); continue; }
      fail(MSG.undecided);
    }
    return importer().importTransactions(input, selected, { fileName: IMPORT_LABEL, importedAt: opts.importedAt });
  }

  globalThis.BankAIS = Object.freeze({ preview, importConfirmed });
})();
