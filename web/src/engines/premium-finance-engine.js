'use strict';
// The premium modules' computations: bank reports over a period and the period before it, the CSV text of
// a report, subscription watch figures, the year planner's reserves and its one-time placement in the
// payment plan, and the children's lessons. Pure functions over the document they are given; a refusal
// is an Error carrying the Dutch sentence.
(function () {
  const IDS = Object.freeze(['inzicht-plus', 'documentenkluis', 'abonnementenbewaker', 'junior-groei', 'jaarplanner', 'begeleider']);
  const DAY_MS = 86400000;
  const MAX_SPAN_DAYS = 3660;
  const MAX_BANK_AMOUNT = 1000000000;
  const MAX_AMOUNT = 1000000000;

  const MSG = Object.freeze({
    period: 'Kies een begin- en einddatum met maximaal tien jaar ertussen.',
    bankAmount: 'Een bankbedrag is ongeldig.',
    checkDate: 'Ongeldige controledatum.',
    planDate: 'Ongeldige plandatum.',
    annualEntry: 'Controleer naam, datum en bedragen van je jaarpost.',
    entryInvalid: 'Een jaarpost is ongeldig of dubbel.',
    recurringMismatch: 'Deze jaarpost hoort bij een bestaande vaste last of inkomstenbron. Pas het bedrag of betaalmoment eerst daar aan en neem dezelfde gegevens hier over.',
    recurringMissing: 'De gekoppelde vaste last of inkomstenbron ontbreekt. Kies Opnieuw koppelen bij deze jaarpost.',
    kindChange: 'De soort van een ingeplande jaarpost kan pas worden gewijzigd nadat de oude betaalpost is verwijderd.',
    itemMissing: 'De gekoppelde betaalpost ontbreekt. Kies Opnieuw koppelen bij deze jaarpost.',
    alreadyPaid: 'Deze jaarpost is al betaald. Pas de geregistreerde betaling eerst aan.',
  });
  const PLANNER_NOTE = 'Uit de jaarplanner. Reserveringen zijn een spaardoel en worden niet nogmaals als uitgave geteld.';
  const CSV_HEADER = ['Datum', 'Naam', 'Categorie', 'Rekening', 'Bedrag EUR', 'Omschrijving'];
  // Monthly factors as fractions, so 1,000 cents weekly is exactly round(52,000 / 12).
  const FACTORS = Object.freeze({
    weekly: [52, 12], biweekly: [26, 12], fourweekly: [13, 12], monthly: [1, 1], quarterly: [1, 3], semiannual: [1, 6], yearly: [1, 12],
  });
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const list = (v) => (Array.isArray(v) ? v : []);
  const lower = (s) => String(s == null ? '' : s).toLocaleLowerCase('nl-NL');
  const fail = (sentence) => { throw new Error(sentence); };

  function date(value) {
    if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
    const t = Date.parse(value + 'T12:00:00Z');
    return Number.isFinite(t) && new Date(t).toISOString().slice(0, 10) === value;
  }
  const noonUtc = (d) => Date.parse(d + 'T12:00:00Z');
  const daysBetween = (from, to) => Math.round((noonUtc(to) - noonUtc(from)) / DAY_MS);
  const addDays = (d, n) => new Date(noonUtc(d) + n * DAY_MS).toISOString().slice(0, 10);

  function period(from, to) {
    if (!date(from) || !date(to) || from > to || daysBetween(from, to) > MAX_SPAN_DAYS) fail(MSG.period);
    return { from, to };
  }

  const categoryOf = (tx) => {
    const c = tx && tx.classification ? tx.classification.category : null;
    return typeof c === 'string' && c ? c : 'Overig';
  };
  const textPart = (v) => (v == null ? '' : String(v));

  function report(doc, options) {
    const opts = options || {};
    const { from, to } = period(opts.from, opts.to);
    const accounts = new Set(list(opts.accounts));
    const categories = new Set(list(opts.categories));
    const search = lower(opts.search == null ? '' : opts.search);
    const rows = list(doc && doc.bankTransactions).filter((tx) => {
      if (!tx || !date(tx.date) || tx.date < from || tx.date > to) return false;
      if (accounts.size && !accounts.has(tx.account)) return false;
      if (categories.size && !categories.has(categoryOf(tx))) return false;
      const cls = tx.classification || {};
      if (cls.expensePot === 'transfer' && opts.includeTransfers !== true) return false;
      if (search) {
        const text = lower([textPart(tx.description), textPart(tx.counterparty), textPart(cls.category)].join(' '));
        if (!text.includes(search)) return false;
      }
      return true;
    }).map((tx) => ({
      id: tx.id,
      date: tx.date,
      amount: tx.amount,
      account: tx.account == null ? '' : tx.account,
      name: tx.counterparty || tx.description || 'Bankboeking',
      description: tx.description == null ? '' : tx.description,
      category: categoryOf(tx),
    }));
    rows.sort((a, b) => {
      if (a.date !== b.date) return a.date < b.date ? -1 : 1;
      const x = String(a.id);
      const y = String(b.id);
      return x < y ? -1 : x > y ? 1 : 0;
    });
    let income = 0;
    let expense = 0;
    const groups = new Map();
    const months = new Map();
    for (const row of rows) {
      if (!Number.isSafeInteger(row.amount) || Math.abs(row.amount) > MAX_BANK_AMOUNT) fail(MSG.bankAmount);
      if (!groups.has(row.category)) groups.set(row.category, { category: row.category, income: 0, expense: 0, count: 0 });
      const month = row.date.slice(0, 7);
      if (!months.has(month)) months.set(month, { month, income: 0, expense: 0 });
      const group = groups.get(row.category);
      const m = months.get(month);
      group.count += 1;
      if (row.amount >= 0) {
        income += row.amount; group.income += row.amount; m.income += row.amount;
      } else {
        expense -= row.amount; group.expense -= row.amount; m.expense -= row.amount;
      }
    }
    const categoryList = [...groups.values()].sort((a, b) => b.expense - a.expense || b.income - a.income);
    const monthList = [...months.values()].sort((a, b) => (a.month < b.month ? -1 : a.month > b.month ? 1 : 0));
    return { from, to, rows, income, expense, net: income - expense, count: rows.length, categories: categoryList, months: monthList };
  }

  function compare(doc, options) {
    const current = report(doc, options);
    const length = daysBetween(current.from, current.to) + 1;
    const end = addDays(current.from, -1);
    const start = addDays(end, -(length - 1));
    const previous = report(doc, Object.assign({}, options, { from: start, to: end }));
    return {
      current,
      previous,
      incomeChange: current.income - previous.income,
      expenseChange: current.expense - previous.expense,
      netChange: current.net - previous.net,
    };
  }

  const AMOUNT_TEXT = /^-?\d+,\d{2}$/;
  function csvField(value) {
    let text = value == null ? '' : String(value);
    // A spreadsheet must never read a value as a formula.
    if (/^\s*[=+\-@\t\r]/.test(text) && !AMOUNT_TEXT.test(text)) text = "'" + text;
    return '"' + text.replace(/"/g, '""') + '"';
  }
  function csvAmount(cents) {
    const n = Number(cents);
    const abs = Math.abs(n);
    return (n < 0 ? '-' : '') + Math.floor(abs / 100) + ',' + String(abs % 100).padStart(2, '0');
  }
  function csv(rep) {
    const lines = [CSV_HEADER.map(csvField).join(';')];
    for (const row of list(rep && rep.rows)) {
      lines.push([row.date, row.name, row.category, row.account, csvAmount(row.amount), row.description].map(csvField).join(';'));
    }
    return '\uFEFF' + lines.join('\r\n');
  }

  function monthly(amount, frequency) {
    const [num, den] = typeof frequency === 'string' && hasOwn(FACTORS, frequency) ? FACTORS[frequency] : [1, 1];
    return Math.round((amount * num) / den);
  }

  function subscriptions(doc, watches, today) {
    if (!date(today)) fail(MSG.checkDate);
    const recurring = list(doc && doc.recurring);
    const bank = list(doc && doc.bankTransactions);
    return list(watches).map((watch) => {
      const source = recurring.find((r) => r && r.id === watch.sourceId && r.kind === 'expense');
      if (!source) return Object.assign({}, watch, { missing: true });
      const history = bank.filter((tx) => tx && typeof tx.amount === 'number' && tx.amount < 0
        && ((tx.classification && tx.classification.sourceId === source.id)
          || (tx.reconciliation && tx.reconciliation.sourceId === source.id)))
        .map((tx) => ({ date: tx.date, amount: -tx.amount }))
        .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
      const notice = typeof watch.noticeDays === 'number' && Number.isFinite(watch.noticeDays) ? watch.noticeDays : 0;
      const cancelDate = date(watch.renewalDate) ? addDays(watch.renewalDate, -notice) : null;
      const perMonth = monthly(source.amount, source.frequency);
      return Object.assign({}, watch, {
        missing: false,
        name: source.name,
        amount: source.amount,
        monthly: perMonth,
        yearly: 12 * perMonth,
        history,
        change: history.length ? history[history.length - 1].amount - history[0].amount : 0,
        cancelDate,
        daysLeft: cancelDate ? daysBetween(today, cancelDate) : null,
        deadlinePassed: cancelDate ? cancelDate < today : false,
      });
    });
  }

  const centsIn = (v, low) => Number.isSafeInteger(v) && v >= low && v <= MAX_AMOUNT;

  function annual(entries, today) {
    if (!date(today)) fail(MSG.planDate);
    return list(entries).map((entry) => {
      if (!entry || !date(entry.date) || !centsIn(entry.amount, 0) || !centsIn(entry.reserved, 0)
        || (entry.kind !== 'income' && entry.kind !== 'expense')) fail(MSG.annualEntry);
      const months = Math.max(1, 12 * (+entry.date.slice(0, 4) - +today.slice(0, 4)) + (+entry.date.slice(5, 7)) - (+today.slice(5, 7)) + 1);
      const remaining = Math.max(0, entry.amount - entry.reserved);
      const monthlyReserve = entry.kind === 'expense' && entry.date >= today ? Math.ceil(remaining / months) : 0;
      return Object.assign({}, entry, { remaining, monthlyReserve, overdue: entry.date < today });
    });
  }

  const ENTRY_ID = /^[A-Za-z0-9_-]{1,70}$/;
  const itemDate = (item) => (item.dueDate || item.date);

  function integrateAnnual(doc, entries) {
    const state = JSON.parse(JSON.stringify(doc));
    if (!Array.isArray(state.extraIncomes)) state.extraIncomes = [];
    if (!Array.isArray(state.invoices)) state.invoices = [];
    const payments = list(state.payments);
    const links = [];
    const seen = new Set();
    for (const entry of list(entries)) {
      const name = entry && typeof entry.name === 'string' ? entry.name.trim() : '';
      if (!entry || typeof entry.id !== 'string' || !ENTRY_ID.test(entry.id) || seen.has(entry.id) || !name || name.length > 300
        || !date(entry.date) || !centsIn(entry.amount, 1) || (entry.kind !== 'income' && entry.kind !== 'expense')) fail(MSG.entryInvalid);
      seen.add(entry.id);
      const expense = entry.kind === 'expense';
      const month = entry.date.slice(0, 7);
      const datesOf = (item) => (typeof Finance !== 'undefined' ? Finance.recurringDates(item, month) : []);
      const sameKind = list(state.recurring).filter((r) => r && r.kind === entry.kind);

      let recurring = null;
      if (entry.linkedType === 'recurring') {
        recurring = sameKind.find((r) => r.id === entry.linkedId) || null;
      } else if (!entry.linkedId) {
        recurring = sameKind.find((r) => lower(String(r.name || '').trim()) === lower(name) && r.amount === entry.amount
          && datesOf(r).includes(entry.date)) || null;
      }
      if (recurring) {
        if (recurring.amount !== entry.amount || !datesOf(recurring).includes(entry.date)) fail(MSG.recurringMismatch);
        links.push({ id: entry.id, linkedId: recurring.id, linkedType: 'recurring', existing: true });
        continue;
      }
      if (entry.linkedType === 'recurring') fail(MSG.recurringMissing);

      const target = expense ? state.invoices : state.extraIncomes;
      const other = expense ? state.extraIncomes : state.invoices;
      const generated = 'yp-' + entry.id;
      if (other.some((item) => item && item.id === generated)) fail(MSG.kindChange);
      const wanted = entry.linkedId || generated;
      let existing = target.find((item) => item && item.id === wanted) || null;
      if (entry.linkedId && !existing && entry.linkedId !== generated) fail(MSG.itemMissing);
      if (!existing) {
        existing = target.find((item) => item && lower(String(item.name || '').trim()) === lower(name)
          && item.amount === entry.amount && itemDate(item) === entry.date) || null;
      }
      const prefix = expense ? 'invoice:' : 'income:';
      const paid = (item) => payments.some((p) => p && p.eventId === prefix + item.id);
      const changes = (item) => item.amount !== entry.amount || itemDate(item) !== entry.date;

      if (existing && existing.id !== generated) {
        if (entry.linkedId) {
          if (paid(existing) && changes(existing)) fail(MSG.alreadyPaid);
          existing.name = name;
          existing.amount = entry.amount;
          if (expense) existing.dueDate = entry.date;
          else existing.date = entry.date;
        }
        links.push({ id: entry.id, linkedId: existing.id, existing: true });
        continue;
      }
      if (existing && paid(existing) && changes(existing)) fail(MSG.alreadyPaid);
      const item = {
        id: generated,
        name,
        amount: entry.amount,
        category: entry.category || 'Jaarplanning',
        notes: PLANNER_NOTE,
        priority: entry.priority || 'normal',
      };
      if (expense) { item.dueDate = entry.date; item.timing = 'exact'; } else item.date = entry.date;
      const at = target.findIndex((x) => x && x.id === generated);
      if (at >= 0) target[at] = item;
      else target.push(item);
      links.push({ id: entry.id, linkedId: generated, existing: false });
    }
    return { state, links };
  }

  const LESSONS = Object.freeze({
    junior: [
      ['j-keuze', 'Kiezen met je zakgeld', 'Je hebt € 5. Je koopt iets van € 3. Hoeveel houd je over?', ['€ 1', '€ 2', '€ 3'], 1,
        '€ 5 min € 3 is € 2. Kijk wat je overhoudt vóór je iets koopt.'],
      ['j-wens', 'Sparen voor een wens', 'Een spel kost € 12. Je spaart elke week € 3. Hoeveel weken spaar je?', ['2 weken', '3 weken', '4 weken'], 2,
        'Na vier weken heb je vier keer € 3: samen € 12.'],
      ['j-prive', 'Je eigen code', 'Iemand online vraagt om je pincode. Wat doe je?', ['De code sturen', 'Niet delen en een ouder vertellen', 'Een halve code sturen'], 1,
        'Een pincode blijft geheim. Vraag een vertrouwde volwassene om hulp.'],
      ['j-nodig', 'Nodig of leuk', 'Wat moet meestal eerst betaald worden?', ['Een spelletje', 'Een leuk cadeautje', 'Eten en drinken'], 2,
        'Eerst wat nodig is. Daarna kun je plannen voor leuke dingen.'],
    ],
    teen: [
      ['t-budget', 'Een maandbudget', 'Je krijgt € 40. Je wilt € 15 sparen en € 10 aan vervoer uitgeven. Wat blijft over?', ['€ 15', '€ 25', '€ 30'], 0,
        'Trek je spaardoel en noodzakelijke uitgaven eerst af: € 40 − € 15 − € 10 = € 15.'],
      ['t-abo', 'Een klein abonnement', 'Een abonnement kost € 4 per maand. Wat kost een jaar?', ['€ 16', '€ 40', '€ 48'], 2,
        'Twaalf keer € 4 is € 48. Kleine maandbedragen tellen op.'],
      ['t-phish', 'Veilig betalen', 'Je ontvangt onverwacht een link om een pakket te betalen. Wat is verstandig?',
        ['Meteen betalen', 'De afzender en officiële website met een ouder controleren', 'Je code terugsturen'], 1,
        'Controleer via de officiële website of app. Deel geen toegangscodes.'],
      ['t-lenen', 'Achteraf betalen', 'Waarom kan achteraf betalen lastig zijn?',
        ['Het is gratis geld', 'Je moet het later betalen en kosten kunnen oplopen', 'Je hoeft nooit te betalen'], 1,
        'Een uitgestelde rekening blijft een verplichting. Plan alleen wat je kunt betalen.'],
    ],
    youth: [
      ['y-netto', 'Bruto en netto', 'Welk salarisbedrag kun je als beschikbaar inkomen plannen?',
        ['Bruto loon', 'Netto bedrag dat je ontvangt', 'Het hoogste bedrag op de loonstrook'], 1,
        'Je plant met het netto bedrag dat werkelijk op je rekening komt.'],
      ['y-buffer', 'Ruimte voor tegenvallers', 'Wat is een buffer?',
        ['Geld dat je voor onverwachte noodzakelijke kosten bewaart', 'Een lening', 'Een korting'], 0,
        'Een buffer helpt onverwachte kosten te betalen zonder direct te lenen.'],
      ['y-rekening', 'Op tijd reserveren', 'Een rekening van € 120 komt over zes maanden. Wat reserveer je per maand?', ['€ 10', '€ 20', '€ 60'], 1,
        '€ 120 gedeeld door zes maanden is € 20 per maand.'],
      ['y-18', 'Vooruitkijken naar 18', 'Wat is slim vóór je 18 wordt?',
        ['Niets controleren', 'Samen verzekering, inkomen, vaste lasten en eigen toegang bespreken', 'Je pincode delen met iedereen'], 1,
        'Maak samen een overzicht van de regels en verplichtingen die voor jou veranderen. Controleer actuele informatie bij officiële instanties.'],
    ],
  });

  function lessons(band) {
    const key = band === 'teen' || band === 'youth' || band === 'junior' ? band : band === 'young-adult' ? 'youth' : 'junior';
    return LESSONS[key].map(([id, title, question, choices, answerIndex, explanation]) => ({
      id, title, question, choices: choices.slice(), answerIndex, explanation,
    }));
  }

  function scoreLessons(answers, band) {
    const given = list(answers);
    const own = lessons(band);
    let answered = 0;
    let correct = 0;
    for (const lesson of own) {
      const mine = given.filter((a) => a && a.id === lesson.id);
      if (mine.some((a) => Number.isInteger(a.choice) && a.choice >= 0 && a.choice < lesson.choices.length)) answered += 1;
      if (mine.some((a) => a.choice === lesson.answerIndex)) correct += 1;
    }
    return { total: own.length, answered, correct };
  }

  const numberOr0 = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  function learningGoals(profile) {
    return list(profile && profile.goals).map((goal) => {
      const target = numberOr0(goal && goal.target);
      const saved = numberOr0(goal && goal.saved);
      const progress = target > 0 ? Math.min(100, Math.max(0, Math.round((saved / target) * 100))) : 0;
      return Object.assign({}, goal, { remaining: Math.max(0, target - saved), progress });
    });
  }

  globalThis.PremiumFinance = Object.freeze({
    ids: IDS, date, period, report, compare, csv, monthly, subscriptions, annual, integrateAnnual, lessons, scoreLessons, learningGoals,
  });
})();
