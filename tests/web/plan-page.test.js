'use strict';
// The repayment plan page on a small household: its figures, the first month, the monthly totals,
// and the two public information links, which go through the host and never navigate the page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { scriptedPage } = require('./load.js');

const ENGINES = ['finance-engine.js', 'pot-icons.js', 'store-engine.js'];
const APP = ['helpers.js', 'render.js', 'pipeline.js', 'cash-snapshot.js', 'pages-income-costs.js', 'plan-review.js',
  'plan-page.js', 'plan-presentation.js', 'commit.js', 'router.js'];
const TODAY = '2025-03-15';

function makePage(doc) {
  const toast = { textContent: '', classList: { add() {}, remove() {} } };
  const opened = [];
  const desktop = {
    canWrite: true,
    answer: () => Promise.resolve(null),
    openSupportLink(url) { opened.push(url); return desktop.answer(url); },
  };
  const document = {
    getElementById: (id) => (id === 'toast' ? toast : null), querySelector: () => null, addEventListener() {}, documentElement: { dataset: {} },
  };
  const window = { location: { hash: '#plan' }, addEventListener() {}, scrollTo() {}, ZantDesktop: desktop };
  const { run, context } = scriptedPage({ engines: ENGINES, app: APP, today: TODAY, document, window, globals: { ZantDesktop: desktop } });
  context.__doc = JSON.parse(JSON.stringify(doc(run)));
  run("state = Store.validate(__doc); selectedMonth = '2025-03';");
  return { run, html: () => run("shellParts().pages.get('plan')()"), toast, opened, desktop };
}

// Salary 3.000, rent 900, living money 1.000 and buffer 100: 1.000 a month left for repayments.
function household(settings = {}, debts = null) {
  return (run) => {
    const doc = run('Finance.seed()');
    doc.baselineDate = '2025-01-01';
    Object.assign(doc.settings, { planStart: '2025-03', livingBudget: 100000, buffer: 10000, groceriesWeekly: 15000, groceriesWeekday: 5 }, settings);
    doc.recurring.push({ id: 'sal', kind: 'income', name: 'Salaris', amount: 300000, frequency: 'monthly', day: 25, startDate: '2025-01-01' });
    doc.recurring.push({ id: 'huur', kind: 'expense', name: 'Huur', amount: 90000, frequency: 'monthly', day: 1, startDate: '2025-01-01' });
    doc.debts.push(...(debts || [
      { id: 'cjib', name: 'CJIB', balance: 120000, installment: 20000, day: 15 },
      { id: 'zorg', name: 'Zorgverzekeraar <b>&</b>', balance: 150000, installment: 0, day: 1 },
    ]));
    return doc;
  };
}

const section = (html, cls) => {
  const start = html.indexOf(`<section class="panel ${cls}`);
  assert.ok(start >= 0, `section ${cls} present`);
  return html.slice(start, html.indexOf('</section>', start));
};
const text = (html) => html.replace(/<[^>]+>/g, ' ').replace(/&amp;/g, '&').replace(/\s+/g, ' ');

