// Scenario: a "what if" on a copy of the administration. A moved or changed expected income and an
// unexpected bill are applied to a deep copy, the copy is forecast from the same day, and the two
// forecasts are summed up to the window's end. The caller's document is never changed.
// Finance and Cashflow are looked up at call time.
(function () {
  'use strict';

  const MSG = Object.freeze({
    days: 'Kies een periode van 30 of 90 dagen.',
    nothing: 'Vul een wijziging in om het scenario te berekenen.',
    income: 'Kies een verwachte inkomstenpost binnen deze periode.',
    incomeDate: 'Kies een ontvangstdatum vanaf morgen binnen deze periode.',
    incomeAmount: 'Vul een geldig nieuw ontvangstbedrag groter dan nul in.',
    billDate: 'Kies voor de extra rekening een datum vanaf morgen binnen deze periode.',
    billAmount: 'Vul een geldig bedrag groter dan nul in voor de extra rekening.',
  });
  const BILL_PREFIX = 'scenario-kosten-';
  const BILL_NAME = 'Extra rekening (scenario)';
  const BILL_CATEGORY = 'Eenmalig';
  const FORECAST_MONTHS = 4;
  const NO_ROW = '—';
  const LATE_SUFFIX = ' · na de betaalperiode';
  const UNCOVERED = 'Geen dekking binnen periode';

  const list = (v) => (Array.isArray(v) ? v : []);
  const textOf = (v) => (v === null || v === undefined ? '' : String(v).trim());
  const pad = (n) => String(n).padStart(2, '0');

  // The window's last day: today and the next days − 1 days.
  function windowEnd(today, days) {
    if (days !== 30 && days !== 90) throw new Error(MSG.days);
    const t = new Date(Date.UTC(+today.slice(0, 4), +today.slice(5, 7) - 1, +today.slice(8, 10) + days - 1));
    return String(t.getUTCFullYear()).padStart(4, '0') + '-' + pad(t.getUTCMonth() + 1) + '-' + pad(t.getUTCDate());
  }

  // The expected incomes a scenario may change: not yet received, after the forecast day, inside the window.
  function incomes(forecast, end) {
    const day = forecast && forecast.asOf;
    return list(forecast && forecast.incomes).filter((i) => i && !i.actual && i.date > day && i.date <= end);
  }

  function validDay(F, date, forecast, baseline, end) {
    return F.validDate(date) && date > forecast.asOf && !(typeof baseline === 'string' && date < baseline) && date <= end;
  }

  function billId(doc) {
    const used = new Set(list(doc.invoices).map((inv) => inv && inv.id));
    let n = 1;
    while (used.has(BILL_PREFIX + n)) n += 1;
    return BILL_PREFIX + n;
  }

  function positiveAmount(F, text) {
    const cents = F.parseAmount(text);
    return Number.isSafeInteger(cents) && cents > 0 ? cents : null;
  }

  // The forecast of the changed copy, or the Dutch sentence of the first refusal.
  function simulate(doc, base, change, end, finance) {
    const F = finance || globalThis.Finance;
    const c = change && typeof change === 'object' ? change : {};
    const incomeDate = textOf(c.incomeDate);
    const incomeAmount = textOf(c.incomeAmount);
    const invoiceDate = textOf(c.invoiceDate);
    const invoiceAmount = textOf(c.invoiceAmount);
    if (!incomeDate && !incomeAmount && !invoiceDate && !invoiceAmount) throw new Error(MSG.nothing);
    const copy = F.clone(doc);
    const baseline = copy.baselineDate;
    if (incomeDate || incomeAmount) {
      const id = textOf(c.incomeId);
      const income = id ? incomes(base, end).find((i) => i.eventId === id) : undefined;
      if (!income) throw new Error(MSG.income);
      if (incomeDate && !validDay(F, incomeDate, base, baseline, end)) throw new Error(MSG.incomeDate);
      const cents = incomeAmount ? positiveAmount(F, incomeAmount) : null;
      if (incomeAmount && cents === null) throw new Error(MSG.incomeAmount);
      if (incomeDate) F.setEventDate(copy, income.eventId, incomeDate);
      if (cents !== null) F.setEventAmount(copy, income.eventId, cents);
    }
    if (invoiceDate || invoiceAmount) {
      if (!validDay(F, invoiceDate, base, baseline, end)) throw new Error(MSG.billDate);
      const cents = positiveAmount(F, invoiceAmount);
      if (cents === null) throw new Error(MSG.billAmount);
      if (!Array.isArray(copy.invoices)) copy.invoices = [];
      copy.invoices.push({
        id: billId(copy), name: BILL_NAME, amount: cents, dueDate: invoiceDate, timing: 'exact', category: BILL_CATEGORY,
      });
    }
    return globalThis.Cashflow.project(copy, { asOf: base.asOf, months: FORECAST_MONTHS });
  }

  const openUpTo = (forecast, end) => list(forecast && forecast.rows)
    .filter((r) => r && !r.paid && typeof r.requestedDate === 'string' && r.requestedDate <= end);

  // Lowest and last day balance from the forecast day to the end, and the open rows paid late or not at all.
  function summary(forecast, end) {
    const days = list(forecast && forecast.days).filter((d) => d.date >= forecast.asOf && d.date <= end);
    const open = openUpTo(forecast, end);
    return {
      lowest: days.length ? Math.min(...days.map((d) => d.balance)) : null,
      endBalance: days.length ? days[days.length - 1].balance : null,
      delayed: open.filter((r) => r.scheduledDate != null && r.scheduledDate <= end && r.late).length,
      outstanding: open.filter((r) => r.scheduledDate == null || r.scheduledDate > end).length,
    };
  }

  function coverage(row, end, formatDate) {
    if (!row) return NO_ROW;
    if (row.scheduledDate != null && row.scheduledDate <= end) {
      return (formatDate ? formatDate(row.scheduledDate) : row.scheduledDate) + (row.late ? LATE_SUFFIX : '');
    }
    return UNCOVERED;
  }

  // Open scenario rows up to the end whose coverage differs from the same row of the base forecast.
  function changes(base, scenario, end, formatDate) {
    const before = new Map();
    for (const r of list(base && base.rows)) if (r && !before.has(r.eventId)) before.set(r.eventId, r);
    const out = [];
    for (const row of openUpTo(scenario, end)) {
      const was = coverage(before.get(row.eventId), end, formatDate);
      const now = coverage(row, end, formatDate);
      if (was !== now) out.push({ row, base: was, scenario: now });
    }
    return out;
  }

  globalThis.Scenario = Object.freeze({ MSG, windowEnd, incomes, simulate, summary, coverage, changes });
})();
