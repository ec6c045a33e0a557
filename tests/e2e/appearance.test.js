'use strict';
// The stylesheet and the appearance preferences in the real web view: tokens per mode and theme,
// density and text size, print, reduced motion, the settings page's panel, and screenshots of the gate and the shell.
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchApp, pauseOnboarding } = require('./harness.js');

const NOT_STORED = 'Je stijl is aangepast, maar je browser kan de keuze niet bewaren. Deze geldt zolang dit venster openstaat.';

// A few tokens per mode and theme, as the page must resolve them on the html element.
const TOKENS = [
  ['light', 'gold', { '--paper': '#f6f4ef', '--surface': '#fffefa', '--accent': '#a27b35', '--button-text': '#1c1710', '--sidebar-bg': '#090b0f', '--sidebar-text': '#eee9de', '--success': '#5d7350', '--chart-free': '#e8e1d0' }],
  ['light', 'sage', { '--paper': '#f6f7f3', '--surface': '#fff', '--accent': '#317662', '--button-text': '#fff', '--sidebar-bg': '#142929', '--sidebar-text': '#d3e1d7', '--success': '#326b48', '--chart-free': '#e6ebdf' }],
  ['light', 'ocean', { '--paper': '#f3f6f9', '--surface': '#fff', '--accent': '#286b9a', '--button-text': '#fff', '--sidebar-bg': '#152b3b', '--sidebar-text': '#d5e5ef', '--success': '#326b48', '--chart-free': '#e0eaf1' }],
  ['light', 'violet', { '--paper': '#f7f5fa', '--surface': '#fff', '--accent': '#7455a6', '--button-text': '#fff', '--sidebar-bg': '#2b223b', '--sidebar-text': '#e4dbef', '--success': '#326b48', '--chart-free': '#ebe3f2' }],
  ['light', 'sunset', { '--paper': '#faf6f1', '--surface': '#fff', '--accent': '#9a603b', '--button-text': '#fff', '--sidebar-bg': '#392a25', '--sidebar-text': '#efdfd0', '--success': '#326b48', '--chart-free': '#efe5d9' }],
  ['dark', 'gold', { '--paper': '#0e1014', '--surface': '#17191f', '--accent': '#e1c78c', '--button-text': '#191710', '--sidebar-bg': '#090b0f', '--sidebar-text': '#eae5d9', '--success': '#b2cb9e', '--chart-free': '#39382f' }],
  ['dark', 'sage', { '--paper': '#121b1a', '--surface': '#1b2926', '--accent': '#9dd4b7', '--button-text': '#fff', '--sidebar-bg': '#101b19', '--sidebar-text': '#dce9e1', '--success': '#a0d6b2', '--chart-free': '#3b5044' }],
  ['dark', 'ocean', { '--paper': '#111c25', '--surface': '#1b2b38', '--accent': '#a2cef1', '--button-text': '#fff', '--sidebar-bg': '#0f1b25', '--sidebar-text': '#dce9e1', '--success': '#a0d6b2', '--chart-free': '#3c5264' }],
  ['dark', 'violet', { '--paper': '#1b1725', '--surface': '#292235', '--accent': '#d0b3f1', '--button-text': '#fff', '--sidebar-bg': '#1c1725', '--sidebar-text': '#dce9e1', '--success': '#a0d6b2', '--chart-free': '#544261' }],
  ['dark', 'sunset', { '--paper': '#211b18', '--surface': '#302722', '--accent': '#eabe96', '--button-text': '#fff', '--sidebar-bg': '#211a17', '--sidebar-text': '#dce9e1', '--success': '#a0d6b2', '--chart-free': '#5b4838' }],
];

