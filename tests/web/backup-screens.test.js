'use strict';
// The backup prompt in its three modes and the export and import flows, in a small document with the
// bridge scripts against a scripted host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { type, pressEscape } = require('./fixtures/mini-dom.js');
const { makePage, snapshot, deferred, tick } = require('./fixtures/bridge-page.js');

const EXPORT_REFUSED = 'Rond eerst de huidige handeling af en open je lokale Windows-account om een versleutelde back-up te bewaren.';
const IMPORT_REFUSED = 'Rond eerst de huidige handeling af en open je lokale Windows-account om een back-up terug te zetten.';
const FLOW_OPEN = 'Rond eerst het geopende back-upvenster af.';
const BAD_SELECTION = 'De back-upselectie is ongeldig. Kies het bestand opnieuw.';
const RETRY = 'Er is niets vervangen. Controleer het wachtwoord of kies het bestand opnieuw.';
const GOOD = 'Zomer-Fiets-42-back';

const dialog = (page) => page.$('#desktop-backup-dialog');
const inDialog = (page, selector) => dialog(page).querySelector(selector);
const field = (page, name) => inDialog(page, `[name="${name}"]`);
const submitButton = (page) => inDialog(page, 'button[type="submit"]');
const status = (page) => inDialog(page, '[data-backup-status]').textContent;
const errorText = (page) => {
  const el = inDialog(page, '[data-backup-error]');
  return el.hidden ? '' : el.textContent;
};
const savedEvents = (page) => page.window.events.filter((e) => e.type === 'zantorilek:desktop-backup');

function fillExport(page, password = GOOD, repeat = password) {
  type(field(page, 'password'), password);
  type(field(page, 'passwordRepeat'), repeat);
  if (!field(page, 'keepSafe').checked) field(page, 'keepSafe').click();
}

test('export refusals leave no prompt and reach no host', async () => {
  const cases = [
    ['nothing unlocked', (b) => { b.boot = { ...b.boot, activeAccount: null, sessionToken: null }; }],
    ['a lock under way', (b) => { b.locking = true; }],
    ['a close under way', (b) => { b.closing = true; }],
    ['a credential change', (b) => { b.credentialChange = true; }],
    ['an update installing', (b) => { b.updateInstalling = true; }],
    ['outside the host', (b) => { b.native = false; }],
  ];
  for (const [name, setUp] of cases) {
    const page = await makePage();
    setUp(page.bridge);
    await assert.rejects(page.desktop.exportBackup('{}'), { message: EXPORT_REFUSED }, name);
    await assert.rejects(page.desktop.importBackup(), { message: IMPORT_REFUSED }, name);
    assert.equal(dialog(page), null, `${name}: no prompt`);
    assert.deepEqual(page.names(), [], `${name}: no command`);
    assert.equal(page.bridge.backupFlow, false, name);
  }
});

