'use strict';
// Loading, saving, replacing and exporting the administration through a scripted storage.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load.js');
const { validDocument, minimalDocument, largeAdministration } = require('./fixtures/store-document.js');

load('engines/finance-engine.js', 'engines/bank-account-icons.js', 'engines/bank-pots-engine.js', 'engines/family-engine.js',
  'engines/payment-plan-review.js', 'engines/pot-icons.js', 'engines/store-engine.js');
const { Store, Finance } = globalThis;

const MAIN = 'zantorilek.public.proef.v1';
const BACKUP = 'zantorilek.public.proef.v1.backup';
const W = {
  fromBackup: 'De laatste opslag kon niet worden gelezen. De vorige geldige versie is teruggezet. Controleer je laatste wijzigingen en maak een back-up.',
  damaged: 'De opgeslagen gegevens zijn beschadigd. Je ziet nu de startgegevens; deze worden niet over je bestaande opslag geschreven. Herstel eerst een geldig back-upbestand via Gegevens.',
  unreadable: 'Je browser kan lokale opslag niet openen. Je kunt het dashboard gebruiken, maar bewaar wijzigingen met een back-upbestand.',
  blocked: 'Opslaan is geblokkeerd om beschadigde gegevens te bewaren. Herstel eerst een geldig back-upbestand via Gegevens.',
  conflict: 'Een ander venster heeft nieuwere gegevens opgeslagen. Je wijzigingen zijn niet daaroverheen geschreven. Download eventueel een back-up van dit venster en herlaad deze pagina.',
  readOnly: 'Alleen lezen: deze wijziging is niet opgeslagen.',
  nativeOnly: 'Open de geïnstalleerde Tessaryn-app om een versleutelde back-up te maken.',
  replaceUnreadable: 'Terugzetten is niet gelukt: lokale opslag is niet beschikbaar. Bewaar het back-upbestand en probeer het in dezelfde browser opnieuw.',
  cleaned: 'Onzichtbare stuurtekens zijn uit je administratie verwijderd. Bij je volgende wijziging wordt de opgeschoonde versie bewaard.',
};

// A storage whose writes are recorded in order; `failReads` / `failWrites` make it throw.
function makeStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  const s = {
    map, writes: [], failReads: false, failWrites: false,
    getItem(key) {
      if (s.failReads) throw new Error('unavailable');
      return map.has(key) ? map.get(key) : null;
    },
    setItem(key, value) {
      if (s.failWrites) throw new Error('quota');
      s.writes.push([key, value]);
      map.set(key, String(value));
    },
    removeItem(key) { map.delete(key); },
  };
  return s;
}

function withHost(entries, extra = {}) {
  const storage = makeStorage(entries);
  globalThis.ZantDesktop = { storage, canWrite: true, isNative: true, ...extra };
  return storage;
}

const text = (doc) => JSON.stringify(Store.validate(doc));
const seed = () => Finance.seed();
const named = (name) => { const d = minimalDocument(); d.settings.householdName = name; return d; };

test('load picks the stored document, then the previous valid copy, then a blocked start', async (t) => {
  const good = text(named('Hoofd'));
  const older = text(named('Vorige'));
  const cases = [
    { name: 'empty storage', entries: {}, household: 'Mijn huishouden', warning: '', canSave: true },
    { name: 'a valid main', entries: { [MAIN]: good, [BACKUP]: older }, household: 'Hoofd', warning: '', canSave: true },
    { name: 'a damaged main beside a valid backup', entries: { [MAIN]: '{"version":1,', [BACKUP]: older },
      household: 'Vorige', warning: W.fromBackup, canSave: true },
    { name: 'a main of another version beside a valid backup', entries: { [MAIN]: good.replace('"version":1', '"version":2'), [BACKUP]: older },
      household: 'Vorige', warning: W.fromBackup, canSave: true },
    { name: 'both damaged', entries: { [MAIN]: 'x', [BACKUP]: '[]' }, household: 'Mijn huishouden', warning: W.damaged, canSave: false },
    { name: 'only a damaged backup', entries: { [BACKUP]: 'null' }, household: 'Mijn huishouden', warning: W.damaged, canSave: false },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const storage = withHost(c.entries);
      const doc = Store.load(seed);
      assert.equal(doc.settings.householdName, c.household, c.name);
      assert.equal(Store.warning, c.warning, c.name);
      assert.equal(Store.canSave, c.canSave, c.name);
      assert.equal(Store.conflict, false, c.name);
      assert.deepEqual(storage.writes, [], `${c.name}: load writes nothing`);
      assert.equal(JSON.stringify(doc), JSON.stringify(Store.validate(doc)), `${c.name}: the answer is a clean document`);
    });
  }

  await t.test('unreadable storage gives the starting document and its warning', () => {
    const storage = withHost({ [MAIN]: good });
    storage.failReads = true;
    const doc = Store.load(seed);
    assert.equal(doc.settings.householdName, 'Mijn huishouden');
    assert.equal(Store.warning, W.unreadable);
  });

  await t.test('savedAt comes from the loaded document', () => {
    const stamped = named('Hoofd');
    stamped.savedAt = '2026-01-02T03:04:05.678Z';
    withHost({ [MAIN]: text(stamped) });
    Store.load(seed);
    assert.equal(Store.savedAt, '2026-01-02T03:04:05.678Z');
    withHost({});
    Store.load(seed);
    assert.equal(Store.savedAt, null);
  });
});

