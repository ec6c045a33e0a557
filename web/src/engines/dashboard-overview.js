(function () {
  'use strict';
  // The figures of the start page, condensed from the administration, the current forecast and the
  // canonical payment rows. The blocks only present what this model says, so a balance or a payment
  // date reads the same here as on the payment pages.

  const MSG = Object.freeze({
    invalid: 'Kies een geldige datum en maand voor het overzicht.',
  });
  const NO_SEQUENCE = 99999;
  // Living pots: source id, name, period, settings field, facility switch.
  const POTS = Object.freeze([
    ['groceries', 'Boodschappen', 'week', 'groceriesWeekly', 'groceries'],
    ['fuel', 'Vervoer', 'month', 'fuelMonthly', 'transport'],
    ['tobacco', 'Vrije tijd', 'month', 'tobaccoMonthly', 'leisure'],
    ['smoking', 'Tabak', 'month', 'smokingMonthly', 'smoking'],
    ['other', 'Overige leefkosten', 'month', 'otherMonthly', 'other'],
    ['budget', 'Leefgeld', 'month', 'livingBudget', null],
  ]);
  const CATEGORY_OF_KIND = Object.freeze({
    fixed: 'fixed', expense: 'fixed', living: 'living', installment: 'terms', debt: 'terms', minimum: 'terms', extra: 'extra',
  });

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const cents = (v) => Number.isSafeInteger(v) && v >= 0;
  const known = (v) => (cents(v) ? v : null);
  const sum = (rows, pick) => rows.reduce((s, r) => s + pick(r), 0);
  const byText = (a, b) => String(a || '').localeCompare(String(b || ''));

  // Day arithmetic on UTC noon, so no zone or summer time moves a date.
  function addDays(date, days) {
    const d = new Date(Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10), 12));
    d.setUTCDate(d.getUTCDate() + days);
    return d.toISOString().slice(0, 10);
  }

  // A sync moment below 10^12 is in seconds, else in milliseconds.
  function syncMillis(value) {
    if (typeof value === 'number' && Number.isFinite(value) && value > 0) return value < 1e12 ? value * 1000 : value;
    if (typeof value === 'string' && value.trim()) {
      const t = Date.parse(value);
      return Number.isFinite(t) ? t : null;
    }
    return null;
  }

  function currentMoney(F, doc, forecast, today) {
    const f = isObject(forecast) ? forecast : {};
    const isKnown = f.known === true && Number.isSafeInteger(f.balanceNow);
    const unconfirmed = isKnown && f.currentCashKnown === false;
    const snap = isObject(doc.settings) && isObject(doc.settings.cashSnapshot) ? doc.settings.cashSnapshot : null;
    const out = {
      known: isKnown,
      total: isKnown ? f.balanceNow : null,
      protectedLiving: isKnown ? known(f.reservedLiving) : null,
      reservedRent: isKnown ? known(f.reservedRent) : null,
      reservedBills: isKnown ? known(f.reservedBillsTotal) : null,
      available: isKnown && !unconfirmed ? known(f.freeNow) : null,
      otherProtected: null,
      asOf: F.validDate(f.asOf) ? f.asOf : today,
      snapshotDate: snap && F.validDate(snap.date) ? snap.date : F.validDate(f.snapshotDate) ? f.snapshotDate : null,
      needsRefresh: !isKnown || unconfirmed || f.requiresRefresh === true,
    };
    const parts = [out.total, out.protectedLiving, out.reservedRent, out.reservedBills, out.available];
    if (parts.every((v) => v !== null)) {
      out.otherProtected = Math.max(0, out.total - out.protectedLiving - out.reservedRent - out.reservedBills - out.available);
    }
    if (isKnown && f.balanceNow < 0) out.deficit = -f.balanceNow;
    return out;
  }

  // The audited bank balances are trusted only when every check below holds.
  function auditDated(F, BB, doc, forecast, current, today, sync, accounts) {
    const snap = isObject(doc.settings.cashSnapshot) ? doc.settings.cashSnapshot : null;
    if (!snap || !F.validDate(snap.date) || !Number.isSafeInteger(snap.balance)) return false;
    if (!F.validDate(sync.asOf) || sync.asOf > today || sync.asOf !== snap.date) return false;
    if (sync.balanceCents !== snap.balance || !accounts.length) return false;
    const numbers = new Set();
    for (const a of accounts) {
      const number = BB.normalizeAccount(a.account);
      if (!number || numbers.has(number) || !cents(a.balanceCents)) return false;
      numbers.add(number);
    }
    if (sum(accounts, (a) => a.balanceCents) !== snap.balance) return false;
    const included = new Set(list(snap.includedPaymentIds));
    for (const p of list(doc.payments)) {
      if (isObject(p) && F.validDate(p.date) && p.date >= snap.date && p.date <= today && !included.has(p.id)) return false;
    }
    const bankIncluded = new Set(list(sync.includedBankTransactionIds));
    const syncedAt = syncMillis(sync.syncedAt);
    for (const row of list(doc.bankTransactions)) {
      if (!isObject(row) || !numbers.has(BB.normalizeAccount(row.account))) continue;
      if (!F.validDate(row.date) || row.date < sync.asOf || row.date > today || bankIncluded.has(row.id)) continue;
      const imported = syncMillis(row.importedAt);
      if (syncedAt === null || imported === null || imported > syncedAt) return false;
    }
    if (forecast && forecast.known === true && forecast.balanceNow !== snap.balance) return false;
    const living = accounts.filter((a) => BB.planningRoleInfo(doc, a).role === 'living');
    return current.protectedLiving !== null && sum(living, (a) => (cents(a.balanceCents) ? a.balanceCents : 0)) === current.protectedLiving;
  }

  function livingOverview(F, BB, doc, forecast, current, today) {
    const sync = isObject(doc.settings.bankBalanceSync) ? doc.settings.bankBalanceSync : {};
    const audited = list(sync.accounts).filter(isObject);
    const dated = !!BB && auditDated(F, BB, doc, forecast, current, today, sync, audited);
    const accounts = [];
    if (BB) {
      for (const a of audited) {
        const info = BB.planningRoleInfo(doc, a);
        if (info.role !== 'living') continue;
        const number = BB.normalizeAccount(a.account);
        const name = BB.label(doc, a) || (typeof a.label === 'string' && a.label.trim()) || number;
        const entry = {
          account: number, uid: typeof a.uid === 'string' ? a.uid : null, name, label: name, role: 'living',
          roleSource: info.source, lastKnownBalance: cents(a.balanceCents) ? a.balanceCents : null,
          asOf: F.validDate(a.referenceDate) ? a.referenceDate : F.validDate(sync.asOf) ? sync.asOf : null,
          syncedAt: a.syncedAt != null ? a.syncedAt : sync.syncedAt != null ? sync.syncedAt : null,
        };
        if (dated) entry.balance = entry.lastKnownBalance;
        accounts.push(entry);
      }
    }
    const status = !accounts.length ? 'manual' : dated ? 'dated' : 'unconfirmed';
    return {
      amount: current.known ? current.protectedLiving : null,
      accounts,
      accountStatus: status,
      source: status === 'manual' ? 'manual-reserve' : status === 'dated' ? 'account-balances' : 'unconfirmed-accounts',
      accountsAsOf: F.validDate(sync.asOf) ? sync.asOf : null,
      syncedAt: sync.syncedAt != null ? sync.syncedAt : null,
      needsRefresh: current.needsRefresh || (status !== 'manual' && sync.asOf !== today),
    };
  }

  function forecastRowsAsRows(forecast) {
    return list(forecast && forecast.rows).filter(isObject).map((r) => ({
      id: r.eventId, name: r.name, kind: r.type === 'expense' ? 'fixed' : r.type === 'debt' ? 'installment' : r.type,
      type: r.type, amount: r.remainingAmount != null ? r.remainingAmount : r.amount, paid: r.paid === true,
      scheduledDate: r.scheduledDate || null, date: r.originalDate || null, cashRow: r,
    }));
  }

  function overviewDate(F, row) {
    if (Object.prototype.hasOwnProperty.call(row, 'displayDate')) return F.validDate(row.displayDate) ? row.displayDate : null;
    for (const d of [row.scheduledDate, row.plannedDate, row.date]) if (F.validDate(d)) return d;
    return null;
  }

  const sequenceOf = (row) => (isObject(row.funding) && Number.isFinite(row.funding.sequence) ? row.funding.sequence : NO_SEQUENCE);

  function openRows(F, rows) {
    const seen = new Set();
    const out = [];
    for (const row of rows) {
      if (!isObject(row) || seen.has(row.id)) continue;
      seen.add(row.id);
      if (row.paid === true || row.paused === true || row.kind === 'income' || row.type === 'income') continue;
      if (row.kind === 'receipt' || row.receiptItem === true || !(cents(row.amount) && row.amount > 0)) continue;
      out.push(Object.assign({}, row, { overviewDate: overviewDate(F, row) }));
    }
    return out.sort((a, b) => {
      if (a.overviewDate !== b.overviewDate) {
        if (a.overviewDate === null) return 1;
        if (b.overviewDate === null) return -1;
        return a.overviewDate < b.overviewDate ? -1 : 1;
      }
      return sequenceOf(a) - sequenceOf(b) || byText(a.name, b.name);
    });
  }

  function group(rows) {
    const extra = sum(rows.filter((r) => r.kind === 'extra'), (r) => r.amount);
    const total = sum(rows, (r) => r.amount);
    return { rows, count: rows.length, total, required: total - extra, extra };
  }

  function attentionRows(forecast, rows, today) {
    const f = isObject(forecast) ? forecast : {};
    const byId = new Map(list(f.rows).filter(isObject).map((r) => [r.eventId, r]));
    const out = [];
    for (const row of rows) {
      const cash = isObject(row.cashRow) ? row.cashRow : byId.get(row.id) || null;
      const extra = row.kind === 'extra';
      const reasons = [];
      if (cash && cash.requiresContact === true) reasons.push('contact');
      if ((cash && cash.scheduleReviewPending === true) || f.planApprovalPending) reasons.push('review');
      if (!extra && row.overviewDate !== null && row.overviewDate < today) reasons.push('past-planned-date');
      if (!extra && f.known === true && row.overviewDate === null) reasons.push('unfunded');
      if (row.needsAgreement === true) reasons.push('agreement');
      if (reasons.length) out.push(Object.assign({}, row, { reasons }));
    }
    return out;
  }

  function nextMoment(entries, today) {
    const ahead = entries.filter((e) => e.date >= today).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    if (!ahead.length) return null;
    const date = ahead[0].date;
    const rows = ahead.filter((e) => e.date === date).map((e) => e.row);
    const names = [];
    for (const e of ahead) if (e.date === date && e.name && !names.includes(e.name)) names.push(e.name);
    return { date, amount: sum(ahead.filter((e) => e.date === date), (e) => e.amount), names, rows };
  }

  function expectedIncomes(F, forecast) {
    return list(forecast && forecast.incomes).filter((i) => isObject(i) && !i.actual && F.validDate(i.date) && cents(i.amount));
  }

  function registrationType(doc, p) {
    if (typeof p.eventType === 'string' && p.eventType) {
      if (p.eventType === 'debt' && typeof p.eventId === 'string' && p.eventId.startsWith('manual:')) return 'extra';
      return p.eventType;
    }
    const id = typeof p.eventId === 'string' ? p.eventId : '';
    if (p.debtId) return id.startsWith('manual:') ? 'extra' : 'debt';
    if (id.startsWith('living:')) return 'living';
    if (id.startsWith('income:')) return 'income';
    if (id.startsWith('recurring:')) {
      const itemId = id.slice(10, id.length - 11);
      const item = list(doc.recurring).find((r) => isObject(r) && r.id === itemId);
      if (item && (item.kind === 'income' || item.kind === 'expense')) return item.kind;
    }
    return 'invoice';
  }

  function monthFigures(F, doc, forecast, rows, today, month) {
    const cats = {};
    for (const key of ['fixed', 'living', 'terms', 'extra', 'invoices']) cats[key] = { total: 0, paid: 0, open: 0 };
    for (const row of rows) {
      if (row.overviewDate === null || row.overviewDate.slice(0, 7) !== month) continue;
      cats[CATEGORY_OF_KIND[row.kind] || 'invoices'].open += row.amount;
    }
    let incomeReceived = 0;
    for (const p of list(doc.payments)) {
      if (!isObject(p) || !F.validDate(p.date) || p.date > today || p.date.slice(0, 7) !== month || !cents(p.amount)) continue;
      const type = registrationType(doc, p);
      if (type === 'income') { incomeReceived += p.amount; continue; }
      const key = type === 'extra' ? 'extra' : type === 'expense' ? 'fixed' : type === 'living' ? 'living' : type === 'debt' ? 'terms' : 'invoices';
      cats[key].paid += p.amount;
    }
    for (const c of Object.values(cats)) c.total = c.paid + c.open;
    const incomeExpected = sum(expectedIncomes(F, forecast).filter((i) => i.date.slice(0, 7) === month), (i) => i.amount);
    const outflowPaid = sum(Object.values(cats), (c) => c.paid);
    const outflowOpen = sum(Object.values(cats), (c) => c.open);
    let base = null;
    try { base = F.month(doc, month); } catch (_) { base = null; }
    return {
      month,
      incomeScheduled: incomeExpected + incomeReceived, incomeTotal: incomeExpected + incomeReceived, incomeExpected, incomeReceived,
      outflowScheduled: outflowPaid + outflowOpen, outflowTotal: outflowPaid + outflowOpen, outflowPaid, outflowOpen,
      categories: cats,
      breakdown: { fixed: cats.fixed.total, living: cats.living.total, installments: cats.terms.total, extra: cats.extra.total, invoices: cats.invoices.total },
      livingScheduled: cats.living.total, livingPaid: cats.living.paid, livingRemaining: cats.living.open,
      baseLivingScheduled: base ? base.living : null, baseIncomeScheduled: base ? base.income : null,
      baseOutflowScheduled: base ? base.totalOutflow : null,
      livingBudgetAverage: livingAverage(doc.settings),
      plannedOutflows: outflowOpen,
    };
  }

  // The monthly average of the living pots; null when a pot amount is not a valid amount.
  function livingAverage(s) {
    const amount = (v) => (v === null || v === undefined ? 0 : v);
    if (![s.groceriesWeekly, s.fuelMonthly, s.tobaccoMonthly].every(cents)) return null;
    let total = Math.round(s.groceriesWeekly * 52 / 12) + s.fuelMonthly + s.tobaccoMonthly
      + (cents(amount(s.smokingMonthly)) ? amount(s.smokingMonthly) : 0) + (cents(amount(s.otherMonthly)) ? amount(s.otherMonthly) : 0);
    for (const pot of list(s.customLivingPots)) {
      if (!isObject(pot) || pot.enabled === false || !cents(pot.amount)) continue;
      total += pot.period === 'weekly' ? Math.round(pot.amount * 52 / 12) : pot.amount;
    }
    return total;
  }

  function budgets(F, doc, month) {
    const s = doc.settings;
    const facilities = isObject(s.livingFacilities) ? s.livingFacilities : {};
    const pots = POTS.map(([sourceId, name, period, fieldName, facility]) => ({ sourceId, name, period, amount: s[fieldName], facility }));
    for (const pot of list(s.customLivingPots)) {
      if (!isObject(pot) || pot.enabled === false || typeof pot.id !== 'string') continue;
      pots.push({ sourceId: 'custom-' + pot.id, name: pot.name, period: pot.period === 'weekly' ? 'week' : 'month', amount: pot.amount, facility: null });
    }
    let events = [];
    try { events = F.month(doc, month).events; } catch (_) { events = []; }
    const out = [];
    for (const pot of pots) {
      if (pot.facility && facilities[pot.facility] === false) continue;
      if (!(cents(pot.amount) && pot.amount > 0)) continue;
      const own = events.filter((e) => e && e.type === 'living' && e.sourceId === pot.sourceId && e.paused !== true);
      if (!own.length) continue;
      const scheduled = sum(own, (e) => (cents(e.amount) ? e.amount : 0));
      const paid = sum(own, (e) => (cents(e.paidAmount) ? e.paidAmount : 0));
      out.push({
        sourceId: pot.sourceId, name: pot.name, period: pot.period, configuredAmount: pot.amount, scheduled, paid,
        remaining: Math.max(0, scheduled - paid), count: own.length, paidCount: own.filter((e) => e.paid === true).length,
      });
    }
    return out;
  }

  function debtFigures(F, doc) {
    const out = { total: 0, paused: 0, active: 0, count: 0 };
    for (const debt of list(doc.debts)) {
      if (!isObject(debt)) continue;
      let left = 0;
      try { left = F.balance(doc, debt.id); } catch (_) { left = 0; }
      if (!(left > 0)) continue;
      out.total += left;
      if (debt.paused === true) out.paused += left; else out.active += left;
      out.count += 1;
    }
    return out;
  }

  // The overview only reads the document: its balances, months and payments share one finance
  // index (each debt's balance would otherwise index every payment again).
  function build(doc, forecast, options, F, BB, canonicalRows) {
    const make = () => overview(doc, forecast, options, F, BB, canonicalRows);
    return F && typeof F.withSharedIndex === 'function' ? F.withSharedIndex(make) : make();
  }

  function overview(doc, forecast, options, F, BB, canonicalRows) {
    const opts = isObject(options) ? options : {};
    const today = opts.today;
    const month = opts.month;
    if (!F || !F.validDate(today) || !F.validMonth(month)) throw new Error(MSG.invalid);
    const document = isObject(doc) ? doc : {};
    const admin = isObject(document.settings) ? document : Object.assign({}, document, { settings: {} });
    const current = currentMoney(F, admin, forecast, today);
    const living = livingOverview(F, BB, admin, forecast, current, today);
    const source = Array.isArray(canonicalRows) ? canonicalRows : forecastRowsAsRows(forecast);
    const rows = openRows(F, source);
    const until = addDays(today, 7);
    const week = group(rows.filter((r) => r.overviewDate !== null && r.overviewDate > today && r.overviewDate <= until));
    week.from = addDays(today, 1);
    week.until = until;
    const incomes = expectedIncomes(F, forecast).map((i) => ({ date: i.date, amount: i.amount, name: i.name, row: i }));
    const livingMoments = rows.filter((r) => r.kind === 'living' && r.overviewDate !== null)
      .map((r) => ({ date: r.overviewDate, amount: r.amount, name: r.name, row: r }));
    return {
      current,
      living,
      nextIncome: nextMoment(incomes, today),
      nextLiving: nextMoment(livingMoments, today),
      today: group(rows.filter((r) => r.overviewDate === today)),
      week,
      attention: group(attentionRows(forecast, rows, today)),
      budgets: budgets(F, admin, month),
      monthly: monthFigures(F, admin, forecast, rows, today, month),
      debt: debtFigures(F, admin),
    };
  }

  globalThis.DashboardOverview = Object.freeze({ build });
})();
