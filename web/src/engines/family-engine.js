(function () {
  'use strict';

  // Family data in settings.family: members, allowance links to recurring expense items, savings goals,
  // the shared-cost split and the copies of the children's journals that travel with the document.
  // Finance is used only at call time (today, month); everything else is self-contained.

  const MAX_CENTS = 1000000000;
  const JOURNAL_MAX_CENTS = 100000000;
  const ICONS = Object.freeze(['home', 'child', 'heart', 'basket', 'car', 'coins', 'book', 'gift', 'plane', 'shield', 'wallet', 'sport']);
  const THEMES = ['cosmos', 'forest', 'ocean'];
  const FORBIDDEN = ['__proto__', 'constructor', 'prototype'];
  const ID_CHARS = /^[A-Za-z0-9_-]+$/;
  // Free texts may hold tab, line feed and carriage return; journal texts none at all (the host refuses them).
  const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/;
  const JOURNAL_CONTROL = /[\u0000-\u001F\u007F-\u009F]/;

  const MSG = Object.freeze({
    family: 'De gezinsgegevens zijn ongeldig.',
    member: 'Een gezinslid is ongeldig.',
    birthDate: 'Kies een geldige geboortedatum.',
    allowance: 'Een zakgeldafspraak is ongeldig.',
    allowanceKind: 'Een zakgeldafspraak hoort niet bij een bestaande uitgave.',
    goal: 'Een spaardoel is ongeldig.',
    split: 'De kostenverdeling is ongeldig.',
    income: 'Een inkomen voor de kostenverdeling is ongeldig.',
    snapshot: 'Een reservekopie van een kinderaccount is ongeldig.',
    wish: 'Een spaarwens is ongeldig.',
    booking: 'Een oefenboeking in de reservekopie is ongeldig.',
    answer: 'Een oefenantwoord in de reservekopie is ongeldig.',
    roleIcon: 'Kies een geldige rol en een symbool.',
    maxMembers: 'Je kunt maximaal 40 gezinsleden toevoegen.',
    noMember: 'Kies een bestaand gezinslid.',
    allowanceValues: 'Vul een geldig bedrag, herhaling en betaalperiode in.',
    payDay: 'Kies een geldige betaaldag.',
    allowanceId: 'De verwijzing voor deze zakgeldafspraak bestaat al.',
    allowancePaid: 'Deze afspraak heeft al betalingen. Pas het bedrag of de laatste geplande dag aan. Maak voor een andere herhaling een nieuwe vaste post.',
    goalValues: 'Vul een geldig doelbedrag en een gespaard bedrag in.',
    maxGoals: 'Je kunt maximaal 100 spaardoelen toevoegen.',
    splitValues: 'Kies minimaal twee volwassenen en vul geldige bedragen in.',
    splitZero: 'Vul voor minimaal één volwassene een inkomen hoger dan nul in.',
    splitAdults: 'Kosten verdelen kan tussen volwassenen.'
  });

  const fail = (message) => { throw new Error(message); };
  const textFault = (label) => label + ' ontbreekt of is te lang.';
  const listFault = (label) => 'De lijst met ' + label + ' is ongeldig.';
  const duplicateFault = (label) => label + ' komt meer dan één keer voor.';

  function isObject(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
    const proto = Object.getPrototypeOf(value);
    return proto === Object.prototype || proto === null;
  }
  function isId(value, max) {
    return typeof value === 'string' && value.length >= 1 && value.length <= (max || 90) &&
      ID_CHARS.test(value) && FORBIDDEN.indexOf(value) < 0;
  }
  function isCents(value, min, max) {
    return Number.isSafeInteger(value) && value >= min && value <= max;
  }
  function validDate(value) {
    if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
    const y = Number(value.slice(0, 4)), m = Number(value.slice(5, 7)), d = Number(value.slice(8, 10));
    if (m < 1 || m > 12 || d < 1) return false;
    const last = new Date(Date.UTC(2000, m, 0)).getUTCDate();
    const leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
    return d <= (m === 2 ? (leap ? 29 : 28) : last);
  }
  const today = () => globalThis.Finance.today();
  const notFuture = (value) => validDate(value) && value <= today();

  function cleanText(value, max, label) {
    if (typeof value !== 'string') fail(textFault(label));
    const text = value.trim();
    if (!text || text.length > max) fail(textFault(label));
    return text;
  }
  function hasControl(value, strict) {
    return typeof value === 'string' && (strict ? JOURNAL_CONTROL : CONTROL).test(value);
  }
  function list(value, max, label, missingIsEmpty) {
    if (value === undefined && missingIsEmpty) return [];
    if (!Array.isArray(value) || value.length > max) fail(listFault(label));
    return value;
  }
  function unique(items, key, label) {
    const seen = new Set();
    for (const item of items) {
      if (seen.has(item[key])) fail(duplicateFault(label));
      seen.add(item[key]);
    }
  }
  function clone(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
  }

  function normalizeMember(value) {
    if (!isObject(value) || !isId(value.id) || (value.role !== 'adult' && value.role !== 'child') ||
        ICONS.indexOf(value.icon) < 0) fail(MSG.member);
    const hasBirth = value.birthDate !== undefined && value.birthDate !== null && value.birthDate !== '';
    if (hasBirth && !notFuture(value.birthDate)) fail(MSG.birthDate);
    if (hasControl(value.name)) fail(MSG.member);
    const member = { id: value.id, name: cleanText(value.name, 80, 'De naam'), role: value.role, icon: value.icon };
    if (hasBirth) member.birthDate = value.birthDate;
    const p = isObject(value.permissions) ? value.permissions : {};
    member.permissions = { budget: p.budget !== false, lessons: p.lessons !== false };
    return member;
  }

  function normalizeWish(value) {
    if (!isObject(value) || !isId(value.id, 100) || hasControl(value.name, true) ||
        !isCents(value.target, 1, JOURNAL_MAX_CENTS) || !isCents(value.saved, 0, JOURNAL_MAX_CENTS)) fail(MSG.wish);
    return { id: value.id, name: cleanText(value.name, 80, 'De spaarwens'), target: value.target, saved: value.saved };
  }

  function normalizeBooking(value) {
    if (!isObject(value) || !isId(value.id, 100) || hasControl(value.label, true) ||
        !isCents(value.amount, 1, JOURNAL_MAX_CENTS) || (value.kind !== 'income' && value.kind !== 'expense') ||
        !notFuture(value.date) || Number(today().slice(0, 4)) - Number(value.date.slice(0, 4)) > 125) fail(MSG.booking);
    return { id: value.id, label: cleanText(value.label, 80, 'De omschrijving'), amount: value.amount, kind: value.kind, date: value.date };
  }

  function normalizeAnswer(value) {
    if (!isObject(value) || !isId(value.id, 100) || !isCents(value.choice, 0, 3)) fail(MSG.answer);
    return { id: value.id, choice: value.choice };
  }

  function normalizeSnapshot(value, membersById) {
    if (!isObject(value) || typeof value.memberId !== 'string') fail(MSG.snapshot);
    const member = membersById.get(value.memberId);
    if (!member || member.role !== 'child' || !isObject(value.journal) || THEMES.indexOf(value.journal.theme) < 0) fail(MSG.snapshot);
    const source = value.journal;
    const journal = { theme: source.theme, goals: list(source.goals, 30, 'spaarwensen').map(normalizeWish) };
    unique(journal.goals, 'id', 'Een spaarwens');
    if (source.budget !== undefined) {
      journal.budget = list(source.budget, 300, 'oefenboekingen').map(normalizeBooking);
      unique(journal.budget, 'id', 'Een oefenboeking');
    }
    if (source.lessons !== undefined) {
      journal.lessons = list(source.lessons, 500, 'oefenantwoorden').map(normalizeAnswer);
      unique(journal.lessons, 'id', 'Een oefenantwoord');
    }
    return { memberId: value.memberId, journal };
  }

  function normalize(value, recurring) {
    if (value === null || value === undefined) return { members: [], allowances: [], goals: [], split: null };
    if (!isObject(value)) fail(MSG.family);
    const items = new Map();
    for (const item of Array.isArray(recurring) ? recurring : []) {
      if (isObject(item) && typeof item.id === 'string' && !items.has(item.id)) items.set(item.id, item);
    }

    const members = list(value.members, 40, 'gezinsleden', true).map(normalizeMember);
    unique(members, 'id', 'Een gezinslid');
    const byId = new Map(members.map((member) => [member.id, member]));

    const allowances = [];
    for (const link of list(value.allowances, 30, 'zakgeldafspraken', true)) {
      if (!isObject(link) || typeof link.memberId !== 'string' || !byId.has(link.memberId) || !isId(link.sourceId, 100)) fail(MSG.allowance);
      const item = items.get(link.sourceId);
      if (!item) continue; // the item was deleted: the link goes with it
      if (item.kind !== 'expense') fail(MSG.allowanceKind);
      allowances.push({ memberId: link.memberId, sourceId: link.sourceId });
    }
    unique(allowances, 'memberId', 'Een zakgeldafspraak');
    unique(allowances, 'sourceId', 'Een zakgeldpost');

    const goals = list(value.goals, 100, 'spaardoelen', true).map((goal) => {
      if (!isObject(goal) || !isId(goal.id) || typeof goal.memberId !== 'string' || !byId.has(goal.memberId) ||
          !isCents(goal.target, 1, MAX_CENTS) || !isCents(goal.saved, 0, MAX_CENTS) || hasControl(goal.name)) fail(MSG.goal);
      return { id: goal.id, memberId: goal.memberId, name: cleanText(goal.name, 100, 'De naam van het spaardoel'), target: goal.target, saved: goal.saved };
    });
    unique(goals, 'id', 'Een spaardoel');

    let split = null;
    if (value.split !== undefined && value.split !== null) {
      const s = value.split;
      if (!isObject(s) || !isCents(s.total, 1, MAX_CENTS) || (s.method !== 'equal' && s.method !== 'income')) fail(MSG.split);
      const incomes = list(s.incomes, 30, 'inkomsten voor de verdeling').map((income) => {
        const member = isObject(income) && typeof income.memberId === 'string' ? byId.get(income.memberId) : undefined;
        if (!member || member.role !== 'adult' || !isCents(income.amount, 0, MAX_CENTS)) fail(MSG.income);
        return { memberId: income.memberId, amount: income.amount };
      });
      unique(incomes, 'memberId', 'Een inkomen voor de verdeling');
      split = { total: s.total, method: s.method, incomes };
    }

    const family = { members, allowances, goals, split };
    if (value.childSnapshots !== undefined && value.childSnapshots !== null) {
      family.childSnapshots = list(value.childSnapshots, 30, 'reservekopieën van kinderaccounts')
        .map((entry) => normalizeSnapshot(entry, byId));
      unique(family.childSnapshots, 'memberId', 'Een reservekopie van een kinderaccount');
    }
    return family;
  }

  function read(document) {
    const settings = isObject(document) && isObject(document.settings) ? document.settings : {};
    return normalize(settings.family, Array.isArray(document && document.recurring) ? document.recurring : []);
  }

  // A deep copy of the document with a normalised settings.family and a recurring list to edit.
  function working(document) {
    const family = read(document);
    const doc = clone(document);
    if (!isObject(doc.settings)) doc.settings = {};
    if (!Array.isArray(doc.recurring)) doc.recurring = [];
    doc.settings.family = family;
    return doc;
  }
  const check = (doc) => normalize(doc.settings.family, doc.recurring);
  const itemName = (role, name) => (role === 'child' ? 'Zakgeld' : 'Leefgeld') + ' · ' + name;
  const findItem = (doc, id) => doc.recurring.findIndex((item) => isObject(item) && item.id === id);

  function upsertMember(document, values) {
    const doc = working(document);
    const family = doc.settings.family;
    const v = isObject(values) ? values : {};
    if (!isId(v.id) || (v.role !== 'adult' && v.role !== 'child') || ICONS.indexOf(v.icon) < 0) fail(MSG.roleIcon);
    const givenBirth = v.birthDate !== undefined && v.birthDate !== null && v.birthDate !== '';
    if (givenBirth && !notFuture(v.birthDate)) fail(MSG.birthDate);
    const index = family.members.findIndex((member) => member.id === v.id);
    const previous = index >= 0 ? family.members[index] : null;
    const member = { id: v.id, name: typeof v.name === 'string' ? v.name.trim() : '', role: v.role, icon: v.icon };
    const birthDate = givenBirth ? v.birthDate : previous && previous.birthDate;
    if (birthDate) member.birthDate = birthDate;
    member.permissions = isObject(v.permissions)
      ? { budget: v.permissions.budget !== false, lessons: v.permissions.lessons !== false }
      : previous ? previous.permissions : { budget: true, lessons: true };
    if (index < 0) {
      if (family.members.length >= 40) fail(MSG.maxMembers);
      family.members.push(member);
    } else {
      family.members[index] = member;
    }
    const link = family.allowances.find((a) => a.memberId === member.id);
    const at = link ? findItem(doc, link.sourceId) : -1;
    if (at >= 0) doc.recurring[at].name = itemName(member.role, member.name);
    if (member.role === 'child' && family.split) {
      family.split.incomes = family.split.incomes.filter((income) => income.memberId !== member.id);
    }
    check(doc);
    return doc;
  }

  function hasPayments(doc, id) {
    const prefix = 'recurring:' + id + ':';
    return (Array.isArray(doc.payments) ? doc.payments : []).some((p) => isObject(p) &&
      (p.sourceId === id || (typeof p.eventId === 'string' && p.eventId.startsWith(prefix))));
  }

  function upsertAllowance(document, values) {
    const doc = working(document);
    const family = doc.settings.family;
    const v = isObject(values) ? values : {};
    const member = family.members.find((m) => m.id === v.memberId);
    if (!member) fail(MSG.noMember);
    const hasEnd = v.endDate !== undefined && v.endDate !== null && v.endDate !== '';
    if (!isCents(v.amount, 1, MAX_CENTS) || (v.frequency !== 'weekly' && v.frequency !== 'monthly') ||
        !validDate(v.startDate) || (hasEnd && (!validDate(v.endDate) || v.endDate < v.startDate))) fail(MSG.allowanceValues);
    if (v.frequency === 'weekly' ? !isCents(v.weekday, 0, 6) : !isCents(v.day, 1, 31)) fail(MSG.payDay);

    const link = family.allowances.find((a) => a.memberId === member.id);
    let at = link ? findItem(doc, link.sourceId) : -1;
    let item;
    if (at >= 0) {
      item = doc.recurring[at];
      if (hasPayments(doc, item.id) && (item.frequency !== v.frequency || item.startDate !== v.startDate ||
          (v.frequency === 'weekly' ? item.weekday !== v.weekday : item.day !== v.day))) fail(MSG.allowancePaid);
    } else {
      const id = 'family-' + member.id;
      if (findItem(doc, id) >= 0) fail(MSG.allowanceId);
      item = { id };
    }
    const notes = at >= 0 ? item.notes : 'Gezinsafspraak uit de module Gezin.';
    const priority = at >= 0 && item.priority !== undefined ? item.priority : 'normal';
    Object.assign(item, { name: itemName(member.role, member.name), kind: 'expense', amount: v.amount, frequency: v.frequency });
    if (v.frequency === 'weekly') { item.weekday = v.weekday; delete item.day; } else { item.day = v.day; delete item.weekday; }
    item.startDate = v.startDate;
    if (hasEnd) item.endDate = v.endDate; else delete item.endDate;
    Object.assign(item, { timing: 'exact', category: 'Gezin & zakgeld' });
    if (notes !== undefined) item.notes = notes;
    item.priority = priority;
    if (at < 0) {
      doc.recurring.push(item);
      family.allowances.push({ memberId: member.id, sourceId: item.id });
    }
    check(doc);
    return doc;
  }

  function upsertGoal(document, values) {
    const doc = working(document);
    const family = doc.settings.family;
    const v = isObject(values) ? values : {};
    if (!family.members.some((m) => m.id === v.memberId)) fail(MSG.noMember);
    if (!isId(v.id) || !isCents(v.target, 1, MAX_CENTS) || !isCents(v.saved, 0, MAX_CENTS)) fail(MSG.goalValues);
    const goal = { id: v.id, memberId: v.memberId, name: cleanText(v.name, 100, 'De naam van het spaardoel'), target: v.target, saved: v.saved };
    const index = family.goals.findIndex((g) => g.id === goal.id);
    if (index >= 0) family.goals[index] = goal;
    else if (family.goals.length >= 100) fail(MSG.maxGoals);
    else family.goals.push(goal);
    check(doc);
    return doc;
  }

  // Largest remainder in BigInt: total × weight reaches 10^18, past exact floating point.
  function splitCosts(total, method, incomes) {
    if (!isCents(total, 1, MAX_CENTS) || (method !== 'equal' && method !== 'income') || !Array.isArray(incomes) ||
        incomes.length < 2 || !incomes.every((i) => isObject(i) && isId(i.memberId) && isCents(i.amount, 0, MAX_CENTS))) fail(MSG.splitValues);
    unique(incomes, 'memberId', 'Een gezinslid');
    const weights = incomes.map((i) => BigInt(method === 'equal' ? 1 : i.amount));
    const sum = weights.reduce((a, b) => a + b, 0n);
    if (sum === 0n) fail(MSG.splitZero);
    const big = BigInt(total);
    const shares = weights.map((w) => (big * w) / sum);
    const remainders = weights.map((w) => (big * w) % sum);
    let missing = Number(big - shares.reduce((a, b) => a + b, 0n));
    const order = incomes.map((_, i) => i).sort((a, b) =>
      remainders[a] === remainders[b] ? a - b : (remainders[a] > remainders[b] ? -1 : 1));
    for (let k = 0; missing > 0; k += 1, missing -= 1) shares[order[k]] += 1n;
    return incomes.map((i, index) => ({ memberId: i.memberId, amount: Number(shares[index]) }));
  }

  function saveSplit(document, values) {
    const doc = working(document);
    const family = doc.settings.family;
    const v = isObject(values) ? values : {};
    const incomes = Array.isArray(v.incomes) ? v.incomes : [];
    for (const income of incomes) {
      const member = isObject(income) ? family.members.find((m) => m.id === income.memberId) : undefined;
      if (!member || member.role !== 'adult') fail(MSG.splitAdults);
    }
    splitCosts(v.total, v.method, v.incomes);
    family.split = { total: v.total, method: v.method, incomes: incomes.map((i) => ({ memberId: i.memberId, amount: i.amount })) };
    check(doc); // a split the page stores must be one it can load again (at most 30 incomes)
    return doc;
  }

  function summary(document, month) {
    const family = read(document);
    const sources = new Set(family.allowances.map((a) => a.sourceId));
    const allowanceEvents = globalThis.Finance.month(document, month).events.filter((e) => sources.has(e.sourceId));
    const planned = allowanceEvents.reduce((sum, e) => sum + e.amount, 0);
    const paid = allowanceEvents.reduce((sum, e) => sum + (e.paid ? e.amount : 0), 0);
    let split = [];
    if (family.split && family.split.incomes.length >= 2) {
      const names = new Map(family.members.map((m) => [m.id, m.name]));
      try {
        split = splitCosts(family.split.total, family.split.method, family.split.incomes)
          .map((share) => ({ memberId: share.memberId, amount: share.amount, name: names.get(share.memberId) }));
      } catch (error) {
        // A stored split whose remaining incomes are all zero cannot be divided: show none rather than fail the page.
        split = [];
      }
    }
    return { family, allowanceEvents, planned, paid, split };
  }

  const TessarynFamily = {
    normalize, read, upsertMember, upsertAllowance, upsertGoal, saveSplit, splitCosts, summary, icons: ICONS
  };
  globalThis.TessarynFamily = Object.freeze(TessarynFamily);
})();