test('a stored document is never taken for damaged because of a control character', async (t) => {
  const older = text(named('Vorige'));
  await t.test('one in a plain text is kept as it is', () => {
    const stored = text(named('Thuis\u0007'));
    const storage = withHost({ [MAIN]: stored, [BACKUP]: older });
    const doc = Store.load(seed);
    assert.equal(doc.settings.householdName, 'Thuis\u0007');
    assert.equal(Store.warning, '');
    assert.deepEqual(storage.writes, []);
  });

  await t.test('one the family part cannot carry is removed, the user told, and the next save keeps the clean copy', () => {
    const damagedForFamily = validDocument();
    damagedForFamily.settings.family.members[0].name = 'Sa\u0000m';
    const stored = JSON.stringify(damagedForFamily);
    const storage = withHost({ [MAIN]: stored, [BACKUP]: older });
    const doc = Store.load(seed);
    assert.equal(doc.settings.family.members[0].name, 'Sam', 'the stored administration, not the previous copy');
    assert.equal(doc.settings.householdName, 'Familie Jansen');
    assert.equal(Store.warning, W.cleaned);
    assert.equal(Store.canSave, true);
    assert.deepEqual(storage.writes, [], 'load writes nothing');

    doc.settings.householdName = 'Daarna';
    assert.equal(Store.save(doc), true);
    assert.deepEqual(storage.writes.map(([key]) => key), [BACKUP, MAIN]);
    const backup = JSON.parse(storage.map.get(BACKUP));
    assert.equal(backup.settings.householdName, 'Familie Jansen', 'the previous version is the cleaned stored one');
    assert.equal(backup.settings.family.members[0].name, 'Sam');
    assert.equal(JSON.parse(storage.map.get(MAIN)).settings.householdName, 'Daarna');
    assert.equal(Store.warning, '');
  });
});

test('save validates, stamps, copies the previous version to the backup first and then writes main', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: Date.UTC(2026, 2, 5, 9, 30, 0, 123) });
  const previous = named('Eerst');
  previous.settings.livingBudget = 40000;
  const storage = withHost({ [MAIN]: JSON.stringify(previous) + ' ' });
  const doc = Store.load(seed);
  doc.settings.householdName = 'Daarna';

  assert.equal(Store.save(doc), true);
  assert.deepEqual(storage.writes.map(([key]) => key), [BACKUP, MAIN], 'backup before main');
  assert.equal(storage.writes[0][1], text(previous), 'the backup is the re-serialised previous text');
  const stored = JSON.parse(storage.map.get(MAIN));
  assert.equal(stored.settings.householdName, 'Daarna');
  assert.equal(stored.savedAt, '2026-03-05T09:30:00.123Z');
  assert.equal(doc.savedAt, '2026-03-05T09:30:00.123Z', "the caller's document gets the stamp");
  assert.equal(Store.savedAt, '2026-03-05T09:30:00.123Z');
  assert.equal(Store.warning, '');

  // The next save keeps the version just written as its backup: no conflict with our own write.
  t.mock.timers.tick(1000);
  doc.settings.householdName = 'Derde';
  assert.equal(Store.save(doc), true);
  assert.equal(JSON.parse(storage.map.get(BACKUP)).settings.householdName, 'Daarna');
  assert.equal(JSON.parse(storage.map.get(MAIN)).savedAt, '2026-03-05T09:30:01.123Z');
});

test('after loading the backup, the next save writes that backup again, never the damaged main', () => {
  const older = text(named('Vorige'));
  const storage = withHost({ [MAIN]: '{"damaged"', [BACKUP]: older });
  const doc = Store.load(seed);
  doc.settings.householdName = 'Nieuw';
  assert.equal(Store.save(doc), true);
  assert.deepEqual(storage.writes.map(([key]) => key), [BACKUP, MAIN]);
  assert.equal(storage.writes[0][1], older);
  assert.equal(JSON.parse(storage.map.get(MAIN)).settings.householdName, 'Nieuw');
});

