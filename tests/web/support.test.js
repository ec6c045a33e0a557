'use strict';
// The help centre: normalisation, the entry list, the local search, the link filter, the content itself,
// and the page's filters and link clicks on the page's own scripts.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, scriptedPage } = require('./load.js');

load('engines/support-content.js', 'engines/support.js');
const { TessarynSupport: Support, TessarynSupportContent: Content } = globalThis;

const ARTICLES = {
  beginnen: { 'eerste-start': 'Je eerste administratie inrichten', 'windows-download': 'De juiste Windows-versie installeren',
    'meerdere-accounts': 'Accounts en administraties gescheiden houden', 'windows-gedrag': 'Windows-start, sluiten en weergave aanpassen' },
  plannen: { 'inkomsten-invoeren': 'Inkomsten met de juiste ontvangstdatum', 'vaste-lasten': 'Vaste lasten en wisselende factuurbedragen',
    'leefgeld-buffer': 'Leefgeldpotjes en buffer instellen', 'saldo-potjes': 'Saldo, reserveringen en inkomstenpotjes begrijpen',
    'alle-betalingen': 'Werken met Alle betalingen', deelbetalingen: 'Een rekening in delen betalen',
    'nieuw-betaalplan': 'Een nieuw betaalvoorstel beoordelen en toepassen', betaaldatum: 'Een betaalmoment verplaatsen',
    'planner-scenario': 'Scenario’s vergelijken in Planner Plus', 'uitbreiding-jaarplanner': 'Jaarlasten en reserveringen plannen met de Jaarplanner' },
  schulden: { prioriteiten: 'Prioriteiten in het betaalplan', 'schuld-regeling': 'Een schuld met of zonder regeling toevoegen',
    'extra-aflossen': 'Extra aflossen en een schuld volledig sluiten' },
  bankimport: { 'bankimport-start': 'Een bankbestand veilig importeren', bankformaten: 'Welke bestandsformaten werken?',
    'af-bij': 'Ik mis bijschrijvingen of de bedragen staan verkeerd om', 'dubbele-import': 'Dubbele transacties en overlappende exports',
    'meerdere-rekeningen': 'Meerdere bankrekeningen naast elkaar', 'categorie-potje': 'Categorieën, potjes en meerdere transacties tegelijk',
    grafieken: 'Grafieken en totaaltellingen controleren', 'bank-niet-herkend': 'Mijn bank of export wordt niet direct herkend',
    bankherkenning: 'Inkomsten en vaste lasten uit bankhistorie herkennen', 'rekeningen-synchroniseren': 'Banksynchronisatie in vier duidelijke stappen',
    'banksaldo-startsaldo': 'Vóór synchronisatie je rekeningen en plansaldo kiezen', 'banktoestemming-intrekken': 'Toestemming intrekken met controle op je plan' },
  veiligheid: { 'backup-maken': 'Een versleutelde back-up maken', 'backup-herstellen': 'Een back-up terugzetten of verhuizen naar een andere pc',
    'codes-vergeten': 'Wachtwoord, pincode of back-upwachtwoord vergeten', 'privacy-lokaal': 'Welke gegevens blijven lokaal en wat gaat online?',
    'uitbreiding-documentenkluis': 'Contracten en facturen in de Documentenkluis', 'uitbreiding-begeleider': 'Een gekozen selectie delen met een begeleider' },
  gezin: { 'gezin-inrichten': 'Gezinsleden, gezamenlijke kosten en zakgeld', 'junior-account': 'Een eigen lokaal Junior-account maken',
    'zakgeld-spaarwensen': 'Zakgeld afvinken en spaarwensen bijhouden', 'uitbreiding-twee-ouders': 'Samen één huishoudboekje met twee ouderlogins',
    'uitbreiding-leeftijd-en-profielen': 'Junior, Teen en Jongeren: een profiel dat meegroeit', 'uitbreiding-junior-groei': 'Oefenen en leerdoelen volgen met Junior Groei' },
  problemen: { updates: 'Updates controleren en installeren', 'support-melden': 'Een goede hulpvraag of foutmelding insturen',
    'support-tickets': 'Tickets, privébijlagen en reactiedoelen' },
};
const GUIDES = [['knab', 'Knab'], ['ing', 'ING'], ['abn-amro', 'ABN AMRO'], ['rabobank', 'Rabobank'], ['asn', 'ASN Bank'],
  ['regiobank', 'RegioBank / historische bestanden en ASN'], ['sns', 'SNS / historische bestanden en ASN'], ['bunq', 'bunq'],
  ['triodos', 'Triodos Bank'], ['revolut', 'Revolut'], ['n26', 'N26'], ['van-lanschot-kempen', 'Van Lanschot Kempen'],
  ['handelsbanken', 'Handelsbanken'], ['wise', 'Wise']];

