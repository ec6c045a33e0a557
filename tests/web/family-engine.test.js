'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { load, SRC } = require('./load.js');

// The family engine reads the clock and the month plan only through Finance, at call time. The real
// engine is used when it loads; otherwise a stand-in with the two members the engine calls.
try { load('engines/finance-engine.js'); } catch (error) { /* not available yet */ }
if (!globalThis.Finance || typeof globalThis.Finance.today !== 'function' || typeof globalThis.Finance.month !== 'function') {
  const pad = (n) => String(n).padStart(2, '0');
  globalThis.Finance = {
    today: () => { const d = new Date(); return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()); },
    month: () => ({ events: [] })
  };
}
load('engines/family-engine.js');
const F = globalThis.TessarynFamily;

test.beforeEach((t) => { t.mock.timers.enable({ apis: ['Date'], now: new Date(2025, 5, 15, 12).getTime() }); });

const adult = (id, extra) => Object.assign({ id, name: 'Ouder ' + id, role: 'adult', icon: 'home' }, extra);
const child = (id, extra) => Object.assign({ id, name: 'Kind ' + id, role: 'child', icon: 'child' }, extra);
const rec = (id, kind) => ({ id, kind: kind || 'expense', name: 'Post', amount: 100, frequency: 'monthly', day: 1, startDate: '2025-01-01' });
function doc(family, extra) {
  return Object.assign({ version: 1, recurring: [], payments: [], settings: { family } }, extra);
}
function refuses(fn, message, document, name) {
  const before = document === undefined ? null : JSON.stringify(document);
  assert.throws(fn, { message }, name);
  if (before !== null) assert.equal(JSON.stringify(document), before, (name || message) + ': document changed');
}

test('normalize: empty input, defaults and field cleaning', () => {
  assert.deepEqual(F.normalize(null, []), { members: [], allowances: [], goals: [], split: null });
  assert.deepEqual(F.normalize({}, []), { members: [], allowances: [], goals: [], split: null });
  const out = F.normalize({ members: [adult('a', { name: '  Anna ', extra: 1, permissions: { budget: 0, lessons: false } })] }, []);
  assert.deepEqual(out.members, [{ id: 'a', name: 'Anna', role: 'adult', icon: 'home', permissions: { budget: true, lessons: false } }]);
  assert.equal('childSnapshots' in out, false);
  assert.deepEqual(F.icons, ['home', 'child', 'heart', 'basket', 'car', 'coins', 'book', 'gift', 'plane', 'shield', 'wallet', 'sport']);
});

test('normalize: an allowance whose item is gone is dropped', () => {
  const fam = { members: [child('c1'), child('c2')], allowances: [{ memberId: 'c1', sourceId: 'gone' }, { memberId: 'c2', sourceId: 'r1' }] };
  assert.deepEqual(F.normalize(fam, [rec('r1')]).allowances, [{ memberId: 'c2', sourceId: 'r1' }]);
});