test('a first save on empty storage writes only main', () => {
  const storage = withHost({});
  const doc = Store.load(seed);
  assert.equal(Store.save(doc), true);
  assert.deepEqual(storage.writes.map(([key]) => key), [MAIN]);
});

test('refused saves write nothing and leave the caller\'s savedAt alone', async (t) => {
  const start = text(named('Start'));
  const invalid = (doc) => { doc.version = 7; };
  const cases = [
    { name: 'an invalid document', change: invalid, warning: 'Niet opgeslagen: Deze versie van het back-upbestand wordt niet ondersteund.' },
    { name: 'a bridge that cannot write', host: { canWrite: false }, warning: W.readOnly },
    { name: 'a bridge whose canWrite is a function answering false', host: { canWrite: () => false }, warning: W.readOnly },
    { name: 'storage that refuses the write', failWrites: true,
      warning: 'Je wijzigingen zijn nog niet opgeslagen. De opslag van de browser is niet beschikbaar of heeft geen ruimte meer. Download nu een back-up om je wijzigingen te bewaren.' },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const storage = withHost({ [MAIN]: start }, c.host);
      const doc = Store.load(seed);
      doc.savedAt = '2025-01-01T00:00:00.000Z';
      if (c.change) c.change(doc);
      storage.failWrites = !!c.failWrites;
      const before = structuredClone(doc);
      assert.equal(Store.save(doc), false, c.name);
      assert.equal(Store.warning, c.warning, c.name);
      assert.deepEqual(doc, before, `${c.name}: the document is unchanged`);
      assert.deepEqual(storage.writes, [], `${c.name}: nothing written`);
      assert.equal(storage.map.get(MAIN), start, `${c.name}: stored text untouched`);
      assert.equal(Store.canSave, true, `${c.name}: saving is not blocked by it`);
    });
  }
});

test('damaged storage blocks every save until a restore succeeds', () => {
  const storage = withHost({ [MAIN]: 'kapot', [BACKUP]: 'ook kapot' });
  const doc = Store.load(seed);
  assert.equal(Store.save(doc), false);
  assert.equal(Store.warning, W.blocked);
  assert.equal(Store.save(doc), false);
  assert.deepEqual(storage.writes, []);
  assert.equal(storage.map.get(MAIN), 'kapot');

  assert.equal(Store.replace(named('Hersteld')), true);
  assert.equal(Store.canSave, true);
  assert.equal(Store.warning, '');
  // The damaged main is not the previous version; there is no last good text, so no backup is written.
  assert.deepEqual(storage.writes.map(([key]) => key), [MAIN]);
  assert.equal(storage.map.get(BACKUP), 'ook kapot');
  assert.equal(JSON.parse(storage.map.get(MAIN)).settings.householdName, 'Hersteld');
});

test('a save after another window stored newer data is a conflict that stays until a restore', () => {
  const storage = withHost({ [MAIN]: text(named('Eigen')) });
  const doc = Store.load(seed);
  const theirs = text(named('Ander venster'));
  storage.map.set(MAIN, theirs);
  doc.settings.householdName = 'Mijn wijziging';
  assert.equal(Store.save(doc), false);
  assert.equal(Store.conflict, true);
  assert.equal(Store.canSave, false);
  assert.equal(Store.warning, W.conflict);
  assert.equal(storage.map.get(MAIN), theirs, 'their text is untouched');
  assert.deepEqual(storage.writes, []);
  assert.equal(doc.savedAt, undefined);

  assert.equal(Store.save(doc), false, 'a second save is refused too');
  assert.equal(Store.warning, W.conflict, 'the conflict warning stays, not the blocked one');

  // A confirmed restore takes over from the text now stored.
  assert.equal(Store.replace(doc), true);
  assert.equal(Store.conflict, false);
  assert.deepEqual(storage.writes.map(([key]) => key), [BACKUP, MAIN]);
  assert.equal(storage.writes[0][1], theirs, 'their version becomes the backup');
  assert.equal(typeof doc.savedAt, 'string');
});