function contentLinks() {
  const links = [];
  for (const a of Content.articles) for (const s of a.sections) for (const l of s.links || []) links.push([a.id, l]);
  for (const g of Content.bankGuides) for (const l of g.sources) links.push([g.id, l]);
  return links;
}

test('normalize', () => {
  const cases = [
    ['Categorieën', 'categorieen'], ['  ÉÉN   Back-up!! ', 'een back up'], ['Vóór synchronisatie', 'voor synchronisatie'],
    ['IJsselmeer', 'ijsselmeer'], ['CAMT.053 / MT940', 'camt 053 mt940'], [null, ''], [undefined, ''], [42, '42'],
    ['Scenario’s', 'scenario s'], ['·—', ''],
  ];
  for (const [input, expected] of cases) assert.equal(Support.normalize(input), expected, String(input));
});

test('entries', async (t) => {
  await t.test('articles then guides; ids outside the pattern and titles that are not texts are left out', () => {
    const content = {
      articles: [{ id: 'goed-1', title: 'Goed', category: 'beginnen' }, { id: 'Hoofdletter', title: 'x' }, { id: '', title: 'x' },
        { id: 'a'.repeat(101), title: 'x' }, { id: 'a'.repeat(100), title: 'Lang' }, { id: 'geen-titel', title: 7 }, null, { id: 'onder_streep', title: 'x' }],
      bankGuides: [{ id: 'bank-x', name: 'Bank X', category: 'iets' }, { id: 'bank-y' }],
    };
    const list = Support.entries(content);
    assert.deepEqual(list.map((e) => [e.id, e.type, e.bankId]), [['goed-1', 'article', ''], ['a'.repeat(100), 'article', ''], ['bank-x', 'bank', 'bank-x']]);
    const guide = list[2];
    assert.equal(guide.title, 'Bank X · bankbestand exporteren');
    assert.equal(guide.category, 'bankexport');
    assert.equal(content.bankGuides[0].category, 'iets', 'the content is not changed');
    assert.ok(list[0].searchText.includes('category beginnen'), 'field names and values are searchable');
    assert.deepEqual(Support.entries(undefined), []);
  });
  await t.test('the real content gives every article and guide', () => {
    const list = Support.entries(Content);
    assert.equal(list.length, Content.articles.length + 14);
  });
});

