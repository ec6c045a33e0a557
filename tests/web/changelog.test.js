'use strict';
// The release history and its page: the data's shape, search and version filter, the count, and
// that typing redraws only the list and the count.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'changelog.js'];
const APP = ['helpers.js', 'render.js', 'router.js', 'changelog.js'];

function element(id) {
  const attrs = new Map();
  return {
    id, innerHTML: '', textContent: '', value: '', hidden: false, focused: false,
    setAttribute: (k, v) => attrs.set(k, String(v)), getAttribute: (k) => (attrs.has(k) ? attrs.get(k) : null),
    focus() { this.focused = true; },
  };
}

function makePage() {
  const elements = new Map(['page', 'changelog-list', 'changelog-count', 'changelog-search', 'f-changelog-version']
    .map((id) => [id, element(id)]));
  const document = { getElementById: (id) => elements.get(id) || null, querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} } };
  const page = scriptedPage({ engines: ENGINES, app: APP, today: '2026-12-12', document });
  page.elements = elements;
  page.versions = (search, version = 'all') => {
    page.set('__search', search);
    page.set('__version', version);
    return JSON.parse(page.run('JSON.stringify(matchingCustomerReleases(__search, __version).map((r) => r.version))'));
  };
  // What the shell does with a typed or chosen value: hand the event to every field handler.
  page.fire = (type, id, value) => {
    const target = elements.get(id);
    target.value = value;
    page.set('__event', { target });
    page.run(`for (const h of shellParts().fieldHandlers.${type}) h(__event)`);
  };
  return page;
}

test('the release list', () => {
  const page = makePage();
  const list = page.run('TessarynChangelog');
  assert.equal(list.length, 31);
  assert.deepEqual([list[0].version, list[0].date, list[0].title], ['0.7.15', '2026-12-10', 'Tessaryn op Windows en Android']);
  assert.deepEqual([list[30].version, list[30].date, list[30].title], ['0.2.0', '2026-10-31', 'De eerste Tessaryn-uitgave']);
  assert.equal(list.find((r) => r.version === '0.7.4').title, 'Leefgeld meenemen vóór extra aflossingen');
  const kinds = new Set(['Nieuw', 'Toegevoegd', 'Verbeterd', 'Hersteld', 'Gewijzigd', 'Verduidelijkt', 'Onderhoud']);
  const versions = new Set();
  for (const r of list) {
    assert.match(r.version, /^\d+\.\d+\.\d+$/, r.version);
    assert.match(r.date, /^\d{4}-\d{2}-\d{2}$/, r.version);
    assert.ok(r.changes.length >= 2 && r.changes.length <= 5, `${r.version} has ${r.changes.length} changes`);
    for (const [kind, text] of r.changes) {
      assert.ok(kinds.has(kind), `${r.version}: kind ${kind}`);
      assert.ok(text.length > 10, `${r.version}: empty change text`);
    }
    assert.ok(!versions.has(r.version), `${r.version} twice`);
    versions.add(r.version);
  }
  // Newest first, by date.
  for (let i = 1; i < list.length; i += 1) assert.ok(list[i - 1].date >= list[i].date, `${list[i - 1].version} before ${list[i].version}`);
  // Frozen all the way down: a page script cannot rewrite history.
  assert.ok(page.run('Object.isFrozen(TessarynChangelog) && TessarynChangelog.every((r) => Object.isFrozen(r) && Object.isFrozen(r.changes) && r.changes.every(Object.isFrozen))'));
});

test('search and version filter', () => {
  const page = makePage();
  const all = JSON.parse(page.run('JSON.stringify(TessarynChangelog.map((r) => r.version))'));
  const cases = [
    ['empty search shows all', '', 'all', all],
    ['white space only shows all', '   \t ', 'all', all],
    ['a word in a title and change text', 'bankimport', 'all', ['0.3.5']],
    ['capitals are folded', 'BANKIMPORT', 'all', ['0.3.5']],
    ['an accented letter is not folded', 'bánkimport', 'all', []],
    ['every word must occur', 'schuld  pauze', 'all', ['0.7.7']],
    ['one missing word excludes', 'bankimport pauze', 'all', []],
    ['words anywhere in the release', 'Nieuw back-up', 'all', ['0.3.6']],
    ['the version itself is searched', '0.7.1', 'all', ['0.7.15', '0.7.12', '0.7.11', '0.7.10', '0.7.1']],
    ['the kind is searched', 'onderhoud', 'all', ['0.7.7', '0.5.1', '0.3.3', '0.3.1']],
    ['a version alone', '', '0.6.0', ['0.6.0']],
    ['a version and a word it holds', 'gezin', '0.6.0', ['0.6.0']],
    ['a version and a word it lacks', 'bankimport', '0.6.0', []],
  ];
  for (const [name, search, version, expected] of cases) assert.deepEqual(page.versions(search, version), expected, name);
});

