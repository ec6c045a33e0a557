'use strict';
// The account page in a small document with the bridge scripts against a scripted host: its frame
// and routes, the overview with the birth date and the backup, the picture editor and the security section.
const test = require('node:test');
const assert = require('node:assert/strict');
const { type } = require('./fixtures/mini-dom.js');
const { makePage, snapshot, deferred, tick, MAIN } = require('./fixtures/bridge-page.js');

const HOSTILE = '<img src=x onerror=alert(1)>';
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

const text = (page, selector) => { const el = page.$(selector); return el ? el.textContent : null; };
const statusText = (page) => { const el = page.$('[data-account-status]'); return el && !el.hidden ? el.textContent : ''; };
const errorText = (page) => { const el = page.$('[data-account-error]'); return el && !el.hidden ? el.textContent : ''; };
const action = (page, name) => page.$(`#page [data-account-action="${name}"]`);
const currentTab = (page) => page.$$('[data-account-section]').filter((b) => b.getAttribute('aria-current') === 'page').map((b) => b.textContent);

test('the frame, the routes and leaving', async (t) => {
  await t.test('with nothing unlocked the account list is shown instead', async () => {
    const page = await makePage({ boot: snapshot(null) });
    assert.equal(page.desktop.renderAccountPage(), false);
    assert.ok(text(page, '#desktop-gate').includes('Welkom terug.'));
    assert.equal(page.$('#desktop-account-page'), null);
  });

  await t.test('the overview opens on #account, keeps its page on a repeated render and returns to the previous route', async () => {
    const page = await makePage({ hash: '#lasten', boot: snapshot('t1', { account: { name: HOSTILE } }) });
    page.desktop.manageAccount('Eerst even dit.');
    assert.equal(page.window.location.hash, '#account');
    assert.equal(text(page, '.desktop-account-chip'), 'Alleen op deze computer');
    assert.equal(text(page, '.desktop-profile-header .desktop-account-eyebrow'), 'JOUW PERSOONLIJKE RUIMTE');
    assert.equal(text(page, '.desktop-profile-header h1'), HOSTILE);
    assert.equal(page.$('img[src="x"]'), null, 'the name is text');
    assert.equal(page.$('.desktop-account-tabs').getAttribute('aria-label'), 'Accountonderdelen');
    assert.deepEqual(page.$$('[data-account-section]').map((b) => b.textContent), ['Mijn account', 'Profiel & avatar', 'Beveiliging']);
    assert.deepEqual(currentTab(page), ['Mijn account']);
    assert.equal(statusText(page), 'Eerst even dit.');

    // The router draws #account again on every render: what is typed must stay.
    type(page.$('#desktop-age-birth'), '1990-01-02');
    page.desktop.onViewChange('account');
    assert.equal(page.desktop.renderAccountPage(), true);
    assert.equal(page.$('#desktop-age-birth').value, '1990-01-02');

    page.$('[data-account-section="avatar"]').click();
    assert.deepEqual(currentTab(page), ['Profiel & avatar']);
    page.$('[data-account-section="security"]').click();
    assert.deepEqual(currentTab(page), ['Beveiliging']);
    page.$('.desktop-account-topline [data-account-action="leave"]').click();
    assert.equal(page.window.location.hash, '#lasten', 'back to the route before the account page');

    // Another route marks the page as not drawn; coming back draws the last section with its message.
    page.desktop.onViewChange('lasten');
    page.window.location.hash = '#account';
    page.desktop.onViewChange('account');
    page.desktop.renderAccountPage();
    assert.deepEqual(currentTab(page), ['Beveiliging']);
  });

  await t.test('without a previous route, and never back to #account', async () => {
    const cases = [['', '#overzicht'], ['geen-fragment', '#overzicht'], ['#account', '#overzicht'], ['#betalingen', '#betalingen']];
    for (const [before, after] of cases) {
      const page = await makePage({ hash: before });
      page.desktop.manageAvatar();
      assert.equal(page.window.location.hash, '#account', before);
      action(page, 'overview').click();
      page.$('.desktop-account-toolbar [data-account-action="leave"]').click();
      assert.equal(page.window.location.hash, after, `from "${before}"`);
    }
  });

  await t.test('the header menu opens the sections and closes itself', async () => {
    const page = await makePage();
    page.$('#desktop-account-button').click();
    assert.equal(page.$('#desktop-account-menu').hidden, false);
    page.$('#desktop-menu-avatar').click();
    assert.equal(page.$('#desktop-account-menu').hidden, true);
    assert.deepEqual(currentTab(page), ['Profiel & avatar']);
    page.$('#desktop-account-button').click();
    page.desktop.onViewChange('overzicht');
    assert.equal(page.$('#desktop-account-menu').hidden, true, 'a route change closes the menu');
    page.$('#desktop-menu-security').click();
    assert.deepEqual(currentTab(page), ['Beveiliging']);
  });

  await t.test('a blocked action while the page cannot write opens the overview', async () => {
    const page = await makePage({ hash: '#lasten' });
    page.$('#page').innerHTML = '<button type="button" data-action="add" id="add">Toevoegen</button>';
    page.bridge.storageHealthy = false;
    page.$('#add').click();
    assert.equal(page.window.location.hash, '#account');
    assert.deepEqual(currentTab(page), ['Mijn account']);
  });

  await t.test('a page without its container refuses with the sentence', async () => {
    const page = await makePage();
    page.$('#page').remove();
    assert.throws(() => page.desktop.manageAccount(), { message: 'De accountpagina kon niet worden geopend.' });
  });
});