test('search', async (t) => {
  const titles = (found) => found.map((e) => e.title);
  await t.test('"Knab" puts the Knab guide first, then everything that mentions Knab', () => {
    const found = Support.search(Content, { query: 'Knab' });
    assert.equal(found[0].id, 'knab');
    assert.ok(found.length > 1);
    for (const e of found.slice(1)) {
      assert.ok(!Support.normalize(e.title).includes('knab'));
      assert.ok(e.searchText.includes('knab'));
    }
    assert.deepEqual(titles(found.slice(1)), titles(found.slice(1)).slice().sort(new Intl.Collator('nl').compare));
  });
  await t.test('accents and case do not matter', () => {
    const found = Support.search(Content, { query: 'CATEGORIEEN potjes' });
    assert.equal(found[0].id, 'categorie-potje');
  });
  await t.test('every word must occur; scores add up per word', () => {
    const content = { articles: [
      { id: 'a', title: 'Back-up maken', category: 'veiligheid', summary: 'pc' },
      { id: 'b', title: 'Iets anders', category: 'veiligheid', summary: 'back-up en pc' },
      { id: 'c', title: 'Pc en back-up', category: 'problemen' },
      { id: 'd', title: 'Alleen pc', category: 'veiligheid' },
    ] };
    assert.deepEqual(Support.search(content, { query: 'back-up pc' }).map((e) => e.id), ['c', 'a', 'b']);
    assert.deepEqual(Support.search(content, { query: 'back-up', category: 'veiligheid' }).map((e) => e.id), ['a', 'b']);
    assert.deepEqual(Support.search(content, { query: 'geen-treffer' }), []);
  });
  await t.test('without words the list is alphabetical in Dutch collation', () => {
    const found = Support.search(Content, { query: '  ', category: 'all', bank: 'all' });
    assert.equal(found.length, Content.articles.length + 14);
    assert.deepEqual(titles(found), titles(found).slice().sort(new Intl.Collator('nl').compare));
  });
  await t.test('a bank filter keeps only that guide; a field name matches every article', () => {
    assert.deepEqual(Support.search(Content, { query: '', category: 'all', bank: 'ing' }).map((e) => e.id), ['ing']);
    assert.equal(Support.search(Content, { query: 'paragraphs' }).length, Content.articles.length);
    assert.equal(Support.search(Content, { category: 'bankexport' }).length, 14);
  });
});

test('safeLink', () => {
  const cases = [
    ['https://www.ing.nl/particulier/', 'https://www.ing.nl/particulier/'],
    ['https://ing.nl', 'https://ing.nl/'],
    ['https://mijn.knab.nl/a?b=c#d', 'https://mijn.knab.nl/a?b=c#d'],
    ['https://WWW.Rabobank.NL/x', 'https://www.rabobank.nl/x'],
    ['https://www.ing.nl:443/x', 'https://www.ing.nl/x'],
    ['https://wise.com/help/', 'https://wise.com/help/'],
    ['https://www.handelsbanken.nl/', 'https://www.handelsbanken.nl/'],
    ['mailto:support@tessaryn.nl', 'mailto:support@tessaryn.nl'],
    ['mailto:support@tessaryn.nl?subject=Hallo', null],
    ['mailto:iemand@example.nl', null],
    ['https://notknab.nl/', null],
    ['https://knab.nl.example.com/', null],
    ['https://www.ing.nl:8443/', null],
    ['https://gebruiker@www.ing.nl/', null],
    ['https://:geheim@www.ing.nl/', null],
    ['http://www.ing.nl/', null],
    ['https://192.168.1.1/', null],
    ['javascript:alert(1)', null],
    ['www.ing.nl', null],
    ['https://www.ing.nl/\u00a0', null],
    [' https://www.ing.nl/', null],
    ['https://www.ing.nl/\tx', null],
    ['https://www.ing.nl/\u007f', null],
    ['https://www.ing.nl/' + 'a'.repeat(2048 - 19), 'https://www.ing.nl/' + 'a'.repeat(2048 - 19)],
    ['https://www.ing.nl/' + 'a'.repeat(2048 - 18), null],
    [null, null], [undefined, null], [42, null], [{ toString: () => 'https://ing.nl/' }, null],
  ];
  for (const [raw, expected] of cases) assert.equal(Support.safeLink(raw), expected, String(raw));
});

