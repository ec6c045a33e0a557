'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/bank-pots-engine.js');
const { BankPots } = globalThis;

const docWith = (pots, extra) => Object.assign({ settings: { bankExpensePots: pots } }, extra);

test('own pot named like a standard one relabels the standard pot; a second one is refused', () => {
  const doc = docWith([{ id: 'custom-a', label: 'Boodschappen' }]);
  const list = BankPots.list(doc);
  assert.equal(list.find((p) => p.id === 'groceries').label, 'Boodschappen (standaard)');
  assert.equal(list.at(-1).label, 'Boodschappen');
  const before = JSON.stringify(doc);
  assert.throws(() => BankPots.add(doc, '  boodschappen '), { message: 'Er bestaat al een uitgavenpotje met deze naam.' });
  assert.equal(JSON.stringify(doc), before);
  const two = docWith([{ id: 'custom-a', label: 'Zorg' }, { id: 'custom-b', label: 'Zorg (standaard)' }]);
  assert.equal(BankPots.label(two, 'health'), 'Zorg (standaard 2)');
});

test('add derives the id from the label hash and suffixes a taken id', () => {
  const { state, pot } = BankPots.add({ settings: {} }, 'Vakantie');
  assert.deepEqual(pot, { id: 'custom-1cvrxmk', label: 'Vakantie' });
  assert.deepEqual(state.settings.bankExpensePots, [pot]);
  assert.throws(() => BankPots.add(state, 'vakantie'), { message: 'Er bestaat al een uitgavenpotje met deze naam.' });
  const collide = docWith([{ id: 'custom-1cvrxmk', label: 'Iets anders' }]);
  assert.equal(BankPots.add(collide, 'Vakantie').pot.id, 'custom-1cvrxmk-2');
  const full = docWith(Array.from({ length: 100 }, (_, i) => ({ id: 'custom-p' + i, label: 'Pot ' + i })));
  assert.throws(() => BankPots.add(full, 'Nieuw'), { message: 'Je kunt maximaal 100 eigen uitgavenpotjes bewaren.' });
  assert.throws(() => BankPots.add({}, ' '.repeat(3)), { message: 'Geef het potje een naam van maximaal 80 tekens.' });
});

test('validateCustom refusals', () => {
  const cases = [
    ['not a list', {}, 'Je kunt maximaal 100 eigen uitgavenpotjes bewaren.'],
    ['extra key', [{ id: 'custom-a', label: 'A', x: 1 }], 'Een eigen uitgavenpotje is ongeldig.'],
    ['bad id', [{ id: 'eigen-a', label: 'A' }], 'Een eigen uitgavenpotje is ongeldig.'],
    ['long label', [{ id: 'custom-a', label: 'x'.repeat(81) }], 'Geef het potje een naam van maximaal 80 tekens.'],
    ['control char', [{ id: 'custom-a', label: 'a\u0007b' }], 'Geef het potje een naam van maximaal 80 tekens.'],
    ['same id', [{ id: 'custom-a', label: 'A' }, { id: 'custom-a', label: 'B' }], 'Deze naam of identificatie is al voor een uitgavenpotje gebruikt.'],
    ['same label', [{ id: 'custom-a', label: 'Huis  Tuin' }, { id: 'custom-b', label: 'huis tuin' }], 'Deze naam of identificatie is al voor een uitgavenpotje gebruikt.']
  ];
  for (const [name, value, message] of cases) assert.throws(() => BankPots.validateCustom(value), { message }, name);
  assert.deepEqual(BankPots.validateCustom(undefined), []);
  assert.deepEqual(BankPots.validateCustom([{ id: 'custom-a', label: '  Huis \t Tuin ' }]), [{ id: 'custom-a', label: 'Huis Tuin' }]);
});

test('smoking is listed only when the household uses it', () => {
  assert.equal(BankPots.has({ settings: {} }, 'smoking'), false);
  assert.equal(BankPots.has({ settings: {}, bankTransactions: [{ classification: { expensePot: 'smoking' } }] }, 'smoking'), true);
  assert.equal(BankPots.has({ settings: { smokingMonthly: 500 } }, 'smoking'), true);
  assert.equal(BankPots.list({ settings: {} }).length, 19);
});

test('rename keeps the id and refuses standard pots and taken names', () => {
  const doc = docWith([{ id: 'custom-a', label: 'A' }, { id: 'custom-b', label: 'B' }]);
  assert.deepEqual(BankPots.rename(doc, 'custom-a', 'Sparen').state.settings.bankExpensePots[0], { id: 'custom-a', label: 'Sparen' });
  assert.throws(() => BankPots.rename(doc, 'groceries', 'X'), { message: 'Alleen zelf toegevoegde potjes kun je hernoemen.' });
  assert.throws(() => BankPots.rename(doc, 'custom-a', 'b'), { message: 'Er bestaat al een uitgavenpotje met deze naam.' });
  assert.equal(BankPots.rename(doc, 'custom-a', 'a').pot.label, 'a');
});
