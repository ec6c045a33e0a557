// Generated households for the benchmarks, shaped like a real administration after some years and
// dated relative to today (the real one, or `today`). Two sizes:
//   small   5 items, 1 debt, 2 invoices, 575 payments over three years, 500 bank rows (one year)
//   medium  80 items, 30 debts, 40 invoices, 4,736 payments, 10,000 bank rows (three years)
// About one bank row in six mirrors a registered payment (same day and amount); a few settle an
// occurrence that was not registered yet; the rest are everyday spending, own transfers and rows
// the household still has to look at. The same size and day always give the same document.
//
//   import { household } from './households.mjs';
//   const doc = household('small');                      // today
//   const doc = household('medium', { today: '2026-03-01' });
//
// The document is the one the page's Store accepts (Store.validate); the events and the bank rows
// come from the page's own engines, run with the clock set to that day.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const engines = path.join(here, '..', 'web', 'src', 'engines');

export const HOUSEHOLD_SIZES = Object.freeze({
  small: Object.freeze({ items: 5, debts: 1, invoices: 2, payments: 575, bankRows: 500, bankMonths: 12 }),
  medium: Object.freeze({ items: 80, debts: 30, invoices: 40, payments: 4736, bankRows: 10000, bankMonths: 36 }),
});

const YEARS = 3;
const pad = (n, w = 2) => String(n).padStart(w, '0');

function localToday() {
  const d = new Date();
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// The engines in a context of their own whose clock stands at noon of `today`.
function enginesOn(today) {
  const context = vm.createContext({ console, Intl, structuredClone, TextEncoder, TextDecoder });
  context.globalThis = context;
  vm.runInContext(`(() => { const Real = Date; const NOW = ${Date.parse(today + 'T12:00:00')};
    class Pinned extends Real { constructor(...a) { if (a.length) super(...a); else super(NOW); } static now() { return NOW; } }
    globalThis.Date = Pinned; })();`, context);
  for (const f of ['finance-engine.js', 'bank-import-engine.js']) {
    vm.runInContext(fs.readFileSync(path.join(engines, f), 'utf8'), context, { filename: f });
  }
  return { Finance: context.Finance, BankImport: context.BankImport };
}

// A small seeded generator (mulberry32), so every run measures the same household.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (items) => items[Math.floor(next() * items.length)],
    chance: (p) => next() < p,
  };
}

function dayNumber(date) {
  return Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10)) / 86400000;
}
function dateOfDay(n) {
  const d = new Date(n * 86400000);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}
const addDays = (date, days) => dateOfDay(dayNumber(date) + days);

// ---- the plan --------------------------------------------------------------------------------

// Payees of the fixed costs, with the word the bank shows; the item's name carries the same word.
const PAYEES = [
  ['Huur', 'Woonstichting De Kade', 'Wonen'], ['Energie', 'Eneco Services B.V.', 'Energie'],
  ['Zorgverzekering', 'CZ Zorgverzekeringen', 'Zorg'], ['Internet', 'Ziggo B.V.', 'Telefoon & internet'],
  ['Telefoon', 'Odido Netherlands', 'Telefoon & internet'], ['Water', 'Vitens N.V.', 'Wonen'],
  ['Spotify', 'Spotify AB', 'Abonnementen'], ['Netflix', 'Netflix International B.V.', 'Abonnementen'],
  ['Sportschool', 'Basic-Fit Nederland', 'Vrije tijd'], ['Inboedelverzekering', 'Centraal Beheer', 'Verzekeringen'],
  ['Autoverzekering', 'ANWB Verzekeren', 'Verzekeringen'], ['Gemeentebelasting', 'Gemeente Utrecht', 'Belastingen'],
  ['Waterschap', 'Waterschap De Dommel', 'Belastingen'], ['Kinderopvang', 'Kinderopvang Het Nest', 'Onderwijs & opvang'],
  ['Contributie voetbal', 'VV Zuidoost', 'Vrije tijd'], ['Muziekles', 'Muziekschool Allegro', 'Vrije tijd'],
  ['Tandarts', 'Tandartspraktijk Smile', 'Zorg'], ['Krant', 'DPG Media B.V.', 'Abonnementen'],
  ['Parkeervergunning', 'Gemeente Utrecht Parkeren', 'Vervoer'], ['Lease fiets', 'Swapfiets', 'Vervoer'],
];
const EMPLOYERS = ['Bakkerij Van Dam', 'Gemeente Utrecht', 'Zorggroep Noord', 'Horeca De Vlijt', 'Technobouw B.V.'];
const CREDITORS = ['Belastingdienst', 'CJIB', 'Klarna Bank AB', 'DUO Studiefinanciering', 'Intrum Nederland',
  'Lowell Financial', 'Vattenfall Incasso', 'Santander Consumer Finance', 'Riverty', 'Flanderijn Incasso'];