test('the overview', async (t) => {
  await t.test('its facts, actions and privacy text', async () => {
    const page = await makePage();
    page.desktop.manageAccount();
    assert.equal(text(page, '.desktop-account-mark'), 'Jouw persoonlijke Tessaryn');
    assert.equal(text(page, '.desktop-account-content > .desktop-account-eyebrow'), 'LOKAAL ACCOUNT · Anna');
    assert.equal(text(page, '.desktop-account-content h2'), 'Jouw account. Jouw vrijheid.');
    assert.deepEqual(page.$$('.desktop-account-facts dt').map((e) => e.textContent), ['Accountnaam', 'Veilige toegang', 'Bewaarplek']);
    assert.deepEqual(page.$$('.desktop-account-facts dd').map((e) => e.textContent), ['Anna', 'Wachtwoord & pincode', 'Versleuteld op je pc']);
    assert.equal(statusText(page), '');
    assert.equal(text(page, '.desktop-account-age h3'), 'Je leeftijd, alleen op deze pc');
    assert.equal(text(page, '.desktop-account-age > p'), 'Je bestaande account blijft gewoon toegankelijk. Vul je geboortedatum aan voor passende uitleg.');
    const birth = page.$('#desktop-age-birth');
    assert.equal(birth.type, 'date');
    assert.equal(birth.required, true);
    assert.match(birth.getAttribute('max'), /^\d{4}-\d{2}-\d{2}$/);
    assert.deepEqual(page.$$('.desktop-account-main-actions button').map((b) => b.textContent), [
      'Terug naar mijn administratie →', 'Vergrendelen / ander account', 'Back-up van deze administratie bewaren',
      'Help & Ondersteuning', 'Wachtwoord & pincode', 'Avatar instellen',
    ]);
    assert.equal(text(page, '.desktop-account-privacy summary'), 'Privacy en lokale opslag');
    assert.equal(text(page, '.desktop-account-path'), '/home/anna/.local/share/nl.quorvantis.tessaryn');
    assert.equal(action(page, 'quit'), null);
  });

  await t.test('without a cached ledger there is no backup button; a known birth date is filled in', async () => {
    const page = await makePage({
      boot: snapshot('t1', { entries: {}, dataDirectory: '', ageProfile: { birthDate: '1988-04-12', needsAge: false } }),
    });
    page.desktop.manageAccount();
    assert.equal(action(page, 'backup'), null);
    assert.equal(page.$('#desktop-age-birth').value, '1988-04-12');
    assert.notEqual(text(page, '.desktop-account-age > p'), 'Je bestaande account blijft gewoon toegankelijk. Vul je geboortedatum aan voor passende uitleg.');
    assert.equal(text(page, '.desktop-account-path'), 'Op deze computer');
  });

  await t.test('the birth date is stored after the queue, and a refusal stays inline', async () => {
    const store = deferred();
    const page = await makePage({
      respond: (name, args) => {
        if (name === 'desktop_store') return store.promise;
        if (name === 'local_age_update') {
          if (args.birthDate === '2030-01-01') throw new Error('Kies een geboortedatum in de afgelopen 125 jaar.');
          return snapshot('t1', { ageProfile: { birthDate: args.birthDate, needsAge: false } });
        }
        return null;
      },
    });
    page.desktop.storage.setItem(MAIN, '{"v":2}');
    page.desktop.manageAccount();
    type(page.$('#desktop-age-birth'), '1990-05-01');
    page.$('form[data-account-form="age"] button[type="submit"]').click();
    await tick();
    assert.deepEqual(page.names(), ['desktop_store'], 'the age waits for the queued write');
    store.resolve(null);
    await tick(6);
    assert.deepEqual(page.names(), ['desktop_store', 'local_age_update']);
    assert.deepEqual(page.calls.at(-1).args, { birthDate: '1990-05-01', sessionToken: 't1' });
    assert.equal(statusText(page), 'Je geboortedatum is alleen op deze pc bijgewerkt.');
    assert.equal(page.desktop.ageProfile.birthDate, '1990-05-01');
    assert.equal(page.$('#desktop-age-birth').value, '1990-05-01');

    type(page.$('#desktop-age-birth'), '2030-01-01');
    page.$('form[data-account-form="age"] button[type="submit"]').click();
    await tick(6);
    assert.equal(errorText(page), 'Kies een geboortedatum in de afgelopen 125 jaar.');
    assert.equal(page.bridge.busy, false);
  });

  await t.test('after a failed write: the recovery backup, its message and the quit', async () => {
    const page = await makePage({
      respond: (name) => {
        if (name === 'desktop_store') throw new Error('De opgeslagen administratie is intussen gewijzigd.');
        if (name === 'desktop_export') return '/home/anna/Tessaryn-herstel.tessaryn';
        return null;
      },
    });
    page.desktop.storage.setItem(MAIN, '{"unsaved":true}');
    await tick(6);
    assert.equal(page.window.location.hash, '#account', 'the failure opens the overview');
    assert.equal(statusText(page), 'De opgeslagen administratie is intussen gewijzigd.');
    assert.equal(action(page, 'backup').textContent, 'Herstelback-up bewaren');
    action(page, 'backup').click();
    await tick();
    const dialog = page.$('#desktop-backup-dialog');
    type(dialog.querySelector('[name="password"]'), 'Herstel-Wachtwoord-9');
    type(dialog.querySelector('[name="passwordRepeat"]'), 'Herstel-Wachtwoord-9');
    dialog.querySelector('[name="keepSafe"]').click();
    dialog.querySelector('button[type="submit"]').click();
    await tick(6);
    const exported = page.calls.find((c) => c.name === 'desktop_export').args;
    assert.equal(exported.contents, '{"unsaved":true}');
    assert.equal(exported.suggestedName, 'Tessaryn-herstel.tessaryn');
    assert.equal(statusText(page), 'Je versleutelde herstelback-up is bewaard. Je kunt de app nu veilig afsluiten en deze back-up later terugzetten.');
    assert.equal(action(page, 'quit').textContent, 'Afsluiten na bewaarde herstelback-up');
  });

  await t.test('when the very first ledger write fails: a refused lock, the recovery backup and the quit', async () => {
    const page = await makePage({
      boot: snapshot('t1', { entries: {} }),
      respond: (name) => {
        if (name === 'desktop_store') throw new Error('Opslaan op deze computer is niet gelukt.');
        if (name === 'desktop_export') return '/home/anna/Tessaryn-herstel.tessaryn';
        if (name === 'desktop_request_close') return { requestId: 'r1', action: 'quit' };
        return null;
      },
    });
    page.desktop.storage.setItem(MAIN, '{"first":true}');
    await tick(6);
    assert.equal(page.bridge.cache.has(MAIN), false, 'nothing of the ledger was ever stored');
    assert.equal(action(page, 'backup').textContent, 'Herstelback-up bewaren');

    action(page, 'lock').click();
    await tick(6);
    assert.equal(statusText(page), 'Je account is nog open. Sluiten is niet gelukt: Opslaan op deze computer is niet gelukt.');
    assert.equal(page.names().includes('local_account_lock'), false);
    assert.equal(page.core.unlocked(), true);

    action(page, 'backup').click();
    await tick();
    const dialog = page.$('#desktop-backup-dialog');
    type(dialog.querySelector('[name="password"]'), 'Herstel-Wachtwoord-9');
    type(dialog.querySelector('[name="passwordRepeat"]'), 'Herstel-Wachtwoord-9');
    dialog.querySelector('[name="keepSafe"]').click();
    dialog.querySelector('button[type="submit"]').click();
    await tick(6);
    assert.equal(page.calls.find((c) => c.name === 'desktop_export').args.contents, '{"first":true}');
    action(page, 'quit').click();
    await tick(6);
    assert.deepEqual(page.names().slice(-2), ['desktop_request_close', 'desktop_finish_close']);
  });

  await t.test('a failed export is shown with its prefix', async () => {
    const page = await makePage({ respond: (name) => { if (name === 'desktop_export') throw new Error('Schijf vol.'); return null; } });
    page.desktop.manageAccount();
    action(page, 'backup').click();
    await tick();
    const dialog = page.$('#desktop-backup-dialog');
    type(dialog.querySelector('[name="password"]'), 'Herstel-Wachtwoord-9');
    type(dialog.querySelector('[name="passwordRepeat"]'), 'Herstel-Wachtwoord-9');
    dialog.querySelector('[name="keepSafe"]').click();
    dialog.querySelector('button[type="submit"]').click();
    await tick(6);
    assert.equal(statusText(page), 'Back-up bewaren is niet gelukt: Schijf vol.');
  });
});

