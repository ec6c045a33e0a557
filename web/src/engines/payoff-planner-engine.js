// PayoffPlanner: the day-exact repayment plan. On a shadow copy of the administration it runs the
// forecast, finds the earliest moment at which money is safely free, places one repayment there
// (a due term, a complete payoff that fits, or the largest extra that fits), registers it in the
// shadow as a simulated payment and starts again, until nothing fits or the step bound is reached.
(function () {
  'use strict';

  const REASON_UNCONFIRMED = 'Een bevestigde geldstand en een volledig budget zijn nodig.';
  const SIM_NOTE = 'Uitsluitend een rekenvoorstel; niet als echte betaling geregistreerd.';
  const FREE_ROOM = 'Vrije ruimte na geplande betalingen';
  const BUDGET_NOTE = 'Reservering volgens het dagbudget; geen afzonderlijke bankbetaling.';

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  // Two dates in the form YYYY-MM-DD sort the same as text and under the collator.
  const isDate = (v) => typeof v === 'string' && v.length === 10 && /^\d{4}-\d{2}-\d{2}$/.test(v);
  const cmpDate = (a, b) => (isDate(a) && isDate(b) ? (a < b ? -1 : a > b ? 1 : 0) : cmp(a, b));
  const addDays = (date, n) => {
    const t = new Date(Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10) + n));
    return t.toISOString().slice(0, 10);
  };
  const intIn = (v, lo, hi, dflt) => (Number.isInteger(v) && v >= lo && v <= hi ? v : dflt);

  function build(doc, F, Cashflow, ExtraIncome, options) {
    return typeof F.withSharedIndex === 'function' ? F.withSharedIndex(() => search(doc, F, Cashflow, ExtraIncome, options))
      : search(doc, F, Cashflow, ExtraIncome, options);
  }

  function search(doc, F, Cashflow, ExtraIncome, options) {
    const opts = isObject(options) ? options : {};
    const asOf = F.validDate(opts.asOf) ? opts.asOf : F.today();
    const months = intIn(opts.months, 1, 24, 12);
    const maxSteps = intIn(opts.maxSteps, 1, 500, 500);
    // Every simulated payment gives a new shadow object with a new payment list, so that the
    // index Finance shares for one document object never describes an older shadow. Nothing of
    // the document is changed on the way, so the shadow shares all but its settings with it.
    let shadow = Object.assign({}, doc, { settings: isObject(doc.settings) ? Object.assign({}, doc.settings) : {} });
    const s = shadow.settings;
    delete s.payoffProjection;
    delete s.liquidityExtraLimits;
    delete s.extraPaymentSlots;
    const extraLimit = F.cents(s.extraLimit, true) ? s.extraLimit : null;
    s.extraLimit = null;
    const strategy = s.extraDebtPriority == null ? 'fullPayoffFirst' : s.extraDebtPriority;
    const startMonth = F.validMonth(opts.startMonth) ? opts.startMonth : F.validMonth(s.planStart) ? s.planStart : asOf.slice(0, 7);
    const realPaymentIds = list(doc.payments).filter(Boolean).map((p) => p.id);
    const realIds = new Set(realPaymentIds);
    const realByEvent = new Map();
    const realFullPayoff = new Set();
    for (const p of list(doc.payments)) {
      if (!p || typeof p.eventId !== 'string') continue;
      if (!realByEvent.has(p.eventId)) realByEvent.set(p.eventId, []);
      realByEvent.get(p.eventId).push(p);
      if (p.eventCategory === 'Volledig aflossen') realFullPayoff.add(p.eventId);
    }
    const pausedDebtIds = list(doc.debts).filter((d) => d && d.paused === true).map((d) => d.id).sort();
    const realOverrides = new Map(list(doc.dateOverrides).filter((o) => o && typeof o.eventId === 'string').map((o) => [o.eventId, o]));
    const personalOf = (id) => { const o = realOverrides.get(id); return o ? (o.partAmount == null ? o.date : o.remainderDate) || null : null; };
    const debts = new Map(list(shadow.debts).filter((d) => d && typeof d.id === 'string').map((d) => [d.id, d]));
    const hasInstallment = (d) => F.cents(d.installment);
    const proposals = [];
    const netByMonth = new Map();
    let cursor = startMonth + '-01' > asOf ? startMonth + '-01' : asOf;
    let forecast = null;
    let reason = '';
    let steps = 0;
    let truncated = false;
    const incomeDaySummary = Object.create(null);
    const protectionByDate = Object.create(null);

    // Facts of the current shadow and forecast, gathered once per step instead of per lookup.
    let balances = new Map();
    // The highest proposal number per debt and month among the shadow's payments, kept up to date
    // as proposals are added.
    const planSeq = new Map();
    const notePlanId = (id) => {
      if (typeof id !== 'string' || !id.startsWith('manual:plan:')) return;
      const cut = id.lastIndexOf(':');
      const n = Number(id.slice(cut + 1));
      const prefix = id.slice(0, cut + 1);
      if (Number.isInteger(n)) planSeq.set(prefix, Math.max(planSeq.get(prefix) || 0, n));
    };
    for (const p of list(shadow.payments)) if (p) notePlanId(p.eventId);
    // Derived from the latest forecast when first asked: a step that only places a due term
    // reads none of them.
    let derived = null;
    let capacityMemo = new Map();
    let forecastOf = null;
    const facts = () => {
      if (derived.rows) return derived;
      const lastOpenTerm = new Map();
      const cancelledByDebt = new Map();
      for (const r of list(forecast.rows)) {
        if (r.paid || !r.scheduledDate || r.debtId == null) continue;
        if (!cancelledByDebt.has(r.debtId)) cancelledByDebt.set(r.debtId, []);
        cancelledByDebt.get(r.debtId).push(r);
        if (r.type === 'debt' && r.eventId.startsWith('debt:') && !(lastOpenTerm.get(r.debtId) >= r.scheduledDate)) lastOpenTerm.set(r.debtId, r.scheduledDate);
      }
      const dayByDate = new Map(list(forecast.days).map((d) => [d.date, d]));
      const namesByDate = new Map();
      for (const i of list(forecast.incomes)) {
        if (!namesByDate.has(i.date)) namesByDate.set(i.date, []);
        namesByDate.get(i.date).push(i.name);
      }
      return Object.assign(derived, { rows: true, lastOpenTerm, cancelledByDebt, dayByDate, namesByDate });
    };
    const safeAt = (day) => {
      if (!derived.safe) {
        derived.safe = ExtraIncome.allocate(shadow, forecast, { startMonth, schedule: [{ month: startMonth, extra: 0 }] }, F, { capacityOnly: true }).safeByDate;
      }
      return derived.safe[day];
    };
    const inspect = () => {
      forecast = Cashflow.project(shadow, { asOf, months, startMonth });
      forecastOf = shadow;
      derived = {};
      balances = new Map();
      capacityMemo = new Map();
    };
    const nextId = (debtId, month) => {
      const prefix = 'manual:plan:' + debtId + ':' + month + ':';
      return prefix + ((planSeq.get(prefix) || 0) + 1);
    };
    const balanceOf = (debtId) => {
      if (!balances.has(debtId)) balances.set(debtId, F.balance(shadow, debtId));
      return balances.get(debtId);
    };
    const termCredit = (debt, balance, amount, day) => {
      if (!hasInstallment(debt)) return 0;
      const id = 'debt:' + debt.id + ':' + day.slice(0, 7);
      if (F.paidFor(shadow, id)) return 0;
      if (!(facts().lastOpenTerm.get(debt.id) >= day)) return 0;
      const term = debt.installment;
      return Math.min(balance, term) - Math.min(Math.max(0, balance - amount), term);
    };
    const netRoom = (month) => (extraLimit == null ? Infinity : Math.max(0, extraLimit - (netByMonth.get(month) || 0)));
    const payoffCapacity = (debt, day) => {
      const key = debt.id + '\u0000' + day;
      if (!capacityMemo.has(key)) capacityMemo.set(key, measureCapacity(debt, day));
      return capacityMemo.get(key);
    };
    const measureCapacity = (debt, day) => {
      if (!F.livingFundedByDate(forecast, day)) return 0;
      const cancelled = (facts().cancelledByDebt.get(debt.id) || []).filter((r) => r.scheduledDate >= day);
      // What the debt's open rows would release, per day they are scheduled on (whole cents).
      const releasedOn = new Map();
      for (const r of cancelled) releasedOn.set(r.scheduledDate, (releasedOn.get(r.scheduledDate) || 0) + r.amount);
      let min = Infinity;
      let released = 0;
      for (const d of list(forecast.days)) {
        if (d.date < day) continue;
        const x = releasedOn.get(d.date);
        if (x !== undefined) released += x;
        min = Math.min(min, Math.max(0, d.free) + released);
      }
      for (const m of list(forecast.months)) {
        if (m.month < day.slice(0, 7)) continue;
        const end = m.month + '-31';
        const rel = cancelled.filter((r) => r.scheduledDate <= end).reduce((a, r) => a + r.amount, 0);
        min = Math.min(min, (m.hasShortfall ? 0 : m.safeExtra) + rel);
      }
      return min === Infinity ? 0 : min;
    };
    // Why money stays protected on an income day: the summary, and for a day with protected money
    // the record that explains it up to the day or month end that limits it. It only explains
    // the forecast's holds; it moves nothing.
    const recordProtection = (day, cash, room, candidates) => {
      const { dayByDate } = facts();
      const rec = dayByDate.get(day);
      if (!rec || !(rec.income > 0)) return;
      const available = Math.max(0, cash);
      const balance = Math.max(0, rec.balance);
      const protectedAmount = Math.max(0, balance - available);
      let remainingDebt = 0;
      for (const d of debts.values()) remainingDebt += balanceOf(d.id);
      incomeDaySummary[day] = {
        balanceAfter: rec.balance, safeUnused: available, protectedAmount, remainingDebt,
        monthlyLimitRemaining: extraLimit == null ? null : room,
        reason: remainingDebt === 0 ? 'debtPaid' : available === 0 ? 'protected' : room === 0 ? 'monthlyLimit' : 'free',
      };
      if (!(protectedAmount > 0)) return;
      const blockedPayoffs = [];
      for (const d of candidates) {
        const b = balanceOf(d.id);
        const capacity = payoffCapacity(d, day);
        if (b <= rec.balance && b > capacity) blockedPayoffs.push({ debtId: d.id, name: d.name, balance: b, capacity });
      }
      const days = list(forecast.days);
      const limitDay = days.find((x) => x.date >= day && (x.balance < 0 ? 0 : x.free) === available);
      const limitMonth = list(forecast.months).find((m) => m.month >= day.slice(0, 7) && (m.hasShortfall ? 0 : m.safeExtra) === available);
      const monthEnd = limitMonth ? limitMonth.month + '-' + String(F.daysInMonth(limitMonth.month)).padStart(2, '0') : null;
      let limit = null;
      let kind = null;
      if (limitDay && (!monthEnd || limitDay.date <= monthEnd)) { limit = limitDay.date; kind = 'day'; } else if (monthEnd) { limit = monthEnd; kind = 'month'; }
      if (!limit || limit <= day) return;
      const inSpan = (date) => typeof date === 'string' && date > day && date <= limit;
      const rows = list(forecast.rows);
      // The rows that can be required payments (in row order) and the rows by id, once per forecast.
      if (!derived.required) derived.required = rows.filter((r) => !r.paid && !r.extraRemainder && !String(r.eventId).startsWith('manual:'));
      const requiredPayments = derived.required.filter((r) => inSpan(r.scheduledDate))
        .map((r) => ({ eventId: r.eventId, name: r.name, amount: r.amount, date: r.scheduledDate, type: r.type }));
      const expectedIncomes = list(forecast.incomes).filter((i) => inSpan(i.date)).map((i) => ({ eventId: i.eventId, name: i.name, amount: i.amount, date: i.date }));
      const dated = list(forecast.assumptions).some((a) => typeof a === 'string' && a.startsWith('Leefgeld staat als gedateerde posten'));
      const budgetName = dated ? 'Bufferreservering' : 'Leefgeld en buffer';
      const budgetKind = dated ? 'buffer' : 'living-budget';
      const budgetReservations = days.filter((x) => inSpan(x.date) && x.livingFunded > 0)
        .map((x) => ({ eventId: null, name: budgetName, amount: x.livingFunded, date: x.date, type: 'reserve', kind: budgetKind }));
      const limitRec = dayByDate.get(limit) || {};
      const holdsOf = new Map(list(limitRec.reservedBills).map((b) => [b.eventId, b.amount]));
      const num = (v) => (Number.isFinite(v) ? v : 0);
      const rentProtection = kind === 'day' ? num(limitRec.reservedRent) : Math.max(num(limitRec.reservedRent), num(limitMonth.nextRentReserve));
      const reserveAmount = kind === 'day'
        ? num(limitRec.reservedLiving) + num(limitRec.reservedRent) + num(limitRec.reservedBillsTotal) + num(limitRec.livingReserved)
        : num(limitMonth.requiredReserve);
      let left = reserveAmount;
      const reservations = [];
      const add = (entry, amount) => {
        const v = Math.min(Math.max(0, amount), left);
        if (!(v > 0)) return;
        left -= v;
        reservations.push(Object.assign({ eventId: null, name: '', date: null, type: 'reserve', kind: '', dateKnown: false }, entry, { amount: v }));
      };
      const pending = (r) => !r.paid && !(r.scheduledDate && r.scheduledDate <= limit);
      add({ name: 'Beschermd leefgeld op je rekening', kind: 'living-account' }, kind === 'day' ? num(limitRec.reservedLiving) : num(limitMonth.reservedLiving));
      const rentId = F.sourceRole(shadow, 'rent');
      const rentRows = rows.filter((r) => pending(r) && (r.paymentClass === 'rent' || (rentId != null && r.sourceId === rentId)))
        .sort((a, b) => cmp(a.requestedDate, b.requestedDate) || cmp(a.eventId, b.eventId));
      const nextMonth = F.shiftMonth(limit.slice(0, 7), 1);
      const fromNext = kind === 'month' && num(limitMonth.nextRentReserve) >= num(limitRec.reservedRent);
      const rentRow = fromNext ? rentRows.find((r) => String(r.requestedDate).slice(0, 7) === nextMonth) : rentRows[0];
      add(rentRow ? { eventId: rentRow.eventId, name: rentRow.name, date: rentRow.requestedDate, kind: 'rent', dateKnown: true }
        : { name: 'Huurreservering', kind: 'rent' }, rentProtection);
      if (!derived.rowById) derived.rowById = new Map(rows.map((r) => [r.eventId, r]));
      const rowById = derived.rowById;
      for (const [id, amount] of holdsOf) {
        const r = rowById.get(id);
        add({ eventId: id, name: r && r.name ? r.name : 'Reservering voor een rekening', date: r ? r.requestedDate : null, kind: 'bill', dateKnown: !!r }, amount);
      }
      const stop = limitRec.nextIncomeDate ? addDays(limitRec.nextIncomeDate, -1) : addDays(limit, 14);
      let livingRows = 0;
      for (const r of rows) {
        if (r.type !== 'living' || !pending(r) || !(r.requestedDate <= stop)) continue;
        const before = left;
        add({ eventId: r.eventId, name: r.name, date: r.requestedDate, kind: 'living', dateKnown: true }, r.amount - (holdsOf.get(r.eventId) || 0));
        livingRows += before - left;
      }
      const livingReserve = kind === 'day' ? num(limitRec.livingReserved) : num(limitMonth.livingReserve);
      add({ name: budgetName, date: stop, kind: budgetKind, dateKnown: true, periodEnd: stop, description: BUDGET_NOTE }, livingReserve - livingRows);
      if (kind === 'month') {
        for (const r of rows) {
          if (!pending(r) || r.type === 'living' || r === rentRow || holdsOf.has(r.eventId) || r.extraRemainder || !(r.requestedDate <= limit)) continue;
          add({ eventId: r.eventId, name: r.name, date: r.requestedDate, kind: 'unpaid', dateKnown: true }, r.amount - (holdsOf.get(r.eventId) || 0));
        }
      }
      const sum = (xs) => xs.reduce((a, x) => a + x.amount, 0);
      const reservationTotal = sum(reservations);
      protectionByDate[day] = {
        date: day, balance, availableForExtra: available, protectedAmount, limitingDate: limit, limitingKind: kind,
        requiredPayments, requiredTotal: sum(requiredPayments), incomeAmount: sum(expectedIncomes), expectedIncomes,
        budgetReservations, budgetReservationTotal: sum(budgetReservations), reserveAmount, reservations, reservationTotal,
        unexplainedReserve: reserveAmount - reservationTotal, blockedPayoffs,
      };
    };
    const incomeNames = (day) => (facts().namesByDate.get(day) || []).join(' + ');
    const propose = (debt, amount, day, kind, id, credit, full, termRow) => {
      const month = kind === 'minimum' ? id.slice(-7) : day.slice(0, 7);
      const real = realByEvent.get(id) || [];
      const names = incomeNames(day);
      const label = kind === 'minimum' ? (termRow && termRow.timingLabel) || F.timingLabel(debt)
        : ('Extra na inkomsten · ' + (names || FREE_ROOM)).slice(0, 300);
      const personal = personalOf(id);
      const payment = {
        id, eventId: id, date: day, amount, debtId: debt.id, sourceId: debt.id, eventName: debt.name, eventType: 'debt',
        eventDate: termRow ? termRow.originalDate : day, eventCategory: kind === 'minimum' ? 'Aflossing' : full ? 'Volledig aflossen' : 'Extra aflossing',
        eventTimingLabel: label, eventPlannedAmount: amount, notes: SIM_NOTE, planMonth: month,
      };
      if (personal) payment.eventPlannedDate = personal;
      if (real.length) { payment.id = 'simulation-' + id; payment.partial = true; payment.eventPlannedAmount = real[0].eventPlannedAmount; }
      shadow = Object.assign({}, shadow, { payments: shadow.payments.concat([payment]) });
      notePlanId(payment.eventId);
      const netExtra = kind === 'minimum' ? 0 : amount - credit;
      if (kind !== 'minimum') netByMonth.set(month, (netByMonth.get(month) || 0) + netExtra);
      proposals.push(Object.assign({}, payment, {
        kind, month, originalDate: payment.eventDate, personalDate: personal, timingLabel: label, isFullPayoff: full, scheduledDate: day,
        incomeDate: kind === 'minimum' ? null : day, incomeName: kind === 'minimum' ? '' : names, minimumCredit: credit, netExtra,
        proposalOrder: proposals.length,
      }));
      cursor = day;
    };
    const materialise = (row) => {
      const debt = debts.get(row.debtId);
      if (!debt || F.paidFor(shadow, row.eventId)) return false;
      if (row.eventId.startsWith('manual:plan:') && !F.livingFundedByDate(forecast, row.scheduledDate)) return false;
      const amount = Math.min(row.amount, balanceOf(debt.id));
      if (!(amount > 0)) return false;
      const kind = row.eventId.startsWith('manual:') ? 'extra' : 'minimum';
      propose(debt, amount, row.scheduledDate, kind, row.eventId, 0, amount === balanceOf(debt.id), row);
      return true;
    };

    if (!Array.isArray(shadow.payments)) shadow.payments = [];
    for (;;) {
      if (steps >= maxSteps) { truncated = true; break; }
      inspect();
      if (!forecast.known || forecast.currentCashKnown === false || !forecast.budgetComplete) { reason = REASON_UNCONFIRMED; break; }
      const first = startMonth + '-01';
      const moments = list(forecast.days).filter((d) => d.date >= cursor && d.date >= first
        && (d.income > 0 || +d.date.slice(8) === F.daysInMonth(d.date.slice(0, 7)))).map((d) => d.date);
      const terms = list(forecast.rows).filter((r) => r.type === 'debt' && !r.paid && r.amount > 0 && r.scheduledDate);
      const byDay = terms.every((t) => isDate(t.scheduledDate)) ? (a, b) => (a < b ? -1 : a > b ? 1 : 0) : cmpDate;
      terms.sort((a, b) => byDay(a.scheduledDate, b.scheduledDate) || cmp(a.eventId, b.eventId));
      let acted = false;
      for (const day of moments) {
        const partTerm = terms.find((t) => t.partial && t.scheduledDate <= day);
        if (partTerm && materialise(partTerm)) { acted = true; break; }
        const before = terms.find((t) => t.scheduledDate < day);
        if (before && materialise(before)) { acted = true; break; }
        const cash = Math.max(0, safeAt(day) || 0);
        const room = netRoom(day.slice(0, 7));
        let candidates = [...debts.values()].filter((d) => d.paused !== true && F.active(d, day) && balanceOf(d.id) > 0
          && (() => { const p = personalOf(nextId(d.id, day.slice(0, 7))); return !p || p <= day; })());
        if (strategy !== 'smallestFirst' && candidates.some((d) => !hasInstallment(d))) candidates = candidates.filter((d) => !hasInstallment(d));
        if (candidates.length) {
          const best = Math.min(...candidates.map((d) => F.priorityRank(d)));
          candidates = candidates.filter((d) => F.priorityRank(d) === best);
        }
        recordProtection(day, cash, room, candidates);
        if (strategy === 'fullPayoffFirst') {
          const fits = candidates.filter((d) => {
            const b = balanceOf(d.id);
            return b <= payoffCapacity(d, day) && b - termCredit(d, b, b, day) <= room;
          }).sort((a, b) => balanceOf(a.id) - balanceOf(b.id) || (hasInstallment(a) ? 1 : 0) - (hasInstallment(b) ? 1 : 0) || cmp(a.id, b.id));
          if (fits.length) {
            const d = fits[0];
            const b = balanceOf(d.id);
            propose(d, b, day, 'extra', nextId(d.id, day.slice(0, 7)), termCredit(d, b, b, day), true, null);
            acted = true;
            break;
          }
        }
        const due = terms.find((t) => t.scheduledDate <= day);
        if (due && materialise(due)) { acted = true; break; }
        if (F.livingFundedByDate(forecast, day) && cash > 0 && room > 0) {
          const ordered = candidates.slice().sort((a, b) => balanceOf(a.id) - balanceOf(b.id) || cmp(a.id, b.id));
          for (const d of ordered) {
            const b = balanceOf(d.id);
            let lo = 0;
            let hi = Math.min(b, cash);
            while (lo < hi) {
              const mid = Math.ceil((lo + hi) / 2);
              if (mid - termCredit(d, b, mid, day) <= room) lo = mid; else hi = mid - 1;
            }
            if (lo > 0) {
              propose(d, lo, day, 'extra', nextId(d.id, day.slice(0, 7)), termCredit(d, b, lo, day), lo === b, null);
              acted = true;
              break;
            }
          }
          if (acted) break;
        }
      }
      if (!acted) break;
      steps += 1;
    }

    // ---- the plan of the shadow, with the simulated payments moved to their kinds
    // A search that ended without a new proposal already holds the forecast of this shadow.
    const finalForecast = forecastOf === shadow ? forecast : Cashflow.project(shadow, { asOf, months, startMonth });
    const planDoc = Object.assign({}, shadow, { settings: Object.assign({}, shadow.settings, { liquidityExtraLimits: {}, extraPaymentSlots: {} }) });
    let basePlan = null;
    try { basePlan = F.plan(planDoc, { startMonth, skipUnpaidExtraRemainders: true }); } catch (err) { basePlan = null; }
    const rowsByMonth = Object.create(null);
    const minimumOverrides = Object.create(null);
    const byId = new Map(proposals.map((p) => [p.eventId, p]));
    let planOut = null;
    const cashRows = new Map(list(finalForecast.rows).map((r) => [r.eventId, r]));
    if (basePlan) {
      planOut = F.clone(basePlan);
      let totalMinimumCredit = 0;
      let totalNetExtra = 0;
      for (const row of planOut.schedule) {
        let minimum = 0; let extra = 0; let actual = 0; let credit = 0; let net = 0;
        for (const a of row.allocations) {
          const own = proposals.filter((p) => p.debtId === a.debtId && p.month === row.month);
          const terms = own.filter((p) => p.kind === 'minimum').reduce((sum, p) => sum + p.amount, 0);
          const extras = own.filter((p) => p.kind === 'extra').reduce((sum, p) => sum + p.amount, 0);
          a.minimumCredit = own.reduce((sum, p) => sum + p.minimumCredit, 0);
          a.netExtra = own.reduce((sum, p) => sum + p.netExtra, 0);
          a.actual = Math.max(0, a.actual - terms - extras);
          a.minimum += terms;
          a.extra += extras;
          a.payment = a.minimum + a.extra + a.actual;
          minimum += a.minimum; extra += a.extra; actual += a.actual; credit += a.minimumCredit; net += a.netExtra;
        }
        Object.assign(row, { minimum, extra, actual, minimumCredit: credit, netExtra: net, totalPayments: minimum + extra + actual });
        const fm = list(finalForecast.months).find((m) => m.month === row.month);
        if (planOut.budgetComplete) {
          const roomBefore = row.income - row.expenses - row.invoices - minimum - actual - (row.livingBudget || 0) - (row.buffer || 0);
          row.roomBeforeExtra = roomBefore;
          row.cashSurplusUsed = fm ? Math.max(0, extra - Math.max(0, roomBefore)) : 0;
          row.unallocated = fm ? fm.safeExtra : roomBefore - extra;
        }
        row.shortfall = fm ? fm.unpaidRequired + fm.livingUnfunded + Math.max(0, -fm.closingBalance) : Math.max(0, -(row.roomBeforeExtra || 0));
        totalMinimumCredit += credit; totalNetExtra += net;
        const rows = F.planRows(planDoc, row).map((r) => {
          const p = byId.get(r.id);
          if (p) {
            // The shadow holds this proposal as a simulated payment; what the row shows as paid is
            // only what the household really registered.
            const registered = list(r.receipts).filter((x) => x && realIds.has(x.id));
            const paidAmount = registered.reduce((sum, x) => sum + (Number(x.amount) || 0), 0);
            return Object.assign(r, {
              paidAmount, remainingAmount: p.amount, partial: paidAmount > 0, receipts: registered,
              kind: p.kind, amount: p.amount, paid: false, paymentDate: null, date: p.personalDate || p.originalDate, plannedDate: p.personalDate,
              scheduledDate: p.scheduledDate, isFullPayoff: p.isFullPayoff, minimumCredit: p.minimumCredit, netExtra: p.netExtra,
              incomeDate: p.incomeDate, incomeName: p.incomeName, proposalOrder: p.proposalOrder, needsAgreement: !hasInstallment(debts.get(p.debtId) || {}),
            });
          }
          const c = cashRows.get(r.id);
          const real = realFullPayoff.has(r.id);
          return Object.assign(r, {
            scheduledDate: r.paused ? null : r.paid ? r.paymentDate : c ? c.scheduledDate : r.kind === 'minimum' ? r.date : null,
            isFullPayoff: real, minimumCredit: 0, netExtra: 0, proposalOrder: null,
          });
        });
        rows.sort((a, b) => (a.scheduledDate == null ? 1 : 0) - (b.scheduledDate == null ? 1 : 0) || cmp(a.scheduledDate, b.scheduledDate)
          || (a.kind === 'minimum' ? 0 : 1) - (b.kind === 'minimum' ? 0 : 1)
          || (a.proposalOrder == null ? 1 : 0) - (b.proposalOrder == null ? 1 : 0) || (a.proposalOrder || 0) - (b.proposalOrder || 0) || cmp(a.id, b.id));
        rowsByMonth[row.month] = rows;
      }
      planOut.firstMonth = planOut.schedule[0] || null;
      planOut.totalExtra = planOut.schedule.reduce((sum, r) => sum + r.extra, 0);
      planOut.totalMinimum = planOut.schedule.reduce((sum, r) => sum + r.minimum, 0);
      planOut.totalMinimumCredit = totalMinimumCredit;
      planOut.totalNetExtra = totalNetExtra;
      planOut.hasShortfall = planOut.schedule.some((r) => r.shortfall > 0);
      for (const m of list(finalForecast.months)) {
        if (m.month < startMonth) continue;
        for (const d of debts.values()) minimumOverrides['debt:' + d.id + ':' + m.month] = 0;
      }
      for (const m of Object.keys(rowsByMonth)) {
        for (const r of rowsByMonth[m]) if (r.kind === 'minimum') minimumOverrides[r.id] = r.paid ? 0 : r.amount;
      }
    }
    const reliable = finalForecast.known && finalForecast.currentCashKnown !== false && finalForecast.budgetComplete;
    for (const d of list(finalForecast.days)) {
      if (d.date < asOf || !(d.income > 0) || incomeDaySummary[d.date]) continue;
      const safeUnused = reliable ? Math.min(Math.max(0, d.balance), Math.max(0, d.free)) : null;
      incomeDaySummary[d.date] = {
        balanceAfter: d.balance, safeUnused, protectedAmount: reliable ? Math.max(0, d.balance) - safeUnused : null,
        remainingDebt: d.remainingDebt, monthlyLimitRemaining: extraLimit == null ? null : netRoom(d.date.slice(0, 7)),
        reason: !reliable ? 'balanceUnknown' : d.remainingDebt === 0 ? 'debtPaid' : safeUnused === 0 ? 'protected' : 'free',
      };
    }
    return {
      known: !!(forecast && forecast.known), plan: planOut, rowsByMonth, minimumOverrides, proposalPayments: proposals.map((p) => Object.assign({}, p)),
      protectionByDate, incomeDaySummary, pausedDebtIds, reason, truncated, iterations: steps, simulationForecast: finalForecast, realPaymentIds,
    };
  }

  globalThis.PayoffPlanner = Object.freeze({ build });
})();
