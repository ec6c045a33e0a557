// Cashflow: the day-by-day liquidity forecast from the entered bank balance. It walks every day up
// to the horizon, credits incomes before payments, keeps money apart for living costs, rent and
// earmarked bills, and decides per open row on which day it can be paid. Pure: the document is
// only read; Finance is looked up at call time.
(function () {
  'use strict';

  const MSG = Object.freeze({
    asOf: 'Kies een geldige datum voor de saldoplanning.',
    term: 'De geraamde maandtermijn is ongeldig.',
    unknown: 'Vul eerst je actuele saldo en de datum daarvan in.',
  });
  const REASON = Object.freeze({
    paid: 'Door jou als betaald geregistreerd.',
    covered: 'Eerdere aflossingen hebben deze schuld al gedekt.',
    pinned: 'De eerder goedgekeurde datum blijft staan. De actuele dekking is gewijzigd; beoordeel het nieuwe betaalvoorstel.',
    extra: 'Nog geen vrije ruimte voor deze extra aflossing na bescherming van leefgeld en verplichte betalingen.',
    living: 'Onvoldoende geld voor dit leefgeld binnen deze vooruitblik. Controleer je budget.',
    unscheduled: 'Onvoldoende geld binnen deze vooruitblik. Controleer het budget en bespreek de betaalafspraak.',
    lateIndicative: 'Pas na de indicatieve betaaldatum voldoende geld; controleer de factuur.',
    late: 'Pas na de afgesproken betaalperiode voldoende geld. Neem vooraf contact op voor uitstel.',
    waiting: 'De gekozen datum is nog niet gedekt. Wachten tot inkomsten binnen zijn; leefgeld, huur en vaste lasten blijven in die volgorde beschermd.',
    ok: 'Volgens de planning betaalbaar, na bescherming van leefgeld, huur en eerdere verplichtingen tot het volgende inkomen.',
  });
  const ASSUMPTIONS_HEAD = [
    'Alleen het opgegeven saldo en nieuw geregistreerde bankbetalingen bepalen het huidige beschikbare geld.',
    'Inkomsten in de toekomst zijn verwachtingen. De planning gaat uit van het verwachte bedrag op de verwachte datum.',
  ];
  const ASSUMPTION_EXPLICIT = 'Leefgeld staat als gedateerde posten voor boodschappen, vervoer en vrije tijd in de planning. Alleen de buffer wordt naar rato per dag gereserveerd.';
  const ASSUMPTION_ACCRUAL = 'Het maandelijkse leefgeld en de buffer worden naar rato per dag beschermd, ook tot het volgende inkomen.';
  const ASSUMPTIONS_TAIL = [
    'Na leefgeld volgen huur, vaste lasten en urgente losse rekeningen op prio 1. Regelingtermijnen hebben prio 2 en gewone losse rekeningen prio 3. Extra aflossingen komen als laatste.',
    'De volgende volledige huur blijft aan het eind van iedere maand beschermd.',
    'Voorgesteld uitstel verandert geen betaalafspraak. Bespreek een betaling na de deadline vooraf met de schuldeiser.',
  ];
  const CLASS_LABEL = Object.freeze({
    living: 'Leefgeld eerst', rent: 'Huur · Prio 1', fixed: 'Vaste lasten · Prio 1', installment: 'Betalingsregeling · Prio 2',
    extra: 'Extra aflossing',
  });
  const NO_ROW_PRIORITY = 44;
  // Where a shared run keeps the traces of its forecasts, per document.
  const TRACES = 'Cashflow.traces';
  // The highest order number a row can have: extra repayments with the lowest payment priority.
  const MAX_PRIORITY = 59;
  const RENT_PRIORITY = 14;

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  // The texts of `values` ranked once in collation order (texts the collator holds equal share a
  // rank), so that the sorts of many rows compare numbers instead of calling the collator.
  function collationRanks(values) {
    const texts = [...new Set(values)].sort(cmp);
    const rank = new Map();
    texts.forEach((t, i) => rank.set(t, i > 0 && cmp(texts[i - 1], t) === 0 ? rank.get(texts[i - 1]) : i));
    return rank;
  }
  const pos = (v) => (v > 0 ? v : 0);
  const whole = (v) => Number.isSafeInteger(v) && v >= 0;
  const isDigit = (c) => c >= 48 && c <= 57;
  // YYYY-MM-DD, read per character: the open rows are checked on every run.
  const isDate = (v) => typeof v === 'string' && v.length === 10 && v.charCodeAt(4) === 45 && v.charCodeAt(7) === 45
    && isDigit(v.charCodeAt(0)) && isDigit(v.charCodeAt(1)) && isDigit(v.charCodeAt(2)) && isDigit(v.charCodeAt(3))
    && isDigit(v.charCodeAt(5)) && isDigit(v.charCodeAt(6)) && isDigit(v.charCodeAt(8)) && isDigit(v.charCodeAt(9));

  const NONE = Object.freeze([]);

  // What the forecast reads from the registered payments, gathered in one pass in payment order:
  // the payments per occurrence, the occurrences paid in full, the part-paid proposals, the
  // incomes and repayments inside the balance, and the registrations the loop books.
  function paymentFacts(payments, ctx) {
    const f = {
      byEvent: { root: new Map(), own: new Map(), get(id) { return this.own.has(id) ? this.own.get(id) : this.root.get(id); } },
      fullyPaid: { root: new Set(), own: new Set(), has(id) { return this.own.has(id) || this.root.has(id); } },
      partialPlan: new Map(), capturedIncome: [], capturedRepaid: new Map(), open: [],
    };
    for (const p of payments) {
      const b = f.byEvent.root.get(p.eventId);
      if (b) b.push(p); else f.byEvent.root.set(p.eventId, [p]);
      noteFact(f, p, ctx, false);
    }
    return f;
  }

  // The facts of a document that gained the payments `added` after those of `prior`; what
  // `prior` gathered is shared, never changed.
  function grownFacts(prior, added, ctx) {
    const f = {
      byEvent: Object.assign({}, prior.byEvent, { own: new Map(prior.byEvent.own) }),
      fullyPaid: Object.assign({}, prior.fullyPaid, { own: new Set(prior.fullyPaid.own) }),
      partialPlan: new Map(prior.partialPlan), capturedIncome: prior.capturedIncome, capturedRepaid: new Map(prior.capturedRepaid),
      open: prior.open.slice(),
    };
    for (const p of added) {
      f.byEvent.own.set(p.eventId, (f.byEvent.get(p.eventId) || NONE).concat([p]));
      noteFact(f, p, ctx, true);
    }
    return f;
  }

  function noteFact(f, p, ctx, grown) {
    if (p.partial !== true) (grown ? f.fullyPaid.own : f.fullyPaid.root).add(p.eventId);
    if (p.partial === true && p.eventId.startsWith('manual:plan:')) f.partialPlan.set(p.eventId, p);
    const inside = ctx.captured(p);
    if (inside && p.eventType === 'income') f.capturedIncome = grown ? f.capturedIncome.concat([p]) : (f.capturedIncome.push(p), f.capturedIncome);
    if (inside && p.debtId != null && ctx.debts.has(p.debtId) && typeof p.date === 'string' && p.date >= ctx.baseline) {
      f.capturedRepaid.set(p.debtId, (f.capturedRepaid.get(p.debtId) || 0) + (Number(p.amount) || 0));
    }
    if (!inside && typeof p.date === 'string' && p.date <= ctx.horizon) f.open.push(p);
  }

  // A copy of a forecast row with its fields in their order (a literal keeps it a fast object).
  function copyRow(r) {
    const c = {
      eventId: r.eventId, name: r.name, type: r.type, debtId: r.debtId, sourceId: r.sourceId, amount: r.amount,
      originalAmount: r.originalAmount, paidAmount: r.paidAmount, remainingAmount: r.remainingAmount, partial: r.partial,
      originalDate: r.originalDate, requestedDate: r.requestedDate, earliestDate: r.earliestDate, incomePlannedDate: r.incomePlannedDate,
      incomePlannedSourceId: r.incomePlannedSourceId, deadline: r.deadline, scheduledDate: r.scheduledDate, priority: r.priority,
      priorityLabel: r.priorityLabel, paymentClass: r.paymentClass, priorityOverride: r.priorityOverride, timingLabel: r.timingLabel,
      timing: r.timing, indicative: r.indicative, paid: r.paid, actualDate: r.actualDate, affordable: r.affordable, shortfall: r.shortfall,
      late: r.late, requiresContact: r.requiresContact, reason: r.reason, fundingIncomeSourceId: r.fundingIncomeSourceId,
      fundingIncomeSourceIds: r.fundingIncomeSourceIds, fundingMonth: r.fundingMonth, schedulePinned: r.schedulePinned,
      planPinnedDate: r.planPinnedDate, scheduleReviewPending: r.scheduleReviewPending, extraRemainder: r.extraRemainder,
    };
    if (hasOwn(r, 'plannedPartOf')) c.plannedPartOf = r.plannedPartOf;
    return c;
  }

  // Old rows of a trace by the day the loop paid them or noted their shortfall.
  function touchedOnOf(trace) {
    let byDay = null;
    const none = [];
    return (k) => {
      if (!byDay) {
        byDay = new Map();
        const add = (d, j) => { const b = byDay.get(d); if (b) { if (b[b.length - 1] !== j) b.push(j); } else byDay.set(d, [j]); };
        trace.sched.forEach((d, j) => { if (d >= 0) add(d, j); });
        trace.sf.forEach((log, j) => { if (log) for (let x = 0; x < log.length; x += 2) add(log[x], j); });
      }
      return byDay.get(k) || none;
    };
  }

  function unknownResult(asOf) {
    return {
      known: false, asOf, rows: [], days: [], months: [], safeExtra: 0, hasShortfall: true, openingBalance: null,
      balanceNow: null, reservedRent: 0, reservedLiving: 0, reservedBills: [], reservedBillsTotal: 0, freeNow: 0,
      livingGapNow: null, nextIncome: null, reason: MSG.unknown,
    };
  }

  // The snapshot's fault, or null when the forecast can start from it.
  function snapshotUsable(F, snap, asOf) {
    if (!isObject(snap) || !F.validDate(snap.date) || snap.date > asOf) return false;
    if (!F.cents(snap.balance, true) || !F.cents(snap.reservedRent == null ? 0 : snap.reservedRent, true)) return false;
    const rent = snap.reservedRent == null ? 0 : snap.reservedRent;
    if (rent > snap.balance) return false;
    if (snap.rentMonth != null && !F.validMonth(snap.rentMonth)) return false;
    const seen = new Set();
    let bills = 0;
    for (const b of list(snap.reservedBills)) {
      if (!isObject(b) || typeof b.eventId !== 'string' || !F.cents(b.amount, true) || seen.has(b.eventId)) return false;
      seen.add(b.eventId);
      bills += b.amount;
    }
    if (snap.reservedBills != null && !Array.isArray(snap.reservedBills)) return false;
    const living = snap.reservedLiving == null ? 0 : snap.reservedLiving;
    if (!F.cents(living, true)) return false;
    return rent + living + bills <= snap.balance;
  }

  function pinMap(pins) {
    const map = new Map();
    if (Array.isArray(pins)) {
      for (const p of pins) if (isObject(p) && typeof p.eventId === 'string' && !map.has(p.eventId)) map.set(p.eventId, p.date);
    } else if (isObject(pins)) {
      for (const k of Object.keys(pins)) map.set(k, pins[k]);
    }
    return map;
  }

  function logicalMonthOf(F, p) {
    const id = typeof p.eventId === 'string' ? p.eventId : '';
    if (/^(?:debt|manual):/.test(id) && F.eventIdMonth(id)) return F.eventIdMonth(id);
    const d = F.validDate(p.eventDate) ? p.eventDate : p.date;
    return typeof d === 'string' ? d.slice(0, 7) : null;
  }

  const monthLength = (y, m) => (m === 2 ? ((y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28) : m === 4 || m === 6 || m === 9 || m === 11 ? 30 : 31);
  const pad2 = (n) => (n < 10 ? '0' + n : String(n));

  // Calendar arithmetic on the text itself: the day loop steps through every day of the horizon.
  function addDays(F, date, n) {
    let y = +date.slice(0, 4); let m = +date.slice(5, 7); let d = +date.slice(8, 10) + n;
    while (d < 1) { m -= 1; if (m < 1) { m = 12; y -= 1; } d += monthLength(y, m); }
    for (let len = monthLength(y, m); d > len; len = monthLength(y, m)) { d -= len; m += 1; if (m > 12) { m = 1; y += 1; } }
    return String(y).padStart(4, '0') + '-' + pad2(m) + '-' + pad2(d);
  }

  function project(doc, options) {
    const F = globalThis.Finance;
    const opts = isObject(options) ? options : {};
    const asOf = opts.asOf == null ? F.today() : opts.asOf;
    if (!F.validDate(asOf)) throw new Error(MSG.asOf);
    const settings = isObject(doc.settings) ? doc.settings : {};
    const snap = settings.cashSnapshot;
    if (!snapshotUsable(F, snap, asOf)) return unknownResult(asOf);
    // Every month projection and payment lookup of this run reads the same index of the document.
    return typeof F.withSharedIndex === 'function' ? F.withSharedIndex(() => run(F, doc, settings, snap, asOf, opts)) : run(F, doc, settings, snap, asOf, opts);
  }

  // The stages of a run that walk many rows or events are functions of their own: V8 optimizes
  // a function of this size slowly and throws all of it away when one object it reads has another
  // shape, so a stage that sees a new shape must not take the day loop with it.
  function run(F, doc, settings, snap, asOf, opts) {
    const months = Number.isInteger(opts.months) && opts.months >= 1 && opts.months <= 60 ? opts.months : 12;
    const lastMonth = F.shiftMonth(asOf.slice(0, 7), months);
    const horizon = lastMonth + '-' + String(F.daysInMonth(lastMonth)).padStart(2, '0');
    const sDate = snap.date;
    const sMonth = sDate.slice(0, 7);
    const baseline = doc.baselineDate;
    const included = new Set(list(snap.includedPaymentIds));
    const captured = (p) => (typeof p.date === 'string' && p.date < sDate) || included.has(p.id);
    const rentMonth = F.validMonth(snap.rentMonth) ? snap.rentMonth : null;
    const rentSource = F.sourceRole(doc, 'rent');
    const debts = new Map(list(doc.debts).filter((d) => d && typeof d.id === 'string').map((d) => [d.id, d]));
    const overrides = isObject(opts.minimumOverrides) ? opts.minimumOverrides : null;
    const freeze = opts.freezeSchedule === true;

    // A run of a document grown from one whose run this shared run kept (the payoff planner's
    // next step) starts from that run: its payment facts, the rows of every occurrence that came
    // out the same (the same object), and the days it can vouch for.
    const traceKey = months + '|' + asOf;
    const traceable = typeof F.isSharing === 'function' && F.isSharing() && !opts.schedulePins && !freeze && !overrides && !opts.skipUnpaidExtraRemainders;
    let base = null;
    let added = null;
    if (traceable) {
      const grown = F.grownFrom(doc);
      const store = grown ? F.remember(grown.doc, TRACES, () => new Map()) : null;
      if (store && store.has(traceKey)) {
        base = store.get(traceKey);
        store.delete(traceKey);
        added = grown.added.filter((p) => p && typeof p.eventId === 'string');
      }
    }
    const factsOf = { captured, debts, baseline, horizon };
    const facts = base ? grownFacts(base.facts, added, factsOf) : paymentFacts(list(doc.payments).filter((p) => p && typeof p.eventId === 'string'), factsOf);
    const paymentsOf = (id) => facts.byEvent.get(id) || NONE;

    // ---- scanned months and their events
    const monthsToScan = () => {
      const scan = [];
      const scanSet = new Set();
      const addMonth = (m) => { if (F.validMonth(m) && !scanSet.has(m)) { scanSet.add(m); scan.push(m); } };
      for (let m = sMonth; m <= F.shiftMonth(lastMonth, 1); m = F.shiftMonth(m, 1)) addMonth(m);
      for (const inv of list(doc.invoices)) {
        if (inv && F.validDate(inv.dueDate) && inv.dueDate < sDate && !facts.fullyPaid.has('invoice:' + inv.id)) addMonth(inv.dueDate.slice(0, 7));
      }
      const invoicesById = new Map(list(doc.invoices).filter(Boolean).map((i) => [i.id, i]));
      const incomesById = new Map(list(doc.extraIncomes).filter(Boolean).map((i) => [i.id, i]));
      const idMonth = (id) => {
        if (typeof id !== 'string') return null;
        if (id.startsWith('invoice:')) { const i = invoicesById.get(id.slice(8)); return i && F.validDate(i.dueDate) ? i.dueDate.slice(0, 7) : null; }
        if (id.startsWith('income:')) { const i = incomesById.get(id.slice(7)); return i && F.validDate(i.date) ? i.date.slice(0, 7) : null; }
        return F.eventIdMonth(id);
      };
      for (const o of list(doc.dateOverrides)) {
        if (!o) continue;
        const d = F.validDate(o.date) ? o.date : F.validDate(o.remainderDate) ? o.remainderDate : null;
        if (d && d <= horizon && (d >= sDate || o.partAmount != null)) addMonth(idMonth(o.eventId));
      }
      for (const b of list(snap.reservedBills)) addMonth(idMonth(b.eventId));
      for (const [id, p] of facts.partialPlan) { const pr = F.paymentProgress(doc, id, p.eventPlannedAmount); if (!pr.settled) addMonth(logicalMonthOf(F, p)); }
      if (rentMonth) addMonth(rentMonth);
      return scan;
    };
    const scan = monthsToScan();

    const events = new Map();
    const projections = new Map();
    for (const m of scan) {
      // Read only: inside a shared run every call sees the one kept projection of the month.
      const proj = typeof F.monthView === 'function' ? F.monthView(doc, m) : F.month(doc, m);
      projections.set(m, proj);
      for (const e of proj.events) if (!events.has(e.id)) events.set(e.id, e);
    }
    const pausedInvoiceIds = [];
    for (const e of events.values()) if (e.paused) pausedInvoiceIds.push(e.id);

    // ---- rent of the rent month
    const rentEvents = rentMonth && rentSource ? projections.get(rentMonth).events.filter((e) => e.type === 'expense' && e.sourceId === rentSource) : [];
    const rentIds = new Set(rentEvents.map((e) => e.id));
    const unpausedRent = rentEvents.filter((e) => !e.paused);
    const rentRemainder = unpausedRent.reduce((s, e) => s + (e.paid ? 0 : e.remainingAmount != null ? e.remainingAmount : e.amount), 0);
    let openingRent = snap.reservedRent == null ? 0 : snap.reservedRent;
    if (rentEvents.some((e) => e.paused)) openingRent = Math.min(openingRent, rentRemainder);
    if ([...rentIds].some((id) => paymentsOf(id).some(captured))) openingRent = Math.min(openingRent, rentRemainder);

    // ---- actuals and incomes
    const incomesAndActuals = () => {
      const recurringById = new Map();
      for (const r of list(doc.recurring)) if (r && !recurringById.has(r.id)) recurringById.set(r.id, r);
      const actualOf = (p) => {
        const e = events.get(p.eventId);
        const src = recurringById.get(p.sourceId);
        const type = p.eventType || (p.debtId != null ? 'debt' : e ? e.type : src ? src.kind : 'invoice');
        return {
          date: p.date, amount: Number(p.amount) || 0, type, eventId: p.eventId, debtId: p.debtId == null ? null : p.debtId,
          sourceId: p.sourceId == null ? null : p.sourceId, payment: p,
          name: p.eventName || (e && e.name) || (src && src.name) || 'Geregistreerde betaling',
        };
      };
      // The previous run's record of a registration holds while the occurrence it reads is the same.
      const actuals = facts.open.map((p, k) => (base && k < base.actuals.length && events.get(p.eventId) === base.events.get(p.eventId)
        ? base.actuals[k] : actualOf(p)));
      const incomes = [];
      for (const e of events.values()) {
        if (e.type !== 'income' || e.paused || e.paid) continue;
        const day = e.plannedDate || e.date;
        if (!(day > sDate) || day > horizon) continue;
        incomes.push({ date: day, amount: e.amount, name: e.name, eventId: e.id, sourceId: e.sourceId, logicalMonth: (e.date || day).slice(0, 7), estimated: e.estimated === true, actual: false });
      }
      for (const a of actuals) {
        if (a.type !== 'income') continue;
        const e = events.get(a.eventId);
        incomes.push({ date: a.date, amount: a.amount, name: a.name, eventId: a.eventId, sourceId: a.sourceId, logicalMonth: (e ? e.date : a.date).slice(0, 7), estimated: false, actual: true });
      }
      incomes.sort((a, b) => (a.date !== b.date ? (a.date < b.date ? -1 : 1) : cmp(a.name, b.name)));
      // The income before the snapshot day that is already inside the balance designates first.
      const openingIncomes = [];
      for (const p of facts.capturedIncome) {
        const e = events.get(p.eventId);
        openingIncomes.push({ date: p.date, amount: Number(p.amount) || 0, eventId: p.eventId, sourceId: p.sourceId, logicalMonth: (e ? e.date : p.date).slice(0, 7) });
      }
      for (const e of events.values()) {
        if (e.type !== 'income' || e.paused || e.paid) continue;
        const day = e.plannedDate || e.date;
        if (day <= sDate && day >= baseline) openingIncomes.push({ date: day, amount: e.amount, eventId: e.id, sourceId: e.sourceId, logicalMonth: e.date.slice(0, 7), expected: true });
      }
      return { actuals, incomes, openingIncomes };
    };
    const { actuals, incomes, openingIncomes } = incomesAndActuals();

    // ---- rows
    const pins = pinMap(opts.schedulePins);
    const earmarks = new Map(list(snap.reservedBills).map((b) => [b.eventId, b.amount]));
    const partIds = new Set(list(doc.dateOverrides).filter((o) => o && o.partAmount != null).map((o) => o.eventId));
    const fundingAvailable = new Set(list(settings.paymentFundingOverrides).filter((o) => o && o.mode === 'available').map((o) => o.eventId));
    const rules = list(settings.billFundingRules);
    const rows = [];
    let livingExplicit = false;
    for (const e of events.values()) if (e.type === 'living') { livingExplicit = true; break; }
    // The rows of one occurrence: none, its own, or a planned part and the rest.
    const rowsOf = (e, out) => {
      if (e.type === 'income' || e.paused) return;
      const isPlan = e.id.startsWith('manual:plan:');
      const extraRemainder = isPlan && e.partial === true && !e.paid;
      if (extraRemainder && opts.skipUnpaidExtraRemainders) return;
      const isDebt = e.type === 'debt';
      const before = e.timing === 'before' && !isDebt;
      const own = e.originalDate || e.date;
      const originalDate = before ? addDays(F, own, -1) : own;
      let deadline = isDebt ? (e.deadline || e.date) : e.timing === 'range'
        ? F.dueDate(e.date.slice(0, 7), e.rangeEnd != null ? e.rangeEnd : Number(e.date.slice(8))) : before ? originalDate : e.date;
      if (e.paid) deadline = isDebt ? (e.deadline || e.date) : deadline;
      let requested = e.plannedDate || e.incomePlannedDate || originalDate;
      const pinned = freeze && !e.paid;
      const pin = pinned ? pins.get(e.id) : undefined;
      const pinDate = pinned && F.validDate(pin) ? pin : null;
      if (pinDate) requested = pinDate;
      const hasPart = partIds.has(e.id);
      let earliest = requested;
      if (!e.paid && requested < sDate) {
        const moveAlways = (e.incomePlannedDate && !e.plannedDate) || earmarks.has(e.id);
        if ((e.partial && !pinned) || moveAlways) earliest = sDate;
        else if (!pinned) {
          const carry = e.partial || e.type === 'invoice' || !!e.plannedDate || hasPart
            || ((e.type === 'expense' || (isDebt && e.id.startsWith('debt:'))) && e.date.slice(0, 7) === sMonth);
          if (!carry) return;
          earliest = sDate;
        }
      }
      if (!e.paid && !hasPart && requested > horizon) return;
      let amount = e.partial ? e.remainingAmount : e.plannedAmount != null ? e.plannedAmount : e.amount;
      if (!e.paid && isDebt && e.id.startsWith('debt:') && overrides && hasOwn(overrides, e.id)) {
        const v = overrides[e.id];
        if (!F.cents(v, true) || v > amount) throw new Error(MSG.term);
        if (v === 0) return;
        amount = v;
      }
      if (e.paid) amount = e.amount;
      const rank = F.obligationRank(doc, e);
      const cls = F.obligationClass(doc, e);
      const pp = F.paymentPriority(e.priority);
      const priority = rank * 10 + (pp == null ? 4 : pp);
      let label = CLASS_LABEL[cls] || ('Losse rekening · Prio ' + (rank === 2 ? 1 : 3));
      if (e.priorityOverride === 'urgent' && rank === 2) label = 'Deze betaling urgent · Prio 1';
      // Designation: the first funding rule of the occurrence's source within its months.
      let fundingIncomeSourceId = null;
      let fundingIncomeSourceIds = null;
      let fundingMonth = null;
      const regularTerm = isDebt && e.id.startsWith('debt:');
      if (!fundingAvailable.has(e.id) && (!isDebt || regularTerm)) {
        const rule = rules.find((r) => {
          if (!r || r.sourceId !== e.sourceId) return false;
          const two = Array.isArray(r.incomeSourceIds) && r.incomeSourceIds.length === 2;
          const m = (two && regularTerm ? deadline : e.date).slice(0, 7);
          return !(F.validMonth(r.startMonth) && m < r.startMonth) && !(F.validMonth(r.endMonth) && m > r.endMonth);
        });
        if (rule) {
          const two = Array.isArray(rule.incomeSourceIds) && rule.incomeSourceIds.length === 2;
          fundingIncomeSourceId = rule.incomeSourceId;
          fundingIncomeSourceIds = two ? rule.incomeSourceIds.slice() : null;
          fundingMonth = (two && regularTerm ? deadline : e.date).slice(0, 7);
        }
      }
      // copyRow lists these fields in this order.
      const row = {
        eventId: e.id, name: e.name, type: e.type, debtId: e.debtId != null ? e.debtId : isDebt ? e.sourceId : null,
        sourceId: e.sourceId, amount, originalAmount: e.originalAmount, paidAmount: e.paidAmount,
        remainingAmount: e.remainingAmount, partial: e.partial === true, originalDate, requestedDate: requested,
        earliestDate: earliest, incomePlannedDate: e.incomePlannedDate || null, incomePlannedSourceId: e.incomePlannedSourceId || null,
        deadline, scheduledDate: null, priority, priorityLabel: label, paymentClass: cls, priorityOverride: e.priorityOverride || null,
        timingLabel: e.timingLabel, timing: e.timing, indicative: e.timing === 'around', paid: e.paid === true,
        actualDate: e.paid ? e.paymentDate : null, affordable: false, shortfall: 0, late: false, requiresContact: false, reason: '',
        fundingIncomeSourceId, fundingIncomeSourceIds, fundingMonth, schedulePinned: pinned, planPinnedDate: pinDate,
        scheduleReviewPending: false, extraRemainder,
      };
      if (row.paid) {
        Object.assign(row, { affordable: true, scheduledDate: e.paymentDate, reason: REASON.paid });
        out.push(row);
        return;
      }
      if (hasPart) {
        const part = F.plannedPaymentPart(doc, e);
        if (part) {
          const pPin = pinned ? pins.get(part.id) : undefined;
          const pReq = pinned && F.validDate(pPin) ? pPin : part.date;
          if (pReq <= horizon) {
            out.push(Object.assign({}, row, {
              eventId: part.id, plannedPartOf: e.id, amount: part.amount, originalAmount: part.amount, remainingAmount: part.amount,
              paidAmount: 0, partial: false, requestedDate: pReq, earliestDate: pReq < sDate ? sDate : pReq,
              deadline: part.date < deadline ? part.date : deadline, timing: 'exact', timingLabel: 'Gepland deelbedrag',
              planPinnedDate: pinned && F.validDate(pPin) ? pPin : null,
            }));
          }
          row.amount -= part.amount;
          if (row.amount <= 0 || requested > horizon) return;
        }
      }
      out.push(row);
    };
    // Per row (by position): its occurrence and the previous run's row it repeats (or -1).
    const rowEvent = [];
    const rowLink = [];
    const linkedRow = base ? new Array(base.rowEvent.length).fill(null) : [];
    // Occurrences that give no row: the same for every document of the chain.
    const noRows = base ? base.noRows : new WeakSet();
    let at = 0;
    const take = (e, j) => {
      const row = copyRow(base.pristine[j]);
      rows.push(row); rowEvent.push(e); rowLink.push(j);
      linkedRow[j] = row;
    };
    // Every occurrence's rows, taken over from the previous run where it can vouch for them.
    const collectRows = () => {
      for (const e of events.values()) {
        if (base) {
          // The occurrences mostly come in the previous run's order; another order is looked up.
          // The rows of an occurrence this run holds as another object (its month was patched) are
          // never taken, so the order goes on after them.
          while (at < base.rowEvent.length && events.get(base.rowEvent[at].id) !== base.rowEvent[at]) at += 1;
          if (at < base.rowEvent.length && base.rowEvent[at] === e) {
            while (at < base.rowEvent.length && base.rowEvent[at] === e) take(e, at++);
            continue;
          }
          if (noRows.has(e)) continue;
          // Only an occurrence of the previous run has rows there.
          const js = base.events.get(e.id) === e ? base.rowsOfEvent().get(e) : null;
          if (js) { for (const j of js) take(e, j); continue; }
        }
        const first = rows.length;
        rowsOf(e, rows);
        if (rows.length === first) noRows.add(e);
        for (let k = first; k < rows.length; k += 1) { rowEvent.push(e); rowLink.push(-1); }
      }
    };
    collectRows();
    const trace = traceable && !rows.some((r) => r.extraRemainder && !r.paid) ? {} : null;
    if (!trace) base = null;
    const rowPristine = trace ? rows.map((r, k) => (rowLink[k] >= 0 ? base.pristine[rowLink[k]] : copyRow(r))) : null;
    let posOf = null;
    const linkOf = (r) => {
      if (!posOf) { posOf = new Map(); for (let k = 0; k < rows.length; k += 1) posOf.set(rows[k], k); }
      const k = posOf.get(r);
      return k === undefined ? -1 : rowLink[k];
    };
    const traceStore = trace ? F.remember(doc, TRACES, () => new Map()) : null;
    // The sorts below order rows by fields the loop never changes. Where every row this run took
    // over from the previous run keeps that run's order of rows, the previous run's sorted order
    // holds for them, so only the rows it did not have are sorted and then merged in.
    let oldPos = null;
    if (base && base.orders) {
      oldPos = new Int32Array(base.rowEvent.length).fill(-1);
      let last = -1;
      for (let k = 0; k < rowLink.length && oldPos; k += 1) {
        const j = rowLink[k];
        if (j < 0) continue;
        if (j <= last) oldPos = null; else { oldPos[j] = k; last = j; }
      }
    }
    // The positions `ks` (ascending) of rows, in the stable order of `before`; `old` is the
    // previous run's order of the positions it sorted the same way, or null.
    const sortedPositions = (ks, before, old) => {
      const byKeys = (x, y) => before(rows[x], rows[y]) || x - y;
      if (!oldPos || !old) return ks.slice().sort(byKeys);
      const fresh = ks.filter((k) => rowLink[k] < 0).sort(byKeys);
      const out = new Int32Array(ks.length);
      let n = 0; let f = 0;
      for (let x = 0; x < old.length; x += 1) {
        const k = oldPos[old[x]];
        if (k < 0) continue;
        while (f < fresh.length && byKeys(fresh[f], k) < 0) out[n++] = fresh[f++];
        out[n++] = k;
      }
      while (f < fresh.length) out[n++] = fresh[f++];
      return out;
    };

    // ---- capacity for extra remainders (one level deep)
    // What the extra remainders may take per day: the least free money from then on in a run
    // without them.
    const capacityForRemainders = () => {
      const second = run(F, doc, settings, snap, asOf, Object.assign({}, opts, { skipUnpaidExtraRemainders: true }));
      const remainderCapacity = new Map();
      const monthLimit = new Map();
      let running = Infinity;
      for (let i = second.months.length - 1; i >= 0; i -= 1) {
        const mm = second.months[i];
        running = Math.min(running, mm.hasShortfall ? 0 : pos(mm.safeExtra));
        monthLimit.set(mm.month, running);
      }
      running = Infinity;
      for (let i = second.days.length - 1; i >= 0; i -= 1) {
        const d = second.days[i];
        const own = F.livingFundedByDate(second, d.date) ? pos(d.free) : 0;
        const lim = monthLimit.has(d.date.slice(0, 7)) ? monthLimit.get(d.date.slice(0, 7)) : 0;
        running = Math.min(running, own, lim);
        remainderCapacity.set(d.date, running);
      }
      return remainderCapacity;
    };
    const remainderCapacity = rows.some((r) => r.extraRemainder && !r.paid) ? capacityForRemainders() : null;

    // ---- state
    const budgetComplete = F.cents(settings.livingBudget, true) && F.cents(settings.buffer, true);
    const M = budgetComplete ? settings.buffer + (livingExplicit ? 0 : settings.livingBudget) : 0;
    const accrual = (date) => {
      const n = F.daysInMonth(date.slice(0, 7));
      const d = +date.slice(8);
      return Math.floor(M * d / n) - Math.floor(M * (d - 1) / n);
    };
    const principal = new Map();
    for (const [id, debt] of debts) principal.set(id, pos((Number(debt.balance) || 0) - (facts.capturedRepaid.get(id) || 0)));
    const byId = new Map();
    for (const r of rows) byId.set(r.eventId, r);
    const anyPlannedPart = rows.some((r) => typeof r.eventId === 'string' && r.eventId.startsWith('planned:'));
    const pending = rows.filter((r) => !r.paid);
    const capturedOf = (id) => paymentsOf(id).filter(captured);
    const holds = new Map();
    // Every key that held money in this run (and in the runs it took days over from).
    const heldIds = new Set(base ? base.heldIds : []);
    // Every change of a hold goes through setHold: the sums below are kept per version of the
    // holds, and the order of the holds per version of their keys.
    let holdsVersion = 0;
    let holdKeysVersion = 0;
    const setHold = (id, v) => {
      const had = holds.has(id);
      if (had && holds.get(id) === v) return;
      if (!had) { holdKeysVersion += 1; heldIds.add(id); }
      holdsVersion += 1;
      holds.set(id, v);
    };
    // The bills that hold money now, in the order of the holds.
    const heldBills = () => {
      const out = [];
      for (const [eventId, amount] of holds) if (amount > 0) out.push({ eventId, amount });
      return out;
    };
    for (const [id, amount] of earmarks) {
      const e = events.get(id);
      if (e && e.paused) continue;
      let h = amount;
      const cap = capturedOf(id);
      if (cap.some((p) => p.partial !== true)) h = 0;
      else if (cap.length && e) h = Math.min(h, e.remainingAmount);
      setHold(id, h);
    }
    const livingHold = snap.reservedLiving == null ? 0 : snap.reservedLiving;
    const st = { balance: snap.balance, rent: openingRent, unfunded: 0, livingFunded: 0 };
    const protectedLiving = () => Math.min(pos(st.balance), livingHold);
    const availableBalance = () => pos(st.balance - protectedLiving());
    const holdOf = (id) => holds.get(id) || 0;
    const prio = (id) => { const r = byId.get(id); return r ? r.priority : NO_ROW_PRIORITY; };
    // The holds in the order in which the balance refills them (priority, then id; the rent hold
    // as "null" at its priority), sorted again only when a hold is added.
    let orderOf = -1;
    let order = null;
    const holdOrder = () => {
      if (orderOf !== holdKeysVersion) {
        const entries = [...holds.keys()].map((id) => ({ id, p: prio(id), row: byId.has(id) }));
        entries.push({ id: null, p: RENT_PRIORITY, row: false });
        entries.sort((a, b) => a.p - b.p || cmp(a.id == null ? 'null' : a.id, b.id == null ? 'null' : b.id));
        order = entries;
        orderOf = holdKeysVersion;
      }
      return order;
    };
    // Sums of the holds for one version: the total, the holds without a row, and the holds of rows
    // by priority (an index per priority number with running totals).
    let sumsOf = -1;
    let sums = null;
    const holdSums = () => {
      if (sumsOf !== holdsVersion) {
        let total = 0; let noRow = 0; let maxP = 0;
        for (const [id, v] of holds) { total += v; const r = byId.get(id); if (!r) noRow += v; else if (r.priority > maxP) maxP = r.priority; }
        const byPrio = new Array(maxP + 2).fill(0);
        for (const [id, v] of holds) { const r = byId.get(id); if (r) byPrio[r.priority + 1] += v; }
        for (let i = 1; i < byPrio.length; i += 1) byPrio[i] += byPrio[i - 1];
        sums = { total, noRow, byPrio };
        sumsOf = holdsVersion;
      }
      return sums;
    };
    // Holds of rows with a priority number up to p (byPrio[i] sums the priorities below i).
    const rowHoldsUpTo = (p) => { const b = holdSums().byPrio; return b[Math.max(0, Math.min(b.length - 1, Math.floor(p) + 1))]; };
    const holdsTotal = () => holdSums().total;
    const holdsUpTo = (p) => rowHoldsUpTo(p) + (NO_ROW_PRIORITY <= p ? holdSums().noRow : 0) + (RENT_PRIORITY <= p ? st.rent : 0);
    // The holds a row must leave alone: those of rows up to its priority and those without a row,
    // except its own and its bill's.
    const billReserve = (row, upTo) => {
      let s = upTo == null ? holdsTotal() : holdSums().noRow + rowHoldsUpTo(upTo);
      if (row) {
        for (const id of row.plannedPartOf && row.plannedPartOf !== row.eventId ? [row.eventId, row.plannedPartOf] : [row.eventId]) {
          if (!holds.has(id)) continue;
          const r = byId.get(id);
          if (upTo == null || !r || r.priority <= upTo) s -= holds.get(id);
        }
      }
      return s;
    };
    const reconcile = () => {
      let left = availableBalance();
      for (const en of holdOrder()) {
        const cur = en.id == null ? st.rent : holds.get(en.id);
        const keep = Math.min(cur, left);
        left -= keep;
        if (en.id == null) st.rent = keep; else setHold(en.id, keep);
      }
    };
    const incomeDays = incomes.map((i) => i.date);
    const nextIncomeAfter = (day) => {
      let lo = 0; let hi = incomeDays.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (incomeDays[mid] > day) hi = mid; else lo = mid + 1; }
      return lo < incomeDays.length ? incomeDays[lo] : null;
    };
    const stopFor = (day, next) => (next ? shiftDay(next, -1) : shiftDay(day, 14));
    const isLiving = (r) => r.type === 'living';
    const isRent = (r) => r.paymentClass === 'rent';
    // Rows still open and requested up to the next income (or 14 days on), kept apart for living
    // money, rent and the rest: rows join as the reach moves on and leave once they are paid, so
    // the measures below never scan the whole horizon for every ready row.
    let wLiving = [];
    let wRent = [];
    let wOther = [];
    const accrualSums = new Map();
    // accrualPrefix[i]: what accrues on the days of the list after the first, up to day i.
    let accrualPrefix = null;
    const accrualBetween = (day, stop) => {
      const a = dayIndex.get(day);
      const b = dayIndex.get(stop);
      if (a !== undefined && b !== undefined) {
        if (!accrualPrefix) {
          accrualPrefix = new Array(n);
          accrualPrefix[0] = 0;
          for (let k = 1; k < n; k += 1) accrualPrefix[k] = accrualPrefix[k - 1] + accrual(dayList[k]);
        }
        return b > a ? accrualPrefix[b] - accrualPrefix[a] : 0;
      }
      const key = day + stop;
      let s = accrualSums.get(key);
      if (s === undefined) {
        s = 0;
        for (let d = addDays(F, day, 1); d <= stop; d = addDays(F, d, 1)) s += accrual(d);
        accrualSums.set(key, s);
      }
      return s;
    };
    const livingUntil = (day, next, full) => {
      if (!budgetComplete) return 0;
      const stop = stopFor(day, next);
      let s = accrualBetween(day, stop);
      if (livingExplicit) {
        for (const r of (full ? pending : wLiving)) {
          if (!isLiving(r) || (r.scheduledDate && r.scheduledDate <= day)) continue;
          if (r.requestedDate > day && r.requestedDate <= stop) s += full ? r.amount : pos(r.amount - holdOf(r.eventId));
        }
      }
      return s;
    };
    const livingProtection = (day, next) => {
      let s = st.unfunded + livingUntil(day, next);
      for (const r of wLiving) if (!r.scheduledDate && r.requestedDate <= day) s += pos(r.amount - holdOf(r.eventId));
      return s;
    };
    const protectedRent = (day, next, livingProt) => {
      const stop = next ? shiftDay(next, -1) : horizon;
      let total = 0; let own = 0; let any = false;
      for (const r of wRent) {
        if (r.scheduledDate || r.requestedDate > stop) continue;
        any = true; total += r.amount; own += holdOf(r.eventId);
      }
      if (!any) return 0;
      const need = pos(Math.max(st.rent, total) - own);
      return Math.min(need, pos(availableBalance() - rowHoldsUpTo(19) - livingProt));
    };
    // The higher commitments of every priority at once: what the rows that count still lack, summed
    // per priority number with running totals. Valid until the next row is paid.
    // One buffer serves every call: the sums of a call are read until the next call only.
    const byPrio = new Float64Array(MAX_PRIORITY + 2);
    const commitmentSums = (day, next) => {
      const stop = next ? shiftDay(next, -1) : horizon;
      byPrio.fill(0);
      for (const r of wOther) {
        if (r.scheduledDate || r.extraRemainder || r.requestedDate > stop) continue;
        let a = r.amount;
        if (r.debtId != null && principal.has(r.debtId)) a = Math.min(a, principal.get(r.debtId));
        byPrio[Math.min(MAX_PRIORITY, r.priority) + 1] += pos(a - holdOf(r.eventId));
      }
      for (let i = 1; i < byPrio.length; i += 1) byPrio[i] += byPrio[i - 1];
      return byPrio;
    };
    // What the rows of a lower priority number lack (byPrio[i] sums the priorities below i).
    const commitmentsBelow = (byPrio, priority) => byPrio[Math.max(0, Math.min(MAX_PRIORITY + 1, priority))];
    const higherCommitments = (row, day, next, fullyDesignated) => {
      const stop = next ? shiftDay(next, -1) : horizon;
      let s = 0;
      const avail = availableBalance();
      for (const r of wOther) {
        if (r === row || r.scheduledDate || r.extraRemainder || r.requestedDate > stop || !(r.priority < row.priority)) continue;
        let a = r.amount;
        if (r.debtId != null && principal.has(r.debtId)) a = Math.min(a, principal.get(r.debtId));
        if (fullyDesignated && a > avail) continue;
        s += pos(a - holdOf(r.eventId));
      }
      return s;
    };
    const limitLowerBillReserves = (livingProt, rentProt) => {
      const low = rowHoldsUpTo(19);
      let left = pos(availableBalance() - livingProt - low - st.rent - rentProt);
      for (const en of holdOrder()) {
        if (en.id == null || (en.row && en.p <= 19)) continue;
        const keep = Math.min(holds.get(en.id), left);
        left -= keep;
        setHold(en.id, keep);
      }
    };
    const observed = new Map();
    let observedVersion = 0;
    // What of each bill's own earmark no opening income has claimed yet.
    const ownEarmark = new Map([...holds].filter(([id]) => earmarks.has(id)));
    // The designated rows per funding month, in row order: every income looks only at its month.
    const pendingByFundingMonth = new Map();
    for (const r of pending) {
      if (r.fundingMonth == null) continue;
      if (!pendingByFundingMonth.has(r.fundingMonth)) pendingByFundingMonth.set(r.fundingMonth, []);
      pendingByFundingMonth.get(r.fundingMonth).push(r);
    }
    const designate = (income, opening) => {
      const src = income.sourceId;
      const targets = (pendingByFundingMonth.get(income.logicalMonth) || []).filter((r) => !r.scheduledDate
        && (r.fundingIncomeSourceId === src || list(r.fundingIncomeSourceIds).includes(src)));
      if (!targets.length) return;
      targets.sort((a, b) => {
        const ta = a.fundingIncomeSourceIds ? 1 : 0; const tb = b.fundingIncomeSourceIds ? 1 : 0;
        return ta - tb || a.priority - b.priority || cmp(a.deadline, b.deadline) || cmp(a.eventId, b.eventId);
      });
      let credit = income.amount;
      if (!targets.some((t) => t.fundingIncomeSourceIds)) for (const t of targets) credit -= holdOf(t.eventId);
      credit = pos(credit);
      for (const t of targets) {
        if (opening && t.fundingIncomeSourceIds && ownEarmark.has(t.eventId)) {
          // The user's own earmark may be split over both incomes: each attributes only what the
          // other has not yet claimed, so the same money is never counted twice.
          const take = Math.min(credit, ownEarmark.get(t.eventId));
          ownEarmark.set(t.eventId, ownEarmark.get(t.eventId) - take);
          credit -= take;
        }
        const lacks = pos(t.amount - holdOf(t.eventId));
        const room = pos(availableBalance() - st.rent - holdsTotal());
        const add = Math.min(lacks, credit, room);
        if (add > 0) { setHold(t.eventId, holdOf(t.eventId) + add); credit -= add; }
        if (income.date <= asOf) { observed.set(t.eventId, holdOf(t.eventId)); observedVersion += 1; }
      }
    };

    // ---- opening designation
    for (const inc of openingIncomes) designate(inc, true);
    const openingReservedBills = heldBills();
    const opening = trace || base ? {
      openingRent, rentRemainder, rentIds: [...rentIds], livingHold, budgetComplete, M, livingExplicit, incomes,
      holds: [...holds].flat(), observed: [...observed].flat(), principal: [...principal.values()],
    } : null;

    // ---- day loop
    const incomesByDate = new Map();
    for (const i of incomes) { if (i.date < sDate) continue; if (!incomesByDate.has(i.date)) incomesByDate.set(i.date, []); incomesByDate.get(i.date).push(i); }
    const outByDate = new Map();
    for (const a of actuals) { if (a.type === 'income') continue; if (!outByDate.has(a.date)) outByDate.set(a.date, []); outByDate.get(a.date).push(a); }
    let dayList = base ? base.dayList : null;
    let dayIndex = base ? base.dayIndex : null;
    if (!dayList) {
      dayList = [];
      for (let day = sDate; day <= horizon; day = addDays(F, day, 1)) dayList.push(day);
      dayIndex = new Map(dayList.map((d, i) => [d, i]));
    }
    const n = dayList.length;
    // The day k days from `date`, read from the list where both lie on it (the loop asks for the
    // day before the next income and the day two weeks on for every day).
    const shiftDay = (date, k) => {
      const i = dayIndex.get(date);
      const j = i === undefined ? -1 : i + k;
      return j >= 0 && j < n ? dayList[j] : addDays(F, date, k);
    };
    const days = [];
    const monthsOut = [];
    let firstLivingShortfallDate = null;
    let forecastDay = null;
    let remainderTaken = 0;
    let resumed = null;
    const readyList = [];
    // The ready order never changes, so the rows are sorted once (stable, like the daily sort
    // of the ready rows in row order); rows join the ready rows on their earliest day, in that
    // order, and leave once they are paid. Dates compare as text (their order is the same).
    const plainDates = pending.every((r) => isDate(r.deadline));
    const byDate = plainDates ? (a, b) => (a < b ? -1 : a > b ? 1 : 0) : cmp;
    // The ranks of the previous run hold while they name every row (their order is the collator's).
    const nameRank = base && base.nameRank && rows.every((r) => base.nameRank.has(r.name)) ? base.nameRank : collationRanks(rows.map((r) => r.name));
    const pendingAt = [];
    for (let k = 0; k < rows.length; k += 1) if (!rows[k].paid) pendingAt.push(k);
    const old = oldPos ? base.orders : null;
    const orders = {
      plainDates,
      ready: sortedPositions(pendingAt, (a, b) => a.priority - b.priority || byDate(a.deadline, b.deadline) || nameRank.get(a.name) - nameRank.get(b.name),
        old && old.plainDates === plainDates ? old.ready : null),
      earliest: sortedPositions(pendingAt, (a, b) => (a.earliestDate < b.earliestDate ? -1 : a.earliestDate > b.earliestDate ? 1 : 0), old && old.earliest),
      requested: sortedPositions(pendingAt, (a, b) => (a.requestedDate < b.requestedDate ? -1 : a.requestedDate > b.requestedDate ? 1 : 0), old && old.requested),
      shown: null,
    };
    const rowsAt = (ks) => { const out = new Array(ks.length); for (let x = 0; x < ks.length; x += 1) out[x] = rows[ks[x]]; return out; };
    const inOrder = rowsAt(orders.ready);
    const rankOf = new Map();
    for (let i = 0; i < inOrder.length; i += 1) rankOf.set(inOrder[i], i);
    const rank = { get: (r) => rankOf.get(r) };
    const byEarliest = rowsAt(orders.earliest);
    const byRequested = rowsAt(orders.requested);
    let nextEarliest = 0;
    let nextRequested = 0;
    let eligible = [];
    // Rows only leave the open lists when the loop schedules them; until then the lists stand.
    let scheduledSince = true;
    let monthIncome = 0; let monthScheduled = 0; let monthActual = 0; let monthLiving = 0;
    const reachOf = (day, next) => {
      if (!next) return horizon;
      const before = shiftDay(next, -1);
      const fortnight = shiftDay(day, 14);
      return before > fortnight ? before : fortnight;
    };
    // What a traced run keeps for the next run: the state at the start of every day, when each
    // row's shortfall changed, and the keys that ever held money.
    const cps = trace ? new Array(n) : null;
    const sfLog = trace ? new Map() : null;
    const noteShortfall = (r, v, i) => {
      if (r.shortfall === v) return;
      r.shortfall = v;
      if (resumed) resumed.touched.push(r);
      if (sfLog) { const log = sfLog.get(r); if (log) log.push(i, v); else sfLog.set(r, [i, v]); }
    };
    const nextRentOf = (m) => {
      const proj = projections.get(F.shiftMonth(m, 1));
      if (!proj || !rentSource) return 0;
      const ne = proj.events.find((e) => e.type === 'expense' && e.sourceId === rentSource && !e.paid && !e.paused);
      return ne ? (ne.plannedAmount != null ? ne.plannedAmount : ne.amount) : 0;
    };
    const monthlyExtraOf = (m) => {
      const mproj = projections.get(m);
      return budgetComplete && mproj ? pos(mproj.available - M) : 0;
    };
    // The first day on which an income of each logical month arrives.
    const firstIncomeDays = () => {
      const out = new Map();
      for (const inc of incomes) {
        const k = dayIndex.get(inc.date);
        if (k !== undefined && !(out.get(inc.logicalMonth) <= k)) out.set(inc.logicalMonth, k);
      }
      return out;
    };

    const dayStep = (i) => {
      const day = dayList[i];
      if (cps) cps[i] = checkpoint();
      const next = nextIncomeAfter(day);
      const prune = scheduledSince;
      scheduledSince = false;
      const open = (r) => !r.scheduledDate;
      if (prune) {
        wLiving = wLiving.filter(open);
        wRent = wRent.filter(open);
        wOther = wOther.filter(open);
        eligible = eligible.filter(open);
      }
      const reach = reachOf(day, next);
      while (nextRequested < byRequested.length && byRequested[nextRequested].requestedDate <= reach) {
        const r = byRequested[nextRequested];
        nextRequested += 1;
        if (r.scheduledDate) continue;
        (isLiving(r) ? wLiving : isRent(r) ? wRent : wOther).push(r);
      }
      if (nextEarliest < byEarliest.length && byEarliest[nextEarliest].earliestDate <= day) {
        const joining = [];
        while (nextEarliest < byEarliest.length && byEarliest[nextEarliest].earliestDate <= day) {
          const r = byEarliest[nextEarliest];
          nextEarliest += 1;
          if (!r.scheduledDate) joining.push(r);
        }
        joining.sort((a, b) => rank.get(a) - rank.get(b));
        const merged = [];
        let x = 0; let y = 0;
        while (x < eligible.length || y < joining.length) {
          if (y >= joining.length || (x < eligible.length && rank.get(eligible[x]) < rank.get(joining[y]))) merged.push(eligible[x++]);
          else merged.push(joining[y++]);
        }
        eligible = merged;
      }
      if (day.endsWith('-01') || i === 0) { monthIncome = 0; monthScheduled = 0; monthActual = 0; monthLiving = 0; }
      let expectedIncome = 0; let actualIncome = 0; let actualOutflow = 0; let scheduledOutflow = 0;
      const todays = incomesByDate.get(day) || [];
      for (const inc of todays.filter((x) => x.actual).concat(todays.filter((x) => !x.actual))) {
        st.balance += inc.amount;
        if (inc.actual) actualIncome += inc.amount; else expectedIncome += inc.amount;
        designate(inc, false);
      }
      for (const a of outByDate.get(day) || []) {
        st.balance -= a.amount;
        actualOutflow += a.amount;
        if (a.debtId != null && principal.has(a.debtId) && a.date >= baseline) principal.set(a.debtId, pos(principal.get(a.debtId) - a.amount));
        if (rentIds.has(a.eventId)) st.rent = pos(st.rent - a.amount);
        if (holds.has(a.eventId)) setHold(a.eventId, a.payment.partial === true ? pos(holdOf(a.eventId) - a.amount) : 0);
      }
      reconcile();
      if (i > 0 && budgetComplete) st.unfunded += accrual(day);
      readyList.length = 0;
      for (const r of eligible) {
        if (r.scheduledDate) continue;
        if (r.schedulePinned && r.planPinnedDate !== day) continue;
        readyList.push(r);
      }
      let livingFundedToday = 0;
      if (st.unfunded > 0) {
        let readyLiving = 0;
        for (const r of readyList) if (isLiving(r)) readyLiving += r.amount;
        const fund = Math.min(st.unfunded, pos(availableBalance() - holdsUpTo(9) - readyLiving));
        st.unfunded -= fund;
        st.balance -= fund;
        st.livingFunded += fund;
        livingFundedToday = fund;
      }
      // Protections and commitments only change when a row is paid, so the rows that wait share them.
      let memo = null;
      const measures = () => {
        if (!memo) {
          const livingProt = livingProtection(day, next);
          memo = { livingProt, rentProt: protectedRent(day, next, livingProt), commitments: null };
        }
        return memo;
      };
      for (const r of readyList) {
        let amount = r.amount;
        if (r.debtId != null && principal.has(r.debtId)) {
          amount = Math.min(amount, principal.get(r.debtId));
          if (amount === 0) {
            Object.assign(r, { amount: 0, scheduledDate: day, affordable: true, reason: REASON.covered });
            memo = null; scheduledSince = true;
            if (resumed) resumed.touched.push(r);
            continue;
          }
        }
        if (r.extraRemainder) {
          const cap = remainderCapacity ? remainderCapacity.get(day) || 0 : 0;
          if (amount > cap - remainderTaken) continue;
        }
        // A row that waits with its shortfall already noted learns nothing from its measures when
        // it cannot fit even before any of them is taken off.
        if (r.shortfall && r.earliestDate !== day) {
          let bound = availableBalance();
          if (r.fundingIncomeSourceId != null) bound = Math.min(bound, holdOf(r.eventId) + (r.plannedPartOf ? holdOf(r.plannedPartOf) : 0));
          if (bound < amount) continue;
        }
        const m = measures();
        const livingProt = isLiving(r) ? 0 : m.livingProt;
        const rentProt = isLiving(r) || isRent(r) ? 0 : m.rentProt;
        const designated = r.fundingIncomeSourceId != null;
        const ownHold = holdOf(r.eventId) + (r.plannedPartOf ? holdOf(r.plannedPartOf) : 0);
        const fully = designated && r.incomePlannedDate === day && holdOf(r.eventId) >= amount;
        const rentHold = isLiving(r) || isRent(r) ? 0 : Math.max(rentProt, r.priority >= RENT_PRIORITY ? st.rent : 0);
        let higher;
        if (fully) higher = higherCommitments(r, day, next, true);
        else {
          if (!m.commitments) m.commitments = commitmentSums(day, next);
          higher = commitmentsBelow(m.commitments, r.priority);
        }
        let avail = availableBalance() - billReserve(r, r.priority) - livingProt - rentHold - higher;
        if (designated) avail = Math.min(avail, ownHold);
        if (avail >= amount) {
          r.amount = amount;
          r.scheduledDate = day;
          memo = null;
          scheduledSince = true;
          if (resumed) resumed.touched.push(r);
          st.balance -= amount;
          scheduledOutflow += amount;
          if (r.debtId != null && principal.has(r.debtId)) principal.set(r.debtId, pos(principal.get(r.debtId) - amount));
          if (rentIds.has(r.eventId)) st.rent = pos(st.rent - amount);
          if (r.extraRemainder) remainderTaken += amount;
          let need = amount;
          const own = Math.min(holdOf(r.eventId), need);
          need -= own;
          if (r.plannedPartOf && need > 0) setHold(r.plannedPartOf, pos(holdOf(r.plannedPartOf) - need));
          const spare = holdOf(r.eventId) - own;
          const part = anyPlannedPart ? byId.get('planned:' + r.eventId) : undefined;
          if (spare > 0 && part && !part.scheduledDate) setHold(part.eventId, holdOf(part.eventId) + Math.min(spare, pos(part.amount - holdOf(part.eventId))));
          if (holds.has(r.eventId)) setHold(r.eventId, 0);
          reconcile();
        } else if (r.earliestDate === day || !r.shortfall) {
          noteShortfall(r, pos(amount - pos(avail)), i);
        }
      }
      const { livingProt, rentProt } = measures();
      limitLowerBillReserves(livingProt, rentProt);
      let unpaidLiving = 0;
      for (const r of wLiving) if (!r.scheduledDate && r.requestedDate <= day) unpaidLiving += pos(r.amount - holdOf(r.eventId));
      const untilNext = livingUntil(day, next);
      if (st.unfunded > 0 && firstLivingShortfallDate == null) firstLivingShortfallDate = day;
      const billTotal = holdsTotal();
      const rentNow = Math.max(rentProt, st.rent);
      const free = pos(availableBalance() - rentNow - billTotal - st.unfunded - untilNext - unpaidLiving);
      let remainingDebt = 0;
      for (const v of principal.values()) remainingDebt += v;
      const record = {
        date: day, income: expectedIncome + actualIncome, expectedIncome, actualIncome, actualOutflow, scheduledOutflow,
        balance: st.balance, remainingDebt, reservedRent: rentNow, reservedLiving: protectedLiving(),
        reservedBills: heldBills(),
        reservedBillsTotal: billTotal, livingReserved: untilNext, livingFunded: livingFundedToday, livingUnfunded: st.unfunded,
        livingUntilNextIncome: untilNext, free, nextIncomeDate: next,
      };
      days.push(record);
      monthIncome += record.income; monthScheduled += scheduledOutflow; monthActual += actualOutflow; monthLiving += livingFundedToday;
      if (day === asOf) forecastDay = record;
      const m = day.slice(0, 7);
      if (+day.slice(8) === F.daysInMonth(m)) {
        const nextRent = nextRentOf(m);
        let unpaidRequired = 0; let uncovered = 0;
        // Every open row requested by today is inside the reach of today.
        for (const w of [wLiving, wRent, wOther]) {
          for (const r of w) {
            if (r.scheduledDate || r.extraRemainder || r.requestedDate > day) continue;
            unpaidRequired += r.amount;
            uncovered += pos(r.amount - holdOf(r.eventId));
          }
        }
        const requiredReserve = protectedLiving() + Math.max(rentNow, nextRent) + billTotal + st.unfunded + untilNext + uncovered;
        const hasShortfall = st.unfunded > 0 || unpaidRequired > 0 || st.balance < 0;
        monthsOut.push({
          month: m, safeExtra: budgetComplete ? pos(st.balance - requiredReserve) : 0,
          monthlyExtra: monthlyExtraOf(m), closingBalance: st.balance, requiredReserve,
          reservedLiving: protectedLiving(), nextRentReserve: nextRent, reservedBillsTotal: billTotal, livingReserve: untilNext,
          livingUnfunded: st.unfunded, unpaidRequired, hasShortfall, income: monthIncome, scheduledOutflow: monthScheduled,
          actualOutflow: monthActual, livingFunded: monthLiving,
        });
      }
    };

    // ---- resuming the run of the document this one grew from
    // A document the payoff planner made from its previous one by appending repayments differs
    // from it in a few rows and registrations only. The previous run vouches for every day before
    // the first day on which any of them can count (a row joins the reach of a day, an income
    // designates money to it, a registration is dated); from there the loop runs again until its
    // state and every row it touched are what the previous run had, and no changed row is still
    // open, and then takes the previous run's days over up to the next such day or to the end.
    const flatMap = (map) => { const out = []; for (const [k, v] of map) out.push(k, v); return out; };
    const sameFlat = (map, flat) => {
      if (map.size * 2 !== flat.length) return false;
      let k = 0;
      for (const [id, v] of map) { if (flat[k] !== id || flat[k + 1] !== v) return false; k += 2; }
      return true;
    };
    const principalValues = () => [...principal.values()];
    let observedFlat = null;
    let observedAt = -1;
    const checkpoint = () => {
      if (observedAt !== observedVersion) { observedFlat = flatMap(observed); observedAt = observedVersion; }
      return { b: st.balance, r: st.rent, u: st.unfunded, lf: st.livingFunded, h: flatMap(holds), p: principalValues(), o: observedFlat, fl: firstLivingShortfallDate };
    };
    const stateEquals = (cp) => {
      if (st.balance !== cp.b || st.rent !== cp.r || st.unfunded !== cp.u || st.livingFunded !== cp.lf || firstLivingShortfallDate !== cp.fl) return false;
      if (!sameFlat(holds, cp.h) || !sameFlat(observed, cp.o)) return false;
      let k = 0;
      for (const v of principal.values()) if (v !== cp.p[k++]) return false;
      return true;
    };
    const restore = (cp) => {
      st.balance = cp.b; st.rent = cp.r; st.unfunded = cp.u; st.livingFunded = cp.lf;
      firstLivingShortfallDate = cp.fl;
      holds.clear();
      for (let k = 0; k < cp.h.length; k += 2) { holds.set(cp.h[k], cp.h[k + 1]); heldIds.add(cp.h[k]); }
      holdsVersion += 1; holdKeysVersion += 1;
      observed.clear();
      for (let k = 0; k < cp.o.length; k += 2) observed.set(cp.o[k], cp.o[k + 1]);
      observedVersion += 1;
      let k = 0;
      for (const id of principal.keys()) principal.set(id, cp.p[k++]);
    };
    const copied = [];
    const schedOld = (j) => base.sched[j];
    const shortfallAsOf = (j, i) => {
      const log = base.sf[j];
      let v = 0;
      if (log) for (let k = 0; k < log.length && log[k] <= i; k += 2) v = log[k + 1];
      return v;
    };
    // The previous run's state of a linked row after day i, put on the new row.
    const takeOldState = (r, j, i) => {
      const s = schedOld(j);
      if (s >= 0 && s <= i) {
        r.scheduledDate = dayList[s];
        r.amount = base.amount[j];
        if (base.covered[j]) { r.affordable = true; r.reason = REASON.covered; }
      }
      r.shortfall = shortfallAsOf(j, i);
    };
    // A month record of the previous run at month end k: its figures hold, its sums are those of
    // this run's days of the month.
    const monthRecordOf = (old, k) => {
      const sums = { monthlyExtra: monthlyExtraOf(old.month), income: 0, scheduledOutflow: 0, actualOutflow: 0, livingFunded: 0 };
      for (let x = k; x >= 0 && dayList[x].slice(0, 7) === old.month; x -= 1) {
        const d = days[x];
        sums.income += d.income; sums.scheduledOutflow += d.scheduledOutflow; sums.actualOutflow += d.actualOutflow; sums.livingFunded += d.livingFunded;
      }
      for (const key of Object.keys(sums)) if (sums[key] !== old[key]) return Object.assign({}, old, sums);
      return old;
    };
    // Takes the previous run's days a..b (inclusive) over: their records, the rows they paid and
    // the shortfalls they noted.
    const copyDays = (a, b) => {
      if (a > b) return;
      copied.push(a, b);
      for (let k = a; k <= b; k += 1) {
        const rec = base.days[k];
        days.push(rec);
        if (dayList[k] === asOf) forecastDay = rec;
        const mi = base.monthAt.get(k);
        if (mi !== undefined) monthsOut.push(monthRecordOf(base.monthsOut[mi], k));
        for (const j of base.touchedOn(k)) { const r = linkedRow[j]; if (r) takeOldState(r, j, b); }
      }
    };
    // Continues the loop at day s with the previous run's state; the open lists are built again.
    const jumpTo = (s, last) => {
      copyDays(last + 1, s - 1);
      restore(base.cps[s]);
      wLiving = []; wRent = []; wOther = []; eligible = [];
      nextEarliest = 0; nextRequested = 0; scheduledSince = true;
      monthIncome = 0; monthScheduled = 0; monthActual = 0; monthLiving = 0;
      const month = dayList[s].slice(0, 7);
      for (let k = s - 1; k >= 0 && dayList[k].slice(0, 7) === month; k -= 1) {
        const d = days[k];
        monthIncome += d.income; monthScheduled += d.scheduledOutflow; monthActual += d.actualOutflow; monthLiving += d.livingFunded;
      }
      if (resumed) resumed.reset();
    };
    const spliceTail = (last) => {
      copyDays(last + 1, n - 1);
      if (firstLivingShortfallDate == null) firstLivingShortfallDate = base.firstLivingShortfallDate;
      observed.clear();
      for (let k = 0; k < base.observedFinal.length; k += 2) observed.set(base.observedFinal[k], base.observedFinal[k + 1]);
    };
    const sameActuals = (a, b) => {
      if (!a || !b) return !a && !b;
      if (a.length !== b.length) return false;
      for (let k = 0; k < a.length; k += 1) {
        const x = a[k]; const y = b[k];
        if (x.payment !== y.payment || x.amount !== y.amount || x.debtId !== y.debtId || x.eventId !== y.eventId || x.date !== y.date) return false;
      }
      return true;
    };
    const sameIncomes = (a, b) => a.length === b.length && a.every((x, k) => {
      const y = b[k];
      return x.date === y.date && x.amount === y.amount && x.name === y.name && x.eventId === y.eventId && x.sourceId === y.sourceId
        && x.logicalMonth === y.logicalMonth && x.estimated === y.estimated && x.actual === y.actual;
    });
    function resumePlan() {
      const o = base.opening;
      if (base.sDate !== sDate || base.horizon !== horizon || o.openingRent !== openingRent || o.rentRemainder !== rentRemainder
        || o.rentIds.length !== rentIds.size || o.rentIds.some((id) => !rentIds.has(id)) || o.livingHold !== livingHold
        || o.budgetComplete !== budgetComplete || o.M !== M || o.livingExplicit !== livingExplicit || !sameIncomes(o.incomes, incomes)
        || !sameFlat(holds, o.holds) || !sameFlat(observed, o.observed) || o.principal.some((v, k) => v !== opening.principal[k])) return null;
      // The days from which each changed row, registration and month end can count.
      const reach = base.reach;
      const windowStart = (date) => {
        let lo = 0; let hi = n;
        while (lo < hi) { const mid = (lo + hi) >> 1; if (reach[mid] >= date) hi = mid; else lo = mid + 1; }
        return lo;
      };
      const firstIncomeOf = base.firstIncomeOfMonth;
      const items = [];
      const startOf = (r) => {
        if (heldIds.has(r.eventId) || (r.plannedPartOf && heldIds.has(r.plannedPartOf))) return 0;
        let s = windowStart(r.requestedDate);
        if (r.fundingMonth != null && firstIncomeOf.has(r.fundingMonth)) s = Math.min(s, firstIncomeOf.get(r.fundingMonth));
        return s;
      };
      rows.forEach((r, k) => { if (rowLink[k] < 0 && !r.paid) items.push({ start: startOf(r), row: r, j: -1 }); });
      for (let j = 0; j < base.rowEvent.length; j += 1) {
        if (linkedRow[j] || base.paid[j]) continue;
        items.push({ start: startOf(base.pristine[j]), row: null, j });
      }
      const dates = new Set([...outByDate.keys(), ...base.outByDate.keys()]);
      for (const d of dates) {
        if (sameActuals(outByDate.get(d), base.outByDate.get(d))) continue;
        const k = dayIndex.get(d);
        if (k !== undefined) items.push({ start: k, day: k });
      }
      for (let mi = 0; mi < base.monthsOut.length; mi += 1) {
        const rec = base.monthsOut[mi];
        if (nextRentOf(rec.month) !== rec.nextRentReserve) items.push({ start: base.monthEnd[mi], day: base.monthEnd[mi] });
      }
      items.sort((a, b) => a.start - b.start);
      const start = items.length ? items[0].start : n;
      let pointer = 0;
      let open = [];
      const diverged = new Set();
      const finished = (it, i) => {
        if (it.day !== undefined) return it.day <= i;
        if (it.row) return it.row.paid || !!it.row.scheduledDate;
        const s = schedOld(it.j);
        return s >= 0 && s <= i;
      };
      const divergedAt = (r, j, i) => {
        const s = schedOld(j);
        const oldPaid = s >= 0 && s <= i;
        const ns = r.scheduledDate ? dayIndex.get(r.scheduledDate) : -1;
        if (oldPaid !== (ns >= 0)) return true;
        if (oldPaid && (ns !== s || r.amount !== base.amount[j] || (r.reason === REASON.covered ? 1 : 0) !== base.covered[j])) return true;
        return r.shortfall !== shortfallAsOf(j, i);
      };
      return {
        from: start,
        touched: [],
        reset() { diverged.clear(); this.touched.length = 0; },
        // After day i: which linked rows now differ from the previous run.
        settle(i) {
          const check = (r, j) => { if (divergedAt(r, j, i)) diverged.add(r); else diverged.delete(r); };
          for (const r of this.touched) { const j = linkOf(r); if (j >= 0) check(r, j); }
          this.touched.length = 0;
          for (const j of base.touchedOn(i)) { const r = linkedRow[j]; if (r) check(r, j); }
          while (pointer < items.length && items[pointer].start <= i) open.push(items[pointer++]);
          if (open.length) open = open.filter((it) => !finished(it, i));
        },
        converged(i) { return diverged.size === 0 && open.length === 0 && stateEquals(base.cps[i + 1]); },
        nextStart() { return pointer < items.length ? items[pointer].start : n; },
      };
    }

    // ---- the loop, from the first day the previous run of this document's parent cannot vouch for
    let from = 0;
    if (base) resumed = resumePlan();
    if (resumed) {
      from = resumed.from;
      if (from > 0) jumpTo(from, -1);
    }
    for (let i = from; i < n; i += 1) {
      dayStep(i);
      if (!resumed || i === n - 1) continue;
      resumed.settle(i);
      if (!resumed.converged(i)) continue;
      const s = resumed.nextStart(i);
      if (s >= n) { spliceTail(i); break; }
      jumpTo(s, i);
      i = s - 1;
    }

    // ---- what the next run of a document grown from this one can take over
    const keepTrace = () => {
      for (let k = 0; k < copied.length; k += 2) for (let d = copied[k]; d <= copied[k + 1]; d += 1) cps[d] = base.cps[d];
      const inCopied = (d) => { for (let k = 0; k < copied.length; k += 2) if (d >= copied[k] && d <= copied[k + 1]) return true; return false; };
      Object.assign(trace, {
        sDate, horizon, dayList, dayIndex, opening, cps, nameRank, orders, days, monthsOut, outByDate, heldIds, firstLivingShortfallDate, facts, events, actuals,
        observedFinal: flatMap(observed),
        reach: base ? base.reach : dayList.map((d) => reachOf(d, nextIncomeAfter(d))),
        firstIncomeOfMonth: base ? base.firstIncomeOfMonth : firstIncomeDays(),
        monthAt: new Map(), monthEnd: [], pristine: rowPristine, rowEvent, noRows,
        sched: new Int32Array(rows.length), amount: new Float64Array(rows.length), shortfall: new Float64Array(rows.length),
        covered: new Uint8Array(rows.length), paid: new Uint8Array(rows.length), sf: new Array(rows.length).fill(null),
      });
      let byEvent = null;
      trace.rowsOfEvent = () => {
        if (!byEvent) {
          byEvent = new Map();
          rowEvent.forEach((e, k) => { const b = byEvent.get(e); if (b) b.push(k); else byEvent.set(e, [k]); });
        }
        return byEvent;
      };
      monthsOut.forEach((mo, mi) => {
        const k = dayIndex.get(mo.month + '-' + String(F.daysInMonth(mo.month)).padStart(2, '0'));
        trace.monthAt.set(k, mi);
        trace.monthEnd.push(k);
      });
      for (let k = 0; k < rows.length; k += 1) {
        const r = rows[k];
        const j = rowLink[k];
        trace.paid[k] = r.paid ? 1 : 0;
        trace.sched[k] = !r.paid && r.scheduledDate ? dayIndex.get(r.scheduledDate) : -1;
        trace.amount[k] = r.amount;
        trace.shortfall[k] = r.shortfall;
        trace.covered[k] = r.reason === REASON.covered ? 1 : 0;
        let log = sfLog.get(r) || null;
        if (j >= 0 && base.sf[j] && copied.length) {
          const old = base.sf[j];
          const pairs = [];
          for (let x = 0; x < old.length; x += 2) if (inCopied(old[x])) pairs.push([old[x], old[x + 1]]);
          if (log) for (let x = 0; x < log.length; x += 2) pairs.push([log[x], log[x + 1]]);
          pairs.sort((x, y) => x[0] - y[0]);
          log = pairs.length ? pairs.flat() : null;
        }
        trace.sf[k] = log;
      }
      trace.touchedOn = touchedOnOf(trace);
      traceStore.set(traceKey, trace);
    };
    if (trace) keepTrace();

    // ---- verdicts
    // Each open row's verdict once the loop is done (a function of its own: it optimizes apart from the loop).
    const settleVerdicts = () => {
      let anyRequiredShort = false;
      for (const r of rows) {
        if (r.paid) continue;
        const living = isLiving(r);
        if (r.schedulePinned) {
          const paidOnPin = r.scheduledDate != null && r.scheduledDate === r.planPinnedDate;
          r.scheduledDate = r.planPinnedDate;
          r.scheduleReviewPending = true;
          r.affordable = paidOnPin;
          if (!paidOnPin) r.shortfall = Math.max(r.shortfall, r.amount);
        } else {
          r.affordable = r.scheduledDate != null;
          if (r.affordable) r.shortfall = 0; else r.shortfall = Math.max(r.shortfall, r.amount);
        }
        r.late = !r.extraRemainder && !living && r.scheduledDate != null && r.scheduledDate > r.deadline;
        r.requiresContact = !r.extraRemainder && !living && (r.scheduledDate == null || r.late) && !r.indicative;
        if (r.reason === REASON.covered) continue;
        if (r.schedulePinned && !r.affordable) r.reason = REASON.pinned;
        else if (r.scheduledDate == null) r.reason = r.extraRemainder ? REASON.extra : living ? REASON.living : REASON.unscheduled;
        else if (r.late) r.reason = r.indicative ? REASON.lateIndicative : REASON.late;
        else if (r.scheduledDate > r.requestedDate) r.reason = REASON.waiting;
        else r.reason = REASON.ok;
        if (!r.extraRemainder && (r.scheduledDate == null || r.late)) anyRequiredShort = true;
      }
      return anyRequiredShort;
    };
    const anyRequiredShort = settleVerdicts();
    const allAt = new Array(rows.length);
    for (let k = 0; k < rows.length; k += 1) allAt[k] = k;
    orders.shown = sortedPositions(allAt, (a, b) => (a.originalDate !== b.originalDate ? (a.originalDate < b.originalDate ? -1 : 1)
      : a.priority - b.priority || nameRank.get(a.name) - nameRank.get(b.name)), old && old.shown);
    const shownRows = rowsAt(orders.shown);
    for (let k = 0; k < rows.length; k += 1) rows[k] = shownRows[k];

    // ---- today's figures
    const todaysFigures = () => {
      let balanceNow = snap.balance;
      for (const a of actuals) if (a.date <= asOf) balanceNow += a.type === 'income' ? a.amount : -a.amount;
      let userRent = openingRent;
      for (const a of actuals) if (a.date <= asOf && rentIds.has(a.eventId)) userRent = pos(userRent - a.amount);
      const todayHolds = new Map(openingReservedBills.map((b) => [b.eventId, b.amount]));
      const dayHolds = forecastDay ? new Map(forecastDay.reservedBills.map((b) => [b.eventId, b.amount])) : new Map();
      for (const [id, v] of observed) todayHolds.set(id, dayHolds.has(id) ? dayHolds.get(id) : v);
      for (const id of [...todayHolds.keys()]) {
        const r = byId.get(id);
        const paidBy = paymentsOf(id).filter((p) => p.date <= asOf || captured(p));
        if (paidBy.some((p) => p.partial !== true) || (r && r.paid)) todayHolds.set(id, 0);
        else if (paidBy.length && r) todayHolds.set(id, Math.min(todayHolds.get(id), r.amount));
      }
      const declaredReservedBills = [...todayHolds].filter(([, v]) => v > 0).map(([eventId, amount]) => ({ eventId, amount }));
      const nextAfterNow = nextIncomeAfter(asOf);
      let livingNeeded = livingUntil(asOf, nextAfterNow, true);
      if (livingExplicit) for (const r of rows) if (!r.paid && isLiving(r) && r.requestedDate <= asOf) livingNeeded += r.amount;
      if (budgetComplete) for (let d = addDays(F, sDate, 1); d <= asOf; d = addDays(F, d, 1)) livingNeeded += accrual(d);
      const livingNow = Math.min(pos(balanceNow), livingHold);
      let left = pos(balanceNow) - livingNow;
      const entries = declaredReservedBills.map((b) => ({ id: b.eventId, amount: b.amount, p: prio(b.eventId), row: byId.get(b.eventId) }))
        .sort((a, b) => a.p - b.p || cmp(a.id, b.id));
      const reservedBillsNow = [];
      for (const en of entries) {
        if (!(en.row && isLiving(en.row))) continue;
        const take = Math.min(en.amount, left); left -= take; livingNeeded = pos(livingNeeded - take);
        if (take > 0) reservedBillsNow.push({ eventId: en.id, amount: take });
      }
      const livingSet = Math.min(livingNeeded, left); left -= livingSet;
      const rentNeed = Math.max(userRent, rentRemainder);
      let rentLeft = rentNeed;
      for (const en of entries) {
        if (!(en.row && isRent(en.row))) continue;
        const take = Math.min(en.amount, left, rentLeft); left -= take; rentLeft -= take;
        if (take > 0) reservedBillsNow.push({ eventId: en.id, amount: take });
      }
      const reservedRent = Math.min(rentLeft, left); left -= reservedRent;
      for (const en of entries) {
        if (en.row && (isLiving(en.row) || isRent(en.row))) continue;
        const take = Math.min(en.amount, left); left -= take;
        if (take > 0) reservedBillsNow.push({ eventId: en.id, amount: take });
      }
      const reservedBillsTotal = reservedBillsNow.reduce((s, b) => s + b.amount, 0);
      const afterHolds = pos(balanceNow) - livingNow - reservedRent - reservedBillsTotal;
      const freeNow = pos(afterHolds - livingNeeded);
      const livingGapNow = pos(livingNeeded - pos(afterHolds));
      return { balanceNow, userRent, declaredReservedBills, livingNow, reservedRent, reservedBillsNow, reservedBillsTotal, freeNow, livingGapNow };
    };
    const { balanceNow, userRent, declaredReservedBills, livingNow, reservedRent, reservedBillsNow, reservedBillsTotal, freeNow, livingGapNow } = todaysFigures();

    const startMonth = F.validMonth(opts.startMonth) ? opts.startMonth : F.validMonth(settings.planStart) ? settings.planStart : F.shiftMonth(asOf.slice(0, 7), 1);
    const startRecord = monthsOut.find((m) => m.month === startMonth);
    const nextIncome = incomes.find((i) => i.date > asOf) || null;
    return {
      known: true, asOf, snapshotDate: sDate, openingBalance: snap.balance, openingReservedRent: openingRent,
      openingReservedLiving: Math.min(snap.balance, livingHold), openingReservedBills, pausedInvoiceIds, balanceNow,
      reservedLiving: livingNow, reservedRent, reservedBills: reservedBillsNow, reservedBillsTotal,
      declaredReservedRent: userRent, declaredReservedBills, freeNow, livingGapNow, nextIncome,
      incomes, actuals, rows, days, months: monthsOut, safeExtra: startRecord ? startRecord.safeExtra : 0,
      hasShortfall: anyRequiredShort || firstLivingShortfallDate != null || balanceNow < 0, budgetComplete,
      firstLivingShortfallDate, requiresRefresh: asOf > sDate,
      currentCashKnown: !incomes.some((i) => !i.actual && i.date <= asOf), forecastDay,
      assumptions: ASSUMPTIONS_HEAD.concat([livingExplicit ? ASSUMPTION_EXPLICIT : ASSUMPTION_ACCRUAL], ASSUMPTIONS_TAIL),
    };
  }

  globalThis.Cashflow = Object.freeze({ project });
})();
