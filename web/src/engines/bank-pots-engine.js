(function () {
  'use strict';

  // Expense pots for bank rows: twenty standard pots and at most 100 of the household's own
  // (settings.bankExpensePots). Own pot ids are derived from the label so they stay stable.

  const STANDARD = Object.freeze([
    ['groceries', 'Boodschappen'], ['fuel', 'Vervoer'], ['tobacco', 'Vrije tijd'], ['smoking', 'Tabak'],
    ['restaurant', 'Restaurant'], ['takeaway', 'Afhalen & bezorgen'], ['shopping', 'Winkelen'], ['clothing', 'Kleding'],
    ['leisure', 'Uitjes & ontspanning'], ['gifts', 'Cadeaus'], ['pets', 'Huisdieren'], ['care', 'Persoonlijke verzorging'],
    ['transport', 'Openbaar vervoer & parkeren'], ['business', 'Zakelijke uitgaven'], ['fixed', 'Vaste lasten'], ['health', 'Zorg'],
    ['debt', 'Schulden & regelingen'], ['income', 'Inkomsten'], ['transfer', 'Eigen overboekingen'], ['other', 'Overige uitgaven']
  ].map(([id, label]) => Object.freeze({ id, label })));
  const STANDARD_IDS = new Set(STANDARD.map((pot) => pot.id));
  const MAX_OWN = 100;
  const OWN_ID = /^custom-[A-Za-z0-9_-]{1,90}$/;
  const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/;

  const MSG = Object.freeze({
    tooMany: 'Je kunt maximaal 100 eigen uitgavenpotjes bewaren.',
    invalid: 'Een eigen uitgavenpotje is ongeldig.',
    name: 'Geef het potje een naam van maximaal 80 tekens.',
    used: 'Deze naam of identificatie is al voor een uitgavenpotje gebruikt.',
    exists: 'Er bestaat al een uitgavenpotje met deze naam.',
    ownOnly: 'Alleen zelf toegevoegde potjes kun je hernoemen.'
  });
  const fail = (message) => { throw new Error(message); };

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const settingsOf = (doc) => (isObject(doc) && isObject(doc.settings) ? doc.settings : {});

  // The trimmed label with white-space runs made one space; null when unusable as a pot name.
  function cleanLabel(value) {
    if (typeof value !== 'string' || CONTROL.test(value)) return null;
    const label = value.trim().replace(/\s+/g, ' ');
    return label && label.length <= 80 ? label : null;
  }
  const compareForm = (label) => label.trim().replace(/\s+/g, ' ').toLocaleLowerCase('nl');

  function validateCustom(value) {
    if (value === undefined) return [];
    if (!Array.isArray(value) || value.length > MAX_OWN) fail(MSG.tooMany);
    const ids = new Set(), labels = new Set();
    return value.map((entry) => {
      const keys = isObject(entry) ? Object.keys(entry) : [];
      if (keys.length !== 2 || keys.indexOf('id') < 0 || keys.indexOf('label') < 0 ||
          typeof entry.id !== 'string' || !OWN_ID.test(entry.id)) fail(MSG.invalid);
      const label = cleanLabel(entry.label);
      if (label === null) fail(MSG.name);
      const cmp = compareForm(label);
      if (STANDARD_IDS.has(entry.id) || ids.has(entry.id) || labels.has(cmp)) fail(MSG.used);
      ids.add(entry.id);
      labels.add(cmp);
      return { id: entry.id, label };
    });
  }

  function usesSmoking(doc) {
    const settings = settingsOf(doc);
    if (isObject(settings.livingFacilities) && settings.livingFacilities.smoking === true) return true;
    if (typeof settings.smokingMonthly === 'number' && settings.smokingMonthly > 0) return true;
    const payments = Array.isArray(doc && doc.payments) ? doc.payments : [];
    if (payments.some((p) => isObject(p) && p.sourceId === 'smoking')) return true;
    const rows = Array.isArray(doc && doc.bankTransactions) ? doc.bankTransactions : [];
    return rows.some((row) => isObject(row) && isObject(row.classification) && row.classification.expensePot === 'smoking');
  }

  function list(doc) {
    const own = validateCustom(settingsOf(doc).bankExpensePots);
    const taken = new Set(own.map((pot) => compareForm(pot.label)));
    const smoking = usesSmoking(doc);
    const standard = [];
    for (const pot of STANDARD) {
      if (pot.id === 'smoking' && !smoking) continue;
      let label = pot.label;
      if (taken.has(compareForm(label))) {
        label = pot.label + ' (standaard)';
        for (let n = 2; taken.has(compareForm(label)); n += 1) label = pot.label + ' (standaard ' + n + ')';
      }
      taken.add(compareForm(label));
      standard.push({ id: pot.id, label });
    }
    return standard.concat(own);
  }

  function has(doc, id) {
    return list(doc).some((pot) => pot.id === id);
  }
  function label(doc, id) {
    const pot = list(doc).find((p) => p.id === id);
    return pot ? pot.label : '';
  }

  // FNV-1a (32 bit) over the first UTF-16 unit of each character, in base 36.
  function hashId(cmp) {
    let hash = 2166136261;
    for (const ch of cmp) {
      hash ^= ch.charCodeAt(0);
      hash = Math.imul(hash, 16777619) >>> 0;
    }
    return 'custom-' + (hash >>> 0).toString(36);
  }

  function copyWithPots(doc, pots) {
    const state = JSON.parse(JSON.stringify(doc));
    if (!isObject(state.settings)) state.settings = {};
    state.settings.bankExpensePots = pots;
    return state;
  }

  function add(doc, name) {
    const clean = cleanLabel(name);
    if (clean === null) fail(MSG.name);
    const pots = list(doc);
    const cmp = compareForm(clean);
    if (pots.some((pot) => compareForm(pot.label) === cmp)) fail(MSG.exists);
    const own = validateCustom(settingsOf(doc).bankExpensePots);
    if (own.length >= MAX_OWN) fail(MSG.tooMany);
    const ids = new Set(pots.map((pot) => pot.id));
    const base = hashId(cmp);
    let id = base;
    for (let n = 2; ids.has(id); n += 1) id = base + '-' + n;
    const pot = { id, label: clean };
    return { state: copyWithPots(doc, own.concat([pot])), pot: { id, label: clean } };
  }

  function rename(doc, id, name) {
    const own = validateCustom(settingsOf(doc).bankExpensePots);
    const index = own.findIndex((pot) => pot.id === id);
    if (index < 0) fail(MSG.ownOnly);
    const clean = cleanLabel(name);
    if (clean === null) fail(MSG.name);
    const cmp = compareForm(clean);
    if (list(doc).some((pot) => pot.id !== id && compareForm(pot.label) === cmp)) fail(MSG.exists);
    own[index] = { id, label: clean };
    return { state: copyWithPots(doc, own), pot: { id, label: clean } };
  }

  globalThis.BankPots = Object.freeze({ list, has, label, validateCustom, add, rename });
})();