const INVOICE_PAYEES = ['Garage Velden', 'Coolblue B.V.', 'Ziekenhuis Rijnstate', 'Gemeente Utrecht', 'Loodgieter Bakker',
  'Huisartsenpraktijk Oost', 'Mediamarkt', 'Dierenkliniek Zuid'];

const SMALL_FREQUENCIES = [['weekly', 'income'], ['monthly', 'expense'], ['monthly', 'expense'], ['monthly', 'expense'], ['monthly', 'expense']];
const MEDIUM_FREQUENCIES = ['monthly', 'monthly', 'monthly', 'weekly', 'biweekly', 'fourweekly', 'quarterly', 'semiannual', 'yearly'];

function plan(size, rand, baseline, today) {
  const items = [];
  const payees = new Map();
  const kinds = size === 'small' ? SMALL_FREQUENCIES : null;
  const count = HOUSEHOLD_SIZES[size].items;
  let incomes = 0;
  for (let i = 0; i < count; i += 1) {
    const [frequency, kind] = kinds ? kinds[i] : [MEDIUM_FREQUENCIES[i % MEDIUM_FREQUENCIES.length], i % 8 === 0 ? 'income' : 'expense'];
    const id = `r-${pad(i, 3)}`;
    const start = addDays(baseline, rand.int(20));
    const item = { id, kind, frequency, timing: 'exact', startDate: start, notes: '', enabled: true };
    if (kind === 'income') {
      const employer = EMPLOYERS[incomes % EMPLOYERS.length];
      incomes += 1;
      Object.assign(item, { name: `Loon ${employer}`, category: 'Salaris', amount: frequency === 'weekly' ? 42000 + rand.int(9000) : 180000 + rand.int(150000) });
      payees.set(id, { party: employer, words: ['Salaris', 'Loon'] });
    } else {
      const [word, party, category] = PAYEES[(kinds ? i - 1 : i) % PAYEES.length];
      const label = kinds || i < PAYEES.length ? word : `${word} ${Math.floor(i / PAYEES.length) + 1}`;
      Object.assign(item, { name: `${label} ${party.split(' ')[0]}`, category, amount: 1500 + rand.int(word === 'Huur' ? 90000 : 15000) });
      payees.set(id, { party, words: [word] });
    }
    if (['weekly', 'biweekly', 'fourweekly'].includes(frequency)) item.weekday = 1 + rand.int(5);
    else item.day = 1 + rand.int(28);
    items.push(item);
  }
  const debts = [];
  for (let i = 0; i < HOUSEHOLD_SIZES[size].debts; i += 1) {
    const creditor = CREDITORS[i % CREDITORS.length];
    const installment = 2500 + rand.int(12000);
    const id = `d-${pad(i, 3)}`;
    debts.push({ id, name: `Regeling ${creditor}`, balance: installment * 60 + rand.int(100000), installment, day: 1 + rand.int(28),
      timing: 'exact', notes: '', reference: `REG${100000 + rand.int(899999)}` });
    payees.set(id, { party: creditor, words: ['termijn', 'regeling'] });
  }
  const invoices = [];
  const span = dayNumber(today) - dayNumber(baseline);
  for (let i = 0; i < HOUSEHOLD_SIZES[size].invoices; i += 1) {
    const party = INVOICE_PAYEES[i % INVOICE_PAYEES.length];
    const id = `i-${pad(i, 3)}`;
    // Most bills fell due in the past; one in five is still to come.
    const due = i % 5 === 4 ? addDays(today, 5 + rand.int(60)) : dateOfDay(dayNumber(baseline) + 10 + rand.int(span - 20));
    invoices.push({ id, name: `Factuur ${party}`, amount: 2500 + rand.int(60000), dueDate: due, timing: 'exact', category: 'Overig', notes: '' });
    payees.set(id, { party, words: ['factuur'] });
  }
  return { items, debts, invoices, payees };
}

