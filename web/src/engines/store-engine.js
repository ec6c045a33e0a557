// Store: the administration document's one schema. `validate` rebuilds any document (its JSON text
// or a parsed object) into a fresh copy with only the known fields, in their fixed order, with the
// defaults filled in, or refuses with one Dutch sentence. It never changes its input and the copy
// shares nothing with it. Finance, BankPots, BankAccountIcons, LivingPotIcons, PaymentPlanReview and
// TessarynFamily are read at call time only: several of them load after this file.
(function () {
  'use strict';

  // A text longer than this is refused before parsing; the host stores at most MAX_STORED_BYTES.
  const MAX_JSON = 10000000;
  const MAX_STORED_BYTES = 15728640;
  const MAX_ITEMS = 10000;
  const MAX_CENTS = 1000000000;
  const MAX_SECONDS = 253402300799;

  const E = Object.freeze({
    text: ' ontbreekt of is ongeldig.',
    id: ' is ongeldig.',
    amount: ' moet een geldig bedrag in hele centen zijn.',
    date: ' is geen geldige datum.',
    day: ' moet tussen 1 en 31 liggen.',
    stamp: ' is ongeldig.',
    closed: ' bevat onbekende velden.',
  });

  const MSG = Object.freeze({
    tooLarge: 'Dit back-upbestand is te groot.',
    tooLargeToStore: 'De administratie is te groot om op te slaan.',
    notJson: 'Dit is geen geldig JSON-back-upbestand.',
    notDocument: 'Dit bestand bevat geen dashboardgegevens.',
    version: 'Deze versie van het back-upbestand wordt niet ondersteund.',
    settings: 'De budgetinstellingen ontbreken.',
    checksMissing: 'De controle van de administratie is onvolledig. Werk Tessaryn bij.',
    listMissing: (name) => 'De lijst ' + name + ' ontbreekt of is te groot.',
    listDouble: (name) => 'De lijst ' + name + ' bevat een dubbele identificatie.',
    item: (label) => label + ' is ongeldig.',
    priority: 'Een betalingsprioriteit is ongeldig.',
    endBeforeStart: 'De einddatum ligt vóór de begindatum.',
    timing: 'Een betaalmoment is ongeldig.',
    kind: 'Kies inkomsten of uitgaven.',
    frequency: 'De herhaling is ongeldig.',
    weekday: 'De weekdag is ongeldig.',
    range: 'De betaalperiode is ongeldig.',
    firstDate: 'Kies een eerste datum om deze herhaling te plannen.',
    estimated: 'De markering voor een geschat bedrag is ongeldig.',
    observations: 'Het aantal bankboekingen voor het gemiddelde is ongeldig.',
    debtPaused: 'De pauzestatus van een schuld is ongeldig.',
    // waiting bills and overrides
    paused: 'De lijst met wachtende facturen is ongeldig.',
    pausedItem: 'Een wachtende factuur is ongeldig of dubbel opgenomen.',
    amountOverrides: 'De aangepaste rekeningbedragen zijn ongeldig.',
    amountOverride: 'Een aangepast rekeningbedrag is ongeldig.',
    amountOverrideEvent: 'Een aangepast bedrag hoort niet bij een geldige rekening.',
    amountOverrideDouble: 'Een rekeningbedrag is dubbel aangepast.',
    dateOverrides: 'De aangepaste betaaldatums zijn ongeldig.',
    dateOverride: 'Een aangepaste betaaldatum is ongeldig.',
    dateOverrideEvent: 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.',
    beforeBaseline: 'De geplande betaaldatum ligt vóór de peildatum.',
    partExpense: 'Een gepland deelbedrag hoort bij een uitgave.',
    partFields: 'Ongeldige velden bij een gepland deelbedrag.',
    // payments
    payment: 'Een betaling is ongeldig.',
    paymentDouble: 'Een betaling is dubbel opgenomen.',
    partial: 'De deelbetaling is ongeldig.',
    eventType: 'De oorspronkelijke betalingssoort is ongeldig.',
    incomePayment: 'De eenmalige ontvangst hoort niet bij een geldige inkomstenpost.',
    fundingPlan: 'Het geplande betaalpotje bij de registratie is ongeldig.',
    fundingPlanLabel: 'Het geplande betaalpotje bij de registratie',
    fundingWhole: 'Het geplande betaalpotje moet de volledige betaling verdelen.',
    fundingPart: 'Een onderdeel van het geplande betaalpotje is ongeldig.',
    fundingPartLabel: 'Een onderdeel van het geplande betaalpotje',
    fundingDate: 'Een betaalpotje kan geen inkomsten van na de betaling of vóór de peildatum gebruiken.',
    fundingKind: 'De soort van het geplande betaalpotje is ongeldig.',
    fundingSum: 'De geplande betaalpotjes zijn samen niet gelijk aan de geregistreerde betaling.',
    fundingReceipt: 'Een ontvangst heeft geen betaalpotje nodig.',
    debtPayment: 'Een aflossing hoort niet bij een geldige schuld of valt vóór de peildatum.',
    debtReference: 'Een aflossing heeft een ongeldige betalingsverwijzing.',
    reference: 'Een betaling heeft een ongeldige verwijzing.',
    history: 'Een historische aflossing is ongeldig.',
    partialTarget: 'Een deelbetaling moet bij een uitgave met een geldig factuurbedrag horen.',
    partialGroup: 'De deelbetalingen horen niet bij dezelfde factuur of zijn samen te hoog.',
    repaid: 'De geregistreerde aflossingen zijn hoger dan de oorspronkelijke schuld.',
    // bank rows
    bankRow: 'Een bankregel is ongeldig.',
    bankAmount: 'Het bankbedrag is ongeldig.',
    bankOrder: 'De volgorde van een bankregel is ongeldig.',
    bankBalance: 'Het saldo bij de bankregel is ongeldig.',
    bankDouble: 'Een bankregel is dubbel geïmporteerd.',
    autoLink: 'De keuze voor automatisch koppelen van een bankregel is ongeldig.',
    classification: 'De categorie bij een bankregel is ongeldig.',
    classificationLabel: 'De categorie bij een bankregel',
    expensePot: 'Het uitgavenpotje van de bankregel is ongeldig.',
    origin: 'De herkomst van de bankcategorie is ongeldig.',
    confidence: 'De zekerheid van de bankherkenning is ongeldig.',
    link: 'De koppeling bij een bankregel is ongeldig.',
    linkAutomatic: 'De herkomst van de automatische bankkoppeling is ongeldig.',
    linkPayment: 'Een bankregel hoort niet bij een unieke betaling met dezelfde datum en hetzelfde bedrag.',
    linkDirection: 'De richting van de bankregel komt niet overeen met de gekoppelde betaling.',
    // settings
    bankAccounts: 'De lijst met bankrekeningen is ongeldig.',
    bankAccount: 'Een bankrekening is ongeldig.',
    bankAccountDouble: 'Een bankrekening komt meer dan één keer voor.',
    icons: 'De rekeningsymbolen zijn ongeldig.',
    icon: 'Een rekeningsymbool is ongeldig.',
    iconDouble: 'Een rekening heeft meer dan één symbool.',
    iconAccount: 'De koppeling van het rekeningsymbool is ongeldig.',
    accountDetails: 'De rekeninggegevens zijn ongeldig.',
    accountDetail: 'Een rekeninggegeven is ongeldig.',
    accountNumber: 'Het rekeningnummer is ongeldig.',
    accountReference: 'Een rekeningverwijzing ontbreekt.',
    accountType: 'De rekeningsoort is ongeldig.',
    accountDetailDouble: 'Een rekeninggegeven is dubbel opgenomen.',
    roles: 'De rekeningrollen zijn ongeldig.',
    role: 'Een rekeningrol is ongeldig.',
    roleInvalid: 'Een rekeningrol is ongeldig of dubbel opgenomen.',
    sync: 'De controle van de banksaldosynchronisatie is ongeldig.',
    syncForm: 'De banksaldosynchronisatie is ongeldig.',
    syncedAt: 'Het synchronisatiemoment is ongeldig.',
    syncTotal: 'Het gezamenlijke banksaldo komt niet overeen met de geselecteerde rekeningen.',
    syncAccount: 'Een gesynchroniseerd saldo is ongeldig.',
    syncAccountInvalid: 'Een gesynchroniseerde rekening is ongeldig of dubbel opgenomen.',
    syncRowsDouble: 'De banksaldo-bankregels zijn dubbel opgenomen.',
    excluded: 'De uitgesloten bankvoorstellen zijn ongeldig.',
    rules: 'De regels voor bankherkenning zijn ongeldig.',
    rule: 'Een bankherkenningsregel is ongeldig.',
    ruleDouble: 'Een bankherkenningsregel komt meer dan één keer voor.',
    match: 'De herkenning bij een bankregel is ongeldig.',
    matchDirection: 'De richting bij een bankherkenningsregel is ongeldig.',
    matchAmount: 'Het bedrag bij een bankherkenningsregel is ongeldig.',
    matchSign: 'Het bedrag past niet bij de richting van de bankherkenningsregel.',
    matchEmpty: 'Een bankherkenningsregel moet een tegenpartij, tegenrekening of omschrijving herkennen.',
    onboarding: 'De inrichtingsstatus is ongeldig.',
    facilities: 'De gekozen voorzieningen zijn ongeldig.',
    facility: 'Een voorziening heeft geen geldige keuze.',
    pots: 'Je eigen leefgeldpotjes zijn ongeldig.',
    pot: 'Een eigen leefgeldpotje is ongeldig.',
    potDouble: 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.',
    potPeriod: 'Kies een geldige herhaling en status voor je leefgeldpotje.',
    potIcon: 'Kies een geldig symbool voor je leefgeldpotje.',
    incomeCategories: 'Je inkomstencategorieën zijn ongeldig.',
    incomeCategoryDouble: 'Een inkomstencategorie is dubbel opgenomen.',
    readIds: 'De gelezen meldingen zijn ongeldig.',
    groceriesWeekday: 'Kies een geldige boodschappenweekdag.',
    sourceRoles: 'De rollen voor de betaalplanning zijn ongeldig.',
    sourceRole: 'De rol bij de betaalplanning is ongeldig.',
    sourceRoleItem: 'De bron bij de betaalplanning bestaat niet of heeft de verkeerde soort.',
    extraDebtPriority: 'De prioriteit voor extra aflossen is ongeldig.',
    priorityOverrides: 'De prioriteiten per betaling zijn ongeldig.',
    priorityOverride: 'Een prioriteit per betaling is ongeldig.',
    priorityOverrideInvalid: 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.',
    fundingOverrides: 'De betaalbronnen per betaling zijn ongeldig.',
    fundingOverride: 'Een betaalbron per betaling is ongeldig.',
    fundingOverrideInvalid: 'Een betaalbron per betaling is ongeldig of dubbel opgenomen.',
    billRules: 'De regels voor betaalpotjes zijn ongeldig.',
    billRule: 'Een regel voor een betaalpotje is ongeldig.',
    billRuleDouble: 'Een rekening heeft meer dan één betaalpotje.',
    billRuleLink: 'Een betaalpotje moet een bestaande rekening of schuldregeling aan een bestaande inkomstenbron koppelen.',
    billRuleTwo: 'Kies twee inkomstenbronnen voor dit betaalpotje.',
    billRuleOther: 'Kies twee verschillende bestaande inkomstenbronnen voor dit betaalpotje.',
    billRuleMonth: 'De ingangsmaand van het betaalpotje is ongeldig.',
    billRulePayOnIncome: 'Het betaalmoment bij ontvangst van het inkomen is ongeldig.',
    cash: 'De stand van het beschikbare geld is ongeldig.',
    cashRentMonth: 'De huurmaand bij de geldstand is ongeldig.',
    cashIncluded: 'De betaalverwijzingen bij de geldstand zijn ongeldig.',
    cashIncludedDouble: 'De geldstand bevat dubbele betaalverwijzingen.',
    cashBills: 'De gereserveerde rekeningen zijn ongeldig.',
    cashBill: 'Een rekeningreservering is ongeldig.',
    cashBillEvent: 'Een gereserveerde rekening is ongeldig of dubbel opgenomen.',
    cashBillIncome: 'Inkomsten kunnen geen gereserveerde rekening zijn.',
    cashRentLiving: 'De reserveringen voor huur en leefgeld zijn hoger dan het beschikbare geld.',
    cashTotal: 'De totale reserveringen zijn hoger dan het beschikbare geld.',
    fuelTiming: 'Het betaalmoment voor vervoer is ongeldig.',
    tobaccoTiming: 'Het betaalmoment voor vrije tijd is ongeldig.',
    tobaccoTimingFrom: 'De ingangsmaand voor vrije tijd is ongeldig.',
    rentReserve: 'De huurreservering is ongeldig.',
    rentReserveMonth: 'De huurmaand is ongeldig.',
    appliedUpdates: 'De lijst met dashboardupdates is ongeldig.',
    appliedUpdatesDouble: 'De lijst met dashboardupdates bevat een dubbele identificatie.',
    bufferAssumed: 'De markering voor de voorlopige buffer is ongeldig.',
    planStart: 'De startmaand voor het plan is ongeldig.',
    planStartEarly: 'De startmaand voor het plan ligt vóór de peildatum.',
    reviewMissing: 'De controle van het betaalvoorstel ontbreekt.',
  });

  const RESERVED = new Set(['__proto__', 'prototype', 'constructor']);
  const ID_RE = /^[A-Za-z0-9_-]+$/;
  const PAYMENT_ID_RE = /^[A-Za-z0-9_:-]+$/;
  // Control characters other than tab, line feed and carriage return. A stored document may hold them;
  // texts that enter from outside lose them (`validateIncoming`), since not every part of the page
  // carries them.
  const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/;
  const CONTROLS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/g;
  const IBAN_RE = /^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$/;
  const STAMP_RE = /^\d{4}-\d{2}-\d{2}T/;
  const READ_ID_RE = /^[A-Za-z0-9:_.-]{1,220}$/;
  const PLAN_EXCLUDED_RE = /^bank-plan-[a-z0-9-]{1,100}$/;
  const SEQUENCE_RE = /^[1-9][0-9]*$/;

  const PRIORITIES = ['automatic', 'urgent', 'high', 'normal', 'low'];
  const TIMINGS = ['exact', 'around', 'range', 'before'];
  const FREQUENCIES = ['weekly', 'biweekly', 'fourweekly', 'monthly', 'quarterly', 'semiannual', 'yearly'];
  const WEEK_BASED = ['weekly', 'biweekly', 'fourweekly'];
  const EVENT_TYPES = ['income', 'expense', 'debt', 'invoice', 'living'];
  const FUNDING_KINDS = ['opening-reserve', 'opening', 'income-received', 'income-expected'];
  const MONTHLY_POTS = ['fuel', 'tobacco', 'smoking', 'other', 'budget'];
  const FACILITIES = ['groceries', 'transport', 'leisure', 'smoking', 'other', 'buffer'];
  const ACCOUNT_KINDS = ['personal', 'business', 'unknown'];

  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const present = (v) => v !== undefined && v !== null;
  const isBoolean = (v) => v === true || v === false;
  const oneOf = (v, values) => typeof v === 'string' && values.indexOf(v) >= 0;
  const intIn = (v, min, max) => Number.isSafeInteger(v) && v >= min && v <= max;
  const signedCents = (v) => Number.isSafeInteger(v) && v !== 0 && Math.abs(v) <= MAX_CENTS;

  // Only at call time: the other engines may load after this file.
  function engine(name) {
    const found = globalThis[name];
    if (!found) fail(MSG.checksMissing);
    return found;
  }
  const validDate = (v) => engine('Finance').validDate(v);
  const validMonth = (v) => engine('Finance').validMonth(v);

  // ---- value rules ----------------------------------------------------------------------------

  function optText(v, max, label) {
    if (v === undefined || v === null) return '';
    if (typeof v !== 'string' || v.length > max) fail(label + E.text);
    return v;
  }

  function reqText(v, max, label) {
    if (typeof v !== 'string' || v.length > max || !v.trim()) fail(label + E.text);
    return v;
  }

  function ident(v, label, max, pattern) {
    reqText(v, max || 100, label);
    if (!(pattern || ID_RE).test(v) || RESERVED.has(v)) fail(label + E.id);
    return v;
  }
  const paymentIdent = (v, label) => ident(v, label, 250, PAYMENT_ID_RE);
  const isItemId = (v) => typeof v === 'string' && v.length >= 1 && v.length <= 100 && ID_RE.test(v) && !RESERVED.has(v);

  function cents(v, label, min) {
    if (!intIn(v, min, MAX_CENTS)) fail(label + E.amount);
    return v;
  }

  function dateOf(v, label) {
    if (!validDate(v)) fail(label + E.date);
    return v;
  }

  function dayOf(v, label) {
    if (!intIn(v, 1, 31)) fail(label + E.day);
    return v;
  }

  function timingOf(v) {
    if (v === undefined || v === null) return 'exact';
    if (!oneOf(v, TIMINGS)) fail(MSG.timing);
    return v;
  }

  function stampOf(v, label) {
    if (typeof v !== 'string' || v.length > 50 || !STAMP_RE.test(v) || !Number.isFinite(Date.parse(v))) {
      fail(label + E.stamp);
    }
    return v;
  }

  function closed(v, keys, label) {
    for (const key of Object.keys(v)) if (keys.indexOf(key) < 0) fail(label + E.closed);
  }

  // White space removed and upper-cased (for roles also hyphens), then checked again.
  function accountNumber(v, label, strip) {
    reqText(v, 100, label);
    return reqText(v.replace(strip || /\s+/g, '').toUpperCase(), 100, label);
  }

  function arrayOf(v, max, message) {
    if (!Array.isArray(v) || v.length > max) fail(message);
    return v;
  }

  // ---- event ids ------------------------------------------------------------------------------

  // The parts of an event id of the two validated sets, or null outside the grammar.
  function parseEvent(id) {
    if (typeof id !== 'string' || id.length > 300) return null;
    const p = id.split(':');
    switch (p[0]) {
      case 'income':
      case 'invoice':
        return p.length === 2 && isItemId(p[1]) ? { form: p[0], itemId: p[1], amount: true } : null;
      case 'recurring':
        return p.length === 3 && isItemId(p[1]) && validDate(p[2]) ? { form: 'recurring', itemId: p[1], amount: true } : null;
      case 'living': {
        if (p.length !== 3) return null;
        const pot = p[1], period = p[2];
        let ok;
        if (pot === 'groceries') ok = validDate(period);
        else if (pot.startsWith('custom-')) {
          const rest = pot.slice(7);
          ok = rest.length >= 1 && rest.length <= 90 && ID_RE.test(rest) && !RESERVED.has(rest) && (validDate(period) || validMonth(period));
        } else ok = MONTHLY_POTS.indexOf(pot) >= 0 && validMonth(period);
        return ok ? { form: 'living', amount: true } : null;
      }
      case 'debt':
        return p.length === 3 && isItemId(p[1]) && validMonth(p[2]) ? { form: 'debt', itemId: p[1], amount: false } : null;
      case 'manual':
        return p.length === 5 && p[1] === 'plan' && isItemId(p[2]) && validMonth(p[3]) && SEQUENCE_RE.test(p[4])
          ? { form: 'plan', itemId: p[2], amount: false } : null;
      default:
        return null;
    }
  }
  const isAmountEvent = (id) => { const e = parseEvent(id); return !!e && e.amount; };
  const isDateEvent = (id) => !!parseEvent(id);

  // ---- the four item lists --------------------------------------------------------------------

  const LISTS = Object.freeze({
    recurring: { name: 'vaste posten', item: 'De vaste post' },
    extraIncomes: { name: 'extra inkomsten', item: 'De eenmalige ontvangst' },
    debts: { name: 'schulden', item: 'De schuld' },
    invoices: { name: 'rekeningen', item: 'De rekening' },
    payments: { name: 'betalingen' },
    bankTransactions: { name: 'bankregels' },
  });

  // Each item of a list through build, with the list's size and unique-id rules.
  function eachOf(v, key, build) {
    const named = LISTS[key];
    if (!Array.isArray(v) || v.length > MAX_ITEMS) fail(MSG.listMissing(named.name));
    const ids = new Set();
    return v.map((raw) => {
      const item = build(raw, (id) => {
        if (ids.has(id)) fail(MSG.listDouble(named.name));
        ids.add(id);
      });
      return item;
    });
  }

  function sharedFields(raw, key, seen) {
    if (!isObject(raw)) fail(MSG.item(LISTS[key].item));
    const out = { id: ident(raw.id, 'Identificatie') };
    seen(out.id);
    out.name = reqText(raw.name, 300, 'Naam');
    out.notes = optText(raw.notes, 10000, 'Notitie');
    if (present(raw.priority)) {
      if (!oneOf(raw.priority, PRIORITIES)) fail(MSG.priority);
      out.priority = raw.priority;
    }
    if (present(raw.category)) out.category = optText(raw.category, 300, 'Categorie');
    if (present(raw.reference)) out.reference = optText(raw.reference, 300, 'Referentie');
    if (present(raw.startDate) && raw.startDate !== '') out.startDate = dateOf(raw.startDate, 'Begindatum');
    if (present(raw.endDate) && raw.endDate !== '') {
      out.endDate = dateOf(raw.endDate, 'Einddatum');
      if (out.startDate !== undefined && out.endDate < out.startDate) fail(MSG.endBeforeStart);
    }
    return out;
  }

  function recurringItem(raw, seen) {
    const out = sharedFields(raw, 'recurring', seen);
    out.amount = cents(raw.amount, 'Het terugkerende bedrag', 1);
    if (raw.kind !== 'income' && raw.kind !== 'expense') fail(MSG.kind);
    out.kind = raw.kind;
    if (!oneOf(raw.frequency, FREQUENCIES)) fail(MSG.frequency);
    out.frequency = raw.frequency;
    out.timing = timingOf(raw.timing);
    const weekBased = WEEK_BASED.indexOf(out.frequency) >= 0;
    if (weekBased) {
      if (!intIn(raw.weekday, 0, 6)) fail(MSG.weekday);
      out.weekday = raw.weekday;
    } else {
      out.day = dayOf(raw.day, 'De betaaldag');
    }
    if (out.timing === 'range') {
      if (weekBased) fail(MSG.range);
      out.rangeEnd = dayOf(raw.rangeEnd, 'De laatste betaaldag');
      if (out.rangeEnd < out.day) fail(MSG.range);
    }
    if (out.frequency !== 'weekly' && out.frequency !== 'monthly' && out.startDate === undefined) fail(MSG.firstDate);
    if (present(raw.estimated)) {
      if (!isBoolean(raw.estimated)) fail(MSG.estimated);
      out.estimated = raw.estimated;
    }
    if (present(raw.bankAverageCents) || present(raw.bankObservationCount)) {
      out.bankAverageCents = cents(raw.bankAverageCents, 'Het gemiddelde bankbedrag', 1);
      if (!intIn(raw.bankObservationCount, 2, 10000)) fail(MSG.observations);
      out.bankObservationCount = raw.bankObservationCount;
    }
    return out;
  }

  function extraIncomeItem(raw, seen) {
    const out = sharedFields(raw, 'extraIncomes', seen);
    out.amount = cents(raw.amount, 'Het ontvangen bedrag', 1);
    out.date = dateOf(raw.date, 'De ontvangstdatum');
    return out;
  }

  function debtItem(raw, seen) {
    const out = sharedFields(raw, 'debts', seen);
    out.balance = cents(raw.balance, 'De schuld', 0);
    out.installment = cents(raw.installment, 'Het termijnbedrag', 0);
    out.day = dayOf(raw.day, 'De betaaldag');
    out.timing = timingOf(raw.timing);
    if (present(raw.paused)) {
      if (!isBoolean(raw.paused)) fail(MSG.debtPaused);
      out.paused = raw.paused;
    }
    return out;
  }

  function invoiceItem(raw, seen) {
    const out = sharedFields(raw, 'invoices', seen);
    out.amount = cents(raw.amount, 'Het rekeningbedrag', 1);
    out.dueDate = dateOf(raw.dueDate, 'De vervaldatum');
    out.timing = timingOf(raw.timing);
    return out;
  }

  // ---- what the later steps look up -----------------------------------------------------------

  function contextOf(baseline, recurring, extraIncomes, debts, invoices) {
    const byId = (items) => new Map(items.map((item) => [item.id, item]));
    const ctx = {
      baseline,
      recurring: byId(recurring),
      extraIncomes: byId(extraIncomes),
      debts: byId(debts),
      invoices: byId(invoices),
    };
    ctx.recurringOfKind = (id, kind) => { const item = ctx.recurring.get(id); return !!item && item.kind === kind; };
    // An event of a recurring income: recurring:<id>:… whose item is an income.
    ctx.isRecurringIncome = (eventId) => eventId.startsWith('recurring:') && ctx.recurringOfKind(eventId.split(':')[1], 'income');
    return ctx;
  }

  // ---- waiting bills and overrides ------------------------------------------------------------

  function pausedInvoices(v, ctx) {
    arrayOf(v, MAX_ITEMS, MSG.paused);
    const seen = new Set();
    return v.map((raw) => {
      const id = reqText(raw, 300, 'De wachtende factuur');
      const parts = id.split(':');
      const known = (parts[0] === 'recurring' && ctx.recurringOfKind(parts[1], 'expense'))
        || (parts[0] === 'invoice' && ctx.invoices.has(parts[1]));
      if (!known || !isAmountEvent(id) || seen.has(id)) fail(MSG.pausedItem);
      seen.add(id);
      return id;
    });
  }

  function amountOverrides(v) {
    arrayOf(v, MAX_ITEMS, MSG.amountOverrides);
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.amountOverride);
      const eventId = reqText(raw.eventId, 300, 'De rekeningverwijzing');
      if (!isAmountEvent(eventId)) fail(MSG.amountOverrideEvent);
      if (seen.has(eventId)) fail(MSG.amountOverrideDouble);
      seen.add(eventId);
      return { eventId, amount: cents(raw.amount, 'Het aangepaste rekeningbedrag', 1) };
    });
  }

  function dateOverrides(v, ctx) {
    arrayOf(v, MAX_ITEMS, MSG.dateOverrides);
    const seen = new Set();
    const notBeforeBaseline = (date, label) => {
      dateOf(date, label);
      if (date < ctx.baseline) fail(MSG.beforeBaseline);
      return date;
    };
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.dateOverride);
      const eventId = reqText(raw.eventId, 300, 'De betalingsverwijzing');
      if (!isDateEvent(eventId) || seen.has(eventId)) fail(MSG.dateOverrideEvent);
      seen.add(eventId);
      const out = { eventId, date: notBeforeBaseline(raw.date, 'De geplande betaaldatum') };
      if (present(raw.partAmount)) {
        const expense = /^(recurring|living|invoice):/.test(eventId) && !ctx.isRecurringIncome(eventId);
        if (!expense) fail(MSG.partExpense);
        out.partAmount = cents(raw.partAmount, 'Het geplande deelbedrag', 1);
        if (present(raw.note)) out.note = optText(raw.note, 3000, 'Notitie bij het geplande deelbedrag');
        if (present(raw.remainderDate)) out.remainderDate = notBeforeBaseline(raw.remainderDate, 'Datum van het geplande restant');
      } else if (present(raw.note) || present(raw.remainderDate)) {
        fail(MSG.partFields);
      }
      return out;
    });
  }

  // ---- payments -------------------------------------------------------------------------------

  const PAYMENT_FIELDS = ['id', 'eventId', 'date', 'amount', 'partial', 'notes', 'sourceId', 'eventName', 'eventCategory',
    'eventTimingLabel', 'eventDate', 'eventPlannedDate', 'eventPlannedAmount', 'eventType', 'fundingPlan', 'debtId',
    'openingDebtIncluded'];
  const FUNDING_PART_FIELDS = ['name', 'sourceId', 'incomeDate', 'amount', 'kind'];

  function fundingPlan(v, payment, ctx) {
    if (!isObject(v)) fail(MSG.fundingPlan);
    closed(v, ['parts', 'unfunded'], MSG.fundingPlanLabel);
    if (v.unfunded !== 0 || !Array.isArray(v.parts) || v.parts.length < 1 || v.parts.length > 1000) fail(MSG.fundingWhole);
    let sum = 0;
    const parts = v.parts.map((raw) => {
      if (!isObject(raw)) fail(MSG.fundingPart);
      closed(raw, FUNDING_PART_FIELDS, MSG.fundingPartLabel);
      const name = reqText(raw.name, 200, 'De naam van het betaalpotje');
      const sourceId = present(raw.sourceId) ? ident(raw.sourceId, 'De inkomstenbron van het betaalpotje') : null;
      const incomeDate = dateOf(raw.incomeDate, 'De inkomensdatum bij het betaalpotje');
      if (incomeDate < ctx.baseline || incomeDate > payment.date) fail(MSG.fundingDate);
      const amount = cents(raw.amount, 'Het bedrag uit het betaalpotje', 1);
      if (!oneOf(raw.kind, FUNDING_KINDS)) fail(MSG.fundingKind);
      sum += amount;
      return { name, sourceId, incomeDate, amount, kind: raw.kind };
    });
    if (sum !== payment.amount) fail(MSG.fundingSum);
    return { parts, unfunded: 0 };
  }

  function payments(v, ctx) {
    const latest = new Map(); // event id → its latest rebuilt payment
    const byEvent = new Map();
    const repaid = new Map();
    const list = eachOf(v, 'payments', (raw, seen) => {
      if (!isObject(raw)) fail(MSG.payment);
      const f = { id: paymentIdent(raw.id, 'Betalingsidentificatie') };
      seen(f.id);
      const eventId = f.eventId = reqText(raw.eventId, 300, 'Betalingsverwijzing');
      const date = f.date = dateOf(raw.date, 'Betaaldatum');
      f.amount = cents(raw.amount, 'Het betaalde bedrag', 1);
      const earlier = latest.get(eventId);
      if (earlier && !(raw.partial === true && earlier.partial === true)) fail(MSG.paymentDouble);

      if (present(raw.partial)) {
        if (raw.partial !== true) fail(MSG.partial);
        f.partial = true;
      }
      if (present(raw.notes)) f.notes = optText(raw.notes, 10000, 'Betalingsnotitie');
      if (present(raw.sourceId)) f.sourceId = ident(raw.sourceId, 'Postverwijzing');
      if (present(raw.eventName)) f.eventName = reqText(raw.eventName, 300, 'De oorspronkelijke naam');
      if (present(raw.eventCategory)) f.eventCategory = optText(raw.eventCategory, 300, 'De oorspronkelijke categorie');
      if (present(raw.eventTimingLabel)) f.eventTimingLabel = optText(raw.eventTimingLabel, 300, 'Het oorspronkelijke betaalmoment');
      if (present(raw.eventDate)) f.eventDate = dateOf(raw.eventDate, 'De oorspronkelijke betaaldatum');
      if (present(raw.eventPlannedDate)) f.eventPlannedDate = dateOf(raw.eventPlannedDate, 'De persoonlijke geplande betaaldatum');
      if (present(raw.eventPlannedAmount)) f.eventPlannedAmount = cents(raw.eventPlannedAmount, 'Het oorspronkelijke bedrag', 1);
      if (present(raw.eventType)) {
        if (!oneOf(raw.eventType, EVENT_TYPES)) fail(MSG.eventType);
        f.eventType = raw.eventType;
      }

      if (eventId.startsWith('income:')) {
        const receiptId = eventId.slice(7);
        if (!ctx.extraIncomes.has(receiptId) || present(raw.debtId) || (f.eventType !== undefined && f.eventType !== 'income')
            || (f.sourceId !== undefined && f.sourceId !== receiptId)) fail(MSG.incomePayment);
        f.eventType = 'income';
        f.sourceId = receiptId;
      }
      const receipt = f.eventType === 'income' || ctx.isRecurringIncome(eventId);

      if (present(raw.fundingPlan)) {
        f.fundingPlan = fundingPlan(raw.fundingPlan, f, ctx);
        if (receipt) fail(MSG.fundingReceipt);
      }

      if (present(raw.debtId)) {
        const debtId = f.debtId = ident(raw.debtId, 'Schuldverwijzing');
        if (!ctx.debts.has(debtId) || (date < ctx.baseline && raw.openingDebtIncluded !== true)) fail(MSG.debtPayment);
        if (!eventId.startsWith('debt:' + debtId + ':') && !eventId.startsWith('manual:')) fail(MSG.debtReference);
        // Older repayments are already inside the balance on the baseline date.
        if (date >= ctx.baseline) repaid.set(debtId, (repaid.get(debtId) || 0) + f.amount);
      } else if (!isAmountEvent(eventId)) {
        fail(MSG.reference);
      }

      if (present(raw.openingDebtIncluded)) {
        if (raw.openingDebtIncluded !== true || f.debtId === undefined || !(date < ctx.baseline)
            || !eventId.startsWith('manual:') || f.partial) fail(MSG.history);
        f.openingDebtIncluded = true;
      }

      if (f.partial && (f.eventPlannedAmount === undefined || receipt)) fail(MSG.partialTarget);

      const out = {};
      for (const key of PAYMENT_FIELDS) if (f[key] !== undefined) out[key] = f[key];
      latest.set(eventId, out);
      if (!byEvent.has(eventId)) byEvent.set(eventId, []);
      byEvent.get(eventId).push(out);
      return out;
    });

    for (const [eventId, last] of latest) {
      if (!last.partial) continue;
      let sum = 0;
      for (const p of byEvent.get(eventId)) {
        if (!p.partial || p.eventPlannedAmount !== last.eventPlannedAmount || p.debtId !== last.debtId
            || p.eventType !== last.eventType || p.sourceId !== last.sourceId) fail(MSG.partialGroup);
        sum += p.amount;
      }
      if (sum > last.eventPlannedAmount) fail(MSG.partialGroup);
    }
    for (const [debtId, total] of repaid) {
      if (total > ctx.debts.get(debtId).balance) fail(MSG.repaid);
    }
    return list;
  }

  // ---- bank rows ------------------------------------------------------------------------------

  // The expense pots a bank row or rule may use, from BankPots.list of the input document.
  function potsOf(source, ownPots) {
    let allowed = null;
    return () => {
      if (allowed) return allowed;
      // A copy of the settings with the checked own pots; fromEntries keeps a "__proto__" key a plain key.
      const settings = Object.fromEntries(Object.entries(source.settings));
      if (ownPots === undefined) delete settings.bankExpensePots;
      else settings.bankExpensePots = ownPots;
      const view = { settings, payments: source.payments, bankTransactions: source.bankTransactions };
      allowed = new Set(engine('BankPots').list(view).map((pot) => pot.id));
      return allowed;
    };
  }

  function expensePotOf(v, allowed) {
    if (typeof v !== 'string' || !allowed().has(v)) fail(MSG.expensePot);
    return v;
  }

  function classification(v, allowed) {
    if (!isObject(v)) fail(MSG.classification);
    closed(v, ['category', 'expensePot', 'sourceId', 'origin', 'confidence', 'reason'], MSG.classificationLabel);
    const out = { category: reqText(v.category, 100, 'De bankcategorie'), expensePot: expensePotOf(v.expensePot, allowed) };
    if (present(v.sourceId)) out.sourceId = ident(v.sourceId, 'De post bij het uitgavenpotje');
    if (!oneOf(v.origin, ['automatic', 'manual', 'rule'])) fail(MSG.origin);
    out.origin = v.origin;
    if (!oneOf(v.confidence, ['high', 'medium', 'low'])) fail(MSG.confidence);
    out.confidence = v.confidence;
    out.reason = optText(v.reason, 500, 'De toelichting bij de bankherkenning');
    return out;
  }

  function bankTransactions(v, ctx, paymentsById, allowed) {
    const pairs = new Set();
    const linked = new Set();
    return eachOf(v, 'bankTransactions', (raw, seen) => {
      if (!isObject(raw)) fail(MSG.bankRow);
      const out = { id: ident(raw.id, 'Bankregelidentificatie') };
      seen(out.id);
      out.date = dateOf(raw.date, 'De bankdatum');
      if (!signedCents(raw.amount)) fail(MSG.bankAmount);
      out.amount = raw.amount;
      out.description = optText(raw.description, 4000, 'De bankomschrijving');
      out.counterparty = optText(raw.counterparty, 300, 'De tegenpartij');
      out.account = optText(raw.account, 100, 'De bankrekening');
      out.contraAccount = optText(raw.contraAccount, 100, 'De tegenrekening');
      out.reference = optText(raw.reference, 500, 'De bankreferentie');
      out.fingerprint = reqText(raw.fingerprint, 10000, 'Het bankregelkenmerk');
      if (!intIn(raw.occurrence, 1, 10000)) fail(MSG.bankOrder);
      out.occurrence = raw.occurrence;
      out.fileName = optText(raw.fileName, 300, 'De importbestandsnaam');
      if (!intIn(raw.sourceRow, 1, 1000000)) fail(MSG.bankOrder);
      out.sourceRow = raw.sourceRow;
      out.importedAt = stampOf(raw.importedAt, 'Het importmoment');
      if (present(raw.bankId)) out.bankId = reqText(raw.bankId, 300, 'Het bankkenmerk');
      if (present(raw.balance)) {
        if (!Number.isSafeInteger(raw.balance) || Math.abs(raw.balance) > MAX_CENTS) fail(MSG.bankBalance);
        out.balance = raw.balance;
      }
      if (present(raw.classification)) out.classification = classification(raw.classification, allowed);
      if (present(raw.autoLinkDisabled)) {
        if (!isBoolean(raw.autoLinkDisabled)) fail(MSG.autoLink);
        out.autoLinkDisabled = raw.autoLinkDisabled;
      }
      if (present(raw.reconciliation)) {
        const r = raw.reconciliation;
        if (!isObject(r)) fail(MSG.link);
        const link = {
          paymentId: paymentIdent(r.paymentId, 'De gekoppelde betalingsidentificatie'),
          eventId: reqText(r.eventId, 300, 'De gekoppelde betalingsverwijzing'),
        };
        if (!isBoolean(r.createdPayment)) fail(MSG.linkPayment);
        link.createdPayment = r.createdPayment;
        if (present(r.automatic)) {
          if (!isBoolean(r.automatic)) fail(MSG.linkAutomatic);
          link.automatic = r.automatic;
        }
        const payment = paymentsById.get(link.paymentId);
        if (!payment || payment.eventId !== link.eventId || payment.amount !== Math.abs(out.amount)
            || payment.date !== out.date || linked.has(link.paymentId)) fail(MSG.linkPayment);
        const receipt = payment.eventType === 'income' || ctx.isRecurringIncome(payment.eventId);
        if (receipt !== out.amount > 0) fail(MSG.linkDirection);
        linked.add(link.paymentId);
        out.reconciliation = link;
      }
      const pair = JSON.stringify([out.fingerprint, out.occurrence]);
      if (pairs.has(pair)) fail(MSG.bankDouble);
      pairs.add(pair);
      return out;
    });
  }

  // ---- settings -------------------------------------------------------------------------------

  function bankAccounts(v) {
    arrayOf(v, 1000, MSG.bankAccounts);
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.bankAccount);
      closed(raw, ['account', 'label'], 'Een bankrekening');
      const account = accountNumber(raw.account, 'Het bankrekeningnummer');
      if (seen.has(account)) fail(MSG.bankAccountDouble);
      seen.add(account);
      return { account, label: reqText(raw.label, 100, 'De naam van de bankrekening') };
    });
  }

  function bankAccountIcons(v) {
    arrayOf(v, 2000, MSG.icons);
    const icons = globalThis.BankAccountIcons;
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.icon);
      closed(raw, ['key', 'icon', 'account'], 'Een rekeningsymbool');
      if (!icons || !icons.validStorageKey(raw.key) || !icons.isKey(raw.icon)) fail(MSG.icon);
      if (seen.has(raw.key)) fail(MSG.iconDouble);
      seen.add(raw.key);
      const out = { key: raw.key, icon: raw.icon };
      if (present(raw.account)) {
        const account = accountNumber(raw.account, 'De gekoppelde rekening bij het symbool');
        if (!raw.key.startsWith('ais:') || !icons.validStorageKey('account:' + account)) fail(MSG.iconAccount);
        out.account = account;
      }
      return out;
    });
  }

  // Account kinds ({account, uid, type}) and details ({account, uid, bankLabel, bankType}).
  function accountDetails(v, typeKey, withLabel) {
    arrayOf(v, 100, MSG.accountDetails);
    const seen = new Set();
    const keys = withLabel ? ['account', 'uid', 'bankLabel', typeKey] : ['account', 'uid', typeKey];
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.accountDetail);
      closed(raw, keys, 'Een rekeninggegeven');
      const out = {};
      if (present(raw.account)) {
        out.account = accountNumber(raw.account, 'Het rekeningnummer');
        if (!IBAN_RE.test(out.account)) fail(MSG.accountNumber);
      }
      if (present(raw.uid)) out.uid = ident(raw.uid, 'De rekeningverwijzing');
      if (out.account === undefined && out.uid === undefined) fail(MSG.accountReference);
      if (withLabel && present(raw.bankLabel)) out.bankLabel = optText(raw.bankLabel, 100, 'De banknaam van de rekening');
      if (!oneOf(raw[typeKey], ACCOUNT_KINDS)) fail(MSG.accountType);
      out[typeKey] = raw[typeKey];
      const pair = JSON.stringify([out.account || null, out.uid || null]);
      if (seen.has(pair)) fail(MSG.accountDetailDouble);
      seen.add(pair);
      return out;
    });
  }

  function bankAccountRoles(v) {
    arrayOf(v, 100, MSG.roles);
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.role);
      closed(raw, ['account', 'role'], 'Een rekeningrol');
      const account = accountNumber(raw.account, 'Het rekeningnummer', /[\s-]+/g);
      if (!IBAN_RE.test(account) || seen.has(account) || (raw.role !== 'living' && raw.role !== 'general')) fail(MSG.roleInvalid);
      seen.add(account);
      return { account, role: raw.role };
    });
  }

  function syncedAtOf(v) {
    if (!intIn(v, 0, MAX_SECONDS)) fail(MSG.syncedAt);
    return v;
  }

  function bankBalanceSync(v) {
    if (!isObject(v)) fail(MSG.sync);
    closed(v, ['version', 'syncedAt', 'asOf', 'balanceCents', 'accounts', 'includedBankTransactionIds'], 'De banksaldosynchronisatie');
    if (v.version !== 1) fail(MSG.syncForm);
    const out = { version: 1, syncedAt: syncedAtOf(v.syncedAt), asOf: dateOf(v.asOf, 'De banksaldopeildatum') };
    out.balanceCents = cents(v.balanceCents, 'Het gezamenlijke banksaldo', 0);
    if (!Array.isArray(v.accounts) || v.accounts.length < 1 || v.accounts.length > 30) fail(MSG.syncForm);
    const numbers = new Set();
    let sum = 0;
    out.accounts = v.accounts.map((raw) => {
      if (!isObject(raw)) fail(MSG.syncAccount);
      closed(raw, ['uid', 'account', 'label', 'balanceCents', 'balanceType', 'referenceDate', 'syncedAt', 'accountType'],
        'Een gesynchroniseerd saldo');
      const a = { uid: ident(raw.uid, 'De rekeningverwijzing') };
      a.account = accountNumber(raw.account, 'Het gesynchroniseerde rekeningnummer');
      if (!IBAN_RE.test(a.account) || numbers.has(a.account)) fail(MSG.syncAccountInvalid);
      numbers.add(a.account);
      a.label = optText(raw.label, 100, 'De rekeningnaam');
      a.balanceCents = cents(raw.balanceCents, 'Het gesynchroniseerde saldo', 0);
      if (raw.balanceType !== 'ITAV' && raw.balanceType !== 'CLAV') fail(MSG.syncAccountInvalid);
      a.balanceType = raw.balanceType;
      a.referenceDate = present(raw.referenceDate) ? dateOf(raw.referenceDate, 'De peildatum van het banksaldo') : null;
      a.syncedAt = syncedAtOf(raw.syncedAt);
      if (!oneOf(raw.accountType, ACCOUNT_KINDS)) fail(MSG.syncAccountInvalid);
      a.accountType = raw.accountType;
      sum += a.balanceCents;
      return a;
    });
    if (sum !== out.balanceCents) fail(MSG.syncTotal);
    if (!Array.isArray(v.includedBankTransactionIds) || v.includedBankTransactionIds.length > 30000) fail(MSG.syncForm);
    const ids = new Set();
    out.includedBankTransactionIds = v.includedBankTransactionIds.map((id) => {
      ident(id, 'De banksaldo-bankregel');
      if (ids.has(id)) fail(MSG.syncRowsDouble);
      ids.add(id);
      return id;
    });
    return out;
  }

  function bankPlanExcludedIds(v) {
    arrayOf(v, 1000, MSG.excluded);
    const seen = new Set();
    for (const id of v) {
      if (typeof id !== 'string' || !PLAN_EXCLUDED_RE.test(id)) fail(MSG.excluded);
      seen.add(id);
    }
    return Array.from(seen);
  }

  function bankRecognitionRules(v, allowed) {
    arrayOf(v, 1000, MSG.rules);
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.rule);
      closed(raw, ['id', 'match', 'category', 'expensePot', 'sourceId'], 'Een bankherkenningsregel');
      const id = ident(raw.id, 'De bankherkenningsregel');
      if (seen.has(id)) fail(MSG.ruleDouble);
      seen.add(id);
      const m = raw.match;
      if (!isObject(m)) fail(MSG.match);
      closed(m, ['counterparty', 'contraAccount', 'description', 'direction', 'amount'], 'De herkenning bij een bankregel');
      const match = {};
      if (present(m.counterparty)) match.counterparty = reqText(m.counterparty, 300, 'De te herkennen tegenpartij');
      if (present(m.contraAccount)) match.contraAccount = accountNumber(m.contraAccount, 'De te herkennen tegenrekening');
      if (present(m.description)) match.description = reqText(m.description, 500, 'De te herkennen omschrijving');
      if (present(m.direction)) {
        if (m.direction !== 'in' && m.direction !== 'out') fail(MSG.matchDirection);
        match.direction = m.direction;
      }
      if (present(m.amount)) {
        if (!signedCents(m.amount)) fail(MSG.matchAmount);
        if ((m.amount > 0 && match.direction === 'out') || (m.amount < 0 && match.direction === 'in')) fail(MSG.matchSign);
        match.amount = m.amount;
      }
      if (match.counterparty === undefined && match.contraAccount === undefined && match.description === undefined) fail(MSG.matchEmpty);
      const out = { id, match, category: reqText(raw.category, 100, 'De bankcategorie'), expensePot: expensePotOf(raw.expensePot, allowed) };
      if (present(raw.sourceId)) out.sourceId = ident(raw.sourceId, 'De post bij het uitgavenpotje');
      return out;
    });
  }

  function livingFacilities(v) {
    if (!isObject(v)) fail(MSG.facilities);
    closed(v, FACILITIES, 'De voorzieningen');
    const out = {};
    for (const key of FACILITIES) {
      if (v[key] === undefined) continue;
      if (!isBoolean(v[key])) fail(MSG.facility);
      out[key] = v[key];
    }
    return out;
  }

  function customLivingPots(v) {
    arrayOf(v, 100, MSG.pots);
    const seen = new Set();
    const icons = globalThis.LivingPotIcons;
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.pot);
      closed(raw, ['id', 'name', 'period', 'amount', 'enabled', 'icon'], 'Het leefgeldpotje');
      const id = ident(raw.id, 'Het leefgeldpotje');
      if (id.length > 90 || seen.has(id)) fail(MSG.potDouble);
      seen.add(id);
      if ((raw.period !== 'weekly' && raw.period !== 'monthly') || !isBoolean(raw.enabled)) fail(MSG.potPeriod);
      const out = { id, name: reqText(raw.name, 100, 'De naam van je potje').trim(), period: raw.period };
      out.amount = cents(raw.amount, 'Je potjesbudget', 0);
      out.enabled = raw.enabled;
      if (present(raw.icon)) {
        if (!icons || !icons.isKey(raw.icon)) fail(MSG.potIcon);
        out.icon = raw.icon;
      }
      return out;
    });
  }

  function incomeCategories(v) {
    arrayOf(v, 100, MSG.incomeCategories);
    const seen = new Set();
    return v.map((raw) => {
      const text = reqText(raw, 100, 'Een inkomstencategorie').trim();
      const folded = text.toLocaleLowerCase('nl');
      if (seen.has(folded)) fail(MSG.incomeCategoryDouble);
      seen.add(folded);
      return text;
    });
  }

  function notificationReadIds(v) {
    arrayOf(v, 300, MSG.readIds);
    const seen = new Set();
    return v.map((id) => {
      if (typeof id !== 'string' || !READ_ID_RE.test(id) || seen.has(id)) fail(MSG.readIds);
      seen.add(id);
      return id;
    });
  }

  function sourceRoles(v, ctx) {
    if (!present(v)) return {};
    if (!isObject(v)) fail(MSG.sourceRoles);
    for (const key of Object.keys(v)) if (key !== 'rent' && key !== 'salary') fail(MSG.sourceRole);
    const out = {};
    for (const [role, kind] of [['rent', 'expense'], ['salary', 'income']]) {
      if (v[role] === undefined) continue;
      const id = ident(v[role], 'De bron bij de betaalplanning');
      if (!ctx.recurringOfKind(id, kind)) fail(MSG.sourceRoleItem);
      out[role] = id;
    }
    return out;
  }

  function eventOverrides(v, kind, ctx) {
    arrayOf(v, MAX_ITEMS, kind.list);
    const seen = new Set();
    return v.map((raw) => {
      if (!isObject(raw)) fail(kind.item);
      closed(raw, ['eventId', kind.key], kind.label);
      const eventId = reqText(raw.eventId, 300, kind.eventLabel);
      if (!isDateEvent(eventId) || seen.has(eventId) || !kind.accepts(eventId, ctx) || raw[kind.key] !== kind.value) fail(kind.invalid);
      seen.add(eventId);
      return { eventId, [kind.key]: kind.value };
    });
  }
  const PRIORITY_OVERRIDES = Object.freeze({
    list: MSG.priorityOverrides, item: MSG.priorityOverride, invalid: MSG.priorityOverrideInvalid,
    label: 'Een prioriteit per betaling', eventLabel: 'De betaling bij de prioriteit', key: 'priority', value: 'urgent',
    accepts: (id, ctx) => /^(recurring|invoice|debt):/.test(id) && !ctx.isRecurringIncome(id),
  });
  const FUNDING_OVERRIDES = Object.freeze({
    list: MSG.fundingOverrides, item: MSG.fundingOverride, invalid: MSG.fundingOverrideInvalid,
    label: 'Een betaalbron per betaling', eventLabel: 'De betaling bij de betaalbron', key: 'mode', value: 'available',
    accepts: () => true,
  });

  function billFundingRules(v, ctx) {
    arrayOf(v, 1000, MSG.billRules);
    const sources = new Set();
    const isIncome = (id) => ctx.recurringOfKind(id, 'income');
    return v.map((raw) => {
      if (!isObject(raw)) fail(MSG.billRule);
      const sourceId = ident(raw.sourceId, 'De rekening bij het betaalpotje');
      if (sources.has(sourceId)) fail(MSG.billRuleDouble);
      sources.add(sourceId);
      const incomeSourceId = ident(raw.incomeSourceId, 'De inkomstenbron bij het betaalpotje');
      if (!(ctx.recurringOfKind(sourceId, 'expense') || ctx.debts.has(sourceId)) || !isIncome(incomeSourceId)) fail(MSG.billRuleLink);
      const out = { sourceId, incomeSourceId };
      if (present(raw.incomeSourceIds)) {
        const ids = raw.incomeSourceIds;
        if (!Array.isArray(ids) || ids.length !== 2 || !ids.every(isItemId)) fail(MSG.billRuleTwo);
        const at = ids.indexOf(incomeSourceId);
        const other = at < 0 ? null : ids[1 - at];
        if (other === null || other === incomeSourceId || !isIncome(other)) fail(MSG.billRuleOther);
        out.incomeSourceIds = [incomeSourceId, other];
      }
      if (present(raw.startMonth)) {
        if (!validMonth(raw.startMonth) || raw.startMonth < ctx.baseline.slice(0, 7)) fail(MSG.billRuleMonth);
        out.startMonth = raw.startMonth;
      }
      if (present(raw.payOnIncome)) {
        if (!isBoolean(raw.payOnIncome)) fail(MSG.billRulePayOnIncome);
        out.payOnIncome = raw.payOnIncome;
      }
      return out;
    });
  }

  function cashSnapshot(v, ctx) {
    if (!isObject(v)) fail(MSG.cash);
    const out = { date: dateOf(v.date, 'De datum van de geldstand') };
    out.balance = cents(v.balance, 'Het beschikbare geld', 0);
    out.reservedRent = cents(v.reservedRent, 'De gereserveerde huur', 0);
    if (!validMonth(v.rentMonth)) fail(MSG.cashRentMonth);
    out.rentMonth = v.rentMonth;
    arrayOf(v.includedPaymentIds, MAX_ITEMS, MSG.cashIncluded);
    const included = new Set();
    out.includedPaymentIds = v.includedPaymentIds.map((id) => {
      paymentIdent(id, 'Betaalverwijzing bij de geldstand');
      if (included.has(id)) fail(MSG.cashIncludedDouble);
      included.add(id);
      return id;
    });
    if (present(v.reservedLiving)) out.reservedLiving = cents(v.reservedLiving, 'Het beschermde leefgeld', 0);
    let bills = 0;
    if (present(v.reservedBills)) {
      arrayOf(v.reservedBills, MAX_ITEMS, MSG.cashBills);
      const seen = new Set();
      out.reservedBills = v.reservedBills.map((raw) => {
        if (!isObject(raw)) fail(MSG.cashBill);
        const eventId = reqText(raw.eventId, 300, 'De rekeningverwijzing');
        if (!isDateEvent(eventId) || seen.has(eventId)) fail(MSG.cashBillEvent);
        if (ctx.isRecurringIncome(eventId)) fail(MSG.cashBillIncome);
        seen.add(eventId);
        const amount = cents(raw.amount, 'Het voor de rekening gereserveerde bedrag', 0);
        bills += amount;
        return { eventId, amount };
      });
    }
    const rentAndLiving = out.reservedRent + (out.reservedLiving || 0);
    if (rentAndLiving > out.balance) fail(MSG.cashRentLiving);
    if (rentAndLiving + bills > out.balance) fail(MSG.cashTotal);
    return out;
  }

  function rentReserve(v) {
    if (!isObject(v)) fail(MSG.rentReserve);
    const out = { amount: cents(v.amount, 'Het voor huur beschikbare bedrag', 0), asOf: dateOf(v.asOf, 'De datum van de huurreservering') };
    if (!validMonth(v.month)) fail(MSG.rentReserveMonth);
    out.month = v.month;
    out.nextIncomeDate = dateOf(v.nextIncomeDate, 'De eerstvolgende inkomensdatum');
    out.nextIncomeSourceId = ident(v.nextIncomeSourceId, 'De eerstvolgende inkomstenbron');
    return out;
  }

  function appliedUpdates(v) {
    arrayOf(v, 100, MSG.appliedUpdates);
    const seen = new Set();
    return v.map((id) => {
      ident(id, 'Dashboardupdate');
      if (seen.has(id)) fail(MSG.appliedUpdatesDouble);
      seen.add(id);
      return id;
    });
  }

  function enumSetting(values, message) {
    return (v) => { if (!oneOf(v, values)) fail(message); return v; };
  }
  function booleanSetting(message) {
    return (v) => { if (!isBoolean(v)) fail(message); return v; };
  }
  const budget = (v) => cents(v, 'Een budgetbedrag', 0);

  // The settings after the own bank pots, in the order of the rebuilt record. `always` fields are
  // written even when the input lacks them; the others only when the input has them (not null).
  function settingsRecord(s, ctx, ownPots, allowed) {
    const out = {};
    if (ownPots !== undefined) out.bankExpensePots = ownPots;
    const put = (key, check) => { if (present(s[key])) out[key] = check(s[key]); };
    put('bankAccounts', bankAccounts);
    put('bankAccountIcons', bankAccountIcons);
    put('bankAccountTypes', (v) => accountDetails(v, 'type', false));
    put('bankAccountMetadata', (v) => accountDetails(v, 'bankType', true));
    put('bankAccountRoles', bankAccountRoles);
    put('bankBalanceSync', bankBalanceSync);
    put('bankPlanExcludedIds', bankPlanExcludedIds);
    put('bankRecognitionRules', (v) => bankRecognitionRules(v, allowed));
    out.householdName = present(s.householdName) ? reqText(s.householdName, 80, 'De naam van je huishouden') : 'Mijn huishouden';
    out.setupComplete = s.setupComplete === true;
    put('onboardingComplete', booleanSetting(MSG.onboarding));
    put('livingFacilities', livingFacilities);
    put('customLivingPots', customLivingPots);
    put('incomeCategories', incomeCategories);
    put('notificationReadIds', notificationReadIds);
    put('groceriesWeekday', (v) => { if (!intIn(v, 0, 6)) fail(MSG.groceriesWeekday); return v; });
    out.sourceRoles = sourceRoles(s.sourceRoles, ctx);
    for (const key of ['livingBudget', 'buffer', 'extraLimit', 'openingBalance']) out[key] = present(s[key]) ? budget(s[key]) : null;
    for (const key of ['groceriesWeekly', 'tobaccoMonthly', 'smokingMonthly', 'fuelMonthly', 'otherMonthly']) put(key, budget);
    put('extraDebtPriority', enumSetting(['unarrangedFirst', 'smallestFirst', 'fullPayoffFirst'], MSG.extraDebtPriority));
    put('paymentPriorityOverrides', (v) => eventOverrides(v, PRIORITY_OVERRIDES, ctx));
    put('paymentFundingOverrides', (v) => eventOverrides(v, FUNDING_OVERRIDES, ctx));
    put('billFundingRules', (v) => billFundingRules(v, ctx));
    put('cashSnapshot', (v) => cashSnapshot(v, ctx));
    put('fuelTiming', enumSetting(['salary', 'firstWednesday'], MSG.fuelTiming));
    put('tobaccoTiming', enumSetting(['monthEnd', 'firstWednesday'], MSG.tobaccoTiming));
    put('tobaccoTimingFrom', (v) => { if (!validMonth(v)) fail(MSG.tobaccoTimingFrom); return v; });
    put('rentReserve', rentReserve);
    put('appliedUpdates', appliedUpdates);
    put('bufferAssumed', booleanSetting(MSG.bufferAssumed));
    if (!validMonth(s.planStart)) fail(MSG.planStart);
    if (s.planStart < ctx.baseline.slice(0, 7)) fail(MSG.planStartEarly);
    out.planStart = s.planStart;
    put('paymentPlanReview', (v) => {
      const review = globalThis.PaymentPlanReview;
      if (!review || typeof review.validate !== 'function') fail(MSG.reviewMissing);
      return review.validate(v);
    });
    return out;
  }

  // ---- size -----------------------------------------------------------------------------------

  // UTF-8 bytes of a text as the host receives it (a lone surrogate travels as U+FFFD).
  function utf8Length(text) {
    let bytes = text.length;
    for (let i = 0; i < text.length; i += 1) {
      const c = text.charCodeAt(i);
      if (c < 0x80) continue;
      if (c < 0x800) { bytes += 1; continue; }
      if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xdc00 && next <= 0xdfff) { bytes += 2; i += 1; continue; }
      }
      bytes += 2;
    }
    return bytes;
  }

  // A document text the page may store: one it can load again and the host will keep.
  function checkSize(text) {
    if (typeof text !== 'string' || text.length > MAX_JSON
        || (text.length * 3 > MAX_STORED_BYTES && utf8Length(text) > MAX_STORED_BYTES)) fail(MSG.tooLargeToStore);
    return text;
  }

  // ---- the version as written -----------------------------------------------------------------

  // The raw text of the last top-level member `name` of a valid JSON object text, or null. The
  // host reads the version from the text and accepts only the integer written as 1.
  function topLevelToken(text, name) {
    let i = 0;
    const n = text.length;
    const ws = () => { while (i < n && ' \t\n\r'.indexOf(text[i]) >= 0) i += 1; };
    const skipString = () => {
      const start = i;
      i += 1;
      while (i < n) {
        const c = text[i];
        if (c === '\\') i += 2;
        else if (c === '"') { i += 1; return text.slice(start, i); }
        else i += 1;
      }
      return text.slice(start, i);
    };
    const skipValue = () => {
      const start = i;
      const c = text[i];
      if (c === '"') skipString();
      else if (c === '{' || c === '[') {
        let depth = 0;
        while (i < n) {
          const d = text[i];
          if (d === '"') { skipString(); continue; }
          if (d === '{' || d === '[') depth += 1;
          else if (d === '}' || d === ']') { depth -= 1; if (depth === 0) { i += 1; break; } }
          i += 1;
        }
      } else {
        while (i < n && ',}] \t\n\r'.indexOf(text[i]) < 0) i += 1;
      }
      return text.slice(start, i);
    };
    let found = null;
    ws();
    if (text[i] !== '{') return null;
    i += 1;
    for (;;) {
      ws();
      if (text[i] !== '"') return found;
      const key = JSON.parse(skipString());
      ws();
      i += 1; // the colon
      ws();
      const token = skipValue();
      if (key === name) found = token;
      ws();
      if (text[i] !== ',') return found;
      i += 1;
    }
  }

  // ---- the document ---------------------------------------------------------------------------

  function validate(input) {
    let source = input;
    if (typeof input === 'string') {
      if (input.length > MAX_JSON) fail(MSG.tooLarge);
      try {
        source = JSON.parse(input);
      } catch (error) {
        fail(MSG.notJson);
      }
    }
    if (!isObject(source)) fail(MSG.notDocument);
    if (source.version !== 1 || (typeof input === 'string' && topLevelToken(input, 'version') !== '1')) fail(MSG.version);

    const baselineDate = dateOf(source.baselineDate, 'Peildatum');
    const s = source.settings;
    if (!isObject(s)) fail(MSG.settings);

    const ownPots = present(s.bankExpensePots) ? engine('BankPots').validateCustom(s.bankExpensePots) : undefined;
    const allowed = potsOf(source, ownPots);

    const recurring = eachOf(source.recurring, 'recurring', recurringItem);
    const extraIncomes = present(source.extraIncomes) ? eachOf(source.extraIncomes, 'extraIncomes', extraIncomeItem) : [];
    const debts = eachOf(source.debts, 'debts', debtItem);
    const invoices = eachOf(source.invoices, 'invoices', invoiceItem);
    const ctx = contextOf(baselineDate, recurring, extraIncomes, debts, invoices);

    const paused = present(source.pausedInvoices) ? pausedInvoices(source.pausedInvoices, ctx) : undefined;
    const amounts = present(source.amountOverrides) ? amountOverrides(source.amountOverrides) : undefined;
    const dates = present(source.dateOverrides) ? dateOverrides(source.dateOverrides, ctx) : undefined;

    const paid = payments(source.payments, ctx);
    const paymentsById = new Map(paid.map((p) => [p.id, p]));
    const rows = present(source.bankTransactions) ? bankTransactions(source.bankTransactions, ctx, paymentsById, allowed) : undefined;

    const settings = settingsRecord(s, ctx, ownPots, allowed);

    const stamps = {};
    for (const key of ['savedAt', 'exportedAt', 'lastBackup']) {
      if (present(source[key])) stamps[key] = stampOf(source[key], 'Het opslagmoment');
    }

    if (present(s.family)) settings.family = engine('TessarynFamily').normalize(s.family, recurring);

    const doc = { version: 1, product: 'tessaryn', baselineDate, settings, recurring, extraIncomes, debts, invoices };
    if (paused) doc.pausedInvoices = paused;
    if (amounts) doc.amountOverrides = amounts;
    if (dates) doc.dateOverrides = dates;
    doc.payments = paid;
    if (rows) doc.bankTransactions = rows;
    Object.assign(doc, stamps);

    // A document the page accepts is one it can store, load again and the host will keep.
    lastClean = { doc, text: checkSize(JSON.stringify(doc)) };
    return doc;
  }

  // ---- documents that enter from outside ------------------------------------------------------

  // A copy of a parsed value with the control characters removed from every text, and how many went.
  // Own members are defined, not assigned, so a member named __proto__ stays a member, as JSON.parse
  // made it; the walk keeps its own stack, so no nesting depth can exhaust the page's.
  function withoutControls(value) {
    let removed = 0;
    const cleanText = (text) => {
      if (!CONTROL.test(text)) return text;
      const clean = text.replace(CONTROLS, '');
      removed += text.length - clean.length;
      return clean;
    };
    const put = (target, key, v) => {
      Object.defineProperty(target, key, { value: v, writable: true, enumerable: true, configurable: true });
    };
    const copyOf = (v) => (Array.isArray(v) ? new Array(v.length) : isObject(v) ? {} : null);
    const root = { value: null };
    const stack = [[root, 'value', value]];
    while (stack.length) {
      const [target, key, v] = stack.pop();
      if (typeof v === 'string') { put(target, key, cleanText(v)); continue; }
      const copy = v !== null && typeof v === 'object' ? copyOf(v) : null;
      if (!copy) { put(target, key, v); continue; }
      put(target, key, copy);
      for (const k of Object.keys(v)) stack.push([copy, k, v[k]]);
    }
    return { value: root.value, removed };
  }

  // A restored backup, a document received from another device, or a stored text that only passes
  // once cleaned: validated after its control characters were removed. Answers the clean document
  // and the number of characters removed, which the caller tells the user.
  function validateIncoming(input) {
    let source = input;
    if (typeof input === 'string') {
      if (input.length > MAX_JSON) fail(MSG.tooLarge);
      try {
        source = JSON.parse(input);
      } catch (error) {
        fail(MSG.notJson);
      }
      if (isObject(source) && topLevelToken(input, 'version') !== '1') fail(MSG.version);
    }
    const cleaned = withoutControls(source);
    return { document: validate(cleaned.value), removed: cleaned.removed };
  }

  // The document validate answered last, with its text. Validating a clean document gives the same
  // document again, so the very object it answered, unchanged since, needs no second validation.
  let lastClean = null;

  function cleanCopy(doc) {
    if (lastClean && doc === lastClean.doc) {
      const text = JSON.stringify(doc);
      if (text === lastClean.text) return JSON.parse(text);
    }
    return validate(doc);
  }

  // ---- load, save, replace and the backup file ----------------------------------------------
  // The document lives under MAIN; BACKUP keeps the previous valid version. The record store is
  // reached at call time through the bridge's facade (or the web view's own storage without it).

  const MAIN = 'zantorilek.public.proef.v1';
  const BACKUP = MAIN + '.backup';

  const WARN = Object.freeze({
    unreadable: 'Je browser kan lokale opslag niet openen. Je kunt het dashboard gebruiken, maar bewaar wijzigingen met een back-upbestand.',
    fromBackup: 'De laatste opslag kon niet worden gelezen. De vorige geldige versie is teruggezet. Controleer je laatste wijzigingen en maak een back-up.',
    damaged: 'De opgeslagen gegevens zijn beschadigd. Je ziet nu de startgegevens; deze worden niet over je bestaande opslag geschreven. Herstel eerst een geldig back-upbestand via Gegevens.',
    readOnly: 'Alleen lezen: deze wijziging is niet opgeslagen.',
    blocked: 'Opslaan is geblokkeerd om beschadigde gegevens te bewaren. Herstel eerst een geldig back-upbestand via Gegevens.',
    notSaved: 'Niet opgeslagen: ',
    conflict: 'Een ander venster heeft nieuwere gegevens opgeslagen. Je wijzigingen zijn niet daaroverheen geschreven. Download eventueel een back-up van dit venster en herlaad deze pagina.',
    writeFailed: 'Je wijzigingen zijn nog niet opgeslagen. De opslag van de browser is niet beschikbaar of heeft geen ruimte meer. Download nu een back-up om je wijzigingen te bewaren.',
    replaceUnreadable: 'Terugzetten is niet gelukt: lokale opslag is niet beschikbaar. Bewaar het back-upbestand en probeer het in dezelfde browser opnieuw.',
    nativeOnly: 'Open de geïnstalleerde Tessaryn-app om een versleutelde back-up te maken.',
    cleaned: 'Onzichtbare stuurtekens zijn uit je administratie verwijderd. Bij je volgende wijziging wordt de opgeschoonde versie bewaard.',
  });

  const status = { warning: '', canSave: true, conflict: false, savedAt: null };
  let lastGood = null;
  let expected = null;
  let loaded = false;

  const desktop = () => globalThis.ZantDesktop || null;

  function area() {
    const d = desktop();
    if (d && d.storage) return d.storage;
    const local = globalThis.localStorage;
    if (!local) throw new Error(WARN.unreadable);
    return local;
  }

  function bridgeWritable() {
    const d = desktop();
    if (!d) return true;
    const can = d.canWrite;
    return !!(typeof can === 'function' ? can.call(d) : can);
  }

  // The clean document of a stored text, or null when the text is absent or unusable.
  function usable(text) {
    if (typeof text !== 'string') return null;
    try {
      return validate(text);
    } catch (_) {
      return null;
    }
  }

  // The clean document of a stored text that passes only without its control characters, or null.
  function usableCleaned(text) {
    if (typeof text !== 'string') return null;
    try {
      const { document, removed } = validateIncoming(text);
      return removed > 0 ? document : null;
    } catch (_) {
      return null;
    }
  }

  const sentence = (error) => (error && error.message ? String(error.message) : String(error));

  function load(makeSeed) {
    status.warning = '';
    status.canSave = true;
    status.conflict = false;
    status.savedAt = null;
    lastGood = null;
    let mainText;
    let backupText;
    try {
      const store = area();
      mainText = store.getItem(MAIN);
      backupText = store.getItem(BACKUP);
    } catch (_) {
      status.warning = WARN.unreadable;
      return validate(makeSeed());
    }
    expected = mainText === undefined ? null : mainText;
    loaded = true;
    // A stored text is never taken for damaged because of a control character: one that passes only
    // without them is used cleaned, and the user is told.
    const plainMain = usable(mainText);
    const cleanedMain = plainMain ? null : usableCleaned(mainText);
    const main = plainMain || cleanedMain;
    const backup = main ? null : usable(backupText) || usableCleaned(backupText);
    const found = main || backup;
    if (found) {
      lastGood = JSON.stringify(found);
      status.savedAt = found.savedAt || null;
      if (!main) status.warning = WARN.fromBackup;
      else if (cleanedMain) status.warning = WARN.cleaned;
      return found;
    }
    if (typeof mainText === 'string' || typeof backupText === 'string') {
      status.canSave = false;
      status.warning = WARN.damaged;
    }
    return validate(makeSeed());
  }

  // With `onlyChanged`, a document that is, stamp and all, the text last read or written is not
  // written again: a save that would change nothing but the moment is no change to store (another
  // device would otherwise receive it as one).
  function save(doc, options) {
    const onlyChanged = isObject(options) && options.onlyChanged === true;
    if (!bridgeWritable()) {
      status.warning = WARN.readOnly;
      return false;
    }
    if (!status.canSave) {
      if (!status.conflict) status.warning = WARN.blocked;
      return false;
    }
    let clean;
    let text;
    try {
      // The document as it stands is the stored text: nothing to store. (A stored text is valid;
      // one that validation would still change is written in its clean form below.)
      if (onlyChanged && loaded && expected !== null && JSON.stringify(doc) === expected) return true;
      clean = cleanCopy(doc);
      clean.savedAt = new Date(Date.now()).toISOString();
      text = checkSize(JSON.stringify(clean));
    } catch (error) {
      status.warning = WARN.notSaved + sentence(error);
      return false;
    }
    try {
      const store = area();
      const stored = store.getItem(MAIN);
      const current = stored === undefined ? null : stored;
      if (loaded && current !== expected) {
        status.canSave = false;
        status.conflict = true;
        status.warning = WARN.conflict;
        return false;
      }
      // A damaged MAIN is never copied over a good backup: the previous version is the stored
      // text only when it is valid, else the last text known to be good. The text this module
      // last wrote or read and re-serialised is known valid as it stands.
      const previousDoc = current !== null && current === lastGood ? null : usable(current);
      const previous = previousDoc ? JSON.stringify(previousDoc) : lastGood;
      if (previous !== null) {
        try {
          checkSize(previous);
        } catch (error) {
          status.warning = WARN.notSaved + sentence(error);
          return false;
        }
        store.setItem(BACKUP, previous);
      }
      store.setItem(MAIN, text);
    } catch (_) {
      status.warning = WARN.writeFailed;
      return false;
    }
    lastGood = text;
    expected = text;
    loaded = true;
    status.savedAt = clean.savedAt;
    if (doc && typeof doc === 'object') doc.savedAt = clean.savedAt;
    status.warning = '';
    return true;
  }

  function replace(doc) {
    const clean = validate(doc);
    try {
      const stored = area().getItem(MAIN);
      expected = stored === undefined ? null : stored;
    } catch (_) {
      status.warning = WARN.replaceUnreadable;
      return false;
    }
    loaded = true;
    status.canSave = true;
    status.conflict = false;
    const ok = save(clean);
    if (ok && doc && typeof doc === 'object') doc.savedAt = clean.savedAt;
    return ok;
  }

  function fits(text) {
    try {
      checkSize(text);
      return true;
    } catch (_) {
      return false;
    }
  }

  function localDay(now) {
    const pad = (n) => String(n).padStart(2, '0');
    return String(now.getFullYear()).padStart(4, '0') + '-' + pad(now.getMonth() + 1) + '-' + pad(now.getDate());
  }

  async function download(doc) {
    const clean = validate(doc);
    const now = new Date(Date.now());
    clean.exportedAt = now.toISOString();
    const d = desktop();
    if (!d || !d.isNative || typeof d.exportBackup !== 'function') throw new Error(WARN.nativeOnly);
    const name = 'Tessaryn-back-up-' + localDay(now) + '.tessaryn';
    // Indented while the restore takes that size; a large administration is written compactly, so that
    // every backup this program writes is one it can restore.
    const indented = JSON.stringify(clean, null, 2);
    return d.exportBackup(fits(indented) ? indented : checkSize(JSON.stringify(clean)), name);
  }

  const Store = Object.freeze(Object.defineProperties({
    validate, validateIncoming, checkSize, load, save, replace, download, MAX_JSON, MAX_STORED_BYTES, key: MAIN, backupKey: BACKUP,
  }, {
    warning: { get: () => status.warning, enumerable: true },
    canSave: { get: () => status.canSave, enumerable: true },
    conflict: { get: () => status.conflict, enumerable: true },
    savedAt: { get: () => status.savedAt, enumerable: true },
  }));
  globalThis.Store = Store;
})();