test('normalize refusals', () => {
  const m = [adult('a'), adult('b'), child('c')];
  const snap = (journal) => ({ members: m, childSnapshots: [{ memberId: 'c', journal }] });
  const wish = { id: 'w1', name: 'Fiets', target: 100, saved: 0 };
  const booking = { id: 'b1', label: 'Zakgeld', amount: 100, kind: 'income', date: '2025-06-15' };
  const cases = [
    ['not an object', [], 'De gezinsgegevens zijn ongeldig.'],
    ['members not a list', { members: {} }, 'De lijst met gezinsleden is ongeldig.'],
    ['41 members', { members: Array.from({ length: 41 }, (_, i) => adult('m' + i)) }, 'De lijst met gezinsleden is ongeldig.'],
    ['bad icon', { members: [adult('a', { icon: 'tools' })] }, 'Een gezinslid is ongeldig.'],
    ['proto id', { members: [adult('__proto__')] }, 'Een gezinslid is ongeldig.'],
    ['future birth', { members: [child('c', { birthDate: '2025-06-16' })] }, 'Kies een geldige geboortedatum.'],
    ['bad birth', { members: [child('c', { birthDate: '2025-02-29' })] }, 'Kies een geldige geboortedatum.'],
    ['long name', { members: [adult('a', { name: 'x'.repeat(81) })] }, 'De naam ontbreekt of is te lang.'],
    ['blank name', { members: [adult('a', { name: '  ' })] }, 'De naam ontbreekt of is te lang.'],
    ['duplicate member', { members: [adult('a'), child('a')] }, 'Een gezinslid komt meer dan één keer voor.'],
    ['allowance unknown member', { members: m, allowances: [{ memberId: 'z', sourceId: 'r1' }] }, 'Een zakgeldafspraak is ongeldig.'],
    ['allowance on income', { members: m, allowances: [{ memberId: 'c', sourceId: 'inc' }] }, 'Een zakgeldafspraak hoort niet bij een bestaande uitgave.'],
    ['two links one member', { members: m, allowances: [{ memberId: 'c', sourceId: 'r1' }, { memberId: 'c', sourceId: 'r2' }] }, 'Een zakgeldafspraak komt meer dan één keer voor.'],
    ['two links one item', { members: m, allowances: [{ memberId: 'a', sourceId: 'r1' }, { memberId: 'c', sourceId: 'r1' }] }, 'Een zakgeldpost komt meer dan één keer voor.'],
    ['goal target 0', { members: m, goals: [{ id: 'g', memberId: 'a', name: 'Auto', target: 0, saved: 0 }] }, 'Een spaardoel is ongeldig.'],
    ['goal name', { members: m, goals: [{ id: 'g', memberId: 'a', name: '', target: 1, saved: 0 }] }, 'De naam van het spaardoel ontbreekt of is te lang.'],
    ['split method', { members: m, split: { total: 100, method: 'half', incomes: [] } }, 'De kostenverdeling is ongeldig.'],
    ['split incomes missing', { members: m, split: { total: 100, method: 'equal' } }, 'De lijst met inkomsten voor de verdeling is ongeldig.'],
    ['split child income', { members: m, split: { total: 100, method: 'equal', incomes: [{ memberId: 'c', amount: 0 }] } }, 'Een inkomen voor de kostenverdeling is ongeldig.'],
    ['split duplicate', { members: m, split: { total: 100, method: 'equal', incomes: [{ memberId: 'a', amount: 0 }, { memberId: 'a', amount: 1 }] } }, 'Een inkomen voor de verdeling komt meer dan één keer voor.'],
    ['snapshot of adult', { members: m, childSnapshots: [{ memberId: 'a', journal: { theme: 'cosmos', goals: [] } }] }, 'Een reservekopie van een kinderaccount is ongeldig.'],
    ['snapshot theme', snap({ theme: 'space', goals: [] }), 'Een reservekopie van een kinderaccount is ongeldig.'],
    ['snapshot goals missing', snap({ theme: 'ocean' }), 'De lijst met spaarwensen is ongeldig.'],
    ['wish over journal maximum', snap({ theme: 'ocean', goals: [Object.assign({}, wish, { saved: 100000001 })] }), 'Een spaarwens is ongeldig.'],
    ['wish with tab', snap({ theme: 'ocean', goals: [Object.assign({}, wish, { name: 'a\tb' })] }), 'Een spaarwens is ongeldig.'],
    ['wish name 81 units', snap({ theme: 'ocean', goals: [Object.assign({}, wish, { name: '😀' + 'x'.repeat(79) })] }), 'De spaarwens ontbreekt of is te lang.'],
    ['wish duplicate', snap({ theme: 'ocean', goals: [wish, wish] }), 'Een spaarwens komt meer dan één keer voor.'],
    ['booking tomorrow', snap({ theme: 'ocean', goals: [], budget: [Object.assign({}, booking, { date: '2025-06-16' })] }), 'Een oefenboeking in de reservekopie is ongeldig.'],
    ['booking 126 years back', snap({ theme: 'ocean', goals: [], budget: [Object.assign({}, booking, { date: '1899-12-31' })] }), 'Een oefenboeking in de reservekopie is ongeldig.'],
    ['booking over journal maximum', snap({ theme: 'ocean', goals: [], budget: [Object.assign({}, booking, { amount: 100000001 })] }), 'Een oefenboeking in de reservekopie is ongeldig.'],
    ['budget null', snap({ theme: 'ocean', goals: [], budget: null }), 'De lijst met oefenboekingen is ongeldig.'],
    ['answer choice 4', snap({ theme: 'ocean', goals: [], lessons: [{ id: 'l1', choice: 4 }] }), 'Een oefenantwoord in de reservekopie is ongeldig.'],
    ['answer duplicate', snap({ theme: 'ocean', goals: [], lessons: [{ id: 'l1', choice: 1 }, { id: 'l1', choice: 2 }] }), 'Een oefenantwoord komt meer dan één keer voor.'],
    ['snapshot duplicate', { members: m, childSnapshots: [{ memberId: 'c', journal: { theme: 'cosmos', goals: [] } }, { memberId: 'c', journal: { theme: 'cosmos', goals: [] } }] }, 'Een reservekopie van een kinderaccount komt meer dan één keer voor.']
  ];
  const recurring = [rec('r1'), rec('r2'), rec('inc', 'income')];
  for (const [name, value, message] of cases) refuses(() => F.normalize(value, recurring), message, value, name);
});