// ---- payments --------------------------------------------------------------------------------

// One registration as the program writes it for this occurrence.
function registration(event, id, date, amount) {
  const record = { id, eventId: event.id, date, amount };
  if (event.sourceId != null) record.sourceId = event.sourceId;
  if (event.name) record.eventName = event.name;
  if (event.type) record.eventType = event.type;
  record.eventDate = event.originalDate || event.date;
  record.eventCategory = event.category || '';
  record.eventTimingLabel = event.timingLabel || '';
  record.eventPlannedAmount = event.plannedAmount != null ? event.plannedAmount : event.amount;
  if (event.plannedDate) record.eventPlannedDate = event.plannedDate;
  if (event.type === 'debt' && event.debtId != null) record.debtId = event.debtId;
  return record;
}

// Every occurrence up to today is registered, usually on its day and sometimes a day or two later,
// except costs of the last few days (still to be registered) and a handful the household missed.
// The count is then brought to the exact figure: a few more missed ones, or a few paid in two parts.
function registerPayments(doc, F, rand, today, target) {
  const open = [];
  let serial = 0;
  const nextId = () => `p-gen-${pad((serial += 1), 5)}`;
  const baselineMonth = doc.baselineDate.slice(0, 7);
  for (let m = baselineMonth; m <= today.slice(0, 7); m = F.shiftMonth(m, 1)) {
    for (const e of F.month(doc, m).events) {
      if (e.paid || e.paused || !F.validDate(e.date) || e.date > today || e.date < doc.baselineDate || !(e.amount > 0)) continue;
      // Income is always registered, so the current cash stays known.
      if (e.type !== 'income' && (dayNumber(today) - dayNumber(e.date) < 8 || rand.chance(0.02))) {
        open.push(e);
        continue;
      }
      const late = rand.chance(0.2) ? 1 + rand.int(2) : 0;
      const date = addDays(e.date, late) > today ? e.date : addDays(e.date, late);
      doc.payments.push(registration(e, nextId(), date, e.amount));
    }
  }
  const income = (p) => p.eventType === 'income';
  while (doc.payments.length > target) {
    const at = rand.int(doc.payments.length);
    if (!income(doc.payments[at])) doc.payments.splice(at, 1);
  }
  const splittable = () => doc.payments.filter((p) => !p.partial && !income(p) && p.amount >= 200);
  let guard = 0;
  while (doc.payments.length < target && guard < 10000) {
    guard += 1;
    const whole = rand.pick(splittable());
    const first = Math.floor(whole.amount * (0.3 + rand.next() * 0.4));
    const later = addDays(whole.date, 3 + rand.int(8));
    const second = Object.assign({}, whole, { id: nextId(), amount: whole.amount - first, date: later > today ? whole.date : later, partial: true, notes: '' });
    Object.assign(whole, { amount: first, partial: true, notes: '' });
    doc.payments.splice(doc.payments.indexOf(whole) + 1, 0, second);
  }
  return open;
}

// ---- bank rows -------------------------------------------------------------------------------

const CHECKING = 'NL91INGB0001234567';
const SAVINGS = 'NL44INGB0007654321';
const SHOPS = [
  ['Albert Heijn 1403', 'groceries', 900, 9000], ['Jumbo Utrecht Centrum', 'groceries', 700, 7500], ['Lidl 0291', 'groceries', 500, 5000],
  ['Shell Station A12', 'fuel', 3000, 7500], ['Kruidvat 7721', 'care', 200, 3500], ['Bol.com', 'shopping', 800, 12000],
  ['HEMA Utrecht', 'shopping', 300, 4000], ['Cafe De Zwaan', 'restaurant', 800, 6500], ['Thuisbezorgd.nl', 'takeaway', 1500, 4500],
  ['NS Reizigers', 'transport', 200, 2500], ['Primark Utrecht', 'clothing', 1000, 6000], ['Pathe Utrecht', 'leisure', 1100, 3800],
];
const PEOPLE = ['J. de Vries', 'M. Bakker', 'Tikkie S. Janssen', 'Oma Annie', 'A. El Amrani', 'P. Visser'];

