// AllPayments: the canonical payment rows of one month, read by every payment list, the dashboard,
// the plan review and the corrections, so that a payment shows the same date and amount everywhere.
// Pure: reads the administration and the forecast, never changes them.
(function () {
  'use strict';

  const MSG_MONTH = 'Kies een geldige maand voor alle betalingen.';
  const REGISTERED = 'Geregistreerde betaling';
  const KIND_BY_TYPE = Object.freeze({ income: 'income', living: 'living', expense: 'fixed', invoice: 'invoice', debt: 'installment' });
  const REASONS = new Set(['allocated', 'protected', 'alreadyAllocated', 'monthlyLimit', 'debtPaid']);

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const whole = (v) => Number.isSafeInteger(v) && v >= 0;
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  const byDate = (a, b) => (a === b ? 0 : a == null ? 1 : b == null ? -1 : a < b ? -1 : 1);

  function counters() {
    return { all: 0, open: 0, paid: 0, required: 0, extra: 0, waiting: 0, living: 0 };
  }

  function collect(doc, month, F, forecast) {
    // One shared index of each document for every Finance query of this call.
    if (F && typeof F.withSharedIndex === 'function') return F.withSharedIndex(() => collectOnce(doc, month, F, forecast));
    return collectOnce(doc, month, F, forecast);
  }

  function collectOnce(doc, month, F, forecast) {
    if (!F || !F.validMonth(month)) throw new Error(MSG_MONTH);
    const settings = isObject(doc.settings) ? doc.settings : {};
    const known = !!(forecast && forecast.known);
    const remember = typeof F.remember === 'function' ? F.remember : (d, k, build) => build();
    const cashRows = cashRowsOf(remember, doc, forecast);
    // Read only: inside a shared run every call of the run sees the one kept projection.
    const monthOf = (m) => (typeof F.monthView === 'function' ? F.monthView(doc, m) : F.month(doc, m));
    const projection = monthOf(month);
    const eventsById = new Map(projection.events.map((e) => [e.id, e]));
    const today = F.today();
    const thisMonth = today.slice(0, 7);
    const planStart = F.validMonth(settings.planStart) && settings.planStart > thisMonth ? settings.planStart : thisMonth;
    let repayment = null;
    let planMonth = null;
    let cleared = false;
    const projected = !!settings.payoffProjection;
    if (month >= planStart) {
      const readPlan = typeof F.planView === 'function' ? F.planView : F.plan;
      // The plan's months follow one another, so the months up to this one are the same in a plan
      // that stops here; only the spreading of open extra proposals over the safe days (below) reads
      // every month of the plan.
      const everyMonth = known && !projected;
      try { repayment = everyMonth ? readPlan(doc, { startMonth: planStart }) : planUpTo(F, readPlan, remember, doc, planStart, month); } catch (err) { repayment = null; }
      if (repayment) {
        planMonth = repayment.schedule.find((r) => r.month === month) || null;
        cleared = !!repayment.payoffMonth && repayment.payoffMonth < month;
      }
    }
    const { debts, items, invoices, receiptsById, overrides, paymentsByMonth } = remember(doc, 'all-payments', () => lookups(F, doc));
    const rows = new Map();

    const put = (base) => {
      const receipts = receiptsById.get(base.id) || [];
      const first = receipts[0];
      const face = first && first.partial === true && first.eventPlannedAmount != null ? first.eventPlannedAmount
        : base.plannedAmount != null ? base.plannedAmount : base.amount;
      // Every caller hands over a row of its own making, so it takes the payment state in place.
      const row = base;
      if (!row.priorityOverride) {
        let ev = eventsById.get(row.id);
        if (!ev && typeof row.id === 'string' && row.id.startsWith('debt:')) { try { ev = monthOf(row.id.slice(-7)).events.find((e) => e.id === row.id); } catch (err) { ev = null; } }
        row.priorityOverride = ev && ev.priorityOverride ? ev.priorityOverride : null;
      }
      const progress = F.paymentProgress(doc, row.id, face);
      row.originalAmount = progress.originalAmount;
      row.paidAmount = progress.paidAmount;
      row.remainingAmount = progress.remainingAmount;
      row.partial = progress.partial;
      row.settled = progress.settled;
      row.paid = progress.settled;
      row.receipts = progress.receipts;
      row.amount = row.paid ? progress.paidAmount : progress.remainingAmount;
      const settle = row.paid ? F.paidFor(doc, row.id) : null;
      row.paymentDate = settle ? settle.date : null;
      defaults(row);
      if (base.paused && !row.paid) {
        Object.assign(row, {
          paused: true, amount: face, remainingAmount: 0, displayDate: null, requestedDate: row.originalDate || row.date,
          personalDate: null, incomePlannedDate: null, incomePlannedSourceId: null, cashRow: null, action: null, waiting: false, priority: 4,
        });
        rows.set(row.id, row);
        return row;
      }
      row.paused = false;
      let cash = cashRows.get(row.id) || null;
      if (projected && row.planRow && hasOwn(row.planRow, 'scheduledDate')) {
        const pr = row.planRow;
        const debt = debts.get(row.debtId);
        const scheduled = pr.scheduledDate || null;
        const c = Object.assign({}, cash || {});
        c.requestedDate = pr.plannedDate || pr.originalDate || pr.date;
        c.originalDate = pr.originalDate;
        c.scheduledDate = scheduled;
        c.priority = row.kind === 'extra' ? 100 : cash && cash.priority != null ? cash.priority : debt ? (F.paymentPriority(debt) != null ? F.paymentPriority(debt) : 3) : 3;
        c.affordable = !!scheduled;
        c.requiresContact = row.kind === 'extra' ? false : cash && cash.deadline ? (!scheduled || scheduled > cash.deadline) && !cash.indicative : !!(cash && cash.requiresContact);
        c.priorityLabel = pr.isFullPayoff ? 'Volledig aflossen' : 'Geplande aflossing';
        cash = c;
      }
      row.cashRow = cash;
      const ev = eventsById.get(row.id);
      if (row.paid) { row.incomePlannedDate = null; row.incomePlannedSourceId = null; } else {
        row.incomePlannedDate = base.incomePlannedDate || (cash && cash.incomePlannedDate) || (ev && ev.incomePlannedDate) || null;
        row.incomePlannedSourceId = base.incomePlannedSourceId || (cash && cash.incomePlannedSourceId) || (ev && ev.incomePlannedSourceId) || null;
      }
      const o = overrides.get(row.id);
      const own = o ? (o.partAmount == null ? o.date : o.remainderDate) || null : null;
      row.personalDate = row.paid ? row.plannedDate || null : own || row.plannedDate || null;
      row.requestedDate = row.personalDate || (cash && cash.requestedDate) || row.incomePlannedDate || base.displayDate || row.date;
      if (row.paid) row.displayDate = row.personalDate || row.date;
      else if (cash) row.displayDate = cash.scheduledDate || null;
      else row.displayDate = row.requestedDate;
      row.action = row.paid ? 'payment' : base.action || 'payment';
      row.waiting = !row.paid && known && (row.displayDate == null || row.displayDate > today);
      row.priority = cash && cash.priority != null ? cash.priority : row.kind === 'extra' ? 7 : row.kind === 'installment' ? 3 : row.kind === 'living' ? 1 : 4;
      rows.set(row.id, row);
      return row;
    };
    function defaults(row) {
      if (row.sourceId === undefined) row.sourceId = null;
      if (row.debtId === undefined) row.debtId = null;
      if (row.planRow === undefined) row.planRow = null;
      if (row.reference == null) row.reference = '';
      if (row.notes == null) row.notes = '';
      if (row.timingLabel == null) row.timingLabel = '';
      if (row.needsAgreement === undefined) row.needsAgreement = false;
      if (row.plannedDate === undefined) row.plannedDate = null;
    }

    for (const e of projection.events) {
      if (e.type === 'debt' && !e.paid && !e.paused && (planMonth || cleared)) continue;
      const debt = e.debtId != null ? debts.get(e.debtId) : null;
      const displayDate = e.plannedDate || (e.timing === 'before' && e.type !== 'debt' ? shift(F, e.date, -1) : e.date);
      put({
        id: e.id, name: e.name, type: e.type, kind: e.id.startsWith('manual:') ? 'extra' : KIND_BY_TYPE[e.type] || 'invoice',
        date: e.date, originalDate: e.originalDate || e.date, plannedDate: e.plannedDate || null, amount: e.amount, plannedAmount: e.plannedAmount,
        displayDate, sourceId: e.sourceId == null ? null : e.sourceId, debtId: e.debtId == null ? null : e.debtId,
        reference: debt && debt.reference ? debt.reference : '', notes: e.notes || '', timingLabel: e.timingLabel || '',
        paused: e.paused === true, incomePlannedDate: e.incomePlannedDate, incomePlannedSourceId: e.incomePlannedSourceId, action: 'payment',
      });
    }

    let planRowsByMonth = null;
    if (planMonth) {
      const monthRows = F.planRows(doc, planMonth);
      for (const pr of monthRows) {
        const debt = debts.get(pr.debtId);
        put(Object.assign({}, pr, {
          type: 'debt', kind: pr.kind === 'minimum' ? 'installment' : 'extra', sourceId: pr.debtId, debtId: pr.debtId,
          notes: debt && debt.notes ? debt.notes : '', planRow: pr, plannedAmount: pr.originalAmount != null && pr.partial ? pr.originalAmount : pr.amount,
          amount: pr.paid ? pr.amount : pr.partial ? pr.originalAmount : pr.amount, displayDate: pr.date,
          action: pr.paid ? 'payment' : 'plan-payment', paused: pr.paused === true,
        }));
      }
    }

    for (const p of paymentsByMonth.get(month) || []) {
      if (rows.has(p.eventId)) continue;
      const id = p.eventId;
      const itemId = id.startsWith('recurring:') ? id.slice(10, -11) : null;
      const item = itemId ? items.get(itemId) : null;
      const invoice = id.startsWith('invoice:') ? invoices.get(id.slice(8)) : null;
      const debt = p.debtId != null ? debts.get(p.debtId) : null;
      const type = p.eventType || (p.debtId != null ? 'debt' : item ? item.kind : invoice ? 'invoice' : id.startsWith('living:') ? 'living' : null);
      if (!type) continue;
      const date = F.validDate(p.eventDate) ? p.eventDate : p.date;
      put({
        id, name: p.eventName || (debt && debt.name) || (item && item.name) || (invoice && invoice.name) || REGISTERED, type,
        kind: id.startsWith('manual:') ? 'extra' : KIND_BY_TYPE[type] || 'invoice', date, originalDate: date,
        plannedDate: p.eventPlannedDate || null, amount: p.eventPlannedAmount != null ? p.eventPlannedAmount : p.amount,
        sourceId: p.sourceId == null ? null : p.sourceId, debtId: p.debtId == null ? null : p.debtId,
        timingLabel: p.eventTimingLabel || REGISTERED, action: 'payment', displayDate: date,
      });
    }

    for (const e of projection.events) {
      const o = overrides.get(e.id);
      if (!o || o.partAmount == null) continue;
      const part = F.plannedPaymentPart(doc, e);
      const parent = part ? rows.get(e.id) : null;
      if (!part || !parent || parent.paused) continue;
      parent.amount -= part.amount;
      parent.remainingAmount -= part.amount;
      if (parent.amount <= 0) rows.delete(e.id);
      const cash = cashRows.get(part.id) || null;
      const row = Object.assign({}, parent, {
        id: part.id, plannedPartOf: e.id, amount: part.amount, originalAmount: part.amount, remainingAmount: part.amount, paidAmount: 0,
        receipts: [], partial: false, date: part.date, requestedDate: part.date, personalDate: part.date, timingLabel: 'Gepland deelbedrag',
        notes: part.note, cashRow: cash, displayDate: cash ? cash.scheduledDate || null : known ? null : part.date,
      });
      row.waiting = !row.paid && known && (row.displayDate == null || row.displayDate > today);
      rows.set(part.id, row);
    }

    if (known && repayment && !projected) assessExtras(F, remember, doc, forecast, repayment, month, rows, today);

    const out = [...rows.values()];
    // The names ranked once in collation order (names the collator holds equal share a rank).
    const names = [...new Set(out.map((r) => (r.name == null ? '' : String(r.name))))].sort(cmp);
    const nameRank = new Map();
    names.forEach((n, i) => nameRank.set(n, i > 0 && cmp(names[i - 1], n) === 0 ? nameRank.get(names[i - 1]) : i));
    const byName = (a, b) => nameRank.get(a.name == null ? '' : String(a.name)) - nameRank.get(b.name == null ? '' : String(b.name));
    out.sort((a, b) => byDate(a.displayDate, b.displayDate) || a.priority - b.priority || byName(a, b) || cmp(a.id, b.id));
    const totals = counters();
    const counts = counters();
    const incomeTotals = { all: 0, open: 0, paid: 0 };
    const funding = forecast && isObject(forecast.paymentFunding) ? forecast.paymentFunding.byEventId : null;
    for (const r of out) {
      if (r.paused) { totals.all += r.paidAmount; totals.paid += r.paidAmount; r.funding = null; continue; }
      if (r.kind === 'income') {
        incomeTotals.all += r.originalAmount; incomeTotals.paid += r.paidAmount; incomeTotals.open += r.remainingAmount;
      } else {
        totals.all += r.paidAmount + r.remainingAmount; totals.paid += r.paidAmount; counts.all += 1;
        if (r.kind === 'living') { totals.living += r.amount; counts.living += 1; }
        if (!r.paid) {
          totals.open += r.amount; counts.open += 1;
          const k = r.kind === 'extra' ? 'extra' : 'required';
          totals[k] += r.amount; counts[k] += 1;
          if (r.waiting) { totals.waiting += r.amount; counts.waiting += 1; }
        } else counts.paid += 1;
      }
      let f = funding && (funding instanceof Map ? funding.get(r.id) : hasOwn(funding, r.id) ? funding[r.id] : null);
      if (!f && r.paid) {
        const plan = r.receipts.map((x) => x.fundingPlan).find(isObject);
        if (plan) f = Object.assign({}, plan, { historical: true, historicalPlan: true, confirmed: false });
      }
      r.funding = f || null;
    }
    out.sort((a, b) => {
      const d = byDate(a.displayDate, b.displayDate);
      if (d) return d;
      const sa = a.funding && Number.isFinite(a.funding.sequence) ? a.funding.sequence : null;
      const sb = b.funding && Number.isFinite(b.funding.sequence) ? b.funding.sequence : null;
      if (sa != null && sb != null && sa !== sb) return sa - sb;
      return a.priority - b.priority || byName(a, b) || cmp(a.id, b.id);
    });

    const groups = new Map();
    for (const r of out) {
      if (r.kind !== 'extra' || r.paid || !r.displayDate) continue;
      let g = groups.get(r.displayDate);
      if (!g) groups.set(r.displayDate, g = { date: r.displayDate, amount: 0, count: 0, incomeNames: [] });
      g.amount += r.amount; g.count += 1;
      if (r.incomeName && !g.incomeNames.includes(r.incomeName)) g.incomeNames.push(r.incomeName);
    }
    const moments = [];
    const seenDates = new Set();
    const alloc = forecast && isObject(forecast.extraIncomeAllocation) ? list(forecast.extraIncomeAllocation.incomeMoments) : [];
    for (const m of alloc) {
      if (!m || !F.validDate(m.date) || m.date.slice(0, 7) !== month || seenDates.has(m.date)) continue;
      seenDates.add(m.date);
      moments.push({
        date: m.date, month, incomeName: typeof m.incomeName === 'string' && m.incomeName ? m.incomeName : 'Inkomsten',
        incomeAmount: whole(m.incomeAmount) ? m.incomeAmount : 0, extraAmount: whole(m.extraAmount) ? m.extraAmount : 0,
        capacity: whole(m.capacity) ? m.capacity : 0, reason: REASONS.has(m.reason) ? m.reason : 'protected',
      });
    }
    moments.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
    return {
      month, rows: out, totals, incomeTotals, counts, fundingKnown: !!(forecast && forecast.paymentFunding && forecast.paymentFunding.known),
      incomeMoments: moments, extraIncomeGroups: [...groups.values()].sort((a, b) => (a.date < b.date ? -1 : 1)),
    };
  }

  // A plan from `start` that reaches `month`: the longest asked for so far in this shared run when
  // it does, else one twice as long (at least a year), so a run of months costs few plans.
  function planUpTo(F, readPlan, remember, doc, start, month) {
    const need = (+month.slice(0, 4) - +start.slice(0, 4)) * 12 + (+month.slice(5, 7) - +start.slice(5, 7)) + 1;
    const kept = remember(doc, 'all-payments-plans', () => new Map());
    const have = kept.get(start);
    if (have && (have.months >= need || have.months >= 120)) return have.plan;
    const months = Math.min(120, Math.max(need, 13, have ? have.months * 2 : 0));
    const plan = readPlan(doc, { startMonth: start, months });
    kept.set(start, { months, plan });
    return plan;
  }

  // The forecast's rows by occurrence, once per forecast inside a shared run (every month of a
  // run asks for the same forecast).
  function cashRowsOf(remember, doc, forecast) {
    const build = () => {
      const map = new Map();
      for (const r of list(forecast && forecast.rows)) if (r && typeof r.eventId === 'string' && !map.has(r.eventId)) map.set(r.eventId, r);
      return map;
    };
    if (!forecast || typeof forecast !== 'object') return build();
    const byForecast = remember(doc, 'all-payments-cash-rows', () => new WeakMap());
    let map = byForecast.get(forecast);
    if (!map) { map = build(); byForecast.set(forecast, map); }
    return map;
  }

  function shift(F, date, n) {
    const t = new Date(2000, 0, 1, 12);
    t.setFullYear(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10) + n);
    return F.dateString(t);
  }

  // The document's items and registrations by id, and the registrations by logical month: the
  // same for every month asked of one unchanged document.
  function lookups(F, doc) {
    const debts = new Map(list(doc.debts).filter(Boolean).map((d) => [d.id, d]));
    const items = new Map(list(doc.recurring).filter(Boolean).map((r) => [r.id, r]));
    const invoices = new Map(list(doc.invoices).filter(Boolean).map((i) => [i.id, i]));
    const receiptsById = new Map();
    const paymentsByMonth = new Map();
    for (const p of list(doc.payments)) {
      if (!p || typeof p.eventId !== 'string') continue;
      if (!receiptsById.has(p.eventId)) receiptsById.set(p.eventId, []);
      receiptsById.get(p.eventId).push(p);
      const m = logicalMonth(F, p, invoices);
      if (!paymentsByMonth.has(m)) paymentsByMonth.set(m, []);
      paymentsByMonth.get(m).push(p);
    }
    const overrides = new Map();
    for (const o of list(doc.dateOverrides)) if (o && typeof o.eventId === 'string' && !overrides.has(o.eventId)) overrides.set(o.eventId, o);
    return { debts, items, invoices, receiptsById, overrides, paymentsByMonth };
  }

  function logicalMonth(F, p, invoices) {
    const id = p.eventId;
    // A recurring occurrence goes by its registered date before the date in its id.
    const fromId = F.eventIdMonth(id);
    if (fromId && !id.startsWith('recurring:')) return fromId;
    if (F.validDate(p.eventDate)) return p.eventDate.slice(0, 7);
    if (fromId) return fromId;
    if (id.startsWith('invoice:')) { const inv = invoices.get(id.slice(8)); if (inv && F.validDate(inv.dueDate)) return inv.dueDate.slice(0, 7); }
    return typeof p.date === 'string' ? p.date.slice(0, 7) : null;
  }

  // The safe money per day of a forecast and the open extra proposals of every month of a plan, by
  // date, as assessExtras spreads them.
  function extrasOf(F, doc, forecast, repayment) {
    let safe = null;
    const given = forecast.extraIncomeAllocation && isObject(forecast.extraIncomeAllocation.safeByDate) ? forecast.extraIncomeAllocation.safeByDate : null;
    if (given) {
      safe = Object.keys(given).filter((d) => F.validDate(d) && whole(given[d])).sort().map((d) => ({ date: d, amount: given[d] }));
    } else {
      const days = list(forecast.days).filter((d) => d && F.validDate(d.date) && Number.isSafeInteger(d.free)).slice().sort((a, b) => (a.date < b.date ? -1 : 1));
      const months = list(forecast.months);
      const monthCap = new Map();
      let running = Infinity;
      const sortedMonths = months.filter((m) => m && F.validMonth(m.month)).slice().sort((a, b) => (a.month < b.month ? -1 : 1));
      for (let i = sortedMonths.length - 1; i >= 0; i -= 1) {
        const m = sortedMonths[i];
        running = Math.min(running, m.hasShortfall ? 0 : Math.max(0, Number(m.safeExtra) || 0));
        monthCap.set(m.month, running);
      }
      safe = [];
      running = Infinity;
      for (let i = days.length - 1; i >= 0; i -= 1) {
        const d = days[i];
        let lim = Math.max(0, d.free);
        const m = d.date.slice(0, 7);
        const later = sortedMonths.find((x) => x.month >= m);
        if (later) lim = Math.min(lim, monthCap.get(later.month));
        running = Math.min(running, lim);
        safe.unshift({ date: d.date, amount: running });
      }
    }
    const pendings = [];
    const seen = new Set();
    for (const mr of repayment.schedule) {
      for (const pr of F.planRows(doc, mr)) {
        if (pr.kind !== 'extra' || pr.paid || seen.has(pr.id)) continue;
        seen.add(pr.id);
        pendings.push(pr);
      }
    }
    pendings.sort((a, b) => byDate(a.date, b.date) || byDate(a.incomeDate || a.originalDate || a.date, b.incomeDate || b.originalDate || b.date)
      || a.amount - b.amount || cmp(a.id, b.id));
    return { safe, pendings };
  }

  // Dates the open extra proposals of all plan months together, so two proposals never spend
  // the same safe money.
  function assessExtras(F, remember, doc, forecast, repayment, month, rows, today) {
    // The safe days and the open proposals of every plan month are the same for every month of one
    // run (one forecast, one plan); they are gathered once.
    const kept = remember(doc, 'all-payments-extras', () => new WeakMap());
    const byForecast = kept.get(forecast) || new WeakMap();
    kept.set(forecast, byForecast);
    const allocation = forecast.extraIncomeAllocation;
    let found = byForecast.get(repayment);
    if (!found || found.allocation !== allocation) {
      found = Object.assign(extrasOf(F, doc, forecast, repayment), { allocation });
      byForecast.set(repayment, found);
    }
    const { safe, pendings } = found;
    let allocated = 0;
    for (const pr of pendings) {
      const requested = pr.date;
      const hit = safe.find((s) => s.date >= requested && s.amount >= allocated + pr.amount);
      const row = rows.get(pr.id);
      if (row && pr.month === month) {
        if (!safe.length) {
          if (row.personalDate) {
            row.cashRow = { requestedDate: requested, originalDate: pr.originalDate, scheduledDate: null, priority: 7, affordable: false, requiresContact: false, reason: 'Geen dagelijkse dekking beschikbaar voor deze eigen datum.' };
            row.displayDate = null;
            row.waiting = true;
          }
        } else {
          const date = hit ? hit.date : null;
          row.cashRow = {
            requestedDate: requested, originalDate: pr.originalDate, scheduledDate: date, priority: 7, priorityLabel: 'Extra uit resterend inkomen',
            requiresContact: false, affordable: !!date,
            reason: date === requested ? 'Dit voorstel past samen met de andere extra aflossingen binnen de beschikbare ruimte.' : 'De gekozen datum is samen met de andere extra aflossingen nog niet gedekt.',
          };
          row.displayDate = date;
          row.waiting = !date || date > today;
          row.priority = 7;
        }
      }
      allocated += pr.amount;
    }
  }

  globalThis.AllPayments = Object.freeze({ collect });
})();