test('export: the prompt, its rules and a saved file', async () => {
  const answer = deferred();
  const page = await makePage({ respond: (name) => (name === 'desktop_export' ? answer.promise : null) });
  const opener = page.$('#outside');
  opener.focus();
  const result = page.desktop.exportBackup('{"v":1}');
  await tick();
  const d = dialog(page);
  assert.ok(d && d.open, 'the prompt is shown modally');
  assert.equal(page.document.activeElement, field(page, 'password'), 'the password field has the focus');
  assert.equal(inDialog(page, 'h2').textContent, 'Een veilige kopie. Voor jou.');
  assert.equal(inDialog(page, '.desktop-backup-eyebrow').textContent, 'VERSLEUTELDE TESSARYN-BACK-UP');
  assert.equal(status(page), 'AES-256-GCM · alles blijft op deze computer.');
  assert.equal(submitButton(page).textContent, 'Versleuteld bewaren');
  assert.deepEqual(d.querySelectorAll('[data-backup-cancel]').map((b) => b.textContent), ['×', 'Annuleren']);
  assert.equal(d.querySelector('.desktop-backup-close').getAttribute('aria-label'), 'Annuleren');
  assert.equal(field(page, 'password').getAttribute('autocomplete'), 'new-password');
  assert.equal(field(page, 'password').getAttribute('spellcheck'), 'false');

  const hint = () => inDialog(page, '[data-meter-hint]').textContent;
  const steps = [
    ['nothing typed', () => {}, true, 'Minimaal 12 tekens. Kies een lange, unieke wachtzin voor deze back-up.'],
    ['too short', () => type(field(page, 'password'), 'kort'), true, 'Minimaal 12 tekens. Kies een lange, unieke wachtzin voor deze back-up.'],
    ['over 128 bytes', () => type(field(page, 'password'), 'é'.repeat(65)), true, 'Gebruik maximaal 128 UTF-8-bytes.'],
    ['valid, no repeat', () => type(field(page, 'password'), GOOD), true, null],
    ['repeat differs', () => type(field(page, 'passwordRepeat'), `${GOOD}x`), true, null],
    ['repeat equal, box not ticked', () => type(field(page, 'passwordRepeat'), GOOD), true, null],
    ['box ticked', () => field(page, 'keepSafe').click(), false, 'Minimaal 12 tekens. Kies een lange, unieke wachtzin voor deze back-up.'],
  ];
  for (const [name, act, disabled, expectedHint] of steps) {
    act();
    assert.equal(submitButton(page).disabled, disabled, `${name}: submit disabled`);
    if (expectedHint) assert.equal(hint(), expectedHint, `${name}: hint`);
  }
  assert.equal(inDialog(page, '[data-meter-label]').textContent, 'Zeer sterk');

  submitButton(page).click();
  await tick();
  assert.equal(status(page), 'Versleutelen en een bewaarplek kiezen…');
  assert.equal(field(page, 'password').value, '', 'the password leaves the field at once');
  assert.equal(field(page, 'passwordRepeat').value, '');
  assert.ok(d.querySelectorAll('input, button').every((el) => el.disabled), 'every control is disabled while working');
  pressEscape(d);
  assert.equal(dialog(page), d, 'Escape does not end a running submission');
  const call = page.calls.find((c) => c.name === 'desktop_export');
  assert.deepEqual(call.args, { contents: '{"v":1}', suggestedName: 'Tessaryn-back-up.tessaryn', backupPassword: GOOD, sessionToken: 't1' });

  answer.resolve('/home/anna/Tessaryn-back-up.tessaryn');
  assert.equal(await result, '/home/anna/Tessaryn-back-up.tessaryn');
  assert.equal(dialog(page), null, 'the prompt is removed');
  assert.equal(page.document.activeElement, opener, 'the focus goes back');
  assert.deepEqual(savedEvents(page).map((e) => ({ ...e.detail })), [{ saved: true, encrypted: true }]);
  assert.equal(page.bridge.backupFlow, false);
  assert.equal(page.bridge.backupDialogAbort, null);
});

test('export: a cancelled save dialog, a host failure, a second flow and the ways to cancel', async (t) => {
  await t.test('the save dialog cancelled in the host gives null and no event', async () => {
    const page = await makePage({ respond: () => null });
    const result = page.desktop.exportBackup('{}', 'Tessaryn-herstel.tessaryn');
    await tick();
    fillExport(page);
    submitButton(page).click();
    assert.equal(await result, null);
    assert.equal(page.calls.find((c) => c.name === 'desktop_export').args.suggestedName, 'Tessaryn-herstel.tessaryn');
    assert.deepEqual(savedEvents(page), []);
    assert.equal(dialog(page), null);
  });

  await t.test('a host failure rejects with its sentence and ends the prompt', async () => {
    const page = await makePage({ respond: () => { throw new Error('Het back-upbestand kon niet worden geschreven.'); } });
    const result = page.desktop.exportBackup('{}');
    await tick();
    fillExport(page);
    submitButton(page).click();
    await assert.rejects(result, { message: 'Het back-upbestand kon niet worden geschreven.' });
    assert.equal(dialog(page), null);
    assert.equal(page.bridge.backupFlow, false);
    assert.deepEqual(savedEvents(page), []);
  });

  await t.test('a second export while the first prompt is open is refused without touching the first', async () => {
    const page = await makePage({ respond: () => '/tmp/a.tessaryn' });
    const first = page.desktop.exportBackup('{"first":1}');
    await tick();
    type(field(page, 'password'), GOOD);
    await assert.rejects(page.desktop.exportBackup('{"second":1}'), { message: FLOW_OPEN });
    await assert.rejects(page.desktop.importBackup(), { message: FLOW_OPEN });
    assert.equal(page.$$('#desktop-backup-dialog').length, 1);
    assert.equal(field(page, 'password').value, GOOD, 'the first prompt keeps what was typed');
    fillExport(page);
    submitButton(page).click();
    assert.equal(await first, '/tmp/a.tessaryn');
    assert.equal(page.calls.filter((c) => c.name === 'desktop_export').length, 1);
    assert.equal(page.calls.find((c) => c.name === 'desktop_export').args.contents, '{"first":1}');
  });

  const ways = [
    ['the close button', (page) => inDialog(page, '.desktop-backup-close').click()],
    ['the Annuleren button', (page) => inDialog(page, '.desktop-backup-actions [data-backup-cancel]').click()],
    ['the Escape key', (page) => pressEscape(dialog(page))],
    ['the dialog closing otherwise', (page) => dialog(page).close()],
  ];
  for (const [name, act] of ways) {
    await t.test(`cancelling with ${name} gives null`, async () => {
      const page = await makePage();
      const result = page.desktop.exportBackup('{}');
      await tick();
      type(field(page, 'password'), GOOD);
      act(page);
      assert.equal(await result, null);
      assert.equal(dialog(page), null);
      assert.deepEqual(page.names(), []);
      assert.equal(page.bridge.backupFlow, false);
    });
  }
});

