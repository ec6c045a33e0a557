// Finance: the page's finance engine. Calendar, money, the month projection of the plan, living
// money, occurrence overrides, payments and the ledger's own consistency check. Every operation is
// pure over the administration document passed in; the editing operations change that document in
// place (callers hand in a working copy) and refuse by throwing the Dutch sentence for the user,
// always before anything was changed.
(function () {
  'use strict';

  const MAX_AMOUNT = 1000000000;
  const MAX_ITEMS = 10000;

  const MSG = Object.freeze({
    month: 'Ongeldige maand.',
    // overrides
    amountTarget: 'Pas alleen een losse rekening of een terugkerende post aan. Schuldtermijnen wijzig je bij de betalingsregeling.',
    amountSettled: 'Deze betaling is al geregistreerd. Maak de registratie eerst ongedaan om het bedrag te wijzigen.',
    notFound: 'Deze nog niet betaalde post is niet gevonden.',
    amountValue: 'Vul een geldig bedrag groter dan nul in.',
    amountBelowPaid: 'Het factuurbedrag mag niet lager zijn dan het al betaalde bedrag.',
    defaultBelowPaid: 'Het standaardbedrag is lager dan het al betaalde bedrag.',
    dateTarget: 'Deze geplande betaling is ongeldig.',
    dateSettled: 'Deze betaling is al geregistreerd. Maak de registratie eerst ongedaan om de planning te wijzigen.',
    partDate: 'Kies een geldige datum voor het geplande deelbedrag.',
    personalDate: 'Kies een geldige geplande betaaldatum vanaf de peildatum.',
    partOpen: 'Controleer het openstaande bedrag.',
    partNote: 'De betalingsnotitie is ongeldig.',
    partDebt: 'Voor een aflossing kun je het volledige geplande bedrag op een andere datum zetten. Een werkelijk betaald deel kun je op de bankdatum registreren.',
    partRemaining: 'Controleer het actuele openstaande bedrag.',
    partGone: 'Dit geplande deelbedrag is niet meer open.',
    funding: 'Kies een geldige betaalbron voor deze betaling.',
    priority: 'Kies een prioriteit voor een openstaande rekening of afgesproken termijn.',
    pauseArgs: 'Kies een factuur om te pauzeren of te hervatten.',
    pauseKind: 'Alleen een vaste last of losse rekening kan wachten op een factuur.',
    pauseRegistered: 'Deze factuur heeft al een betalingsregistratie.',
    // payments
    confirmOlder: 'Bevestig dat deze oudere aflossing al is verwerkt in je beginschuld.',
    paymentNotFound: 'Deze betaling is niet gevonden.',
    paymentDate: 'Kies een geldige betaaldatum.',
    baselineTerm: (baseline) => 'De schuldstand geldt vanaf ' + baseline + '. Registreer alleen nieuwe aflossingen vanaf die datum.',
    aboveDebt: 'Deze aflossing is hoger dan de openstaande schuld.',
    wholeTerm: (term) => 'Deze termijn is ' + term + '. Vink de termijn pas af wanneer het volledige bedrag is betaald.',
    partialTarget: 'Kies een geldige uitgaande betaling voor de deelbetaling.',
    alreadyPaid: 'Deze betaling is al volledig betaald.',
    partialAmount: 'Vul een geldig betaald bedrag in dat niet hoger is dan het openstaande restant.',
    restDebt: 'Controleer de actuele restschuld.',
    plannedPartChanged: 'Het geplande deelbedrag is gewijzigd. Open de betaling opnieuw.',
    planRow: 'Deze aflossing is ongeldig.',
    planPartAmount: 'Het betaalde bedrag is hoger dan het aflossingsvoorstel.',
    planUnavailable: 'Deze aflossing hoort niet bij het aflossingsplan.',
    receiptNotFound: 'Deze betalingsregistratie is niet gevonden.',
    receiptValues: 'Controleer datum, bedrag en notitie.',
    receiptLinked: 'Ontkoppel eerst de bijbehorende bankregel voordat je datum of bedrag wijzigt.',
    receiptPartsTotal: 'De deelbetalingen zijn samen hoger dan het factuurbedrag.',
    debtNotFound: 'Deze schuld is niet gevonden.',
    debtAmount: 'Vul een geldig bedrag in tot de openstaande schuld.',
    extraPriority: 'De prioriteit voor extra aflossen is ongeldig.',
    planStart: 'Ongeldige startmaand.',
    planBeforeBaseline: 'Kies een startmaand vanaf de schuldopname.',
    limits: 'De betaalruimte per maand is ongeldig.',
    limitEntry: 'De betaalruimte per maand bevat een ongeldige maand of bedrag.',
    extraLimit: 'Ongeldig maximum voor extra aflossen.',
    planMonth: 'Deze planmaand is ongeldig.',
    planPaused: 'Deze schuld is gepauzeerd. Hervat de planning bij de schuld om een aflossingsvoorstel te gebruiken.',
    planChanged: 'Het aflossingsvoorstel is gewijzigd. Sluit dit venster en open de betaling opnieuw.',
    planFutureTerm: 'Deze toekomstige eindtermijn hangt nog af van eerdere aflossingen. Registreer eerst die betalingen en open daarna de termijn opnieuw.',
    planAboveBalance: 'Dit bedrag is hoger dan de huidige restschuld. Open het bijgewerkte plan.',
    planPayoffChanged: 'Deze volledige aflossing hangt nog af van eerdere betalingen. Registreer die eerst en open daarna het bijgewerkte voorstel.',
  });

  // Messages of the quick validation, in the order the checks run.
  const V = Object.freeze({
    notDocument: 'Dit bestand bevat geen dashboardgegevens.',
    version: 'Deze bestandsversie wordt niet ondersteund.',
    baseline: 'Ongeldige peildatum.',
    list: (key) => 'Ongeldige lijst: ' + key + '.',
    extraList: 'Ongeldige lijst: extra inkomsten.',
    identity: 'Een regel bevat een ongeldige of dubbele identificatie.',
    name: 'Een naam ontbreekt of is te lang.',
    category: 'Een categorie is ongeldig.',
    reference: 'Een referentie is ongeldig.',
    priority: 'Een betalingsprioriteit is ongeldig.',
    notes: 'Een notitie is ongeldig.',
    startDate: 'Ongeldige begindatum.',
    endDate: 'Ongeldige einddatum.',
    recurring: 'Een terugkerend bedrag is ongeldig.',
    day: 'Een betaaldag is ongeldig.',
    weekday: 'Een weekdag is ongeldig.',
    firstDate: 'Kies een eerste ontvangstdatum of betaaldatum voor deze herhaling.',
    range: 'Een betaalperiode is ongeldig.',
    debt: 'Een schuld of termijnbedrag is ongeldig.',
    debtPaused: 'De pauzestatus van een schuld is ongeldig.',
    invoice: 'Een rekening is ongeldig.',
    extraIncome: 'Een eenmalige ontvangst is ongeldig.',
    amountOverrides: 'De aangepaste rekeningbedragen zijn ongeldig.',
    amountOverride: 'Een aangepast rekeningbedrag is ongeldig of dubbel opgenomen.',
    dateOverrides: 'De aangepaste betaaldatums zijn ongeldig.',
    dateOverride: 'Een aangepaste betaaldatum is ongeldig of dubbel opgenomen.',
    payment: 'Een betaling is ongeldig of dubbel opgenomen.',
    partial: 'Een deelbetaling is ongeldig.',
    incomePayment: 'Een eenmalige ontvangst hoort niet bij een geldige inkomstenpost.',
    plannedDate: 'Een oorspronkelijke geplande datum is ongeldig.',
    eventType: 'Een betalingssoort is ongeldig.',
    debtPayment: 'Een aflossing hoort niet bij een geldige schuld of peildatum.',
    debtReference: 'Een aflossingsbetaling heeft een ongeldige verwijzing.',
    reference2: 'Een betaling heeft een ongeldige verwijzing.',
    history: 'Een historische aflossing is ongeldig.',
    parts: 'De deelbetalingen zijn samen hoger dan het factuurbedrag of horen niet bij dezelfde factuur.',
    repaid: 'De aflossingen zijn hoger dan de ingevoerde schuld.',
    settings: 'De instellingen ontbreken.',
    budget: 'Een budgetinstelling is ongeldig.',
    pots: 'Je eigen leefgeldpotjes zijn ongeldig.',
    pot: 'Een eigen leefgeldpotje is ongeldig of dubbel opgenomen.',
    potIcon: 'Het symbool van een leefgeldpotje is ongeldig.',
    incomeCategories: 'Je inkomstencategorieën zijn ongeldig.',
    readIds: 'De gelezen meldingen zijn ongeldig.',
    onboarding: 'De inrichtingsstatus is ongeldig.',
    facilities: 'De gekozen voorzieningen zijn ongeldig.',
    fuelTiming: 'Het betaalmoment voor vervoer is ongeldig.',
    tobaccoTiming: 'Het betaalmoment voor vrije tijd is ongeldig.',
    tobaccoFrom: 'De eerste maand voor het betaalmoment van vrije tijd is ongeldig.',
    extraPriority: 'De prioriteit voor extra aflossen is ongeldig.',
    slots: 'De extra betaalmomenten zijn ongeldig.',
    slotMonth: 'De extra betaalmomenten bevatten een ongeldige maand of lijst.',
    slot: 'Een extra betaalmoment bevat een ongeldige datum, bedrag of inkomstenbron.',
    planStart: 'De startmaand van het plan is ongeldig of ligt vóór de peildatum.',
    rentReserve: 'De huurreservering is ongeldig.',
    reservedLiving: 'Het beschermde leefgeld of de totale reserveringen zijn ongeldig.',
    roles: 'De rekeningrollen zijn ongeldig.',
    role: 'Een rekeningrol is ongeldig of dubbel opgenomen.',
    fundingOverrides: 'De betaalbronnen per betaling zijn ongeldig.',
    fundingOverride: 'Een betaalbron per betaling is ongeldig of dubbel opgenomen.',
    priorityOverrides: 'De prioriteiten per betaling zijn ongeldig.',
    priorityOverride: 'Een prioriteit per betaling is ongeldig of dubbel opgenomen.',
    appliedUpdates: 'De lijst met dashboardupdates is ongeldig.',
  });
  const MAX_ERRORS = 20;

  const FREQUENCIES = Object.freeze(['weekly', 'biweekly', 'fourweekly', 'monthly', 'quarterly', 'semiannual', 'yearly']);
  const WEEK_INTERVAL = Object.freeze({ weekly: 7, biweekly: 14, fourweekly: 28 });
  const MONTH_STEP = Object.freeze({ monthly: 1, quarterly: 3, semiannual: 6, yearly: 12 });
  const WEEKDAYS = Object.freeze(['zondag', 'maandag', 'dinsdag', 'woensdag', 'donderdag', 'vrijdag', 'zaterdag']);
  const PRIORITIES = Object.freeze(['automatic', 'urgent', 'high', 'normal', 'low']);
  const EVENT_TYPES = Object.freeze(['income', 'expense', 'debt', 'invoice', 'living']);
  const MONTHLY_POTS = Object.freeze(['fuel', 'tobacco', 'smoking', 'other', 'budget']);
  const RESERVED = new Set(['__proto__', 'prototype', 'constructor']);
  const ID_RE = /^[A-Za-z0-9_-]{1,100}$/;
  const POT_ID_RE = /^[A-Za-z0-9_-]{1,90}$/;
  const PLAN_NOTE = 'Geregistreerd vanuit het aflossingsplan; dit voert geen bankbetaling uit.';
  const LIVING_NOTE = 'Begrote uitgave voor levensonderhoud; apart van vaste lasten en aflossingen.';

  const collator = new Intl.Collator();
  const compareText = (a, b) => collator.compare(String(a == null ? '' : a), String(b == null ? '' : b));
  const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);

  // ---- calendar -------------------------------------------------------------------------------

  const pad = (n, width) => String(n).padStart(width, '0');

  // The calendar day at 12:00 local time, so a daylight-saving change never moves a day.
  function noon(y, m, d) {
    const t = new Date(2000, 0, 1, 12, 0, 0, 0);
    t.setFullYear(y, m - 1, d);
    return t;
  }

  function dateString(value) {
    return pad(value.getFullYear(), 4) + '-' + pad(value.getMonth() + 1, 2) + '-' + pad(value.getDate(), 2);
  }

  function today() {
    return dateString(new Date());
  }

  const MONTH_RE = /^(\d{4})-(0[1-9]|1[0-2])$/;

  const leapYear = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
  const monthLength = (y, m) => (m === 2 ? (leapYear(y) ? 29 : 28) : m === 4 || m === 6 || m === 9 || m === 11 ? 30 : 31);

  // Same answer as building the local date at 12:00 and formatting it back, without a Date:
  // this runs for every payment of every projected month.
  // Character codes instead of a regular expression: no match array for every payment.
  const digitAt = (s, i) => { const c = s.charCodeAt(i) - 48; return c >= 0 && c <= 9 ? c : -100000; };
  function validDate(value) {
    if (typeof value !== 'string' || value.length !== 10 || value.charCodeAt(4) !== 45 || value.charCodeAt(7) !== 45) return false;
    const year = digitAt(value, 0) * 1000 + digitAt(value, 1) * 100 + digitAt(value, 2) * 10 + digitAt(value, 3);
    const month = digitAt(value, 5) * 10 + digitAt(value, 6);
    const day = digitAt(value, 8) * 10 + digitAt(value, 9);
    return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month);
  }

  function validMonth(value) {
    return typeof value === 'string' && MONTH_RE.test(value);
  }

  const partsOf = (date) => [+date.slice(0, 4), +date.slice(5, 7), +date.slice(8, 10)];
  const toNoon = (date) => { const [y, m, d] = partsOf(date); return noon(y, m, d); };

  function addDays(date, days) {
    const t = toNoon(date);
    t.setDate(t.getDate() + days);
    return dateString(t);
  }

  // Whole days since 1970-01-01, counted in UTC so that week cadences ignore the time zone.
  function dayOrdinal(date) {
    const [year, m, d] = partsOf(date);
    const y = m <= 2 ? year - 1 : year;
    const era = Math.floor(y / 400);
    const yoe = y - era * 400;
    const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
    const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }

  // 1970-01-01 was a Thursday; the weekday of a calendar day does not depend on the time zone.
  const weekdayOf = (date) => (((dayOrdinal(date) + 4) % 7) + 7) % 7;

  const monthIndex = (month) => (+month.slice(0, 4)) * 12 + (+month.slice(5, 7)) - 1;

  function shiftMonth(month, offset) {
    if (!validMonth(month) || !Number.isInteger(offset)) throw new Error(MSG.month);
    const index = monthIndex(month) + offset;
    const result = pad(Math.floor(index / 12), 4) + '-' + pad((index % 12 + 12) % 12 + 1, 2);
    if (!validMonth(result)) throw new Error(MSG.month);
    return result;
  }

  function daysInMonth(month) {
    return monthLength(+month.slice(0, 4), +month.slice(5, 7));
  }

  function dueDate(month, day) {
    let d = Math.trunc(Number(day));
    if (!Number.isFinite(d) || d < 1) d = 1;
    d = Math.min(d, daysInMonth(month));
    return month + '-' + pad(d, 2);
  }

  const lastDayOf = (month) => month + '-' + pad(daysInMonth(month), 2);

  // ---- money ----------------------------------------------------------------------------------

  function validAmount(value, allowZero) {
    return Number.isSafeInteger(value) && value >= (allowZero ? 0 : 1) && value <= MAX_AMOUNT;
  }

  const cents = validAmount;

  // Euros and at most two decimals as text to cents, without going through a float.
  function textToCents(whole, decimals) {
    if (whole.length > 12) return null;
    const value = Number(whole) * 100 + Number((decimals + '00').slice(0, 2));
    return validAmount(value, true) ? value : null;
  }

  function numberToCents(value) {
    if (!Number.isFinite(value) || value < 0) return null;
    let result;
    const text = String(value);
    const m = /^(\d+)(?:\.(\d+))?$/.exec(text);
    if (m && m[1].length <= 12) {
      // Round the decimal text half up on the third decimal: 1.005 is 101 cents, as written.
      const decimals = (m[2] || '') + '000';
      result = Number(m[1]) * 100 + Number(decimals.slice(0, 2)) + (Number(decimals[2]) >= 5 ? 1 : 0);
    } else {
      result = Math.round(value * 100);
    }
    return validAmount(result, true) ? result : null;
  }

  function parseAmount(input) {
    if (typeof input === 'number') return numberToCents(input);
    const text = String(input == null ? '' : input).trim().replace(/[\s€]/gu, '');
    if (!text || !/^[0-9.,]+$/.test(text)) return null;
    if (text.includes(',')) {
      if (!/^\d{1,3}(\.\d{3})*,\d{1,2}$/.test(text) && !/^\d+,\d{1,2}$/.test(text)) return null;
      const [whole, decimals] = text.replace(/\./g, '').split(',');
      return textToCents(whole, decimals);
    }
    const m = /^(\d+)(?:\.(\d{1,2}))?$/.exec(text);
    if (!m) return null;
    return textToCents(m[1], m[2] || '');
  }

  function money(value) {
    let n = Math.round(Number(value));
    if (!Number.isFinite(n)) n = 0;
    const negative = n < 0;
    const abs = Math.abs(n);
    const euros = String(Math.floor(abs / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
    return '€\u00a0' + (negative ? '-' : '') + euros + ',' + pad(abs % 100, 2);
  }

  function clone(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  }

  function seed() {
    const now = today();
    return {
      version: 1,
      product: 'tessaryn',
      baselineDate: now,
      recurring: [],
      extraIncomes: [],
      debts: [],
      invoices: [],
      pausedInvoices: [],
      payments: [],
      bankTransactions: [],
      settings: {
        householdName: 'Mijn huishouden',
        setupComplete: false,
        onboardingComplete: false,
        livingBudget: null,
        buffer: null,
        groceriesWeekly: null,
        tobaccoMonthly: null,
        smokingMonthly: 0,
        fuelMonthly: null,
        otherMonthly: null,
        extraLimit: null,
        openingBalance: null,
        planStart: now.slice(0, 7),
        extraDebtPriority: 'fullPayoffFirst',
        groceriesWeekday: 1,
        sourceRoles: {},
      },
    };
  }

  function sourceRole(doc, role) {
    const roles = doc && isObject(doc.settings) && isObject(doc.settings.sourceRoles) ? doc.settings.sourceRoles : null;
    if (!roles || (role !== 'rent' && role !== 'salary') || !hasOwn(roles, role)) return null;
    const id = roles[role];
    if (typeof id !== 'string') return null;
    const kind = role === 'rent' ? 'expense' : 'income';
    const item = list(doc.recurring).find((r) => r && r.id === id);
    return item && item.kind === kind ? id : null;
  }

  // ---- recurrence -----------------------------------------------------------------------------

  const weekBasedFrequency = (f) => hasOwn(WEEK_INTERVAL, f);

  function active(item, date) {
    return (!item.startDate || item.startDate <= date) && (!item.endDate || item.endDate >= date);
  }

  function recurringDates(item, month) {
    if (!item || !validMonth(month)) return [];
    const frequency = item.frequency;
    if (typeof frequency !== 'string') return [];
    if (hasOwn(WEEK_INTERVAL, frequency)) {
      const interval = WEEK_INTERVAL[frequency];
      const weekday = item.weekday;
      if (!Number.isInteger(weekday) || weekday < 0 || weekday > 6) return [];
      const hasStart = validDate(item.startDate);
      if (interval > 7 && !hasStart) return [];
      const anchor = hasStart ? item.startDate : month + '-01';
      const first = dayOrdinal(anchor) + ((weekday - weekdayOf(anchor) + 7) % 7);
      const out = [];
      const days = daysInMonth(month);
      const offset = (weekday - weekdayOf(month + '-01') + 7) % 7;
      for (let d = 1 + offset; d <= days; d += 7) {
        const date = month + '-' + pad(d, 2);
        if (interval !== 7) {
          const ord = dayOrdinal(date);
          if (ord < first || (ord - first) % interval !== 0) continue;
        }
        if (active(item, date)) out.push(date);
      }
      return out;
    }
    if (hasOwn(MONTH_STEP, frequency)) {
      const step = MONTH_STEP[frequency];
      if (step > 1) {
        if (!validDate(item.startDate)) return [];
        const count = monthIndex(month) - monthIndex(item.startDate.slice(0, 7));
        if (count < 0 || count % step !== 0) return [];
      }
      const date = dueDate(month, item.day);
      return active(item, date) ? [date] : [];
    }
    return [];
  }

  function timingLabel(item) {
    const it = item || {};
    const weekday = WEEKDAYS[it.weekday] || '';
    const day = it.day;
    const word = it.timing === 'before' ? 'vóór ' : it.timing === 'around' ? 'rond ' : '';
    switch (it.frequency) {
      case 'weekly': return 'Iedere ' + weekday;
      case 'biweekly': return 'Iedere 2 weken · ' + weekday;
      case 'fourweekly': return 'Iedere 4 weken · ' + weekday;
      case 'quarterly': return 'Iedere 3 maanden · ' + word + 'dag ' + day;
      case 'semiannual': return 'Ieder halfjaar · ' + word + 'dag ' + day;
      case 'yearly': return 'Ieder jaar · ' + word + 'dag ' + day;
      default: break;
    }
    if (it.timing === 'range') return 'Tussen de ' + day + 'e en ' + (it.rangeEnd == null ? day : it.rangeEnd) + 'e';
    if (it.timing === 'before') return 'Vóór de ' + day + 'e';
    if (it.timing === 'around') return 'Rond de ' + day + 'e';
    return 'Iedere ' + day + 'e';
  }

  // ---- event ids ------------------------------------------------------------------------------

  const isItemId = (v) => typeof v === 'string' && ID_RE.test(v) && !RESERVED.has(v);
  const isPotId = (v) => typeof v === 'string' && POT_ID_RE.test(v) && !RESERVED.has(v);

  // Reads an event id into its parts; null for anything outside the grammar.
  function parseEventId(id) {
    if (typeof id !== 'string' || id.length > 300) return null;
    if (id.startsWith('income:')) {
      const itemId = id.slice(7);
      return isItemId(itemId) ? { form: 'income', itemId } : null;
    }
    if (id.startsWith('invoice:')) {
      const itemId = id.slice(8);
      return isItemId(itemId) ? { form: 'invoice', itemId } : null;
    }
    if (id.startsWith('recurring:')) {
      const date = id.slice(-10);
      const itemId = id.slice(10, -11);
      if (id.charAt(id.length - 11) !== ':' || !isItemId(itemId) || !validDate(date)) return null;
      return { form: 'recurring', itemId, date, month: date.slice(0, 7) };
    }
    const parts = id.split(':');
    if (parts[0] === 'living' && parts.length === 3) {
      const [, pot, period] = parts;
      if (pot === 'groceries') return validDate(period) ? { form: 'living', pot, date: period, month: period.slice(0, 7) } : null;
      if (pot.startsWith('custom-') && isPotId(pot.slice(7))) {
        if (validDate(period)) return { form: 'living', pot, date: period, month: period.slice(0, 7) };
        if (validMonth(period)) return { form: 'living', pot, month: period };
        return null;
      }
      if (MONTHLY_POTS.includes(pot) && validMonth(period)) return { form: 'living', pot, month: period };
      return null;
    }
    if (parts[0] === 'debt' && parts.length === 3) {
      return isItemId(parts[1]) && validMonth(parts[2]) ? { form: 'debt', debtId: parts[1], month: parts[2] } : null;
    }
    if (parts[0] === 'manual' && parts[1] === 'plan' && parts.length === 5) {
      if (!isItemId(parts[2]) || !validMonth(parts[3]) || !/^[1-9]\d*$/.test(parts[4])) return null;
      return { form: 'plan', debtId: parts[2], month: parts[3], seq: Number(parts[4]) };
    }
    return null;
  }

  const AMOUNT_FORMS = new Set(['income', 'invoice', 'recurring', 'living']);
  const takesAmountOverride = (id) => { const p = parseEventId(id); return !!p && AMOUNT_FORMS.has(p.form); };
  const takesDateOverride = (id) => !!parseEventId(id);
  const stripPlanned = (id) => (typeof id === 'string' && id.startsWith('planned:') ? id.slice(8) : id);

  // The logical month inside an occurrence id: the month after the item id of recurring: and
  // living: ids and after the debt id of debt: and manual:plan: ids (with an optional proposal
  // number); null when the id carries none. Every page that groups occurrences by month uses this
  // one rule, so a term paid early still counts in its own month.
  function eventIdMonth(id) {
    if (typeof id !== 'string') return null;
    id = stripPlanned(id);
    if (id.startsWith('recurring:')) {
      const date = recurringIdDate(id);
      return date ? date.slice(0, 7) : null;
    }
    const parts = id.split(':');
    if (parts[0] === 'living' && parts.length === 3) {
      const month = parts[2].slice(0, 7);
      return validMonth(month) && (parts[2].length === 7 || validDate(parts[2])) ? month : null;
    }
    if (parts[0] === 'debt' && parts.length === 3) return validMonth(parts[2]) ? parts[2] : null;
    if (parts[0] === 'manual' && parts[1] === 'plan' && (parts.length === 4 || (parts.length === 5 && /^\d+$/.test(parts[4])))) {
      return validMonth(parts[3]) ? parts[3] : null;
    }
    return null;
  }

  // The month inside a repayment's own id (debt: or manual:plan:), else null.
  const repaymentIdMonth = (id) => (typeof id === 'string' && /^(?:debt|manual):/.test(id) ? eventIdMonth(id) : null);

  // Date at the end of a recurring: id, else null.
  function recurringIdDate(id) {
    const date = id.slice(-10);
    return id.charAt(id.length - 11) === ':' && validDate(date) ? date : null;
  }

  // ---- per-call index of the document ---------------------------------------------------------

  // Built once per query so that lookups by event id, debt or item stay cheap; never kept
  // between calls, because the editing operations change the document in place. Inside
  // withSharedIndex the queries of one pipeline run reuse one index per document object: the
  // engines there only read their documents (or work on fresh copies), and every editing
  // operation runs outside the sharing and drops the entry of the document it changed. A shared
  // index also keeps each month it projected: the forecast, the plans and the payment rows of
  // one run ask for the same months again and again. The pipeline only rewrites the plan's
  // transient settings during a run, which no month projection reads.
  let shared = null;
  // The indexes built last in the shared run: a document made from one of their documents by
  // appending repayments (the payoff planner's next step) grows that index instead of building
  // its own.
  let lastBuilt = [];
  const CANDIDATES = 3;

  function withSharedIndex(fn) {
    if (shared) return fn();
    shared = new WeakMap();
    try { return fn(); } finally { shared = null; lastBuilt = []; }
  }

  // Whether a shared run is active (so remember keeps what it is given).
  const isSharing = () => shared !== null;

  // Inside a shared run: the document a document's index grew from (grownIndex) and the
  // repayments it added, or null.
  function grownFrom(doc) {
    if (!shared || doc === null || typeof doc !== 'object') return null;
    const ix = indexOf(doc);
    return ix.parent ? { doc: ix.parent.doc, added: ix.added.slice() } : null;
  }

  // A value derived from a document once per shared index, where the document stands still;
  // outside one it is built afresh. For callers that never change what they get.
  function remember(doc, key, build) {
    if (!shared || doc === null || typeof doc !== 'object') return build();
    const ix = indexOf(doc);
    if (!ix.remembered) ix.remembered = new Map();
    if (!ix.remembered.has(key)) ix.remembered.set(key, build());
    return ix.remembered.get(key);
  }

  function editing(fn) {
    return function (doc) {
      const saved = shared;
      shared = null;
      try { return fn.apply(null, arguments); } finally {
        shared = saved;
        if (saved && doc !== null && typeof doc === 'object') {
          saved.delete(doc);
          lastBuilt = lastBuilt.filter((ix) => ix.doc !== doc);
        }
      }
    };
  }

  function indexOf(doc) {
    if (shared) {
      let ix = shared.get(doc);
      if (!ix) {
        for (const parent of lastBuilt) if ((ix = grownIndex(parent, doc))) break;
        if (!ix) ix = buildIndex(doc);
        ix.monthMemo = new Map();
        shared.set(doc, ix);
        lastBuilt = [ix].concat(lastBuilt.slice(0, CANDIDATES - 1));
      }
      return ix;
    }
    return buildIndex(doc);
  }

  // A map of payment buckets made of a root map and the buckets replaced since, so that an index
  // that grows by a few payments never copies the buckets of every other event.
  function layeredMap(root, own) {
    return {
      root,
      own,
      get: (key) => (own.has(key) ? own.get(key) : root.get(key)),
      has: (key) => own.has(key) || root.has(key),
      * keys() {
        yield* root.keys();
        for (const key of own.keys()) if (!root.has(key)) yield key;
      },
    };
  }

  // A registered or simulated repayment of a known debt: the only kind of payment whose effect
  // on the month projections grownIndex can follow.
  function debtRepayment(ix, p) {
    if (!isObject(p) || typeof p.eventId !== 'string' || typeof p.debtId !== 'string' || !ix.debts.has(p.debtId)) return false;
    if (p.eventType != null && p.eventType !== 'debt') return false;
    if (p.eventId.startsWith('debt:')) return p.eventId.startsWith('debt:' + p.debtId + ':') && validMonth(p.eventId.slice(-7));
    return p.eventId.startsWith('manual:');
  }

  // The index of a document that equals the parent index's document except for repayments
  // appended to its payments (every other field the very same value), or null. Lookups by event
  // and debt take the new payments in; the month projections follow lazily (inheritedMonth).
  function grownIndex(parent, doc) {
    const base = parent.doc;
    if (!isObject(doc) || !isObject(base) || doc === base || !Array.isArray(doc.payments) || !Array.isArray(base.payments)) return null;
    const keys = Object.keys(doc);
    if (keys.length !== Object.keys(base).length) return null;
    for (const key of keys) if (key !== 'payments' && (!hasOwn(base, key) || doc[key] !== base[key])) return null;
    const before = base.payments;
    const after = doc.payments;
    if (parent.payments !== before || before.length !== parent.paymentCount || after.length <= before.length) return null;
    for (let i = 0; i < before.length; i += 1) if (after[i] !== before[i]) return null;
    const added = after.slice(before.length);
    if (!added.every((p) => debtRepayment(parent, p))) return null;

    const root = parent.byEvent.root || parent.byEvent;
    const own = new Map(parent.byEvent.own || []);
    const byDebt = new Map(parent.byDebt);
    const repaidSums = new Map(parent.repaidSums || []);
    const manual = [];
    const partials = [];
    for (const p of added) {
      const bucket = own.has(p.eventId) ? own.get(p.eventId) : root.get(p.eventId);
      own.set(p.eventId, bucket ? bucket.concat([p]) : [p]);
      byDebt.set(p.debtId, (byDebt.get(p.debtId) || []).concat([p]));
      repaidSums.delete(p.debtId);
      if (p.eventId.startsWith('manual:')) manual.push(p);
      if (p.partial === true) partials.push(p);
    }
    const ix = Object.assign({}, parent, {
      doc,
      payments: after,
      paymentCount: after.length,
      byEvent: layeredMap(root, own),
      byDebt,
      manual: manual.length ? parent.manual.concat(manual) : parent.manual,
      partials: partials.length ? parent.partials.concat(partials) : parent.partials,
      balances: new Map(),
      repaidSums,
      parent,
      added,
      addedDebts: new Set(added.map((p) => p.debtId)),
    });
    // Only the newest step looks back: an older index keeps no chain of every earlier one alive.
    parent.parent = null;
    for (const key of ['monthGroups', 'termIds', 'termCache', 'repayments', 'planMemo', 'remembered', 'monthsLent']) delete ix[key];
    if (parent.monthGroups) {
      const groups = { living: parent.monthGroups.living, manual: new Map(parent.monthGroups.manual), partials: new Map(parent.monthGroups.partials) };
      for (const p of manual) { const m = debtPaymentMonth(p); groups.manual.set(m, (groups.manual.get(m) || []).concat([p])); }
      for (const p of partials) { const m = partialMonth(p); groups.partials.set(m, (groups.partials.get(m) || []).concat([p])); }
      ix.monthGroups = groups;
    }
    return ix;
  }

  function buildIndex(doc) {
    const settings = isObject(doc.settings) ? doc.settings : {};
    const payments = list(doc.payments);
    const byEvent = new Map();
    const byDebt = new Map();
    const recurringByItem = new Map();
    const living = [];
    const manual = [];
    const partials = [];
    for (const p of payments) {
      if (!p || typeof p.eventId !== 'string') continue;
      push(byEvent, p.eventId, p);
      if (p.debtId != null) push(byDebt, p.debtId, p);
      if (p.eventId.startsWith('recurring:') && recurringIdDate(p.eventId)) push(recurringByItem, p.eventId.slice(10, -11), p);
      else if (p.eventId.startsWith('living:')) living.push(p);
      if (p.debtId != null && p.eventId.startsWith('manual:')) manual.push(p);
      if (p.partial === true && p.eventType !== 'income') partials.push(p);
    }
    const firstById = (items) => {
      const map = new Map();
      for (const item of list(items)) if (item && typeof item.id === 'string' && !map.has(item.id)) map.set(item.id, item);
      return map;
    };
    const firstByEvent = (entries) => {
      const map = new Map();
      for (const e of list(entries)) if (e && typeof e.eventId === 'string' && !map.has(e.eventId)) map.set(e.eventId, e);
      return map;
    };
    const fundingAvailable = new Set();
    for (const e of list(settings.paymentFundingOverrides)) if (e && e.mode === 'available') fundingAvailable.add(e.eventId);
    const urgent = new Set();
    for (const e of list(settings.paymentPriorityOverrides)) if (e && e.priority === 'urgent') urgent.add(e.eventId);
    return {
      doc,
      settings,
      baseline: doc.baselineDate,
      payments,
      paymentCount: payments.length,
      byEvent,
      byDebt,
      recurringByItem,
      living,
      manual,
      partials,
      recurring: firstById(doc.recurring),
      debts: firstById(doc.debts),
      invoices: firstById(doc.invoices),
      incomes: firstById(doc.extraIncomes),
      amountOverrides: firstByEvent(doc.amountOverrides),
      dateOverrides: firstByEvent(doc.dateOverrides),
      fundingAvailable,
      urgent,
      paused: new Set(list(doc.pausedInvoices)),
      rentId: sourceRole(doc, 'rent'),
      balances: new Map(),
    };
  }

  function push(map, key, value) {
    const bucket = map.get(key);
    if (bucket) bucket.push(value); else map.set(key, [value]);
  }

  // The registrations of an occurrence, shared and never changed by any reader (an occurrence
  // without one gets the one empty list).
  const NO_RECEIPTS = Object.freeze([]);
  const receiptsOf = (ix, id) => ix.byEvent.get(id) || NO_RECEIPTS;

  // Registrations of a recurring item whose own occurrence falls in a month, in payment order;
  // grouped once per index, because every projected month asks for every item.
  function recurringReceiptsIn(ix, itemId, month) {
    if (!ix.recurringByMonth) {
      const map = new Map();
      for (const [item, payments] of ix.recurringByItem) {
        for (const p of payments) {
          const own = validDate(p.eventDate) ? p.eventDate : recurringIdDate(p.eventId);
          if (own) push(map, item + '\u0000' + own.slice(0, 7), p);
        }
      }
      ix.recurringByMonth = map;
    }
    return ix.recurringByMonth.get(itemId + '\u0000' + month) || [];
  }

  function debtBalance(ix, debtId, date) {
    const key = debtId + '\u0000' + (date || '');
    if (ix.balances.has(key)) return ix.balances.get(key);
    const debt = ix.debts.get(debtId);
    let result = 0;
    if (debt) {
      const sums = repaidBefore(ix, debt);
      if (sums) {
        let n = sums.dates.length;
        if (date) {
          let lo = 0;
          while (lo < n) { const mid = (lo + n) >> 1; if (sums.dates[mid] < date) lo = mid + 1; else n = mid; }
        }
        result = Math.max(0, sums.balance - sums.totals[n]);
      } else {
        let left = Number(debt.balance) || 0;
        for (const p of ix.byDebt.get(debtId) || []) {
          if (typeof p.date !== 'string' || p.date < ix.baseline) continue;
          if (date && p.date >= date) continue;
          left -= Number(p.amount) || 0;
        }
        result = Math.max(0, left);
      }
    }
    ix.balances.set(key, result);
    return result;
  }

  // The repayments of a debt from the baseline on, by date with running totals, so that every
  // month's balance is a search instead of a pass over all its payments. Only for whole cents
  // that stay exact in any order; anything else keeps the pass in payment order.
  function repaidBefore(ix, debt) {
    if (!ix.repaidSums) ix.repaidSums = new Map();
    if (ix.repaidSums.has(debt.id)) return ix.repaidSums.get(debt.id);
    const balance = Number(debt.balance) || 0;
    let bound = Math.abs(balance);
    let exact = Number.isSafeInteger(balance);
    const rows = [];
    for (const p of ix.byDebt.get(debt.id) || []) {
      if (!exact) break;
      if (typeof p.date !== 'string' || p.date < ix.baseline) continue;
      const amount = Number(p.amount) || 0;
      bound += Math.abs(amount);
      exact = Number.isSafeInteger(amount) && Number.isSafeInteger(bound);
      rows.push({ date: p.date, amount });
    }
    let sums = null;
    if (exact) {
      rows.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
      const totals = [0];
      for (const r of rows) totals.push(totals[totals.length - 1] + r.amount);
      sums = { balance, dates: rows.map((r) => r.date), totals };
    }
    ix.repaidSums.set(debt.id, sums);
    return sums;
  }

  function progressOf(ix, id, face, lookup) {
    const receipts = receiptsOf(ix, id);
    const full = receipts.find((r) => r.partial !== true);
    let paid = 0;
    for (const r of receipts) paid += Number(r.amount) || 0;
    let faceAmount = face;
    if (faceAmount == null) {
      if (receipts.length && receipts[0].eventPlannedAmount != null) faceAmount = receipts[0].eventPlannedAmount;
      else {
        const event = lookup ? lookup() : undefined;
        faceAmount = event ? (event.plannedAmount != null ? event.plannedAmount : event.amount) : paid;
      }
    }
    faceAmount = Number(faceAmount);
    const original = Number.isFinite(faceAmount) && faceAmount !== 0 ? faceAmount : paid;
    let remaining = full ? 0 : Math.max(0, original - paid);
    if (!full && receipts.length && receipts[0].debtId != null) remaining = Math.min(remaining, debtBalance(ix, receipts[0].debtId));
    return {
      originalAmount: original,
      paidAmount: paid,
      remainingAmount: remaining,
      partial: !full && paid > 0 && remaining > 0,
      settled: !!full || (paid > 0 && remaining === 0),
      receipts: receipts.slice(),
    };
  }

  function paidForIx(ix, id) {
    const receipts = receiptsOf(ix, id);
    if (!receipts.length) return undefined;
    const full = receipts.find((r) => r.partial !== true);
    if (full) return full;
    const progress = progressOf(ix, id, receipts[0].eventPlannedAmount);
    if (!progress.settled) return undefined;
    let latest = receipts[0];
    for (const r of receipts) {
      if (r.date > latest.date || (r.date === latest.date && compareText(r.id, latest.id) > 0)) latest = r;
    }
    const merged = Object.assign({}, latest, {
      amount: progress.paidAmount,
      receipts: receipts.slice(),
      receiptIds: receipts.map((r) => r.id),
    });
    delete merged.fundingPlan;
    if (receipts.every((r) => isObject(r.fundingPlan) && r.fundingPlan.unfunded === 0)) {
      merged.fundingPlan = { parts: receipts.flatMap((r) => list(r.fundingPlan.parts)), unfunded: 0 };
    }
    return merged;
  }

  function plannedDateIx(ix, id) {
    const entry = ix.dateOverrides.get(id);
    if (!entry) return null;
    if (entry.partAmount != null) return entry.remainderDate || null;
    return entry.date || null;
  }

  // The plan month to which a repayment counts.
  function debtPaymentMonth(payment) {
    if (!payment) return null;
    if (validMonth(payment.planMonth)) return payment.planMonth;
    const id = typeof payment.eventId === 'string' ? payment.eventId : '';
    if (id.startsWith('debt:') && validDate(payment.eventPlannedDate) && typeof payment.date === 'string') return payment.date.slice(0, 7);
    const inside = repaymentIdMonth(id);
    if (inside) return inside;
    return typeof payment.date === 'string' ? payment.date.slice(0, 7) : null;
  }

  function debtPaymentDate(debt, month) {
    const due = dueDate(month, debt.day);
    return debt.timing === 'before' ? addDays(due, -1) : due;
  }

  // ---- funding from income --------------------------------------------------------------------

  function incomeAnchor(ix, sourceId, month) {
    const item = ix.recurring.get(sourceId);
    if (!item || item.kind !== 'income') return null;
    const receipts = recurringReceiptsIn(ix, sourceId, month).filter((p) => validDate(p.date));
    if (hasOwn(MONTH_STEP, item.frequency) && receipts.length) return receipts[0].date;
    const dates = recurringDates(item, month);
    if (!dates.length) return null;
    const id = 'recurring:' + item.id + ':' + dates[0];
    const receipt = receiptsOf(ix, id).find((p) => validDate(p.date));
    if (receipt) return receipt.date;
    return plannedDateIx(ix, id) || dates[0];
  }

  function incomePlanIx(ix, event) {
    if (!event || ix.fundingAvailable.has(event.id)) return null;
    const regularTerm = event.type === 'debt' && typeof event.id === 'string' && event.debtId != null
      && event.id.startsWith('debt:' + event.debtId + ':');
    if (event.type !== 'expense' && !regularTerm) return null;
    const groupDate = regularTerm && validDate(event.deadline) ? event.deadline : event.date;
    const rule = list(ix.settings.billFundingRules).find((r) => {
      if (!r || r.sourceId !== event.sourceId || r.payOnIncome !== true) return false;
      const relevant = Array.isArray(r.incomeSourceIds) && r.incomeSourceIds.length === 2 ? groupDate : event.date;
      if (!validDate(relevant) || relevant < ix.baseline) return false;
      const m = relevant.slice(0, 7);
      if (validMonth(r.startMonth) && m < r.startMonth) return false;
      if (validMonth(r.endMonth) && m > r.endMonth) return false;
      return true;
    });
    if (!rule) return null;
    const ids = Array.isArray(rule.incomeSourceIds) && rule.incomeSourceIds.length === 2 ? rule.incomeSourceIds : null;
    const second = ids && ids.includes(rule.incomeSourceId) ? ids.find((x) => x !== rule.incomeSourceId) : undefined;
    const month = (second !== undefined ? groupDate : event.date).slice(0, 7);
    const primary = incomeAnchor(ix, rule.incomeSourceId, month);
    if (second === undefined) return primary ? { date: primary, sourceId: rule.incomeSourceId } : null;
    const other = incomeAnchor(ix, second, month);
    if (!primary || !other) return null;
    return other > primary ? { date: other, sourceId: second } : { date: primary, sourceId: rule.incomeSourceId };
  }

  // ---- order classes and priorities -----------------------------------------------------------

  function priorityRank(value) {
    const p = typeof value === 'string' ? value : value && value.priority;
    return p === 'urgent' ? 0 : p === 'high' ? 1 : p === 'low' ? 3 : 2;
  }

  function paymentPriority(value) {
    const p = typeof value === 'string' ? value : value && value.priority;
    return p === 'urgent' ? 2 : p === 'high' ? 3 : p === 'normal' ? 4 : p === 'low' ? 6 : null;
  }

  function obligationClass(doc, event) {
    const e = event || {};
    const id = typeof e.eventId === 'string' ? e.eventId : typeof e.id === 'string' ? e.id : '';
    const kind = e.kind || e.type;
    if (kind === 'living') return 'living';
    if (kind === 'expense' || kind === 'fixed') {
      const rent = doc ? sourceRole(doc, 'rent') : null;
      return rent && e.sourceId === rent ? 'rent' : 'fixed';
    }
    if (kind === 'extra' || id.startsWith('manual:plan:')) return 'extra';
    if (kind === 'debt' || kind === 'minimum' || kind === 'installment' || e.debtId != null) return 'installment';
    return 'invoice';
  }

  function invoiceUrgent(doc, e) {
    if (typeof e.priority === 'string' && e.priority) return e.priority === 'urgent';
    const id = typeof e.eventId === 'string' ? e.eventId : e.id;
    const invoice = list(doc && doc.invoices).find((inv) => inv && (inv.id === e.sourceId || id === 'invoice:' + inv.id));
    return !!invoice && invoice.priority === 'urgent';
  }

  function obligationRank(doc, event) {
    const e = event || {};
    const cls = obligationClass(doc, e);
    const made = e.priorityOverride === 'urgent';
    switch (cls) {
      case 'living': return 0;
      case 'rent': return 1;
      case 'fixed': return 2;
      case 'extra': return 5;
      case 'installment': return made ? 2 : 3;
      default: return made || invoiceUrgent(doc, e) ? 2 : 4;
    }
  }

  // ---- living money ---------------------------------------------------------------------------

  function customLivingAverage(settings) {
    let sum = 0;
    for (const pot of list(settings && settings.customLivingPots)) {
      if (!pot || pot.enabled === false || !validAmount(pot.amount, true)) continue;
      sum += pot.period === 'weekly' ? Math.round(pot.amount * 52 / 12) : pot.period === 'monthly' ? pot.amount : 0;
    }
    return sum;
  }

  const amountOr0 = (v) => (validAmount(v, true) ? v : 0);

  // Day and label of the transport pot when it follows the salary.
  function transportDay(ix, month, firstDay) {
    const salaryId = sourceRole(ix.doc, 'salary');
    const item = salaryId ? ix.recurring.get(salaryId) : null;
    if (!item) return { date: firstDay, label: 'Geen ontvangst ingepland · leefgeldmoment' };
    let received = null;
    for (const p of ix.recurringByItem.get(item.id) || []) {
      const own = validDate(p.eventDate) ? p.eventDate : recurringIdDate(p.eventId);
      if (own && own.slice(0, 7) === month && validDate(p.date) && p.date.slice(0, 7) === month) {
        if (!received || p.date < received) received = p.date;
      }
    }
    if (received) return { date: received, label: 'Bij ontvangen inkomsten · ' + item.name };
    const occurrence = recurringDates(item, month).find((d) => d >= ix.baseline);
    if (!occurrence) return { date: firstDay, label: 'Geen ontvangst ingepland · leefgeldmoment' };
    const personal = plannedDateIx(ix, 'recurring:' + item.id + ':' + occurrence);
    if (personal && personal.slice(0, 7) === month) return { date: personal, label: 'Bij geplande ontvangst · ' + item.name };
    return { date: occurrence, label: 'Bij ontvangst · ' + item.name };
  }

  function livingEvents(ix, month) {
    const s = ix.settings;
    if (!validAmount(s.livingBudget, true)) return [];
    let weekday = s.groceriesWeekday;
    if (!Number.isInteger(weekday) || weekday < 0 || weekday > 6) weekday = 1;
    const days = [];
    const offset = (weekday - weekdayOf(month + '-01') + 7) % 7;
    for (let d = 1 + offset; d <= daysInMonth(month); d += 7) days.push(month + '-' + pad(d, 2));
    const first = days[0];
    const out = [];
    const add = (pot, name, amount, date, weekly, label) => {
      if (!validAmount(amount, true) || amount === 0) return;
      const id = 'living:' + pot + ':' + (weekly ? date : month);
      if (date < ix.baseline && !paidForIx(ix, id)) {
        const personal = plannedDateIx(ix, id);
        if (!personal || personal < ix.baseline) return;
      }
      out.push({
        id, sourceId: pot, type: 'living', name, date, amount, category: 'Leefgeld', timing: 'exact',
        timingLabel: label || (weekly ? 'Wekelijks leefgeld' : 'Maandelijks leefgeld'), notes: LIVING_NOTE,
      });
    };
    const potsValid = validAmount(s.groceriesWeekly, true) && validAmount(s.fuelMonthly, true) && validAmount(s.tobaccoMonthly, true);
    const average = potsValid
      ? Math.round(s.groceriesWeekly * 52 / 12) + s.fuelMonthly + s.tobaccoMonthly + amountOr0(s.smokingMonthly)
        + amountOr0(s.otherMonthly) + customLivingAverage(s)
      : null;
    if (!potsValid || average !== s.livingBudget) {
      add('budget', 'Leefgeld', s.livingBudget, first, false);
      return out;
    }
    for (const day of days) add('groceries', 'Boodschappen', s.groceriesWeekly, day, true);
    if (s.fuelTiming === 'salary') {
      const t = transportDay(ix, month, first);
      add('fuel', 'Vervoer', s.fuelMonthly, t.date, false, t.label);
    } else {
      add('fuel', 'Vervoer', s.fuelMonthly, first, false);
    }
    if (s.tobaccoTiming === 'monthEnd' && (!s.tobaccoTimingFrom || month >= s.tobaccoTimingFrom)) {
      add('tobacco', 'Vrije tijd', s.tobaccoMonthly, lastDayOf(month), false, 'Eind van de maand');
    } else {
      add('tobacco', 'Vrije tijd', s.tobaccoMonthly, first, false);
    }
    add('smoking', 'Tabak', s.smokingMonthly, first, false);
    add('other', 'Overige leefkosten', s.otherMonthly, first, false);
    for (const pot of list(s.customLivingPots)) {
      if (!pot || pot.enabled === false || !isPotId(pot.id)) continue;
      const key = 'custom-' + pot.id;
      if (pot.period === 'weekly') for (const day of days) add(key, pot.name, pot.amount, day, true);
      else if (pot.period === 'monthly') add(key, pot.name, pot.amount, first, false);
    }
    return out;
  }

  function livingFundedByDate(forecast, date) {
    if (!validDate(date)) return false;
    if (!shared || !forecast || typeof forecast !== 'object') return livingFundedScan(forecast, date);
    // Inside a shared run the forecast is read only: its living rows reduce to one first funded day.
    let from = shared.get(forecast);
    if (from === undefined) { from = firstLivingFundedDay(forecast); shared.set(forecast, from); }
    return from !== null && date >= from;
  }

  // The first day from which livingFundedByDate holds ('' for every day), or null for no day.
  function firstLivingFundedDay(forecast) {
    let from = '';
    for (const row of list(forecast.rows)) {
      if (!row || row.paid) continue;
      const living = row.type === 'living' || row.kind === 'living' || row.paymentClass === 'living';
      if (!living) continue;
      if (!Number.isSafeInteger(row.amount) || row.amount < 0) return null;
      if (row.amount === 0) continue;
      if (row.affordable === false) return null;
      const requested = row.requestedDate || row.originalDate;
      if (!validDate(requested) || !validDate(row.scheduledDate)) return null;
      if (row.scheduledDate > requested && row.scheduledDate > from) from = row.scheduledDate;
    }
    return from;
  }

  function livingFundedScan(forecast, date) {
    for (const row of list(forecast && forecast.rows)) {
      if (!row || row.paid) continue;
      const living = row.type === 'living' || row.kind === 'living' || row.paymentClass === 'living';
      if (!living) continue;
      if (!Number.isSafeInteger(row.amount) || row.amount < 0) return false;
      if (row.amount === 0) continue;
      if (row.affordable === false) return false;
      const requested = row.requestedDate || row.originalDate;
      if (!validDate(requested) || !validDate(row.scheduledDate)) return false;
      if (row.scheduledDate > (requested > date ? requested : date)) return false;
    }
    return true;
  }

  // ---- month projection -----------------------------------------------------------------------

  function recurringEvent(item, id, date) {
    return {
      id, sourceId: item.id, type: item.kind, name: item.name, date, amount: item.amount,
      category: item.category || '', priority: item.priority || 'automatic', timingLabel: timingLabel(item),
      estimated: item.estimated === true, notes: item.notes || '', timing: item.timing || 'exact',
      rangeEnd: item.rangeEnd == null ? null : item.rangeEnd,
    };
  }

  function invoiceDate(ix, invoice) {
    const settle = paidForIx(ix, 'invoice:' + invoice.id);
    return settle && validDate(settle.eventDate) ? settle.eventDate : invoice.dueDate;
  }

  function incomeDate(ix, income) {
    const settle = paidForIx(ix, 'income:' + income.id);
    return settle && validDate(settle.eventDate) ? settle.eventDate : income.date;
  }

  function applyPaymentState(ix, e) {
    const settle = paidForIx(ix, e.id);
    const receipts = receiptsOf(ix, e.id);
    const partReceipts = receipts.length > 0 && receipts.every((r) => r.partial === true);
    const sourceAmount = e.amount;
    if (partReceipts && validAmount(receipts[0].eventPlannedAmount)) e.amount = receipts[0].eventPlannedAmount;
    const personal = plannedDateIx(ix, e.id);
    e.originalDate = settle && settle.eventDate ? settle.eventDate : e.date;
    e.plannedDate = settle && settle.eventPlannedDate ? settle.eventPlannedDate : personal;
    e.incomePlannedDate = null;
    e.incomePlannedSourceId = null;
    if (!settle && !e.plannedDate) {
      const plan = incomePlanIx(ix, e);
      if (plan) { e.incomePlannedDate = plan.date; e.incomePlannedSourceId = plan.sourceId; }
    }
    e.defaultAmount = sourceAmount;
    if (!settle && !partReceipts) {
      const override = ix.amountOverrides.get(e.id);
      if (override && validAmount(override.amount)) e.amount = override.amount;
    }
    e.plannedAmount = e.amount;
    if (settle) {
      e.amount = settle.amount;
      if (settle.eventName) e.name = settle.eventName;
      if (settle.eventType) e.type = settle.eventType;
      if (settle.eventDate) e.date = settle.eventDate;
      if (settle.eventCategory !== undefined && settle.eventCategory !== null) e.category = settle.eventCategory;
      if (settle.eventTimingLabel) e.timingLabel = settle.eventTimingLabel;
      if (settle.eventPlannedAmount != null) e.plannedAmount = settle.eventPlannedAmount;
    }
    e.paid = !!settle;
    e.paidAmount = settle ? settle.amount : 0;
    e.paymentDate = settle ? settle.date : null;
    const progress = progressOf(ix, e.id, e.plannedAmount);
    e.originalAmount = progress.originalAmount;
    e.remainingAmount = progress.remainingAmount;
    e.partial = progress.partial;
    e.receipts = progress.receipts;
    e.paused = (e.type === 'expense' || e.type === 'invoice') && receipts.length === 0 && ix.paused.has(e.id);
    if (partReceipts) {
      e.paid = progress.settled;
      e.paidAmount = progress.paidAmount;
      e.amount = e.type === 'debt' ? progress.paidAmount + progress.remainingAmount : progress.originalAmount;
      if (receipts[0].eventDate) e.originalDate = receipts[0].eventDate;
      e.plannedDate = personal || receipts[0].eventPlannedDate || null;
      e.paymentDate = progress.settled && settle ? settle.date : null;
    }
    if (!e.paid && (e.type === 'debt' || e.debtId != null)) {
      const debt = ix.debts.get(e.debtId != null ? e.debtId : e.sourceId);
      if (debt && debt.paused === true) e.paused = true;
    }
    e.priorityOverride = null;
    if (!e.paid && (e.type === 'expense' || e.type === 'invoice' || e.type === 'debt')
      && !String(e.id).startsWith('manual:') && ix.urgent.has(e.id)) {
      e.priorityOverride = 'urgent';
      e.priority = 'urgent';
    }
    return e;
  }

  // Registered living money, repayments by hand and part payments grouped by the month in which
  // the projection shows them, once per index, in payment order.
  function monthGroups(ix) {
    if (ix.monthGroups) return ix.monthGroups;
    const living = new Map();
    const manual = new Map();
    const partials = new Map();
    for (const p of ix.living) {
      const parsed = parseEventId(p.eventId);
      if (parsed) push(living, parsed.month, { p, parsed });
    }
    for (const p of ix.manual) push(manual, debtPaymentMonth(p), p);
    for (const p of ix.partials) push(partials, partialMonth(p), p);
    ix.monthGroups = { living, manual, partials };
    return ix.monthGroups;
  }

  // The month in which a part payment shows: a debt term belongs to the month in its id, even
  // when timing "before" dates it a day earlier.
  function partialMonth(p) {
    return p.debtId != null && repaymentIdMonth(p.eventId) ? repaymentIdMonth(p.eventId)
      : (validDate(p.eventDate) ? p.eventDate : p.date || '').slice(0, 7);
  }

  // The events a projection adds for a debt: its regular term of the month, a repayment by hand,
  // and a part payment of it (the raw event, before its payment state).
  function debtTermEvent(ix, debt, month) {
    const id = 'debt:' + debt.id + ':' + month;
    const receipts = receiptsOf(ix, id);
    const settle = paidForIx(ix, id);
    const due = dueDate(month, debt.day);
    if (!settle && !(validAmount(debt.installment) && active(debt, due) && due >= ix.baseline)) return null;
    let amount;
    if (receipts.length && receipts[0].partial === true && validAmount(receipts[0].eventPlannedAmount)) amount = receipts[0].eventPlannedAmount;
    else if (settle) amount = settle.amount;
    else amount = Math.min(Number(debt.installment) || 0, debtBalance(ix, debt.id, month + '-01'));
    if (!receipts.length) amount = Math.min(amount, debtBalance(ix, debt.id));
    if (!(amount > 0)) return null;
    return {
      id, sourceId: debt.id, debtId: debt.id, type: 'debt', name: debt.name,
      date: receipts.length && validDate(receipts[0].eventDate) ? receipts[0].eventDate : debtPaymentDate(debt, month),
      amount, category: 'Betalingsregelingen', priority: debt.priority || 'automatic', timingLabel: timingLabel(debt),
      notes: debt.notes || '', timing: debt.timing || 'exact', deadline: due,
    };
  }

  function manualEvent(debt, p) {
    return {
      id: p.eventId, sourceId: debt.id, debtId: debt.id, type: 'debt', name: debt.name + ' · extra aflossing',
      date: validDate(p.eventDate) ? p.eventDate : p.date,
      amount: validAmount(p.eventPlannedAmount) ? p.eventPlannedAmount : p.amount,
      category: 'Extra aflossing', priority: 'automatic', timingLabel: 'Handmatig geregistreerd', notes: '', timing: 'exact',
    };
  }

  function partialEvent(p) {
    return {
      id: p.eventId, sourceId: p.sourceId, debtId: p.debtId, type: p.eventType || (p.debtId != null ? 'debt' : 'invoice'),
      name: p.eventName || 'Geregistreerde betaling', date: validDate(p.eventDate) ? p.eventDate : p.date,
      amount: p.eventPlannedAmount, category: p.eventCategory || '', timingLabel: p.eventTimingLabel || 'Gedeeltelijk betaald',
      notes: '', timing: 'exact', priority: 'automatic',
    };
  }

  // The order in which a projection added its events (its sections in turn, then the position
  // inside each), kept per projection so a grown index can put changed events back in place.
  const eventKeys = new WeakMap();
  const SECTION = Object.freeze({ recurring: 0, income: 1, living: 2, livingPaid: 3, debt: 4, invoice: 5, manual: 6, partial: 7 });
  const compareKeys = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
  // The projection's order of events: by date, incomes first, then by name; equal ones in the
  // order they were added.
  const compareEvents = (a, b) => {
    if (a.date !== b.date) return a.date < b.date ? -1 : 1;
    const ai = a.type === 'income' ? 0 : 1;
    const bi = b.type === 'income' ? 0 : 1;
    if (ai !== bi) return ai - bi;
    return compareText(a.name, b.name);
  };

  function monthSums(events) {
    const sums = { income: 0, expenses: 0, installments: 0, invoices: 0, living: 0, paidLiving: 0, totalOutflow: 0, paidIncome: 0, paidOutflow: 0 };
    for (const e of events) {
      if (e.paused) {
        if (e.type === 'debt' && e.paidAmount > 0) {
          sums.paidOutflow += e.paidAmount;
          sums.totalOutflow += e.paidAmount;
          sums.installments += e.paidAmount;
        }
        continue;
      }
      if (e.type === 'income') {
        sums.income += e.amount;
        sums.paidIncome += e.paidAmount;
        continue;
      }
      sums.totalOutflow += e.amount;
      sums.paidOutflow += e.paidAmount;
      if (e.type === 'expense') sums.expenses += e.amount;
      else if (e.type === 'living') { sums.living += e.amount; sums.paidLiving += e.paidAmount; }
      else if (e.type === 'debt') sums.installments += e.amount;
      else sums.invoices += e.amount;
    }
    return {
      events,
      income: sums.income,
      expenses: sums.expenses,
      installments: sums.installments,
      invoices: sums.invoices,
      living: sums.living,
      paidLiving: sums.paidLiving,
      totalOutflow: sums.totalOutflow,
      available: sums.income - sums.totalOutflow,
      paidIncome: sums.paidIncome,
      paidOutflow: sums.paidOutflow,
    };
  }

  function projectMonth(ix, month) {
    if (!validMonth(month)) throw new Error(MSG.month);
    const doc = ix.doc;
    const events = [];
    const present = new Set();
    const keys = new Map();
    let key = null;
    const add = (e) => {
      if (present.has(e.id)) return;
      present.add(e.id);
      const applied = applyPaymentState(ix, e);
      keys.set(applied, key);
      events.push(applied);
    };

    let itemIndex = 0;
    for (const item of list(doc.recurring)) {
      const at = itemIndex++;
      let n = 0;
      key = null;
      if (!item || typeof item.id !== 'string') continue;
      let dates = recurringDates(item, month);
      const historic = recurringReceiptsIn(ix, item.id, month);
      // A changed due day never adds a second, unpaid occurrence to a month that was registered.
      if (hasOwn(MONTH_STEP, item.frequency) && historic.length) dates = [];
      for (const date of dates) {
        if (!active(item, date)) continue;
        key = [SECTION.recurring, at, n++];
        add(recurringEvent(item, 'recurring:' + item.id + ':' + date, date));
      }
      for (const p of historic) {
        if (present.has(p.eventId)) continue;
        const e = recurringEvent(item, p.eventId, validDate(p.eventDate) ? p.eventDate : recurringIdDate(p.eventId));
        if (p.eventType) e.type = p.eventType;
        if (p.eventName) e.name = p.eventName;
        if (p.eventCategory != null) e.category = p.eventCategory;
        if (p.eventTimingLabel) e.timingLabel = p.eventTimingLabel;
        key = [SECTION.recurring, at, n++];
        add(e);
      }
    }

    let incomeIndex = 0;
    for (const income of list(doc.extraIncomes)) {
      const at = incomeIndex++;
      if (!income || typeof income.id !== 'string') continue;
      const date = incomeDate(ix, income);
      if (typeof date !== 'string' || date.slice(0, 7) !== month) continue;
      key = [SECTION.income, at, 0];
      add({
        id: 'income:' + income.id, sourceId: income.id, type: 'income', name: income.name, date: income.date,
        amount: income.amount, category: income.category || 'Extra inkomsten', oneOff: true,
        timingLabel: 'Eenmalige ontvangst', timing: 'exact', notes: income.notes || '',
      });
    }

    let livingIndex = 0;
    for (const e of livingEvents(ix, month)) { key = [SECTION.living, livingIndex++, 0]; add(e); }

    const groups = monthGroups(ix);
    let paidIndex = 0;
    for (const { p, parsed } of groups.living.get(month) || []) {
      const at = paidIndex++;
      if (present.has(p.eventId)) continue;
      const paid = receiptsOf(ix, p.eventId).reduce((sum, r) => sum + (Number(r.amount) || 0), 0);
      key = [SECTION.livingPaid, at, 0];
      add({
        id: p.eventId, sourceId: p.sourceId || parsed.pot, type: 'living', name: p.eventName || 'Leefgeld',
        date: validDate(p.eventDate) ? p.eventDate : parsed.date || month + '-01',
        amount: validAmount(p.eventPlannedAmount) ? p.eventPlannedAmount : paid, category: 'Leefgeld',
        timing: 'exact', timingLabel: p.eventTimingLabel || 'Geregistreerd leefgeld', notes: LIVING_NOTE,
      });
    }

    let debtIndex = 0;
    for (const debt of list(doc.debts)) {
      const at = debtIndex++;
      if (!debt || typeof debt.id !== 'string') continue;
      const e = debtTermEvent(ix, debt, month);
      if (!e) continue;
      key = [SECTION.debt, at, 0];
      add(e);
    }

    let invoiceIndex = 0;
    for (const invoice of list(doc.invoices)) {
      const at = invoiceIndex++;
      if (!invoice || typeof invoice.id !== 'string') continue;
      const date = invoiceDate(ix, invoice);
      if (typeof date !== 'string' || date.slice(0, 7) !== month) continue;
      key = [SECTION.invoice, at, 0];
      add({
        id: 'invoice:' + invoice.id, sourceId: invoice.id, type: 'invoice', name: invoice.name, date: invoice.dueDate,
        amount: invoice.amount, category: invoice.category || 'Eenmalig', priority: invoice.priority || 'automatic',
        timingLabel: invoice.timing === 'before' ? 'Te betalen vóór deze datum' : 'Eenmalige rekening',
        timing: invoice.timing || 'exact', notes: invoice.notes || '',
      });
    }

    // Repayments registered by hand count as debt events of their debt, so that a later part
    // payment against them carries the same type and debt as the first one.
    let manualIndex = 0;
    for (const p of groups.manual.get(month) || []) {
      const at = manualIndex++;
      if (present.has(p.eventId)) continue;
      const debt = ix.debts.get(p.debtId);
      if (!debt) continue;
      key = [SECTION.manual, at, 0];
      add(manualEvent(debt, p));
    }

    let partialIndex = 0;
    for (const p of groups.partials.get(month) || []) {
      const at = partialIndex++;
      if (present.has(p.eventId)) continue;
      key = [SECTION.partial, at, 0];
      add(partialEvent(p));
    }

    events.sort(compareEvents);
    const projection = monthSums(events);
    eventKeys.set(projection, keys);
    return projection;
  }

  // The kept projection of a month on a shared index, never handed out; for readers that never
  // change it.
  function projectedMonth(ix, m) {
    const memo = ix.monthMemo;
    if (!memo) return projectMonth(ix, m);
    let p = memo.get(m);
    if (!p) { p = inheritedMonth(ix, m) || projectMonth(ix, m); memo.set(m, p); }
    return p;
  }

  // The projection of a month on a grown index from its parent's: the parent's own when the new
  // repayments cannot reach the month, else projected again with every event that came out the
  // same replaced by the parent's (so a reader can tell the changed events by identity).
  function inheritedMonth(ix, m) {
    const parent = ix.parent;
    const before = parent && parent.monthMemo ? parent.monthMemo.get(m) : null;
    if (!before) return null;
    if (!monthReached(ix, parent, m, before)) return before;
    const after = patchedMonth(ix, m, before) || projectMonth(ix, m);
    const old = new Map(before.events.map((e) => [e.id, e]));
    const madeKeys = eventKeys.get(after);
    const keys = new Map();
    let same = after.events.length === before.events.length;
    after.events = after.events.map((e, i) => {
      const o = old.get(e.id);
      const kept = o && sameEvent(o, e) ? o : e;
      if (kept !== before.events[i]) same = false;
      keys.set(kept, madeKeys.get(e));
      return kept;
    });
    if (same && SUM_KEYS.every((k) => after[k] === before[k])) return before;
    eventKeys.set(after, keys);
    return after;
  }

  // The projection of a month the new repayments reach, made from the parent's: the events of the
  // debts they repay are made again and put in their place, every other event stays the same
  // object. Null when the month holds anything else they could change (a registration of another
  // kind of occurrence carrying such a debt, or an id two events share), which a full projection
  // then handles.
  function patchedMonth(ix, m, before) {
    const keys = eventKeys.get(before);
    if (!keys) return null;
    const debtsOf = ix.addedDebts;
    const addedIds = new Set(ix.added.map((p) => p.eventId));
    const ofDebts = (e) => (e.debtId != null && debtsOf.has(e.debtId)) || (e.type === 'debt' && debtsOf.has(e.sourceId));
    const kept = [];
    const keptIds = new Set();
    const old = new Map();
    for (const e of before.events) {
      const receiptsOfDebts = Array.isArray(e.receipts) && e.receipts.some((r) => r && debtsOf.has(r.debtId));
      if (ofDebts(e) || addedIds.has(e.id)) {
        old.set(e.id, e);
        continue;
      }
      if (receiptsOfDebts) return null;
      kept.push(e);
      keptIds.add(e.id);
    }
    // The raw events of the repaid debts, in the order a projection adds them.
    const raw = [];
    list(ix.doc.debts).forEach((debt, at) => {
      if (!debt || typeof debt.id !== 'string' || !debtsOf.has(debt.id)) return;
      const e = debtTermEvent(ix, debt, m);
      if (e) raw.push([e, [SECTION.debt, at, 0]]);
    });
    const groups = monthGroups(ix);
    (groups.manual.get(m) || []).forEach((p, at) => {
      if (!debtsOf.has(p.debtId)) return;
      const debt = ix.debts.get(p.debtId);
      if (debt) raw.push([manualEvent(debt, p), [SECTION.manual, at, 0], p]);
    });
    (groups.partials.get(m) || []).forEach((p, at) => {
      if (debtsOf.has(p.debtId)) raw.push([partialEvent(p), [SECTION.partial, at, 0], p]);
    });
    // Registrations of other debts that share an id with these would have to give way in turn.
    for (const section of ['manual', 'partials']) {
      for (const p of groups[section].get(m) || []) if (!debtsOf.has(p.debtId) && raw.some(([e]) => e.id === p.eventId)) return null;
    }
    const made = [];
    const present = new Set();
    for (const [e, key] of raw) {
      if (keptIds.has(e.id)) return null;
      if (present.has(e.id)) continue;
      present.add(e.id);
      const applied = applyPaymentState(ix, e);
      const o = old.get(applied.id);
      made.push([o && sameEvent(o, applied) ? o : applied, key]);
    }
    const keyOf = new Map(kept.map((e) => [e, keys.get(e)]));
    for (const [e, key] of made) keyOf.set(e, key);
    const order = (a, b) => compareEvents(a, b) || compareKeys(keyOf.get(a), keyOf.get(b));
    const fresh = made.map(([e]) => e).sort(order);
    const events = [];
    let i = 0; let j = 0;
    while (i < kept.length || j < fresh.length) {
      if (j >= fresh.length || (i < kept.length && order(kept[i], fresh[j]) <= 0)) events.push(kept[i++]);
      else events.push(fresh[j++]);
    }
    const projection = monthSums(events);
    eventKeys.set(projection, keyOf);
    return projection;
  }

  const SUM_KEYS = ['income', 'expenses', 'installments', 'invoices', 'living', 'paidLiving', 'totalOutflow', 'available', 'paidIncome', 'paidOutflow'];

  function sameEvent(a, b) {
    if (a === b) return true;
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    for (const k of keys) {
      const x = a[k];
      const y = b[k];
      if (x === y) continue;
      if (!Array.isArray(x) || !Array.isArray(y) || x.length !== y.length || x.some((v, i) => v !== y[i])) return false;
    }
    return true;
  }

  // Whether the repayments a grown index added can change the projection of a month: they
  // register an occurrence of the month, or they change a balance the month's terms or their
  // part payments are capped by.
  // The debts of a kept projection with an event paid only in parts so far (its receipts all
  // partial, the first of them of the debt), found once per projection.
  const partPaidOf = new WeakMap();
  function partPaidDebts(projection) {
    let debts = partPaidOf.get(projection);
    if (!debts) {
      debts = new Set();
      for (const e of projection.events) {
        const receipts = e.receipts;
        if (Array.isArray(receipts) && receipts.length > 0 && receipts[0] && receipts.every((r) => r.partial === true)) debts.add(receipts[0].debtId);
      }
      partPaidOf.set(projection, debts);
    }
    return debts;
  }

  function monthReached(ix, parent, m, before) {
    for (const p of ix.added) {
      if (p.eventId.startsWith('debt:') && p.eventId.slice(-7) === m) return true;
      if (p.eventId.startsWith('manual:') && debtPaymentMonth(p) === m) return true;
      if (p.partial === true && partialMonth(p) === m) return true;
    }
    const first = m + '-01';
    for (const debtId of ix.addedDebts) {
      const debt = ix.debts.get(debtId);
      const term = Number(debt.installment) || 0;
      const total = debtBalance(ix, debtId);
      const totalBefore = debtBalance(parent, debtId);
      if (Math.min(term, debtBalance(parent, debtId, first), totalBefore) !== Math.min(term, debtBalance(ix, debtId, first), total)) return true;
      if (total === totalBefore) continue;
      // What is left of an occurrence paid only in parts is capped by the debt's balance.
      const openParts = (receipts) => receipts.length > 0 && receipts[0].debtId === debtId && receipts.every((r) => r.partial === true);
      const groups = monthGroups(ix);
      const ofDebt = (p) => p.debtId === debtId && openParts(receiptsOf(ix, p.eventId));
      if (openParts(receiptsOf(ix, 'debt:' + debtId + ':' + m)) || (groups.manual.get(m) || []).some(ofDebt)
        || (groups.partials.get(m) || []).some(ofDebt) || partPaidDebts(before).has(debtId)) return true;
    }
    return false;
  }

  // The kept projection of a month for a reader that never changes it (the forecast): no copy
  // inside a shared run, a fresh projection outside one.
  function monthView(doc, m) {
    if (!validMonth(m)) throw new Error(MSG.month);
    const ix = indexOf(doc);
    return ix.monthMemo ? projectedMonth(ix, m) : projectMonth(ix, m);
  }

  // Callers may change what they get, so each receives its own events.
  const copyEvent = (e) => Object.assign({}, e, Array.isArray(e.receipts) ? { receipts: e.receipts.slice() } : null);

  function month(doc, m) {
    if (!validMonth(m)) throw new Error(MSG.month);
    const ix = indexOf(doc);
    const memo = ix.monthMemo;
    if (!memo) return projectMonth(ix, m);
    // A month asked for once goes out as projected; only a month asked for again is kept, so
    // a single reader pays for no copy.
    if (!memo.has(m)) {
      if (!ix.monthsLent) ix.monthsLent = new Set();
      if (!ix.monthsLent.has(m)) { ix.monthsLent.add(m); return projectMonth(ix, m); }
    }
    const p = projectedMonth(ix, m);
    return Object.assign({}, p, { events: p.events.map(copyEvent) });
  }

  // The month in which the projection shows an event id, or null when no month can hold it.
  function eventMonth(ix, id) {
    const parsed = parseEventId(id);
    if (!parsed) return null;
    switch (parsed.form) {
      case 'income': {
        const income = ix.incomes.get(parsed.itemId);
        const date = income ? incomeDate(ix, income) : null;
        return validDate(date) ? date.slice(0, 7) : null;
      }
      case 'invoice': {
        const invoice = ix.invoices.get(parsed.itemId);
        const date = invoice ? invoiceDate(ix, invoice) : null;
        return validDate(date) ? date.slice(0, 7) : null;
      }
      case 'plan': return null;
      default: return parsed.month;
    }
  }

  function eventByIdIx(ix, id) {
    const m = eventMonth(ix, id);
    if (!m) return undefined;
    return projectMonth(ix, m).events.find((e) => e.id === id);
  }

  function eventById(doc, id) {
    return eventByIdIx(indexOf(doc), id);
  }

  // Like eventById, but also finds repayments registered by hand (and proposals with receipts)
  // in the month to which their first registration counts.
  function findEventIx(ix, id) {
    if (typeof id !== 'string') return undefined;
    if (id.startsWith('manual:')) {
      const first = receiptsOf(ix, id)[0];
      const m = first ? debtPaymentMonth(first) : null;
      return validMonth(m) ? projectMonth(ix, m).events.find((e) => e.id === id) : undefined;
    }
    return eventByIdIx(ix, id);
  }

  function receiptsFor(doc, id) {
    return list(doc.payments).filter((p) => p && p.eventId === id);
  }

  function paidFor(doc, id) {
    return paidForIx(indexOf(doc), id);
  }

  function paymentProgress(doc, id, face) {
    const ix = indexOf(doc);
    return progressOf(ix, id, face, () => eventByIdIx(ix, id));
  }

  function balance(doc, debtId, date) {
    return debtBalance(indexOf(doc), debtId, validDate(date) ? date : undefined);
  }

  function plannedDateFor(doc, id) {
    return plannedDateIx(indexOf(doc), id);
  }

  function incomePaymentPlan(doc, event) {
    return incomePlanIx(indexOf(doc), event);
  }

  function livingBudgetForMonth(doc, m) {
    return month(doc, m).living;
  }

  function rentStatus(doc) {
    const reserve = isObject(doc.settings) ? doc.settings.rentReserve : null;
    if (!isObject(reserve)) return null;
    const ix = indexOf(doc);
    const rentId = ix.rentId;
    const rentEvents = validMonth(reserve.month) && rentId
      ? projectMonth(ix, reserve.month).events.filter((e) => !e.paused && e.sourceId === rentId && e.type === 'expense')
      : [];
    const rentAmount = rentEvents.length ? rentEvents.reduce((s, e) => s + e.plannedAmount, 0) : null;
    const rentPaid = rentEvents.reduce((s, e) => s + (e.paidAmount || 0), 0);
    const remainingRent = rentAmount == null ? null : Math.max(0, rentAmount - rentPaid);
    const next = validDate(reserve.nextIncomeDate)
      ? projectMonth(ix, reserve.nextIncomeDate.slice(0, 7)).events.find((e) => e.type === 'income'
        && e.sourceId === reserve.nextIncomeSourceId && e.date === reserve.nextIncomeDate)
      : undefined;
    const nextIncomeAmount = next ? next.amount : null;
    const amount = reserve.amount;
    const availableAfterIncome = nextIncomeAmount == null ? null : amount + nextIncomeAmount;
    return {
      month: reserve.month,
      asOf: reserve.asOf,
      amountAvailable: amount,
      rentAmount,
      rentPaid,
      rentFullyPaid: rentAmount != null && remainingRent === 0,
      remainingRent,
      rentEventId: rentEvents.length === 1 ? rentEvents[0].id : null,
      shortfall: remainingRent == null ? null : Math.max(0, remainingRent - amount),
      nextIncomeDate: reserve.nextIncomeDate,
      nextIncomeAmount,
      nextIncomeEventId: next ? next.id : null,
      nextIncomeReceived: !!(next && next.paid),
      availableAfterIncome,
      remainingAfterRent: availableAfterIncome == null || remainingRent == null ? null : availableAfterIncome - remainingRent,
      pastSnapshot: today() > reserve.nextIncomeDate,
    };
  }

  // ---- occurrence overrides -------------------------------------------------------------------

  const settingsOf = (doc) => {
    if (!isObject(doc.settings)) doc.settings = {};
    return doc.settings;
  };
  const sumAmounts = (items) => items.reduce((s, p) => s + (Number(p.amount) || 0), 0);
  const firstEntry = (entries, id) => list(entries).find((e) => e && e.eventId === id);

  function amountTarget(doc, id) {
    if (!takesAmountOverride(id)) throw new Error(MSG.amountTarget);
    const ix = indexOf(doc);
    if (paidForIx(ix, id)) throw new Error(MSG.amountSettled);
    const event = eventByIdIx(ix, id);
    if (!event || event.debtId != null) throw new Error(MSG.notFound);
    return { ix, event };
  }

  function setEventAmount(doc, id, amount) {
    const { ix } = amountTarget(doc, id);
    if (!validAmount(amount)) throw new Error(MSG.amountValue);
    const receipts = receiptsOf(ix, id);
    if (amount < sumAmounts(receipts)) throw new Error(MSG.amountBelowPaid);
    if (!Array.isArray(doc.amountOverrides)) doc.amountOverrides = [];
    const entry = firstEntry(doc.amountOverrides, id);
    if (entry) entry.amount = amount; else doc.amountOverrides.push({ eventId: id, amount });
    for (const r of receipts) r.eventPlannedAmount = amount;
    return eventById(doc, id);
  }

  function clearEventAmount(doc, id) {
    const { ix, event } = amountTarget(doc, id);
    const receipts = receiptsOf(ix, id);
    if (receipts.length && event.defaultAmount < sumAmounts(receipts)) throw new Error(MSG.defaultBelowPaid);
    if (Array.isArray(doc.amountOverrides)) doc.amountOverrides = doc.amountOverrides.filter((e) => !(e && e.eventId === id));
    for (const r of receipts) r.eventPlannedAmount = event.defaultAmount;
    return eventById(doc, id);
  }

  // The occurrence a date, part, funding or priority choice is about. A repayment proposal that is
  // not an occurrence yet stands on the last day of its month, so it can get its own day first.
  function lookupTarget(ix, id, parsed) {
    if (parsed.form !== 'plan') return eventByIdIx(ix, id);
    const found = findEventIx(ix, id) || projectMonth(ix, parsed.month).events.find((e) => e.id === id);
    if (found) return found;
    const debt = ix.debts.get(parsed.debtId);
    if (!debt) return undefined;
    const date = lastDayOf(parsed.month);
    return {
      id, sourceId: debt.id, debtId: debt.id, type: 'debt', name: debt.name, date, originalDate: date,
      plannedDate: plannedDateIx(ix, id), amount: 0, plannedAmount: 0, paid: false, paused: debt.paused === true, receipts: [],
    };
  }

  function dateTarget(doc, id) {
    const parsed = parseEventId(id);
    if (!parsed) throw new Error(MSG.dateTarget);
    const ix = indexOf(doc);
    if (paidForIx(ix, id)) throw new Error(MSG.dateSettled);
    const event = lookupTarget(ix, id, parsed);
    if (!event) throw new Error(MSG.notFound);
    return { ix, event, parsed };
  }

  const refetch = (doc, id) => lookupTarget(indexOf(doc), id, parseEventId(id));

  function writePersonalDate(doc, id, date) {
    if (!Array.isArray(doc.dateOverrides)) doc.dateOverrides = [];
    const entry = firstEntry(doc.dateOverrides, id);
    if (entry && entry.partAmount != null) entry.remainderDate = date;
    else if (entry) entry.date = date;
    else doc.dateOverrides.push({ eventId: id, date });
  }

  // Removes a planned part; the rest keeps its own moved day as a plain personal date.
  function clearPart(doc, id) {
    const entries = list(doc.dateOverrides);
    const at = entries.findIndex((e) => e && e.eventId === id);
    if (at < 0 || entries[at].partAmount == null) return;
    const rest = entries[at].remainderDate;
    if (rest) entries.splice(at, 1, { eventId: id, date: rest });
    else entries.splice(at, 1);
  }

  function plannedPartIx(ix, event) {
    if (!event || typeof event.id !== 'string') return null;
    const entry = ix.dateOverrides.get(event.id);
    if (!entry || entry.partAmount == null) return null;
    if (event.paid || event.paused || event.type === 'income' || event.type === 'debt' || event.debtId != null) return null;
    const open = Number.isFinite(event.remainingAmount) ? event.remainingAmount
      : progressOf(ix, event.id, event.plannedAmount != null ? event.plannedAmount : event.amount).remainingAmount;
    const amount = Math.min(Number(entry.partAmount) || 0, open);
    if (!(amount > 0)) return null;
    return { id: 'planned:' + event.id, eventId: event.id, date: entry.date, amount, note: entry.note || '' };
  }

  function plannedPaymentPart(doc, event) {
    return plannedPartIx(indexOf(doc), event);
  }

  const onOrAfterBaseline = (ix, date) => validDate(date) && date >= ix.baseline;

  function setEventDate(doc, id, date) {
    if (typeof id === 'string' && id.startsWith('planned:')) {
      const parentId = id.slice(8);
      const ix = indexOf(doc);
      const part = plannedPartIx(ix, eventByIdIx(ix, parentId));
      if (!part || !onOrAfterBaseline(ix, date)) throw new Error(MSG.partDate);
      firstEntry(doc.dateOverrides, parentId).date = date;
      const after = indexOf(doc);
      return plannedPartIx(after, eventByIdIx(after, parentId));
    }
    const { ix } = dateTarget(doc, id);
    if (!onOrAfterBaseline(ix, date)) throw new Error(MSG.personalDate);
    writePersonalDate(doc, id, date);
    return refetch(doc, id);
  }

  function clearEventDate(doc, id) {
    if (typeof id === 'string' && id.startsWith('planned:')) {
      const parentId = id.slice(8);
      const ix = indexOf(doc);
      if (!plannedPartIx(ix, eventByIdIx(ix, parentId))) throw new Error(MSG.partGone);
      clearPart(doc, parentId);
      return eventById(doc, parentId);
    }
    dateTarget(doc, id);
    const entries = list(doc.dateOverrides);
    const at = entries.findIndex((e) => e && e.eventId === id);
    if (at >= 0) {
      if (entries[at].partAmount != null) delete entries[at].remainderDate;
      else entries.splice(at, 1);
    }
    return refetch(doc, id);
  }

  const validNote = (note, max) => note == null || (typeof note === 'string' && note.length <= max);

  function setPlannedPaymentPart(doc, id, date, amount, note, maximum) {
    const { ix, event, parsed } = dateTarget(doc, id);
    if (!validAmount(amount) || !validAmount(maximum) || amount > maximum) throw new Error(MSG.partOpen);
    if (!validNote(note, 3000)) throw new Error(MSG.partNote);
    if (amount === maximum) {
      // Checked before the old part is cleared, so a refusal leaves the document as it was.
      if (!onOrAfterBaseline(ix, date)) throw new Error(MSG.personalDate);
      clearPart(doc, id);
      writePersonalDate(doc, id, date);
      return { eventId: id, date, amount };
    }
    if (parsed.form === 'debt' || parsed.form === 'plan' || event.type === 'debt' || event.debtId != null) throw new Error(MSG.partDebt);
    const progress = progressOf(ix, id, event.plannedAmount != null ? event.plannedAmount : event.amount);
    if (!(amount < progress.remainingAmount)) throw new Error(MSG.partRemaining);
    if (!onOrAfterBaseline(ix, date)) throw new Error(MSG.partDate);
    const entry = { eventId: id, date, partAmount: amount };
    const previous = plannedDateIx(ix, id);
    if (previous) entry.remainderDate = previous;
    if (typeof note === 'string' && note !== '') entry.note = note;
    if (!Array.isArray(doc.dateOverrides)) doc.dateOverrides = [];
    const at = doc.dateOverrides.findIndex((e) => e && e.eventId === id);
    if (at >= 0) doc.dateOverrides.splice(at, 1, entry); else doc.dateOverrides.push(entry);
    return { eventId: id, date, amount };
  }

  function eventUsesAvailableFunds(doc, id) {
    const own = stripPlanned(id);
    const settings = isObject(doc.settings) ? doc.settings : {};
    return list(settings.paymentFundingOverrides).some((e) => e && e.eventId === own && e.mode === 'available');
  }

  function setEventFunding(doc, id, mode) {
    const own = stripPlanned(id);
    const { event } = dateTarget(doc, own);
    const m = mode == null ? '' : mode;
    if (event.type === 'income' || (m !== 'available' && m !== 'default' && m !== '')) throw new Error(MSG.funding);
    const settings = settingsOf(doc);
    const kept = list(settings.paymentFundingOverrides).filter((e) => !(e && e.eventId === own));
    if (m === 'available') kept.push({ eventId: own, mode: 'available' });
    if (Array.isArray(settings.paymentFundingOverrides) || m === 'available') settings.paymentFundingOverrides = kept;
    return refetch(doc, own);
  }

  function eventPriorityOverride(doc, id) {
    const own = stripPlanned(id);
    const settings = isObject(doc.settings) ? doc.settings : {};
    return list(settings.paymentPriorityOverrides).some((e) => e && e.eventId === own && e.priority === 'urgent') ? 'urgent' : 'automatic';
  }

  function setEventPriority(doc, id, priority) {
    const own = stripPlanned(id);
    const { event } = dateTarget(doc, own);
    if ((priority !== 'urgent' && priority !== 'automatic')
      || !['expense', 'invoice', 'debt'].includes(event.type) || own.startsWith('manual:')) throw new Error(MSG.priority);
    const settings = settingsOf(doc);
    const kept = list(settings.paymentPriorityOverrides).filter((e) => !(e && e.eventId === own));
    if (priority === 'urgent') kept.push({ eventId: own, priority: 'urgent' });
    if (Array.isArray(settings.paymentPriorityOverrides) || priority === 'urgent') settings.paymentPriorityOverrides = kept;
    return refetch(doc, own);
  }

  function isInvoicePaused(doc, id) {
    if (!list(doc.pausedInvoices).includes(id)) return false;
    const event = eventById(doc, id);
    return !!(event && event.paused);
  }

  function setInvoicePaused(doc, id, paused) {
    if (typeof id !== 'string' || typeof paused !== 'boolean') throw new Error(MSG.pauseArgs);
    const listed = list(doc.pausedInvoices).includes(id);
    const ix = indexOf(doc);
    if (!paused) {
      if (!listed) return false;
      const event = eventByIdIx(ix, id);
      const snapshot = ix.settings.cashSnapshot;
      // A resumed older bill joins the current plan on the day of the entered balance.
      if (event && event.paused && event.type === 'expense' && isObject(snapshot) && validDate(snapshot.date)
        && snapshot.date >= ix.baseline && event.date.slice(0, 7) < snapshot.date.slice(0, 7)) {
        const personal = plannedDateIx(ix, id);
        if (!personal || personal < snapshot.date) writePersonalDate(doc, id, snapshot.date);
      }
      doc.pausedInvoices = doc.pausedInvoices.filter((x) => x !== id);
      return false;
    }
    const event = eventByIdIx(ix, id);
    if (!event || (event.type !== 'expense' && event.type !== 'invoice')) throw new Error(MSG.pauseKind);
    if (receiptsOf(ix, id).length) throw new Error(MSG.pauseRegistered);
    if (!Array.isArray(doc.pausedInvoices)) doc.pausedInvoices = [];
    if (!listed) doc.pausedInvoices.push(id);
    return true;
  }

  // ---- payments -------------------------------------------------------------------------------

  const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

  function randomBase36(length) {
    const c = globalThis.crypto;
    let out = '';
    if (c && typeof c.getRandomValues === 'function') {
      const words = new Uint32Array(length);
      c.getRandomValues(words);
      for (let i = 0; i < length; i += 1) out += BASE36[words[i] % 36];
    } else {
      for (let i = 0; i < length; i += 1) out += BASE36[Math.floor(Math.random() * 36)];
    }
    return out;
  }

  function newPaymentId(doc, prefix) {
    const taken = new Set(list(doc.payments).map((p) => p && p.id));
    let id;
    do id = prefix + Date.now().toString(36) + '-' + randomBase36(7); while (taken.has(id));
    return id;
  }

  const paymentsOf = (doc) => {
    if (!Array.isArray(doc.payments)) doc.payments = [];
    return doc.payments;
  };

  function registration(doc, event, eventId, date, amount) {
    const record = { id: newPaymentId(doc, 'p-'), eventId, date, amount };
    if (event.sourceId != null) record.sourceId = event.sourceId;
    if (event.name) record.eventName = event.name;
    if (event.type) record.eventType = event.type;
    record.eventDate = event.originalDate || event.date;
    record.eventCategory = event.category || '';
    record.eventTimingLabel = event.timingLabel || '';
    record.eventPlannedAmount = event.plannedAmount != null ? event.plannedAmount : event.amount;
    if (event.plannedDate) record.eventPlannedDate = event.plannedDate;
    return record;
  }

  function recordPayment(doc, eventId, date, amount) {
    const ix = indexOf(doc);
    const settled = paidForIx(ix, eventId);
    if (settled) return settled;
    const event = eventByIdIx(ix, eventId);
    if (!event) throw new Error(MSG.paymentNotFound);
    if (event.type !== 'income' && receiptsOf(ix, eventId).length) {
      return recordPartialPayment(doc, eventId, date == null ? today() : date, amount == null ? event.remainingAmount : amount);
    }
    const day = date == null ? today() : date;
    if (!validDate(day)) throw new Error(MSG.paymentDate);
    const value = amount == null ? event.amount : amount;
    if (!validAmount(value)) throw new Error(MSG.amountValue);
    const term = event.type === 'debt' && eventId.startsWith('debt:');
    if (term) {
      if (day < ix.baseline) throw new Error(MSG.baselineTerm(ix.baseline));
      if (value > debtBalance(ix, event.debtId)) throw new Error(MSG.aboveDebt);
      if (value < event.amount) throw new Error(MSG.wholeTerm(money(event.amount)));
    }
    const record = registration(doc, event, eventId, day, value);
    if (term) record.debtId = event.debtId;
    paymentsOf(doc).push(record);
    return record;
  }

  // An occurrence whose source is gone, rebuilt from its first part payment.
  function rebuiltFromReceipt(receipt) {
    const date = validDate(receipt.eventDate) ? receipt.eventDate : receipt.date;
    const rebuilt = {
      id: receipt.eventId, sourceId: receipt.sourceId, type: receipt.eventType || (receipt.debtId != null ? 'debt' : 'invoice'),
      name: receipt.eventName || 'Geregistreerde betaling', date, originalDate: date,
      amount: receipt.eventPlannedAmount, plannedAmount: receipt.eventPlannedAmount,
      category: receipt.eventCategory || '', timingLabel: receipt.eventTimingLabel || '',
    };
    if (receipt.debtId != null) rebuilt.debtId = receipt.debtId;
    return rebuilt;
  }

  function recordPartialPayment(doc, eventId, date, amount, notes, options) {
    const opts = isObject(options) ? options : {};
    const ix = indexOf(doc);
    let event = findEventIx(ix, eventId);
    if (!event) {
      const first = receiptsOf(ix, eventId)[0];
      if (first && first.partial === true && first.eventType !== 'income') event = rebuiltFromReceipt(first);
    }
    if (!event || event.type === 'income') throw new Error(MSG.partialTarget);
    const debtId = event.debtId != null ? event.debtId : event.type === 'debt' ? event.sourceId : null;
    if ((event.type === 'debt' || debtId != null) && validDate(date) && date < ix.baseline) {
      return addDebtPayment(doc, debtId, amount, date, notes, opts);
    }
    const progress = progressOf(ix, eventId, event.plannedAmount != null ? event.plannedAmount : event.amount);
    if (progress.settled) throw new Error(MSG.alreadyPaid);
    if (!validDate(date) || !validAmount(amount) || amount > progress.remainingAmount) throw new Error(MSG.partialAmount);
    if (debtId != null && amount > debtBalance(ix, debtId)) throw new Error(MSG.restDebt);
    if (!validNote(notes, 10000)) throw new Error(MSG.partNote);
    const part = plannedPartIx(ix, event);
    let rest = null;
    if (opts.confirmPlannedPart) {
      if (!part || amount > part.amount) throw new Error(MSG.plannedPartChanged);
      rest = part.amount - amount;
    } else if (part) {
      rest = Math.min(part.amount, progress.remainingAmount - amount);
    }
    const record = registration(doc, event, eventId, date, amount);
    record.partial = true;
    record.eventDate = event.originalDate || event.date;
    record.eventPlannedAmount = progress.originalAmount;
    record.notes = notes || '';
    if (debtId != null) record.debtId = debtId;
    if (part) {
      if (rest <= 0) clearPart(doc, eventId);
      else firstEntry(doc.dateOverrides, eventId).partAmount = rest;
    }
    paymentsOf(doc).push(record);
    return record;
  }

  function recordPartialPlanPayment(doc, row, date, amount, notes, options) {
    if (!isObject(row) || typeof row.id !== 'string') throw new Error(MSG.planRow);
    const ix = indexOf(doc);
    if (row.debtId != null && validDate(date) && date < ix.baseline) return addDebtPayment(doc, row.debtId, amount, date, notes, options);
    if (findEventIx(ix, row.id) || receiptsOf(ix, row.id).length) return recordPartialPayment(doc, row.id, date, amount, notes, options);
    if (!validAmount(amount) || !(amount <= row.amount)) throw new Error(MSG.planPartAmount);
    if (!validNote(notes, 10000)) throw new Error(MSG.partNote);
    if (typeof api.recordPlanPayment !== 'function') throw new Error(MSG.planUnavailable);
    // The whole registration is built on a copy, which also checks that the proposal still holds.
    const full = api.recordPlanPayment(clone(doc), row, date, options);
    const record = Object.assign({}, full, { amount, partial: true, eventPlannedAmount: row.amount, notes: notes || '' });
    delete record.fundingPlan;
    paymentsOf(doc).push(record);
    return record;
  }

  const linkedRows = (doc, paymentId) => list(doc.bankTransactions)
    .filter((b) => b && isObject(b.reconciliation) && b.reconciliation.paymentId === paymentId);

  function updateReceipt(doc, paymentId, changes) {
    const payment = list(doc.payments).find((p) => p && p.id === paymentId);
    if (!payment) throw new Error(MSG.receiptNotFound);
    const c = isObject(changes) ? changes : {};
    const date = c.date !== undefined ? c.date : payment.date;
    const amount = c.amount !== undefined ? c.amount : payment.amount;
    const notes = c.notes !== undefined ? c.notes : payment.notes == null ? '' : payment.notes;
    if (!validDate(date) || !validAmount(amount) || typeof notes !== 'string' || notes.length > 10000) throw new Error(MSG.receiptValues);
    const linked = linkedRows(doc, payment.id);
    if (linked.length && (date !== payment.date || amount !== payment.amount)) throw new Error(MSG.receiptLinked);
    const ix = indexOf(doc);
    let older = false;
    if (payment.debtId != null && date < ix.baseline) {
      const confirmed = hasOwn(c, 'openingDebtIncluded') ? c.openingDebtIncluded : payment.openingDebtIncluded;
      if (confirmed !== true) throw new Error(MSG.confirmOlder);
      older = true;
    }
    if (payment.partial === true && !older) {
      const others = sumAmounts(receiptsOf(ix, payment.eventId).filter((r) => r !== payment));
      if (others + amount > payment.eventPlannedAmount) throw new Error(MSG.receiptPartsTotal);
    }
    if (payment.debtId != null && !older) {
      const own = typeof payment.date === 'string' && payment.date >= ix.baseline ? payment.amount : 0;
      if (amount > debtBalance(ix, payment.debtId) + own) throw new Error(MSG.restDebt);
    }
    if (older) {
      payment.openingDebtIncluded = true;
      if (!String(payment.eventId).startsWith('manual:history:')) {
        payment.eventId = 'manual:history:' + payment.id;
        payment.eventDate = date;
        payment.eventPlannedAmount = amount;
        delete payment.eventPlannedDate;
        delete payment.partial;
        // A linked bank row follows the payment to its new reference.
        for (const b of linked) b.reconciliation.eventId = payment.eventId;
      }
    } else {
      delete payment.openingDebtIncluded;
    }
    if (String(payment.eventId).startsWith('manual:history:')) payment.eventDate = date;
    const snapshot = isObject(doc.settings) ? doc.settings.cashSnapshot : null;
    if (isObject(snapshot) && validDate(snapshot.date) && date > snapshot.date && Array.isArray(snapshot.includedPaymentIds)) {
      snapshot.includedPaymentIds = snapshot.includedPaymentIds.filter((x) => x !== payment.id);
    }
    payment.date = date;
    payment.amount = amount;
    payment.notes = notes;
    delete payment.fundingPlan;
    return payment;
  }

  function undoReceipt(doc, paymentId) {
    const payments = list(doc.payments);
    const at = payments.findIndex((p) => p && p.id === paymentId);
    if (at < 0) throw new Error(MSG.receiptNotFound);
    payments.splice(at, 1);
    for (const b of linkedRows(doc, paymentId)) {
      delete b.reconciliation;
      b.autoLinkDisabled = true;
    }
    const snapshot = isObject(doc.settings) ? doc.settings.cashSnapshot : null;
    if (isObject(snapshot) && Array.isArray(snapshot.includedPaymentIds)) {
      snapshot.includedPaymentIds = snapshot.includedPaymentIds.filter((x) => x !== paymentId);
    }
  }

  function addDebtPayment(doc, debtId, amount, date, notes, options) {
    const day = date == null ? today() : date;
    const ix = indexOf(doc);
    if (typeof debtId !== 'string' || !ix.debts.has(debtId)) throw new Error(MSG.debtNotFound);
    if (!validDate(day)) throw new Error(MSG.paymentDate);
    const older = day < ix.baseline;
    if (older && !(isObject(options) && options.openingDebtIncluded === true)) throw new Error(MSG.confirmOlder);
    if (!validAmount(amount) || (!older && amount > debtBalance(ix, debtId))) throw new Error(MSG.debtAmount);
    if (!validNote(notes, 10000)) throw new Error(MSG.partNote);
    const id = newPaymentId(doc, 'manual:');
    const record = { id, eventId: id, date: day, amount, debtId, notes: notes || '' };
    if (older) record.openingDebtIncluded = true;
    paymentsOf(doc).push(record);
    return record;
  }

  function undoPayment(doc, eventId) {
    for (const p of receiptsFor(doc, eventId)) undoReceipt(doc, p.id);
  }

  // ---- repayment plan -------------------------------------------------------------------------

  const PLAN_ASSUMPTIONS = Object.freeze([
    'Bedragen zijn een planning; je werkelijke inkomsten en uitgaven kunnen afwijken.',
    'Rente, incasso- en bijkomende kosten zijn niet opgegeven en worden als nul gerekend.',
    'Extra aflossingen zijn voorstellen. Controleer betaalafspraken, eindtermijnen en toestemming voor vervroegd aflossen bij de schuldeiser.',
    'De betaaldata zeggen zonder actueel banksaldo niet of op iedere dag voldoende saldo beschikbaar is.',
    'Begrote bedragen voor levensonderhoud en buffer worden iedere maand gereserveerd.',
  ]);
  const EXTRA_PRIORITIES = new Set(['smallestFirst', 'unarrangedFirst', 'fullPayoffFirst']);
  const hasInstallment = (debt) => validAmount(debt.installment);

  function unarrangedFirst(settings) {
    const p = settings.extraDebtPriority == null ? 'fullPayoffFirst' : settings.extraDebtPriority;
    if (!EXTRA_PRIORITIES.has(p)) throw new Error(MSG.extraPriority);
    return p !== 'smallestFirst';
  }

  // Order in which debts take extra repayments; amountOf gives the amount still repayable.
  function orderDebtsForExtra(debts, unarranged, amountOf) {
    return debts.slice().sort((a, b) => {
      const r = priorityRank(a) - priorityRank(b);
      if (r) return r;
      if (unarranged) {
        const ia = hasInstallment(a) ? 1 : 0;
        const ib = hasInstallment(b) ? 1 : 0;
        if (ia !== ib) return ia - ib;
      }
      const d = amountOf(a) - amountOf(b);
      return d || compareText(a.id, b.id);
    });
  }

  const pausedDebtIdsOf = (doc) => list(doc.debts).filter((d) => d && d.paused === true && typeof d.id === 'string')
    .map((d) => d.id).sort();
  const sameIds = (a, b) => Array.isArray(a) && a.length === b.length && a.every((x, i) => x === b[i]);

  function storedProjection(doc) {
    const s = isObject(doc.settings) ? doc.settings : {};
    const p = s.payoffProjection;
    if (!isObject(p) || !sameIds(p.pausedDebtIds, pausedDebtIdsOf(doc))) return null;
    return p;
  }

  // Event ids of debt terms that carry a payment or a date override, per debt; built once per index.
  function termIdsByDebt(ix) {
    if (ix.termIds) return ix.termIds;
    const map = new Map();
    const note = (id) => {
      if (typeof id !== 'string' || !id.startsWith('debt:')) return;
      const parsed = parseEventId(id);
      if (!parsed || parsed.form !== 'debt') return;
      let set = map.get(parsed.debtId);
      if (!set) map.set(parsed.debtId, set = new Set());
      set.add(id);
    };
    for (const id of ix.byEvent.keys()) note(id);
    for (const id of ix.dateOverrides.keys()) note(id);
    ix.termIds = map;
    return map;
  }

  // Every regular term of a debt with its own date, payment day and logical month.
  function debtTerms(ix, debt) {
    if (!ix.termCache) ix.termCache = new Map();
    if (ix.termCache.has(debt.id)) return ix.termCache.get(debt.id);
    const out = [];
    for (const id of termIdsByDebt(ix).get(debt.id) || []) out.push(describeTerm(ix, debt, id));
    ix.termCache.set(debt.id, out);
    return out;
  }

  function describeTerm(ix, debt, id) {
    const logical = id.slice(-7);
    const receipts = receiptsOf(ix, id);
    const settle = paidForIx(ix, id);
    const first = receipts[0];
    const own = first && validDate(first.eventDate) ? first.eventDate : debtPaymentDate(debt, logical);
    const deadline = dueDate(logical, debt.day);
    let personal = plannedDateIx(ix, id);
    if (!personal) {
      const from = settle || first;
      personal = from && validDate(from.eventPlannedDate) ? from.eventPlannedDate : null;
    }
    let payDay = personal;
    let incomePlan = null;
    if (!payDay && !settle) {
      incomePlan = incomePlanIx(ix, { id, type: 'debt', debtId: debt.id, sourceId: debt.id, date: own, deadline });
      if (incomePlan) payDay = incomePlan.date;
    }
    if (!payDay) payDay = own;
    return {
      id, logical, own, deadline, personal, payDay, incomePlan, receipts, settle,
      planMonth: settle ? logical : payDay.slice(0, 7),
    };
  }

  function regularDebtTerms(ix, debt, planMonth) {
    const direct = 'debt:' + debt.id + ':' + planMonth;
    const terms = debtTerms(ix, debt).filter((t) => t.planMonth === planMonth);
    if (!terms.some((t) => t.id === direct)) {
      const t = describeTerm(ix, debt, direct);
      if (t.planMonth === planMonth) terms.push(t);
    }
    return terms.sort((a, b) => (a.own !== b.own ? (a.own < b.own ? -1 : 1) : compareText(a.id, b.id)));
  }

  // Repayments per debt from the baseline on, each with the plan month it counts for.
  function repaymentsByDebt(ix) {
    if (ix.repayments) return ix.repayments;
    const map = new Map();
    for (const [debtId, payments] of ix.byDebt) {
      const rows = [];
      for (const p of payments) {
        if (typeof p.date !== 'string' || p.date < ix.baseline) continue;
        rows.push({ payment: p, month: debtPaymentMonth(p), amount: Number(p.amount) || 0 });
      }
      map.set(debtId, rows);
    }
    ix.repayments = map;
    return map;
  }

  function planStartMonth(ix, option) {
    const s = ix.settings;
    let start = option != null ? option : s.planStart != null && s.planStart !== '' ? s.planStart : shiftMonth(today().slice(0, 7), 1);
    if (!validMonth(start)) throw new Error(MSG.planStart);
    if (validDate(ix.baseline) && start < ix.baseline.slice(0, 7)) throw new Error(MSG.planBeforeBaseline);
    return start;
  }

  function checkLimits(ix) {
    const s = ix.settings;
    const limits = s.liquidityExtraLimits;
    if (limits != null) {
      if (!isObject(limits)) throw new Error(MSG.limits);
      for (const key of Object.keys(limits)) {
        if (!validMonth(key) || !validAmount(limits[key], true)) throw new Error(MSG.limitEntry);
      }
    }
    if (s.extraPaymentSlots != null) {
      const fault = extraSlotsFault(s.extraPaymentSlots, ix.baseline);
      if (fault) throw new Error(fault);
    }
  }

  function plan(doc, options) {
    const ix = indexOf(doc);
    if (!ix.monthMemo) return computePlan(doc, options, ix);
    return clone(keptPlan(ix, doc, options));
  }

  // The plan for readers that never change it: on a shared index the document stands still, so
  // one frozen plan per set of options serves every reader of the call without a copy.
  function planView(doc, options) {
    const ix = indexOf(doc);
    return ix.monthMemo ? keptPlan(ix, doc, options) : computePlan(doc, options, ix);
  }

  function keptPlan(ix, doc, options) {
    const key = JSON.stringify(isObject(options) ? options : {});
    if (!ix.planMemo) ix.planMemo = new Map();
    if (!ix.planMemo.has(key)) ix.planMemo.set(key, deepFreeze(computePlan(doc, options, ix)));
    return ix.planMemo.get(key);
  }

  function deepFreeze(value) {
    if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Object.keys(value)) deepFreeze(value[key]);
    }
    return value;
  }

  function computePlan(doc, options, ix) {
    const opts = isObject(options) ? options : {};
    const s = ix.settings;
    const start = planStartMonth(ix, opts.startMonth);
    const stored = storedProjection(doc);
    if (stored && isObject(stored.plan) && stored.plan.startMonth === start) return clone(stored.plan);
    const unarranged = unarrangedFirst(s);
    let limit = 120;
    if (opts.months != null && Number.isFinite(Number(opts.months))) limit = Math.min(120, Math.max(1, Math.trunc(Number(opts.months))));
    const pick = (key) => (hasOwn(opts, key) ? opts[key] : s[key]);
    const livingBudget = pick('livingBudget');
    const buffer = pick('buffer');
    const extraLimit = pick('extraLimit');
    checkLimits(ix);
    if (extraLimit != null && !validAmount(extraLimit, true)) throw new Error(MSG.extraLimit);
    const limits = isObject(s.liquidityExtraLimits) ? s.liquidityExtraLimits : null;
    const slots = isObject(s.extraPaymentSlots) ? s.extraPaymentSlots : null;
    const complete = validAmount(livingBudget, true) && validAmount(buffer, true);
    const debts = list(doc.debts).filter((d) => d && typeof d.id === 'string');
    const repayments = repaymentsByDebt(ix);
    const remaining = new Map();
    let initialDebt = 0;
    for (const debt of debts) {
      let left = Number(debt.balance) || 0;
      for (const r of repayments.get(debt.id) || []) if (r.month != null && r.month < start) left -= r.amount;
      left = Math.max(0, left);
      remaining.set(debt.id, left);
      initialDebt += left;
    }
    const laterThan = (debtId, month) => {
      let sum = 0;
      for (const r of repayments.get(debtId) || []) if (r.month != null && r.month > month) sum += r.amount;
      return sum;
    };
    const anyLater = (month) => debts.some((d) => (repayments.get(d.id) || []).some((r) => r.month != null && r.month > month));
    // Part-paid repayments by hand and proposals, per logical month.
    const committedByMonth = new Map();
    for (const p of ix.manual) {
      if (p.partial !== true || (opts.skipUnpaidExtraRemainders && p.eventId.startsWith('manual:plan:'))) continue;
      push(committedByMonth, debtPaymentMonth(p), p);
    }
    const schedule = [];
    let payoffMonth = initialDebt === 0 ? start : null;
    for (let i = 0; i < limit; i += 1) {
      const m = shiftMonth(start, i);
      const projection = projectedMonth(ix, m);
      let openingDebt = 0;
      for (const debt of debts) openingDebt += remaining.get(debt.id);
      const alloc = new Map(debts.map((d) => [d.id, {
        debtId: d.id, name: d.name, minimum: 0, minimumEntries: [], extra: 0, actual: 0, payment: 0, remaining: 0,
        needsAgreement: !hasInstallment(d),
      }]));
      let actual = 0;
      for (const debt of debts) {
        for (const r of repayments.get(debt.id) || []) {
          if (r.month !== m) continue;
          const take = Math.min(Math.max(0, r.amount), remaining.get(debt.id));
          remaining.set(debt.id, remaining.get(debt.id) - take);
          alloc.get(debt.id).actual += take;
          actual += take;
        }
      }
      const later = new Map(debts.map((d) => [d.id, laterThan(d.id, m)]));
      const repayable = (debtId) => Math.max(0, remaining.get(debtId) - later.get(debtId));
      let committed = 0;
      const seen = new Set();
      for (const p of committedByMonth.get(m) || []) {
        if (seen.has(p.eventId)) continue;
        seen.add(p.eventId);
        const debt = ix.debts.get(p.debtId);
        if (!debt || debt.paused === true || !alloc.has(debt.id)) continue;
        const progress = progressOf(ix, p.eventId, p.eventPlannedAmount);
        if (progress.settled) continue;
        const open = Math.min(Math.max(0, progress.originalAmount - progress.paidAmount), repayable(debt.id));
        if (!(open > 0)) continue;
        remaining.set(debt.id, remaining.get(debt.id) - open);
        alloc.get(debt.id).extra += open;
        committed += open;
      }
      let minimum = 0;
      for (const debt of debts) {
        if (debt.paused === true || !hasInstallment(debt)) continue;
        for (const term of regularDebtTerms(ix, debt, m)) {
          if (term.settle || !active(debt, term.deadline) || term.deadline < ix.baseline) continue;
          const partReceipts = term.receipts.filter((r) => r.partial === true);
          const face = partReceipts.length && validAmount(partReceipts[0].eventPlannedAmount) ? partReceipts[0].eventPlannedAmount : debt.installment;
          const paid = sumAmounts(partReceipts);
          const amount = Math.min(Math.max(0, face - paid), repayable(debt.id));
          if (!(amount > 0)) continue;
          remaining.set(debt.id, remaining.get(debt.id) - amount);
          const a = alloc.get(debt.id);
          a.minimum += amount;
          a.minimumEntries.push({ id: term.id, amount, date: term.own, deadline: term.deadline });
          minimum += amount;
        }
      }
      const mandatory = projection.expenses + projection.invoices + minimum + actual + committed;
      const living = hasOwn(opts, 'livingBudget') && livingBudget != null ? livingBudget : projection.living;
      const room = projection.income - mandatory - (complete ? living + buffer : projection.living);
      let budget = complete ? Math.max(0, room) : 0;
      // Committed extra above the maximum leaves no new room; it never turns into a negative extra.
      if (extraLimit != null) budget = Math.min(budget, Math.max(0, extraLimit - committed));
      if (limits) budget = Math.min(budget, hasOwn(limits, m) ? limits[m] : 0);
      if (slots) {
        const slotSum = list(hasOwn(slots, m) ? slots[m] : null).reduce((sum, x) => sum + x.amount, 0);
        budget = Math.min(budget, Math.max(0, slotSum - committed));
      }
      let newExtra = 0;
      const dueDay = (debt) => dueDate(m, debt.day);
      const takers = orderDebtsForExtra(debts.filter((d) => d.paused !== true && repayable(d.id) > 0 && active(d, dueDay(d))),
        unarranged, (d) => repayable(d.id));
      for (const debt of takers) {
        if (budget - newExtra <= 0) break;
        const take = Math.min(repayable(debt.id), budget - newExtra);
        remaining.set(debt.id, remaining.get(debt.id) - take);
        alloc.get(debt.id).extra += take;
        newExtra += take;
      }
      let closingDebt = 0;
      const allocations = [];
      for (const debt of debts) {
        const a = alloc.get(debt.id);
        a.payment = a.minimum + a.extra + a.actual;
        a.remaining = remaining.get(debt.id);
        closingDebt += a.remaining;
        allocations.push(a);
      }
      const extra = committed + newExtra;
      schedule.push({
        month: m, income: projection.income, expenses: projection.expenses, invoices: projection.invoices,
        openingDebt, minimum, actual, extra, totalPayments: minimum + actual + extra, closingDebt,
        roomBeforeExtra: complete ? room + committed : null, unallocated: complete ? room - newExtra : null,
        shortfall: room < 0 ? -room : 0, livingBudget: complete ? living : null, buffer: complete ? buffer : null, allocations,
      });
      if (closingDebt === 0) { if (payoffMonth == null) payoffMonth = m; break; }
      if (i >= 11 && !complete && minimum === 0 && !anyLater(m)) break;
    }
    const last = schedule[schedule.length - 1];
    return {
      startMonth: start,
      budgetComplete: complete,
      initialDebt,
      totalDebt: initialDebt,
      payoffMonth,
      monthsToPayoff: initialDebt === 0 ? 0 : last && last.closingDebt === 0 ? schedule.length : null,
      schedule,
      firstMonth: schedule[0] || null,
      totalExtra: schedule.reduce((sum, r) => sum + r.extra, 0),
      totalMinimum: schedule.reduce((sum, r) => sum + r.minimum, 0),
      hasShortfall: schedule.some((r) => r.shortfall > 0),
      remainingDebt: last ? last.closingDebt : initialDebt,
      assumptions: PLAN_ASSUMPTIONS.slice(),
    };
  }

  const INCOME_LABEL = 'Extra na inkomsten';

  function planRowsIx(ix, doc, monthRow) {
    if (!isObject(monthRow) || !validMonth(monthRow.month) || !Array.isArray(monthRow.allocations)) throw new Error(MSG.planMonth);
    const m = monthRow.month;
    const stored = storedProjection(doc);
    if (stored && isObject(stored.rowsByMonth) && hasOwn(stored.rowsByMonth, m) && Array.isArray(stored.rowsByMonth[m])) {
      return clone(stored.rowsByMonth[m]);
    }
    const s = ix.settings;
    const slots = s.extraPaymentSlots != null ? s.extraPaymentSlots : null;
    const debts = list(doc.debts).filter((d) => d && typeof d.id === 'string');
    const allocations = new Map();
    for (const a of monthRow.allocations) if (isObject(a) && !allocations.has(a.debtId)) allocations.set(a.debtId, a);
    const nextSeq = new Map();
    const proposalId = (debt) => {
      const prefix = 'manual:plan:' + debt.id + ':' + m + ':';
      if (!nextSeq.has(debt.id)) {
        let high = 0;
        for (const id of ix.byEvent.keys()) {
          if (!id.startsWith(prefix)) continue;
          const n = id.slice(prefix.length);
          if (/^\d+$/.test(n)) high = Math.max(high, Number(n));
        }
        nextSeq.set(debt.id, high + 1);
      }
      const seq = nextSeq.get(debt.id);
      nextSeq.set(debt.id, seq + 1);
      return prefix + seq;
    };
    const rows = [];
    const build = (debt, own) => {
      const row = Object.assign({
        debtId: debt.id, name: debt.name, month: m, reference: typeof debt.reference === 'string' ? debt.reference : '',
        deadline: null, paid: false, paymentDate: null, needsAgreement: false,
      }, own);
      row.originalDate = row.date;
      const receipts = receiptsOf(ix, row.id);
      const settle = paidForIx(ix, row.id);
      const personal = (settle && validDate(settle.eventPlannedDate) ? settle.eventPlannedDate : null) || plannedDateIx(ix, row.id);
      row.plannedDate = personal || null;
      if (personal) row.date = personal;
      else if (row.kind === 'minimum' && !row.paid) {
        const planned = incomePlanIx(ix, { id: row.id, type: 'debt', debtId: debt.id, sourceId: debt.id, date: row.date, deadline: row.deadline });
        if (planned) { row.date = planned.date; row.incomePlannedDate = planned.date; row.incomePlannedSourceId = planned.sourceId; }
      }
      const face = receipts.length && receipts[0].partial === true && receipts[0].eventPlannedAmount != null ? receipts[0].eventPlannedAmount : row.amount;
      const progress = progressOf(ix, row.id, face);
      row.originalAmount = progress.originalAmount;
      row.paidAmount = progress.paidAmount;
      row.remainingAmount = progress.remainingAmount;
      row.partial = progress.partial;
      row.receipts = progress.receipts;
      if (receipts.some((r) => r.partial === true)) {
        row.paid = progress.settled;
        row.amount = progress.settled ? progress.paidAmount : progress.remainingAmount;
        row.paymentDate = progress.settled && settle ? settle.date : null;
      }
      if (!row.paid && debt.paused === true) row.paused = true;
      rows.push(row);
      return row;
    };
    const openExtraRemainder = new Map();
    for (const debt of debts) {
      const a = allocations.get(debt.id);
      for (const term of regularDebtTerms(ix, debt, m)) {
        const base = { id: term.id, kind: 'minimum', date: term.own, deadline: term.deadline };
        if (term.settle) {
          build(debt, Object.assign(base, {
            name: term.settle.eventName || debt.name, timingLabel: term.settle.eventTimingLabel || timingLabel(debt),
            amount: term.settle.amount, paid: true, paymentDate: term.settle.date,
          }));
          continue;
        }
        let amount = 0;
        if (debt.paused === true && term.receipts.length) amount = Number(term.receipts[0].eventPlannedAmount) || 0;
        else if (a) {
          const entries = list(a.minimumEntries);
          const entry = entries.find((e) => e && e.id === term.id);
          if (entry) amount = entry.amount;
          else if (!entries.length && term.logical === m) amount = Number(a.minimum) || 0;
        }
        if (amount > 0) build(debt, Object.assign(base, { timingLabel: timingLabel(debt), amount }));
      }
      const seen = new Set();
      for (const p of ix.manual) {
        if (p.debtId !== debt.id || seen.has(p.eventId) || debtPaymentMonth(p) !== m) continue;
        seen.add(p.eventId);
        const receipts = receiptsOf(ix, p.eventId);
        const first = receipts[0];
        const label = first.eventTimingLabel || 'Extra aflossing geregistreerd';
        const own = {
          id: p.eventId, kind: p.eventId.startsWith('manual:plan:') ? 'extra' : 'manual', name: first.eventName || debt.name,
          date: validDate(first.eventDate) ? first.eventDate : first.date, timingLabel: label,
          amount: sumAmounts(receipts), paid: true, paymentDate: first.date,
        };
        if (label.startsWith(INCOME_LABEL)) {
          own.incomeDate = own.date;
          own.incomeName = label.startsWith(INCOME_LABEL + ' · ') ? label.slice(INCOME_LABEL.length + 3) : null;
        }
        const row = build(debt, own);
        if (row.kind === 'extra' && row.partial) openExtraRemainder.set(debt.id, (openExtraRemainder.get(debt.id) || 0) + row.remainingAmount);
      }
      if (slots == null && a) {
        const extra = (Number(a.extra) || 0) - (openExtraRemainder.get(debt.id) || 0);
        if (extra > 0) {
          build(debt, {
            id: proposalId(debt), kind: 'extra', date: lastDayOf(m), timingLabel: 'Voorgestelde betaaldatum', amount: extra,
            needsAgreement: !hasInstallment(debt),
          });
        }
      }
    }
    if (slots != null) {
      const unarranged = unarrangedFirst(s);
      const targets = [];
      for (const a of allocations.values()) {
        const debt = ix.debts.get(a.debtId);
        const amount = Math.max(0, (Number(a.extra) || 0) - (openExtraRemainder.get(a.debtId) || 0));
        if (!debt || !(amount > 0)) continue;
        targets.push({ debt, left: amount, before: (Number(a.remaining) || 0) + (Number(a.extra) || 0) });
      }
      const byDebt = new Map(targets.map((t) => [t.debt.id, t]));
      const ordered = orderDebtsForExtra(targets.map((t) => t.debt), unarranged, (d) => byDebt.get(d.id).before).map((d) => byDebt.get(d.id));
      const monthSlots = list(isObject(slots) && hasOwn(slots, m) ? slots[m] : null)
        .map((slot, at) => ({ slot, at })).sort((x, y) => (x.slot.date !== y.slot.date ? (x.slot.date < y.slot.date ? -1 : 1) : x.at - y.at));
      let t = 0;
      for (const { slot } of monthSlots) {
        let money = slot.amount;
        while (money > 0 && t < ordered.length) {
          const target = ordered[t];
          const piece = Math.min(money, target.left);
          const name = typeof slot.incomeName === 'string' && slot.incomeName !== '' ? slot.incomeName : null;
          build(target.debt, {
            id: proposalId(target.debt), kind: 'extra', date: slot.date,
            timingLabel: (name ? INCOME_LABEL + ' · ' + name : INCOME_LABEL).slice(0, 300), amount: piece,
            needsAgreement: !hasInstallment(target.debt), incomeDate: slot.date, incomeName: name,
          });
          money -= piece;
          target.left -= piece;
          if (target.left === 0) t += 1;
        }
      }
    }
    const kept = rows.filter((r) => r.paused !== true || r.paid || r.paidAmount > 0);
    return kept.sort((a, b) => {
      if (a.date !== b.date) return a.date < b.date ? -1 : 1;
      const ka = a.kind === 'minimum' ? 0 : 1;
      const kb = b.kind === 'minimum' ? 0 : 1;
      return ka - kb || compareText(a.name, b.name);
    });
  }

  function planRows(doc, monthRow) {
    return planRowsIx(indexOf(doc), doc, monthRow);
  }

  function recordPlanPayment(doc, row, date, options) {
    if (!isObject(row) || typeof row.id !== 'string') throw new Error(MSG.planRow);
    const ix = indexOf(doc);
    const settled = paidForIx(ix, row.id);
    if (settled) return settled;
    const debt = ix.debts.get(row.debtId);
    if (row.paused === true || (debt && debt.paused === true)) throw new Error(MSG.planPaused);
    const day = date == null ? today() : date;
    if (!validDate(day)) throw new Error(MSG.paymentDate);
    const parsed = parseEventId(row.id);
    if (!parsed || (parsed.form !== 'debt' && parsed.form !== 'plan')) throw new Error(MSG.planUnavailable);
    const thisMonth = today().slice(0, 7);
    const s = ix.settings;
    let start = validMonth(s.planStart) ? s.planStart : thisMonth;
    if (start < thisMonth) start = thisMonth;
    const current = plan(doc, { startMonth: start });
    let found = null;
    for (const monthRow of current.schedule) {
      found = planRowsIx(ix, doc, monthRow).find((r) => r.id === row.id && !r.paid);
      if (found) break;
    }
    if (!found || found.debtId !== row.debtId || found.amount !== row.amount || found.date !== row.date || found.kind !== row.kind) {
      throw new Error(MSG.planChanged);
    }
    if (found.kind === 'minimum') {
      const event = eventByIdIx(ix, row.id);
      const open = event ? (event.partial ? event.remainingAmount : event.amount) : null;
      if (open !== found.amount) throw new Error(MSG.planFutureTerm);
      return recordPayment(doc, row.id, day);
    }
    const left = debtBalance(ix, found.debtId);
    if (found.amount > left) throw new Error(MSG.planAboveBalance);
    const fullPayoff = row.isFullPayoff === true || found.isFullPayoff === true;
    if (fullPayoff && found.amount !== left) throw new Error(MSG.planPayoffChanged);
    const record = addDebtPayment(doc, found.debtId, found.amount, day, PLAN_NOTE, options);
    record.id = row.id;
    record.eventId = row.id;
    record.sourceId = found.debtId;
    record.eventName = found.name;
    record.eventType = 'debt';
    record.eventDate = found.originalDate || found.date;
    if (found.plannedDate) record.eventPlannedDate = found.plannedDate;
    record.eventCategory = fullPayoff ? 'Volledig aflossen' : 'Extra aflossing';
    record.eventTimingLabel = found.timingLabel || '';
    record.eventPlannedAmount = found.amount;
    return record;
  }

  // ---- quick validation -----------------------------------------------------------------------

  const BUDGET_KEYS = ['livingBudget', 'buffer', 'extraLimit', 'openingBalance', 'groceriesWeekly', 'fuelMonthly',
    'tobaccoMonthly', 'smokingMonthly', 'otherMonthly'];
  const FACILITIES = new Set(['groceries', 'transport', 'leisure', 'smoking', 'other', 'buffer']);
  const READ_ID_RE = /^[A-Za-z0-9:_.-]{1,220}$/;
  const IBAN_RE = /^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/;
  const isInt = (v, min, max) => Number.isInteger(v) && v >= min && v <= max;
  const optionalText = (v, max) => v == null || (typeof v === 'string' && v.length <= max);
  const requiredText = (v, max) => typeof v === 'string' && v.trim() !== '' && v.length <= max;
  const boundedList = (v, max) => Array.isArray(v) && v.length <= max;

  function validateState(doc) {
    if (!isObject(doc)) return { valid: false, errors: [V.notDocument] };
    const errors = [];
    const fail = (message) => { if (errors.length < MAX_ERRORS) errors.push(message); };
    const done = () => ({ valid: errors.length === 0, errors });

    if (doc.version !== 1) fail(V.version);
    if (!validDate(doc.baselineDate)) fail(V.baseline);
    for (const key of ['recurring', 'debts', 'invoices', 'payments']) if (!boundedList(doc[key], MAX_ITEMS)) fail(V.list(key));
    if (doc.extraIncomes != null && !boundedList(doc.extraIncomes, MAX_ITEMS)) fail(V.extraList);
    if (errors.length) return done();
    const baseline = doc.baselineDate;

    const checkItems = (items, own) => {
      const byId = new Map();
      for (const item of items) {
        if (!isObject(item) || !isItemId(item.id) || byId.has(item.id)) { fail(V.identity); continue; }
        byId.set(item.id, item);
        if (!requiredText(item.name, 300)) fail(V.name);
        if (!optionalText(item.category, 300)) fail(V.category);
        if (!optionalText(item.reference, 300)) fail(V.reference);
        if (item.priority !== undefined && !PRIORITIES.includes(item.priority)) fail(V.priority);
        if (!optionalText(item.notes, 10000)) fail(V.notes);
        const start = item.startDate;
        const end = item.endDate;
        if (start != null && start !== '' && !validDate(start)) fail(V.startDate);
        if (end != null && end !== '' && (!validDate(end) || (validDate(start) && end < start))) fail(V.endDate);
        own(item);
      }
      return byId;
    };

    const recurring = checkItems(doc.recurring, (item) => {
      const f = item.frequency;
      const known = FREQUENCIES.includes(f);
      if (!validAmount(item.amount) || (item.kind !== 'income' && item.kind !== 'expense') || !known) fail(V.recurring);
      if (hasOwn(MONTH_STEP, f) && !isInt(item.day, 1, 31)) fail(V.day);
      if (hasOwn(WEEK_INTERVAL, f) && !isInt(item.weekday, 0, 6)) fail(V.weekday);
      if (known && f !== 'weekly' && f !== 'monthly' && !validDate(item.startDate)) fail(V.firstDate);
      if (item.timing === 'range' && !(Number.isInteger(item.rangeEnd) && item.rangeEnd >= item.day && item.rangeEnd <= 31)) fail(V.range);
    });
    const debts = checkItems(doc.debts, (item) => {
      if (!validAmount(item.balance, true) || !validAmount(item.installment, true) || !isInt(item.day, 1, 31)) fail(V.debt);
      if (item.paused !== undefined && typeof item.paused !== 'boolean') fail(V.debtPaused);
    });
    checkItems(doc.invoices, (item) => {
      if (!validAmount(item.amount) || !validDate(item.dueDate)) fail(V.invoice);
    });
    const incomes = checkItems(list(doc.extraIncomes), (item) => {
      if (!validAmount(item.amount) || !validDate(item.date)) fail(V.extraIncome);
    });

    const recurringIncome = (id) => {
      const parsed = parseEventId(id);
      if (!parsed || parsed.form !== 'recurring') return false;
      const item = recurring.get(parsed.itemId);
      return !!item && item.kind === 'income';
    };

    if (doc.amountOverrides !== undefined) {
      if (!boundedList(doc.amountOverrides, MAX_ITEMS)) fail(V.amountOverrides);
      else {
        const seen = new Set();
        for (const e of doc.amountOverrides) {
          const ok = isObject(e) && takesAmountOverride(e.eventId) && validAmount(e.amount) && !seen.has(e.eventId);
          if (isObject(e)) seen.add(e.eventId);
          if (!ok) fail(V.amountOverride);
        }
      }
    }
    if (doc.dateOverrides !== undefined) {
      if (!boundedList(doc.dateOverrides, MAX_ITEMS)) fail(V.dateOverrides);
      else {
        const seen = new Set();
        for (const e of doc.dateOverrides) {
          let ok = isObject(e) && takesDateOverride(e.eventId) && validDate(e.date) && e.date >= baseline && !seen.has(e.eventId);
          if (isObject(e)) seen.add(e.eventId);
          if (ok) {
            const hasPart = e.partAmount !== undefined;
            if (hasPart && !(/^(recurring|living|invoice):/.test(e.eventId) && validAmount(e.partAmount) && !recurringIncome(e.eventId))) ok = false;
            if (e.note !== undefined && !(hasPart && typeof e.note === 'string' && e.note.length <= 3000)) ok = false;
            if (e.remainderDate !== undefined && !(hasPart && validDate(e.remainderDate) && e.remainderDate >= baseline)) ok = false;
          }
          if (!ok) fail(V.dateOverride);
        }
      }
    }

    const seenIds = new Set();
    const lastByEvent = new Map();
    const byEvent = new Map();
    const accepted = [];
    for (const p of doc.payments) {
      let ok = isObject(p) && typeof p.id === 'string' && p.id !== '' && !seenIds.has(p.id)
        && typeof p.eventId === 'string' && p.eventId !== '' && validDate(p.date) && validAmount(p.amount);
      if (isObject(p) && typeof p.id === 'string') seenIds.add(p.id);
      if (ok && lastByEvent.has(p.eventId)) ok = p.partial === true && lastByEvent.get(p.eventId).partial === true;
      if (!ok) { fail(V.payment); continue; }
      lastByEvent.set(p.eventId, p);
      push(byEvent, p.eventId, p);
      accepted.push(p);
      const hasDebt = p.debtId != null;
      if (p.partial !== undefined && !(p.partial === true && validAmount(p.eventPlannedAmount)
        && p.eventType !== 'income' && !recurringIncome(p.eventId))) fail(V.partial);
      if (p.eventId.startsWith('income:')) {
        const income = incomes.get(p.eventId.slice(7));
        if (!income || hasDebt || (p.eventType !== undefined && p.eventType !== 'income')
          || (p.sourceId !== undefined && p.sourceId !== income.id)) fail(V.incomePayment);
      }
      if (p.eventPlannedDate !== undefined && !validDate(p.eventPlannedDate)) fail(V.plannedDate);
      if (p.eventType !== undefined && !EVENT_TYPES.includes(p.eventType)) fail(V.eventType);
      if (hasDebt) {
        if (!debts.has(p.debtId) || (p.date < baseline && p.openingDebtIncluded !== true)) fail(V.debtPayment);
        if (!p.eventId.startsWith('debt:') && !p.eventId.startsWith('manual:')) fail(V.debtReference);
      } else if (!takesAmountOverride(p.eventId)) {
        fail(V.reference2);
      }
      if (p.openingDebtIncluded !== undefined && !(p.openingDebtIncluded === true && hasDebt && p.date < baseline
        && p.eventId.startsWith('manual:') && p.partial === undefined)) fail(V.history);
    }
    for (const [eventId, last] of lastByEvent) {
      if (last.partial !== true) continue;
      const all = byEvent.get(eventId);
      const same = all.every((x) => x.partial === true && x.eventPlannedAmount === last.eventPlannedAmount
        && x.debtId === last.debtId && x.eventType === last.eventType && x.sourceId === last.sourceId);
      if (!same || sumAmounts(all) > last.eventPlannedAmount) fail(V.parts);
    }
    for (const debt of debts.values()) {
      if (!validAmount(debt.balance, true)) continue;
      const repaid = sumAmounts(accepted.filter((p) => p.debtId === debt.id && p.date >= baseline));
      if (repaid > debt.balance) fail(V.repaid);
    }

    const s = doc.settings;
    if (!isObject(s)) { fail(V.settings); return done(); }
    for (const key of BUDGET_KEYS) if (s[key] != null && !validAmount(s[key], true)) fail(V.budget);
    if (s.customLivingPots != null) {
      if (!boundedList(s.customLivingPots, 100)) fail(V.pots);
      else {
        const seen = new Set();
        for (const pot of s.customLivingPots) {
          const ok = isObject(pot) && isPotId(pot.id) && !seen.has(pot.id) && requiredText(pot.name, 100)
            && (pot.period === 'weekly' || pot.period === 'monthly') && validAmount(pot.amount, true) && typeof pot.enabled === 'boolean';
          if (isObject(pot)) seen.add(pot.id);
          if (!ok) fail(V.pot);
          const icons = globalThis.LivingPotIcons;
          if (isObject(pot) && pot.icon !== undefined && !(icons && icons.isKey(pot.icon))) fail(V.potIcon);
        }
      }
    }
    if (s.incomeCategories != null) {
      const seen = new Set();
      const ok = boundedList(s.incomeCategories, 100) && s.incomeCategories.every((c) => {
        if (!requiredText(c, 100)) return false;
        const key = c.trim().toLowerCase();
        if (seen.has(key)) return false;
        seen.add(key);
        return true;
      });
      if (!ok) fail(V.incomeCategories);
    }
    if (s.notificationReadIds != null) {
      const ids = s.notificationReadIds;
      const ok = boundedList(ids, 300) && ids.every((x) => typeof x === 'string' && READ_ID_RE.test(x)) && new Set(ids).size === ids.length;
      if (!ok) fail(V.readIds);
    }
    if (s.onboardingComplete != null && typeof s.onboardingComplete !== 'boolean') fail(V.onboarding);
    if (s.livingFacilities != null) {
      const f = s.livingFacilities;
      if (!isObject(f) || !Object.keys(f).every((k) => FACILITIES.has(k) && typeof f[k] === 'boolean')) fail(V.facilities);
    }
    if (s.fuelTiming != null && s.fuelTiming !== 'salary' && s.fuelTiming !== 'firstWednesday') fail(V.fuelTiming);
    if (s.tobaccoTiming != null && s.tobaccoTiming !== 'monthEnd' && s.tobaccoTiming !== 'firstWednesday') fail(V.tobaccoTiming);
    if (s.tobaccoTimingFrom != null && !validMonth(s.tobaccoTimingFrom)) fail(V.tobaccoFrom);
    if (s.extraDebtPriority != null && !['smallestFirst', 'unarrangedFirst', 'fullPayoffFirst'].includes(s.extraDebtPriority)) fail(V.extraPriority);
    if (s.extraPaymentSlots != null) {
      const message = extraSlotsFault(s.extraPaymentSlots, baseline);
      if (message) fail(message);
    }
    if (s.planStart != null && s.planStart !== '' && !(validMonth(s.planStart) && s.planStart >= baseline.slice(0, 7))) fail(V.planStart);
    if (s.rentReserve != null) {
      const r = s.rentReserve;
      if (!isObject(r) || !validAmount(r.amount, true) || !validDate(r.asOf) || !validMonth(r.month)
        || !validDate(r.nextIncomeDate) || !isItemId(r.nextIncomeSourceId)) fail(V.rentReserve);
    }
    if (isObject(s.cashSnapshot) && s.cashSnapshot.reservedLiving != null) {
      const c = s.cashSnapshot;
      let total = c.reservedLiving + amountOr0(c.reservedRent);
      for (const bill of list(c.reservedBills)) total += isObject(bill) ? amountOr0(bill.amount) : 0;
      if (!validAmount(c.reservedLiving, true) || !(total <= c.balance)) fail(V.reservedLiving);
    }
    if (s.bankAccountRoles != null) {
      if (!boundedList(s.bankAccountRoles, 100)) fail(V.roles);
      else {
        const seen = new Set();
        for (const role of s.bankAccountRoles) {
          const account = isObject(role) && typeof role.account === 'string' ? role.account.replace(/[\s-]/g, '').toUpperCase() : null;
          const ok = account !== null && IBAN_RE.test(account) && (role.role === 'living' || role.role === 'general') && !seen.has(account);
          if (account !== null) seen.add(account);
          if (!ok) fail(V.role);
        }
      }
    }
    if (s.paymentFundingOverrides != null) {
      if (!boundedList(s.paymentFundingOverrides, MAX_ITEMS)) fail(V.fundingOverrides);
      else {
        const seen = new Set();
        for (const e of s.paymentFundingOverrides) {
          const ok = isObject(e) && takesDateOverride(e.eventId) && e.mode === 'available' && !seen.has(e.eventId);
          if (isObject(e)) seen.add(e.eventId);
          if (!ok) fail(V.fundingOverride);
        }
      }
    }
    if (s.paymentPriorityOverrides != null) {
      if (!boundedList(s.paymentPriorityOverrides, MAX_ITEMS)) fail(V.priorityOverrides);
      else {
        const seen = new Set();
        for (const e of s.paymentPriorityOverrides) {
          const ok = isObject(e) && /^(recurring|invoice|debt):/.test(e.eventId) && takesDateOverride(e.eventId)
            && e.priority === 'urgent' && !seen.has(e.eventId) && !recurringIncome(e.eventId);
          if (isObject(e)) seen.add(e.eventId);
          if (!ok) fail(V.priorityOverride);
        }
      }
    }
    if (s.appliedUpdates != null) {
      const u = s.appliedUpdates;
      if (!boundedList(u, 100) || !u.every(isItemId) || new Set(u).size !== u.length) fail(V.appliedUpdates);
    }
    return done();
  }

  // The dated moments for extra repayments: the first fault's sentence, or null.
  function extraSlotsFault(slots, baseline) {
    if (!isObject(slots)) return V.slots;
    for (const key of Object.keys(slots)) {
      const entries = slots[key];
      if (!validMonth(key) || !boundedList(entries, 1000)) return V.slotMonth;
      for (const slot of entries) {
        if (!isObject(slot) || !validDate(slot.date) || slot.date.slice(0, 7) !== key || slot.date < baseline
          || !validAmount(slot.amount, true) || !optionalText(slot.incomeName, 300) || slot.incomeName === null) return V.slot;
      }
    }
    return null;
  }

  // ---- the published object -------------------------------------------------------------------

  const api = {
    MAX_AMOUNT,
    today,
    dateString,
    validDate,
    validMonth,
    eventIdMonth,
    shiftMonth,
    daysInMonth,
    dueDate,
    cents,
    parseAmount,
    money,
    clone,
    seed,
    sourceRole,
    get frequencies() { return FREQUENCIES.slice(); },
    weekBasedFrequency,
    recurringDates,
    timingLabel,
    active,
    // month projection and receipts
    month,
    balance,
    receiptsFor,
    paidFor,
    paymentProgress,
    get priorities() { return PRIORITIES.slice(); },
    priorityRank,
    paymentPriority,
    obligationClass,
    obligationRank,
    eventById,
    plannedDateFor,
    debtPaymentMonth,
    debtPaymentDate,
    incomePaymentPlan,
    // living money and the rent reserve
    customLivingAverage,
    livingBudgetForMonth,
    livingFundedByDate,
    rentStatus,
    // occurrence overrides and pauses
    setEventAmount: editing(setEventAmount),
    clearEventAmount: editing(clearEventAmount),
    setEventDate: editing(setEventDate),
    clearEventDate: editing(clearEventDate),
    plannedPaymentPart,
    setPlannedPaymentPart: editing(setPlannedPaymentPart),
    eventUsesAvailableFunds,
    setEventFunding: editing(setEventFunding),
    eventPriorityOverride,
    setEventPriority: editing(setEventPriority),
    isInvoicePaused,
    setInvoicePaused: editing(setInvoicePaused),
    // payments
    recordPayment: editing(recordPayment),
    recordPartialPayment: editing(recordPartialPayment),
    recordPartialPlanPayment: editing(recordPartialPlanPayment),
    updateReceipt: editing(updateReceipt),
    undoReceipt: editing(undoReceipt),
    addDebtPayment: editing(addDebtPayment),
    undoPayment: editing(undoPayment),
    // repayment plan
    plan,
    planView,
    monthView,
    remember,
    isSharing,
    grownFrom,
    planRows,
    recordPlanPayment: editing(recordPlanPayment),
    // consistency
    validateState,
    withSharedIndex,
  };

  globalThis.Finance = Object.freeze(api);
})();