test('plan page markup', async (t) => {
  await t.test('head, banner, figures, first month, totals and proposal of a complete budget', () => {
    const p = makePage(household());
    const html = p.html();
    const plan = p.run('Finance.plan(state, { startMonth: effectivePlanStart() })');
    assert.equal(plan.payoffMonth, '2025-05');
    const all = text(html);
    assert.match(all, /Een haalbaar aflossingsplan\. Berekend vanaf maart 2025, op basis van je eigen gegevens\./);
    assert.match(section(html, 'plan-order-banner'), /Eerst de basis, dan extra aflossen[\s\S]*data-action="go-budget">Budget aanpassen ↗/);
    const figures = text(html.slice(html.indexOf('plan-figures'), html.indexOf('plan-first-month')));
    assert.match(figures, /Beginstand van het plan € 2\.700,00/);
    assert.match(figures, /Termijnen nog gepland € 200,00/);
    assert.match(figures, /Vervroegd en extra aflossen € 800,00 Inclusief naar voren gehaalde termijnen/);
    assert.match(figures, /Verwacht klaar mei 2025 3 maanden · onder onderstaande aannames/);
    const first = text(section(html, 'plan-first-month'));
    assert.match(first, /Zo is de eerste maand opgebouwd maart 2025/);
    assert.match(first, /Verwacht inkomen € 3\.000,00 Vaste lasten \+ losse rekeningen € 900,00 Leefgeld € 1\.000,00 Buffer € 100,00/);
    assert.match(first, /iedere vrijdag in, met € 150,00 per week/);
    const totals = section(html, 'plan-totals');
    assert.equal((totals.match(/data-plan-total=/g) || []).length, 3);
    const march = text(totals.slice(totals.indexOf('data-plan-total="2025-03"'), totals.indexOf('data-plan-total="2025-04"')));
    // Terms 200 + registered 0, extra 800, total 1.000, remaining 1.700.
    assert.match(march, /> maart 2025 Verdeling bekijken CJIB: € 200,00 .* € 200,00 € 800,00 € 1\.000,00 € 1\.700,00 <tr $/);
    // The unarranged debt's extra is a proposal still to agree; its name is escaped.
    assert.match(totals, /Zorgverzekeraar &lt;b&gt;&amp;&lt;\/b&gt;: €\s[\d.,]+ \(waarvan €\s[\d.,]+ extra\) · voorstel, nog afspreken/);
    assert.ok(!totals.includes('plan-finish'), 'no finish explanation with a payoff month');
    const proposal = section(html, 'plan-proposal');
    assert.match(text(proposal), /Dit blijft een voorstel Bedragen zijn een planning/);
    assert.match(text(proposal), /Iedere maand blijft € 100,00 buffer apart/);
    assert.match(proposal, /data-action="plan-info-link" data-id="rijksoverheid">Rijksoverheid<\/button> en /);
    assert.match(proposal, /data-action="plan-info-link" data-id="wijzeringeldzaken">Wijzer in geldzaken<\/button>\./);
    // Nothing on the page navigates by itself or carries an inline style.
    assert.ok(!/\shref=/.test(proposal), 'the information links carry no address');
    assert.ok(!/\sstyle=/.test(html), 'no style attributes');
    assert.ok(!/<a\s[^>]*target=/.test(html), 'no new-window anchors');
  });

  await t.test('an incomplete budget asks for it and cannot name a finish month', () => {
    const p = makePage(household({ livingBudget: null, buffer: null }));
    const html = p.html();
    const all = text(html);
    assert.ok(all.includes('Vul eerst het leefgeld en de buffer in bij Leefgeld & buffer. Zonder compleet budget stellen we geen extra aflossingen voor.'));
    assert.match(all, /Vervroegd en extra aflossen Vul budget in/);
    assert.match(all, /Verwacht klaar Nog onbekend Extra aflossen vraagt een compleet budget\./);
    assert.match(text(section(html, 'plan-first-month')), /Leefgeld Invullen Buffer Invullen/);
    assert.ok(!text(section(html, 'plan-proposal')).includes('buffer apart'), 'no buffer remark without a buffer');
    assert.match(section(html, 'plan-totals'), /class="note plan-finish">Extra aflossen vraagt een compleet budget\./);
  });

  await t.test('another extra order, an assumed buffer and a month short of room', () => {
    const p = makePage(household({ extraDebtPriority: 'smallestFirst', bufferAssumed: true, livingBudget: 220000 }));
    const all = text(p.html());
    assert.match(all, /Voorstel extra aflossen € 0,00 Eerste maand · geen automatische betaling/);
    assert.match(all, /Buffer \(voorstel\) € 100,00/);
    assert.ok(all.includes('In deze planning is er een maand met onvoldoende ruimte voor alle bestaande verplichtingen.'));
    assert.match(all, /Tekort: € [\d.,]+/);
  });

  await t.test('the totals stop after 60 months', () => {
    const p = makePage(household({ livingBudget: 210000 }, [{ id: 'lang', name: 'Lening', balance: 1000000, installment: 10000, day: 5 }]));
    const plan = p.run('Finance.plan(state)');
    assert.ok(plan.schedule.length > 60);
    assert.equal((section(p.html(), 'plan-totals').match(/data-plan-total=/g) || []).length, 60);
  });

  await t.test('a pending plan review shows the review page instead', () => {
    const p = makePage(household());
    p.run("state.settings.paymentPlanReview = { pending: true }");
    const html = p.html();
    assert.ok(!html.includes('plan-order-banner'));
  });
});

test('plan information links open through the host', async (t) => {
  const click = (p, key) => p.run(`shellAction('plan-info-link', ${JSON.stringify(key)}, null, { preventDefault() { globalThis.__prevented = true; } })`);

  await t.test('each opens its fixed address and stays quiet when the host accepts', async () => {
    const p = makePage(household());
    await click(p, 'rijksoverheid');
    await click(p, 'wijzeringeldzaken');
    assert.deepEqual(p.opened, ['https://www.rijksoverheid.nl/onderwerpen/schulden', 'https://www.wijzeringeldzaken.nl/']);
    assert.equal(p.toast.textContent, '');
    assert.equal(p.run('globalThis.__prevented'), true);
    assert.equal(p.run('window.location.hash'), '#plan');
  });

  await t.test('a refusal by the host is shown as its own sentence', async () => {
    const p = makePage(household());
    const sentence = 'Open alleen de officiële verwijzingen uit Help & Ondersteuning.';
    p.desktop.answer = () => Promise.reject(new Error(sentence));
    await click(p, 'rijksoverheid');
    assert.equal(p.toast.textContent, sentence);
    assert.equal(p.run('window.location.hash'), '#plan');
  });

  await t.test('an unknown key opens nothing', async () => {
    const p = makePage(household());
    for (const key of ['__proto__', 'constructor', 'https://example.org/', '']) await click(p, key);
    assert.deepEqual(p.opened, []);
  });
});
