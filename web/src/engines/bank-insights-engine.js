(function () {
  'use strict';

  // Classification of bank rows: a spending category, an expense pot, the planned item the row
  // belongs to when that can be told, how sure that is and why. It only describes rows; it never
  // registers a payment or changes the plan. One preparation pass per call serves every row.

  const CATEGORIES = Object.freeze(['Boodschappen', 'Vervoer', 'Vrije tijd', 'Tabak', 'Wonen', 'Zorg', 'Verzekeringen',
    'Energie', 'Telefoon & internet', 'Televisie & internet', 'Abonnementen', 'Zakelijk', 'Belastingen', 'Aflossingen',
    'Salaris', 'Uitkering', 'Toeslagen', 'Overige inkomsten', 'Eigen overboekingen', 'Winkelen', 'Restaurant',
    'Afhalen & bezorgen', 'Kleding', 'Uitjes & ontspanning', 'Cadeaus', 'Huisdieren', 'Persoonlijke verzorging',
    'Horeca', 'Overig']);

  const REASON = Object.freeze({
    transfer: 'Overboeking tussen je eigen rekeningen.',
    livingLink: 'Hoort bij de gekoppelde leefgeldbetaling.',
    sourceLink: (name) => 'Hoort bij de gekoppelde betaling: ' + name + '.',
    paymentLink: (name) => 'Hoort bij de eerder gekoppelde betaling: ' + name + '.',
    rule: 'Herkend met jouw opgeslagen indeling.',
    reference: (name) => 'Referentie hoort bij ' + name + '.',
    brand: (name) => 'Naam en omschrijving passen bij ' + name + '.',
    benefit: 'UWV of een herkenbaar uitkeringstype staat in de bankboeking.',
    allowance: 'Dienst Toeslagen of een herkenbare toeslag staat in de bankboeking.',
    otherBenefit: 'Een herkenbare uitkering staat in de bankomschrijving.',
    salary: 'Loon of salaris staat in de bankomschrijving. Controleer de inkomstenbron.',
    salaryPayer: 'Dezelfde betaler gebruikte bij een andere boeking een loonomschrijving.',
    otherIncome: 'Nog geen vaste inkomstenbron herkend.'
  });

  const MAX_CATEGORY = 100;
  const MAX_REASON = 500;
  const RESERVED = new Set(['__proto__', 'prototype', 'constructor']);
  const ID_RE = /^[A-Za-z0-9_-]{1,100}$/;

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const list = (v) => (Array.isArray(v) ? v : []);
  const text = (v) => (typeof v === 'string' ? v : '');
  const validId = (v) => typeof v === 'string' && ID_RE.test(v) && !RESERVED.has(v);

  // ---- text -----------------------------------------------------------------------------------

  // Plain ASCII needs no decomposition: NFKD leaves it as it is.
  const NOT_ASCII = /[^\u0000-\u007f]/;
  function normalize(t) {
    return (NOT_ASCII.test(t) ? t.normalize('NFKD').replace(/[\u0300-\u036f]/g, '') : t).toLowerCase()
      .replace(/[^a-z0-9]+/g, ' ').trim();
  }
  // The same texts come back on row after row (shops, payees, file names), so the last few
  // thousand results are kept; texts joined for one row only (joinedNorm) are not.
  const normalized = new Map();
  function norm(value) {
    const t = text(value);
    let out = normalized.get(t);
    if (out !== undefined) return out;
    out = normalize(t);
    if (normalized.size >= 20000) normalized.clear();
    normalized.set(t, out);
    return out;
  }
  const joinedNorm = (...parts) => normalize(parts.map(text).join(' '));
  function normalizeAccount(value) {
    return text(value).replace(/\s+/g, '').toUpperCase();
  }
  // A phrase occurs in a normalised text when it stands there as whole words.
  // (Checked in place, without building padded copies: this runs for every phrase of every row.)
  function occurs(haystack, phrase) {
    if (phrase === '') return false;
    for (let i = haystack.indexOf(phrase); i >= 0; i = haystack.indexOf(phrase, i + 1)) {
      const end = i + phrase.length;
      if ((i === 0 || haystack.charCodeAt(i - 1) === 32) && (end === haystack.length || haystack.charCodeAt(end) === 32)) return true;
    }
    return false;
  }
  const occursAny = (haystack, phrases) => phrases.some((p) => occurs(haystack, p));
  const beginsWith = (haystack, phrase) => haystack === phrase || haystack.startsWith(phrase + ' ');
  const beginsWithAny = (haystack, phrases) => phrases.some((p) => beginsWith(haystack, p));
  const clip = (value, max) => (value.length > max ? value.slice(0, max) : value);

  const TRANSFER_WORDS = ['eigen rekening', 'eigen overboeking', 'interne overboeking', 'tussen eigen', 'naar spaarrekening',
    'van spaarrekening', 'naar betaalrekening', 'van betaalrekening'];
  const SALARY_WORDS = ['salaris', 'salarisbetaling', 'loon', 'loonbetaling', 'nettoloon', 'netto loon', 'maandloon',
    'payroll', 'salary'];
  const REFUND_WORDS = ['terugbetaling', 'terugstorting', 'restitutie', 'creditnota', 'refund'];
  const STOP_WORDS = new Set(['bedrijf', 'hosting', 'cloud', 'premie', 'zorgpremie', 'zorg', 'eigen', 'risico', 'inboedel',
    'aansprakelijkheid', 'allrisk', 'verzekering', 'verzekeringen', 'betalingsregeling', 'regeling', 'onbetaalde',
    'achterstand', 'gas', 'licht', 'toon', 'mobiel', 'factuur', 'rekening', 'betaling', 'ontvangst', 'maand',
    'maandelijks', 'gemiddeld', 'inkomsten', 'uitgaven', 'eenmalige', 'banktransactie', 'overboeking', 'bankimport',
    'ontvangen', 'terugbetaling', 'extra', 'restaurant', 'winkel', 'shop', 'cafe', 'cafetaria', 'persoonlijke',
    'verzorging', 'kleding', 'vervoer', 'cadeau', 'cadeaus']);
  const DEBT_WORDS = ['regeling', 'betalingsregeling', 'achterstand', 'aflossing', 'termijn', 'incasso schuld'];
  const LIVING_LINK_POTS = new Set(['groceries', 'fuel', 'tobacco', 'smoking']);

  // ---- preparation ----------------------------------------------------------------------------

  function aliasWords(item) {
    const words = [];
    for (const part of [item.name, item.category, item.notes]) {
      for (const word of norm(part).split(' ')) {
        if (word.length >= 3 && !STOP_WORDS.has(word) && words.indexOf(word) < 0) words.push(word);
        if (words.length === 4) return words;
      }
    }
    return words;
  }

  function sourcesOf(doc) {
    const sources = [];
    const add = (item, type) => {
      if (!isObject(item) || !validId(item.id)) return;
      const name = text(item.name);
      sources.push({
        id: item.id,
        type,
        name,
        category: text(item.category),
        notes: text(item.notes),
        reference: norm(item.reference),
        amounts: [item.amount, item.installment, item.balance].filter((n) => Number.isInteger(n) && n > 0),
        words: aliasWords(item),
        entry: null,
        uniqueBrand: false
      });
    };
    for (const item of list(doc.recurring)) add(item, item && item.kind === 'income' ? 'income' : 'expense');
    for (const item of list(doc.debts)) add(item, 'debt');
    for (const item of list(doc.invoices)) add(item, 'invoice');
    const providers = globalThis.TessarynProviders;
    const byWord = new Map();
    for (const source of sources) {
      source.entry = providers ? providers.matchTransaction(source.name, '') : null;
      if (source.type === 'income') continue;
      for (const word of source.words) {
        if (!byWord.has(word)) byWord.set(word, new Set());
        byWord.get(word).add(source);
      }
    }
    // A brand is unique when no other outgoing source shares one of its alias words.
    for (const source of sources) {
      if (source.type === 'income') continue;
      const sharing = new Set();
      for (const word of source.words) for (const other of byWord.get(word)) sharing.add(other);
      source.uniqueBrand = sharing.size === 1;
    }
    return sources;
  }

  const dayNumber = (date) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(date));
    return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / 86400000 : NaN;
  };

  // Transfers between own accounts: by counter account, or as a worded pair of equal amounts.
  function transfersOf(rows, ownAccounts) {
    const transfers = new Set();
    const groups = new Map();
    for (const row of rows) {
      const account = normalizeAccount(row.account);
      const contra = normalizeAccount(row.contraAccount);
      if (account && contra && account !== contra && ownAccounts.has(contra)) {
        transfers.add(row);
        continue;
      }
      if (!account || !Number.isInteger(row.amount) || row.amount === 0) continue;
      if (!occursAny(joinedNorm(row.counterparty, row.description), TRANSFER_WORDS)) continue;
      const size = Math.abs(row.amount);
      if (!groups.has(size)) groups.set(size, []);
      groups.get(size).push({ row, account, sign: Math.sign(row.amount), day: dayNumber(row.date) });
    }
    for (const group of groups.values()) {
      const partners = (a) => group.filter((b) => b !== a && b.account !== a.account && b.sign !== a.sign &&
        Math.abs(b.day - a.day) <= 1);
      for (const a of group) {
        const mine = partners(a);
        if (mine.length !== 1) continue;
        const theirs = partners(mine[0]);
        if (theirs.length === 1 && theirs[0] === a) {
          transfers.add(a.row);
          transfers.add(mine[0].row);
        }
      }
    }
    return transfers;
  }

  function salaryPayersOf(rows, transfers) {
    const payers = new Map();
    for (const row of rows) {
      if (!(row.amount > 0) || transfers.has(row)) continue;
      const payer = norm(row.counterparty);
      const details = norm(row.description);
      if (payer.length < 4 || !occursAny(details, SALARY_WORDS) || occursAny(details, REFUND_WORDS)) continue;
      if (!payers.has(payer)) payers.set(payer, new Set());
      const contra = normalizeAccount(row.contraAccount);
      if (contra) payers.get(payer).add(contra);
    }
    return payers;
  }

  function prepare(doc) {
    const state = isObject(doc) ? doc : {};
    const settings = isObject(state.settings) ? state.settings : {};
    const pots = globalThis.BankPots.list(state);
    const potLabels = new Map(pots.map((pot) => [pot.id, pot.label]));
    const rows = list(state.bankTransactions).filter(isObject);
    const ownAccounts = new Set();
    for (const row of rows) {
      const account = normalizeAccount(row.account);
      if (account) ownAccounts.add(account);
    }
    for (const entry of list(settings.bankAccounts)) {
      const account = isObject(entry) ? normalizeAccount(entry.account) : '';
      if (account) ownAccounts.add(account);
    }
    const transfers = transfersOf(rows, ownAccounts);
    const paymentsById = new Map();
    for (const p of list(state.payments)) if (isObject(p) && typeof p.id === 'string' && !paymentsById.has(p.id)) paymentsById.set(p.id, p);
    const sources = sourcesOf(state);
    const rules = list(settings.bankRecognitionRules);
    return {
      potLabels,
      rows,
      rowsById: new Map(rows.filter((r) => typeof r.id === 'string').map((r) => [r.id, r])),
      ownAccounts,
      transfers,
      sources,
      sourceIndex: indexSources(sources),
      salaryPayers: salaryPayersOf(rows, transfers),
      paymentsById,
      rules,
      savedRules: prepareRules(rules),
      providers: globalThis.TessarynProviders || null,
      entries: new Map()
    };
  }

  // Where a row's words can lead: the sources by alias word, by id, by catalogue entry and by the
  // first word of a reference long enough to be looked for. Each list keeps the sources' order.
  function indexSources(sources) {
    const byWord = new Map();
    const byId = new Map();
    const byEntry = new Map();
    const byReference = new Map();
    const add = (map, key, i) => {
      const bucket = map.get(key);
      if (!bucket) map.set(key, [i]);
      else if (bucket[bucket.length - 1] !== i) bucket.push(i);
    };
    sources.forEach((source, i) => {
      for (const word of source.words) add(byWord, word, i);
      add(byId, source.id, i);
      if (source.entry) add(byEntry, source.entry.name, i);
      // A reference can only stand in a text that holds its first word.
      if (source.reference.length >= 4) add(byReference, source.reference.split(' ')[0], i);
    });
    return { byWord, byId, byEntry, byReference };
  }

  // The saved rules with their texts normalised once, newest last as they are stored.
  function prepareRules(rules) {
    return rules.map((rule) => {
      if (!isObject(rule) || !isObject(rule.match) || typeof rule.category !== 'string' || !rule.category.trim()) return null;
      if (typeof rule.expensePot !== 'string') return null;
      const match = rule.match;
      return {
        rule,
        party: norm(match.counterparty),
        contra: normalizeAccount(match.contraAccount),
        description: norm(match.description),
        direction: match.direction,
        amount: match.amount
      };
    });
  }

  // The catalogue entry of a row's counterparty and description, looked up once per pair.
  function entryOf(prep, counterparty, description) {
    if (!prep.providers) return null;
    const key = counterparty + '\u0000' + description;
    if (!prep.entries.has(key)) prep.entries.set(key, prep.providers.matchTransaction(counterparty, description));
    return prep.entries.get(key);
  }

  // ---- pieces of a classification ----------------------------------------------------------

  function result(category, expensePot, confidence, reason, sourceId, origin) {
    const out = { category: clip(category, MAX_CATEGORY), expensePot, origin: origin || 'automatic', confidence,
      reason: clip(reason, MAX_REASON) };
    if (sourceId != null) out.sourceId = sourceId;
    return out;
  }

  const HEALTH_NAME = /(^| )(tandarts|apotheek|huisarts|ziekenhuis)/;
  function potOfSource(source) {
    if (source.type === 'debt') return 'debt';
    if (source.type === 'income') return 'income';
    const c = norm(source.category);
    if (occursAny(c, ['persoonlijke verzorging', 'kapper', 'schoonheidssalon'])) return 'care';
    if (occursAny(c, ['zorg', 'medisch', 'medische', 'zorgverzekering', 'tandarts', 'apotheek']) ||
        HEALTH_NAME.test(norm(source.name)) || HEALTH_NAME.test(norm(source.notes))) return 'health';
    if (occursAny(c, ['afhalen', 'bezorgen', 'maaltijdbezorging', 'takeaway'])) return 'takeaway';
    if (occursAny(c, ['restaurant', 'horeca'])) return 'restaurant';
    if (occurs(c, 'kleding')) return 'clothing';
    if (occurs(c, 'winkelen')) return 'shopping';
    if (occursAny(c, ['huisdieren', 'dierenarts'])) return 'pets';
    if (occursAny(c, ['cadeau', 'cadeaus', 'geschenken'])) return 'gifts';
    if (occursAny(c, ['uitjes', 'ontspanning', 'vrije tijd'])) return 'leisure';
    if (occursAny(c, ['openbaar vervoer', 'parkeren', 'vervoer'])) return 'transport';
    if (occursAny(c, ['zakelijk', 'zakelijke uitgaven'])) return 'business';
    return 'fixed';
  }
  function categoryOfSource(source, pot) {
    const own = source.category.trim();
    if (source.type !== 'debt' && pot === 'health' && (own === '' || own === 'Overig' || own === 'Bankimport')) return 'Zorg';
    if (source.type === 'debt') return 'Aflossingen';
    if (own) return clip(own, MAX_CATEGORY);
    return source.type === 'income' ? 'Overige inkomsten' : 'Vaste lasten';
  }
  function fromSource(source, confidence, reason) {
    const pot = potOfSource(source);
    return result(categoryOfSource(source, pot), pot, confidence, reason, source.id);
  }

  // ---- rule steps -------------------------------------------------------------------------

  function itemIdOfEvent(eventId) {
    let m = /^recurring:(.+):\d{4}-\d{2}-\d{2}$/.exec(eventId);
    if (m) return m[1];
    m = /^invoice:(.+)$/.exec(eventId);
    return m ? m[1] : null;
  }

  function linkedPayment(prep, row) {
    const link = row.reconciliation;
    if (!isObject(link) || typeof link.paymentId !== 'string') return null;
    const payment = prep.paymentsById.get(link.paymentId);
    if (!payment || payment.eventId !== link.eventId || payment.date !== row.date ||
        !Number.isInteger(row.amount) || payment.amount !== Math.abs(row.amount)) return null;
    const eventId = text(payment.eventId);
    const isIncome = payment.eventType === 'income' || eventId.startsWith('income:');
    const id = payment.debtId != null ? payment.debtId : payment.sourceId != null ? payment.sourceId : itemIdOfEvent(eventId);
    let source = null;
    if (id != null) {
      const same = (prep.sourceIndex.byId.get(id) || []).map((i) => prep.sources[i]);
      source = payment.debtId != null ? same.find((s) => s.type === 'debt')
        : isIncome ? same.find((s) => s.type === 'income')
          : same.find((s) => s.type !== 'income' && s.type !== 'debt') || same.find((s) => s.type === 'debt');
      source = source || same[0] || null;
    }
    const received = isIncome || (source !== null && source.type === 'income');
    if ((row.amount > 0) !== received) return null;
    const living = /^living:([^:]+):/.exec(eventId);
    if (living && LIVING_LINK_POTS.has(living[1]) && prep.potLabels.has(living[1])) {
      return result(prep.potLabels.get(living[1]), living[1], 'high', REASON.livingLink, living[1]);
    }
    if (source) return fromSource(source, 'high', REASON.sourceLink(source.name));
    const name = text(payment.eventName) || 'Geregistreerde betaling';
    const category = text(payment.eventCategory);
    if (living) return result(category || 'Leefgeld', 'other', 'high', REASON.paymentLink(name));
    const type = payment.debtId != null ? 'debt' : isIncome ? 'income' : 'expense';
    const pseudo = { type, name, category, notes: '' };
    const pot = potOfSource(pseudo);
    return result(categoryOfSource(pseudo, pot), pot, 'high', REASON.paymentLink(name));
  }

  // Saved rules, newest first. A rule reads only the conditions it carries: rules saved from a
  // row hold a counterparty and/or counter account but no description, and must still apply.
  function ruleFor(prep, row) {
    let party = null;
    let contra = null;
    let details = null;
    for (let i = prep.savedRules.length - 1; i >= 0; i -= 1) {
      const saved = prep.savedRules[i];
      if (!saved || !prep.potLabels.has(saved.rule.expensePot)) continue;
      if (!saved.party && !saved.contra && !saved.description) continue;
      if (saved.direction != null && saved.direction !== (row.amount > 0 ? 'in' : 'out')) continue;
      if (saved.amount != null && saved.amount !== row.amount) continue;
      if (saved.party && saved.party !== (party === null ? (party = norm(row.counterparty)) : party)) continue;
      if (saved.contra && saved.contra !== (contra === null ? (contra = normalizeAccount(row.contraAccount)) : contra)) continue;
      if (saved.description && (details === null ? (details = norm(row.description)) : details).indexOf(saved.description) < 0) continue;
      const rule = saved.rule;
      return result(rule.category.trim(), rule.expensePot, 'high', REASON.rule, validId(rule.sourceId) ? rule.sourceId : null, 'rule');
    }
    return null;
  }

  // The sources a row's text can reach at all: by an alias word of the row, by its reference, or
  // by the same catalogue entry. Every other source has neither brand nor reference and would be
  // skipped anyway. They come in the sources' own order.
  function reachableSources(prep, rowText, refText, entry) {
    const index = prep.sourceIndex;
    const reached = [];
    for (const word of refText.split(' ')) {
      for (const i of index.byReference.get(word) || []) if (occurs(refText, prep.sources[i].reference)) reached.push(i);
    }
    for (const word of rowText.split(' ')) for (const i of index.byWord.get(word) || []) reached.push(i);
    if (entry) for (const i of index.byEntry.get(entry.name) || []) reached.push(i);
    reached.sort((a, b) => a - b);
    const out = [];
    for (let k = 0; k < reached.length; k += 1) if (k === 0 || reached[k] !== reached[k - 1]) out.push(prep.sources[reached[k]]);
    return out;
  }

  function plannedItem(prep, row, rowText, entry) {
    const received = row.amount > 0;
    const size = Math.abs(row.amount);
    const refText = joinedNorm(row.reference, row.description);
    const debtWords = occursAny(rowText, DEBT_WORDS);
    const candidates = [];
    for (const source of reachableSources(prep, rowText, refText, entry)) {
      if ((source.type === 'income') !== received) continue;
      const exact = !!(entry && source.entry && entry.name === source.entry.name);
      const brand = exact || source.words.some((w) => occurs(rowText, w));
      const reference = source.reference.length >= 4 && occurs(refText, source.reference);
      if (entry && source.entry && entry.name !== source.entry.name && !reference) continue;
      if (!brand && !reference) continue;
      const amountMatch = source.amounts.indexOf(size) >= 0;
      let score = reference ? 100 : 5;
      if (exact) score += 8;
      if (amountMatch) score += 20;
      if (source.type === 'debt' && debtWords) score += 18;
      candidates.push({ source, score, reference, amountMatch });
    }
    if (!candidates.length) return null;
    candidates.sort((a, b) => b.score - a.score || a.source.id.localeCompare(b.source.id));
    const best = candidates[0];
    if (candidates.length > 1 && candidates[1].score >= best.score) return null;
    const unique = best.source.type !== 'income' && best.source.uniqueBrand;
    if (!(best.reference || best.score >= 25 || unique || best.source.type === 'income')) return null;
    const confidence = best.reference || best.amountMatch || unique ? 'high' : 'medium';
    const name = best.source.name;
    return fromSource(best.source, confidence, best.reference ? REASON.reference(name) : REASON.brand(name));
  }

  const MONTHS = 'januari|februari|maart|april|mei|juni|juli|augustus|september|oktober|november|december|' +
    'jan|feb|mrt|apr|jun|jul|aug|sep|sept|okt|nov|dec';
  const PERIOD = new RegExp('^(?:(?:0?[1-9]|1[0-2]) ?20\\d\\d|20\\d\\d (?:0?[1-9]|1[0-2])|(?:' + MONTHS + ') 20\\d\\d)$');
  const BENEFITS = ['ziektewet', 'ziektewetuitkering', 'wajong', 'wajonguitkering', 'wia', 'wiauitkering', 'wao',
    'waouitkering', 'waz', 'wazuitkering', 'ww uitkering', 'wwuitkering', 'zw uitkering', 'uitkering ziektewet'];
  const ALLOWANCES = ['dienst toeslagen', 'toeslagen', 'zorgtoeslag', 'zorgtoeslagen', 'huurtoeslag', 'huurtoeslagen',
    'kinderopvangtoeslag', 'kinderopvangtoeslagen', 'kindgebonden budget'];
  const OTHER_BENEFITS = ['kinderbijslag', 'bijstandsuitkering', 'participatiewet uitkering', 'anw uitkering',
    'aow uitkering', 'aow pensioen'];

  function incomeRule(prep, row, rowText) {
    const payer = norm(row.counterparty);
    const details = norm(row.description);
    const refund = occursAny(details, REFUND_WORDS);
    if (occursAny(payer, ['uwv', 'uitvoeringsinstituut werknemersverzekeringen']) ||
        (!refund && (occursAny(rowText, BENEFITS) || occurs(details, 'uwv')))) {
      return result('Uitkering', 'income', 'high', REASON.benefit);
    }
    if (!refund && (occursAny(rowText, ALLOWANCES) || (occursAny(payer, ['belastingdienst', 'dienst toeslagen']) &&
        occursAny(details, ['kinderopvangtoeslag', 'kindgebonden budget', 'kot', 'kgb'])))) {
      return result('Toeslagen', 'income', 'high', REASON.allowance);
    }
    if (!refund && occursAny(details, OTHER_BENEFITS)) return result('Uitkering', 'income', 'high', REASON.otherBenefit);
    if (!refund && occursAny(rowText, SALARY_WORDS)) return result('Salaris', 'income', 'medium', REASON.salary);
    const accounts = prep.salaryPayers.get(payer);
    if (PERIOD.test(details) && accounts && accounts.size === 1) {
      const contra = normalizeAccount(row.contraAccount);
      if (!contra || accounts.has(contra)) return result('Salaris', 'income', 'medium', REASON.salaryPayer);
    }
    return result('Overige inkomsten', 'income', 'low', REASON.otherIncome);
  }

  // ---- keyword rules for money paid ----------------------------------------------------------

  const TOTAL_NOT = new Set(['amount', 'cost', 'costs', 'eur', 'euro', 'usd', 'gbp']);
  const CARD_PREFIXES = ['bea betaalpas', 'bea', 'pos', 'betaalautomaat', 'card payment'];
  const isTotalName = (name) => name === 'total' || (name.startsWith('total ') && !TOTAL_NOT.has(name.split(' ')[1]));

  function fuelMerchant(merchant, details) {
    if (beginsWithAny(merchant, ['bp', 'argos']) || isTotalName(merchant)) return true;
    return CARD_PREFIXES.some((p) => details.startsWith(p + ' ') && isTotalName(details.slice(p.length + 1)));
  }

  const STORE_NUMBER = /^\d{2,}$/;
  function groceryMerchant(merchant) {
    const words = merchant.split(' ');
    if (words[0] === 'ah' && (words.length === 1 || words[1] === 'online' || STORE_NUMBER.test(words[1]))) return true;
    return beginsWithAny(merchant, ['plus', 'spar', 'coop', 'boni', 'picnic', 'dirk']);
  }

  const CATALOGUE_CATEGORY = Object.freeze({
    'Wonen': ['Wonen', 'fixed'], 'Energie': ['Energie', 'fixed'], 'Netbeheer': ['Energie', 'fixed'], 'Water': ['Water', 'fixed'],
    'Internet & televisie': ['Televisie & internet', 'fixed'], 'Telefonie': ['Telefoon & internet', 'fixed'],
    'Zorgverzekering': ['Zorg', 'health'], 'Verzekeringen': ['Verzekeringen', 'fixed'], 'Belastingen': ['Belastingen', 'fixed'],
    'Abonnementen': ['Abonnementen', 'fixed'], 'Sport & vrije tijd': ['Sport & vrije tijd', 'leisure'],
    'Onderwijs & opvang': ['Onderwijs & opvang', 'fixed'], 'Vervoer': ['Vervoer', 'transport'], 'Zakelijk': ['Zakelijk', 'business'],
    'Achteraf betalen': ['Achteraf betalen', 'debt'], 'Incasso & deurwaarders': ['Incasso & deurwaarders', 'debt']
  });
  const BANK_FEES = ['rekeningkosten', 'pakketkosten', 'bankkosten', 'betaalpakket', 'kosten betaalrekening', 'kosten pakket',
    'kosten bankieren', 'rekeningpakket'];

  // [text words, merchant words, merchant prefixes, category, pot, confidence, reason] after the catalogue rules.
  const KEYWORDS = [
    [['geldopname', 'geldautomaat', 'geldmaat', 'atm withdrawal'], [], [], 'Contante opname', 'other', 'high', 'Een contante opname heeft geen bekende bestemming.'],
    [[], ['vishandel', 'viswinkel', 'bakkerij', 'slagerij', 'groentewinkel'], [], 'Boodschappen', 'groceries', 'medium', 'Een levensmiddelenwinkel herkend.'],
    [[], [], ['dm drogerie', 'die grenze'], 'Persoonlijke verzorging', 'care', 'medium', 'Drogisterij herkend.'],
    [[], ['google play store', 'driffle'], [], 'Winkelen', 'shopping', 'medium', 'Digitale winkel herkend.'],
    [['zorgverzekering', 'zorgpremie', 'eigen risico', 'tandarts', 'apotheek', 'huisarts', 'ziekenhuis'], [], [], 'Zorg', 'health', 'medium', 'Zorguitgave herkend; geen eenduidige specifieke post gekozen.'],
    [['verzekering', 'verzekeringen', 'inboedel', 'aansprakelijkheid'], [], [], 'Verzekeringen', 'fixed', 'medium', 'Verzekeringsuitgave herkend.'],
    [['energie', 'gaslevering', 'elektriciteit', 'stroomlevering'], [], [], 'Energie', 'fixed', 'medium', 'Energie-uitgave herkend.'],
    [['televisie', 'tv abonnement'], [], [], 'Televisie & internet', 'fixed', 'medium', 'Televisie- of internetuitgave herkend.'],
    [['telefoon', 'telefonie', 'internet', 'telecom', 'mobiel abonnement'], [], [], 'Telefoon & internet', 'fixed', 'medium', 'Telefoon- of internetuitgave herkend.'],
    [['belastingdienst', 'gemeentebelasting', 'waterschapsbelasting'], [], [], 'Belastingen', 'fixed', 'medium', 'Belastingbetaling herkend.'],
    [['huur', 'hypotheek'], [], [], 'Wonen', 'fixed', 'medium', 'Woonlast herkend; controleer de betreffende rekening.'],
    [['netflix', 'spotify', 'disney', 'videoland', 'abonnement'], [], [], 'Abonnementen', 'fixed', 'medium', 'Abonnement herkend.'],
    [['thuisbezorgd', 'uber eats', 'ubereats', 'deliveroo', 'maaltijdbezorging', 'afhaalmaaltijd', 'takeaway'], [], [], 'Afhalen & bezorgen', 'takeaway', 'medium', 'Afhaalmaaltijd of maaltijdbezorging herkend.'],
    [['restaurant', 'cafe', 'cafetaria', 'mcdonalds', 'burger king', 'horeca'], [], [], 'Restaurant', 'restaurant', 'medium', 'Restaurant of horeca herkend.'],
    [['nederlandse spoorwegen', 'ns reizigers', 'arriva', 'ovpay', 'ov chipkaart', 'parkeren', 'q park'], [], [], 'Vervoer', 'transport', 'medium', 'Openbaar vervoer of parkeren herkend.'],
    [['primark', 'zeeman', 'zalando', 'kleding', 'hunkemoller', 'we fashion', 'c a nederland'], [], [], 'Kleding', 'clothing', 'medium', 'Kledingwinkel of kledingomschrijving herkend.'],
    [['dierenwinkel', 'dierenarts', 'pets place'], [], [], 'Huisdieren', 'pets', 'medium', 'Huisdierenuitgave herkend.'],
    [['kapper', 'barber', 'schoonheidssalon', 'persoonlijke verzorging', 'kruidvat', 'etos', 'trekpleister', 'ici paris xl'], [], [], 'Persoonlijke verzorging', 'care', 'medium', 'Persoonlijke verzorging of drogisterij herkend.'],
    [['cadeau', 'cadeaus', 'cadeaubon', 'geschenk'], [], [], 'Cadeaus', 'gifts', 'medium', 'Cadeau of geschenk herkend.'],
    [['bioscoop', 'cinema', 'pathe', 'kinepolis', 'efteling', 'museum', 'attractiepark', 'pretpark'], [], [], 'Uitjes & ontspanning', 'leisure', 'medium', 'Uitje of ontspanning herkend.'],
    [['hema', 'bol com', 'amazon marketplace', 'coolblue', 'mediamarkt', 'ikea', 'blokker', 'xenos', 'intratuin', 'praxis', 'karwei'], [], ['action', 'amazon', 'gamma'], 'Winkelen', 'shopping', 'medium', 'Winkel herkend.']
  ];

  function spendingRule(prep, row, rowText, entry) {
    const merchant = norm(row.counterparty);
    const details = norm(row.description);
    if (occursAny(rowText, ['tabak', 'tabakswinkel', 'tabakshop', 'tobacco', 'tobak', 'sigaretten', 'cigarettes'])) {
      return result('Tabak', prep.potLabels.has('smoking') ? 'smoking' : 'other', 'high',
        'Tabaksproducten herkend; kies zelf een passend uitgavenpotje.');
    }
    if (occursAny(rowText, ['shell', 'tango', 'texaco', 'esso', 'totalenergies', 'dats 24', 'dats24', 'bp tankstation', 'tinq',
      'avia', 'tamoil', 'tankstation', 'brandstof']) || fuelMerchant(merchant, details)) {
      return result('Vervoer', 'fuel', 'high', 'Tankstation of brandstof herkend.');
    }
    if (occursAny(rowText, ['albert heijn', 'albertheijn', 'ah to go', 'jumbo', 'lidl', 'aldi', 'dirk van den broek', 'vomar',
      'hoogvliet', 'dekamarkt', 'nettorama', 'poiesz', 'ekoplaza', 'picnic supermarkt', 'rewe', 'edeka', 'netto supermarkt',
      'plus supermarkt', 'plus supermarkten', 'supermarkt', 'boodschappen']) || groceryMerchant(merchant)) {
      return result('Boodschappen', 'groceries', 'high', 'Supermarkt of boodschappen herkend.');
    }
    if (occursAny(rowText, ['aflossing', 'betalingsregeling', 'schuldtermijn'])) {
      return result('Aflossingen', 'debt', 'medium', 'Mogelijke aflossing herkend; controleer welke schuld erbij hoort.');
    }
    if (occursAny(rowText, ['gerechtsdeurwaarder', 'gerechtsdeurwaarders', 'gerechtsdeurwaarderskantoor', 'deurwaarderskantoor',
      'incassobureau', 'dwangbevel'])) {
      return result('Incasso & deurwaarders', 'debt', 'medium', 'Incasso of deurwaarder herkend in de boeking.');
    }
    if (entry && entry.category === 'Financieel' && occursAny(rowText, BANK_FEES)) {
      return result('Bankkosten', 'fixed', 'high', 'Kosten van een bankrekening herkend.');
    }
    if (entry && Object.prototype.hasOwnProperty.call(CATALOGUE_CATEGORY, entry.category)) {
      const [category, pot] = CATALOGUE_CATEGORY[entry.category];
      return result(category, pot, 'medium', entry.name + ' herkend in je bankboeking.');
    }
    for (const [words, merchantWords, prefixes, category, pot, confidence, reason] of KEYWORDS) {
      if (occursAny(rowText, words) || occursAny(merchant, merchantWords) || beginsWithAny(merchant, prefixes)) {
        return result(category, pot, confidence, reason);
      }
    }
    return result('Overig', 'other', 'low', 'Nog geen passende categorie of uitgavenpot herkend.');
  }

  // ---- classification -------------------------------------------------------------------------

  function isTransfer(prep, row) {
    if (prep.transfers.has(row)) return true;
    const known = typeof row.id === 'string' ? prep.rowsById.get(row.id) : null;
    if (known && prep.transfers.has(known)) return true;
    const account = normalizeAccount(row.account);
    const contra = normalizeAccount(row.contraAccount);
    return !!(account && contra && account !== contra && prep.ownAccounts.has(contra));
  }

  function classifyWith(prep, row) {
    const current = isObject(row.classification) ? row.classification : null;
    const manual = current && current.origin === 'manual';
    if (isTransfer(prep, row)) {
      if (manual && current.expensePot === 'transfer') return JSON.parse(JSON.stringify(current));
      return result('Eigen overboekingen', 'transfer', 'high', REASON.transfer);
    }
    if (manual && typeof current.category === 'string' && current.category.trim() && prep.potLabels.has(current.expensePot)) {
      return JSON.parse(JSON.stringify(current));
    }
    const linked = linkedPayment(prep, row);
    if (linked) return linked;
    const byRule = ruleFor(prep, row);
    if (byRule) return byRule;
    const rowText = joinedNorm(row.counterparty, row.description, row.reference);
    const received = row.amount > 0;
    const entry = !received ? entryOf(prep, text(row.counterparty), text(row.description)) : null;
    const planned = plannedItem(prep, row, rowText, entry);
    if (planned) return planned;
    return received ? incomeRule(prep, row, rowText) : spendingRule(prep, row, rowText, entry);
  }

  function classify(doc, row) {
    return classifyWith(prepare(doc), isObject(row) ? row : {});
  }

  // ---- annotating, in steps --------------------------------------------------------------------
  // Long work is written as generators that yield between small pieces, so that the page can run it
  // between other tasks; `finish` runs one to its end at once.

  const STEP_ROWS = 250;

  function finish(steps) {
    let next = steps.next();
    while (!next.done) next = steps.next();
    return next.value;
  }

  // A JSON copy of the document whose bank rows are copied a few hundred at a time.
  function* copySteps(doc) {
    const source = isObject(doc) ? doc : {};
    const rows = source.bankTransactions;
    if (!Array.isArray(rows)) return JSON.parse(JSON.stringify(source));
    const copy = JSON.parse(JSON.stringify(Object.assign({}, source, { bankTransactions: [] })));
    const out = [];
    for (let i = 0; i < rows.length; i += STEP_ROWS) {
      yield;
      for (const row of JSON.parse(JSON.stringify(rows.slice(i, i + STEP_ROWS)))) out.push(row);
    }
    copy.bankTransactions = out;
    return copy;
  }

  // Whether two rows, each read with its own preparation, give their classification the same
  // input of their own: the row's texts, accounts, day, amount and link, the linked payment's
  // members that the classification reads, and a classification the user made. The rest of the
  // document enters through the preparation, compared as a whole by `preparedKey`.
  const ROW_FIELDS = ['id', 'date', 'amount', 'account', 'contraAccount', 'counterparty', 'description', 'reference'];
  const PAYMENT_FIELDS = ['eventId', 'date', 'amount', 'eventType', 'debtId', 'sourceId', 'eventName', 'eventCategory'];
  const sameMembers = (a, b) => {
    if (a === b) return true;
    if (!isObject(a) || !isObject(b)) return false;
    const keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every((k) => Object.prototype.hasOwnProperty.call(b, k) && a[k] === b[k]);
  };
  const linkedPaymentOf = (prep, row) => (isObject(row.reconciliation) && typeof row.reconciliation.paymentId === 'string'
    ? prep.paymentsById.get(row.reconciliation.paymentId) : undefined);
  const madeByUser = (c) => isObject(c) && c.origin === 'manual';

  function sameInput(prep, row, earlierPrep, earlier) {
    for (const k of ROW_FIELDS) if (row[k] !== earlier[k]) return false;
    if (!sameMembers(row.reconciliation, earlier.reconciliation)) return false;
    const p = linkedPaymentOf(prep, row);
    const q = linkedPaymentOf(earlierPrep, earlier);
    if (p !== q && (!p || !q || PAYMENT_FIELDS.some((k) => p[k] !== q[k]))) return false;
    if (madeByUser(row.classification) || madeByUser(earlier.classification)) return sameMembers(row.classification, earlier.classification);
    return true;
  }

  function preparedKey(prep) {
    const transfers = [];
    prep.rows.forEach((row, i) => { if (prep.transfers.has(row)) transfers.push(i); });
    return JSON.stringify([Array.from(prep.potLabels), Array.from(prep.ownAccounts), transfers,
      prep.sources.map((s) => [s.id, s.type, s.name, s.category, s.notes, s.reference, s.amounts, s.words, s.entry && s.entry.name,
        s.entry && s.entry.category, s.uniqueBrand]),
      Array.from(prep.salaryPayers, ([payer, accounts]) => [payer, Array.from(accounts)]), prep.rules]);
  }

  // The classification of every row of a document, in row order, with the preparation it used.
  // Rows that an earlier pass saw unchanged (at the same place, or else by id), under an equal
  // preparation, keep its result; `reused` gives the earlier place of each of them.
  function* classifySteps(doc, earlier) {
    const prep = prepare(isObject(doc) ? doc : {});
    yield;
    const key = preparedKey(prep);
    const known = earlier && earlier.key === key ? earlier : null;
    let byId = null;
    const earlierAt = (row, i) => {
      const rows = known.prep.rows;
      if (i < rows.length && rows[i].id === row.id) return i;
      if (!byId) {
        byId = new Map();
        rows.forEach((r, j) => { if (!byId.has(r.id)) byId.set(r.id, j); });
      }
      return byId.has(row.id) ? byId.get(row.id) : -1;
    };
    const classifications = [];
    const reused = [];
    for (let i = 0; i < prep.rows.length; i += 1) {
      const row = prep.rows[i];
      const j = known ? earlierAt(row, i) : -1;
      const same = j >= 0 && sameInput(prep, row, known.prep, known.prep.rows[j]);
      classifications.push(same ? known.classifications[j] : classifyWith(prep, row));
      reused.push(same ? j : -1);
      if (i % STEP_ROWS === STEP_ROWS - 1) yield;
    }
    return { prep, key, classifications, reused };
  }

  // An annotated copy: every bank row carries its current classification.
  function* annotateSteps(doc) {
    const state = yield* copySteps(doc);
    const prep = prepare(state);
    for (let i = 0; i < prep.rows.length; i += 1) {
      prep.rows[i].classification = classifyWith(prep, prep.rows[i]);
      if (i % STEP_ROWS === STEP_ROWS - 1) yield;
    }
    return { state, prep };
  }

  function annotateWithPreparation(doc) {
    return finish(annotateSteps(doc));
  }

  // The same steps, ending in the annotated copy alone.
  function* stateOf(steps) {
    return (yield* steps).state;
  }

  function annotate(doc) {
    return annotateWithPreparation(doc).state;
  }

  // ---- summaries, selection and the user's own classifications --------------------------------
  // These work on the whole document as the classification above sees it: every row carries its
  // current classification before it is counted, filtered or changed.

  const MSG = Object.freeze({
    manualChoice: 'Kies een categorie van maximaal 100 tekens en een geldig uitgavenpotje.',
    manualSource: 'De gekozen uitgavenpost is ongeldig.',
    rowMissing: 'Deze bankregel is niet gevonden.',
    manualTransfer: 'Dit is een overboeking tussen je eigen rekeningen. Kies daarvoor het potje Eigen overboekingen.',
    ruleEmpty: 'Deze regel heeft geen herkenbare tegenpartij of tegenrekening. Bewaar de categorie zonder herkenningsregel.',
    ruleLimit: 'Er zijn al 500 herkenningsregels opgeslagen.',
    bulkCount: 'Selecteer tussen 1 en 10.000 bankregels.',
    bulkKeys: 'Wijzig alleen de categorie en/of het uitgavenpotje.',
    bulkEmpty: 'Kies een categorie en/of uitgavenpotje om te wijzigen.',
    bulkCategory: 'Gebruik een categorie van maximaal 100 tekens.',
    bulkPot: 'Kies een geldig uitgavenpotje.',
    bulkIds: 'De selectie bevat een ongeldige of dubbele bankregel.',
    bulkGone: 'Een geselecteerde bankregel bestaat niet meer. Vernieuw de selectie.',
    bulkTransfer: 'De selectie bevat een overboeking tussen je eigen rekeningen. Die kan alleen in het potje Eigen overboekingen blijven.',
    accountName: 'Geef deze rekening een naam van maximaal 100 tekens.'
  });
  const MANUAL_REASON = 'Door jou ingedeeld.';
  const BULK_REASON = 'Door jou voor meerdere bankregels ingedeeld.';
  const UNKNOWN = '__unknown__';
  const UNKNOWN_LABEL = 'Rekening onbekend';
  const MAX_RULES = 500;
  const MAX_BULK = 10000;
  const MAX_LABEL = 100;

  const fail = (message) => { throw new Error(message); };
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const collator = new Intl.Collator('nl');
  const byteOrder = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  const given = (v) => v !== undefined && v !== null;
  const has = (o, key) => Object.prototype.hasOwnProperty.call(o, key) && o[key] !== undefined;
  const cleanText = (v, max) => (typeof v === 'string' && v.trim() && v.trim().length <= max ? v.trim() : '');
  const accountKey = (row) => normalizeAccount(row.account) || UNKNOWN;
  const settingsOf = (state) => {
    if (!isObject(state.settings)) state.settings = {};
    return state.settings;
  };

  function isLinked(prep, row) {
    const link = row.reconciliation;
    return isObject(link) && typeof link.paymentId === 'string' && prep.paymentsById.has(link.paymentId);
  }
  const isTransferPot = (row) => isObject(row.classification) && row.classification.expensePot === 'transfer';

  // Knab names its exports after the holder, e.g.
  // "Knab Transactieoverzicht betaalrekening J. Jansen NL12KNAB0123456789 - 2024-01-01 - 2024-03-31.csv".
  const REGEXP_SPECIAL = /[.*+?^${}()|[\]\\]/g;
  function knabPattern(account) {
    return new RegExp('^\\s*knab\\s+transactieoverzicht\\s+(?:betaalrekening|spaarrekening)\\s+(.+?)\\s+' +
      account.replace(REGEXP_SPECIAL, '\\$&') + '\\s*-\\s*\\d{4}-\\d{2}-\\d{2}\\s*-\\s*\\d{4}-\\d{2}-\\d{2}\\.csv\\s*$', 'i');
  }
  function knabName(fileNames, account) {
    if (!fileNames.size) return '';
    const pattern = knabPattern(account);
    for (const fileName of fileNames) {
      const m = pattern.exec(fileName);
      const name = m ? clip(m[1].trim(), MAX_LABEL) : '';
      if (name) return name;
    }
    return '';
  }

  function emptyTotals() {
    return { incoming: 0, outgoing: 0, net: 0, transferIncoming: 0, transferOutgoing: 0, transferCount: 0, transfers: 0,
      count: 0, linked: 0, open: 0 };
  }
  // Own transfers count only in the transfer fields, so that moving money between one's own
  // accounts never looks like income or spending.
  function addToTotals(totals, prep, row) {
    const amount = Number.isInteger(row.amount) ? row.amount : 0;
    if (isTransferPot(row)) {
      if (amount > 0) totals.transferIncoming += amount;
      else totals.transferOutgoing -= amount;
      totals.transferCount += 1;
      totals.transfers = Math.max(totals.transferIncoming, totals.transferOutgoing);
      return;
    }
    if (amount > 0) totals.incoming += amount;
    else totals.outgoing -= amount;
    totals.net = totals.incoming - totals.outgoing;
    totals.count += 1;
    if (isLinked(prep, row)) totals.linked += 1;
    totals.open = totals.count - totals.linked;
  }

  // The account summaries of a document over its annotated rows.
  function summaries(state, prep, rows) {
    const groups = new Map();
    const group = (account) => {
      if (!groups.has(account)) groups.set(account, { account, names: new Set(), totals: emptyTotals() });
      return groups.get(account);
    };
    for (const row of rows) {
      const g = group(accountKey(row));
      if (g.account !== UNKNOWN && typeof row.fileName === 'string' && row.fileName) g.names.add(row.fileName);
      addToTotals(g.totals, prep, row);
    }
    const settings = isObject(state.settings) ? state.settings : {};
    const named = new Map();
    for (const entry of list(settings.bankAccounts)) {
      const account = isObject(entry) ? normalizeAccount(entry.account) : '';
      if (!account) continue;
      group(account);
      const label = cleanText(entry.label, MAX_LABEL);
      if (label && !named.has(account)) named.set(account, label);
    }
    const balance = globalThis.BankBalance;
    const icons = globalThis.BankAccountIcons;
    const out = [];
    for (const g of groups.values()) {
      const summary = { account: g.account, label: UNKNOWN_LABEL, accountType: 'unknown', icon: 'bank' };
      if (g.account !== UNKNOWN) {
        const imported = named.get(g.account) || knabName(g.names, g.account) || g.account;
        const target = { account: g.account, label: imported };
        summary.label = balance ? balance.label(state, target) : imported;
        summary.accountType = (balance && balance.getAccountType(state, { account: g.account })) || 'unknown';
        summary.icon = icons ? icons.get(state, { account: g.account }) : 'bank';
      }
      out.push(Object.assign(summary, g.totals));
    }
    return out.sort((a, b) => collator.compare(a.label, b.label) || byteOrder(a.account, b.account));
  }

  // ---- the kept register ----------------------------------------------------------------------
  // The annotated register of one document, for a page that shows it again and again: its rows
  // with their current classification (new row objects that share the rest with the document and
  // are only read), newest first, with the summaries, the categories and each row's normalised
  // search text worked out once. A register of the household's previous document lends its
  // classifications to the rows it saw unchanged when the rest of the document reads the same.

  const registers = new WeakMap();
  const newestFirst = (a, b) => byteOrder(text(b.date), text(a.date)) || byteOrder(text(a.id), text(b.id));

  function* registerSteps(doc, earlier) {
    const state = isObject(doc) ? doc : {};
    const before = registers.has(earlier) ? registers.get(earlier) : null;
    const done = yield* classifySteps(state, before ? before.classified : null);
    const rows = done.prep.rows.map((row, i) => Object.assign({}, row, { classification: done.classifications[i] }));
    yield;
    // Rows of the same days and ids as before keep their order.
    const orderKey = JSON.stringify(rows.map((row) => [row.date, row.id]));
    const order = before && before.orderKey === orderKey ? before.order
      : rows.map((row, i) => i).sort((a, b) => newestFirst(rows[a], rows[b]) || a - b);
    yield;
    const data = { state, prep: done.prep, classified: done, rows, orderKey, order, newest: order.map((i) => rows[i]),
      summaries: null, categories: null, pots: null, searchTexts: null, searched: null, earlier: before, byId: null };
    const handle = Object.freeze({
      document: state,
      select: (filters, finance) => selectIn(data, filters, finance),
      accounts: () => summariesOf(data).slice(),
      rows: () => data.rows.slice(),
      row: (id) => rowOf(data, id),
      classifications: () => done.classifications.slice(),
    });
    registers.set(handle, data);
    return handle;
  }

  function register(doc, earlier) {
    return finish(registerSteps(doc, earlier));
  }

  const registerOf = (doc) => (registers.has(doc) ? doc : register(doc));

  // The first annotated row with that id, as the document's own lookup finds it.
  function rowOf(data, id) {
    if (!data.byId) {
      data.byId = new Map();
      for (const row of data.rows) if (!data.byId.has(row.id)) data.byId.set(row.id, row);
    }
    return data.byId.get(id) || null;
  }

  function summariesOf(data) {
    if (!data.summaries) data.summaries = summaries(data.state, data.prep, data.rows);
    return data.summaries;
  }

  function categoriesOf(data) {
    if (!data.categories) {
      const names = new Set(CATEGORIES);
      for (const row of data.rows) names.add(row.classification.category);
      for (const rule of data.prep.rules) if (isObject(rule) && cleanText(rule.category, MAX_CATEGORY)) names.add(rule.category.trim());
      for (const pot of potsOf(data)) if (pot.id.startsWith('custom-')) names.add(pot.label);
      data.categories = Array.from(names).sort(collator.compare);
    }
    return data.categories;
  }

  function potsOf(data) {
    if (!data.pots) data.pots = globalThis.BankPots.list(data.state);
    return data.pots;
  }

  // The searched fields of each row (newest first), normalised and joined by a line break: a
  // normalised query holds none, so it is found within one field or not at all. A row that the
  // last register searched keeps its text when its fields, its classification and its pot's
  // label are the same.
  function searchTextsOf(data) {
    if (!data.searchTexts) {
      const labels = data.prep.potLabels;
      const earlier = data.earlier && data.earlier.searched ? data.earlier : null;
      const texts = data.rows.map((row, i) => {
        const c = row.classification;
        const label = labels.get(c.expensePot);
        const j = earlier ? data.classified.reused[i] : -1;
        if (j >= 0 && earlier.rows[j].fileName === row.fileName && earlier.rows[j].classification === c
            && earlier.prep.potLabels.get(c.expensePot) === label) return earlier.searched[j];
        return [row.description, row.counterparty, row.reference, row.account, row.contraAccount, row.fileName,
          row.date, c.category, label].map(norm).join('\n');
      });
      data.searched = texts;
      data.earlier = null;
      data.searchTexts = data.order.map((i) => texts[i]);
    }
    return data.searchTexts;
  }

  function accounts(doc) {
    return registerOf(doc).accounts();
  }

  const active = (v) => v !== undefined && v !== null && v !== '' && v !== 'all';

  function select(doc, filters, finance) {
    return registerOf(doc).select(filters, finance);
  }

  function selectIn(data, filters, finance) {
    const f = isObject(filters) ? filters : {};
    const { state, prep } = data;
    const balance = globalThis.BankBalance;
    const types = new Map();
    const typeOf = (key) => {
      if (!types.has(key)) {
        const type = balance && key !== UNKNOWN ? balance.getAccountType(state, { account: key }) : 'unknown';
        types.set(key, type || 'unknown');
      }
      return types.get(key);
    };
    const wantAccount = active(f.account) ? (f.account === UNKNOWN ? UNKNOWN : normalizeAccount(text(f.account))) : null;
    const query = active(f.search) ? norm(f.search) : '';
    const status = active(f.status) ? f.status : null;
    const baseline = text(state.baselineDate);
    const today = status === 'open' ? (finance || globalThis.Finance).today() : '';
    const searched = query ? searchTextsOf(data) : null;

    const rows = data.newest.filter((row, i) => {
      const c = row.classification;
      const transfer = c.expensePot === 'transfer';
      if (wantAccount !== null && accountKey(row) !== wantAccount) return false;
      if (active(f.accountType) && typeOf(accountKey(row)) !== f.accountType) return false;
      if (active(f.category) && c.category !== f.category) return false;
      if (active(f.expensePot) && c.expensePot !== f.expensePot) return false;
      if (active(f.direction)) {
        if (f.direction === 'in' && !(row.amount > 0)) return false;
        if (f.direction === 'out' && !(row.amount < 0)) return false;
        if (f.direction === 'transfer' && !transfer) return false;
      }
      if (status === 'linked' && !isLinked(prep, row)) return false;
      if (status === 'recognized' && c.confidence === 'low') return false;
      if (status === 'unrecognized' && c.confidence !== 'low') return false;
      if (status === 'open' && (isLinked(prep, row) || transfer || !(row.date >= baseline) || !(row.date <= today))) return false;
      if (active(f.dateFrom) && !(text(row.date) >= f.dateFrom)) return false;
      if (active(f.dateTo) && !(text(row.date) <= f.dateTo)) return false;
      if (f.includeTransfers === false && transfer) return false;
      if (searched && searched[i].indexOf(query) < 0) return false;
      return true;
    });

    const totals = emptyTotals();
    for (const row of rows) addToTotals(totals, prep, row);
    return { rows, totals, categories: categoriesOf(data).slice(), pots: potsOf(data).slice(), accounts: summariesOf(data).slice() };
  }

  // The hash of the rule's key over the first UTF-16 unit of each character.
  function ruleId(party, contra, direction, amount) {
    const key = JSON.stringify([norm(party), normalizeAccount(contra), direction, amount === undefined ? null : amount]);
    let units = '';
    for (const ch of key) units += ch[0];
    return 'bank-rule-' + globalThis.BankImport.hash(units);
  }

  function manualClassify(doc, rowId, choice, options) {
    const c = isObject(choice) ? choice : {};
    const category = cleanText(c.category, MAX_CATEGORY);
    const source = isObject(doc) ? doc : {};
    const prep = prepare(source);
    if (!category || typeof c.expensePot !== 'string' || !prep.potLabels.has(c.expensePot)) fail(MSG.manualChoice);
    if (given(c.sourceId) && !validId(c.sourceId)) fail(MSG.manualSource);
    const found = typeof rowId === 'string' ? prep.rowsById.get(rowId) : null;
    if (!found) fail(MSG.rowMissing);
    if (c.expensePot !== 'transfer' && isTransfer(prep, found)) fail(MSG.manualTransfer);

    const classification = { category, expensePot: c.expensePot, origin: 'manual', confidence: 'high', reason: MANUAL_REASON };
    if (given(c.sourceId)) classification.sourceId = c.sourceId;
    let state = clone(source);
    const row = list(state.bankTransactions).find((r) => isObject(r) && r.id === rowId);
    row.classification = classification;
    if (!(isObject(options) && options.remember === true)) return { state };

    const party = text(found.counterparty).trim();
    const contra = normalizeAccount(found.contraAccount);
    if (!party && !contra) fail(MSG.ruleEmpty);
    const match = {};
    if (party) match.counterparty = party;
    if (contra) match.contraAccount = contra;
    match.direction = found.amount > 0 ? 'in' : 'out';
    if (given(c.sourceId)) match.amount = found.amount;
    const rule = { id: ruleId(party, contra, match.direction, match.amount), match, category, expensePot: c.expensePot };
    if (given(c.sourceId)) rule.sourceId = c.sourceId;
    const settings = settingsOf(state);
    const rules = Array.isArray(settings.bankRecognitionRules) ? settings.bankRecognitionRules : [];
    const at = rules.findIndex((r) => isObject(r) && r.id === rule.id);
    if (at >= 0) rules[at] = rule;
    else if (rules.length >= MAX_RULES) fail(MSG.ruleLimit);
    else rules.push(rule);
    settings.bankRecognitionRules = rules;
    // Every similar row follows the new rule at once.
    state = annotate(state);
    return { state };
  }

  function bulkClassify(doc, rowIds, patch) {
    if (!Array.isArray(rowIds) || rowIds.length < 1 || rowIds.length > MAX_BULK) fail(MSG.bulkCount);
    if (isObject(patch) && Object.keys(patch).some((k) => k !== 'category' && k !== 'expensePot')) fail(MSG.bulkKeys);
    const p = isObject(patch) ? patch : {};
    const newCategory = has(p, 'category');
    const newPot = has(p, 'expensePot');
    if (!newCategory && !newPot) fail(MSG.bulkEmpty);
    const category = newCategory ? cleanText(p.category, MAX_CATEGORY) : '';
    if (newCategory && !category) fail(MSG.bulkCategory);
    const source = isObject(doc) ? doc : {};
    const prep = prepare(source);
    if (newPot && (typeof p.expensePot !== 'string' || !prep.potLabels.has(p.expensePot))) fail(MSG.bulkPot);
    const ids = new Set();
    for (const id of rowIds) {
      if (!validId(id) || ids.has(id)) fail(MSG.bulkIds);
      ids.add(id);
    }
    for (const id of ids) if (!prep.rowsById.has(id)) fail(MSG.bulkGone);
    if (newPot && p.expensePot !== 'transfer') {
      for (const id of ids) if (isTransfer(prep, prep.rowsById.get(id))) fail(MSG.bulkTransfer);
    }

    const state = clone(source);
    let changed = 0;
    for (const row of list(state.bankTransactions)) {
      if (!isObject(row) || !ids.has(row.id)) continue;
      const before = JSON.stringify(row.classification === undefined ? null : row.classification);
      const next = Object.assign(classifyWith(prep, prep.rowsById.get(row.id)),
        { origin: 'manual', confidence: 'high', reason: BULK_REASON });
      if (newCategory) next.category = category;
      if (newPot && p.expensePot !== next.expensePot) {
        next.expensePot = p.expensePot;
        delete next.sourceId;
      }
      const ordered = { category: next.category, expensePot: next.expensePot, origin: next.origin,
        confidence: next.confidence, reason: next.reason };
      if (next.sourceId !== undefined) ordered.sourceId = next.sourceId;
      row.classification = ordered;
      if (JSON.stringify(ordered) !== before) changed += 1;
    }
    return { state, changed };
  }

  function editAccount(doc, account, label) {
    const key = normalizeAccount(account);
    const name = cleanText(label, MAX_LABEL);
    if (!key || key === '__UNKNOWN__' || key.length > MAX_LABEL || !name) fail(MSG.accountName);
    const state = clone(isObject(doc) ? doc : {});
    const settings = settingsOf(state);
    const entries = Array.isArray(settings.bankAccounts) ? settings.bankAccounts : [];
    const entry = entries.find((e) => isObject(e) && normalizeAccount(e.account) === key);
    if (entry) entry.label = name;
    else entries.push({ account: key, label: name });
    settings.bankAccounts = entries;
    return { state };
  }

  // The twenty standard pots: the list of a household that also uses the smoking pot.
  function pots() {
    return globalThis.BankPots.list({ settings: { livingFacilities: { smoking: true } } });
  }

  function categories() {
    return CATEGORIES.slice();
  }

  globalThis.BankInsights = Object.freeze({ classify, annotate, normalizeAccount, pots, categories, accounts, select,
    manualClassify, bulkClassify, editAccount, annotateSteps: (doc) => stateOf(annotateSteps(doc)), register, registerSteps });
})();
