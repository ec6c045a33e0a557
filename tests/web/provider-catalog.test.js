'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');

load('engines/provider-catalog.js');
const P = globalThis.TessarynProviders;

const nameOf = (entry) => (entry ? entry.name : null);
const match = (counterparty, description) => nameOf(P.matchTransaction(counterparty, description));

test('catalogue size, categories and their counts', () => {
  assert.equal(P.entries.length, 1048);
  assert.deepEqual(P.categories, ['Wonen', 'Energie', 'Water', 'Netbeheer', 'Internet & televisie', 'Telefonie',
    'Zorgverzekering', 'Verzekeringen', 'Vervoer', 'Belastingen', 'Abonnementen', 'Sport & vrije tijd',
    'Onderwijs & opvang', 'Financieel', 'Achteraf betalen', 'Incasso & deurwaarders', 'Betaaldiensten', 'Zakelijk']);
  const expected = { 'Wonen': 284, 'Energie': 49, 'Water': 10, 'Netbeheer': 6, 'Internet & televisie': 44, 'Telefonie': 13,
    'Zorgverzekering': 31, 'Verzekeringen': 28, 'Vervoer': 32, 'Belastingen': 386, 'Abonnementen': 36,
    'Sport & vrije tijd': 15, 'Onderwijs & opvang': 16, 'Financieel': 14, 'Achteraf betalen': 9,
    'Incasso & deurwaarders': 31, 'Betaaldiensten': 12, 'Zakelijk': 32 };
  const counts = {};
  for (const entry of P.entries) counts[entry.category] = (counts[entry.category] || 0) + 1;
  assert.deepEqual(counts, expected);
  // Entries stay in category order.
  const order = P.entries.map((e) => P.categories.indexOf(e.category));
  assert.ok(order.every((v, i) => i === 0 || order[i - 1] <= v), 'entries are grouped in category order');
});

test('alias table, weak and exact-only names have their sizes', () => {
  assert.equal(P.aliases.length, 433);
  assert.equal(P.aliases.reduce((sum, a) => sum + a.aliases.length, 0), 501);
  assert.equal(new Set(P.aliases.map((a) => a.name)).size, 433, 'one alias row per entry');
  const names = new Set(P.entries.map((e) => e.name));
  for (const row of P.aliases) assert.ok(names.has(row.name), 'alias owner ' + row.name + ' is an entry');
  assert.equal(P.weakNames.length, 45);
  assert.equal(P.exactOnlyNames.length, 44);
});

test('catalogue is frozen', () => {
  assert.ok(Object.isFrozen(P) && Object.isFrozen(P.entries) && Object.isFrozen(P.entries[0]) && Object.isFrozen(P.categories));
  assert.throws(() => { P.entries[0].name = 'x'; }, TypeError);
});

test('build steps: extensions, municipalities and de-duplication', () => {
  const byName = new Map(P.entries.map((e) => [e.name, e]));
  const cases = [
    ['TriNed', 'Internet & televisie'], ['Dienst Toeslagen', 'Belastingen'], ['Woningstichting Servatius', 'Wonen'],
    ['"De Goede Woning"', 'Wonen'], ['Ventum', 'Energie'], ['Gemeente Zwolle', 'Belastingen'],
    ['Gemeente Groningen', 'Belastingen'], ['Gemeente Beek (L.)', 'Belastingen']
  ];
  for (const [name, category] of cases) assert.equal(byName.get(name) && byName.get(name).category, category, name);
  assert.equal(byName.has("Gemeente 's-Gravenhage"), false);
  assert.equal(P.entries.filter((e) => e.name === 'Gemeente Den Haag').length, 1);
  assert.equal(P.entries.filter((e) => e.name === 'Gemeente Utrecht').length, 1);
  const webNames = P.entries.filter((e) => /\.(nl|com)$/.test(e.name));
  assert.deepEqual(webNames.map((e) => e.category).sort(),
    ['Betaaldiensten', 'Betaaldiensten', 'Internet & televisie', 'Internet & televisie', 'Zakelijk']);
});

