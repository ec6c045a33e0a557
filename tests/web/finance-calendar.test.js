'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
load('engines/finance-engine.js');
const { Finance } = globalThis;

test('parseAmount reads typed euro amounts into cents and refuses the rest', () => {
  const cases = [
    ['1.234,56', 123456], ['€ 12,5', 1250], ['12.50', 1250], ['1.234', null], ['1,234.56', null], [-5, null],
    [0, 0], ['10000000,01', null], ['10000000,00', 1000000000], ['10.000.000,00', 1000000000], ['1234,5', 123450],
    ['12', 1200], [' 7 ', 700], ['€\u00a01.234,56', 123456], ['1 234,56', 123456], ['', null], [null, null],
    [undefined, null], ['-5', null], ['12,', null], ['12.', null], [',5', null], ['1.23.45', null], ['12,345', null],
    ['1.2345,00', null], ['12.3', 1230], ['abc', null], ['1e3', null], ['0,00', 0], ['99999999999999999999', null],
    // the number branch is bound like the text branch
    [12.5, 1250], [1.005, 101], [0.1 + 0.2, 30], [10000000, 1000000000], [10000000.01, null], [1e21, null],
    [NaN, null], [Infinity, null], [-0.01, null],
  ];
  for (const [input, cents] of cases) {
    assert.equal(Finance.parseAmount(input), cents, `parseAmount(${typeof input === 'string' ? JSON.stringify(input) : input})`);
  }
});

test('money writes Dutch euro text that parseAmount reads back', () => {
  const shown = [[1234, '€\u00a012,34'], [123456, '€\u00a01.234,56'], [-1234, '€\u00a0-12,34'], [0, '€\u00a00,00'],
    [5, '€\u00a00,05'], [100000000000, '€\u00a01.000.000.000,00'], [-123456789, '€\u00a0-1.234.567,89']];
  for (const [cents, text] of shown) assert.equal(Finance.money(cents), text, `money(${cents})`);
  for (const cents of [0, 1, 99, 100, 101, 99999, 100000, 123456, 99999999, 100000000, 123456789, 1000000000]) {
    assert.equal(Finance.parseAmount(Finance.money(cents)), cents, `round trip of ${cents}`);
  }
  // money matches the browser's own nl-NL currency format
  for (const cents of [1234, 123456, -1234, 100000000]) {
    const intl = new Intl.NumberFormat('nl-NL', { style: 'currency', currency: 'EUR' }).format(cents / 100);
    assert.equal(Finance.money(cents), intl, `nl-NL format of ${cents}`);
  }
});

test('dates and months are valid only when they name a real day or month', () => {
  const dates = [['2024-02-29', true], ['2025-02-29', false], ['2025-04-31', false], ['2025-12-31', true],
    ['2025-1-01', false], ['25-01-01', false], ['2025-01-01T00:00', false], [20250101, false], [null, false],
    ['2025-13-01', false], ['2025-00-10', false], ['2025-03-30', true], ['2025-10-26', true]];
  for (const [v, ok] of dates) assert.equal(Finance.validDate(v), ok, `validDate(${v})`);
  const months = [['2025-01', true], ['2025-12', true], ['2025-13', false], ['2025-00', false], ['2025-1', false], [202501, false]];
  for (const [v, ok] of months) assert.equal(Finance.validMonth(v), ok, `validMonth(${v})`);
});

test('month arithmetic carries into the year and refuses bad input', () => {
  assert.equal(Finance.shiftMonth('2025-12', 1), '2026-01');
  assert.equal(Finance.shiftMonth('2025-01', -1), '2024-12');
  assert.equal(Finance.shiftMonth('2025-03', -27), '2022-12');
  assert.equal(Finance.shiftMonth('2025-03', 0), '2025-03');
  for (const [m, o] of [['2025-13', 1], ['2025-01', 1.5], ['2025-01', '1'], ['2025-01', NaN], ['9999-12', 1]]) {
    assert.throws(() => Finance.shiftMonth(m, o), { message: 'Ongeldige maand.' }, `shiftMonth(${m}, ${o})`);
  }
  assert.deepEqual(['2024-02', '2025-02', '2025-04', '2025-12'].map(Finance.daysInMonth), [29, 28, 30, 31]);
  assert.equal(Finance.dueDate('2025-02', 0), '2025-02-01');
  assert.equal(Finance.dueDate('2025-02', undefined), '2025-02-01');
  assert.equal(Finance.dueDate('2025-02', 30), '2025-02-28');
  assert.equal(Finance.dueDate('2024-02', 31), '2024-02-29');
  assert.equal(Finance.dueDate('2025-03', 9), '2025-03-09');
});

