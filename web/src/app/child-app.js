// The child's own screen: pocket money, savings wishes, the family's goals, practice budget and questions.
// It stands on its own (own escaping and money helpers) because a child session never starts the
// household application; it talks to the host only through the bridge object it is given.
(function () {
  'use strict';

  const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  const escText = (value) => (value === null || value === undefined ? '' : String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]));
  const euro = new Intl.NumberFormat('nl-NL', { style: 'currency', currency: 'EUR' });
  const euros = (cents) => { const n = Number(cents); return euro.format((Number.isFinite(n) ? n : 0) / 100); };
  const MAX_CENTS = 100000000;
  const APP_ID = 'tessaryn-child-app';

  const TEXT = Object.freeze({
    badPreview: 'Kies een geldige voorbeeldweergave.',
    saved: 'Lokaal bewaard.',
    readOnly: 'Je toegang is alleen te bekijken. Je gegevens blijven bewaard.',
    needsAge: 'Vraag je ouder om je geboortedatum bij Gezin in te vullen. Je bestaande toegang blijft behouden.',
    badAmount: 'Vul een geldig bedrag in.',
    noDate: 'Nog niet afgesproken',
    removeWish: 'Deze spaarwens verwijderen?',
  });

  const THEMES = [['cosmos', 'Ruimte'], ['forest', 'Natuur'], ['ocean', 'Oceaan']];
  const PREVIEW_BANDS = ['junior', 'teen', 'youth', 'young-adult'];

  const experiences = Object.freeze({
    unknown: Object.freeze({ label: 'Junior', symbol: '⭐', eyebrow: 'JOUW EIGEN GELDAVONTUUR', intro: 'Je ouder kan je leeftijd nog aanvullen. Je spaarwensen blijven gewoon bestaan.', tip: 'Maak een spaardoel voor iets waar je blij van wordt.' }),
    junior: Object.freeze({ label: 'Junior', symbol: '🚀', eyebrow: 'GROTE DROMEN, KLEINE STAPJES', intro: 'Sparen, wensen en spelenderwijs leren over geld.', tip: 'Verdeel je zakgeld: een deel voor nu en een deel voor later.' }),
    teen: Object.freeze({ label: 'Teen', symbol: '🎯', eyebrow: 'JOUW GELD, JOUW KEUZES', intro: 'Ontdek wat je ontvangt, wat je uitgeeft en hoe je jouw doelen bereikt.', tip: 'Een uitgave voelt klein, maar tel meerdere kleine uitgaven eens bij elkaar op.' }),
    youth: Object.freeze({ label: 'Jongeren', symbol: '⚡', eyebrow: 'VOORBEREID OP ZELFSTANDIGHEID', intro: 'Oefen met je eigen budget en bereid je voor op grotere geldkeuzes.', tip: 'Bij een bijbaan telt wat je netto overhoudt. Zet een deel apart voor je toekomst.' }),
    'young-adult': Object.freeze({ label: 'Jongvolwassen', symbol: '✦', eyebrow: 'EEN VOLGENDE STAP', intro: 'Je eigen geldomgeving blijft afgeschermd.', tip: 'Kijk voor je eerste eigen administratie naar vaste kosten, verzekeringen en een haalbare buffer.' }),
  });

  // ---- dates ----------------------------------------------------------------------------------
  const pad = (n) => String(n).padStart(2, '0');
  const dayText = (d) => d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  const validDay = (text) => typeof text === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(text);
  const noonOf = (text) => new Date(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10), 12);
  const dayLabel = new Intl.DateTimeFormat('nl-NL', { day: 'numeric', month: 'long', year: 'numeric' });
  const dateLabel = (text) => (validDay(text) ? dayLabel.format(noonOf(text)) : TEXT.noDate);

  function nextAllowance(source, today) {
    if (!source || !validDay(source.startDate)) return null;
    let base;
    if (validDay(today)) base = noonOf(today);
    else {
      const now = today instanceof Date ? today : new Date();
      base = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 12);
    }
    const start = noonOf(source.startDate);
    for (let i = 0; i < 370; i += 1) {
      const day = new Date(base.getFullYear(), base.getMonth(), base.getDate() + i, 12);
      if (day < start) continue;
      const text = dayText(day);
      if (validDay(source.endDate) && text > source.endDate) continue;
      if (source.frequency === 'weekly' && day.getDay() === source.weekday) return text;
      if (source.frequency === 'monthly') {
        const last = new Date(day.getFullYear(), day.getMonth() + 1, 0, 12).getDate();
        if (day.getDate() === Math.min(Number(source.day), last)) return text;
      }
    }
    return null;
  }

  // "12,50" is 1250 cents; "1.234,50" is no number.
  function parseCents(text) {
    const value = Number(String(text == null ? '' : text).trim().replace(',', '.'));
    if (String(text == null ? '' : text).trim() === '' || !Number.isFinite(value)) return NaN;
    return Math.round(value * 100);
  }
  const inRange = (cents, min) => Number.isSafeInteger(cents) && cents >= min && cents <= MAX_CENTS;
  const euroField = (cents) => (Number(cents || 0) / 100).toFixed(2).replace('.', ',');

  // ---- the mounted application ------------------------------------------------------------------
  let app = null;

  const list = (value) => (Array.isArray(value) ? value : []);
  const journalOf = () => (app.data && app.data.journal && typeof app.data.journal === 'object' ? app.data.journal : { theme: 'cosmos', goals: [] });
  const profileOf = () => (app.data && app.data.profile && typeof app.data.profile === 'object' ? app.data.profile : {});
  const bandOf = (profile) => (Object.prototype.hasOwnProperty.call(experiences, profile.ageBand) ? profile.ageBand : 'unknown');
  const writable = () => !!(app.data && app.data.canWrite === true);
  const copyJournal = () => JSON.parse(JSON.stringify(journalOf()));

  function goalCard(goal, editable) {
    const target = Number(goal.target) || 0;
    const saved = Number(goal.saved) || 0;
    const share = target > 0 ? saved / target * 100 : 0;
    const shown = Math.max(0, Math.min(100, Math.round(share)));
    const left = Math.max(0, target - saved);
    const button = editable
      ? `<button type="button" class="child-btn" data-child-goal="${escText(goal.id)}"${writable() ? '' : ' disabled'}>Spaarstand aanpassen</button>` : '';
    return `<article class="child-card"><div class="child-card-head"><span class="child-trophy" aria-hidden="true">${share >= 100 ? '🏆' : '⭐'}</span>`
      + `<strong>${escText(goal.name)}</strong></div>`
      + `<p>${escText(euros(saved))} <small>van ${escText(euros(target))}</small></p>`
      + `<div class="child-progress" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${shown}" aria-label="${escText(goal.name + ' ' + shown + ' procent')}">`
      + `<span data-child-share="${shown}"></span></div>`
      + `<small>${escText(euros(left) + ' te gaan')}</small>${button}</article>`;
  }

  function budgetSection(journal, today) {
    const budget = list(journal.budget);
    const sum = (kind) => budget.reduce((total, b) => total + (b && b.kind === kind ? Number(b.amount) || 0 : 0), 0);
    const income = sum('income');
    const expense = sum('expense');
    const off = writable() ? '' : ' disabled';
    const rows = budget.slice(-30).reverse().map((b) => `<li><span>${escText(dateLabel(b.date))} · ${escText(b.label)}</span>`
      + `<strong>${b.kind === 'income' ? '+' : '−'}${escText(euros(b.amount))}</strong>`
      + `<button type="button" class="child-icon-btn" data-child-budget-delete="${escText(b.id)}" aria-label="Boeking verwijderen"${off}>×</button></li>`).join('');
    return '<section class="child-panel child-budget"><h2>Mijn oefenbudget</h2>'
      + '<p>Noteer uitsluitend je eigen inkomsten en uitgaven. Dit is je eigen oefenoverzicht; het boekt geen betalingen in de administratie van je ouders.</p>'
      + `<p class="child-balance">${escText(euros(income - expense))}</p>`
      + `<p><span>Ontvangen ${escText(euros(income))}</span> · <span>Uitgegeven ${escText(euros(expense))}</span></p>`
      + '<form id="child-budget-form" class="child-form" novalidate>'
      + '<label>Wat was het?<input name="label" required maxlength="80" placeholder="Bijvoorbeeld bijbaan of lunch"></label>'
      + '<label>Bedrag (€)<input name="amount" inputmode="decimal" required></label>'
      + '<label>Soort<select name="kind"><option value="expense">Uitgave</option><option value="income">Inkomst</option></select></label>'
      + `<label>Datum<input name="date" type="date" value="${escText(today)}" max="${escText(today)}" required></label>`
      + `<button type="submit" class="child-btn primary"${off}>Toevoegen</button></form>`
      + `<ul class="child-list">${rows}</ul></section>`;
  }

  function lessonSection(profile, journal) {
    const engine = globalThis.PremiumFinance;
    if (!engine || typeof engine.lessons !== 'function') return '';
    const growth = profile.growthSettings && typeof profile.growthSettings === 'object' ? profile.growthSettings : {};
    const weekly = Number(growth.weeklyTarget) || 2;
    const disabled = list(growth.disabledLessons);
    const answers = list(journal.lessons);
    const off = writable() ? '' : ' disabled';
    const goals = list(growth.goals).map((g) => `<li><strong>${escText(g.name)}</strong> · `
      + `${escText(g.completed ? 'Samen afgerond!' : 'Samen bespreken op ' + dateLabel(g.targetDate))}</li>`).join('');
    let lessons = [];
    try { lessons = list(engine.lessons(profile.ageBand)); } catch (_) { lessons = []; }
    const cards = lessons.filter((l) => l && disabled.indexOf(l.id) < 0).map((lesson) => {
      const answer = answers.find((a) => a && a.id === lesson.id);
      const choices = list(lesson.choices).map((choice, index) => `<button type="button" class="child-choice" data-child-lesson="${escText(lesson.id)}" data-choice="${index}"`
        + ` aria-pressed="${answer && answer.choice === index ? 'true' : 'false'}"${off}>${escText(choice)}</button>`).join('');
      const feedback = answer
        ? `<p class="child-feedback">${escText((answer.choice === lesson.answerIndex ? 'Goed gedaan! ' : 'Je kunt het opnieuw proberen. ') + (lesson.explanation || ''))}</p>` : '';
      return `<article class="child-card child-lesson"><strong>${escText(lesson.title)}</strong><p>${escText(lesson.question)}</p>`
        + `<div class="child-choices">${choices}</div>${feedback}</article>`;
    }).join('');
    return '<section class="child-panel child-lessons"><h2>Junior Groei · oefenen met geld</h2>'
      + `<p>${escText('Weekdoel: ' + weekly + ' oefeningen. ')}Oefenvragen op jouw leeftijd. Je antwoorden blijven op deze computer; je ouder kan je voortgang bekijken.</p>`
      + (goals ? `<ul class="child-list">${goals}</ul>` : '') + `<div class="child-grid">${cards}</div></section>`;
  }

  function frequencyText(allowance) {
    if (allowance && allowance.frequency === 'weekly') return 'Iedere week';
    if (allowance && allowance.frequency === 'monthly') return 'Iedere maand';
    return 'Stel samen met je ouder een afspraak in';
  }

  function markup(message) {
    const profile = profileOf();
    const journal = journalOf();
    const band = bandOf(profile);
    const x = experiences[band];
    const today = dayText(new Date());
    const account = app.desktop && app.desktop.account;
    const name = profile.name || (account && account.name) || 'daar';
    const off = writable() ? '' : ' disabled';
    const wishes = list(journal.goals);
    const family = list(profile.goals);
    const allowance = profile.allowance && typeof profile.allowance === 'object' ? profile.allowance : null;
    const features = profile.features && typeof profile.features === 'object' ? profile.features : {};
    const theme = THEMES.some(([key]) => key === journal.theme) ? journal.theme : 'cosmos';
    const received = list(profile.received).slice(0, 10).map((r) => `<li><span>${escText(dateLabel(r.date))}</span><strong>+${escText(euros(r.amount))}</strong></li>`).join('');
    let out = `<header class="child-head"><span class="child-symbol" aria-hidden="true">${escText(x.symbol)}</span>`
      + `<strong class="child-brand">Tessaryn <span>${escText(x.label)}</span></strong><div class="child-actions">`
      + '<button type="button" class="child-btn" id="child-refresh">↻ Vernieuwen</button>'
      + `<button type="button" class="child-btn" id="child-lock">${app.preview ? 'Voorbeeld sluiten' : '🔒 Vergrendelen'}</button></div></header>`
      + `<main class="child-main"><section class="child-hero"><p class="child-eyebrow">${escText(x.eyebrow)}</p>`
      + `<h1>${escText('Hoi ' + name + '!')}</h1><p>${escText(x.intro)}</p><p class="child-tip">${escText('💡 ' + x.tip)}</p></section>`;
    if (message) out += `<p class="child-status" role="status">${escText(message)}</p>`;
    if (!writable()) out += `<p class="child-note">${escText((app.data && app.data.message) || TEXT.readOnly)}</p>`;
    if (profile.needsAge === true) out += `<p class="child-note">${escText(TEXT.needsAge)}</p>`;
    if (band === 'young-adult') {
      out += '<section class="child-panel"><h2>Een eigen volledige administratie?</h2><p>Bespreek met je ouder of je een afzonderlijk volwassenenaccount wilt maken.</p></section>';
    }
    out += '<section class="child-tiles">'
      + `<article class="child-tile"><span>Jouw zakgeld</span><strong>${escText(euros(allowance ? allowance.amount : 0))}</strong><small>${escText(frequencyText(allowance))}</small></article>`
      + `<article class="child-tile"><span>Volgende afspraak</span><strong>${escText(dateLabel(nextAllowance(allowance)))}</strong><small>Je ouder registreert wanneer dit is betaald.</small></article>`
      + `<article class="child-tile"><span>Jouw spaardoelen</span><strong>${wishes.length + family.length}</strong><small>Stap voor stap dichter bij je doel.</small></article></section>`;
    out += '<section class="child-panel"><div class="child-panel-head"><div><h2>Mijn spaarwensen</h2><p>Bewaar jouw wensen en je eigen spaarstand.</p></div>'
      + `<button type="button" class="child-btn primary" id="child-add-goal"${off}>＋ Nieuwe spaarwens</button></div>`
      + (wishes.length ? `<div class="child-grid">${wishes.map((w) => goalCard(w, true)).join('')}</div>` : '<p class="child-empty">Maak je eerste spaarwens.</p>')
      + '</section>';
    if (family.length) out += `<section class="child-panel"><h2>Samen met je ouder</h2><div class="child-grid">${family.map((g) => goalCard(g, false)).join('')}</div></section>`;
    if (features.budget === true) out += budgetSection(journal, today);
    if (features.lessons === true) out += lessonSection(profile, journal);
    out += '<section class="child-panel"><h2>Ontvangen zakgeld</h2>'
      + (received ? `<ul class="child-list">${received}</ul>` : '<p class="child-empty">Je ouder heeft nog geen zakgeld als betaald geregistreerd.</p>') + '</section>';
    out += '<section class="child-panel"><h2>Jouw stijl</h2><div class="child-themes">'
      + THEMES.map(([key, label]) => `<button type="button" class="child-btn" data-child-theme="${key}" aria-pressed="${key === theme ? 'true' : 'false'}"${off}>${label}</button>`).join('')
      + '</div><p>🔐 Alleen je eigen gegevens op deze pc. Je ouder kan je spaarwensen, oefenboekingen en voortgang bekijken.</p></section></main>';
    out += `<footer class="child-foot">${escText('Tessaryn ' + x.label + ' · Lokaal groeien met geld')}</footer>`;
    out += '<dialog id="child-goal-dialog" class="child-dialog"><form id="child-goal-form" class="child-form" novalidate>'
      + '<h2 id="child-goal-heading">Spaarwens</h2><input type="hidden" name="id">'
      + '<label>Waar spaar je voor?<input name="name" required maxlength="80"></label>'
      + '<label>Doelbedrag (€)<input name="target" inputmode="decimal" required></label>'
      + '<label>Gespaard (€)<input name="saved" inputmode="decimal"></label>'
      + '<p id="child-goal-error" class="child-error" role="alert"></p><div class="child-actions">'
      + `<button type="button" class="child-btn danger" id="child-goal-delete"${off}>Verwijderen</button>`
      + '<button type="button" class="child-btn" id="child-goal-cancel">Terug</button>'
      + `<button type="submit" class="child-btn primary"${off}>Bewaren</button></div></form></dialog>`;
    return out;
  }

  function paintProgress(el) {
    if (!el.querySelectorAll) return;
    for (const bar of el.querySelectorAll('[data-child-share]')) bar.style.width = bar.getAttribute('data-child-share') + '%';
  }

  function render(message) {
    if (!app) return;
    const profile = profileOf();
    const theme = THEMES.some(([key]) => key === journalOf().theme) ? journalOf().theme : 'cosmos';
    const dialog = app.el.querySelector ? app.el.querySelector('#child-goal-dialog') : null;
    if (dialog && dialog.open && typeof dialog.close === 'function') dialog.close();
    app.el.setAttribute('data-theme', theme);
    app.el.setAttribute('data-age-band', typeof profile.ageBand === 'string' && profile.ageBand ? profile.ageBand : 'unknown');
    app.el.innerHTML = markup(message || '');
    paintProgress(app.el);
  }

  // Every change is a whole new journal; the screen only follows the host's answer.
  function change(journal) {
    if (!app || app.busy || !writable()) return;
    const current = app;
    current.busy = true;
    return Promise.resolve().then(() => current.desktop.childJournalUpdate(journal)).then((answer) => {
      current.busy = false;
      current.data = answer;
      if (app === current) render(TEXT.saved);
    }, (error) => {
      current.busy = false;
      if (app === current) render(error && error.message ? error.message : String(error));
    });
  }

  function refresh() {
    if (!app || app.busy) return;
    const current = app;
    current.busy = true;
    current.lastDay = dayText(new Date());
    return Promise.resolve().then(() => current.desktop.childProfile()).then((answer) => {
      current.busy = false;
      current.data = answer;
      if (app === current) render('');
    }, (error) => {
      current.busy = false;
      if (app === current) render(error && error.message ? error.message : String(error));
    });
  }

  const inputOf = (form, name) => (form.elements ? form.elements[name] : null);
  const valueOf = (form, name) => { const input = inputOf(form, name); return input && input.value !== undefined ? String(input.value) : ''; };
  function setValue(form, name, value) { const input = inputOf(form, name); if (input) input.value = value; }

  function openWish(id) {
    const dialog = app.el.querySelector('#child-goal-dialog');
    const form = app.el.querySelector('#child-goal-form');
    if (!dialog || !form) return;
    const wish = id ? list(journalOf().goals).find((g) => g && g.id === id) : null;
    if (id && !wish) return;
    setValue(form, 'id', wish ? wish.id : 'wish-' + Date.now().toString(36));
    setValue(form, 'name', wish ? wish.name : '');
    setValue(form, 'target', wish ? euroField(wish.target) : '');
    setValue(form, 'saved', wish ? euroField(wish.saved) : '0,00');
    const error = app.el.querySelector('#child-goal-error');
    if (error) error.textContent = '';
    const remove = app.el.querySelector('#child-goal-delete');
    if (remove) remove.hidden = !wish;
    if (typeof dialog.showModal === 'function') dialog.showModal(); else dialog.setAttribute('open', '');
  }

  function closeWish() {
    const dialog = app.el.querySelector('#child-goal-dialog');
    if (dialog && typeof dialog.close === 'function') dialog.close();
  }

  function onClick(event) {
    if (!app) return;
    const button = event.target && event.target.closest ? event.target.closest('button') : null;
    if (!button || !app.el.contains(button) || app.busy) return;
    const attr = (name) => button.getAttribute(name);
    const id = button.id;
    if (id === 'child-refresh') return refresh();
    if (id === 'child-lock') return app.desktop.lockAccount();
    if (id === 'child-goal-cancel') return closeWish();
    if (button.disabled || !writable()) return;
    if (id === 'child-add-goal') return openWish(null);
    if (attr('data-child-goal') !== null) return openWish(attr('data-child-goal'));
    if (id === 'child-goal-delete') {
      const form = app.el.querySelector('#child-goal-form');
      const wishId = form ? valueOf(form, 'id') : '';
      if (!window.confirm(TEXT.removeWish)) return;
      const journal = copyJournal();
      journal.goals = list(journal.goals).filter((g) => g.id !== wishId);
      return change(journal);
    }
    if (attr('data-child-theme') !== null) {
      const journal = copyJournal();
      journal.theme = attr('data-child-theme');
      return change(journal);
    }
    if (attr('data-child-lesson') !== null) {
      const lesson = attr('data-child-lesson');
      const journal = copyJournal();
      journal.lessons = list(journal.lessons).filter((a) => a.id !== lesson).concat([{ id: lesson, choice: Number(attr('data-choice')) }]);
      return change(journal);
    }
    if (attr('data-child-budget-delete') !== null) {
      const entry = attr('data-child-budget-delete');
      const journal = copyJournal();
      journal.budget = list(journal.budget).filter((b) => b.id !== entry);
      return change(journal);
    }
  }

  function onSubmit(event) {
    if (!app) return;
    const form = event.target;
    // The wish form holds an input named "id", which shadows the form's own id property.
    const formId = form && typeof form.getAttribute === 'function' ? form.getAttribute('id') : '';
    if (formId !== 'child-goal-form' && formId !== 'child-budget-form') return;
    if (typeof event.preventDefault === 'function') event.preventDefault();
    if (app.busy || !writable()) return;
    if (formId === 'child-goal-form') {
      const target = parseCents(valueOf(form, 'target'));
      const saved = parseCents(valueOf(form, 'saved'));
      if (!inRange(target, 1) || !inRange(saved, 0)) {
        const error = app.el.querySelector('#child-goal-error');
        if (error) error.textContent = TEXT.badAmount;
        return;
      }
      const wish = { id: valueOf(form, 'id'), name: valueOf(form, 'name').trim(), target, saved };
      const journal = copyJournal();
      const goals = list(journal.goals);
      const at = goals.findIndex((g) => g.id === wish.id);
      if (at >= 0) goals[at] = wish; else goals.push(wish);
      journal.goals = goals;
      return change(journal);
    }
    const amount = parseCents(valueOf(form, 'amount'));
    if (!inRange(amount, 1)) return render(TEXT.badAmount);
    const journal = copyJournal();
    journal.budget = list(journal.budget).concat([{
      id: 'entry-' + Date.now().toString(36), label: valueOf(form, 'label').trim(), amount,
      kind: valueOf(form, 'kind') === 'income' ? 'income' : 'expense', date: valueOf(form, 'date'),
    }]);
    return change(journal);
  }

  function unmount() {
    if (!app) return;
    clearInterval(app.timer);
    if (app.onKey) document.removeEventListener('keydown', app.onKey);
    app.el.removeEventListener('click', onClick);
    app.el.removeEventListener('submit', onSubmit);
    if (app.el.parentNode) app.el.remove();
    if (document.body) document.body.classList.remove('tessaryn-child');
    app = null;
  }

  function mount(desktop, initial, options) {
    const preview = !!(options && options.preview);
    if (app) unmount();
    let el = document.getElementById(APP_ID);
    if (!el) {
      el = document.createElement('section');
      el.id = APP_ID;
      document.body.appendChild(el);
    }
    el.className = 'tessaryn-child-app';
    document.body.classList.add('tessaryn-child');
    app = { desktop, data: initial || null, busy: false, el, preview, lastDay: dayText(new Date()), timer: null, onKey: null };
    el.addEventListener('click', onClick);
    el.addEventListener('submit', onSubmit);
    const mine = app;
    // A birthday at midnight changes the age band and the features: look once a minute.
    mine.timer = setInterval(() => {
      if (app !== mine || document.getElementById(APP_ID) !== mine.el) return;
      if (dayText(new Date()) !== mine.lastDay) refresh();
    }, 60000);
    render('');
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', () => { if (app === mine) render(''); }, { once: true });
    }
    return mine;
  }

  function preview(ageBand) {
    if (PREVIEW_BANDS.indexOf(ageBand) < 0) throw new Error(TEXT.badPreview);
    if (document.getElementById(APP_ID)) return;
    const today = dayText(new Date());
    const data = {
      canWrite: true,
      message: '',
      profile: {
        name: 'Voorbeeld', ageBand, needsAge: false, goals: [], received: [],
        features: { budget: ageBand !== 'junior', lessons: true },
        growthSettings: { weeklyTarget: 2 },
        allowance: { amount: ageBand === 'junior' ? 500 : 2500, frequency: 'weekly', weekday: 6, startDate: today },
      },
      journal: { theme: 'cosmos', goals: [{ id: 'demo-wish', name: 'Mijn spaarwens', target: 10000, saved: 2500 }], lessons: [], budget: [] },
    };
    const close = () => { if (app && app.preview) unmount(); };
    const stand = {
      account: { name: 'Voorbeeld' },
      childProfile: () => Promise.resolve(JSON.parse(JSON.stringify(data))),
      childJournalUpdate: (journal) => { data.journal = JSON.parse(JSON.stringify(journal)); return Promise.resolve(JSON.parse(JSON.stringify(data))); },
      lockAccount: () => { close(); return Promise.resolve(); },
    };
    const mounted = mount(stand, JSON.parse(JSON.stringify(data)), { preview: true });
    mounted.onKey = (event) => { if (event.key === 'Escape') close(); };
    document.addEventListener('keydown', mounted.onKey);
  }

  // Locking the account takes the child's screen away with it.
  if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
    window.addEventListener('tessaryn:local-lock', () => unmount());
  }

  globalThis.TessarynChild = Object.freeze({ mount: (desktop, initial) => { mount(desktop, initial); }, preview, nextAllowance, experiences });
})();
