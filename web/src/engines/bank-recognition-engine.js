(function () {
  'use strict';

  // Turns bank rows into registered payments of the plan. BankRecognition links a row on its own
  // only when exactly one planned occurrence is clearly identified, and takes back automatic links
  // on rows that proved to be transfers between own accounts. BankProcessing registers a row that
  // belongs to nothing planned as a separate payment, and undoes such registrations. Both work on a
  // copy; the finance engine is passed in (the page's Finance when left out).

  const THRESHOLD = 65;
  const WEEK_DAYS = 3;
  const MAX_ERROR = 500;
  const MAX_NAME = 300;
  const ONCE = 'bank-once-';

  const MSG = Object.freeze({
    day: 'Kies een geldige datum voor bankherkenning.',
    correct: 'Controleer de automatische koppeling handmatig.',
    review: 'Deze bankregel vraagt handmatige controle.',
    notFound: 'Deze bankregel is niet gevonden.',
    processed: 'Deze bankregel is al verwerkt.',
    period: 'Verwerk alleen bankregels vanaf de peildatum tot en met vandaag.',
    name: 'Gebruik een omschrijving van maximaal 300 tekens.',
    kind: 'Deze verwerking past niet bij een bij- of afschrijving.',
    debt: 'Kies een bestaande schuld voor deze aflossing.',
    exists: 'Deze losse post bestaat al. Koppel de bankregel aan die betaling.',
    confirm: 'Bevestig dat deze uitgave boven op je geplande leefgeld en rekeningen komt.',
  });

  // Words that never identify a payee on their own.
  const STOP_WORDS = new Set(['bedrijf', 'hosting', 'cloud', 'premie', 'zorgpremie', 'zorg', 'eigen', 'risico', 'inboedel',
    'aansprakelijkheid', 'allrisk', 'verzekering', 'verzekeringen', 'betalingsregeling', 'regeling', 'onbetaalde',
    'achterstand', 'gas', 'licht', 'toon', 'mobiel', 'factuur', 'rekening', 'betaling', 'ontvangst', 'maand', 'maandelijks',
    'gemiddeld', 'inkomsten', 'uitgaven', 'eenmalige', 'banktransactie', 'overboeking', 'bankimport', 'ontvangen',
    'terugbetaling', 'extra', 'pro']);

  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const objects = (v) => list(v).filter(isObject);
  const text = (v) => (typeof v === 'string' ? v : '');
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const financeOf = (F) => F || globalThis.Finance;
  const userMade = (c) => isObject(c) && (c.origin === 'manual' || c.origin === 'rule');
  const account = (v) => text(v).replace(/\s+/g, '').toUpperCase();
  const findRow = (doc, id) => objects(doc.bankTransactions).find((b) => b.id === id) || null;

  function norm(value) {
    return text(value).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
  }
  function occurs(haystack, phrase) {
    if (!phrase) return false;
    return (' ' + haystack + ' ').indexOf(' ' + phrase + ' ') >= 0;
  }
  const messageOf = (error, fallback) => {
    const m = error && typeof error.message === 'string' && error.message ? error.message : fallback;
    return m.length > MAX_ERROR ? m.slice(0, MAX_ERROR) : m;
  };
  const dayNumber = (date) => Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10)) / 86400000;

  // ---- the source behind a candidate ----------------------------------------------------------

  function idInEvent(eventId) {
    let m = /^recurring:(.+):\d{4}-\d{2}-\d{2}$/.exec(eventId);
    if (m) return m[1];
    m = /^debt:([^:]+):\d{4}-\d{2}$/.exec(eventId);
    if (m) return m[1];
    m = /^invoice:(.+)$/.exec(eventId);
    if (m) return m[1];
    m = /^manual:plan:([^:]+):/.exec(eventId);
    return m ? m[1] : null;
  }

  // `settlingOf` answers the payment that settles an event (Finance.paidFor of the document).
  function sourceOf(candidate, settlingOf) {
    const settling = settlingOf(candidate.eventId);
    if (settling) {
      if (settling.sourceId != null) return settling.sourceId;
      if (settling.debtId != null) return settling.debtId;
    }
    return idInEvent(text(candidate.eventId));
  }

  function sourceItem(doc, id) {
    if (id == null) return null;
    for (const pool of [doc.recurring, doc.debts, doc.invoices]) {
      const item = objects(pool).find((i) => i.id === id);
      if (item) return item;
    }
    return null;
  }

  // ---- recognition ----------------------------------------------------------------------------

  function identified(doc, row, candidate, source) {
    const c = row.classification;
    if (isObject(c) && source != null && c.sourceId === source
      && (userMade(c) || (c.origin === 'automatic' && c.confidence === 'high'))) return true;
    if (typeof candidate.score !== 'number' || !(candidate.score >= THRESHOLD)) return false;
    const item = sourceItem(doc, source);
    const details = norm(text(row.description) + ' ' + text(row.reference));
    const reference = norm(item && item.reference);
    if (reference.length >= 4 && occurs(details, reference)) return true;
    const name = norm(item && typeof item.name === 'string' ? item.name : candidate.name);
    const haystack = norm([row.counterparty, row.description, row.reference].map(text).join(' '));
    return name.split(' ').some((w) => w.length >= 3 && /[a-z]/.test(w) && !STOP_WORDS.has(w) && occurs(haystack, w));
  }

  const weeklyIncomeSource = (doc, source) => objects(doc.recurring)
    .some((i) => i.id === source && i.kind === 'income' && i.frequency === 'weekly');

  function choose(doc, row, candidates, settlingOf) {
    const size = Math.abs(row.amount);
    const received = row.amount > 0;
    const bankDay = dayNumber(row.date);
    const withSource = candidates.map((c) => ({ c, source: sourceOf(c, settlingOf) }));
    let kept = withSource.filter(({ c, source }) => {
      if (c.paused || c.amountDifference) return false;
      if (c.expectedAmount != null && c.expectedAmount !== size) return false;
      if (received ? c.type !== 'income' : c.type === 'income') return false;
      if (received && !c.paid && weeklyIncomeSource(doc, source)) {
        const days = Math.abs(Math.round(dayNumber(c.date) - bankDay));
        if (days > WEEK_DAYS) return false;
        // A row halfway between two open weeks (4 days after one, 3 before the next) belongs to
        // neither clearly: the other week must be clearly further away.
        if (withSource.some((o) => o.c !== c && o.source === source && !o.c.paid
          && Math.abs(Math.round(dayNumber(o.c.date) - bankDay)) <= days + 1)) return false;
      }
      return identified(doc, row, c, source);
    });
    const cls = row.classification;
    if (userMade(cls) && cls.sourceId != null) kept = kept.filter((k) => k.source === cls.sourceId);
    if (kept.length > 1 && kept[0].source != null && kept.every((k) => k.source === kept[0].source)) {
      const onDate = kept.filter((k) => k.c.date === row.date);
      if (onDate.length === 1) kept = onDate;
    }
    if (kept.length !== 1) return null;
    const chosen = kept[0].c;
    if (text(chosen.eventId).startsWith('manual:') && !chosen.paymentId) return null;
    return chosen;
  }

  function ownAccountsOf(doc) {
    const own = new Set();
    for (const row of objects(doc.bankTransactions)) if (account(row.account)) own.add(account(row.account));
    const settings = isObject(doc.settings) ? doc.settings : {};
    for (const e of objects(settings.bankAccounts)) if (account(e.account)) own.add(account(e.account));
    return own;
  }

  // ---- recognition in steps -------------------------------------------------------------------
  // Recognition is written as a generator that yields between small pieces of work, so that the
  // page can run it between its other tasks (after a start or a restore); `recognize` runs it at
  // once. It works on one copy of the document, changed in place link by link. A piece that
  // changed the payments outside the finance engine yields FRESH: the finance engine's shared
  // index of the copy must be built again before the next piece.

  const FRESH = Object.freeze({ fresh: true });

  // A classification as a text that two equal ones share whatever the order of their members: the
  // stored document keeps them in another order than the classification makes them.
  function classificationText(c) {
    if (!isObject(c)) return JSON.stringify(c === undefined ? null : c);
    return JSON.stringify(Object.keys(c).sort().map((k) => [k, c[k]]));
  }
  const STEP_ROWS = 250;

  function* copySteps(source) {
    const rows = source.bankTransactions;
    if (!Array.isArray(rows)) return clone(source);
    const copy = clone(Object.assign({}, source, { bankTransactions: [] }));
    const out = [];
    for (let i = 0; i < rows.length; i += STEP_ROWS) {
      yield;
      for (const row of clone(rows.slice(i, i + STEP_ROWS))) out.push(row);
    }
    copy.bankTransactions = out;
    return copy;
  }

  // Gives the rows of the copy (in order) the classifications of a register of the same rows.
  function* classifyRows(state, register) {
    const classifications = register.classifications();
    let i = 0;
    for (const row of objects(state.bankTransactions)) {
      row.classification = classifications[i];
      i += 1;
      if (i % STEP_ROWS === 0) yield;
    }
  }

  // Runs steps to their end at once, in shared finance scopes.
  function finish(steps, F) {
    const share = typeof F.withSharedIndex === 'function' ? (fn) => F.withSharedIndex(fn) : (fn) => fn();
    let next = { done: false };
    while (!next.done) {
      share(() => {
        do next = steps.next(); while (!next.done && next.value !== FRESH);
      });
    }
    return next.value;
  }

  function* recognizeSteps(input, finance, options) {
    const F = financeOf(finance);
    const opts = isObject(options) ? options : {};
    const asOf = opts.asOf === undefined || opts.asOf === null ? F.today() : opts.asOf;
    if (!F.validDate(asOf)) fail(MSG.day);
    const source = isObject(input) ? input : {};
    const insights = globalThis.BankInsights;
    const before = new Map();
    let n = 0;
    for (const row of objects(source.bankTransactions)) {
      if (typeof row.id === 'string' && !before.has(row.id)) before.set(row.id, classificationText(row.classification));
      n += 1;
      if (n % STEP_ROWS === 0) yield;
    }
    // The rows with the classification they have now, on a copy that recognition changes in place.
    const first = yield* insights.registerSteps(source, opts.register);
    const state = yield* copySteps(source);
    yield* classifyRows(state, first);
    const own = ownAccountsOf(state);
    const baseline = text(state.baselineDate);
    const out = { linked: 0, corrected: 0, review: 0, transfers: 0, errors: [] };
    const rowsById = new Map();
    const ids = [];
    for (const r of objects(state.bankTransactions)) {
      ids.push(r.id);
      if (!rowsById.has(r.id)) rowsById.set(r.id, r);
    }
    const match = globalThis.BankImport.matcher(state, F);
    let paymentsById = null;
    const paymentOf = (id) => {
      if (!paymentsById) {
        paymentsById = new Map();
        for (const p of objects(state.payments)) if (!paymentsById.has(p.id)) paymentsById.set(p.id, p);
      }
      return paymentsById.get(id);
    };
    const linkStillHolds = (row) => {
      const link = row.reconciliation;
      const payment = paymentOf(link.paymentId);
      return !!payment && payment.eventId === link.eventId && payment.date === row.date && payment.amount === Math.abs(row.amount);
    };

    let quiet = 0;
    for (const id of ids) {
      const row = rowsById.get(id);
      if (!row || typeof row.date !== 'string' || !Number.isInteger(row.amount)) continue;
      const cls = isObject(row.classification) ? row.classification : {};
      const mine = account(row.account);
      const contra = account(row.contraAccount);
      const proven = !!(mine && contra && mine !== contra && own.has(contra));
      let worked = false;
      if (cls.expensePot === 'transfer' || proven) {
        out.transfers += 1;
        const link = row.reconciliation;
        if (isObject(link) && link.automatic === true && (proven || cls.origin === 'automatic') && linkStillHolds(row)) {
          try {
            const undone = match.unlink(row, { removeCreatedPayment: link.createdPayment === true });
            out.corrected += 1;
            if (undone.removed) {
              paymentsById = null;
              yield FRESH;
            }
          } catch (error) {
            out.errors.push({ transactionId: id, message: messageOf(error, MSG.correct) });
          }
        }
      } else if (row.reconciliation === undefined || row.reconciliation === null) {
        if (row.date < baseline || row.date > asOf) {
          // History and rows after the day are left alone.
        } else if (row.autoLinkDisabled === true) {
          out.review += 1;
        } else {
          worked = true;
          try {
            const chosen = choose(state, row, match.suggest(row), match.settling);
            if (!chosen) {
              out.review += 1;
            } else {
              const done = match.link(row, chosen.eventId, { asOf });
              row.reconciliation.automatic = true;
              if (done.created) paymentsById = null;
              out.linked += 1;
            }
          } catch (error) {
            out.review += 1;
            out.errors.push({ transactionId: id, message: messageOf(error, MSG.review) });
          }
        }
      }
      quiet += 1;
      if (worked || quiet >= STEP_ROWS) {
        quiet = 0;
        yield;
      }
    }

    const last = yield* insights.registerSteps(state, first);
    yield* classifyRows(state, last);
    let classified = 0;
    n = 0;
    for (const row of objects(state.bankTransactions)) {
      if (!before.has(row.id) || before.get(row.id) !== classificationText(row.classification)) classified += 1;
      n += 1;
      if (n % STEP_ROWS === 0) yield;
    }
    return { state, classified, linked: out.linked, corrected: out.corrected, review: out.review, transfers: out.transfers,
      errors: out.errors, register: last, inputRegister: first };
  }

  function recognize(input, finance, options) {
    const F = financeOf(finance);
    const r = finish(recognizeSteps(input, F, options), F);
    return { state: r.state, classified: r.classified, linked: r.linked, corrected: r.corrected, review: r.review,
      transfers: r.transfers, errors: r.errors };
  }

  // ---- the page's recognition run, without the page ------------------------------------------
  // Everything of the bank page's recognise-and-commit routine that does not touch the screen: the
  // document to commit, the summary message and whether anything changed. The page commits or
  // toasts it.

  const SUMMARY = Object.freeze({
    recognitionFailed: 'Automatische bankherkenning kon niet worden afgerond.',
    planFailed: 'Automatische betaalplanherkenning kon niet volledig worden afgerond.',
  });

  const counted = (n, one, many) => n + ' ' + (n === 1 ? one : many);

  // After a statement import: what came in and what the rows now say.
  function importMessage(c, imported, duplicates) {
    let message = counted(imported, 'nieuwe bankregel', 'nieuwe bankregels') + ' ingeladen';
    if (Number.isInteger(duplicates) && duplicates > 0) message += ' · ' + duplicates + ' al bekend';
    return message + '. ' + c.recognised + ' ingedeeld · ' + c.linked + ' aan betalingen gekoppeld · '
      + counted(c.added, 'terugkerende post', 'terugkerende posten') + ' toegevoegd · '
      + counted(c.history, 'historische boeking', 'historische boekingen') + '.';
  }

  // A run of its own over the rows already there: what this run did, also when it linked nothing.
  function runMessage(c) {
    const done = [c.linked > 0 ? c.linked + ' aan betalingen gekoppeld'
      : 'Geen nieuwe koppelingen met betalingen gevonden'];
    if (c.corrected > 0) done.push(counted(c.corrected, 'koppeling', 'koppelingen') + ' bij eigen overboekingen ongedaan gemaakt');
    if (c.added > 0) done.push(counted(c.added, 'terugkerende post', 'terugkerende posten') + ' toegevoegd');
    return 'Herkenning klaar: ' + counted(c.rows, 'bankregel', 'bankregels') + ' bekeken. ' + done.join(' · ') + '.';
  }

  // The summary of a run, in steps like recognition itself. With a register of this or an earlier
  // document (BankInsights.register) the classification of unchanged rows is taken from it.
  // Besides the document, the message and whether anything changed, it answers the register of
  // the input and, when recognition was the last step that changed it, of the new document.
  function* summarizeSteps(input, finance, options) {
    const F = financeOf(finance);
    const opts = isObject(options) ? options : {};
    const asOf = opts.asOf === undefined || opts.asOf === null ? F.today() : opts.asOf;
    const source = isObject(input) ? input : {};
    let state = null;
    let register = null;
    let inputRegister = null;
    let result = { classified: 0, linked: 0, corrected: 0, review: 0 };
    let added = 0;
    let updated = 0;
    let remaining = 0;
    let warning = '';
    try {
      result = yield* recognizeSteps(source, F, { asOf, register: opts.register });
      state = result.state;
      register = result.register;
      inputRegister = result.inputRegister;
      if (opts.strong === true) {
        try {
          const plans = globalThis.BankPlanSuggestions;
          const strong = plans.applyStrong(state, asOf);
          if (strong.state !== state) register = null;
          state = strong.state;
          added = strong.added;
          updated = strong.updated;
          remaining = plans.suggest(state, asOf).length;
        } catch (error) {
          warning = SUMMARY.planFailed;
        }
      }
    } catch (error) {
      warning = SUMMARY.recognitionFailed;
    }
    if (state === null) {
      state = yield* copySteps(source);
      register = null;
    }
    const rows = objects(state.bankTransactions);
    const recognised = rows.filter((r) => isObject(r.classification) && r.classification.confidence !== 'low').length;
    const baseline = text(state.baselineDate);
    const history = rows.filter((r) => typeof r.date === 'string' && r.date < baseline).length;
    const imported = Number.isInteger(opts.imported) ? opts.imported : null;
    const counts = { rows: rows.length, recognised, history, linked: result.linked, corrected: result.corrected,
      review: result.review, added, updated, remaining };
    let message = imported === null ? runMessage(counts) : importMessage(counts, imported, opts.duplicates);
    if (updated > 0) message += ' Bankhistorie bijgewerkt bij ' + counted(updated, 'bestaande post', 'bestaande posten') + '.';
    if (result.review > 0) message += ' ' + counted(result.review, 'bankregel vraagt', 'bankregels vragen') + ' nog controle.';
    if (remaining > 0) message += ' ' + counted(remaining, 'terugkerend voorstel', 'terugkerende voorstellen') + ' kun je zelf beoordelen.';
    if (warning) message += ' ' + warning;
    const changed = opts.forceSave === true || (imported !== null && imported > 0) || result.classified > 0
      || result.linked > 0 || result.corrected > 0 || added > 0 || updated > 0;
    return { state, message, changed, register, inputRegister };
  }

  function summarize(input, finance, options) {
    const F = financeOf(finance);
    return finish(summarizeSteps(input, F, options), F);
  }

  // Runs steps within a time budget per call: `run(ms)` takes at least one piece and answers true
  // once they are done; `result` then holds what they returned. A call shares one finance index
  // until a piece asks for a fresh one.
  function stepper(steps, finance) {
    const F = financeOf(finance);
    const share = typeof F.withSharedIndex === 'function' ? (fn) => F.withSharedIndex(fn) : (fn) => fn();
    const now = () => (globalThis.performance && typeof globalThis.performance.now === 'function' ? globalThis.performance.now() : Date.now());
    const job = { done: false, result: undefined };
    job.run = (budget) => {
      if (job.done) return true;
      const end = now() + (Number.isFinite(budget) ? budget : 20);
      let first = true;
      while (!job.done && (first || now() < end)) {
        first = false;
        share(() => {
          let next;
          do next = steps.next(); while (!next.done && next.value !== FRESH && now() < end);
          if (next.done) {
            job.done = true;
            job.result = next.value;
          }
        });
      }
      return job.done;
    };
    return job;
  }

  // ---- separate payments ----------------------------------------------------------------------

  function notesFor(row) {
    let notes = 'Uit bank CSV: ' + text(row.fileName) + ' · ' + row.date;
    if (text(row.reference)) notes += ' · ' + row.reference;
    return notes;
  }

  function nameFor(row, given) {
    for (const v of [given, row.counterparty, row.description]) if (typeof v === 'string' && v.trim()) return v.trim();
    return 'Banktransactie';
  }

  function record(input, rowId, details, finance, options) {
    const F = financeOf(finance);
    const opts = isObject(options) ? options : {};
    const d = isObject(details) ? details : {};
    const asOf = opts.asOf === undefined || opts.asOf === null ? F.today() : opts.asOf;
    let state = clone(isObject(input) ? input : {});
    const row = typeof rowId === 'string' ? findRow(state, rowId) : null;
    if (!row || !F.validDate(row.date) || !Number.isInteger(row.amount) || row.amount === 0) fail(MSG.notFound);
    if (row.reconciliation !== undefined && row.reconciliation !== null) fail(MSG.processed);
    if (!F.validDate(asOf) || row.date < text(state.baselineDate) || row.date > asOf) fail(MSG.period);
    const name = nameFor(row, d.name);
    if (!name || name.length > MAX_NAME) fail(MSG.name);
    const received = row.amount > 0;
    if (received ? d.kind !== 'income' : d.kind !== 'expense' && d.kind !== 'debt') fail(MSG.kind);
    const size = Math.abs(row.amount);
    const notes = notesFor(row);

    let payment;
    if (d.kind === 'debt') {
      const debt = objects(state.debts).find((x) => x.id === d.debtId && typeof d.debtId === 'string');
      if (!debt) fail(MSG.debt);
      payment = F.addDebtPayment(state, debt.id, size, row.date, notes);
      Object.assign(payment, { eventName: debt.name, eventType: 'debt', eventDate: row.date, eventCategory: 'Extra aflossing',
        eventTimingLabel: 'Werkelijke bankdatum', sourceId: debt.id });
    } else {
      const id = ONCE + row.id;
      if ([state.invoices, state.recurring, state.extraIncomes].some((pool) => objects(pool).some((i) => i.id === id))) fail(MSG.exists);
      if (d.kind === 'expense') {
        if (d.acknowledgeAdditionalExpense !== true) fail(MSG.confirm);
        if (!Array.isArray(state.invoices)) state.invoices = [];
        state.invoices.push({ id, name, amount: size, dueDate: row.date, timing: 'exact', category: 'Bankimport', notes });
        payment = F.recordPayment(state, 'invoice:' + id, row.date, size);
      } else {
        if (!Array.isArray(state.extraIncomes)) state.extraIncomes = [];
        state.extraIncomes.push({ id, name, amount: size, date: row.date, category: 'Eenmalige ontvangst', notes });
        payment = F.recordPayment(state, 'income:' + id, row.date, size);
      }
    }
    const linked = globalThis.BankImport.linkTransaction(state, row.id, payment.eventId, F, { asOf });
    state = linked.state;
    findRow(state, row.id).reconciliation.createdPayment = true;
    return { state, payment: linked.payment, alreadyPaid: false, partial: linked.partial };
  }

  function undo(input, eventId, finance) {
    const F = financeOf(finance);
    const state = clone(isObject(input) ? input : {});
    const payment = F.paidFor(state, eventId) || F.receiptsFor(state, eventId)[0];
    if (!payment) return { state };
    const ids = new Set([payment.id].concat(list(payment.receiptIds)));
    F.undoPayment(state, eventId);
    for (const b of objects(state.bankTransactions)) {
      if (isObject(b.reconciliation) && ids.has(b.reconciliation.paymentId)) {
        delete b.reconciliation;
        b.autoLinkDisabled = true;
      }
    }
    const source = payment.sourceId;
    const oneOff = typeof source === 'string' && objects(state.bankTransactions).some((b) => ONCE + b.id === source);
    if (oneOff) {
      const drop = (key, test) => {
        if (Array.isArray(state[key])) state[key] = state[key].filter((i) => !(isObject(i) && i.id === source && test(i)));
      };
      drop('invoices', (i) => i.dueDate === payment.date && i.amount === payment.amount);
      drop('recurring', (i) => i.kind === 'income' && i.startDate === payment.date && i.endDate === payment.date);
      drop('extraIncomes', (i) => i.date === payment.date && i.amount === payment.amount);
      const remains = [state.invoices, state.recurring].some((pool) => objects(pool).some((i) => i.id === source));
      if (!remains) {
        for (const key of ['amountOverrides', 'dateOverrides']) {
          if (Array.isArray(state[key])) state[key] = state[key].filter((e) => !(isObject(e) && e.eventId === eventId));
        }
      }
    }
    return { state };
  }

  function undoReceipt(input, paymentId, finance) {
    const F = financeOf(finance);
    const state = clone(isObject(input) ? input : {});
    F.undoReceipt(state, paymentId);
    return { state };
  }

  globalThis.BankRecognition = Object.freeze({
    recognize,
    summarize,
    recognizeSteps: (input, finance, options) => stepper(recognizeSteps(input, finance, options), finance),
    summarizeSteps: (input, finance, options) => stepper(summarizeSteps(input, finance, options), finance),
  });
  globalThis.BankProcessing = Object.freeze({ record, undo, undoReceipt });
})();