test('content', async (t) => {
  await t.test('frozen all the way down', () => {
    assert.ok(Object.isFrozen(Content) && Object.isFrozen(Content.articles) && Object.isFrozen(Content.articles[0].sections[0]));
    assert.ok(Object.isFrozen(Content.bankGuides[0].sources[0]));
    assert.equal(Content.verifiedAt, '2026-11-05');
  });
  await t.test('the categories in their order', () => {
    assert.deepEqual(Content.categories.map((c) => [c.id, c.label]), [['beginnen', 'Beginnen & rondleiding'],
      ['plannen', 'Inkomsten & betaalplanning'], ['schulden', 'Schulden & aflossen'], ['bankimport', 'Bankbestanden & transacties'],
      ['bankexport', 'Exporteren per bank'], ['veiligheid', 'Accounts, privacy & back-ups'], ['gezin', 'Gezin & Junior'], ['problemen', 'Problemen oplossen']]);
  });
  await t.test('every named article with its title and category; module articles close the list', () => {
    const byId = new Map(Content.articles.map((a) => [a.id, a]));
    let expected = 0;
    for (const [category, list] of Object.entries(ARTICLES)) {
      for (const [id, title] of Object.entries(list)) {
        expected += 1;
        assert.ok(byId.has(id), id);
        assert.equal(byId.get(id).title, title, id);
        assert.equal(byId.get(id).category, category, id);
      }
    }
    assert.equal(Content.articles.length, expected);
    const firstModule = Content.articles.findIndex((a) => a.id.startsWith('uitbreiding-'));
    assert.ok(Content.articles.slice(firstModule).every((a) => a.id.startsWith('uitbreiding-')));
  });
  await t.test('ids unique, categories exist, every article complete', () => {
    const ids = [...Content.articles.map((a) => a.id), ...Content.bankGuides.map((g) => g.id)];
    assert.equal(new Set(ids).size, ids.length);
    const categories = new Set(Content.categories.map((c) => c.id));
    for (const a of Content.articles) {
      assert.match(a.id, /^[a-z0-9-]{1,100}$/);
      assert.ok(categories.has(a.category), a.id);
      assert.ok(typeof a.summary === 'string' && a.summary && Array.isArray(a.tags) && a.tags.length, a.id);
      assert.ok(a.sections.length >= 1 && a.sections.every((s) => s.heading && s.paragraphs.length >= 1), a.id);
    }
  });
  await t.test('the 14 bank guides', () => {
    assert.deepEqual(Content.bankGuides.map((g) => [g.id, g.name]), GUIDES);
    for (const g of Content.bankGuides) {
      assert.equal(g.category, 'bankexport');
      assert.ok(g.formats.length && g.channels.length && g.summary && g.tips.length, g.id);
      assert.ok(g.steps.length >= 3 && g.steps.length <= 6, g.id);
      assert.ok(g.sources.length >= 1 && g.sources.length <= 2, g.id);
      assert.match(g.verifiedAt, /^\d{4}-\d{2}-\d{2}$/);
    }
  });
  await t.test('every link passes the filter unchanged', () => {
    const links = contentLinks();
    assert.ok(links.length >= 14);
    for (const [id, link] of links) {
      assert.ok(link.title, id);
      assert.equal(Support.safeLink(link.url), link.url, `${id}: ${link.url}`);
    }
  });
});

// ---- the page -------------------------------------------------------------------------------------

function element(id) {
  return {
    id, innerHTML: '', textContent: '', value: '', focused: false,
    classList: { add() {}, remove() {} },
    focus() { this.focused = true; },
  };
}

function supportPage({ openSupportLink } = {}) {
  const elements = new Map(['support-results', 'support-count', 'support-query', 'support-category', 'support-bank', 'toast', 'page']
    .map((id) => [id, element(id)]));
  const document = {
    getElementById: (id) => elements.get(id) || null, querySelector: () => null, querySelectorAll: () => [],
    addEventListener() {}, documentElement: { dataset: {} },
  };
  const opened = [];
  const desktop = { openSupportLink: openSupportLink || (async (url) => { opened.push(url); return null; }) };
  const window = { location: { hash: '' }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop };
  const page = scriptedPage({
    engines: ['finance-engine.js', 'support-content.js', 'support.js'],
    app: ['helpers.js', 'render.js', 'support-page.js'], today: '2026-11-20', document, window, globals: { URL },
  });
  page.run("view = 'ondersteuning'");
  const fire = (type, target) => {
    page.context.__event = { target };
    return page.run(`shellParts().fieldHandlers.${type}.map((h) => h(__event))`).some(Boolean);
  };
  const act = (name, id = '', el = null) => {
    page.context.__el = el;
    return page.run(`shellParts().actions.get(${JSON.stringify(name)})(${JSON.stringify(id)}, __el)`);
  };
  return { ...page, elements, opened, fire, act, filters: () => JSON.parse(page.run('JSON.stringify(supportFilters)')) };
}

