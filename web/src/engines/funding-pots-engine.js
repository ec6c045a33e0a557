// FundingPots: which money pays which payment. The forecast's money is divided into pots (the
// balance at the snapshot, split into rent, earmarked bills, protected living money and the free
// rest; then one pot per income), incomes are reserved for their designated bills, and the days
// are walked taking each payment from the pots in a fixed order. A view of the plan, never a
// separate bank account; it changes none of its inputs and never throws.
(function () {
  'use strict';

  const ASSUMPTIONS = Object.freeze([
    'Potjes zijn een verdeling van de betaalplanning, geen aparte bankrekeningen.',
    'Een voorstel gebruikt alleen geld dat uiterlijk op de betaaldatum verwacht of ontvangen is.',
    'Van eerder geregistreerde betalingen wordt geen onbekende herkomst ingevuld.',
  ]);
  const UNKNOWN_LABEL = 'Eerder betaald · potje onbekend';
  const UNFUNDED_LABEL = 'Nog geen gedekt potje';

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const whole = (v) => Number.isSafeInteger(v) && v >= 0;
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));

  function record(label, amount, paid) {
    return {
      parts: [], unfunded: paid ? 0 : amount, unknownAmount: paid ? amount : 0, confirmed: false, historical: !!paid,
      historicalPlan: false, label, targetSourceId: null, targetSourceIds: null, balanceBefore: null, balanceAfter: null,
      balanceKind: 'unknown', sequence: null, reservedLivingAfter: null, reservedRentAfter: null, reservedBillsAfter: null,
      reservedBufferAfter: null, availableAfter: null, availableForPaymentsAfter: null,
    };
  }

  function validPlan(F, plan, amount, date) {
    if (!isObject(plan) || plan.unfunded !== 0 || !Array.isArray(plan.parts) || !plan.parts.length) return false;
    let sum = 0;
    for (const p of plan.parts) {
      if (!isObject(p) || typeof p.name !== 'string' || !(Number.isSafeInteger(p.amount) && p.amount > 0)
        || !F.validDate(p.incomeDate) || (F.validDate(date) && p.incomeDate > date)) return false;
      sum += p.amount;
    }
    return sum === amount;
  }

  function fromPlan(plan) {
    const r = record(plan.parts.map((p) => p.name).join(' + '), 0, true);
    r.parts = plan.parts.map((p) => Object.assign({}, p));
    r.unknownAmount = 0;
    r.historicalPlan = true;
    r.label = plan.parts.map((p) => p.name).join(' + ');
    return r;
  }

  function rowDate(F, row) {
    if (row.paid) return F.validDate(row.paymentDate) ? row.paymentDate : F.validDate(row.actualDate) ? row.actualDate : null;
    const cash = isObject(row.cashRow) ? row.cashRow : null;
    for (const v of [row.displayDate, cash ? cash.scheduledDate : undefined, row.scheduledDate]) {
      if (v !== undefined) return F.validDate(v) ? v : null;
    }
    for (const v of [row.plannedDate, row.date, row.requestedDate]) if (v != null) return F.validDate(v) ? v : null;
    return null;
  }

  function allocate(doc, forecast, paymentRows, F) {
    // One shared index of each document for every Finance query of this call.
    if (F && typeof F.withSharedIndex === 'function') return F.withSharedIndex(() => allocateOnce(doc, forecast, paymentRows, F));
    return allocateOnce(doc, forecast, paymentRows, F);
  }

  function allocateOnce(doc, forecast, paymentRows, F) {
    const byEventId = new Map();
    const byPaymentId = new Map();
    const result = {
      known: false, byEventId, byPaymentId, scheduledOutflows: [], pots: [], buffer: { amount: 0, unfunded: 0, parts: [] },
      unattributedActualOutflow: 0, assumptions: ASSUMPTIONS.slice(),
    };
    try {
      run(doc, forecast, paymentRows, F, result);
    } catch (err) {
      result.known = false;
    }
    return result;
  }

  function run(doc, forecast, paymentRows, F, result) {
    const { byEventId, byPaymentId } = result;
    const settings = isObject(doc.settings) ? doc.settings : {};
    const rowsIn = Array.isArray(paymentRows) ? paymentRows : list(forecast && forecast.rows);
    const rows = new Map();
    for (const raw of rowsIn) {
      if (!isObject(raw)) continue;
      const id = typeof raw.id === 'string' ? raw.id : raw.eventId;
      if (typeof id !== 'string' || !whole(raw.amount) || raw.type === 'income' || raw.kind === 'income' || raw.paused === true) continue;
      const prev = rows.get(id);
      if (prev && !(raw.paid && !prev.paid)) continue;
      rows.set(id, { id, row: raw, date: rowDate(F, raw) });
    }
    const payments = list(doc.payments).filter((p) => p && typeof p.id === 'string');
    const settling = new Map();
    for (const p of payments) if (p.partial !== true && typeof p.eventId === 'string' && !settling.has(p.eventId)) settling.set(p.eventId, p);
    for (const { id, row } of rows.values()) {
      byEventId.set(id, row.paid ? record(UNKNOWN_LABEL, row.amount, true) : record(UNFUNDED_LABEL, row.amount, false));
    }
    for (const p of payments) {
      const amount = Number(p.amount) || 0;
      byPaymentId.set(p.id, validPlan(F, p.fundingPlan, amount, p.date) ? fromPlan(p.fundingPlan) : record(UNKNOWN_LABEL, amount, true));
    }
    for (const { id, row } of rows.values()) {
      const s = settling.get(id);
      if (row.paid && s && validPlan(F, s.fundingPlan, row.amount, s.date)) byEventId.set(id, fromPlan(s.fundingPlan));
    }
    const snap = settings.cashSnapshot;
    if (!forecast || forecast.known !== true || !snapshotValid(F, snap)) return;
    const rentHold = whole(forecast.openingReservedRent) ? forecast.openingReservedRent : whole(snap.reservedRent) ? snap.reservedRent : 0;
    const livingHold = whole(snap.reservedLiving) ? snap.reservedLiving : 0;
    result.known = true;
    const sDate = snap.date;
    const included = new Set(list(snap.includedPaymentIds));
    const captured = (p) => (typeof p.date === 'string' && p.date < sDate) || included.has(p.id);
    const rowOf = (id) => { const e = rows.get(id); return e ? e.row : null; };
    const rank = (row) => (row.kind === 'rent-reserve' ? 1 : row.buffer === true ? 0 : F.obligationRank(doc, row));
    const prioNum = (row) => (row.kind === 'extra' ? 100 : typeof row.priority === 'number' ? row.priority : row.kind === 'living' ? 1 : 5);
    const cashOf = (row) => (isObject(row.cashRow) ? row.cashRow : {});
    const targetMonth = (row) => {
      const c = cashOf(row);
      const m = row.fundingMonth || row.ruleMonth || c.fundingMonth || c.ruleMonth;
      if (m) return m;
      for (const v of [row.originalDate, row.requestedDate, row.date]) if (typeof v === 'string' && v) return v.slice(0, 7);
      return '';
    };
    // Designations are asked many times per row while sorting and reserving; one answer per row.
    const designations = new Map();
    const designation = (row) => {
      if (!designations.has(row)) designations.set(row, designationOf(row));
      return designations.get(row);
    };
    const designationOf = (row) => {
      const id = row.id || row.eventId;
      if (F.eventUsesAvailableFunds(doc, row.plannedPartOf || id)) return null;
      if (row.debtId != null && !String(id).startsWith('debt:' + row.debtId + ':')) return null;
      const c = cashOf(row);
      const month = targetMonth(row);
      const src = row.fundingIncomeSourceId || c.fundingIncomeSourceId;
      if (src) {
        const two = list(row.fundingIncomeSourceIds).length === 2 ? row.fundingIncomeSourceIds : list(c.fundingIncomeSourceIds).length === 2 ? c.fundingIncomeSourceIds : null;
        return { sources: two ? two.slice() : [src], month };
      }
      const rule = list(settings.billFundingRules).find((r) => r && r.sourceId === row.sourceId
        && !(F.validMonth(r.startMonth) && month < r.startMonth) && !(F.validMonth(r.endMonth) && month > r.endMonth));
      if (!rule) return null;
      return { sources: Array.isArray(rule.incomeSourceIds) && rule.incomeSourceIds.length === 2 ? rule.incomeSourceIds.slice() : [rule.incomeSourceId], month };
    };
    const obligationCmp = (a, b) => rank(a) - rank(b) || prioNum(a) - prioNum(b);
    const deadlineOf = (r) => cashOf(r).deadline || r.deadline || r.originalDate || null;
    const targetCmp = (a, b) => {
      const da = designation(a); const db = designation(b);
      const ta = da && da.sources.length === 2 ? 1 : 0; const tb = db && db.sources.length === 2 ? 1 : 0;
      const dla = deadlineOf(a); const dlb = deadlineOf(b);
      return ta - tb || obligationCmp(a, b) || (dla == null ? 1 : 0) - (dlb == null ? 1 : 0) || cmp(dla, dlb) || cmp(a.id || a.eventId, b.id || b.eventId);
    };
    for (const { id, row } of rows.values()) {
      const d = designation(row);
      if (d) { const r = byEventId.get(id); r.targetSourceId = d.sources[0]; r.targetSourceIds = d.sources.length === 2 ? d.sources.slice() : null; }
    }

    const pots = [];
    const makePot = (id, sourceId, name, incomeDate, logicalMonth, kind, total, expected) => {
      const pot = { id, sourceId, name: String(name).slice(0, 200), incomeDate, logicalMonth, kind, actual: !expected, expected: !!expected, total, remaining: total, reservations: new Map() };
      pots.push(pot);
      return pot;
    };
    const held = (pot) => { let r = 0; for (const v of pot.reservations.values()) r += v; return r; };
    const general = (pot) => (pot.kind === 'protected-living' ? 0 : Math.max(0, pot.remaining - held(pot)));
    const reserve = (pot, id, v) => { if (v > 0) pot.reservations.set(id, (pot.reservations.get(id) || 0) + v); };
    const matches = (d, pot) => !!d && pot.logicalMonth === d.month && d.sources.includes(pot.sourceId);
    const sourceName = (sourceId) => { const item = list(doc.recurring).find((r) => r && r.id === sourceId); return item && typeof item.name === 'string' && item.name ? item.name : null; };

    // ---- the opening balance
    const rentId = F.sourceRole(doc, 'rent');
    let placed = 0;
    if (rentHold > 0) {
      const rentRow = [...rows.values()].map((x) => x.row).find((r) => r.sourceId === rentId && rentId != null && targetMonth(r) === snap.rentMonth);
      const pot = makePot('opening:rent', 'rent-reserve', 'Huurpotje', sDate, sDate.slice(0, 7), 'opening-reserve', rentHold, false);
      pot.reservations.set(rentRow ? rentRow.id || rentRow.eventId : 'unmatched-rent:' + snap.rentMonth, rentHold);
      placed += rentHold;
    }
    // The user's own earmarks that still stand: not settled by a payment inside the balance, not paused.
    const settledInside = new Set(payments.filter((p) => p.partial !== true && captured(p)).map((p) => p.eventId));
    const earmarked = new Map();
    for (const b of list(snap.reservedBills)) {
      if (b.amount === 0) continue;
      if (settledInside.has(b.eventId)) continue;
      const row = rowOf(b.eventId);
      if (!row && F.isInvoicePaused(doc, b.eventId)) continue;
      earmarked.set(b.eventId, row && !row.paid ? Math.min(b.amount, row.amount) : b.amount);
    }
    let ownTotal = 0;
    for (const v of earmarked.values()) ownTotal += v;
    let capacity = Math.max(0, snap.balance - livingHold - rentHold - ownTotal);
    // Holds the forecast placed at its opening designation beyond the user's own earmark.
    const inferred = new Map();
    const openingHolds = Array.isArray(forecast.openingReservedBills) ? forecast.openingReservedBills
      : list(list(forecast.days).length && forecast.days[0].date === sDate ? forecast.days[0].reservedBills : []);
    for (const h of openingHolds) {
      if (!isObject(h) || !whole(h.amount)) continue;
      const row = rowOf(h.eventId);
      if (!row || row.paid || !designation(row)) continue;
      const extra = Math.min(h.amount, row.amount) - (earmarked.get(h.eventId) || 0);
      if (extra > 0) inferred.set(h.eventId, extra);
    }
    // Incomes already inside the balance, per designated source and month.
    const openingIncomes = new Map();
    const incomesInside = (month) => {
      if (openingIncomes.has(month)) return openingIncomes.get(month);
      const out = [];
      if (F.validMonth(month) && month <= sDate.slice(0, 7)) {
        let events = [];
        try { events = list(F.month(doc, month).events); } catch (err) { events = []; }
        for (const e of events) {
          if (!e || e.type !== 'income' || e.paused) continue;
          const got = payments.filter((p) => p.eventId === e.id);
          let amount = 0;
          if (got.length) {
            if (!got.every(captured)) continue;
            for (const p of got) amount += Number(p.amount) || 0;
          } else {
            if (e.paid || (e.plannedDate || e.date) > sDate) continue;
            amount = e.amount;
          }
          if (!whole(amount) || amount === 0) continue;
          out.push({ eventId: e.id, sourceId: e.sourceId, date: e.plannedDate || e.date, amount, took: 0, pot: null, expected: !got.length });
        }
      }
      out.sort((a, b) => cmp(a.date, b.date) || cmp(a.eventId, b.eventId));
      openingIncomes.set(month, out);
      return out;
    };
    const placing = [...new Set([...earmarked.keys(), ...inferred.keys()])].map((id) => rowOf(id) || { id, amount: earmarked.get(id) });
    placing.sort(targetCmp);
    for (const row of placing) {
      const id = row.id || row.eventId;
      const own = earmarked.get(id) || 0;
      let toPlace = own + Math.min(inferred.get(id) || 0, capacity);
      let taken = 0;
      const d = rows.has(id) ? designation(row) : null;
      if (d) {
        let candidates = incomesInside(d.month).filter((i) => d.sources.includes(i.sourceId));
        if (d.sources.length === 1) candidates = candidates.slice(0, 1);
        for (const inc of candidates) {
          const v = Math.min(inc.amount - inc.took, toPlace - taken);
          if (v <= 0) continue;
          if (!inc.pot) {
            inc.pot = makePot('opening:income:' + inc.eventId, inc.sourceId, sourceName(inc.sourceId) || 'Inkomsten', inc.date, d.month, 'opening-reserve', 0, inc.expected);
          }
          inc.pot.total += v; inc.pot.remaining += v;
          reserve(inc.pot, id, v);
          inc.took += v; taken += v;
        }
      }
      capacity = Math.max(0, capacity - Math.max(0, taken - own));
      const ownLeft = Math.max(0, own - taken);
      if (ownLeft > 0) {
        const pot = makePot('opening:bill:' + id, 'bill-reserve', 'Apart gezet · ' + (row.name || 'rekening'), sDate, sDate.slice(0, 7), 'opening-reserve', ownLeft, false);
        reserve(pot, id, ownLeft);
      }
      placed += taken + ownLeft;
      toPlace = 0;
    }
    const livingPot = livingHold > 0 ? makePot('opening:living', 'living-reserve', 'Beschermd leefgeld', sDate, sDate.slice(0, 7), 'protected-living', livingHold, false) : null;
    const free = snap.balance - livingHold - placed;
    if (free !== 0) makePot('opening:free', 'opening-balance', 'Beginsaldo', sDate, sDate.slice(0, 7), 'opening', Math.max(0, free), false);

    // ---- the timeline
    let lastDay = list(forecast.days).length ? forecast.days[forecast.days.length - 1].date : null;
    if (!F.validDate(lastDay)) {
      lastDay = sDate;
      for (const e of rows.values()) if (e.date && e.date > lastDay) lastDay = e.date;
    }
    const incomeByKey = new Map();
    const addIncome = (inc, received) => {
      if (!inc || !F.validDate(inc.date) || inc.date < sDate || inc.date > lastDay || !whole(inc.amount)) return;
      if (!received && inc.date <= sDate) return;
      if (inc.payment && captured(inc.payment)) return;
      const key = inc.eventId || inc.sourceId + '|' + inc.date;
      const prev = incomeByKey.get(key);
      if (prev && (prev.actual || !received)) return;
      incomeByKey.set(key, Object.assign({}, inc, { actual: received }));
    };
    for (const inc of list(forecast.incomes)) addIncome(inc, inc && inc.actual === true);
    for (const a of list(forecast.actuals)) if (a && a.type === 'income') addIncome(a, true);
    const incomes = [...incomeByKey.values()].sort((a, b) => cmp(a.date, b.date) || cmp(a.eventId, b.eventId));
    const incomesByDate = new Map();
    for (const inc of incomes) { if (!incomesByDate.has(inc.date)) incomesByDate.set(inc.date, []); incomesByDate.get(inc.date).push(inc); }
    const outflows = new Map();
    const seenPayment = new Set();
    for (const a of list(forecast.actuals)) {
      if (!a || a.type === 'income' || !F.validDate(a.date) || a.date < sDate || a.date > lastDay || !isObject(a.payment)) continue;
      if (captured(a.payment) || seenPayment.has(a.payment.id)) continue;
      seenPayment.add(a.payment.id);
      if (!outflows.has(a.date)) outflows.set(a.date, []);
      outflows.get(a.date).push(a);
    }
    const unpaidByDate = new Map();
    for (const entry of rows.values()) {
      if (entry.row.paid || !entry.date || entry.date < sDate || entry.date > lastDay) continue;
      if (!unpaidByDate.has(entry.date)) unpaidByDate.set(entry.date, []);
      unpaidByDate.get(entry.date).push(entry.row);
    }
    const partsOf = new Map();
    for (const { row } of rows.values()) {
      if (typeof row.plannedPartOf !== 'string') continue;
      if (!partsOf.has(row.plannedPartOf)) partsOf.set(row.plannedPartOf, []);
      partsOf.get(row.plannedPartOf).push(row);
    }
    const dayRecords = new Map(list(forecast.days).filter(isObject).map((x) => [x.date, x]));
    const reservedFor = (id) => { let s = 0; for (const p of pots) s += p.reservations.get(id) || 0; return s; };
    const salaryId = F.sourceRole(doc, 'salary');
    const preference = (row) => {
      const id = String(row.id || row.eventId || '');
      if (settings.fuelTiming === 'salary' && id.startsWith('living:fuel:') && salaryId != null) return (pot) => (pot.sourceId === salaryId ? 0 : 1);
      if (row.kind === 'extra' && F.validDate(row.incomeDate)) return (pot) => (pot.incomeDate === row.incomeDate ? 0 : 1);
      return () => 0;
    };
    // The row a hold belongs to, for comparing orders of obligation; an unmatched rent hold is rent.
    const heldRow = (key) => (String(key).startsWith('unmatched-rent:') ? { id: key, kind: 'rent-reserve' } : rowOf(key));
    const take = (row, amount, day, registered) => {
      const id = row.id || row.eventId;
      const d = registered ? null : designation(row);
      const pref = preference(row);
      const eligible = pots.filter((p) => p.kind !== 'protected-living' && p.incomeDate <= day && p.remaining > 0);
      eligible.sort((a, b) => pref(a) - pref(b) || cmp(a.incomeDate, b.incomeDate) || cmp(a.id, b.id));
      const parts = new Map();
      let need = amount;
      const give = (pot, value) => {
        const v = Math.min(value, need, pot.remaining);
        if (!(v > 0)) return 0;
        pot.remaining -= v; need -= v;
        parts.set(pot, (parts.get(pot) || 0) + v);
        return v;
      };
      const giveHeld = (pot, key) => {
        const h = pot.reservations.get(key) || 0;
        const v = give(pot, h);
        if (v > 0) pot.reservations.set(key, h - v);
      };
      for (const pot of eligible) for (const key of [id, row.plannedPartOf]) if (key && pot.reservations.has(key)) giveHeld(pot, key);
      const own = (pot) => !d || matches(d, pot);
      for (const pot of eligible) if (own(pot)) give(pot, general(pot));
      if (!registered) {
        // Money held for a lower obligation of the same pot may pay a higher one.
        for (const pot of eligible) {
          if (need <= 0) break;
          if (!own(pot)) continue;
          const lower = [];
          for (const [key, h] of pot.reservations) {
            if (!(h > 0) || key === id || key === row.plannedPartOf) continue;
            const other = heldRow(key);
            if (other && obligationCmp(other, row) > 0) lower.push({ key, other });
          }
          lower.sort((a, b) => obligationCmp(b.other, a.other) || cmp(a.key, b.key));
          for (const { key } of lower) giveHeld(pot, key);
        }
      } else {
        for (const pot of eligible) for (const key of [...pot.reservations.keys()]) giveHeld(pot, key);
        for (const pot of pots) if (pot.kind === 'protected-living') give(pot, pot.remaining);
      }
      return {
        parts: [...parts].map(([pot, v]) => ({ potId: pot.id, name: pot.name, sourceId: pot.sourceId, incomeDate: pot.incomeDate, amount: v, kind: pot.kind, expected: pot.expected })),
        unfunded: need,
      };
    };
    const reserveIncome = (pot) => {
      const targets = [];
      for (const { row, date } of rows.values()) {
        if (row.paid || (date && date < pot.incomeDate) || !matches(designation(row), pot)) continue;
        targets.push(row);
      }
      targets.sort(targetCmp);
      for (const r of targets) {
        const id = r.id || r.eventId;
        reserve(pot, id, Math.min(Math.max(0, r.amount - reservedFor(id)), general(pot)));
      }
    };
    let unsettledRent = 0;
    let unsettledBills = 0;
    let bufferFunded = 0;
    const breakdown = (balance, day) => {
      const out = { reservedLivingAfter: null, reservedRentAfter: null, reservedBillsAfter: null, reservedBufferAfter: null, availableAfter: null, availableForPaymentsAfter: null };
      if (!whole(balance)) return out;
      let living = 0; let rent = unsettledRent; let bills = unsettledBills;
      for (const pot of pots) {
        if (pot.incomeDate > day) continue;
        if (pot.kind === 'protected-living') living += pot.remaining;
        for (const [key, h] of pot.reservations) {
          if (!(h > 0)) continue;
          const other = heldRow(key);
          if (other && rank(other) === 1) rent += h; else bills += h;
        }
      }
      const available = balance - living - rent - bills - bufferFunded;
      if (available < 0) return out;
      return { reservedLivingAfter: living, reservedRentAfter: rent, reservedBillsAfter: bills, reservedBufferAfter: bufferFunded, availableAfter: available, availableForPaymentsAfter: available };
    };
    const topUpLiving = (pot) => {
      if (!livingPot || livingPot.remaining >= livingHold) return;
      const v = Math.min(livingHold - livingPot.remaining, general(pot));
      if (v > 0) { pot.remaining -= v; livingPot.remaining += v; livingPot.total += v; }
    };
    let deficit = 0;
    let balance = snap.balance;
    let hypothetical = false;
    let sequence = 0;
    const dates = new Set([...incomesByDate.keys(), ...outflows.keys(), ...unpaidByDate.keys()]);
    for (const [date, rec] of dayRecords) if (rec.livingFunded > 0 && date >= sDate && date <= lastDay) dates.add(date);
    for (const day of [...dates].sort()) {
      for (const inc of incomesByDate.get(day) || []) {
        const name = inc.name || sourceName(inc.sourceId) || 'Inkomsten';
        const pot = makePot('income:' + (inc.eventId || inc.sourceId + ':' + inc.date), inc.sourceId, name, inc.date,
          inc.logicalMonth || inc.date.slice(0, 7), inc.actual ? 'income-received' : 'income-expected', inc.amount, !inc.actual);
        const cover = Math.min(deficit, pot.remaining); pot.remaining -= cover; deficit -= cover;
        balance += inc.amount;
        topUpLiving(pot);
        reserveIncome(pot);
        if (!inc.actual) hypothetical = true;
      }
      for (const a of outflows.get(day) || []) {
        const p = a.payment;
        const rec = byPaymentId.get(p.id) || record(UNKNOWN_LABEL, a.amount, true);
        rec.balanceBefore = balance; balance -= a.amount; rec.balanceAfter = balance; rec.balanceKind = 'recorded'; rec.sequence = sequence++;
        const got = take(a, a.amount, day, true);
        if (!hypothetical) Object.assign(rec, breakdown(balance, day));
        if (!rec.historicalPlan) { rec.parts = got.parts; rec.unknownAmount = got.unfunded; }
        if (got.unfunded > 0) { deficit += got.unfunded; result.unattributedActualOutflow += got.unfunded; }
        byPaymentId.set(p.id, rec);
        const ev = byEventId.get(a.eventId);
        if (ev && ev.historical) {
          for (const k of ['balanceBefore', 'balanceAfter', 'balanceKind', 'sequence', 'reservedLivingAfter', 'reservedRentAfter', 'reservedBillsAfter',
            'reservedBufferAfter', 'availableAfter', 'availableForPaymentsAfter']) ev[k] = rec[k];
        }
      }
      const dayRecord = dayRecords.get(day);
      if (dayRecord && dayRecord.livingFunded > 0) {
        const got = take({ id: 'buffer:' + day, kind: 'living', buffer: true }, dayRecord.livingFunded, day, false);
        result.buffer.amount += dayRecord.livingFunded;
        result.buffer.unfunded += got.unfunded;
        bufferFunded += dayRecord.livingFunded - got.unfunded;
        for (const part of got.parts) result.buffer.parts.push(Object.assign({ reservationDate: day }, part));
        if (got.parts.length) hypothetical = true;
      }
      const todays = (unpaidByDate.get(day) || []).slice().sort((a, b) => obligationCmp(a, b)
        || (Number.isFinite(a.proposalOrder) && Number.isFinite(b.proposalOrder) ? a.proposalOrder - b.proposalOrder : (b.isFullPayoff ? 1 : 0) - (a.isFullPayoff ? 1 : 0))
        || cmp(a.id || a.eventId, b.id || b.eventId));
      for (const row of todays) {
        const id = row.id || row.eventId;
        const rec = byEventId.get(id);
        const got = take(row, row.amount, day, false);
        rec.parts = got.parts; rec.unfunded = got.unfunded; rec.sequence = sequence++;
        rec.label = got.parts.length ? got.parts.map((p) => p.name).join(' + ') : UNFUNDED_LABEL;
        const gotTotal = row.amount - got.unfunded;
        if (got.unfunded === 0) {
          // What the bill still holds goes first to its planned part that is not yet covered.
          const part = (partsOf.get(id) || []).find((r) => !r.paid && (byEventId.get(r.id || r.eventId) || {}).unfunded > 0);
          if (part) {
            const partId = part.id || part.eventId;
            let lacks = Math.max(0, part.amount - reservedFor(partId));
            for (const pot of pots) {
              const h = pot.reservations.get(id) || 0;
              const v = Math.min(h, lacks);
              if (v > 0) { reserve(pot, partId, v); lacks -= v; }
            }
          }
          for (const pot of pots) pot.reservations.delete(id);
          rec.balanceBefore = balance; balance -= row.amount; rec.balanceAfter = balance; rec.balanceKind = 'expected';
          Object.assign(rec, breakdown(balance, day));
          if (got.parts.some((p) => p.incomeDate < day)) result.scheduledOutflows.push({ name: row.name, date: day, parts: got.parts });
        } else if (gotTotal > 0) {
          if (rank(row) === 1) unsettledRent += gotTotal; else unsettledBills += gotTotal;
        }
      }
    }
    result.pots = pots.map((p) => ({
      id: p.id, sourceId: p.sourceId, name: p.name, incomeDate: p.incomeDate, logicalMonth: p.logicalMonth, kind: p.kind,
      expected: p.expected, total: p.total, remaining: p.remaining, spent: p.total - p.remaining,
      reserved: [...p.reservations].filter(([, v]) => v > 0).map(([eventId, amount]) => ({ eventId, amount })),
    }));
  }

  // The snapshot the timeline starts from: every hold a whole amount and together within the balance.
  function snapshotValid(F, snap) {
    if (!isObject(snap) || !F.validDate(snap.date) || !whole(snap.balance)) return false;
    if (snap.reservedRent != null && !whole(snap.reservedRent)) return false;
    if (snap.reservedLiving != null && !whole(snap.reservedLiving)) return false;
    if (snap.reservedBills != null && !Array.isArray(snap.reservedBills)) return false;
    const seen = new Set();
    let total = (snap.reservedRent || 0) + (snap.reservedLiving || 0);
    for (const b of list(snap.reservedBills)) {
      if (!isObject(b) || typeof b.eventId !== 'string' || !whole(b.amount) || seen.has(b.eventId)) return false;
      seen.add(b.eventId);
      total += b.amount;
    }
    return total <= snap.balance;
  }

  globalThis.FundingPots = Object.freeze({ allocate });
})();