function rgb(hex) {
  let h = hex.slice(1);
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

// Some of the shared building blocks of the shell, for its screenshots in each look.
const SHELL_PAGE = `<h1 class="page-title">Instellingen</h1><p class="subtitle">Zo ziet Tessaryn eruit op deze computer.</p><br>
<div class="stats">
  <div class="stat dark"><div class="stat-head"><span>Vrij te besteden</span><span class="pill green">Op koers</span></div><div class="stat-value">€ 412,50</div><small>tot de volgende inkomsten</small></div>
  <div class="stat"><div class="stat-head"><span>Vaste lasten</span></div><div class="stat-value negative">€ 1.284,00</div><small>deze maand</small></div>
  <div class="stat"><div class="stat-head"><span>Buffer</span></div><div class="stat-value positive">€ 950,00</div><small>doel € 1.500</small></div>
  <div class="stat"><div class="stat-head"><span>Schulden</span><span class="pill orange">2 open</span></div><div class="stat-value">€ 3.120,00</div><small>nog 14 maanden</small></div>
</div>
<div class="banner"><strong>Tip</strong><span>Je stijl geldt alleen voor dit lokale account.</span><button type="button" class="btn primary">Opslaan</button><button type="button" class="btn">Annuleren</button></div>`;

test('the stylesheet and appearance preferences', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const { page } = app;

  const tokens = (names) => page.evaluate((list) => {
    const cs = getComputedStyle(document.documentElement);
    return Object.fromEntries(list.map((n) => [n, cs.getPropertyValue(n).trim().toLowerCase()]));
  }, names);
  const attrs = () => page.evaluate(() => {
    const el = document.documentElement;
    return {
      mode: el.getAttribute('data-mode'),
      theme: el.getAttribute('data-color-theme'),
      density: el.getAttribute('data-density'),
      textSize: el.getAttribute('data-text-size'),
    };
  });
  const setLook = (patch) => page.evaluate((p) => Appearance.set(p), patch);

  await t.test('the page starts in the default look, with no fonts of its own', async () => {
    assert.deepEqual(await attrs(), { mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' });
    const facts = await page.evaluate(() => ({
      meta: document.querySelector('meta[name="color-scheme"]').content,
      scheme: getComputedStyle(document.documentElement).colorScheme,
      font: getComputedStyle(document.documentElement).fontFamily,
      fonts: document.fonts.size,
      styles: document.querySelectorAll('style').length,
      warning: Appearance.warning,
    }));
    assert.equal(facts.meta, 'dark');
    assert.equal(facts.scheme, 'dark');
    assert.match(facts.font, /^"Segoe UI", system-ui, -apple-system, sans-serif$/);
    assert.equal(facts.fonts, 0);
    assert.equal(facts.styles, 1);
    assert.equal(facts.warning, '');
  });

  await t.test('the locked page shows only the gate, in its own fixed look', async () => {
    const shown = await page.evaluate(() => ['.sidebar', '.workspace', '.mobile-menu']
      .map((s) => getComputedStyle(document.querySelector(s)).display));
    assert.deepEqual(shown, ['none', 'none', 'none']);
    for (const [mode, theme] of [['dark', 'gold'], ['light', 'sage'], ['light', 'ocean']]) {
      await setLook({ mode, theme });
      const gate = await page.$eval('#desktop-gate', (el) => {
        const cs = getComputedStyle(el);
        return { z: cs.zIndex, position: cs.position, color: cs.color, card: getComputedStyle(el.querySelector('.desktop-gate-card')).backgroundColor };
      });
      assert.deepEqual(gate, { z: '10000', position: 'fixed', color: 'rgb(234, 231, 223)', card: 'rgb(20, 23, 28)' }, `${mode} ${theme}`);
    }
    await page.evaluate(() => Appearance.reset());
  });

  await t.test('every mode and theme resolves its tokens on html', async () => {
    const names = Object.keys(TOKENS[0][2]);
    for (const [mode, theme, expected] of TOKENS) {
      await setLook({ mode, theme });
      assert.deepEqual(await tokens(names), expected, `${mode} ${theme}`);
      const root = await page.evaluate(() => {
        const cs = getComputedStyle(document.documentElement);
        return { bg: cs.backgroundColor, scheme: cs.colorScheme, ink: cs.getPropertyValue('--ink').trim() };
      });
      assert.equal(root.bg, rgb(expected['--paper']), `${mode} ${theme}: page background`);
      assert.equal(root.scheme, mode, `${mode} ${theme}: colour scheme`);
      assert.equal(root.ink, (await tokens(['--text']))['--text'], `${mode} ${theme}: --ink follows --text`);
    }
  });

  await t.test('primary buttons: dark text on a gold gradient in gold, white on the button colour elsewhere', async () => {
    const button = async () => page.evaluate(() => {
      const b = document.createElement('button');
      b.className = 'btn primary';
      b.textContent = 'Opslaan';
      document.body.appendChild(b);
      const cs = getComputedStyle(b);
      const out = { color: cs.color, image: cs.backgroundImage, bg: cs.backgroundColor };
      b.remove();
      return out;
    });
    const cases = [
      ['light', 'gold', rgb('#1c1710'), true],
      ['dark', 'gold', rgb('#191710'), true],
      ['light', 'ocean', rgb('#fff'), false, rgb('#286b9a')],
      ['dark', 'sunset', rgb('#fff'), false, rgb('#8a522e')],
    ];
    for (const [mode, theme, color, gradient, bg] of cases) {
      await setLook({ mode, theme });
      const b = await button();
      assert.equal(b.color, color, `${mode} ${theme}: text`);
      assert.equal(b.image.startsWith('linear-gradient'), gradient, `${mode} ${theme}: ${b.image}`);
      if (bg) assert.equal(b.bg, bg, `${mode} ${theme}: fill`);
    }
  });

  await t.test('density and text size change only the listed components', async () => {
    await page.evaluate((html) => {
      const slot = document.createElement('div');
      slot.id = 'sizing-probe';
      slot.innerHTML = html;
      document.body.appendChild(slot);
    }, '<div class="panel"><div class="panel-header"><h2>Kop</h2><p>tekst</p></div><span class="pill">p</span></div>'
      + '<div class="stat"><div class="stat-value">1</div></div><h1 class="page-title">Titel</h1>'
      + '<label class="field"><span>Naam</span><input></label><button class="btn">Knop</button><p class="note">n</p>');
    const measure = () => page.evaluate(() => {
      const q = (s) => getComputedStyle(document.querySelector(`#sizing-probe ${s}`));
      return {
        panelPadding: q('.panel').paddingTop,
        panelHeaderGap: q('.panel-header').marginBottom,
        statHeight: q('.stat').minHeight,
        statValue: q('.stat-value').fontSize,
        title: q('.page-title').fontSize,
        input: q('.field input').fontSize,
        label: q('.field > span').fontSize,
        button: q('.btn').fontSize,
        buttonPadding: q('.btn').paddingTop,
        note: q('.note').fontSize,
        pill: q('.pill').fontSize,
      };
    });
    await setLook({ mode: 'light', theme: 'sage', density: 'comfortable', textSize: 'normal' });
    const base = await measure();
    assert.deepEqual(base, {
      panelPadding: '24px', panelHeaderGap: '22px', statHeight: '148px', statValue: '28px', title: '29px',
      input: '14px', label: '11px', button: '11px', buttonPadding: '11px', note: '11px', pill: '9px',
    });
    await setLook({ density: 'compact' });
    assert.deepEqual(await measure(), { ...base, panelPadding: '18px', panelHeaderGap: '16px', statHeight: '126px' });
    await setLook({ density: 'comfortable', textSize: 'large' });
    assert.deepEqual(await measure(), {
      ...base, statValue: '30px', input: '15px', label: '13px', button: '13px', note: '14px', pill: '11px',
    });
    await page.evaluate(() => document.getElementById('sizing-probe').remove());
    await page.evaluate(() => Appearance.reset());
  });

  await t.test('print forces the light print palette and leaves the chrome out', async () => {
    await setLook({ mode: 'dark', theme: 'ocean' });
    await page.evaluate(() => document.body.classList.remove('tessaryn-locked'));
    await page.emulateMediaType('print');
    try {
      assert.deepEqual(await tokens(['--paper', '--text', '--accent', '--sidebar-bg', '--sidebar-text', '--danger', '--button-bg']), {
        '--paper': '#fff', '--text': '#1a2820', '--accent': '#295e47', '--sidebar-bg': '#edf2e8',
        '--sidebar-text': '#26382b', '--danger': '#9a3b34', '--button-bg': '#2a628d',
      });
      const printed = await page.evaluate(() => ({
        scheme: getComputedStyle(document.documentElement).colorScheme,
        bg: getComputedStyle(document.documentElement).backgroundColor,
        hidden: ['.sidebar', '.topbar', '.footer', '#toast'].map((s) => getComputedStyle(document.querySelector(s)).display),
        page: getComputedStyle(document.querySelector('.page-wrap')).display,
      }));
      assert.equal(printed.scheme, 'light');
      assert.equal(printed.bg, 'rgb(255, 255, 255)');
      assert.deepEqual(printed.hidden, ['none', 'none', 'none', 'none']);
      assert.notEqual(printed.page, 'none');
    } finally {
      await page.emulateMediaType(null);
      await page.evaluate(() => document.body.classList.add('tessaryn-locked'));
    }
    assert.equal((await tokens(['--paper']))['--paper'], '#111c25', 'the screen palette returns');
  });

  await t.test('reduced motion: the toast still shows, without sliding', async () => {
    const toast = () => page.evaluate(() => {
      const el = document.getElementById('toast');
      el.textContent = 'Opgeslagen';
      el.classList.add('show');
      const cs = getComputedStyle(el);
      const out = { duration: cs.transitionDuration, opacity: cs.opacity };
      el.classList.remove('show');
      return out;
    });
    assert.equal((await toast()).duration, '0.2s, 0.2s');
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    try {
      const reduced = await toast();
      assert.equal(reduced.duration, '0s');
      assert.equal(reduced.opacity, '1');
    } finally {
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
    }
  });

  await t.test('with no account open a choice holds for this window only, and auto follows the system live', async () => {
    const chosen = await page.evaluate(() => ({ stored: Appearance.set({ theme: 'violet', mode: 'light' }), warning: Appearance.warning }));
    assert.deepEqual(chosen, { stored: false, warning: NOT_STORED });
    assert.deepEqual(await attrs(), { mode: 'light', theme: 'violet', density: 'comfortable', textSize: 'normal' });
    assert.equal(await page.evaluate(() => ZantDesktop.storage.getItem(Appearance.key)), null);
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    try {
      await setLook({ mode: 'auto' });
      assert.equal((await attrs()).mode, 'light');
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      await page.waitForFunction(() => document.documentElement.getAttribute('data-mode') === 'dark', { timeout: 3000 });
      assert.equal(await page.$eval('meta[name="color-scheme"]', (m) => m.content), 'dark');
    } finally {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    }
    await page.evaluate(() => Appearance.reset());
    assert.deepEqual(await attrs(), { mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' });
  });

  await t.test('screenshots of the shell and the gate in dark gold and light sage', async () => {
    await page.evaluate((html) => {
      document.getElementById('page').innerHTML = html;
      const nav = document.getElementById('nav');
      nav.innerHTML = ['Overzicht', 'Betalingen', 'Inkomsten', 'Vaste lasten', 'Schulden', 'Instellingen']
        .map((n, i) => `<a href="#x${i}"${n === 'Instellingen' ? ' class="active" aria-current="page"' : ''}>${n}</a>`).join('');
      document.getElementById('crumb').textContent = 'Instellingen';
    }, SHELL_PAGE);
    for (const [mode, theme] of [['dark', 'gold'], ['light', 'sage']]) {
      await setLook({ mode, theme });
      await page.evaluate(() => {
        document.getElementById('desktop-gate').hidden = true;
        document.body.classList.remove('tessaryn-locked');
        window.scrollTo(0, 0);
      });
      await app.screenshot(`appearance-shell-${mode}-${theme}`);
      await page.evaluate(() => {
        document.body.classList.add('tessaryn-locked');
        document.getElementById('desktop-gate').hidden = false;
      });
      await app.screenshot(`appearance-gate-${mode}-${theme}`);
    }
  });
  await t.test('with an account open the settings page holds the panel, which stores each choice', async () => {
    const opened = await page.evaluate(async (password) => {
      await ZantDesktop.createAccount({ name: 'Anna', password, pin: '246810', birthDate: '1990-05-01' });
      await ZantDesktop.ready;
      return { gate: !!document.getElementById('desktop-gate'), canWrite: ZantDesktop.canWrite, warning: Appearance.warning, look: Appearance.get() };
    }, 'Zomer-Fiets-42');
    await pauseOnboarding(page);
    // A new account has no record yet: the defaults apply and nothing is wrong.
    assert.deepEqual(opened, { gate: false, canWrite: true, warning: '', look: { mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' } });

    // The top bar's appearance button leads to the settings page with its panel.
    await page.click('.topbar [data-action="appearance-settings"]');
    await page.waitForFunction(() => document.getElementById('page').dataset.view === 'instellingen'
      && !!document.querySelector('#page .appearance-panel'), { timeout: 5000 });
    const headings = await page.$$eval('#page .panel h2', (els) => els.map((h) => h.textContent));
    const at = headings.indexOf('Weergave & thema');
    assert.equal(headings[at - 1], 'Apparaten & synchronisatie', headings.join(' | '));
    const status = () => page.$eval('#page .appearance-status', (el) => el.textContent);
    const pressed = () => page.$$eval('#page [data-appearance-key][aria-pressed="true"]',
      (els) => els.map((e) => `${e.dataset.appearanceKey}=${e.dataset.appearanceValue}`));
    const stored = () => page.evaluate(async () => {
      await ZantDesktop.flush();
      return JSON.parse(ZantDesktop.storage.getItem(Appearance.key));
    });
    assert.equal(await status(), 'Je stijl wordt direct toegepast en in dit lokale account bewaard.');
    assert.deepEqual(await pressed(), ['mode=dark', 'theme=gold']);

    await page.click('#page .theme-choice[data-theme-option="ocean"]');
    assert.deepEqual(await stored(), { mode: 'dark', theme: 'ocean', density: 'comfortable', textSize: 'normal' });
    assert.deepEqual(await pressed(), ['mode=dark', 'theme=ocean']);
    await page.select('#page #appearance-density', 'compact');
    await page.select('#page #appearance-text-size', 'large');
    assert.deepEqual(await attrs(), { mode: 'dark', theme: 'ocean', density: 'compact', textSize: 'large' });
    assert.deepEqual(await stored(), { mode: 'dark', theme: 'ocean', density: 'compact', textSize: 'large' });
    await page.select('#page #appearance-density', 'comfortable');
    await page.select('#page #appearance-text-size', 'normal');

    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    try {
      await page.click('#page .appearance-choice[data-appearance-value="auto"]');
      assert.equal((await attrs()).mode, 'light');
      assert.equal(await status(), 'Je stijl wordt direct toegepast en in dit lokale account bewaard. Automatisch gebruikt nu de lichte weergave.');
      assert.deepEqual(await stored(), { mode: 'auto', theme: 'ocean', density: 'comfortable', textSize: 'normal' });
      await app.screenshotSizes('appearance-settings-panel',
        () => page.$eval('#page .appearance-panel', (el) => {
          // The panel's heading just below the top bar, which stays in view.
          window.scrollTo(0, 0);
          const top = el.getBoundingClientRect().top - document.querySelector('.topbar').getBoundingClientRect().height - 16;
          window.scrollTo(0, top);
        }));
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      await page.waitForFunction(() => document.documentElement.getAttribute('data-mode') === 'dark', { timeout: 3000 });
      assert.equal(await status(), 'Je stijl wordt direct toegepast en in dit lokale account bewaard. Automatisch gebruikt nu de donkere weergave.');
      assert.equal(await page.$eval('meta[name="color-scheme"]', (m) => m.content), 'dark');
      assert.equal((await stored()).mode, 'auto', 'the record keeps auto, not the mode it resolved to');
    } finally {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    }

    // Already on the settings page, the top bar button only scrolls back up.
    await page.evaluate(() => window.scrollTo(0, 400));
    await page.click('.topbar [data-action="appearance-settings"]');
    await page.waitForFunction(() => window.scrollY === 0, { timeout: 3000 });
    assert.equal(await page.$eval('#page', (el) => el.dataset.view), 'instellingen');

    await page.click('#page [data-appearance-reset]');
    assert.deepEqual(await stored(), { mode: 'dark', theme: 'gold', density: 'comfortable', textSize: 'normal' });
    assert.deepEqual(await page.$$eval('#page select[data-appearance-field]', (els) => els.map((e) => e.value)), ['comfortable', 'normal']);
    assert.equal(await status(), 'Je stijl wordt direct toegepast en in dit lokale account bewaard.');
  });
});
