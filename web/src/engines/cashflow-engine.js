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
  const RENT_PRIORITY = 14;

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  const pos = (v) => (v > 0 ? v : 0);
  const whole = (v) => Number.isSafeInteger(v) && v >= 0;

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

  function run(F, doc, settings, snap, asOf, opts) {
    const months = Number.isInteger(opts.months) && opts.months >= 1 && opts.months <= 60 ? opts.months : 12;
    const lastMonth = F.shiftMonth(asOf.slice(0, 7), months);
    const horizon = lastMonth + '-' + String(F.daysInMonth(lastMonth)).padStart(2, '0');
    const sDate = snap.date;
    const sMonth = sDate.slice(0, 7);
    const baseline = doc.baselineDate;
    const payments = list(doc.payments).filter((p) => p && typeof p.eventId === 'string');
    const included = new Set(list(snap.includedPaymentIds));
    const captured = (p) => (typeof p.date === 'string' && p.date < sDate) || included.has(p.id);
    const rentMonth = F.validMonth(snap.rentMonth) ? snap.rentMonth : null;
    const rentSource = F.sourceRole(doc, 'rent');
    const debts = new Map(list(doc.debts).filter((d) => d && typeof d.id === 'string').map((d) => [d.id, d]));

    // ---- scanned months and their events
    const scan = [];
    const scanSet = new Set();
    const addMonth = (m) => { if (F.validMonth(m) && !scanSet.has(m)) { scanSet.add(m); scan.push(m); } };
    for (let m = sMonth; m <= F.shiftMonth(lastMonth, 1); m = F.shiftMonth(m, 1)) addMonth(m);
    const fullyPaidIds = new Set();
    for (const p of payments) if (p.partial !== true) fullyPaidIds.add(p.eventId);
    for (const inv of list(doc.invoices)) {
      if (inv && F.validDate(inv.dueDate) && inv.dueDate < sDate && !fullyPaidIds.has('invoice:' + inv.id)) addMonth(inv.dueDate.slice(0, 7));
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
    const partialPlan = new Map();
    for (const p of payments) if (p.partial === true && p.eventId.startsWith('manual:plan:')) partialPlan.set(p.eventId, p);
    for (const [id, p] of partialPlan) { const pr = F.paymentProgress(doc, id, p.eventPlannedAmount); if (!pr.settled) addMonth(logicalMonthOf(F, p)); }
    if (rentMonth) addMonth(rentMonth);

    const events = new Map();
    const projections = new Map();
    for (const m of scan) {
      const proj = F.month(doc, m);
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
    if (payments.some((p) => rentIds.has(p.eventId) && captured(p))) openingRent = Math.min(openingRent, rentRemainder);

    // ---- actuals and incomes
    const actuals = [];
    const recurringById = new Map();
    for (const r of list(doc.recurring)) if (r && !recurringById.has(r.id)) recurringById.set(r.id, r);
    for (const p of payments) {
      if (captured(p) || typeof p.date !== 'string' || p.date > horizon) continue;
      const e = events.get(p.eventId);
      const src = recurringById.get(p.sourceId);
      const type = p.eventType || (p.debtId != null ? 'debt' : e ? e.type : src ? src.kind : 'invoice');
      actuals.push({
        date: p.date, amount: Number(p.amount) || 0, type, eventId: p.eventId, debtId: p.debtId == null ? null : p.debtId,
        sourceId: p.sourceId == null ? null : p.sourceId, payment: p,
        name: p.eventName || (e && e.name) || (src && src.name) || 'Geregistreerde betaling',
      });
    }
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
    for (const p of payments) {
      if (!captured(p) || p.eventType !== 'income') continue;
      const e = events.get(p.eventId);
      openingIncomes.push({ date: p.date, amount: Number(p.amount) || 0, eventId: p.eventId, sourceId: p.sourceId, logicalMonth: (e ? e.date : p.date).slice(0, 7) });
    }
    for (const e of events.values()) {
      if (e.type !== 'income' || e.paused || e.paid) continue;
      const day = e.plannedDate || e.date;
      if (day <= sDate && day >= baseline) openingIncomes.push({ date: day, amount: e.amount, eventId: e.id, sourceId: e.sourceId, logicalMonth: e.date.slice(0, 7), expected: true });
    }

    // ---- rows
    const pins = pinMap(opts.schedulePins);
    const freeze = opts.freezeSchedule === true;
    const overrides = isObject(opts.minimumOverrides) ? opts.minimumOverrides : null;
    const earmarks = new Map(list(snap.reservedBills).map((b) => [b.eventId, b.amount]));
    const partIds = new Set(list(doc.dateOverrides).filter((o) => o && o.partAmount != null).map((o) => o.eventId));
    const fundingAvailable = new Set(list(settings.paymentFundingOverrides).filter((o) => o && o.mode === 'available').map((o) => o.eventId));
    const rules = list(settings.billFundingRules);
    const rows = [];
    const livingExplicit = [...events.values()].some((e) => e.type === 'living');
    for (const e of events.values()) {
      if (e.type === 'income' || e.paused) continue;
      const isPlan = e.id.startsWith('manual:plan:');
      const extraRemainder = isPlan && e.partial === true && !e.paid;
      if (extraRemainder && opts.skipUnpaidExtraRemainders) continue;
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
          if (!carry) continue;
          earliest = sDate;
        }
      }
      if (!e.paid && !hasPart && requested > horizon) continue;
      let amount = e.partial ? e.remainingAmount : e.plannedAmount != null ? e.plannedAmount : e.amount;
      if (!e.paid && isDebt && e.id.startsWith('debt:') && overrides && hasOwn(overrides, e.id)) {
        const v = overrides[e.id];
        if (!F.cents(v, true) || v > amount) throw new Error(MSG.term);
        if (v === 0) continue;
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
        rows.push(row);
        continue;
      }
      if (hasPart) {
        const part = F.plannedPaymentPart(doc, e);
        if (part) {
          const pPin = pinned ? pins.get(part.id) : undefined;
          const pReq = pinned && F.validDate(pPin) ? pPin : part.date;
          if (pReq <= horizon) {
            rows.push(Object.assign({}, row, {
              eventId: part.id, plannedPartOf: e.id, amount: part.amount, originalAmount: part.amount, remainingAmount: part.amount,
              paidAmount: 0, partial: false, requestedDate: pReq, earliestDate: pReq < sDate ? sDate : pReq,
              deadline: part.date < deadline ? part.date : deadline, timing: 'exact', timingLabel: 'Gepland deelbedrag',
              planPinnedDate: pinned && F.validDate(pPin) ? pPin : null,
            }));
          }
          row.amount -= part.amount;
          if (row.amount <= 0 || requested > horizon) continue;
        }
      }
      rows.push(row);
    }

    // ---- capacity for extra remainders (one level deep)
    let remainderCapacity = null;
    if (rows.some((r) => r.extraRemainder && !r.paid)) {
      const second = run(F, doc, settings, snap, asOf, Object.assign({}, opts, { skipUnpaidExtraRemainders: true }));
      remainderCapacity = new Map();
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
    }

    // ---- state
    const budgetComplete = F.cents(settings.livingBudget, true) && F.cents(settings.buffer, true);
    const M = budgetComplete ? settings.buffer + (livingExplicit ? 0 : settings.livingBudget) : 0;
    const accrual = (date) => {
      const n = F.daysInMonth(date.slice(0, 7));
      const d = +date.slice(8);
      return Math.floor(M * d / n) - Math.floor(M * (d - 1) / n);
    };
    const principal = new Map();
    const capturedRepaid = new Map();
    for (const p of payments) {
      if (p.debtId == null || !debts.has(p.debtId) || !captured(p) || typeof p.date !== 'string' || !(p.date >= baseline)) continue;
      capturedRepaid.set(p.debtId, (capturedRepaid.get(p.debtId) || 0) + (Number(p.amount) || 0));
    }
    for (const [id, debt] of debts) principal.set(id, pos((Number(debt.balance) || 0) - (capturedRepaid.get(id) || 0)));
    const byId = new Map(rows.map((r) => [r.eventId, r]));
    const pending = rows.filter((r) => !r.paid);
    const holds = new Map();
    for (const [id, amount] of earmarks) {
      const e = events.get(id);
      if (e && e.paused) continue;
      let h = amount;
      const cap = payments.filter((p) => p.eventId === id && captured(p));
      if (cap.some((p) => p.partial !== true)) h = 0;
      else if (cap.length && e) h = Math.min(h, e.remainingAmount);
      holds.set(id, h);
    }
    const livingHold = snap.reservedLiving == null ? 0 : snap.reservedLiving;
    const st = { balance: snap.balance, rent: openingRent, unfunded: 0, livingFunded: 0 };
    const protectedLiving = () => Math.min(pos(st.balance), livingHold);
    const availableBalance = () => pos(st.balance - protectedLiving());
    const holdOf = (id) => holds.get(id) || 0;
    const prio = (id) => { const r = byId.get(id); return r ? r.priority : NO_ROW_PRIORITY; };
    const holdsTotal = () => { let s = 0; for (const v of holds.values()) s += v; return s; };
    const holdsUpTo = (p) => { let s = 0; for (const [id, v] of holds) if (prio(id) <= p) s += v; return s + (RENT_PRIORITY <= p ? st.rent : 0); };
    const billReserve = (row, upTo) => {
      let s = 0;
      for (const [id, v] of holds) {
        if (row && (id === row.eventId || id === row.plannedPartOf)) continue;
        if (upTo != null && byId.has(id) && byId.get(id).priority > upTo) continue;
        s += v;
      }
      return s;
    };
    const reconcile = () => {
      const entries = [...holds.keys()].map((id) => ({ id, p: prio(id) }));
      entries.push({ id: null, p: RENT_PRIORITY });
      entries.sort((a, b) => a.p - b.p || cmp(a.id == null ? 'null' : a.id, b.id == null ? 'null' : b.id));
      let left = availableBalance();
      for (const en of entries) {
        const cur = en.id == null ? st.rent : holds.get(en.id);
        const keep = Math.min(cur, left);
        left -= keep;
        if (en.id == null) st.rent = keep; else holds.set(en.id, keep);
      }
    };
    const incomeDays = incomes.map((i) => i.date);
    const nextIncomeAfter = (day) => {
      let lo = 0; let hi = incomeDays.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (incomeDays[mid] > day) hi = mid; else lo = mid + 1; }
      return lo < incomeDays.length ? incomeDays[lo] : null;
    };
    const stopFor = (day, next) => (next ? addDays(F, next, -1) : addDays(F, day, 14));
    const isLiving = (r) => r.type === 'living';
    const isRent = (r) => r.paymentClass === 'rent';
    // Rows still open and requested up to the next income (or 14 days on): rebuilt once per day, so
    // the measures below never scan the whole horizon for every ready row.
    let window = pending;
    const accrualSums = new Map();
    const accrualBetween = (day, stop) => {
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
        for (const r of (full ? pending : window)) {
          if (!isLiving(r) || (r.scheduledDate && r.scheduledDate <= day)) continue;
          if (r.requestedDate > day && r.requestedDate <= stop) s += full ? r.amount : pos(r.amount - holdOf(r.eventId));
        }
      }
      return s;
    };
    const livingProtection = (day, next) => {
      let s = st.unfunded + livingUntil(day, next);
      for (const r of window) if (isLiving(r) && !r.scheduledDate && r.requestedDate <= day) s += pos(r.amount - holdOf(r.eventId));
      return s;
    };
    const protectedRent = (day, next, livingProt) => {
      const stop = next ? addDays(F, next, -1) : horizon;
      let total = 0; let own = 0; let any = false;
      for (const r of window) {
        if (!isRent(r) || r.scheduledDate || r.requestedDate > stop) continue;
        any = true; total += r.amount; own += holdOf(r.eventId);
      }
      if (!any) return 0;
      const need = pos(Math.max(st.rent, total) - own);
      let low = 0;
      for (const [id, v] of holds) if (prio(id) <= 19) low += v;
      return Math.min(need, pos(availableBalance() - low - livingProt));
    };
    // The window in priority order (stable, so the same as sorting the window itself), taken
    // from the open rows sorted once, instead of sorting every time a payment changes the sums.
    let openByPriority = pending.slice().sort((x, y) => x.priority - y.priority);
    let windowReach = null;
    let windowByPriority = null;
    // The higher commitments of every priority at once: the sorted priorities of the rows that
    // count, with running sums of what they still lack. Valid until the next row is paid.
    const commitmentSums = (day, next) => {
      const stop = next ? addDays(F, next, -1) : horizon;
      if (!windowByPriority) windowByPriority = openByPriority.filter((r) => r.requestedDate <= windowReach);
      const prios = [];
      const sums = [0];
      for (const r of windowByPriority) {
        if (r.scheduledDate || r.extraRemainder || isRent(r) || isLiving(r) || r.requestedDate > stop) continue;
        let a = r.amount;
        if (r.debtId != null && principal.has(r.debtId)) a = Math.min(a, principal.get(r.debtId));
        prios.push(r.priority);
        sums.push(sums[sums.length - 1] + pos(a - holdOf(r.eventId)));
      }
      return { prios, sums };
    };
    const commitmentsBelow = (table, priority) => {
      let lo = 0; let hi = table.prios.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (table.prios[mid] < priority) lo = mid + 1; else hi = mid; }
      return table.sums[lo];
    };
    const higherCommitments = (row, day, next, fullyDesignated) => {
      const stop = next ? addDays(F, next, -1) : horizon;
      let s = 0;
      const avail = availableBalance();
      for (const r of window) {
        if (r === row || r.scheduledDate || r.extraRemainder || isRent(r) || isLiving(r) || r.requestedDate > stop || !(r.priority < row.priority)) continue;
        let a = r.amount;
        if (r.debtId != null && principal.has(r.debtId)) a = Math.min(a, principal.get(r.debtId));
        if (fullyDesignated && a > avail) continue;
        s += pos(a - holdOf(r.eventId));
      }
      return s;
    };
    const limitLowerBillReserves = (livingProt, rentProt) => {
      let low = 0;
      const upper = [];
      for (const [id, v] of holds) { if (byId.has(id) && prio(id) <= 19) low += v; else upper.push({ id, p: prio(id) }); }
      upper.sort((a, b) => a.p - b.p || cmp(a.id, b.id));
      let left = pos(availableBalance() - livingProt - low - st.rent - rentProt);
      for (const en of upper) { const keep = Math.min(holds.get(en.id), left); left -= keep; holds.set(en.id, keep); }
    };
    const observed = new Map();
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
        if (add > 0) { holds.set(t.eventId, holdOf(t.eventId) + add); credit -= add; }
        if (income.date <= asOf) observed.set(t.eventId, holdOf(t.eventId));
      }
    };

    // ---- opening designation
    for (const inc of openingIncomes) designate(inc, true);
    const openingReservedBills = [...holds].filter(([, v]) => v > 0).map(([eventId, amount]) => ({ eventId, amount }));

    // ---- day loop
    const incomesByDate = new Map();
    for (const i of incomes) { if (i.date < sDate) continue; if (!incomesByDate.has(i.date)) incomesByDate.set(i.date, []); incomesByDate.get(i.date).push(i); }
    const outByDate = new Map();
    for (const a of actuals) { if (a.type === 'income') continue; if (!outByDate.has(a.date)) outByDate.set(a.date, []); outByDate.get(a.date).push(a); }
    const days = [];
    const monthsOut = [];
    let firstLivingShortfallDate = null;
    let forecastDay = null;
    const takenByRemainders = new Map();
    let remainderTaken = 0;
    const readyList = [];
    let open = pending.slice();
    // The ready order never changes, so the rows are sorted once (stable, like the daily sort
    // of the ready rows in row order) and each day's ready rows are taken in that order.
    let inOrder = pending.slice().sort((a, b) => a.priority - b.priority || cmp(a.deadline, b.deadline) || cmp(a.name, b.name));
    // Rows only leave the open lists when the loop schedules them; until then the lists stand.
    let scheduledSince = true;
    for (let day = sDate; day <= horizon; day = addDays(F, day, 1)) {
      const next = nextIncomeAfter(day);
      const prune = scheduledSince;
      scheduledSince = false;
      if (prune) {
        open = open.filter((r) => !r.scheduledDate);
        openByPriority = openByPriority.filter((r) => !r.scheduledDate);
      }
      const reach = next ? (addDays(F, next, -1) > addDays(F, day, 14) ? addDays(F, next, -1) : addDays(F, day, 14)) : horizon;
      window = open.filter((r) => r.requestedDate <= reach);
      windowReach = reach;
      windowByPriority = null;
      let expectedIncome = 0; let actualIncome = 0; let actualOutflow = 0; let scheduledOutflow = 0;
      const todays = incomesByDate.get(day) || [];
      for (const inc of todays.filter((i) => i.actual).concat(todays.filter((i) => !i.actual))) {
        st.balance += inc.amount;
        if (inc.actual) actualIncome += inc.amount; else expectedIncome += inc.amount;
        designate(inc, false);
      }
      for (const a of outByDate.get(day) || []) {
        st.balance -= a.amount;
        actualOutflow += a.amount;
        if (a.debtId != null && principal.has(a.debtId) && a.date >= baseline) principal.set(a.debtId, pos(principal.get(a.debtId) - a.amount));
        if (rentIds.has(a.eventId)) st.rent = pos(st.rent - a.amount);
        if (holds.has(a.eventId)) holds.set(a.eventId, a.payment.partial === true ? pos(holdOf(a.eventId) - a.amount) : 0);
      }
      reconcile();
      if (day > sDate && budgetComplete) st.unfunded += accrual(day);
      readyList.length = 0;
      if (prune) inOrder = inOrder.filter((r) => !r.scheduledDate);
      for (const r of inOrder) {
        if (r.scheduledDate || r.earliestDate > day) continue;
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
          if (amount === 0) { Object.assign(r, { amount: 0, scheduledDate: day, affordable: true, reason: REASON.covered }); memo = null; scheduledSince = true; continue; }
        }
        if (r.extraRemainder) {
          const cap = remainderCapacity ? remainderCapacity.get(day) || 0 : 0;
          if (amount > cap - remainderTaken) continue;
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
          st.balance -= amount;
          scheduledOutflow += amount;
          if (r.debtId != null && principal.has(r.debtId)) principal.set(r.debtId, pos(principal.get(r.debtId) - amount));
          if (rentIds.has(r.eventId)) st.rent = pos(st.rent - amount);
          if (r.extraRemainder) { remainderTaken += amount; takenByRemainders.set(day, remainderTaken); }
          let need = amount;
          const own = Math.min(holdOf(r.eventId), need);
          need -= own;
          if (r.plannedPartOf && need > 0) holds.set(r.plannedPartOf, pos(holdOf(r.plannedPartOf) - need));
          const spare = holdOf(r.eventId) - own;
          const part = byId.get('planned:' + r.eventId);
          if (spare > 0 && part && !part.scheduledDate) holds.set(part.eventId, holdOf(part.eventId) + Math.min(spare, pos(part.amount - holdOf(part.eventId))));
          if (holds.has(r.eventId)) holds.set(r.eventId, 0);
          reconcile();
        } else if (r.earliestDate === day || !r.shortfall) {
          r.shortfall = pos(amount - pos(avail));
        }
      }
      const { livingProt, rentProt } = measures();
      limitLowerBillReserves(livingProt, rentProt);
      let unpaidLiving = 0;
      for (const r of window) if (isLiving(r) && !r.scheduledDate && r.requestedDate <= day) unpaidLiving += pos(r.amount - holdOf(r.eventId));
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
        reservedBills: [...holds].filter(([, v]) => v > 0).map(([eventId, amount]) => ({ eventId, amount })),
        reservedBillsTotal: billTotal, livingReserved: untilNext, livingFunded: livingFundedToday, livingUnfunded: st.unfunded,
        livingUntilNextIncome: untilNext, free, nextIncomeDate: next,
      };
      days.push(record);
      if (day === asOf) forecastDay = record;
      const m = day.slice(0, 7);
      if (+day.slice(8) === F.daysInMonth(m)) {
        const nm = F.shiftMonth(m, 1);
        const proj = projections.get(nm);
        let nextRent = 0;
        if (proj && rentSource) {
          const ne = proj.events.find((e) => e.type === 'expense' && e.sourceId === rentSource && !e.paid && !e.paused);
          if (ne) nextRent = ne.plannedAmount != null ? ne.plannedAmount : ne.amount;
        }
        let unpaidRequired = 0; let uncovered = 0;
        for (const r of pending) {
          if (r.scheduledDate || r.extraRemainder || r.requestedDate > day) continue;
          unpaidRequired += r.amount;
          uncovered += pos(r.amount - holdOf(r.eventId));
        }
        const requiredReserve = protectedLiving() + Math.max(rentNow, nextRent) + billTotal + st.unfunded + untilNext + uncovered;
        const mproj = projections.get(m);
        const hasShortfall = st.unfunded > 0 || unpaidRequired > 0 || st.balance < 0;
        let monthIncome = 0; let monthScheduled = 0; let monthActual = 0; let monthLiving = 0;
        for (const d of days) if (d.date.slice(0, 7) === m) { monthIncome += d.income; monthScheduled += d.scheduledOutflow; monthActual += d.actualOutflow; monthLiving += d.livingFunded; }
        monthsOut.push({
          month: m, safeExtra: budgetComplete ? pos(st.balance - requiredReserve) : 0,
          monthlyExtra: budgetComplete && mproj ? pos(mproj.available - M) : 0, closingBalance: st.balance, requiredReserve,
          reservedLiving: protectedLiving(), nextRentReserve: nextRent, reservedBillsTotal: billTotal, livingReserve: untilNext,
          livingUnfunded: st.unfunded, unpaidRequired, hasShortfall, income: monthIncome, scheduledOutflow: monthScheduled,
          actualOutflow: monthActual, livingFunded: monthLiving,
        });
      }
    }

    // ---- verdicts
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
    rows.sort((a, b) => (a.originalDate !== b.originalDate ? (a.originalDate < b.originalDate ? -1 : 1) : a.priority - b.priority || cmp(a.name, b.name)));

    // ---- today's figures
    let balanceNow = snap.balance;
    for (const a of actuals) if (a.date <= asOf) balanceNow += a.type === 'income' ? a.amount : -a.amount;
    let userRent = openingRent;
    for (const a of actuals) if (a.date <= asOf && rentIds.has(a.eventId)) userRent = pos(userRent - a.amount);
    const todayHolds = new Map(openingReservedBills.map((b) => [b.eventId, b.amount]));
    const dayHolds = forecastDay ? new Map(forecastDay.reservedBills.map((b) => [b.eventId, b.amount])) : new Map();
    for (const [id, v] of observed) todayHolds.set(id, dayHolds.has(id) ? dayHolds.get(id) : v);
    for (const id of [...todayHolds.keys()]) {
      const r = byId.get(id);
      const paidBy = payments.filter((p) => p.eventId === id && (p.date <= asOf || captured(p)));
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