test('today and dateString use the local calendar day', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date('2025-03-29T23:30:00Z') });
  // 00:30 on 30 March in Amsterdam, on the night the clocks move forward
  assert.equal(Finance.today(), '2025-03-30');
  assert.equal(Finance.dateString(new Date(2024, 1, 29, 8)), '2024-02-29');
  const doc = Finance.seed();
  assert.equal(doc.baselineDate, '2025-03-30');
  assert.equal(doc.settings.planStart, '2025-03');
});

test('seed builds the empty administration document', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date('2025-06-15T10:00:00Z') });
  const doc = Finance.seed();
  assert.deepEqual(doc, {
    version: 1, product: 'tessaryn', baselineDate: '2025-06-15', recurring: [], extraIncomes: [], debts: [], invoices: [],
    pausedInvoices: [], payments: [], bankTransactions: [],
    settings: {
      householdName: 'Mijn huishouden', setupComplete: false, onboardingComplete: false, livingBudget: null, buffer: null,
      groceriesWeekly: null, tobaccoMonthly: null, smokingMonthly: 0, fuelMonthly: null, otherMonthly: null, extraLimit: null,
      openingBalance: null, planStart: '2025-06', extraDebtPriority: 'fullPayoffFirst', groceriesWeekday: 1, sourceRoles: {},
    },
  });
  assert.notEqual(Finance.seed().settings, doc.settings, 'every seed is a new document');
});

test('clone drops absent members and shares nothing', () => {
  const value = { a: [1, { b: 2 }], c: undefined };
  const copy = Finance.clone(value);
  assert.deepEqual(copy, { a: [1, { b: 2 }] });
  copy.a[1].b = 3;
  assert.equal(value.a[1].b, 2);
  assert.equal(Finance.clone(undefined), undefined);
});

test('sourceRole names only an existing item of the right kind', () => {
  const doc = Finance.seed();
  doc.recurring.push({ id: 'huur', kind: 'expense' }, { id: 'loon', kind: 'income' });
  const cases = [
    [{ rent: 'huur', salary: 'loon' }, 'rent', 'huur'], [{ rent: 'huur', salary: 'loon' }, 'salary', 'loon'],
    [{ rent: 'loon' }, 'rent', null], [{ salary: 'huur' }, 'salary', null], [{ rent: 'weg' }, 'rent', null],
    [{ rent: 5 }, 'rent', null], [{}, 'rent', null], [{ rent: 'huur' }, 'toString', null],
  ];
  for (const [roles, role, expected] of cases) {
    doc.settings.sourceRoles = roles;
    assert.equal(Finance.sourceRole(doc, role), expected, `${JSON.stringify(roles)} ${role}`);
  }
});

test('frequencies and week-based cadences', () => {
  const list = Finance.frequencies;
  assert.deepEqual(list, ['weekly', 'biweekly', 'fourweekly', 'monthly', 'quarterly', 'semiannual', 'yearly']);
  list.push('daily');
  assert.equal(Finance.frequencies.length, 7, 'callers get a copy');
  assert.deepEqual(Finance.frequencies.filter(Finance.weekBasedFrequency), ['weekly', 'biweekly', 'fourweekly']);
  assert.equal(Finance.weekBasedFrequency('constructor'), false);
});

test('recurringDates: month-based cadences', () => {
  const monthly31 = { frequency: 'monthly', day: 31 };
  const cases = [
    [monthly31, '2025-02', ['2025-02-28']], [monthly31, '2024-02', ['2024-02-29']], [monthly31, '2025-04', ['2025-04-30']],
    [monthly31, '2025-05', ['2025-05-31']],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2025-01', ['2025-01-15']],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2025-04', ['2025-04-15']],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2025-10', ['2025-10-15']],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2026-01', ['2026-01-15']],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2025-02', []],
    [{ frequency: 'quarterly', day: 15, startDate: '2025-01-15' }, '2024-10', []],
    [{ frequency: 'quarterly', day: 15 }, '2025-01', []],
    [{ frequency: 'semiannual', day: 1, startDate: '2025-03-01' }, '2025-09', ['2025-09-01']],
    [{ frequency: 'yearly', day: 29, startDate: '2024-02-29' }, '2025-02', ['2025-02-28']],
    [{ frequency: 'yearly', day: 29, startDate: '2024-02-29' }, '2025-03', []],
    // the start date excludes a first occurrence that falls before it in its own month
    [{ frequency: 'monthly', day: 1, startDate: '2025-03-10' }, '2025-03', []],
    [{ frequency: 'monthly', day: 20, endDate: '2025-03-19' }, '2025-03', []],
    [{ frequency: 'monthly', day: 20, endDate: '2025-03-20' }, '2025-03', ['2025-03-20']],
    [{ frequency: 'daily', day: 1 }, '2025-03', []], [{ frequency: 'monthly', day: 1 }, '2025-3', []],
  ];
  for (const [item, month, dates] of cases) {
    assert.deepEqual(Finance.recurringDates(item, month), dates, `${JSON.stringify(item)} in ${month}`);
  }
});