test('import: pick, unlock with a retry, and the cancel that always follows', async (t) => {
  await t.test('nothing picked ends with null and still clears the selection', async () => {
    const page = await makePage({ respond: () => null });
    assert.equal(await page.desktop.importBackup(), null);
    assert.deepEqual(page.names(), ['desktop_backup_pick', 'desktop_backup_cancel']);
    assert.equal(dialog(page), null);
  });

  await t.test('an invalid selection is refused', async () => {
    const selections = [
      ['another kind', { token: 'k', kind: 'json', fileName: 'a' }],
      ['a number as token', { token: 7, kind: 'encrypted', fileName: 'a' }],
      ['no token', { kind: 'legacy', fileName: 'a' }],
      ['a text', 'encrypted'],
    ];
    for (const [name, selection] of selections) {
      const page = await makePage({ respond: (n) => (n === 'desktop_backup_pick' ? selection : null) });
      await assert.rejects(page.desktop.importBackup(), { message: BAD_SELECTION }, name);
      assert.deepEqual(page.names(), ['desktop_backup_pick', 'desktop_backup_cancel'], name);
      assert.equal(dialog(page), null, name);
    }
  });

  await t.test('a failing pick rejects the import and the cancel is still sent', async () => {
    const page = await makePage({ respond: (n) => { if (n === 'desktop_backup_pick') throw new Error('Kies een .tessaryn- of .json-bestand.'); return null; } });
    await assert.rejects(page.desktop.importBackup(), { message: 'Kies een .tessaryn- of .json-bestand.' });
    assert.deepEqual(page.names(), ['desktop_backup_pick', 'desktop_backup_cancel']);
  });

  await t.test('a wrong password keeps the prompt open for another try with the same file', async () => {
    let tries = 0;
    const page = await makePage({
      respond: (name, args) => {
        if (name === 'desktop_backup_pick') return { token: 'sel-1', kind: 'encrypted', fileName: '<b>thuis</b>.tessaryn' };
        if (name === 'desktop_backup_decrypt') {
          tries += 1;
          if (args.backupPassword !== GOOD) throw new Error('Het back-upwachtwoord klopt niet of het bestand is beschadigd.');
          return '{"restored":true}';
        }
        return null;
      },
    });
    const result = page.desktop.importBackup();
    await tick(6);
    assert.equal(inDialog(page, 'h2').textContent, 'Je back-up ontgrendelen.');
    assert.equal(inDialog(page, '[data-backup-file]').textContent, '<b>thuis</b>.tessaryn');
    assert.equal(dialog(page).querySelector('b'), null, 'the file name is text');
    assert.equal(status(page), 'De inhoud wordt uitsluitend lokaal ontsleuteld.');
    assert.equal(field(page, 'password').getAttribute('autocomplete'), 'off');
    assert.equal(field(page, 'passwordRepeat'), null);
    assert.equal(submitButton(page).textContent, 'Lokaal ontgrendelen');
    type(field(page, 'password'), 'kort');
    assert.equal(submitButton(page).disabled, true);

    type(field(page, 'password'), 'Verkeerd-wachtwoord-1');
    submitButton(page).click();
    await tick(4);
    assert.ok(dialog(page), 'the prompt stays');
    assert.equal(errorText(page), 'Het back-upwachtwoord klopt niet of het bestand is beschadigd.');
    assert.equal(status(page), RETRY);
    assert.equal(field(page, 'password').disabled, false);
    assert.equal(page.document.activeElement, field(page, 'password'));
    assert.equal(submitButton(page).disabled, true, 'the emptied field must be filled again');
    assert.ok(!page.names().includes('desktop_backup_cancel'), 'the selection stays for the retry');

    type(field(page, 'password'), GOOD);
    submitButton(page).click();
    assert.equal(await result, '{"restored":true}');
    assert.equal(tries, 2);
    const decrypts = page.calls.filter((c) => c.name === 'desktop_backup_decrypt').map((c) => c.args.token);
    assert.deepEqual(decrypts, ['sel-1', 'sel-1']);
    assert.equal(page.names().at(-1), 'desktop_backup_cancel');
    assert.equal(dialog(page), null);
    assert.deepEqual(savedEvents(page), []);
  });

  await t.test('cancelling the prompt still sends the cancel', async () => {
    const page = await makePage({ respond: (n) => (n === 'desktop_backup_pick' ? { token: 's', kind: 'encrypted', fileName: 'x' } : null) });
    const result = page.desktop.importBackup();
    await tick(6);
    pressEscape(dialog(page));
    assert.equal(await result, null);
    assert.deepEqual(page.names(), ['desktop_backup_pick', 'desktop_backup_cancel']);
  });

  await t.test('an old JSON backup is taken over only after the box is ticked', async () => {
    const page = await makePage({
      respond: (n) => (n === 'desktop_backup_pick' ? { token: 'old', kind: 'legacy', fileName: 'oud.json' }
        : n === 'desktop_backup_legacy' ? '{"old":true}' : null),
    });
    const result = page.desktop.importBackup();
    await tick(6);
    assert.equal(inDialog(page, 'h2').textContent, 'Oude back-up overzetten.');
    assert.equal(inDialog(page, '.desktop-backup-eyebrow').textContent, 'EENMALIGE MIGRATIE');
    assert.equal(status(page), 'Het bestaande JSON-bestand wordt niet gewijzigd.');
    assert.equal(field(page, 'password'), null);
    assert.equal(page.document.activeElement, field(page, 'confirmLegacy'));
    assert.equal(submitButton(page).disabled, true);
    field(page, 'confirmLegacy').click();
    assert.equal(submitButton(page).disabled, false);
    submitButton(page).click();
    assert.equal(await result, '{"old":true}');
    assert.deepEqual(page.calls.find((c) => c.name === 'desktop_backup_legacy').args, { token: 'old', confirmLegacy: true, sessionToken: 't1' });
  });

  await t.test('a read-only page refuses to import', async () => {
    const page = await makePage();
    page.bridge.storageHealthy = false;
    await assert.rejects(page.desktop.importBackup(), { message: 'Je administratie kan nu niet worden gewijzigd. Open Tessaryn opnieuw voordat je een back-up terugzet.' });
    assert.deepEqual(page.names(), []);
  });
});