test('find by name or alias, with the key rule', () => {
  const cases = [
    ['Eneco Services B.V.', 'Eneco'], ['ENECO SERVICES BV', 'Eneco'], ['eneco consumenten b v', 'Eneco'],
    ['Nuon', 'Vattenfall'], ['T-Mobile Thuis', 'Odido Thuis'], ['T-Mobile Netherlands B.V.', 'Odido'],
    ['Centraal Justitieel Incassobureau', 'CJIB'], ['CAK', 'Centraal Administratie Kantoor (CAK)'],
    ['TKB', 'Trust Krediet Beheer'], ["Gemeente 's-Gravenhage", 'Gemeente Den Haag'], ['Zorg & Zekerheid', 'Zorg en Zekerheid'],
    ['QPark', 'Q-Park'], ['Lycamobile', 'Lyca Mobile'], ['Stichting Brabantwonen', 'BrabantWonen'],
    ['STICHTING ARCADE mensen en wonen', 'ARCADE mensen en wonen'], ['Stek', 'Woonstichting Stek'],
    ['Wetterskip Fryslan', 'Wetterskip Fryslân'], ['  nederlandse   spoorwegen ', 'NS'],
    ['De Goede Woning', null], ['Patrimonium', null], ['', null], ['onbekende partij', null]
  ];
  for (const [name, expected] of cases) assert.equal(nameOf(P.find(name)), expected, 'find ' + JSON.stringify(name));
  assert.equal(P.find(null), null);
  assert.equal(P.find(42), null);
});

test('matchTransaction: direct, via and text hits', () => {
  const cases = [
    ['Eneco Services B.V.', '', 'Eneco'],
    ['ENECO SERVICES BV', 'termijn januari', 'Eneco'],
    ['PayPal', 'Spotify P1234 abonnement', 'Spotify'],
    ['PayPal', 'Spotify en Netflix', null],
    ['PayPal', '', 'PayPal'],
    ['PAYPAL EUROPE', '', 'PayPal'],
    ['Intrum via iDEAL', '', 'Intrum'],
    ['INTRUM VIA IDEAL', 'dossier 123', 'Intrum'],
    ['Eneco via iDEAL', '', 'Eneco'], // a non-collector before "via" is still found in the text
    ['Mollie', 'betaling aan Intrum dossier 77', null],
    ['', 'betaling aan Intrum dossier 77', null],
    ['Incasso Intrum Nederland kantoor', '', null],
    ['Apple', '', null],
    ['Apple', 'Apple Music maand', 'Apple Music'],
    ['ING', '', 'ING'],
    ['Jansen', 'betaald via ING app', null],
    ['Odido Thuis Internet', '', 'Odido Thuis'],
    ['Klant Odido Thuis', '', 'Odido Thuis'],
    ['Vattenfall', 'Ziggo', 'Vattenfall'],
    ['Mollie', 'Ziggo Services B.V. factuur', 'Ziggo'],
    ['Stripe', 'Vattenfall en Ziggo', null],
    ['Mollie', 'Stripe', null],
    ['Nuon Energie', '', null], // phrases under five characters only count as the whole counterparty
    [null, undefined, null]
  ];
  for (const [cp, desc, expected] of cases) {
    assert.equal(match(cp, desc), expected, 'counterparty ' + JSON.stringify(cp) + ', description ' + JSON.stringify(desc));
  }
});

test('weak and exact-only names never match inside a text', () => {
  for (const weak of P.weakNames) {
    assert.equal(match(weak, ''), null, 'weak counterparty ' + weak);
    assert.equal(match('', 'betaling ' + weak + ' januari'), null, 'weak name inside ' + weak);
  }
  for (const exact of P.exactOnlyNames) {
    assert.equal(match('', 'betaling ' + exact + ' januari'), null, 'exact-only inside ' + exact);
    if (P.find(exact)) assert.equal(match(exact, ''), nameOf(P.find(exact)), 'exact-only counterparty ' + exact);
  }
});
