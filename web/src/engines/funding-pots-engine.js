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
    if (!forecast || forecast.known !== true || !isObject(snap) || !F.validDate(snap.date) || !whole(snap.balance)) return;
    const rentHold = whole(forecast.openingReservedRent) ? forecast.openingReservedRent : whole(snap.reservedRent) ? snap.reservedRent : 0;
    const livingHold = whole(snap.reservedLiving) ? snap.reservedLiving : 0;
    if (rentHold + livingHold > snap.balance) return;
    result.known = true;
    const sDate = snap.date;
    const included = new Set(list(snap.includedPaymentIds));
    const captured = (p) => (typeof p.date === 'string' && p.date < sDate) || included.has(p.id);
    const rank = (row) => (row.kind === 'rent-reserve' ? 1 : F.obligationRank(doc, row));
    const prioNum = (row) => (row.kind === 'extra' ? 100 : typeof row.priority === 'number' ? row.priority : row.kind === 'living' ? 1 : 5);
    const cashOf = (row) => (isObject(row.cashRow) ? row.cashRow : {});
    const designation = (row) => {
      if (F.eventUsesAvailableFunds(doc, row.plannedPartOf || row.id || row.eventId)) return null;
      const id = row.id || row.eventId;
      if (row.debtId != null && !String(id).startsWith('debt:' + row.debtId + ':')) return null;
      const c = cashOf(row);
      const month = row.fundingMonth || row.ruleMonth || c.fundingMonth || c.ruleMonth
        || String(row.originalDate || row.requestedDate || row.date || '').slice(0, 7);
      const src = row.fundingIncomeSourceId || c.fundingIncomeSourceId;
      if (src) return { sources: list(row.fundingIncomeSourceIds || c.fundingIncomeSourceIds).length === 2 ? (row.fundingIncomeSourceIds || c.fundingIncomeSourceIds) : [src], month };
      const rule = list(settings.billFundingRules).find((r) => r && r.sourceId === row.sourceId
        && !(F.validMonth(r.startMonth) && month < r.startMonth) && !(F.validMonth(r.endMonth) && month > r.endMonth));
      if (!rule) return null;
      return { sources: Array.isArray(rule.incomeSourceIds) && rule.incomeSourceIds.length === 2 ? rule.incomeSourceIds : [rule.incomeSourceId], month };
    };
    const obligationCmp = (a, b) => rank(a) - rank(b) || prioNum(a) - prioNum(b);
    const targetCmp = (a, b) => {
      const da = designation(a); const db = designation(b);
      const ta = da && da.sources.length === 2 ? 1 : 0; const tb = db && db.sources.length === 2 ? 1 : 0;
      const dla = cashOf(a).deadline || a.deadline || a.originalDate; const dlb = cashOf(b).deadline || b.deadline || b.originalDate;
      return ta - tb || obligationCmp(a, b) || (dla == null ? 1 : 0) - (dlb == null ? 1 : 0) || cmp(dla, dlb) || cmp(a.id, b.id);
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
    const general = (pot) => { let r = pot.remaining; for (const v of pot.reservations.values()) r -= v; return pot.kind === 'protected-living' ? 0 : Math.max(0, r); };
    const rentId = F.sourceRole(doc, 'rent');
    let placed = 0;
    if (rentHold > 0) {
      const rentRow = [...rows.values()].map((x) => x.row).find((r) => r.sourceId === rentId && String(r.fundingMonth || r.originalDate || r.date || '').slice(0, 7) === snap.rentMonth);
      const pot = makePot('opening:rent', 'rent-reserve', 'Huurpotje', sDate, sDate.slice(0, 7), 'opening-reserve', rentHold, false);
      pot.reservations.set(rentRow ? rentRow.id || rentRow.eventId : 'unmatched-rent:' + snap.rentMonth, rentHold);
      placed += rentHold;
    }
    const earmarkTotal = list(snap.reservedBills).reduce((s, b) => s + (whole(b && b.amount) ? b.amount : 0), 0);
    for (const b of list(snap.reservedBills)) {
      if (!isObject(b) || !whole(b.amount) || b.amount === 0) continue;
      const entry = rows.get(b.eventId);
      if (!entry || entry.row.paid) continue;
      const amount = Math.min(b.amount, entry.row.amount);
      const pot = makePot('opening:bill:' + b.eventId, 'bill-reserve', 'Apart gezet · ' + (entry.row.name || 'rekening'), sDate, sDate.slice(0, 7), 'opening-reserve', amount, false);
      pot.reservations.set(b.eventId, amount);
      placed += amount;
    }
    if (livingHold > 0) makePot('opening:living', 'living-reserve', 'Beschermd leefgeld', sDate, sDate.slice(0, 7), 'protected-living', livingHold, false);
    const free = snap.balance - livingHold - placed;
    if (free !== 0 && earmarkTotal + rentHold + livingHold <= snap.balance) makePot('opening:free', 'opening-balance', 'Beginsaldo', sDate, sDate.slice(0, 7), 'opening', Math.max(0, free), false);

    const lastDay = list(forecast.days).length ? forecast.days[forecast.days.length - 1].date : sDate;
    const incomes = [];
    const seenIncome = new Set();
    for (const inc of list(forecast.incomes)) {
      if (!inc || !F.validDate(inc.date) || inc.date < sDate || inc.date > lastDay) continue;
      if (!inc.actual && inc.date <= sDate) continue;
      const key = inc.eventId || inc.sourceId + '|' + inc.date;
      if (seenIncome.has(key)) continue;
      seenIncome.add(key);
      incomes.push(inc);
    }
    incomes.sort((a, b) => (a.date !== b.date ? (a.date < b.date ? -1 : 1) : cmp(a.eventId, b.eventId)));
    const outflows = new Map();
    for (const a of list(forecast.actuals)) {
      if (!a || a.type === 'income' || !F.validDate(a.date) || a.date > lastDay || !a.payment) continue;
      if (!outflows.has(a.date)) outflows.set(a.date, []);
      outflows.get(a.date).push(a);
    }
    const unpaidByDate = new Map();
    for (const entry of rows.values()) {
      if (entry.row.paid || !entry.date || entry.date < sDate || entry.date > lastDay) continue;
      if (!unpaidByDate.has(entry.date)) unpaidByDate.set(entry.date, []);
      unpaidByDate.get(entry.date).push(entry.row);
    }
    const reservedFor = (id) => { let s = 0; for (const p of pots) s += p.reservations.get(id) || 0; return s; };
    const take = (row, amount, day, registered) => {
      const id = row.id || row.eventId;
      const d = registered ? null : designation(row);
      const eligible = pots.filter((p) => p.kind !== 'protected-living' && p.incomeDate <= day && p.remaining > 0);
      eligible.sort((a, b) => (a.incomeDate !== b.incomeDate ? (a.incomeDate < b.incomeDate ? -1 : 1) : cmp(a.id, b.id)));
      const parts = new Map();
      let need = amount;
      const give = (pot, value) => {
        if (value <= 0 || need <= 0) return;
        const v = Math.min(value, need, pot.remaining);
        if (v <= 0) return;
        pot.remaining -= v; need -= v;
        parts.set(pot, (parts.get(pot) || 0) + v);
      };
      for (const pot of eligible) {
        for (const key of [id, row.plannedPartOf]) {
          if (!key || !pot.reservations.has(key)) continue;
          const held = pot.reservations.get(key);
          const before = need;
          give(pot, held);
          pot.reservations.set(key, held - (before - need));
        }
      }
      for (const pot of eligible) {
        const matches = !d || (pot.logicalMonth === d.month && d.sources.includes(pot.sourceId)) || pot.kind === 'opening' && !d;
        if (matches) give(pot, general(pot));
      }
      if (registered) {
        for (const pot of eligible) for (const [key, held] of pot.reservations) { const before = need; give(pot, held); pot.reservations.set(key, held - (before - need)); }
        for (const pot of pots) if (pot.kind === 'protected-living') give(pot, pot.remaining);
      }
      return {
        parts: [...parts].map(([pot, v]) => ({ potId: pot.id, name: pot.name, sourceId: pot.sourceId, incomeDate: pot.incomeDate, amount: v, kind: pot.kind, expected: pot.expected })),
        unfunded: need,
      };
    };
    let deficit = 0;
    let balance = snap.balance;
    let sequence = 0;
    const dates = new Set([...incomes.map((i) => i.date), ...outflows.keys(), ...unpaidByDate.keys()]);
    for (const day of [...dates].sort()) {
      for (const inc of incomes.filter((i) => i.date === day)) {
        const pot = makePot('income:' + (inc.eventId || inc.sourceId + ':' + inc.date), inc.sourceId, inc.name || 'Inkomsten', inc.date, inc.logicalMonth || inc.date.slice(0, 7), inc.actual ? 'income-received' : 'income-expected', inc.amount, !inc.actual);
        const cover = Math.min(deficit, pot.remaining); pot.remaining -= cover; deficit -= cover;
        balance += inc.amount;
        const targets = [...rows.values()].map((x) => x.row).filter((r) => !r.paid).filter((r) => {
          const dd = designation(r); const date = rowDate(F, r);
          return dd && dd.month === pot.logicalMonth && dd.sources.includes(pot.sourceId) && (!date || date >= pot.incomeDate);
        }).sort(targetCmp);
        for (const r of targets) {
          const id = r.id || r.eventId;
          const lacks = r.amount - reservedFor(id);
          const v = Math.min(Math.max(0, lacks), general(pot));
          if (v > 0) pot.reservations.set(id, (pot.reservations.get(id) || 0) + v);
        }
      }
      for (const a of outflows.get(day) || []) {
        const p = a.payment;
        const rec = byPaymentId.get(p.id) || record(UNKNOWN_LABEL, a.amount, true);
        rec.balanceBefore = balance; balance -= a.amount; rec.balanceAfter = balance; rec.balanceKind = 'recorded'; rec.sequence = sequence++;
        const got = take(a, a.amount, day, true);
        if (!rec.historicalPlan) { rec.parts = got.parts; rec.unknownAmount = got.unfunded; }
        if (got.unfunded > 0) { deficit += got.unfunded; result.unattributedActualOutflow += got.unfunded; }
        byPaymentId.set(p.id, rec);
        const ev = byEventId.get(a.eventId);
        if (ev && ev.historical) Object.assign(ev, { balanceBefore: rec.balanceBefore, balanceAfter: rec.balanceAfter, balanceKind: 'recorded', sequence: rec.sequence });
      }
      const dayRecord = list(forecast.days).find((x) => x.date === day);
      if (dayRecord && dayRecord.livingFunded > 0) {
        const got = take({ id: 'buffer:' + day, kind: 'living' }, dayRecord.livingFunded, day, false);
        result.buffer.amount += dayRecord.livingFunded;
        result.buffer.unfunded += got.unfunded;
        for (const part of got.parts) result.buffer.parts.push(Object.assign({ reservationDate: day }, part));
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
        if (got.unfunded === 0) {
          for (const pot of pots) pot.reservations.delete(id);
          rec.balanceBefore = balance; balance -= row.amount; rec.balanceAfter = balance; rec.balanceKind = 'expected';
          if (got.parts.some((p) => p.incomeDate < day)) result.scheduledOutflows.push({ name: row.name, date: day, parts: got.parts });
        }
      }
    }
    result.pots = pots.map((p) => ({
      id: p.id, sourceId: p.sourceId, name: p.name, incomeDate: p.incomeDate, logicalMonth: p.logicalMonth, kind: p.kind,
      expected: p.expected, total: p.total, remaining: p.remaining, spent: p.total - p.remaining,
      reserved: [...p.reservations].filter(([, v]) => v > 0).map(([eventId, amount]) => ({ eventId, amount })),
    }));
  }

  globalThis.FundingPots = Object.freeze({ allocate });
})();