test('a prompt never outlives its session', async (t) => {
  await t.test('another session token closes the prompt with null and sends no cancel for the old session', async () => {
    const page = await makePage({ respond: (n) => (n === 'desktop_backup_pick' ? { token: 's', kind: 'encrypted', fileName: 'x' } : null) });
    const result = page.desktop.importBackup();
    await tick(6);
    type(field(page, 'password'), GOOD);
    page.core.applyBootstrap(snapshot(null));
    assert.equal(await result, null);
    assert.equal(dialog(page), null);
    assert.deepEqual(page.names(), ['desktop_backup_pick'], 'nothing is unlocked any more, so no cancel');
  });

  await t.test('locking the account closes an open export prompt with null', async () => {
    const page = await makePage({ respond: (n) => (n === 'local_account_lock' ? snapshot(null) : null) });
    const result = page.desktop.exportBackup('{}');
    await tick();
    fillExport(page);
    page.desktop.lockAccount();
    assert.equal(await result, null);
    assert.equal(dialog(page), null);
    assert.ok(!page.names().includes('desktop_export'));
    await tick(6);
    assert.equal(page.window.reloads, 1);
  });

  await t.test('the abort also ends a running submission; its late answer is dropped', async () => {
    const late = deferred();
    const page = await makePage({ respond: (n) => (n === 'desktop_export' ? late.promise : null) });
    const result = page.desktop.exportBackup('{}');
    await tick();
    fillExport(page);
    submitButton(page).click();
    await tick();
    page.bridge.backupDialogAbort();
    assert.equal(await result, null);
    late.resolve('/tmp/late.tessaryn');
    await tick();
    assert.deepEqual(savedEvents(page), []);
  });
});

test('a prompt that cannot be shown fails with its sentence', async () => {
  const page = await makePage();
  page.document.body.appendChild = () => { throw new Error('no body'); };
  await assert.rejects(page.desktop.exportBackup('{}'), { message: 'Het beveiligde back-upvenster kon niet worden geopend.' });
  assert.equal(page.bridge.backupFlow, false);
  assert.equal(page.bridge.backupDialogAbort, null);
});
