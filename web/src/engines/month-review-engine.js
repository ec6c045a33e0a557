// MonthReview: what the month closing reads. The open items and changed amounts of one month, its
// imported bank rows without a registration, and the infrequent bills of the twelve months ahead.
// Pure: the document is only read; Finance and BankInsights are looked up at call time.
(function () {
  'use strict';

  const MSG = Object.freeze({
    month: 'Kies een geldige maand.',
    date: 'Kies een geldige datum.',
  });
  const INFREQUENT = new Set(['quarterly', 'semiannual', 'yearly']);
  const ONE_OFF_LABEL = 'Losse rekening';
  const AGENDA_MONTHS = 12;

  const list = (v) => (Array.isArray(v) ? v : []);
  const baselineOf = (doc) => (typeof doc.baselineDate === 'string' ? doc.baselineDate : '');
  const later = (a, b) => (a > b ? a : b);
  const earlier = (a, b) => (a < b ? a : b);

  function check(F, month, asOf) {
    if (!F.validMonth(month)) throw new Error(MSG.month);
    if (!F.validDate(asOf)) throw new Error(MSG.date);
  }

  function lastDayOf(F, month) {
    return month + '-' + String(F.daysInMonth(month)).padStart(2, '0');
  }

  // The day an event was meant to happen: a personal date first, then the date an income plan gave it.
  function plannedDay(event) {
    return event.plannedDate || event.incomePlannedDate || event.date;
  }

  // The bank period of the month: never before the baseline, never after today; null when empty.
  function bankPeriod(F, doc, month, asOf) {
    const from = later(month + '-01', baselineOf(doc));
    const to = earlier(lastDayOf(F, month), asOf);
    return from <= to ? { from, to } : null;
  }

  function bankRows(doc, period, F) {
    if (!period || !list(doc.bankTransactions).length || typeof globalThis.BankInsights === 'undefined') return [];
    return globalThis.BankInsights.select(doc, {
      dateFrom: period.from, dateTo: period.to, status: 'open', includeTransfers: false,
    }, F).rows;
  }

  function review(doc, month, asOf, finance) {
    const F = finance || globalThis.Finance;
    check(F, month, asOf);
    const baseline = baselineOf(doc);
    const events = F.month(doc, month).events;
    const open = events
      .map((event, order) => ({ event, day: plannedDay(event), order }))
      .filter(({ event, day }) => !event.paid && typeof day === 'string' && day <= asOf && day >= baseline)
      .sort((a, b) => (a.day !== b.day ? (a.day < b.day ? -1 : 1) : a.order - b.order))
      .map(({ event, day }) => ({ event, plannedDay: day }));
    const differences = events
      .filter((event) => event.paid && Number.isInteger(event.plannedAmount) && event.plannedAmount !== event.amount)
      .map((event) => ({
        event, planned: event.plannedAmount, registered: event.amount, difference: event.amount - event.plannedAmount,
      }));
    return { open, differences, bank: bankRows(doc, bankPeriod(F, doc, month, asOf), F), dueOn: asOf };
  }

  function agenda(doc, month, asOf, finance) {
    const F = finance || globalThis.Finance;
    check(F, month, asOf);
    const first = later(month + '-01', asOf);
    const baseline = baselineOf(doc);
    const infrequent = new Map();
    for (const item of list(doc.recurring)) {
      if (item && typeof item.id === 'string' && item.kind === 'expense' && INFREQUENT.has(item.frequency)
          && !infrequent.has(item.id)) infrequent.set(item.id, item);
    }
    const out = [];
    for (let i = 0; i < AGENDA_MONTHS; i += 1) {
      const m = F.shiftMonth(month, i);
      const rows = [];
      for (const event of F.month(doc, m).events) {
        if (event.paid || typeof event.date !== 'string' || event.date < first || event.date < baseline) continue;
        let description = null;
        if (event.type === 'invoice') description = ONE_OFF_LABEL;
        else if (event.type === 'expense' && event.id.startsWith('recurring:') && infrequent.has(event.sourceId)) {
          description = F.timingLabel(infrequent.get(event.sourceId));
        }
        if (description === null) continue;
        rows.push({ eventId: event.id, name: event.name, description, date: event.date, amount: event.amount });
      }
      out.push({ id: m, rows, total: rows.reduce((sum, row) => sum + row.amount, 0) });
    }
    return out;
  }

  globalThis.MonthReview = Object.freeze({ review, agenda, plannedDay, bankPeriod });
})();
