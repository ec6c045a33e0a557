// PaymentAttention: which open obligations of a month and the months before it need a decision,
// and why. Reads the canonical payment rows (AllPayments) over the forecast; changes nothing.
(function () {
  'use strict';

  const MSG = Object.freeze({
    month: 'Kies een geldige maand voor betalingen met aandacht.',
    today: 'De controledatum is ongeldig.',
    none: 'Voor deze post is geen regelingconcept beschikbaar.',
    count: 'Kies één tot en met zestig termijnen met een positief bedrag.',
    first: 'Kies een eerste voorgestelde datum vanaf vandaag.',
  });
  const WINDOW = 120;
  const reasonLabels = Object.freeze({
    partial: 'Deels betaald',
    overdue: 'Betaalmoment verstreken',
    late: 'Pas later haalbaar',
    unfunded: 'Onvoldoende dekking',
    unknown: 'Saldo controleren',
    review: 'Nieuw voorstel beoordelen',
  });

  const list = (v) => (Array.isArray(v) ? v : []);
  const whole = (v) => Number.isSafeInteger(v);
  const collator = new Intl.Collator();
  const cmp = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  // Dates are ISO text, so their plain order is their calendar order.
  const plain = (a, b) => { const x = a == null ? '' : String(a); const y = b == null ? '' : String(b); return x < y ? -1 : x > y ? 1 : 0; };
  const pad = (n) => String(n).padStart(2, '0');
  const isMonth = (v) => typeof v === 'string' && /^\d{4}-(0[1-9]|1[0-2])$/.test(v);
  // A real calendar day as YYYY-MM-DD, read from the character codes (every row asks often).
  const digit = (v, i) => { const c = v.charCodeAt(i) - 48; return c >= 0 && c <= 9 ? c : -1; };
  const isDate = (v) => {
    if (typeof v !== 'string' || v.length !== 10 || v.charCodeAt(4) !== 45 || v.charCodeAt(7) !== 45) return false;
    for (const i of [0, 1, 2, 3, 5, 6, 8, 9]) if (digit(v, i) < 0) return false;
    const m = digit(v, 5) * 10 + digit(v, 6);
    const d = digit(v, 8) * 10 + digit(v, 9);
    return m >= 1 && m <= 12 && d >= 1 && d <= monthDays(v.slice(0, 7));
  };
  function monthDays(month) {
    const y = +month.slice(0, 4);
    const m = +month.slice(5, 7);
    if (m === 2) return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28;
    return m === 4 || m === 6 || m === 9 || m === 11 ? 30 : 31;
  }
  function addMonths(month, n) {
    const t = (+month.slice(0, 4)) * 12 + (+month.slice(5, 7) - 1) + n;
    return String(Math.floor(t / 12)).padStart(4, '0') + '-' + pad((t % 12) + 1);
  }
  function addDays(date, n) {
    const t = new Date(Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10) + n));
    return t.getUTCFullYear() + '-' + pad(t.getUTCMonth() + 1) + '-' + pad(t.getUTCDate());
  }
  const clampDay = (month, day) => month + '-' + pad(Math.min(Math.max(1, day), monthDays(month)));

  // The month an occurrence belongs to, from its id where the id carries one (the one rule of
  // Finance.eventIdMonth), so a term paid early still counts in its own month.
  const idMonth = (id) => globalThis.Finance.eventIdMonth(id);

  function logicalMonth(row) {
    if (!row || typeof row !== 'object') return null;
    const m = idMonth(row.id);
    if (m) return m;
    const date = isDate(row.originalDate) ? row.originalDate : isDate(row.date) ? row.date : null;
    return date ? date.slice(0, 7) : null;
  }

  function collect(doc, month, F, AP, forecast, options) {
    if (!isMonth(month)) throw new Error(MSG.month);
    const today = options && options.today !== undefined ? options.today : F.today();
    if (!isDate(today)) throw new Error(MSG.today);
    if (F && typeof F.withSharedIndex === 'function') return F.withSharedIndex(() => collectOnce(doc, month, F, AP, forecast, today));
    return collectOnce(doc, month, F, AP, forecast, today);
  }

  function collectOnce(doc, month, F, AP, forecast, today) {
    const windowStart = addMonths(month, -(WINDOW - 1));
    const baselineMonth = isDate(doc.baselineDate) ? doc.baselineDate.slice(0, 7) : null;
    const first = baselineMonth && baselineMonth > windowStart ? baselineMonth : windowStart;
    const months = new Set();
    for (let m = first; m <= month; m = addMonths(m, 1)) months.add(m);
    months.add(month);
    for (const inv of list(doc.invoices)) {
      if (inv && isDate(inv.dueDate) && inv.dueDate.slice(0, 7) <= month) months.add(inv.dueDate.slice(0, 7));
    }
    for (const p of list(doc.payments)) {
      if (!p || p.partial !== true || typeof p.eventId !== 'string') continue;
      const m = idMonth(p.eventId) || (isDate(p.eventDate) ? p.eventDate.slice(0, 7) : isDate(p.date) ? p.date.slice(0, 7) : null);
      if (m && m <= month) months.add(m);
    }
    const historyLimited = !baselineMonth || baselineMonth < windowStart;

    const recurring = new Map(list(doc.recurring).filter((x) => x && typeof x.id === 'string').map((x) => [x.id, x]));
    const invoices = new Map(list(doc.invoices).filter((x) => x && typeof x.id === 'string').map((x) => [x.id, x]));
    const debts = new Map(list(doc.debts).filter((x) => x && typeof x.id === 'string').map((x) => [x.id, x]));
    const known = !!(forecast && forecast.known && forecast.currentCashKnown !== false);
    const approvalPending = !!(forecast && forecast.planApprovalPending);
    const cashRows = new Map();
    for (const r of list(forecast && forecast.rows)) if (r && typeof r.eventId === 'string' && !cashRows.has(r.eventId)) cashRows.set(r.eventId, r);

    const found = new Map();
    for (const m of [...months].sort()) {
      for (const row of AP.collect(doc, m, F, forecast).rows) {
        const attention = assess(row, m);
        if (attention) found.set(row.id, attention);
        else found.delete(row.id);
      }
    }

    function itemOf(row) {
      const id = typeof row.id === 'string' ? row.id.replace(/^planned:/, '') : '';
      if (row.debtId != null && debts.has(row.debtId)) return debts.get(row.debtId);
      if (id.startsWith('invoice:') && invoices.has(id.slice(8))) return invoices.get(id.slice(8));
      if (row.sourceId != null && recurring.has(row.sourceId)) return recurring.get(row.sourceId);
      return null;
    }

    function assess(row, m) {
      if (row.kind === 'income' || row.paid || row.paused || row.settled) return null;
      if (!whole(row.remainingAmount) || row.remainingAmount <= 0) return null;
      // An unaccepted extra proposal is no overdue obligation.
      if (row.kind === 'extra' && !row.partial) return null;
      const item = itemOf(row);
      const cash = row.cashRow || cashRows.get(row.id) || null;
      const isTerm = row.kind === 'installment';
      const timing = (item && item.timing) || (cash && cash.timing) || null;
      let deadline;
      if (cash && isDate(cash.deadline)) deadline = cash.deadline;
      else {
        deadline = isDate(row.originalDate) ? row.originalDate : row.date;
        if (isDate(deadline) && item && timing === 'range') {
          const day = Number.isInteger(item.rangeEnd) ? item.rangeEnd : Number.isInteger(item.day) ? item.day : null;
          if (day != null) deadline = clampDay(deadline.slice(0, 7), day);
        } else if (isDate(deadline) && timing === 'before' && !isTerm) deadline = addDays(deadline, -1);
      }
      const personal = isDate(row.personalDate) ? row.personalDate : null;
      const requestedDate = personal || (cash && isDate(cash.requestedDate) ? cash.requestedDate : null)
        || (isDate(row.requestedDate) ? row.requestedDate : null) || deadline;
      const feasibleDate = known && cash && isDate(cash.scheduledDate) && cash.affordable !== false ? cash.scheduledDate : null;
      const indicative = !!(cash && cash.indicative) || timing === 'around';
      // A payment period that is covered before its last day is no shortage, even when its
      // first day is short; own dates keep their own dated shortage.
      const flexCovered = !personal && (timing === 'range' || (cash && cash.timing === 'range'))
        && feasibleDate != null && isDate(deadline) && feasibleDate <= deadline;
      const rawShortfall = cash ? cash.shortfall : null;
      const effective = flexCovered ? 0 : rawShortfall;
      const reviewPending = approvalPending || !!(cash && cash.scheduleReviewPending);

      const reasons = [];
      if (row.partial) reasons.push('partial');
      if ((isDate(deadline) && deadline < today) || (personal && requestedDate < today)) reasons.push('overdue');
      if (known && cash) {
        if (feasibleDate == null || (whole(effective) && effective > 0)) reasons.push('unfunded');
        if (feasibleDate != null && ((isDate(deadline) && feasibleDate > deadline)
          || (row.kind === 'living' && isDate(requestedDate) && feasibleDate > requestedDate))) reasons.push('late');
      }
      if (!known) reasons.push('unknown');
      if (reviewPending && (row.partial || reasons.length > 0)) reasons.push('review');
      if (!reasons.length) return null;

      let shortfall = null;
      if (known && cash) {
        const raw = whole(effective) ? effective : feasibleDate == null ? row.remainingAmount : 0;
        shortfall = Math.min(row.remainingAmount, Math.max(0, raw));
      }
      const shortfallDate = flexCovered ? deadline : (cash && isDate(cash.requestedDate) ? cash.requestedDate : requestedDate);
      const category = (item && typeof item.category === 'string' && item.category) || (typeof row.category === 'string' && row.category)
        || (row.kind === 'living' ? 'Leefgeld' : isTerm ? 'Betalingsregelingen' : 'Overig');
      const debt = row.debtId != null ? debts.get(row.debtId) : null;
      let agreement = 'Opgegeven betaalmoment';
      if (row.kind === 'living') agreement = 'Begroot leefgeldmoment';
      else if (debt && whole(debt.installment) && debt.installment > 0) agreement = 'Bestaande regeling · ' + F.money(debt.installment) + ' per termijn';
      // The row is this call's own (AllPayments makes it afresh), so it takes its verdict in place.
      return Object.assign(row, {
        logicalMonth: m, category, deadline, requestedDate, feasibleDate, reasons, indicative, shortfall, shortfallDate,
        forecastKnown: known, reviewPending, agreement, canProposeArrangement: row.kind !== 'living' && row.kind !== 'extra', cashRow: cash,
      });
    }

    const rows = [...found.values()];
    // Overdue first, then by deadline, name and id; the names are ranked once in collation order
    // (names the collator holds equal share a rank), so the many rows compare numbers.
    const names = [...new Set(rows.map((r) => (r.name == null ? '' : String(r.name))))].sort(cmp);
    const nameRank = new Map();
    names.forEach((n, i) => nameRank.set(n, i > 0 && cmp(names[i - 1], n) === 0 ? nameRank.get(names[i - 1]) : i));
    const keyed = rows.map((r) => ({
      r, overdue: r.reasons.includes('overdue') ? 0 : 1, name: nameRank.get(r.name == null ? '' : String(r.name)),
    }));
    keyed.sort((a, b) => a.overdue - b.overdue || plain(a.r.deadline, b.r.deadline) || a.name - b.name || cmp(a.r.id, b.r.id));
    for (let i = 0; i < keyed.length; i += 1) rows[i] = keyed[i].r;
    const totals = { count: rows.length, remaining: 0, shortfall: known ? 0 : null, overdue: 0, partial: 0 };
    for (const r of rows) {
      totals.remaining += r.remainingAmount;
      if (known && whole(r.shortfall)) totals.shortfall += r.shortfall;
      if (r.reasons.includes('overdue')) totals.overdue += 1;
      if (r.partial) totals.partial += 1;
    }
    return { month, today, rows, known, historyLimited, totals };
  }

  function arrangement(row, opts, F) {
    const remaining = row && row.remainingAmount;
    if (!row || !row.canProposeArrangement || !whole(remaining) || remaining <= 0) throw new Error(MSG.none);
    const o = opts || {};
    const count = o.count;
    if (!Number.isInteger(count) || count < 1 || count > 60 || count > remaining) throw new Error(MSG.count);
    const today = o.today !== undefined ? o.today : F.today();
    if (!isDate(o.firstDate) || !isDate(today) || o.firstDate < today) throw new Error(MSG.first);
    const base = Math.floor(remaining / count);
    const day = +o.firstDate.slice(8, 10);
    const schedule = [];
    for (let i = 0; i < count; i += 1) {
      // The last term takes the rest, so the terms add up to the remaining amount.
      const amount = i === count - 1 ? remaining - base * (count - 1) : base;
      schedule.push({ date: clampDay(addMonths(o.firstDate.slice(0, 7), i), day), amount });
    }
    const lines = ['Concept · nog bespreken met schuldeiser', '', 'Betreft: ' + (row.name || '')];
    if (row.reference) lines.push('Referentie: ' + row.reference);
    lines.push('Openstaand restant: ' + F.money(remaining), '');
    lines.push('Ik wil graag bespreken of ik dit restant in ' + count + ' maandtermijn' + (count > 1 ? 'en' : '') + ' kan voldoen:');
    schedule.forEach((t, i) => lines.push((i + 1) + '. ' + t.date + ' — ' + F.money(t.amount)));
    lines.push('', 'Wilt u bevestigen of u met dit voorstel akkoord kunt gaan? Tot uw bevestiging blijft de bestaande afspraak gelden.', '');
    lines.push('Dit is een concept, geen actieve regeling. De termijnen zijn niet afzonderlijk op beschikbare betaalruimte getoetst.');
    return { eventId: row.id, amount: remaining, count, schedule, text: lines.join('\n'), active: false };
  }

  globalThis.PaymentAttention = Object.freeze({ collect, arrangement, reasonLabels, logicalMonth, idMonth });
})();
