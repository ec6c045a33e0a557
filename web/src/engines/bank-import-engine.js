(function () {
  'use strict';

  // Adds bank rows to the administration's bankTransactions and links single rows to planned
  // payments. A row's identity across imports is its fingerprint plus its occurrence; every
  // operation works on a JSON copy and leaves the caller's document as it was.

  const MAX_ROWS = 10000;
  const MAX_CENTS = 1000000000;
  const MAX_SOURCE_ROW = 1000000;
  const MAX_OCCURRENCE = 10000;
  const NEAR_DAYS = 7;
  const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/;
  const STAMP_RE = /^\d{4}-\d{2}-\d{2}T/;
  const WORD_SPLIT = /[^\p{L}\p{N}]+/u;
  const NAME_STOP_WORDS = new Set(['regeling', 'betalingsregeling', 'onbetaalde', 'premie']);

  // Text fields of an incoming row: key, Dutch name in the refusal, limit.
  const TEXT_FIELDS = [
    ['description', 'omschrijving', 4000],
    ['counterparty', 'tegenpartij', 300],
    ['account', 'rekening', 100],
    ['contraAccount', 'tegenrekening', 100],
    ['reference', 'referentie', 500],
    ['fileName', 'bestandsnaam', 300],
    ['bankId', 'bankkenmerk', 300],
    ['fingerprint', 'bankregelkenmerk', 10000],
  ];

  const MSG = Object.freeze({
    tooManyRows: 'Laad maximaal 10.000 bankregels tegelijk in.',
    moment: 'Het importmoment is ongeldig.',
    conflict: 'Een bankregel met hetzelfde bankkenmerk heeft een andere datum, rekening of bedrag. Controleer het exportbestand; er is niets ingeladen.',
    idClash: 'Twee bankregels hebben hetzelfde kenmerk gekregen. Er is niets ingeladen.',
    registerFull: 'Je bankregister kan maximaal 10.000 regels bevatten.',
    dateAmount: 'Een bankregel heeft een ongeldige datum of bedrag.',
    field: (name) => 'Ongeldig veld bij de bankregel: ' + name + '.',
    sourceRow: 'Een bankregel heeft een ongeldig regelnummer.',
    balance: 'Het banksaldo in een bankregel is ongeldig.',
    noFingerprint: 'Een bankregel heeft geen herkenbaar kenmerk.',
    occurrence: 'Een bankregel heeft een ongeldige volgorde.',
    notFound: 'Deze bankregel is niet gevonden.',
    linked: 'Deze bankregel is al gekoppeld.',
    linkDate: 'Koppel alleen bankregels vanaf de peildatum tot en met vandaag. Oudere regels blijven zichtbaar in het bankregister.',
    mismatch: 'Bedrag of richting komt niet overeen met deze betaling. Er is niets aangepast.',
    incomeDiffers: 'De werkelijke ontvangst wijkt af van de begroting. Bevestig eerst dat je het bankbedrag als werkelijk ontvangen bedrag wilt registreren.',
    notLinked: 'Deze bankregel heeft geen koppeling.',
    paymentExisted: 'Deze betaling bestond al voor de bankkoppeling. Maak de registratie bij de betaling zelf ongedaan.',
  });

  const REASONS = Object.freeze({
    receipt: 'Al geregistreerd: bedrag en bankdatum komen overeen',
    paused: 'Wacht op factuur · kies alleen bij een werkelijke betaling',
    partial: 'Deelbetaling: het restant blijft open',
    difference: 'Werkelijke ontvangst wijkt af van de begroting',
    reference: 'Bedrag en referentie komen overeen',
    name: 'Bedrag, naam en datum passen',
    plain: 'Zelfde bedrag rond deze datum; controleer de omschrijving',
  });

  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const objects = (v) => list(v).filter(isObject);
  const absent = (v) => v === undefined || v === null;
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const validCents = (v) => Number.isSafeInteger(v) && v !== 0 && Math.abs(v) <= MAX_CENTS;
  const financeOf = (F) => F || globalThis.Finance;

  // ---- texts and identity ---------------------------------------------------------------------

  const accountText = (v) => (typeof v === 'string' ? v.replace(/\s+/g, '').toUpperCase() : '');

  function freeText(v) {
    if (typeof v !== 'string') return '';
    return v.normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/\s+/g, ' ').trim();
  }

  // Two 32-bit hashes over the UTF-16 units, FNV-1a and djb2 with xor, in base 36.
  function hash(text) {
    let fnv = 2166136261;
    let djb = 5381;
    for (let i = 0; i < text.length; i += 1) {
      const unit = text.charCodeAt(i);
      fnv = Math.imul(fnv ^ unit, 16777619) >>> 0;
      djb = (Math.imul(djb, 33) ^ unit) >>> 0;
    }
    return fnv.toString(36) + '-' + djb.toString(36);
  }

  const rowId = (fingerprintText, occurrence) => 'bank-' + hash(fingerprintText + ':' + occurrence);
  const keyOf = (fingerprintText, occurrence) => fingerprintText + ':' + occurrence;

  function fingerprint(row) {
    const r = isObject(row) ? row : {};
    const account = accountText(r.account);
    const bankId = typeof r.bankId === 'string' ? r.bankId.trim() : '';
    if (bankId) return JSON.stringify(['bank', account, bankId]);
    return JSON.stringify(['row', typeof r.date === 'string' ? r.date : '', typeof r.amount === 'number' ? r.amount : 0,
      account, accountText(r.contraAccount), freeText(r.reference), freeText(r.description), freeText(r.counterparty)]);
  }

  // ---- importing ------------------------------------------------------------------------------

  function validMoment(v) {
    return typeof v === 'string' && v.length <= 50 && STAMP_RE.test(v) && !CONTROL.test(v) && Number.isFinite(Date.parse(v));
  }

  function textField(raw, key, name, max) {
    const v = raw[key];
    if (absent(v)) return '';
    // The readers replace control characters as they read, so one left here is refused, not stored.
    if (typeof v !== 'string' || v.length > max || CONTROL.test(v)) fail(MSG.field(name));
    return v;
  }

  // One incoming row in its stored form; `seen` counts fingerprints within this call.
  function normalizeRow(raw, fileName, importedAt, seen, F) {
    if (!isObject(raw) || !F.validDate(raw.date) || !validCents(raw.amount)) fail(MSG.dateAmount);
    const t = {};
    for (const [key, name, max] of TEXT_FIELDS) t[key] = textField(raw, key, name, max);
    const account = accountText(t.account);
    const contraAccount = accountText(t.contraAccount);
    const sourceRow = absent(raw.sourceRow) ? 1 : raw.sourceRow;
    if (!Number.isInteger(sourceRow) || sourceRow < 1 || sourceRow > MAX_SOURCE_ROW) fail(MSG.sourceRow);
    const bankId = t.bankId.trim();
    if (!absent(raw.balance) && !(Number.isSafeInteger(raw.balance) && Math.abs(raw.balance) <= MAX_CENTS)) fail(MSG.balance);

    const row = {
      date: raw.date,
      amount: raw.amount,
      description: t.description,
      counterparty: t.counterparty,
      reference: t.reference,
      account,
      contraAccount,
      fileName: fileName === null ? t.fileName : fileName,
      sourceRow,
      importedAt,
    };
    if (bankId) row.bankId = bankId;
    if (!absent(raw.balance)) row.balance = raw.balance;
    const own = absent(raw.fingerprint) ? null : t.fingerprint;
    if (own !== null && !own.trim()) fail(MSG.noFingerprint);
    const print = own !== null ? own : fingerprint(row);
    const count = (seen.get(print) || 0) + 1;
    seen.set(print, count);
    const occurrence = bankId ? 1 : absent(raw.occurrence) ? count : raw.occurrence;
    if (!Number.isInteger(occurrence) || occurrence < 1 || occurrence > MAX_OCCURRENCE) fail(MSG.occurrence);
    row.fingerprint = print;
    row.occurrence = occurrence;
    row.id = rowId(print, occurrence);
    return row;
  }

  // Statement rows with a bank id. A file's reader gives such a row the identity of its bank id
  // alone, unless that file gives the id to several different bookings: then each of them carries
  // its contents in its identity too. Another export may hold only one of those bookings and give it
  // the plain identity, so rows are also matched by account, bank id and contents: the family of
  // one account and bank id.
  const STATEMENT_ID = '["bank-id-v1",';

  function plainBankFingerprint(row) {
    return JSON.stringify(['bank-id-v1', row.account, row.bankId]);
  }

  function statementFamily(row) {
    if (typeof row.bankId !== 'string' || row.bankId === '' || typeof row.fingerprint !== 'string' ||
        !row.fingerprint.startsWith(STATEMENT_ID)) return null;
    return JSON.stringify([accountText(row.account), row.bankId]);
  }

  // The identity the reader gives a row whose file shares its bank id with other bookings.
  function exportText(v) {
    return String(v).trim().replace(/\s+/g, ' ').toLowerCase();
  }
  function sharedBankFingerprint(row) {
    return JSON.stringify(['bank-id-v1', row.account, row.bankId, row.date, row.amount, row.account, row.contraAccount,
      exportText(row.reference), exportText(row.description), exportText(row.counterparty)]);
  }

  const momentKey = (row) => row.date + ' ' + row.amount;

  function contentKey(row) {
    return JSON.stringify([row.date, row.amount, accountText(row.account), accountText(row.contraAccount),
      freeText(row.reference), freeText(row.description), freeText(row.counterparty)]);
  }

  // Several bookings under one id, or one stored with its contents in its identity, show that the
  // bank does not keep the id unique.
  function joinFamily(families, row) {
    const name = statementFamily(row);
    if (name === null) return;
    let family = families.get(name);
    if (!family) { family = { contents: new Set(), moments: new Set(), shared: false }; families.set(name, family); }
    family.contents.add(contentKey(row));
    family.moments.add(momentKey(row));
    if (family.contents.size > 1 || row.fingerprint !== plainBankFingerprint(row)) family.shared = true;
  }

  function importTransactions(input, rows, options) {
    const F = financeOf();
    const opts = isObject(options) ? options : {};
    if (!Array.isArray(rows) || rows.length > MAX_ROWS) fail(MSG.tooManyRows);
    const importedAt = opts.importedAt === undefined ? new Date().toISOString() : opts.importedAt;
    if (!validMoment(importedAt)) fail(MSG.moment);
    let fileName = null;
    if (!absent(opts.fileName)) fileName = textField(opts, 'fileName', 'bestandsnaam', 300) || null;

    const state = clone(input);
    const register = Array.isArray(state.bankTransactions) ? state.bankTransactions : [];
    const byKey = new Map();
    const byId = new Map();
    for (const row of register) {
      if (!isObject(row)) continue;
      const key = keyOf(row.fingerprint, row.occurrence);
      if (!byKey.has(key)) byKey.set(key, row);
      if (typeof row.id === 'string' && !byId.has(row.id)) byId.set(row.id, key);
    }

    const families = new Map();
    for (const row of register) if (isObject(row)) joinFamily(families, row);

    const seen = new Map();
    const added = [];
    let duplicates = 0;
    for (const raw of rows) {
      const row = normalizeRow(raw, fileName, importedAt, seen, F);
      let key = keyOf(row.fingerprint, row.occurrence);
      const name = statementFamily(row);
      const family = name === null ? undefined : families.get(name);
      if (family) {
        // The same booking, stored from another export of the same bank.
        if (family.contents.has(contentKey(row))) { duplicates += 1; continue; }
        // Another booking under this id: one on another day or of another amount than every booking
        // stored under it, or any other booking once the bank is known to reuse the id. It is new,
        // under an identity that holds its contents when its plain one already names another booking.
        // (The same day and amount under an id not known to be reused is that booking described anew.)
        if (family.shared || row.fingerprint !== plainBankFingerprint(row) || !family.moments.has(momentKey(row))) {
          if (byKey.has(key)) {
            row.fingerprint = sharedBankFingerprint(row);
            row.id = rowId(row.fingerprint, row.occurrence);
            key = keyOf(row.fingerprint, row.occurrence);
          }
        }
      }
      const existing = byKey.get(key);
      if (existing) {
        if (existing.date !== row.date || existing.amount !== row.amount || accountText(existing.account) !== row.account) {
          fail(MSG.conflict);
        }
        duplicates += 1;
        continue;
      }
      if (byId.has(row.id) && byId.get(row.id) !== key) fail(MSG.idClash);
      register.push(row);
      byKey.set(key, row);
      byId.set(row.id, key);
      joinFamily(families, row);
      added.push(row);
    }
    if (register.length > MAX_ROWS) fail(MSG.registerFull);
    state.bankTransactions = register;
    return { state, added: added.length, duplicates, addedTransactions: added };
  }

  // ---- the events a row can be linked to ------------------------------------------------------
  // One matcher serves every row of a document: what the rows are matched against is worked out
  // once and shared. Its plan part (the finance engine's months, per row month the events of that
  // month and its neighbours, the registered payments by event and by day and amount, the events
  // only a registration still names) stands while the payments stand; its link part (which
  // payments rows link to) follows every link the matcher makes or takes back itself.

  function dayNumber(date) {
    return Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10)) / 86400000;
  }

  const push = (map, key, value) => {
    const bucket = map.get(key);
    if (bucket) bucket.push(value); else map.set(key, [value]);
  };

  // The date a proposal compares with the bank date when no receipt settles the event.
  const plannedDayOf = (event, F) => [event.scheduledDate, event.plannedDate, event.incomePlannedDate, event.date].find(F.validDate);

  function planIndex(doc, F) {
    const payments = objects(doc.payments);
    const byEvent = new Map();
    const byDayAmount = new Map();
    for (const p of payments) {
      if (typeof p.eventId === 'string') push(byEvent, p.eventId, p);
      push(byDayAmount, p.date + '|' + p.amount, p);
    }
    return { payments, byEvent, byDayAmount, months: new Map(), windows: new Map(), registered: null, progress: new WeakMap(),
      paid: new Map(), words: new Map(), references: new WeakMap() };
  }

  // An event's progress, with its planned amount, worked out once per event.
  function progressFor(ix, doc, event, F) {
    let progress = ix.progress.get(event);
    if (progress === undefined) {
      progress = F.paymentProgress(doc, event.id, event.plannedAmount != null ? event.plannedAmount : event.amount);
      ix.progress.set(event, progress);
    }
    return progress;
  }

  // Entries whose event a row of the given direction could settle without a receipt, by planned day:
  // only events of that direction that are not settled yet. A whole registration settles its event.
  function openByDay(ix, doc, entries, F) {
    const byDay = { in: new Map(), out: new Map() };
    const whole = (event) => (ix.byEvent.get(event.id) || []).some((p) => p.partial !== true);
    for (const entry of entries) {
      const day = plannedDayOf(entry.event, F);
      if (!day || whole(entry.event) || progressFor(ix, doc, entry.event, F).settled) continue;
      push(entry.event.type === 'income' ? byDay.in : byDay.out, dayNumber(day), entry);
    }
    return byDay;
  }

  function monthEvents(ix, doc, m, F) {
    if (!ix.months.has(m)) ix.months.set(m, F.month(doc, m).events);
    return ix.months.get(m);
  }

  // The events of a row month and its neighbours with the plan's extra repayment proposals, in the
  // order in which they are offered, by id and by planned day.
  function windowOf(ix, doc, month, F) {
    if (ix.windows.has(month)) return ix.windows.get(month);
    const months = [];
    for (const step of [-1, 0, 1]) {
      try { months.push(F.shiftMonth(month, step)); } catch (error) { /* no month beyond the calendar */ }
    }
    const events = new Map();
    const add = (event) => events.set(event.id, { event, order: events.size });
    for (const m of months) {
      for (const e of monthEvents(ix, doc, m, F)) if (!events.has(e.id)) add(e);
    }
    const settings = isObject(doc.settings) ? doc.settings : {};
    const projection = isObject(settings.payoffProjection) ? settings.payoffProjection : {};
    const byMonth = isObject(projection.rowsByMonth) ? projection.rowsByMonth : {};
    for (const m of months) {
      if (!hasOwn(byMonth, m)) continue;
      for (const r of objects(byMonth[m])) {
        if (r.kind !== 'extra' || r.paid === true || typeof r.id !== 'string' || events.has(r.id)) continue;
        add({
          id: r.id, type: 'debt', name: r.name, date: r.date, scheduledDate: r.scheduledDate, amount: r.amount,
          plannedAmount: r.amount, debtId: r.debtId, sourceId: r.debtId, reference: r.reference, paid: false, paused: false,
          planRow: r,
        });
      }
    }
    const win = { events, open: openByDay(ix, doc, events.values(), F), size: events.size };
    ix.windows.set(month, win);
    return win;
  }

  // The events that registered payments name, each made from its first registration; a row uses
  // those its own months do not list.
  function registeredEvents(ix, doc, F) {
    if (ix.registered) return ix.registered;
    const recurringKind = new Map(objects(doc.recurring).map((i) => [i.id, i.kind]));
    const events = new Map();
    ix.payments.forEach((p, order) => {
      if (typeof p.eventId !== 'string' || events.has(p.eventId)) return;
      const item = /^recurring:([^:]+):/.exec(p.eventId);
      const type = p.eventType || (item && recurringKind.get(item[1])) || (p.debtId != null ? 'debt' : 'invoice');
      const entry = {
        order,
        event: {
          id: p.eventId, type, name: p.eventName || 'Geregistreerde betaling',
          amount: p.partial === true && p.eventPlannedAmount != null ? p.eventPlannedAmount : p.amount,
          plannedAmount: p.eventPlannedAmount != null ? p.eventPlannedAmount : p.amount,
          date: p.eventDate || p.date, debtId: p.debtId, sourceId: p.sourceId, paused: false,
        },
        registered: true,
      };
      events.set(p.eventId, entry);
    });
    ix.registered = { events, open: openByDay(ix, doc, events.values(), F) };
    return ix.registered;
  }

  // Which payments rows link to, counted, and per row id the payments its rows link to.
  function linkIndex(doc) {
    const counts = new Map();
    const byRow = new Map();
    for (const b of objects(doc.bankTransactions)) {
      if (!isObject(b.reconciliation)) continue;
      const id = b.reconciliation.paymentId;
      counts.set(id, (counts.get(id) || 0) + 1);
      push(byRow, b.id, id);
    }
    return { counts, byRow };
  }

  function addLink(links, rowId, paymentId, step) {
    links.counts.set(paymentId, (links.counts.get(paymentId) || 0) + step);
    if (step > 0) push(links.byRow, rowId, paymentId);
    else {
      const own = links.byRow.get(rowId) || [];
      const at = own.indexOf(paymentId);
      if (at >= 0) own.splice(at, 1);
    }
  }

  function matcher(doc, finance) {
    const F = financeOf(finance);
    let ix = null;
    const links = linkIndex(doc);
    const plan = () => ix || (ix = planIndex(doc, F));

    // Payments that rows other than this one link to.
    function takenFor(row) {
      const own = links.byRow.get(row.id) || [];
      return (id) => {
        let n = links.counts.get(id) || 0;
        for (const x of own) if (x === id) n -= 1;
        return n > 0;
      };
    }


    // The payment that settles an event (Finance.paidFor), asked once per event.
    function settling(eventId) {
      const p = plan();
      if (!p.paid.has(eventId)) p.paid.set(eventId, F.paidFor(doc, eventId));
      return p.paid.get(eventId);
    }

    function paidOf(entry) {
      return entry.registered ? !!settling(entry.event.id) : !!entry.event.paid;
    }

    // One event as the row sees it: whether it fits, its matching receipt and its progress.
    function assess(row, entry, taken) {
      const event = entry.event;
      const size = Math.abs(row.amount);
      const fits = row.amount > 0 ? event.type === 'income' : event.type !== 'income';
      const receipt = fits ? (plan().byEvent.get(event.id) || []).find((p) => !taken(p.id) && p.date === row.date && p.amount === size) || null : null;
      const planned = event.plannedAmount != null ? event.plannedAmount : event.amount;
      const progress = fits ? progressFor(plan(), doc, event, F) : null;
      const available = fits && (!!receipt || (!progress.settled && (row.amount > 0 || size <= progress.remainingAmount)));
      return { event, fits, receipt, progress, planned, available, entry };
    }

    function lookup(row, eventId) {
      const win = windowOf(plan(), doc, row.date.slice(0, 7), F);
      if (win.events.has(eventId)) return win.events.get(eventId);
      const registered = registeredEvents(plan(), doc, F).events.get(eventId);
      return registered ? Object.assign({}, registered, { order: win.size + registered.order }) : null;
    }

    // The events a row can be offered: those with a payment of its day and size that no other row
    // links to, and the open ones of its direction planned within a week of its date; in the order
    // of the full list. Every other event is unavailable to the row or too far from its date.
    function reachable(row, taken) {
      const p = plan();
      const win = windowOf(p, doc, row.date.slice(0, 7), F);
      const registered = registeredEvents(p, doc, F);
      const found = new Map();
      const take = (entry, order) => { if (!found.has(entry.event.id)) found.set(entry.event.id, { entry, order }); };
      const fromRegistered = (entry) => { if (!win.events.has(entry.event.id)) take(entry, win.size + entry.order); };
      for (const pay of p.byDayAmount.get(row.date + '|' + Math.abs(row.amount)) || []) {
        if (typeof pay.eventId !== 'string' || taken(pay.id)) continue;
        if (win.events.has(pay.eventId)) { const e = win.events.get(pay.eventId); take(e, e.order); } else fromRegistered(registered.events.get(pay.eventId));
      }
      const bankDay = dayNumber(row.date);
      const direction = row.amount > 0 ? 'in' : 'out';
      const windowOpen = win.open[direction];
      const registeredOpen = registered.open[direction];
      for (let d = bankDay - NEAR_DAYS; d <= bankDay + NEAR_DAYS; d += 1) {
        for (const e of windowOpen.get(d) || []) take(e, e.order);
        for (const e of registeredOpen.get(d) || []) fromRegistered(e);
      }
      return Array.from(found.values()).sort((a, b) => a.order - b.order).map((x) => x.entry);
    }

    function suggest(row) {
      const text = freeText([row.description, row.counterparty, row.reference].map((v) => (typeof v === 'string' ? v : '')).join(' '));
      const size = Math.abs(row.amount);
      const bankDay = dayNumber(row.date);
      const taken = takenFor(row);
      const candidates = [];
      for (const entry of reachable(row, taken)) {
        const { event, receipt, progress, available } = assess(row, entry, taken);
        if (!available) continue;
        const date = receipt ? receipt.date : plannedDayOf(event, F);
        if (!date) continue;
        const days = Math.abs(Math.round(dayNumber(date) - bankDay));
        if (!receipt && days > NEAR_DAYS) continue;
        const words = nameWords(plan(), event.name);
        const nameMatch = words.some((w) => text.includes(w));
        const reference = referenceText(plan(), doc, event);
        const referenceMatch = reference !== '' && text.includes(reference);
        const expected = receipt ? receipt.amount : progress.remainingAmount;
        const amountDifference = expected !== size;
        const partial = row.amount < 0 && !receipt && size < expected;
        const score = (amountDifference ? 25 : 40) + Math.max(0, 14 - 2 * days) + (nameMatch ? 25 : 0)
          + (referenceMatch ? 30 : 0) + (receipt ? 10 : 0);
        const reason = receipt ? REASONS.receipt : event.paused ? REASONS.paused : partial ? REASONS.partial
          : amountDifference ? REASONS.difference : referenceMatch ? REASONS.reference : nameMatch ? REASONS.name : REASONS.plain;
        candidates.push({
          eventId: event.id, name: event.name, date, amount: row.amount, expectedAmount: expected, amountDifference, partial,
          type: event.type, paid: paidOf(entry), paused: !!event.paused, paymentId: receipt ? receipt.id : null, score, reason,
        });
      }
      candidates.sort((a, b) => b.score - a.score || (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)
        || String(a.name == null ? '' : a.name).localeCompare(String(b.name == null ? '' : b.name)));
      return candidates;
    }

    // Links a row of this document to an event, in place; the checks of linkTransaction come first.
    function link(row, eventId, options) {
      const opts = isObject(options) ? options : {};
      if (!absent(row.reconciliation)) fail(MSG.linked);
      const asOf = absent(opts.asOf) ? F.today() : opts.asOf;
      const baseline = typeof doc.baselineDate === 'string' ? doc.baselineDate : '';
      if (!F.validDate(asOf) || row.date < baseline || row.date > asOf) fail(MSG.linkDate);
      const entry = lookup(row, eventId);
      const found = entry ? assess(row, entry, takenFor(row)) : null;
      if (!found || !found.fits) fail(MSG.mismatch);
      const { event, receipt, progress, planned } = found;
      const size = Math.abs(row.amount);
      const incoming = row.amount > 0;

      let payment = receipt;
      if (!payment) {
        const remaining = progress.remainingAmount;
        if (progress.settled || (!incoming && size > remaining)
          || (incoming && size !== remaining && opts.allowAmountDifference !== true)) {
          fail(incoming && !progress.settled && event.type === 'income' ? MSG.incomeDiffers : MSG.mismatch);
        }
        // What a registration may change, so that a refused one leaves the document as it was.
        const count = Array.isArray(doc.payments) ? doc.payments.length : null;
        const overrides = JSON.stringify(doc.dateOverrides === undefined ? null : doc.dateOverrides);
        ix = null;
        try {
          const hasParts = F.receiptsFor(doc, event.id).some((p) => p.partial === true);
          if (!incoming && (size < remaining || hasParts)) {
            payment = event.planRow ? F.recordPartialPlanPayment(doc, event.planRow, row.date, size)
              : F.recordPartialPayment(doc, event.id, row.date, size);
          } else {
            payment = event.planRow ? F.recordPlanPayment(doc, event.planRow, row.date)
              : F.recordPayment(doc, event.id, row.date, size);
          }
          // The stored link must name a payment of the row's own date and size.
          if (!payment || payment.date !== row.date || payment.amount !== size) fail(MSG.mismatch);
        } catch (error) {
          if (count === null) delete doc.payments; else doc.payments.length = count;
          const before = JSON.parse(overrides);
          if (before === null) delete doc.dateOverrides; else doc.dateOverrides = before;
          throw error;
        }
      }

      row.reconciliation = { eventId: payment.eventId, paymentId: payment.id, createdPayment: !receipt };
      delete row.autoLinkDisabled;
      addLink(links, row.id, payment.id, 1);

      const settings = isObject(doc.settings) ? doc.settings : null;
      const snapshot = settings && isObject(settings.cashSnapshot) ? settings.cashSnapshot : null;
      if (snapshot && typeof snapshot.date === 'string' && row.date <= snapshot.date) {
        const audit = isObject(settings.bankBalanceSync) ? settings.bankBalanceSync : null;
        // On the day of an audited bank balance only rows the audit saw are in that balance.
        const outsideAudit = audit && row.date === snapshot.date && !coveredByAudit(audit, row);
        if (!outsideAudit) {
          if (!Array.isArray(snapshot.includedPaymentIds)) snapshot.includedPaymentIds = [];
          if (!snapshot.includedPaymentIds.includes(payment.id)) snapshot.includedPaymentIds.push(payment.id);
        }
      }

      const after = receipt ? progress : F.paymentProgress(doc, event.id, planned);
      return { payment, alreadyPaid: !!receipt, partial: payment.partial === true && !after.settled, created: !receipt };
    }

    // Takes a row's link back, in place; with removeCreatedPayment also the payment it made.
    function unlink(row, options) {
      const opts = isObject(options) ? options : {};
      if (!isObject(row.reconciliation)) fail(MSG.notLinked);
      const link = row.reconciliation;
      let removed = false;
      if (opts.removeCreatedPayment === true) {
        if (link.createdPayment !== true) fail(MSG.paymentExisted);
        if (Array.isArray(doc.payments)) {
          doc.payments = doc.payments.filter((p) => !(isObject(p) && p.id === link.paymentId));
          removed = true;
          ix = null;
        }
        const snapshot = isObject(doc.settings) && isObject(doc.settings.cashSnapshot) ? doc.settings.cashSnapshot : null;
        if (snapshot && Array.isArray(snapshot.includedPaymentIds)) {
          snapshot.includedPaymentIds = snapshot.includedPaymentIds.filter((x) => x !== link.paymentId);
        }
      }
      delete row.reconciliation;
      row.autoLinkDisabled = true;
      addLink(links, row.id, link.paymentId, -1);
      return { removed };
    }

    return { suggest, link, unlink, settling };
  }

  // The words of an event's name that can show in a bank text, per name.
  function nameWords(ix, name) {
    let words = ix.words.get(name);
    if (words === undefined) {
      words = freeText(name).split(WORD_SPLIT).filter((w) => w.length >= 4 && !NAME_STOP_WORDS.has(w));
      ix.words.set(name, words);
    }
    return words;
  }

  // The normalised reference of an event, per event.
  function referenceText(ix, doc, event) {
    let reference = ix.references.get(event);
    if (reference === undefined) {
      reference = freeText(referenceOf(doc, event));
      ix.references.set(event, reference);
    }
    return reference;
  }

  // The source item's reference when the event itself carries none.
  function referenceOf(doc, event) {
    if (typeof event.reference === 'string' && event.reference) return event.reference;
    const pools = { invoice: doc.invoices, debt: doc.debts, expense: doc.recurring, income: doc.recurring };
    const item = objects(pools[event.type]).find((i) => i.id === event.sourceId);
    return item && typeof item.reference === 'string' ? item.reference : '';
  }

  // ---- proposals ------------------------------------------------------------------------------

  function findRow(doc, id) {
    return objects(doc && doc.bankTransactions).find((b) => b.id === id) || null;
  }

  const usableRow = (row, F) => isObject(row) && F.validDate(row.date) && validCents(row.amount);
  const shared = (F, fn) => (typeof F.withSharedIndex === 'function' ? F.withSharedIndex(fn) : fn());

  function suggestMatches(input, rowOrId, finance) {
    const F = financeOf(finance);
    const doc = isObject(input) ? input : {};
    const row = typeof rowOrId === 'string' ? findRow(doc, rowOrId) : rowOrId;
    if (!usableRow(row, F)) fail(MSG.notFound);
    return shared(F, () => matcher(doc, F).suggest(row));
  }

  // ---- linking --------------------------------------------------------------------------------

  function coveredByAudit(audit, row) {
    const account = accountText(row.account).replace(/-/g, '');
    return list(audit.includedBankTransactionIds).includes(row.id)
      && typeof audit.asOf === 'string' && audit.asOf >= row.date
      && objects(audit.accounts).some((a) => accountText(a.account).replace(/-/g, '') === account);
  }

  function linkTransaction(input, id, eventId, finance, options) {
    const F = financeOf(finance);
    const state = clone(input);
    const row = findRow(state, id);
    if (!usableRow(row, F)) fail(MSG.notFound);
    const done = shared(F, () => matcher(state, F).link(row, eventId, options));
    return { state, payment: done.payment, alreadyPaid: done.alreadyPaid, partial: done.partial };
  }

  function unlinkTransaction(input, id, options) {
    const state = clone(input);
    const row = findRow(state, id);
    if (!row) fail(MSG.notFound);
    matcher(state).unlink(row, options);
    return { state };
  }

  const BankImport = {
    hash,
    fingerprint,
    importTransactions,
    suggestMatches,
    linkTransaction,
    unlinkTransaction,
    matcher,
  };
  globalThis.BankImport = Object.freeze(BankImport);
})();