test('normalize keeps only the journal fields and lists the input has', () => {
  const out = F.normalize({ members: [child('c')], childSnapshots: [{ memberId: 'c', x: 1, journal: { theme: 'forest', notes: 'x',
    goals: [{ id: 'w', name: ' Fiets ', target: 5, saved: 1, extra: true }], lessons: [{ id: 'l-' + 'x'.repeat(98), choice: 0 }] } }] }, []);
  assert.deepEqual(out.childSnapshots, [{ memberId: 'c', journal: { theme: 'forest', goals: [{ id: 'w', name: 'Fiets', target: 5, saved: 1 }],
    lessons: [{ id: 'l-' + 'x'.repeat(98), choice: 0 }] } }]);
  assert.deepEqual(F.normalize(out, []), out, 'normalising its own output changes nothing');
});

test('splitCosts: largest remainder in exact arithmetic', () => {
  const inc = (...amounts) => amounts.map((amount, i) => ({ memberId: 'm' + i, amount }));
  assert.deepEqual(F.splitCosts(1000, 'equal', inc(0, 0, 0)).map((s) => s.amount), [334, 333, 333]);
  assert.deepEqual(F.splitCosts(100, 'equal', inc(0, 0)).map((s) => s.amount), [50, 50]);
  assert.deepEqual(F.splitCosts(100, 'income', inc(1, 2)).map((s) => s.amount), [33, 67]);
  // Products near 10^18, past 2^53; equal remainders go to the earlier income.
  const big = F.splitCosts(1000000000, 'income', inc(999999999, 1000000000, 1));
  assert.deepEqual(big.map((s) => s.amount), [500000000, 500000000, 0]);
  assert.deepEqual(F.splitCosts(1000000000, 'income', inc(1, 999999999, 1000000000)).map((s) => s.amount), [1, 499999999, 500000000]);
  assert.deepEqual(F.splitCosts(1000000000, 'income', inc(333333333, 333333333, 333333334)).map((s) => s.amount), [333333333, 333333333, 333333334]);
  assert.equal(big.reduce((a, s) => a + s.amount, 0), 1000000000);
  refuses(() => F.splitCosts(100, 'income', inc(0, 0)), 'Vul voor minimaal één volwassene een inkomen hoger dan nul in.');
  refuses(() => F.splitCosts(100, 'equal', inc(0)), 'Kies minimaal twee volwassenen en vul geldige bedragen in.');
  refuses(() => F.splitCosts(0, 'equal', inc(0, 0)), 'Kies minimaal twee volwassenen en vul geldige bedragen in.');
  refuses(() => F.splitCosts(100, 'equal', inc(0, 1.5)), 'Kies minimaal twee volwassenen en vul geldige bedragen in.');
  refuses(() => F.splitCosts(100, 'equal', [{ memberId: 'a', amount: 1 }, { memberId: 'a', amount: 1 }]), 'Een gezinslid komt meer dan één keer voor.');
});