const utcDay = (d) => Date.UTC(+d.slice(0, 4), +d.slice(5, 7) - 1, +d.slice(8, 10));

test('recurringDates: week-based cadences count days in UTC across DST and year end', () => {
  // 2025-01-01 is a Wednesday; the item is paid on Fridays
  const fourweekly = { frequency: 'fourweekly', weekday: 5, startDate: '2025-01-01' };
  const seen = [];
  for (let m = '2025-01'; m <= '2026-02'; m = Finance.shiftMonth(m, 1)) seen.push(...Finance.recurringDates(fourweekly, m));
  assert.equal(seen[0], '2025-01-03', 'first the Friday two days after the start');
  for (let i = 1; i < seen.length; i += 1) {
    assert.equal((utcDay(seen[i]) - utcDay(seen[i - 1])) / 864e5, 28, `${seen[i - 1]} to ${seen[i]}`);
  }
  // across both clock changes and the year end
  for (const d of ['2025-03-28', '2025-04-25', '2025-10-10', '2025-11-07', '2025-12-05', '2026-01-02']) assert.ok(seen.includes(d), `${d} in ${seen.join(' ')}`);
  assert.equal(seen.length, 16);

  const cases = [
    [{ frequency: 'weekly', weekday: 1 }, '2025-03', ['2025-03-03', '2025-03-10', '2025-03-17', '2025-03-24', '2025-03-31']],
    [{ frequency: 'weekly', weekday: 1, startDate: '2025-03-11', endDate: '2025-03-24' }, '2025-03', ['2025-03-17', '2025-03-24']],
    [{ frequency: 'biweekly', weekday: 0, startDate: '2025-03-30' }, '2025-03', ['2025-03-30']],
    [{ frequency: 'biweekly', weekday: 0, startDate: '2025-03-30' }, '2025-04', ['2025-04-13', '2025-04-27']],
    [{ frequency: 'biweekly', weekday: 0, startDate: '2025-03-30' }, '2025-02', []],
    [{ frequency: 'biweekly', weekday: 0 }, '2025-04', []],
    [{ frequency: 'fourweekly', weekday: 0, startDate: 'nope' }, '2025-04', []],
    [{ frequency: 'weekly', weekday: 7 }, '2025-04', []],
  ];
  for (const [item, month, dates] of cases) {
    assert.deepEqual(Finance.recurringDates(item, month), dates, `${JSON.stringify(item)} in ${month}`);
  }
});

test('active respects start and end dates', () => {
  assert.equal(Finance.active({}, '2025-01-01'), true);
  assert.equal(Finance.active({ startDate: '2025-01-02' }, '2025-01-01'), false);
  assert.equal(Finance.active({ startDate: '2025-01-01', endDate: '2025-01-01' }, '2025-01-01'), true);
  assert.equal(Finance.active({ endDate: '2024-12-31' }, '2025-01-01'), false);
});

test('timingLabel describes every cadence in Dutch', () => {
  const cases = [
    [{ frequency: 'weekly', weekday: 0 }, 'Iedere zondag'],
    [{ frequency: 'biweekly', weekday: 3 }, 'Iedere 2 weken · woensdag'],
    [{ frequency: 'fourweekly', weekday: 6 }, 'Iedere 4 weken · zaterdag'],
    [{ frequency: 'quarterly', day: 5, timing: 'before' }, 'Iedere 3 maanden · vóór dag 5'],
    [{ frequency: 'semiannual', day: 12, timing: 'around' }, 'Ieder halfjaar · rond dag 12'],
    [{ frequency: 'yearly', day: 1, timing: 'exact' }, 'Ieder jaar · dag 1'],
    [{ frequency: 'monthly', day: 3, timing: 'range', rangeEnd: 8 }, 'Tussen de 3e en 8e'],
    [{ frequency: 'monthly', day: 3, timing: 'range' }, 'Tussen de 3e en 3e'],
    [{ frequency: 'monthly', day: 25, timing: 'before' }, 'Vóór de 25e'],
    [{ frequency: 'monthly', day: 25, timing: 'around' }, 'Rond de 25e'],
    [{ frequency: 'monthly', day: 25 }, 'Iedere 25e'],
    [{ day: 15, timing: 'before' }, 'Vóór de 15e'],
    [{ day: 15 }, 'Iedere 15e'],
  ];
  for (const [item, label] of cases) assert.equal(Finance.timingLabel(item), label, JSON.stringify(item));
});

test('Finance is one frozen global', () => {
  assert.ok(Object.isFrozen(Finance));
  assert.equal(Finance.MAX_AMOUNT, 1000000000);
  assert.equal(Finance.cents(1000000000), true);
  assert.equal(Finance.cents(1000000001), false);
  assert.equal(Finance.cents(0), false);
  assert.equal(Finance.cents(0, true), true);
  assert.equal(Finance.cents(1.5), false);
});