test('the picture editor', async (t) => {
  await t.test('an avatar of 600,001 characters is shown as the initial', async () => {
    const page = await makePage({ boot: snapshot('t1', { account: { avatar: PNG + 'A'.repeat(600001 - PNG.length), name: 'éva' } }) });
    page.desktop.manageAvatar();
    assert.equal(page.$('.desktop-avatar-preview img'), null);
    assert.equal(text(page, '.desktop-avatar-preview .desktop-avatar-large'), 'É');
    const fits = await makePage({ boot: snapshot('t1', { account: { avatar: PNG + 'A'.repeat(600000 - PNG.length) } }) });
    fits.desktop.manageAvatar();
    assert.ok(fits.$('.desktop-avatar-preview img'));
  });

  await t.test('choosing and removing a picture', async () => {
    let avatar = null;
    const page = await makePage({
      respond: (name) => {
        if (name === 'local_account_avatar_select') avatar = PNG;
        if (name === 'local_account_avatar_remove') avatar = null;
        return snapshot('t1', { account: { avatar } });
      },
    });
    page.desktop.manageAvatar();
    assert.equal(text(page, '.desktop-account-content h2'), 'Een gezicht bij je overzicht.');
    assert.equal(text(page, '.desktop-account-hint'), 'Kies een PNG, JPEG of WebP. Tessaryn maakt een kleine afbeelding en verwijdert de oorspronkelijke fotometadata.');
    assert.equal(action(page, 'avatar-remove').disabled, true, 'nothing to remove yet');
    action(page, 'avatar-select').click();
    await tick(6);
    assert.equal(statusText(page), 'Je avatar is lokaal bijgewerkt.');
    assert.equal(page.$('.desktop-avatar-preview img').getAttribute('src'), PNG);
    assert.equal(page.$('#desktop-account-button img').getAttribute('src'), PNG, 'the header shows the new picture');
    assert.equal(action(page, 'avatar-remove').disabled, false);
    action(page, 'avatar-remove').click();
    await tick(6);
    assert.equal(page.$('.desktop-avatar-preview img'), null);
    assert.deepEqual(page.names(), ['local_account_avatar_select', 'local_account_avatar_remove']);
  });

  await t.test('a refusal is shown, unless the account was locked meanwhile', async () => {
    const pending = deferred();
    const page = await makePage({ respond: (name) => (name === 'local_account_avatar_select' ? pending.promise : null) });
    page.desktop.manageAvatar();
    action(page, 'avatar-select').click();
    await tick();
    page.core.applyBootstrap(snapshot('t2'));
    pending.reject(new Error('Deze afbeelding kon niet worden gelezen.'));
    await tick(6);
    assert.equal(errorText(page), '', 'the answer of the old session shows nothing');
    assert.equal(page.bridge.busy, false);

    page.respond = () => { throw new Error('Deze afbeelding kon niet worden gelezen.'); };
    action(page, 'avatar-select').click();
    await tick(6);
    assert.equal(errorText(page), 'Deze afbeelding kon niet worden gelezen.');
  });
});