test('upsertMember: add, rename the allowance item, child loses split income', () => {
  const d = doc({ members: [adult('a'), adult('b'), adult('c')], allowances: [{ memberId: 'c', sourceId: 'family-c' }],
    split: { total: 900, method: 'equal', incomes: [{ memberId: 'a', amount: 0 }, { memberId: 'c', amount: 0 }] } },
  { recurring: [rec('family-c')] });
  const before = JSON.stringify(d);
  const next = F.upsertMember(d, { id: 'c', name: ' Cas ', role: 'child', icon: 'child' });
  assert.equal(JSON.stringify(d), before);
  assert.equal(next.recurring[0].name, 'Zakgeld · Cas');
  assert.deepEqual(next.settings.family.split.incomes, [{ memberId: 'a', amount: 0 }]);
  assert.deepEqual(F.summary(next, '2025-06').split, []);
  const added = F.upsertMember(next, { id: 'd', name: 'Dirk', role: 'adult', icon: 'car', birthDate: '1990-01-01' });
  const kept = F.upsertMember(added, { id: 'd', name: 'Dirk', role: 'adult', icon: 'car', birthDate: '' });
  assert.equal(kept.settings.family.members[3].birthDate, '1990-01-01');
  refuses(() => F.upsertMember(d, { id: 'x', name: 'X', role: 'baby', icon: 'child' }), 'Kies een geldige rol en een symbool.', d);
  refuses(() => F.upsertMember(d, { id: 'x', name: 'X', role: 'child', icon: 'child', birthDate: '2025-06-16' }), 'Kies een geldige geboortedatum.', d);
  const full = doc({ members: Array.from({ length: 40 }, (_, i) => adult('m' + i)) });
  refuses(() => F.upsertMember(full, { id: 'x', name: 'X', role: 'adult', icon: 'home' }), 'Je kunt maximaal 40 gezinsleden toevoegen.', full);
});

test('upsertAllowance: new item, paid item keeps its schedule', () => {
  const d = doc({ members: [child('c')] });
  const v = { memberId: 'c', amount: 500, frequency: 'weekly', weekday: 3, startDate: '2025-06-01' };
  const next = F.upsertAllowance(d, v);
  assert.deepEqual(next.recurring, [{ id: 'family-c', name: 'Zakgeld · Kind c', kind: 'expense', amount: 500, frequency: 'weekly', weekday: 3,
    startDate: '2025-06-01', timing: 'exact', category: 'Gezin & zakgeld', notes: 'Gezinsafspraak uit de module Gezin.', priority: 'normal' }]);
  assert.deepEqual(next.settings.family.allowances, [{ memberId: 'c', sourceId: 'family-c' }]);
  assert.deepEqual(d.recurring, []);
  next.payments = [{ id: 'p', eventId: 'recurring:family-c:2025-06-04', amount: 500 }];
  const changed = F.upsertAllowance(next, Object.assign({}, v, { amount: 700, endDate: '2025-12-31' }));
  assert.equal(changed.recurring[0].amount, 700);
  assert.equal(changed.recurring[0].endDate, '2025-12-31');
  refuses(() => F.upsertAllowance(next, Object.assign({}, v, { weekday: 4 })),
    'Deze afspraak heeft al betalingen. Pas het bedrag of de laatste geplande dag aan. Maak voor een andere herhaling een nieuwe vaste post.', next);
  refuses(() => F.upsertAllowance(d, Object.assign({}, v, { memberId: 'z' })), 'Kies een bestaand gezinslid.', d);
  refuses(() => F.upsertAllowance(d, Object.assign({}, v, { endDate: '2025-05-01' })), 'Vul een geldig bedrag, herhaling en betaalperiode in.', d);
  refuses(() => F.upsertAllowance(d, Object.assign({}, v, { weekday: 7 })), 'Kies een geldige betaaldag.', d);
  const taken = doc({ members: [child('c')] }, { recurring: [rec('family-c')] });
  refuses(() => F.upsertAllowance(taken, v), 'De verwijzing voor deze zakgeldafspraak bestaat al.', taken);
});