test('replace refuses an invalid document without touching anything, and reports unreadable storage', () => {
  const start = text(named('Start'));
  const storage = withHost({ [MAIN]: start });
  Store.load(seed);
  const bad = named('x');
  bad.recurring = 'geen lijst';
  const before = structuredClone(bad);
  assert.throws(() => Store.replace(bad), { message: 'De lijst vaste posten ontbreekt of is te groot.' });
  assert.deepEqual(bad, before);
  assert.deepEqual(storage.writes, []);

  storage.failReads = true;
  assert.equal(Store.replace(named('y')), false);
  assert.equal(Store.warning, W.replaceUnreadable);
  assert.deepEqual(storage.writes, []);
});

test('download hands an indented, stamped copy and a dated name to the native export', async (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2026, 2, 5, 23, 30).getTime() });
  const calls = [];
  withHost({}, { exportBackup: async (contents, name) => { calls.push([contents, name]); return '/home/x/backup.tessaryn'; } });
  const doc = named('Export');
  const before = structuredClone(doc);
  assert.equal(await Store.download(doc), '/home/x/backup.tessaryn');
  assert.equal(calls.length, 1);
  const [contents, name] = calls[0];
  assert.equal(name, 'Tessaryn-back-up-2026-03-05.tessaryn', 'the local date, not the UTC one');
  assert.ok(contents.startsWith('{\n  "version": 1,'), 'two-space indentation');
  assert.equal(JSON.parse(contents).exportedAt, new Date(2026, 2, 5, 23, 30).toISOString());
  assert.deepEqual(doc, before, 'the caller keeps its document');

  // A cancelled dialog answers nothing.
  withHost({}, { exportBackup: async () => null });
  assert.equal(await Store.download(doc), null);
});

test('the backup of a large administration is written compactly, so that its restore takes it', async () => {
  const calls = [];
  withHost({}, { exportBackup: async (contents, name) => { calls.push(contents); return '/home/x/backup.tessaryn'; } });
  const doc = Store.validate(largeAdministration(Finance.today()));
  assert.ok(JSON.stringify(doc, null, 2).length > Store.MAX_JSON, 'indented it would pass the restore limit');
  assert.equal(await Store.download(doc), '/home/x/backup.tessaryn');
  const [contents] = calls;
  assert.ok(contents.length <= Store.MAX_JSON, `${contents.length} characters`);
  assert.ok(contents.startsWith('{"version":1,'), 'compact');
  const restored = Store.validate(contents);
  assert.equal(restored.bankTransactions.length, 10000);
  assert.equal(restored.exportedAt, JSON.parse(contents).exportedAt);
});

test('download refuses without the installed program and for an invalid document', async () => {
  for (const host of [{ isNative: false, exportBackup: async () => 'x' }, { isNative: true }]) {
    withHost({}, host);
    await assert.rejects(Store.download(minimalDocument()), { message: W.nativeOnly });
  }
  delete globalThis.ZantDesktop;
  await assert.rejects(Store.download(minimalDocument()), { message: W.nativeOnly });
  withHost({}, { exportBackup: async () => 'x' });
  const bad = minimalDocument();
  bad.version = 2;
  await assert.rejects(Store.download(bad), { message: 'Deze versie van het back-upbestand wordt niet ondersteund.' });
});

test('the full fixture survives a load and save round trip unchanged', () => {
  const storage = withHost({ [MAIN]: text(validDocument()) });
  const doc = Store.load(seed);
  assert.equal(Store.save(doc), true);
  const stored = JSON.parse(storage.map.get(MAIN));
  delete stored.savedAt;
  const expected = Store.validate(validDocument());
  delete expected.savedAt;
  assert.deepEqual(stored, expected);
});

test('a save of the document validation just answered stores what a second validation gives', async (t) => {
  // The save takes such a document as it stands; that holds because validating a clean document
  // gives it back unchanged, also for the full fixture.
  const clean = Store.validate(validDocument());
  assert.equal(JSON.stringify(Store.validate(clean)), JSON.stringify(clean));
  await t.test('unchanged since the validation', () => {
    const storage = withHost({});
    Store.load(seed);
    const doc = Store.validate(validDocument());
    assert.equal(Store.save(doc), true);
    const stored = JSON.parse(storage.map.get(MAIN));
    assert.equal(typeof stored.savedAt, 'string');
    delete stored.savedAt;
    const expected = JSON.parse(JSON.stringify(clean));
    delete expected.savedAt;
    assert.deepEqual(stored, expected);
  });
  await t.test('changed after the validation, it is validated again', () => {
    const storage = withHost({});
    Store.load(seed);
    const doc = Store.validate(validDocument());
    doc.recurring[0].amount = -5;
    assert.equal(Store.save(doc), false);
    assert.match(Store.warning, /^Niet opgeslagen: /);
    assert.deepEqual(storage.writes, []);
  });
});