test('the security section', async (t) => {
  const fill = (page, values) => {
    for (const [name, value] of Object.entries(values)) type(page.$(`form[data-account-form="security"] [name="${name}"]`), value);
  };
  const valid = { current: '246810', password: 'Nieuw-Wachtwoord-77', passwordRepeat: 'Nieuw-Wachtwoord-77', pin: '135792', pinRepeat: '135792' };
  const submit = (page) => page.$('form[data-account-form="security"] button[type="submit"]');

  await t.test('the form is sent only when complete, and a new access opens the overview', async () => {
    const page = await makePage({ respond: (name) => (name === 'local_account_change_credentials' ? snapshot('t2') : null) });
    page.desktop.manageAccount();
    action(page, 'security').click();
    assert.equal(text(page, '.desktop-account-content h2'), 'Veilig. Op jouw voorwaarden.');
    assert.deepEqual(page.$$('#desktop-security-method option').map((o) => [o.getAttribute('value'), o.textContent]),
      [['password', 'Mijn huidige wachtwoord'], ['pin', 'Mijn huidige pincode']]);
    assert.equal(page.$('#desktop-security-current').getAttribute('maxlength'), '128');
    const incomplete = [
      ['no current credential', { ...valid, current: '' }],
      ['passwords differ', { ...valid, passwordRepeat: 'Nieuw-Wachtwoord-78' }],
      ['PINs differ', { ...valid, pinRepeat: '135793' }],
      ['password too short', { ...valid, password: 'kort', passwordRepeat: 'kort' }],
      ['PIN too short', { ...valid, pin: '1357', pinRepeat: '1357' }],
    ];
    for (const [name, values] of incomplete) {
      fill(page, values);
      assert.equal(submit(page).disabled, true, name);
    }
    fill(page, valid);
    page.$('#desktop-security-method').value = 'pin';
    assert.equal(submit(page).disabled, false);
    assert.equal(text(page, '[data-pin-feedback]'), '6 cijfers · de pincodes komen overeen.');
    submit(page).click();
    await tick(8);
    assert.deepEqual(page.calls.find((c) => c.name === 'local_account_change_credentials').args, {
      currentCredential: '246810', method: 'pin', newPassword: 'Nieuw-Wachtwoord-77', newPin: '135792', sessionToken: 't1',
    });
    assert.deepEqual(currentTab(page), ['Mijn account']);
    assert.equal(statusText(page), 'Je wachtwoord en pincode zijn lokaal gewijzigd.');
    assert.equal(page.bridge.boot.sessionToken, 't2');
  });

  await t.test('a refusal is shown in the form, which stays filled', async () => {
    const page = await makePage({ respond: () => { throw new Error('Het huidige wachtwoord of de pincode klopt niet.'); } });
    page.desktop.manageAccount();
    page.$('[data-account-section="security"]').click();
    fill(page, valid);
    submit(page).click();
    await tick(8);
    assert.equal(errorText(page), 'Het huidige wachtwoord of de pincode klopt niet.');
    assert.equal(page.$('#desktop-security-password').value, 'Nieuw-Wachtwoord-77');
    assert.equal(submit(page).disabled, false, 'it can be sent again');
    assert.equal(page.bridge.credentialChange, false);
  });
});