// A counter account that stays the same for one payee, as a real one does.
function accountOf(party) {
  let h = 2166136261;
  for (let i = 0; i < party.length; i += 1) h = Math.imul(h ^ party.charCodeAt(i), 16777619) >>> 0;
  return `NL${pad(10 + (h % 89))}RABO0${pad(h % 1000000000, 9)}`;
}

function row(date, amount, counterparty, description, extra = {}) {
  return Object.assign({ date, amount, counterparty, description, account: CHECKING, contraAccount: '', reference: '' }, extra);
}

function bankRows(doc, plan_, rand, today, size, open) {
  const { bankRows: total, bankMonths } = HOUSEHOLD_SIZES[size];
  const from = addDays(today, -Math.round(bankMonths * 30.44));
  const first = from < doc.baselineDate ? doc.baselineDate : from;
  const span = dayNumber(today) - dayNumber(first);
  const someDay = () => dateOfDay(dayNumber(first) + rand.int(span + 1));
  const rows = [];
  const payee = (eventSource) => plan_.payees.get(eventSource) || null;

  // Rows that mirror a registered payment: same day and amount; most name the payee's word.
  const eligible = doc.payments.filter((p) => p.date >= first && p.date <= today);
  const mirrors = Math.min(eligible.length, Math.round(total / 6));
  for (let i = 0; i < mirrors; i += 1) {
    const at = i + rand.int(eligible.length - i);
    [eligible[i], eligible[at]] = [eligible[at], eligible[i]];
    const p = eligible[i];
    const incoming = p.eventType === 'income';
    const who = payee(p.debtId != null ? p.debtId : p.sourceId);
    let party = who ? who.party : p.eventType === 'living' ? rand.pick(SHOPS.slice(0, 4))[0] : 'Betaling';
    let description = who && rand.chance(0.85) ? `${rand.pick(who.words)} ${p.eventName || ''}`.trim() : `Betaling ${p.date.slice(0, 7)}`;
    if (p.debtId != null) description = `${description} kenmerk ${doc.debts.find((d) => d.id === p.debtId).reference}`;
    if (incoming) party = who ? who.party : 'Werkgever';
    rows.push(row(p.date, incoming ? p.amount : -p.amount, party, description, { contraAccount: accountOf(party) }));
  }
  // Occurrences of the last days that nobody registered yet: the statement settles them.
  const settled = open.filter((e) => e.date >= first && e.type !== 'living' && payee(e.type === 'debt' ? e.debtId : e.sourceId));
  for (const e of settled.slice(-Math.max(3, Math.round(total / 250)))) {
    const who = payee(e.type === 'debt' ? e.debtId : e.sourceId);
    rows.push(row(e.date, e.type === 'income' ? e.amount : -e.amount, who.party, `${who.words[0]} ${e.name}`, { contraAccount: accountOf(who.party) }));
  }
  // Transfers to and from savings, booked on both own accounts.
  const transfers = Math.round(total / 40);
  for (let i = 0; i < transfers && rows.length + 2 <= total; i += 1) {
    const date = someDay();
    const amount = 5000 * (1 + rand.int(20));
    const out = rand.chance(0.7);
    rows.push(row(date, out ? -amount : amount, 'Spaarrekening', out ? 'Naar spaarrekening' : 'Van spaarrekening', { contraAccount: SAVINGS }));
    rows.push(row(date, out ? amount : -amount, 'Betaalrekening', out ? 'Van betaalrekening' : 'Naar betaalrekening', { account: SAVINGS, contraAccount: CHECKING }));
  }
  // Everyday spending, a few people, refunds and cash: most left for the household to look at.
  while (rows.length < total) {
    const date = someDay();
    const kind = rand.next();
    if (kind < 0.78) {
      const [shop, , low, high] = rand.pick(SHOPS);
      rows.push(row(date, -(low + rand.int(high - low)), shop, rand.chance(0.5) ? `BEA betaalpas ${shop}` : `Pasbetaling ${date}`));
    } else if (kind < 0.9) {
      const person = rand.pick(PEOPLE);
      const sign = rand.chance(0.5) ? 1 : -1;
      rows.push(row(date, sign * (500 + rand.int(8000)), person, rand.chance(0.5) ? 'Tikkie etentje' : 'Terugbetaling', { contraAccount: accountOf(person) }));
    } else if (kind < 0.95) {
      rows.push(row(date, -(2000 * (1 + rand.int(10))), 'Geldmaat', 'Geldopname Geldmaat'));
    } else {
      rows.push(row(date, 500 + rand.int(6000), rand.pick(['Bol.com', 'Coolblue B.V.', 'CZ Zorgverzekeringen']), 'Restitutie bestelling'));
    }
  }
  rows.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return rows;
}

