// ExtraIncome: joins the repayment plan's monthly extra with the forecast's free money per day.
// The safe capacity of a day is what can leave the account without making any later day or month
// short; each month's extra is spread over its income days (or its last day) as dated moments.
(function () {
  'use strict';

  const REASON_UNCONFIRMED = 'Een bevestigde geldstand en een volledig budget zijn nodig voor extra aflossen.';
  const REASON_INCOMPLETE = 'De kasplanning is nog niet volledig beschikbaar.';
  const ASSUMPTIONS = Object.freeze([
    'Extra aflossingen zijn voorstellen na de verwachte of geregistreerde inkomsten.',
    'Alle toegevoegde inkomstenbronnen worden op dezelfde manier meegenomen.',
    'Huur, leefgeld, reserveringen en alle bekende latere verplichtingen blijven beschermd.',
  ]);
  const MONTH_END_NAME = 'Na dekking maandlasten';

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const whole = (v) => Number.isSafeInteger(v) && v >= 0;
  const bare = () => Object.create(null);

  function empty(reason) {
    return {
      slots: bare(), totalsByMonth: bare(), unallocatedByMonth: bare(), allocatedByDate: bare(),
      cumulativeAllocatedByDate: bare(), safeByDate: bare(), incomeMoments: [], total: 0, reason,
      assumptions: ASSUMPTIONS.slice(),
    };
  }

  // Names of the incomes that arrive on a day, from the month projection and the registrations.
  function incomeName(doc, F, date, monthCache) {
    const names = [];
    try {
      const m = date.slice(0, 7);
      if (!monthCache.has(m)) monthCache.set(m, F.month(doc, m));
      for (const e of monthCache.get(m).events) {
        if (e.type !== 'income') continue;
        if ((e.paid && e.paymentDate === date) || (!e.paid && (e.plannedDate || e.date) === date)) names.push(e.name);
      }
    } catch (err) {
      return 'Inkomsten';
    }
    const incomeItems = new Map(list(doc.recurring).filter((r) => r && r.kind === 'income').map((r) => [r.id, r]));
    for (const p of list(doc.payments)) {
      if (!p || p.date !== date) continue;
      if (p.eventType !== 'income' && !incomeItems.has(p.sourceId)) continue;
      const name = p.eventName || (incomeItems.get(p.sourceId) || {}).name || 'Inkomsten';
      if (!names.includes(name)) names.push(name);
    }
    return names.length ? names.join(' + ') : 'Inkomsten';
  }

  function allocate(doc, forecast, plan, F, options) {
    // One shared index of each document for every Finance query of this call.
    if (F && typeof F.withSharedIndex === 'function') return F.withSharedIndex(() => allocateOnce(doc, forecast, plan, F, options));
    return allocateOnce(doc, forecast, plan, F, options);
  }

  function allocateOnce(doc, forecast, plan, F, options) {
    const opts = isObject(options) ? options : {};
    if (!F || !isObject(forecast) || forecast.known !== true || forecast.currentCashKnown === false || forecast.budgetComplete !== true) {
      return empty(REASON_UNCONFIRMED);
    }
    const schedule = isObject(plan) ? list(plan.schedule) : [];
    const fDays = list(forecast.days);
    const fMonths = list(forecast.months);
    if (!schedule.length || !fDays.length || !fMonths.length) return empty(REASON_INCOMPLETE);
    const result = empty('');
    const todayDate = F.today();
    const asOf = F.validDate(forecast.asOf) ? forecast.asOf : todayDate;
    let startMonth = isObject(plan) && F.validMonth(plan.startMonth) ? plan.startMonth
      : schedule[0] && F.validMonth(schedule[0].month) ? schedule[0].month : null;
    let start = startMonth ? startMonth + '-01' : todayDate;
    if (todayDate > start) start = todayDate;
    if (asOf > start) start = asOf;

    const budgets = new Map();
    const closing = new Map();
    for (const row of schedule) {
      if (!row || !F.validMonth(row.month)) continue;
      const extra = whole(row.extra) ? row.extra : 0;
      budgets.set(row.month, budgets.has(row.month) ? Math.min(budgets.get(row.month), extra) : extra);
      if (!closing.has(row.month)) closing.set(row.month, row.closingDebt);
    }
    const unallocated = new Map(budgets);
    for (const m of budgets.keys()) { result.unallocatedByMonth[m] = budgets.get(m); result.totalsByMonth[m] = 0; }

    const monthLimit = new Map();
    const sortedMonths = fMonths.filter((m) => m && F.validMonth(m.month)).slice().sort((a, b) => (a.month < b.month ? -1 : a.month > b.month ? 1 : 0));
    let running = Infinity;
    for (let i = sortedMonths.length - 1; i >= 0; i -= 1) {
      const m = sortedMonths[i];
      running = Math.min(running, m.hasShortfall || !whole(m.safeExtra) ? 0 : m.safeExtra);
      monthLimit.set(m.month, running);
    }

    const byDate = new Map();
    for (const d of fDays) {
      if (!d || !F.validDate(d.date)) continue;
      const prev = byDate.get(d.date);
      if (!prev) byDate.set(d.date, { date: d.date, free: d.free, income: d.income, balance: d.balance });
      else {
        prev.free = whole(prev.free) && whole(d.free) ? Math.min(prev.free, d.free) : (whole(prev.free) ? d.free : prev.free);
        prev.income = Math.max(Number(prev.income) || 0, Number(d.income) || 0);
      }
    }
    const days = [...byDate.values()].sort((a, b) => (a.date < b.date ? -1 : 1));
    // Living money is funded by a day unless some living row is not: find the first such day once.
    const safe = new Map();
    running = Infinity;
    for (let i = days.length - 1; i >= 0; i -= 1) {
      const d = days[i];
      const funded = F.livingFundedByDate(forecast, d.date);
      const own = funded && whole(d.free) && !(d.balance < 0) ? d.free : 0;
      const m = d.date.slice(0, 7);
      running = Math.min(running, own, monthLimit.has(m) ? monthLimit.get(m) : 0);
      safe.set(d.date, running);
    }
    for (const d of days) result.safeByDate[d.date] = safe.get(d.date);
    if (opts.capacityOnly) return result;

    const monthCache = new Map();
    let total = 0;
    const payoffMonth = isObject(plan) && F.validMonth(plan.payoffMonth) ? plan.payoffMonth : null;
    for (const d of days) {
      if (d.date < start) continue;
      const m = d.date.slice(0, 7);
      const lastDay = +d.date.slice(8) === F.daysInMonth(m);
      const isIncome = Number(d.income) > 0;
      if (!isIncome && !(lastDay && budgets.has(m))) continue;
      const capacity = Math.max(0, safe.get(d.date) - total);
      const left = unallocated.has(m) ? unallocated.get(m) : 0;
      const value = Math.min(capacity, left);
      const name = isIncome ? incomeName(doc, F, d.date, monthCache) : MONTH_END_NAME;
      if (isIncome) {
        let reason;
        if (value > 0) reason = 'allocated';
        else if (payoffMonth && (m > payoffMonth || (closing.get(m) === 0 && left === 0))) reason = 'debtPaid';
        else if (capacity === 0) reason = total > 0 && safe.get(d.date) > 0 ? 'alreadyAllocated' : 'protected';
        else reason = 'monthlyLimit';
        result.incomeMoments.push({ date: d.date, month: m, incomeName: name, incomeAmount: d.income, extraAmount: value, capacity, reason });
      }
      if (value > 0) {
        if (!result.slots[m]) result.slots[m] = [];
        result.slots[m].push({ date: d.date, amount: value, incomeName: name, incomeAmount: isIncome ? d.income : 0, kind: isIncome ? 'income' : 'monthEnd' });
        result.totalsByMonth[m] += value;
        result.allocatedByDate[d.date] = (result.allocatedByDate[d.date] || 0) + value;
        total += value;
        unallocated.set(m, left - value);
        result.unallocatedByMonth[m] = left - value;
      }
    }
    let cumulative = 0;
    for (const d of days) {
      cumulative += result.allocatedByDate[d.date] || 0;
      result.cumulativeAllocatedByDate[d.date] = cumulative;
    }
    result.total = total;
    return result;
  }

  globalThis.ExtraIncome = Object.freeze({ allocate });
})();