test('count and release markup', () => {
  const page = makePage();
  assert.equal(page.run('customerReleaseCount(1)'), '1 versie gevonden');
  assert.equal(page.run('customerReleaseCount(0)'), '0 versies gevonden');
  assert.equal(page.run('customerReleaseCount(31)'), '31 versies gevonden');

  const html = page.run('customerChangelogResults()');
  assert.equal((html.match(/<details /g) || []).length, 31);
  assert.equal((html.match(/<details class="release" open>/g) || []).length, 1, 'only the first match is open');
  assert.ok(html.startsWith('<details class="release" open><summary>'), 'the newest is the open one');
  assert.equal((html.match(/Geïnstalleerd/g) || []).length, 1);
  assert.match(html, /<span class="release-version">0\.7\.15<\/span>.*?Geïnstalleerd/);
  assert.match(html, /<time class="release-date" datetime="2026-12-10">10 december 2026<\/time>/);
  assert.match(html, /release-kind kind-new">Nieuw</);
  assert.match(html, /release-kind kind-fix">Hersteld</);
  for (const kind of ['Toegevoegd', 'Verbeterd', 'Gewijzigd', 'Verduidelijkt', 'Onderhoud']) {
    assert.match(html, new RegExp(`release-kind kind-improved">${kind}<`), kind);
  }
  // A filtered list opens its own first match.
  const filtered = page.run("customerChangelogResults(matchingCustomerReleases('onderhoud', 'all'))");
  assert.ok(filtered.startsWith('<details class="release" open><summary><span class="release-mark" aria-hidden="true"></span><span class="release-version">0.7.7<'));
  assert.ok(!filtered.includes('Geïnstalleerd'));
});

test('the view', () => {
  const page = makePage();
  const html = page.run('customerChangelogView()');
  for (const text of ['Tessaryn blijft in beweging', 'Changelog.', 'Wat is er nieuw, verbeterd of hersteld? Je vindt het per versie terug.',
    'JOUW TESSARYN', 'Elke update een stap verder.', '0.7.15', 'Updates controleren', 'Zoeken in de changelog',
    'placeholder="Zoek bijvoorbeeld bankimport, back-up of accounts…"', '>Versie<', '<option value="all" selected>Alle versies</option>',
    '<option value="0.2.0">0.2.0</option>', '31 versies gevonden', 'role="status"',
    'Een vraag over een verandering? De handleidingen helpen je op weg.', 'Help &amp; Ondersteuning']) {
    assert.ok(html.includes(text), `missing ${text}`);
  }
  assert.match(html, /data-action="go-instellingen">Updates controleren/);
  assert.match(html, /data-action="go-ondersteuning"/);
  assert.ok(page.run("shellParts().pages.get('changelog') === customerChangelogView"));
  // A search text is written back into the field escaped.
  page.run(`changelogSearch = '"><b>x'`);
  assert.ok(page.run('customerChangelogView()').includes('value="&quot;&gt;&lt;b&gt;x"'));
});

test('typing, choosing and resetting redraw only the list and the count', () => {
  const page = makePage();
  const el = (id) => page.elements.get(id);
  el('page').innerHTML = 'PAGE';

  page.fire('input', 'changelog-search', 'Bankimport');
  assert.equal(page.run('changelogSearch'), 'Bankimport');
  assert.equal(el('changelog-count').textContent, '1 versie gevonden');
  assert.match(el('changelog-list').innerHTML, /0\.3\.5/);
  assert.equal(el('page').innerHTML, 'PAGE', 'the page itself is not rebuilt');

  // A version that does not hold the word: the empty state.
  page.fire('change', 'f-changelog-version', '0.6.0');
  assert.equal(page.run('changelogVersion'), '0.6.0');
  assert.equal(el('changelog-count').textContent, '0 versies gevonden');
  assert.match(el('changelog-list').innerHTML, /Geen versies gevonden.*Probeer een ander woord of kies alle versies\..*data-action="changelog-reset">Filters wissen/);

  // The reset clears both filters and the fields, shows everything with the newest open and focuses the search.
  page.run("shellParts().actions.get('changelog-reset')()");
  assert.equal(page.run('changelogSearch'), '');
  assert.equal(page.run('changelogVersion'), 'all');
  assert.equal(el('changelog-search').value, '');
  assert.equal(el('f-changelog-version').value, 'all');
  assert.equal(el('changelog-count').textContent, '31 versies gevonden');
  assert.ok(el('changelog-list').innerHTML.startsWith('<details class="release" open><summary><span class="release-mark" aria-hidden="true"></span><span class="release-version">0.7.15<'));
  assert.ok(el('changelog-search').focused);
  assert.equal(el('page').innerHTML, 'PAGE');
});

test('field limits', () => {
  const page = makePage();
  page.fire('input', 'changelog-search', 'a'.repeat(200));
  assert.equal(page.run('changelogSearch.length'), 160);
  // A value that is no version of the list (a tampered option) falls back to all versions.
  page.fire('change', 'f-changelog-version', '9.9.9');
  assert.equal(page.run('changelogVersion'), 'all');
  // Other fields are left to their own handlers.
  page.elements.set('other', element('other'));
  page.fire('input', 'other', 'x');
  assert.equal(page.run('changelogSearch.length'), 160);
});