// The statements come in one file per quarter, each imported as the program imports a file.
function importStatements(doc, BankImport, rows, today) {
  let state = doc;
  const byQuarter = new Map();
  for (const r of rows) {
    const quarter = `${r.date.slice(0, 4)}-Q${Math.floor((+r.date.slice(5, 7) - 1) / 3) + 1}`;
    if (!byQuarter.has(quarter)) byQuarter.set(quarter, []);
    byQuarter.get(quarter).push(r);
  }
  for (const [quarter, list] of byQuarter) {
    list.forEach((r, i) => { r.sourceRow = i + 2; });
    const last = list[list.length - 1].date;
    const importedAt = `${addDays(last > today ? today : last, last >= today ? 0 : 1)}T09:30:00.000Z`;
    state = BankImport.importTransactions(state, list, { fileName: `NL91INGB0001234567_${quarter}.csv`, importedAt }).state;
  }
  return state;
}

// ---- the household ---------------------------------------------------------------------------

const SEEDS = { small: 20260101, medium: 20260202 };

export function household(size, { today = localToday() } = {}) {
  if (!Object.prototype.hasOwnProperty.call(HOUSEHOLD_SIZES, size)) throw new Error(`unknown household size: ${size}`);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(today)) throw new Error(`today must be YYYY-MM-DD: ${today}`);
  const { Finance: F, BankImport } = enginesOn(today);
  const rand = random(SEEDS[size]);
  const baseline = F.shiftMonth(today.slice(0, 7), -12 * YEARS) + '-01';
  const p = plan(size, rand, baseline, today);
  const doc = F.seed();
  doc.baselineDate = baseline;
  doc.recurring = p.items;
  doc.debts = p.debts;
  doc.invoices = p.invoices;
  const salary = p.items.find((i) => i.kind === 'income');
  const rent = p.items.find((i) => i.name.startsWith('Huur'));
  Object.assign(doc.settings, {
    householdName: size === 'small' ? 'Huishouden Jansen' : 'Huishouden De Groot', setupComplete: true, onboardingComplete: true,
    planStart: baseline.slice(0, 7), groceriesWeekly: 9000, fuelMonthly: 12000, tobaccoMonthly: 4000, livingBudget: 55000,
    buffer: 25000, sourceRoles: Object.assign({ salary: salary.id }, rent ? { rent: rent.id } : {}),
    bankAccounts: [{ account: CHECKING, label: 'Betaalrekening' }, { account: SAVINGS, label: 'Spaarrekening' }],
  });
  const open = registerPayments(doc, F, rand, today, HOUSEHOLD_SIZES[size].payments);
  const snapshotDate = addDays(today, -2);
  doc.settings.cashSnapshot = { date: snapshotDate, balance: size === 'small' ? 84500 : 412000, reservedRent: 0,
    rentMonth: today.slice(0, 7), includedPaymentIds: [] };
  const rows = bankRows(doc, p, rand, today, size, open);
  const state = importStatements(doc, BankImport, rows, today);
  // Handed out in the caller's own realm.
  return JSON.parse(JSON.stringify(state));
}
