(function () {
  'use strict';

  // Which fetched bank balances may become the planning balance, and the per-account settings that
  // go with linked accounts (own name, account type, planning role). Every change works on a JSON
  // copy of the administration; Finance is read at call time because it may load later.

  const MAX_CENTS = 1000000000;
  const MAX_ENTRIES = 100;
  const MAX_SELECTED = 30;
  const FRESH_SECONDS = 900;
  const FUTURE_SECONDS = 60;
  const ACCOUNT_RE = /^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$/;
  const UID_RE = /^[A-Za-z0-9_-]{1,100}$/;
  const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
  const HIDDEN_RE = /[\p{Cc}\p{Cf}]/u;
  const RESERVED = new Set(['__proto__', 'prototype', 'constructor']);
  const KINDS = ['personal', 'business', 'unknown'];
  const KIND_LABELS = Object.freeze({ personal: 'Particulier', business: 'Zakelijk', unknown: 'Nog niet ingesteld' });
  const ROLES = ['automatic', 'general', 'living'];
  const LIVING_WORDS = ['boodschappen', 'leefgeld'];

  const MSG = Object.freeze({
    tooMany: 'Er zijn te veel rekeninginstellingen.',
    roleAccount: 'Haal deze rekening eerst op om de rol voor je betaalplanning te bewaren.',
    role: 'Kies een geldige rol voor deze rekening.',
    typeTarget: 'Kies een geldige rekening.',
    type: 'Kies Particulier, Zakelijk of Nog niet ingesteld.',
    labelAccount: 'Haal deze rekening eerst één keer op om een eigen rekeningnaam te bewaren.',
    label: 'Gebruik een rekeningnaam van maximaal 100 tekens zonder besturingstekens.',
    date: 'De datum van het saldo is niet geldig.',
    stale: 'Haal een vers saldo op. Een saldo is maximaal 15 minuten bruikbaar op dezelfde dag.',
    account: 'De opgehaalde rekening is niet herkenbaar. Haal de rekening opnieuw op.',
    noBalance: 'Geen actueel beschikbaar EUR-saldo ontvangen. Een geboekt of oud saldo wordt niet gebruikt.',
    contradictory: 'De bank gaf tegenstrijdige beschikbare saldi. Haal deze rekening opnieuw op.',
    negative: 'Het beschikbare saldo van deze rekening is negatief. Tessaryn kan deze rekening nog niet opnemen in het plansaldo.',
    savedMismatch: 'Het opgeslagen rekeningoverzicht past niet bij je huidige plansaldo. Synchroniseer de saldorekeningen opnieuw.',
    selection: 'Selecteer bewust welke opgehaalde rekeningen samen je nieuwe plansaldo vormen.',
    beforeBaseline: 'Het banksaldo ligt vóór de begindatum van je administratie.',
    missingSource: 'De saldoselectie bevat een ontbrekende of dubbele rekening.',
    doubleAccount: 'Dezelfde bankrekening mag maar één keer meetellen.',
    tooLarge: 'Het gezamenlijke saldo is te groot.',
  });

  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const objects = (v) => list(v).filter(isObject);
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const settingsOf = (doc) => (isObject(doc) && isObject(doc.settings) ? doc.settings : {});
  const finance = () => globalThis.Finance;
  const safeCents = (v) => Number.isSafeInteger(v) && Math.abs(v) <= MAX_CENTS;
  const pad = (n, width) => String(n).padStart(width, '0');

  // The one place this engine reads the clock: whole Unix seconds for the default `now`.
  const nowSeconds = () => Math.floor(Date.now() / 1000);

  // ---- value rules ----------------------------------------------------------------------------

  function normalizeAccount(value) {
    return typeof value === 'string' ? value.replace(/[\s-]+/g, '').toUpperCase() : '';
  }
  const isAccount = (v) => typeof v === 'string' && ACCOUNT_RE.test(v);
  const isUid = (v) => typeof v === 'string' && UID_RE.test(v) && !RESERVED.has(v);

  function cleanLabel(value) {
    if (typeof value !== 'string') return '';
    const text = value.trim();
    return text.length <= 100 && !HIDDEN_RE.test(text) ? text : '';
  }

  // A real calendar day, read at 12:00 UTC so the local zone plays no part.
  function validDate(value) {
    if (typeof value !== 'string') return false;
    const m = DATE_RE.exec(value);
    if (!m) return false;
    const t = new Date(0);
    t.setUTCFullYear(+m[1], +m[2] - 1, +m[3]);
    t.setUTCHours(12);
    return t.getUTCFullYear() === +m[1] && t.getUTCMonth() === +m[2] - 1 && t.getUTCDate() === +m[3];
  }

  function localDay(seconds) {
    const t = new Date(seconds * 1000);
    return pad(t.getFullYear(), 4) + '-' + pad(t.getMonth() + 1, 2) + '-' + pad(t.getDate(), 2);
  }

  // Whole-word search with Unicode word characters: JavaScript's \b only knows ASCII letters, so
  // "Caféleefgeld" would count as the word "leefgeld" there.
  const W = '[\\p{L}\\p{M}\\p{N}\\p{Pc}]';
  const LIVING_RE = new RegExp('(?<!' + W + ')(?:' + LIVING_WORDS.join('|') + ')(?!' + W + ')', 'u');

  // ---- targets --------------------------------------------------------------------------------

  function targetFor(input, target) {
    const t = isObject(target) ? target : {};
    const s = settingsOf(input);
    const uid = isUid(t.uid) ? t.uid : null;
    let account = normalizeAccount(t.account);
    if (!isAccount(account) && uid) {
      const sync = isObject(s.bankBalanceSync) ? s.bankBalanceSync : {};
      const sources = [
        objects(s.bankAccountMetadata).filter((e) => e.uid === uid),
        objects(s.bankAccountIcons).filter((e) => e.key === 'ais:' + uid),
        objects(sync.accounts).filter((e) => e.uid === uid),
      ];
      for (const entries of sources) {
        const found = entries.map((e) => normalizeAccount(e.account)).find(isAccount);
        if (found) { account = found; break; }
      }
    }
    let resolvedUid = uid;
    if (isAccount(account) && !resolvedUid) {
      const meta = objects(s.bankAccountMetadata).find((e) => isUid(e.uid) && normalizeAccount(e.account) === account);
      if (meta) resolvedUid = meta.uid;
    }
    const out = Object.assign({}, t);
    delete out.uid;
    delete out.account;
    if (resolvedUid) out.uid = resolvedUid;
    if (isAccount(account)) out.account = account;
    return out;
  }

  const matches = (entry, r) => (!!r.account && normalizeAccount(entry.account) === r.account)
    || (!!r.uid && entry.uid === r.uid);

  function typeInfo(input, target) {
    const s = settingsOf(input);
    const r = targetFor(input, target);
    const manual = objects(s.bankAccountTypes).find((e) => matches(e, r) && KINDS.includes(e.type));
    if (manual) return { type: manual.type, label: KIND_LABELS[manual.type], source: 'manual' };
    const meta = objects(s.bankAccountMetadata).find((e) => matches(e, r));
    const bank = [meta && meta.bankType, r.accountType].find((v) => v === 'personal' || v === 'business');
    if (bank) return { type: bank, label: KIND_LABELS[bank], source: 'bank' };
    return { type: 'unknown', label: KIND_LABELS.unknown, source: 'unknown' };
  }

  const getAccountType = (input, target) => typeInfo(input, target).type;

  function label(input, target) {
    const s = settingsOf(input);
    const t = isObject(target) ? target : {};
    const r = targetFor(input, target);
    const own = r.account ? objects(s.bankAccounts).find((e) => normalizeAccount(e.account) === r.account) : null;
    const meta = objects(s.bankAccountMetadata).find((e) => matches(e, r));
    const sync = isObject(s.bankBalanceSync) ? s.bankBalanceSync : {};
    const audited = objects(sync.accounts).find((e) => matches(e, r));
    for (const value of [own && own.label, meta && meta.bankLabel, t.label, audited && audited.label]) {
      const clean = cleanLabel(value);
      if (clean) return clean;
    }
    if (r.account) return 'Rekening · ' + r.account.slice(-4);
    if (typeof t.ibanLast4 === 'string' && /^\d{4}$/.test(t.ibanLast4)) return 'Rekening · ' + t.ibanLast4;
    return 'Rekening zonder banknaam';
  }

  function planningRoleInfo(input, target) {
    const r = targetFor(input, target);
    const entry = r.account
      ? objects(settingsOf(input).bankAccountRoles).find((e) => normalizeAccount(e.account) === r.account
        && (e.role === 'living' || e.role === 'general'))
      : null;
    if (entry) return { role: entry.role, selection: entry.role, source: 'manual' };
    const name = label(input, target).toLocaleLowerCase('nl');
    const living = LIVING_RE.test(name);
    return { role: living ? 'living' : 'general', selection: 'automatic', source: 'automatic' };
  }

  // ---- setters --------------------------------------------------------------------------------

  // A copy of the document with one settings list replaced by `build(kept entries)`.
  function withList(input, key, keep, build, limited) {
    const state = clone(input);
    if (!isObject(state.settings)) state.settings = {};
    const entries = list(state.settings[key]).filter((e) => !isObject(e) || keep(e));
    const next = build(entries);
    if (limited && next.length > MAX_ENTRIES) fail(MSG.tooMany);
    state.settings[key] = next;
    return state;
  }

  function setPlanningRole(input, target, role) {
    const r = targetFor(input, target);
    if (!r.account) fail(MSG.roleAccount);
    if (!ROLES.includes(role)) fail(MSG.role);
    return withList(input, 'bankAccountRoles', (e) => normalizeAccount(e.account) !== r.account, (kept) => {
      if (role !== 'automatic') kept.push({ account: r.account, role });
      return kept;
    }, true);
  }

  function setAccountType(input, target, type) {
    const r = targetFor(input, target);
    if (!r.uid && !r.account) fail(MSG.typeTarget);
    if (type !== 'bank' && !KINDS.includes(type)) fail(MSG.type);
    return withList(input, 'bankAccountTypes', (e) => !matches(e, r), (kept) => {
      if (type !== 'bank') {
        const entry = {};
        if (r.account) entry.account = r.account;
        if (r.uid) entry.uid = r.uid;
        entry.type = type;
        kept.push(entry);
      }
      return kept;
    }, true);
  }

  function setLabel(input, target, text) {
    const r = targetFor(input, target);
    if (!r.account) fail(MSG.labelAccount);
    const raw = text === undefined || text === null ? '' : text;
    if (typeof raw !== 'string') fail(MSG.label);
    const clean = cleanLabel(raw);
    if (raw.trim() !== '' && !clean) fail(MSG.label);
    return withList(input, 'bankAccounts', (e) => normalizeAccount(e.account) !== r.account, (kept) => {
      if (clean) kept.push({ account: r.account, label: clean });
      return kept;
    }, false);
  }

  function bindMetadata(input, target) {
    const t = isObject(target) ? target : {};
    const r = targetFor(input, target);
    if (!r.uid || !r.account) return input;
    return withList(input, 'bankAccountMetadata', (e) => !matches(e, r), (kept) => {
      const entry = { uid: r.uid, account: r.account };
      const bankLabel = cleanLabel(t.bankLabel) || cleanLabel(t.label);
      if (bankLabel) entry.bankLabel = bankLabel;
      entry.bankType = KINDS.includes(t.accountType) ? t.accountType : 'unknown';
      kept.push(entry);
      return kept;
    }, true);
  }

  // ---- balance candidates ---------------------------------------------------------------------

  function clockOf(options) {
    const o = isObject(options) ? options : {};
    const now = o.now === undefined ? nowSeconds() : o.now;
    const asOf = o.asOf === undefined ? (Number.isSafeInteger(now) ? localDay(now) : null) : o.asOf;
    return { now, asOf };
  }

  function candidateAt(source, now, asOf) {
    const refuse = (message) => ({ ok: false, message });
    if (!validDate(asOf) || !Number.isSafeInteger(now)) return refuse(MSG.date);
    const s = isObject(source) ? source : {};
    const at = s.syncedAt;
    if (!Number.isSafeInteger(at) || at > now + FUTURE_SECONDS || at < now - FRESH_SECONDS || localDay(at) !== asOf) {
      return refuse(MSG.stale);
    }
    const account = normalizeAccount(s.account);
    if (!isUid(s.uid) || !isAccount(account)) return refuse(MSG.account);
    const usable = objects(s.balances).filter((b) => (b.type === 'ITAV' || b.type === 'CLAV')
      && (b.currency === undefined || b.currency === null || b.currency === 'EUR')
      && safeCents(b.amountCents)
      && (b.type === 'ITAV' ? b.referenceDate === undefined || b.referenceDate === null || b.referenceDate === asOf
        : b.referenceDate === asOf));
    const interim = usable.filter((b) => b.type === 'ITAV');
    const preferred = interim.length ? interim : usable;
    if (!preferred.length) return refuse(MSG.noBalance);
    const first = preferred[0];
    if (preferred.some((b) => b.amountCents !== first.amountCents)) return refuse(MSG.contradictory);
    if (first.amountCents < 0) return refuse(MSG.negative);
    return {
      ok: true,
      uid: s.uid,
      account,
      label: cleanLabel(s.label) || 'Rekening',
      balanceCents: first.amountCents,
      balanceType: first.type,
      referenceDate: validDate(first.referenceDate) ? first.referenceDate : null,
      syncedAt: at,
      accountType: KINDS.includes(s.accountType) ? s.accountType : 'unknown',
    };
  }

  function balanceCandidate(source, options) {
    const { now, asOf } = clockOf(options);
    return candidateAt(source, now, asOf);
  }

  // ---- reservations ---------------------------------------------------------------------------

  // The month an event id belongs to: recurring and living ids end in a date, debt terms and
  // monthly living pots in a month; an invoice lives in the month it is due.
  function eventIdMonth(input, eventId) {
    if (typeof eventId !== 'string') return null;
    const F = finance();
    const parts = eventId.split(':');
    if (parts.length === 3 && (parts[0] === 'recurring' || parts[0] === 'living' || parts[0] === 'debt') && parts[1]) {
      const period = parts[2];
      if (parts[0] !== 'recurring' && F.validMonth(period)) return period;
      return F.validDate(period) ? period.slice(0, 7) : null;
    }
    if (parts.length === 2 && parts[0] === 'invoice') {
      const invoice = objects(input.invoices).find((i) => i.id === parts[1]);
      return invoice && F.validDate(invoice.dueDate) ? invoice.dueDate.slice(0, 7) : null;
    }
    return null;
  }

  function rebaseReserves(input, balance, asOf, reservedLiving) {
    const F = finance();
    const doc = isObject(input) ? input : {};
    const s = settingsOf(doc);
    const snapshot = isObject(s.cashSnapshot) ? s.cashSnapshot : {};
    const rentMonth = typeof snapshot.rentMonth === 'string' && snapshot.rentMonth ? snapshot.rentMonth : String(asOf).slice(0, 7);
    const included = new Set(list(snapshot.includedPaymentIds));

    const receipts = new Map();
    for (const p of objects(doc.payments)) {
      if (typeof p.date !== 'string' || p.date > asOf || typeof p.eventId !== 'string') continue;
      const group = receipts.get(p.eventId);
      if (group) group.push(p); else receipts.set(p.eventId, [p]);
    }
    const settledSince = (eventId) => {
      if (typeof snapshot.date !== 'string' || !snapshot.date) return 0;
      let sum = 0;
      for (const p of receipts.get(eventId) || []) {
        if (p.date >= snapshot.date && !included.has(p.id) && Number.isSafeInteger(p.amount)) sum += p.amount;
      }
      return sum;
    };
    const months = new Map();
    const eventsOf = (month) => {
      if (!F.validMonth(month)) return [];
      if (!months.has(month)) months.set(month, F.month(doc, month).events);
      return months.get(month);
    };
    const amountOf = (v) => (Number.isSafeInteger(v) ? v : 0);

    const rentSource = F.sourceRole(doc, 'rent');
    const rentEvents = rentSource ? eventsOf(rentMonth).filter((e) => e.type === 'expense' && e.sourceId === rentSource) : [];
    let rent = amountOf(snapshot.reservedRent);
    for (const e of rentEvents) rent -= settledSince(e.id);
    rent = Math.max(0, rent);
    if (rentEvents.length) rent = Math.min(rent, rentEvents.reduce((sum, e) => sum + amountOf(e.remainingAmount), 0));

    const entries = [];
    for (const bill of objects(snapshot.reservedBills)) {
      let wanted = Math.max(0, amountOf(bill.amount) - settledSince(bill.eventId));
      const month = eventIdMonth(doc, bill.eventId);
      const event = month ? eventsOf(month).find((e) => e.id === bill.eventId) : undefined;
      let rank = 44;
      if (event) {
        wanted = Math.min(wanted, amountOf(event.remainingAmount));
        const priority = F.paymentPriority(event);
        rank = F.obligationRank(doc, event) * 10 + (priority == null ? 4 : priority);
      } else if (receipts.has(bill.eventId)) {
        const first = receipts.get(bill.eventId)[0];
        const planned = first.eventPlannedAmount != null ? first.eventPlannedAmount : first.amount;
        wanted = Math.min(wanted, amountOf(F.paymentProgress(doc, bill.eventId, planned).remainingAmount));
      }
      entries.push({ bill, wanted, rank });
    }
    const rentEntry = { bill: null, wanted: rent, rank: 14 };
    entries.push(rentEntry);
    const order = entries.map((entry, index) => ({ entry, index }))
      .sort((a, b) => a.entry.rank - b.entry.rank || a.index - b.index)
      .map((x) => x.entry);

    const given = reservedLiving === undefined || reservedLiving === null ? amountOf(snapshot.reservedLiving) : amountOf(reservedLiving);
    const living = Math.min(Math.max(0, given), Math.max(0, balance));
    let available = balance - living;
    let shortfall = 0;
    let coveredRent = 0;
    const bills = [];
    for (const entry of order) {
      const covered = Math.max(0, Math.min(entry.wanted, available));
      available -= covered;
      shortfall += entry.wanted - covered;
      if (entry === rentEntry) coveredRent = covered;
      else if (covered > 0) bills.push(Object.assign({}, entry.bill, { amount: covered }));
    }
    return { reservedLiving: living, reservedRent: coveredRent, reservedBills: bills, reservationShortfall: shortfall };
  }

  function savedLivingProtection(input) {
    const refuse = () => fail(MSG.savedMismatch);
    const s = settingsOf(input);
    const snapshot = s.cashSnapshot;
    const audit = s.bankBalanceSync;
    if (!isObject(snapshot) || !isObject(audit) || audit.asOf !== snapshot.date || audit.balanceCents !== snapshot.balance
      || !Array.isArray(audit.accounts) || !audit.accounts.length) refuse();
    const included = new Set(list(snapshot.includedPaymentIds));
    for (const p of objects(input.payments)) {
      if (typeof p.date === 'string' && p.date >= snapshot.date && !included.has(p.id)) refuse();
    }
    const accounts = new Set();
    let sum = 0;
    let living = 0;
    for (const a of audit.accounts) {
      if (!isObject(a)) refuse();
      const account = normalizeAccount(a.account);
      if (!isAccount(account) || accounts.has(account) || !Number.isSafeInteger(a.balanceCents) || a.balanceCents < 0) refuse();
      accounts.add(account);
      sum += a.balanceCents;
      if (planningRoleInfo(input, { uid: a.uid, account, label: a.label }).role === 'living') living += a.balanceCents;
    }
    if (sum !== snapshot.balance) refuse();
    const covered = new Set(list(audit.includedBankTransactionIds));
    const syncedMs = Number.isSafeInteger(audit.syncedAt) ? audit.syncedAt * 1000 : -Infinity;
    for (const row of objects(input.bankTransactions)) {
      if (!accounts.has(normalizeAccount(row.account)) || typeof row.date !== 'string' || row.date < audit.asOf) continue;
      if (covered.has(row.id)) continue;
      // A row whose moment cannot be read counts as imported after the audit.
      if (!(Date.parse(row.importedAt) <= syncedMs)) refuse();
    }
    const reserves = rebaseReserves(input, snapshot.balance, snapshot.date, living);
    const state = clone(input);
    const next = state.settings.cashSnapshot;
    next.reservedLiving = reserves.reservedLiving;
    next.reservedRent = reserves.reservedRent;
    next.reservedBills = reserves.reservedBills;
    return { state, reservedLiving: reserves.reservedLiving, reservationShortfall: reserves.reservationShortfall };
  }

  // ---- the planning balance -------------------------------------------------------------------

  const withoutSyncTimes = (audit) => {
    if (!isObject(audit)) return audit;
    const copy = clone(audit);
    copy.syncedAt = 0;
    for (const a of list(copy.accounts)) if (isObject(a)) a.syncedAt = 0;
    return copy;
  };

  function rebase(input, sources, selectedUids, options) {
    const { now, asOf } = clockOf(options);
    const uids = Array.isArray(selectedUids) ? selectedUids : null;
    if (!uids || !uids.length || uids.length > MAX_SELECTED || new Set(uids).size !== uids.length) fail(MSG.selection);
    const doc = isObject(input) ? input : {};
    if (typeof doc.baselineDate === 'string' && doc.baselineDate && typeof asOf === 'string' && asOf < doc.baselineDate) {
      fail(MSG.beforeBaseline);
    }
    const given = objects(sources);
    const picked = [];
    const candidates = [];
    for (const uid of uids) {
      const holding = given.filter((src) => src.uid === uid);
      if (holding.length !== 1) fail(MSG.missingSource);
      const candidate = candidateAt(holding[0], now, asOf);
      if (!candidate.ok) fail(candidate.message);
      picked.push(holding[0]);
      candidates.push(candidate);
    }
    if (new Set(candidates.map((c) => c.account)).size !== candidates.length) fail(MSG.doubleAccount);
    let balance = 0;
    for (const c of candidates) balance += c.balanceCents;
    if (!Number.isSafeInteger(balance) || balance > MAX_CENTS) fail(MSG.tooLarge);

    let living = 0;
    for (const c of candidates) {
      if (planningRoleInfo(doc, { uid: c.uid, account: c.account, label: c.label }).role === 'living') living += c.balanceCents;
    }
    const reserves = rebaseReserves(doc, balance, asOf, living);

    const paymentIds = Array.from(new Set(objects(doc.payments)
      .filter((p) => typeof p.date === 'string' && p.date <= asOf && typeof p.id === 'string').map((p) => p.id))).sort();

    const rowIds = new Set();
    const rows = objects(doc.bankTransactions);
    picked.forEach((src, i) => {
      const account = candidates[i].account;
      const batch = isObject(src.batch) ? src.batch : {};
      const providerIds = new Set(Array.isArray(src.bookedBankIds) ? src.bookedBankIds
        : objects(batch.transactions).filter((t) => t.status !== 'pending' && typeof t.id === 'string')
          .map((t) => 'ais:' + batch.provider + ':' + t.id));
      const confirmed = new Set(list(src.confirmedLocalIds));
      for (const row of rows) {
        if (normalizeAccount(row.account) !== account || typeof row.date !== 'string' || row.date > asOf) continue;
        if ((typeof row.bankId === 'string' && providerIds.has(row.bankId)) || confirmed.has(row.id)) rowIds.add(row.id);
      }
    });

    const audit = {
      version: 1,
      syncedAt: now,
      asOf,
      balanceCents: balance,
      accounts: candidates.map((c) => {
        const entry = Object.assign({}, c);
        delete entry.ok;
        return entry;
      }),
      includedBankTransactionIds: Array.from(rowIds).sort(),
    };

    const s = settingsOf(doc);
    const old = isObject(s.cashSnapshot) ? s.cashSnapshot : null;
    const snapshot = Object.assign({}, old ? clone(old) : {}, {
      date: asOf,
      balance,
      reservedLiving: reserves.reservedLiving,
      reservedRent: reserves.reservedRent,
      rentMonth: old && typeof old.rentMonth === 'string' && old.rentMonth ? old.rentMonth : asOf.slice(0, 7),
      includedPaymentIds: paymentIds,
    });
    if ((old && Object.prototype.hasOwnProperty.call(old, 'reservedBills')) || reserves.reservedBills.length) {
      snapshot.reservedBills = reserves.reservedBills;
    }
    const changed = JSON.stringify(withoutSyncTimes(s.bankBalanceSync)) !== JSON.stringify(withoutSyncTimes(audit))
      || JSON.stringify(old) !== JSON.stringify(snapshot);

    const state = clone(doc);
    if (!isObject(state.settings)) state.settings = {};
    state.settings.cashSnapshot = snapshot;
    state.settings.bankBalanceSync = audit;
    return { state, audit: clone(audit), changed, reservationShortfall: reserves.reservationShortfall };
  }

  const BankBalance = {
    normalizeAccount,
    targetFor,
    label,
    typeInfo,
    getAccountType,
    setAccountType,
    setLabel,
    planningRoleInfo,
    setPlanningRole,
    savedLivingProtection,
    bindMetadata,
    balanceCandidate,
    rebaseReserves,
    rebase,
  };
  globalThis.BankBalance = Object.freeze(BankBalance);
})();