test('upsertGoal and saveSplit', () => {
  const d = doc({ members: [adult('a'), adult('b'), child('c')] });
  const g = F.upsertGoal(d, { id: 'g1', memberId: 'c', name: ' Fiets ', target: 10000, saved: 0 });
  assert.deepEqual(g.settings.family.goals, [{ id: 'g1', memberId: 'c', name: 'Fiets', target: 10000, saved: 0 }]);
  refuses(() => F.upsertGoal(d, { id: 'g1', memberId: 'c', name: 'Fiets', target: 0, saved: 0 }), 'Vul een geldig doelbedrag en een gespaard bedrag in.', d);
  refuses(() => F.upsertGoal(d, { id: 'g1', memberId: 'c', name: 'Fi\u0000ets', target: 1, saved: 0 }), 'Een spaardoel is ongeldig.', d);
  refuses(() => F.upsertGoal(d, { id: 'g1', memberId: 'z', name: 'Fiets', target: 1, saved: 0 }), 'Kies een bestaand gezinslid.', d);
  const s = F.saveSplit(d, { total: 1000, method: 'income', incomes: [{ memberId: 'a', amount: 300000, x: 1 }, { memberId: 'b', amount: 100000 }] });
  assert.deepEqual(s.settings.family.split, { total: 1000, method: 'income', incomes: [{ memberId: 'a', amount: 300000 }, { memberId: 'b', amount: 100000 }] });
  assert.deepEqual(F.summary(s, '2025-06').split, [{ memberId: 'a', amount: 750, name: 'Ouder a' }, { memberId: 'b', amount: 250, name: 'Ouder b' }]);
  refuses(() => F.saveSplit(d, { total: 1000, method: 'equal', incomes: [{ memberId: 'a', amount: 0 }, { memberId: 'c', amount: 0 }] }), 'Kosten verdelen kan tussen volwassenen.', d);
});

test('summary: the month plan events of the allowances with planned and paid sums', () => {
  const base = Object.assign(globalThis.Finance.seed(), { settings: Object.assign(globalThis.Finance.seed().settings, {
    family: { members: [child('c'), adult('a')], allowances: [{ memberId: 'c', sourceId: 'family-c' }], goals: [] } }) });
  base.recurring = [
    { id: 'family-c', name: 'Zakgeld · Kind c', kind: 'expense', amount: 500, frequency: 'weekly', weekday: 6, startDate: '2025-06-01', timing: 'exact', category: 'Gezin & zakgeld' },
    { id: 'rent', name: 'Huur', kind: 'expense', amount: 90000, frequency: 'monthly', day: 1, startDate: '2025-01-01' },
  ];
  base.payments = [{ id: 'p1', eventId: 'recurring:family-c:2025-06-07', sourceId: 'family-c', date: '2025-06-07', amount: 500 }];
  const report = F.summary(base, '2025-06');
  assert.deepEqual(report.allowanceEvents.map((e) => e.date), ['2025-06-07', '2025-06-14', '2025-06-21', '2025-06-28']);
  assert.equal(report.planned, 2000);
  assert.equal(report.paid, 500);
  assert.deepEqual(report.split, [], 'one adult: no split');
});