test('help page', async (t) => {
  await t.test('the view holds the fixed texts and every entry, and all escaped', () => {
    const p = supportPage();
    const html = p.run('supportView()');
    for (const text of ['Een antwoord op jouw moment', 'Help &amp; Ondersteuning.', 'Persoonlijke ondersteuning', 'Mijn tickets openen',
      'Feedback geven', 'Jouw naslagwerk, gewoon op je pc', `${Content.articles.length + 14}</strong> onderwerpen`,
      '14</strong> bankhandleidingen', 'Lokale zoekfunctie', 'Eerste stappen', 'Bankbestand inladen', 'Back-ups &amp; herstel',
      'Waar wil je hulp bij?', 'Zoeken in alle uitleg', 'Alle onderwerpen', 'Alle banken', 'Alles openen', 'Alles sluiten', 'Filters wissen',
      `${Content.articles.length + 14} onderwerpen gevonden`, 'maxlength="180"',
      'Je volledige administratie wordt niet automatisch meegestuurd. Deel nooit wachtwoorden, pincodes of je back-upwachtwoord.']) {
      assert.ok(html.includes(text), text);
    }
    assert.equal((html.match(/<details class="support-item"/g) || []).length, Content.articles.length + 14);
    assert.ok(!/style=/.test(html));
    assert.ok(html.includes('data-support-url="https://www.tessaryn.nl/mijn-account/tickets"'));
  });
  await t.test('categories: bankexport relabelled and last; other shapes of category', () => {
    const p = supportPage();
    const cats = JSON.parse(p.run('JSON.stringify(supportCategories())'));
    assert.deepEqual(cats.map((c) => c.id), ['beginnen', 'plannen', 'schulden', 'bankimport', 'veiligheid', 'gezin', 'problemen', 'bankexport']);
    assert.equal(cats[7].label, 'Bankbestanden & exporteren');
    p.run(`globalThis.TessarynSupportContent = { categories: ['los', { id: 'a', title: 'Titel A' }, { id: 'b', name: 'Naam B' }, { id: 'c' }, 7],
      articles: [{ id: 'x', title: '<b>Vreemd</b>', category: 'onbekend', summary: '"&"', sections: [{ heading: 'H', paragraphs: ['<img src=x>'],
      links: [{ url: 'http://www.ing.nl/' }, { url: 'https://www.ing.nl/', label: 'Label' }, { url: 'https://www.ing.nl/b' }] }] }], bankGuides: [] }`);
    assert.deepEqual(JSON.parse(p.run('JSON.stringify(supportCategories())')).map((c) => c.label), ['los', 'Titel A', 'Naam B', 'c', 'Bankbestanden & exporteren']);
    const html = p.run('supportArticle(TessarynSupport.entries(TessarynSupportContent)[0])');
    assert.ok(html.includes('Praktische hulp'));
    assert.ok(html.includes('&lt;b&gt;Vreemd&lt;/b&gt;') && html.includes('&lt;img src=x&gt;') && html.includes('&quot;&amp;&quot;'));
    assert.ok(!html.includes('http://www.ing.nl/'), 'a refused link is not shown');
    assert.ok(html.includes('>Label<svg') && html.includes('>Officiële uitleg openen<svg'));
    assert.ok(html.includes('Onderdeel van de lokale Tessaryn-handleiding. Officiële verwijzingen openen in je browser.'), 'no date, no date part');
  });
  await t.test('a guide shows formats, channels, steps, tips, sources and its own date', () => {
    const p = supportPage();
    const html = p.run("supportArticle(TessarynSupport.entries(TessarynSupportContent).find((e) => e.id === 'ing'))");
    assert.ok(html.includes('<span class="support-format">CSV</span>'));
    assert.ok(html.includes('Waar: Mijn ING (website)'));
    assert.ok(html.includes('<ol class="support-steps">') && html.includes('Goed om te weten'));
    assert.ok(html.includes('data-support-url="https://www.ing.nl/particulier/klantenservice"'));
    assert.ok(html.includes('ING · bankbestand exporteren') && html.includes('Exporteren per bank') === false);
    assert.ok(html.includes(' · gecontroleerd op 5 november 2026. Officiële verwijzingen openen in je browser.'));
  });
  await t.test('typing redraws only the results, cut to 180 characters', () => {
    const p = supportPage();
    const query = p.elements.get('support-query');
    query.value = 'knab' + ' '.repeat(200);
    assert.equal(p.fire('input', query), true);
    assert.equal(p.filters().query.length, 180);
    assert.ok(p.elements.get('support-results').innerHTML.startsWith('<details class="support-item" data-support-entry="knab"'));
    assert.match(p.elements.get('support-count').textContent, /^\d+ onderwerpen gevonden$/);
    assert.equal(p.elements.get('page').innerHTML, '', 'the page itself is not redrawn');
    query.value = 'geen-enkel-onderwerp';
    p.fire('input', query);
    assert.equal(p.elements.get('support-count').textContent, '0 onderwerpen gevonden');
    assert.ok(p.elements.get('support-results').innerHTML.includes('Geen passend onderwerp gevonden'));
    assert.ok(p.elements.get('support-results').innerHTML.includes('data-action="support-clear"'));
    p.run("view = 'overzicht'");
    query.value = 'x';
    assert.equal(p.fire('input', query), false, 'other pages are left alone');
  });
  await t.test('choosing a bank switches the category; choosing a category resets the bank', () => {
    const p = supportPage();
    const bank = p.elements.get('support-bank');
    bank.value = 'ing';
    p.fire('change', bank);
    assert.deepEqual(p.filters(), { query: '', category: 'bankexport', bank: 'ing' });
    assert.equal(p.elements.get('support-category').value, 'bankexport');
    assert.equal(p.elements.get('support-count').textContent, '1 onderwerp gevonden');
    const category = p.elements.get('support-category');
    category.value = 'veiligheid';
    p.fire('change', category);
    assert.deepEqual(p.filters(), { query: '', category: 'veiligheid', bank: 'all' });
    assert.equal(bank.value, 'all');
    bank.value = 'all';
    p.fire('change', bank);
    assert.equal(p.filters().category, 'veiligheid', 'all banks leaves the category');
  });
  await t.test('tiles and the clear buttons', () => {
    const p = supportPage();
    p.run("supportFilters.bank = 'ing'");
    p.act('support-tile', 'backup');
    assert.deepEqual(p.filters(), { query: 'back-up', category: 'all', bank: 'all' });
    assert.equal(p.elements.get('support-query').value, 'back-up');
    assert.equal(p.elements.get('support-query').focused, true);
    p.act('support-tile', 'bank');
    assert.deepEqual(p.filters(), { query: '', category: 'bankexport', bank: 'all' });
    p.act('support-tile', 'start');
    assert.equal(p.filters().query, 'beginnen');
    p.act('support-clear');
    assert.deepEqual(p.filters(), { query: '', category: 'all', bank: 'all' });
  });
  await t.test('link clicks: the filter first, then the host; a refusal is a toast', async () => {
    const p = supportPage();
    const link = (url) => ({ getAttribute: (name) => (name === 'data-support-url' ? url : null) });
    await p.act('support-link', '', link('https://www.ing.nl/particulier/klantenservice'));
    assert.deepEqual(p.opened, ['https://www.ing.nl/particulier/klantenservice']);
    await p.act('support-link', '', link('https://evil.example/'));
    assert.equal(p.opened.length, 1);
    assert.equal(p.elements.get('toast').textContent, 'Deze verwijzing is niet beschikbaar.');

    const refusing = supportPage({ openSupportLink: async () => { throw new Error('Open alleen de officiële verwijzingen uit Help & Ondersteuning.'); } });
    await refusing.act('support-link', '', link('https://wise.com/help/'));
    assert.equal(refusing.elements.get('toast').textContent, 'Open alleen de officiële verwijzingen uit Help & Ondersteuning.');
  });
});
