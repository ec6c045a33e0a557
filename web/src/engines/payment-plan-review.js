// PaymentPlanReview: the approval of a changed payment plan. Holds the review record in the
// settings, the canonical plan facts of a document and their signature, the baseline rows of the
// plan that was last approved, the pins the forecast keeps while a review is pending, the list of
// changed rows and the acceptance, which holds only while the facts are exactly those reviewed.
(function () {
  'use strict';

  const MSG = Object.freeze({
    format: 'De betaalplancontrole heeft een onbekend formaat.',
    approval: 'De goedkeuring van het betaalplan is ongeldig.',
    pending: 'Het te beoordelen betaalplan is ongeldig.',
    row: 'Een regel van het vorige betaalplan is ongeldig.',
    changed: 'Je gegevens zijn inmiddels gewijzigd. Bekijk eerst het bijgewerkte voorstel en geef daarna opnieuw akkoord.',
  });

  const KINDS = Object.freeze(['fixed', 'living', 'invoice', 'installment', 'extra', 'income']);
  const MAX_ROWS = 10000;
  const MAX_AMOUNT = 1000000000;
  const REVIEW_ID_RE = /^[A-Za-z0-9:_.-]{1,220}$/;
  const SIGNATURE_RE = /^p1:[0-9a-f]{32}:\d{1,10}$/;
  const ROW_KEYS = Object.freeze(['eventId', 'date', 'amount', 'kind', 'debtId']);
  // Cosmetic and transient settings that never move a payment.
  const IGNORED_SETTINGS = new Set(['paymentPlanReview', 'liquidityExtraLimits', 'extraPaymentSlots', 'payoffProjection',
    'notificationReadIds', 'householdName', 'dashboardLayout', 'bankAccounts', 'bankAccountTypes', 'bankAccountMetadata',
    'appearance', 'theme', 'setupComplete', 'onboardingComplete']);

  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const onlyKeys = (o, keys) => Object.keys(o).every((k) => keys.includes(k));
  const collator = new Intl.Collator();

  const isReviewId = (v) => typeof v === 'string' && REVIEW_ID_RE.test(v);
  const isShortId = (v) => isReviewId(v) && v.length <= 100;
  const isSignature = (v) => typeof v === 'string' && SIGNATURE_RE.test(v);

  // A real calendar day, checked at 12:00 UTC so the viewer's time zone plays no part.
  function validDate(value) {
    if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
    const y = +value.slice(0, 4);
    const m = +value.slice(5, 7);
    const d = +value.slice(8, 10);
    const t = new Date(0);
    t.setUTCFullYear(y, m - 1, d);
    t.setUTCHours(12);
    return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
  }

  function isTime(value) {
    return typeof value === 'string' && value.length <= 35 && validDate(value.slice(0, 10)) && value.charAt(10) === 'T'
      && Number.isFinite(Date.parse(value));
  }

  // ---- validation -----------------------------------------------------------------------------

  function baselineRow(row, seen) {
    if (!isObject(row) || Object.keys(row).length !== ROW_KEYS.length || !onlyKeys(row, ROW_KEYS)) return null;
    if (!isReviewId(row.eventId) || seen.has(row.eventId)) return null;
    if (row.date !== null && !validDate(row.date)) return null;
    if (!Number.isInteger(row.amount) || row.amount < 0 || row.amount > MAX_AMOUNT) return null;
    if (!KINDS.includes(row.kind)) return null;
    if (row.debtId !== null && !isReviewId(row.debtId)) return null;
    seen.add(row.eventId);
    return { eventId: row.eventId, date: row.date, amount: row.amount, kind: row.kind, debtId: row.debtId };
  }

  function baselineRows(rows) {
    if (!Array.isArray(rows) || rows.length > MAX_ROWS) throw new Error(MSG.pending);
    const seen = new Set();
    return rows.map((row) => {
      const copy = baselineRow(row, seen);
      if (!copy) throw new Error(MSG.row);
      return copy;
    });
  }

  function validatePending(p) {
    const keys = ['id', 'createdAt', 'reason', 'sourceSignature', 'baselineRows'];
    if (!isObject(p) || !onlyKeys(p, keys) || !isShortId(p.id) || !isTime(p.createdAt) || !isSignature(p.sourceSignature)) {
      throw new Error(MSG.approval);
    }
    if (typeof p.reason !== 'string' || !p.reason.trim() || p.reason.length > 500) throw new Error(MSG.pending);
    return { id: p.id, createdAt: p.createdAt, reason: p.reason, sourceSignature: p.sourceSignature, baselineRows: baselineRows(p.baselineRows) };
  }

  function validateAccepted(a) {
    if (!isObject(a) || !onlyKeys(a, ['id', 'at', 'sourceSignature']) || !isShortId(a.id) || !isTime(a.at) || !isSignature(a.sourceSignature)) {
      throw new Error(MSG.approval);
    }
    return { id: a.id, at: a.at, sourceSignature: a.sourceSignature };
  }

  function validate(record) {
    if (!isObject(record) || !onlyKeys(record, ['version', 'pending', 'lastAccepted']) || record.version !== 1) throw new Error(MSG.format);
    return {
      version: 1,
      pending: record.pending == null ? null : validatePending(record.pending),
      lastAccepted: record.lastAccepted == null ? null : validateAccepted(record.lastAccepted),
    };
  }

  // ---- plan facts -----------------------------------------------------------------------------

  // Keys sorted by code unit at every depth, absent values as null, no white space.
  function canonical(value) {
    if (value === undefined || value === null || typeof value === 'function' || typeof value === 'symbol') return 'null';
    if (typeof value === 'number') return Number.isFinite(value) ? JSON.stringify(value) : 'null';
    if (typeof value === 'string' || typeof value === 'boolean') return JSON.stringify(value);
    if (Array.isArray(value)) return '[' + value.map(canonical).join(',') + ']';
    if (typeof value.toJSON === 'function') return canonical(value.toJSON());
    return '{' + Object.keys(value).sort().map((k) => JSON.stringify(k) + ':' + canonical(value[k])).join(',') + '}';
  }

  const arrayOr = (v) => (Array.isArray(v) ? v : []);

  function planSettings(settings) {
    const out = {};
    if (!isObject(settings)) return out;
    for (const key of Object.keys(settings)) {
      if (IGNORED_SETTINGS.has(key)) continue;
      out[key] = settings[key];
    }
    const sync = settings.bankBalanceSync;
    if (sync != null) {
      out.bankBalanceSync = {
        accounts: arrayOr(sync.accounts).map((a) => (isObject(a)
          ? { uid: a.uid, account: a.account, balanceCents: a.balanceCents, balanceType: a.balanceType, referenceDate: a.referenceDate }
          : a)),
        includedBankTransactionIds: sync.includedBankTransactionIds,
      };
    }
    return out;
  }

  function factsJSON(doc, asOf) {
    const d = isObject(doc) ? doc : {};
    const facts = {
      asOf,
      baselineDate: d.baselineDate,
      recurring: arrayOr(d.recurring),
      extraIncomes: arrayOr(d.extraIncomes),
      debts: arrayOr(d.debts),
      invoices: arrayOr(d.invoices),
      payments: arrayOr(d.payments).map((p) => {
        if (!isObject(p)) return p;
        const copy = Object.assign({}, p);
        delete copy.fundingPlan;
        delete copy.notes;
        return copy;
      }),
      amountOverrides: arrayOr(d.amountOverrides),
      dateOverrides: arrayOr(d.dateOverrides),
      family: d.family === undefined ? null : d.family,
      settings: planSettings(d.settings),
      bank: arrayOr(d.bankTransactions).map((b) => (isObject(b)
        ? { id: b.id, date: b.date, amount: b.amount, account: b.account, reconciliation: b.reconciliation == null ? null : b.reconciliation }
        : b)),
    };
    const paused = arrayOr(d.pausedInvoices);
    if (paused.length) facts.pausedInvoices = paused.slice().sort();
    return canonical(facts);
  }

  // A 128-bit hash over the UTF-16 code units, for cache invalidation only.
  function hash128(text) {
    let a = 1779033703;
    let b = 3144134277;
    let c = 1013904242;
    let d = 2773480762;
    for (let i = 0; i < text.length; i += 1) {
      const k = text.charCodeAt(i);
      a = b ^ Math.imul(a ^ k, 597399067);
      b = c ^ Math.imul(b ^ k, 2869860233);
      c = d ^ Math.imul(c ^ k, 951274213);
      d = a ^ Math.imul(d ^ k, 2716044179);
    }
    a = Math.imul(c ^ (a >>> 18), 597399067);
    b = Math.imul(d ^ (b >>> 22), 2869860233);
    c = Math.imul(a ^ (c >>> 17), 951274213);
    d = Math.imul(b ^ (d >>> 19), 2716044179);
    // Sequential: b, c and d mix with the a that was just updated.
    a = (a ^ b ^ c ^ d) >>> 0;
    b = (b ^ a) >>> 0;
    c = (c ^ a) >>> 0;
    d = (d ^ a) >>> 0;
    return [a, b, c, d];
  }

  const hex8 = (n) => n.toString(16).padStart(8, '0');

  function signatureOf(text) {
    return 'p1:' + hash128(text).map(hex8).join('') + ':' + text.length;
  }

  function signature(doc, asOf) {
    return signatureOf(factsJSON(doc, asOf));
  }

  // ---- baseline, staging, pins, changes, acceptance -------------------------------------------

  function captureRows(rows) {
    const out = [];
    const at = new Map();
    for (const row of Array.isArray(rows) ? rows : []) {
      if (!isObject(row) || row.paid || row.paused || !isReviewId(row.id) || !KINDS.includes(row.kind)) continue;
      const captured = {
        eventId: row.id,
        date: validDate(row.displayDate) ? row.displayDate : null,
        amount: row.amount,
        kind: row.kind,
        debtId: row.debtId == null ? null : row.debtId,
      };
      if (at.has(row.id)) out[at.get(row.id)] = captured;
      else { at.set(row.id, out.length); out.push(captured); }
    }
    const seen = new Set();
    for (const row of out) if (!baselineRow(row, seen)) throw new Error(MSG.row);
    if (out.length > MAX_ROWS) throw new Error(MSG.pending);
    return out;
  }

  function currentRecord(doc) {
    const stored = isObject(doc.settings) ? doc.settings.paymentPlanReview : undefined;
    return stored == null ? { version: 1, pending: null, lastAccepted: null } : validate(stored);
  }

  function stage(doc, request) {
    const r = isObject(request) ? request : {};
    const current = currentRecord(doc);
    let rows;
    if (current.pending) {
      // The baseline stays the plan that was last approved, however many changes follow.
      rows = current.pending.baselineRows;
    } else {
      if (!Array.isArray(r.baselineRows)) throw new Error(MSG.pending);
      rows = captureRows(r.baselineRows.map((row) => (isObject(row)
        ? Object.assign({}, row, {
          id: row.eventId != null ? row.eventId : row.id,
          displayDate: hasOwn(row, 'date') ? row.date : row.displayDate,
        })
        : row)));
    }
    const pending = { id: r.id, createdAt: r.time, reason: r.reason, sourceSignature: signature(doc, r.asOf), baselineRows: rows };
    const record = validate({ version: 1, pending, lastAccepted: current.lastAccepted });
    if (!isObject(doc.settings)) doc.settings = {};
    doc.settings.paymentPlanReview = record;
    return record.pending;
  }

  function pins(record) {
    const pending = isObject(record) && isObject(record.pending) ? record.pending : null;
    if (!pending || !Array.isArray(pending.baselineRows)) return [];
    return pending.baselineRows
      .filter((row) => isObject(row) && row.kind !== 'extra' && row.kind !== 'income')
      .map((row) => ({ eventId: row.eventId, date: row.date }));
  }

  function changes(before, after) {
    const first = new Map();
    const second = new Map();
    const order = [];
    for (const row of Array.isArray(before) ? before : []) {
      if (!isObject(row) || first.has(row.eventId)) continue;
      first.set(row.eventId, row);
      order.push(row.eventId);
    }
    for (const row of Array.isArray(after) ? after : []) {
      if (!isObject(row) || second.has(row.eventId)) continue;
      second.set(row.eventId, row);
      if (!first.has(row.eventId)) order.push(row.eventId);
    }
    const out = [];
    for (const id of order) {
      const b = first.get(id) || null;
      const a = second.get(id) || null;
      if (!a || !b || a.date !== b.date || a.amount !== b.amount) out.push({ eventId: id, before: b, after: a });
    }
    const dateOf = (c) => (c.after && c.after.date) || (c.before && c.before.date) || null;
    return out.sort((x, y) => {
      const dx = dateOf(x);
      const dy = dateOf(y);
      if (dx !== dy) {
        if (dx === null) return 1;
        if (dy === null) return -1;
        return dx < dy ? -1 : 1;
      }
      return collator.compare(String(x.eventId), String(y.eventId));
    });
  }

  function accept(doc, request) {
    const r = isObject(request) ? request : {};
    const current = currentRecord(doc);
    if (!current.pending || current.pending.id !== r.id || factsJSON(doc, r.asOf) !== r.reviewedFactsJSON) throw new Error(MSG.changed);
    const record = validate({ version: 1, pending: null, lastAccepted: { id: r.id, at: r.time, sourceSignature: signature(doc, r.asOf) } });
    doc.settings.paymentPlanReview = record;
    return validate(record);
  }

  globalThis.PaymentPlanReview = Object.freeze({ validate, factsJSON, signature, captureRows, stage, pins, changes, accept });
})();
