(function () {
  'use strict';

  // Finds incomes and fixed costs that recur in the bank history but are missing from the plan,
  // and proposes them as recurring items from their next expected date. It never changes bank
  // rows or payments: it only adds recurring items and sets the bank average of planned ones.

  const TOLERANCE = 3;
  const MAX_NAME = 300;
  const NOTE = 'Voorgesteld op basis van terugkerende boekingen in je bankhistorie.';

  const MSG = Object.freeze({
    day: 'Kies een geldige datum voor de voorstellen.',
    choose: 'Kies welke vaste posten je wilt toevoegen.',
    changed: 'Een geselecteerd voorstel is gewijzigd. Bekijk de voorstellen opnieuw.',
  });

  const VARIABLE_POTS = new Set(['transfer', 'debt', 'groceries', 'fuel', 'tobacco', 'smoking', 'care', 'shopping', 'restaurant',
    'takeaway', 'clothing', 'pets', 'gifts', 'leisure', 'transport']);
  const GENERIC = new Set(['onbekend', 'onbekende tegenpartij', 'banktransactie', 'betaling', 'overboeking', 'incasso', 'salaris']);
  const OWN_TRANSFER = ['eigen rekening', 'eigen overboeking', 'interne overboeking', 'tussen eigen', 'naar spaarrekening',
    'van spaarrekening', 'naar betaalrekening', 'van betaalrekening'];
  const PREDICTABLE = new Set(['Wonen', 'Energie', 'Water', 'Internet & televisie', 'Telefonie', 'Zorgverzekering', 'Verzekeringen',
    'Belastingen', 'Abonnementen', 'Onderwijs & opvang', 'Zakelijk']);
  const PERIODIC_BILL = ['maandfactuur', 'maandpremie', 'maandtermijn', 'maandabonnement', 'maandbijdrage', 'termijnbedrag',
    'maandelijkse premie', 'maandelijkse incasso', 'maandelijkse contributie', 'maandelijkse huur', 'maandelijks voorschot',
    'abonnementsgeld', 'lidmaatschap', 'contributie'];
  const RECURRING_DEBIT = ['sepa incasso', 'automatische incasso', 'doorlopende incasso', 'maandelijkse incasso', 'maandpremie',
    'maandabonnement', 'maandelijkse contributie', 'abonnementsgeld', 'lidmaatschap'];
  const BANK_FEE = ['bankkosten', 'kosten betaalrekening', 'kosten rekeningpakket', 'kosten betaalpakket', 'kosten bankieren',
    'pakketkosten', 'rekeningkosten', 'kwartaalkosten', 'maandelijkse bankkosten', 'betaalpakket'];
  const EXCEPTION = ['betalingsregeling', 'achterstand', 'aflossing', 'inhaalbetaling', 'slottermijn', 'eindafrekening',
    'jaarafrekening', 'storno', 'terugboeking', 'aanmaning', 'incassokosten', 'verzuimkosten'];
  const PERIODIC_PROVIDERS = new Set(['Basic-Fit', 'Fit For Free', 'TrainMore', 'SportCity', 'Anytime Fitness', 'Museumkaart',
    'Pathé Unlimited', 'Postcode Loterij', 'VriendenLoterij']);
  const SALARY = ['salaris', 'salary', 'salarisbetaling', 'loonbetaling', 'loon', 'nettoloon', 'maandloon', 'payroll'];
  const MONTHS = 'jan|januari|feb|februari|mrt|maart|apr|april|mei|jun|juni|jul|juli|aug|augustus|sep|sept|september|okt|oktober|nov|november|dec|december';
  const PERIOD = new RegExp('^(?:(?:0?[1-9]|1[0-2]) ?20\\d\\d|20\\d\\d (?:0?[1-9]|1[0-2])|(?:' + MONTHS + ') 20\\d\\d)$');
  const REFUND = ['refund', 'restitutie', 'terugbetaling', 'terugstorting', 'terugboeking', 'teruggaaf', 'teruggave', 'storno',
    'creditfactuur', 'correctie', 'nabetaling', 'bonus', 'vakantiegeld', 'eindejaarsuitkering', 'eenmalig', 'definitieve berekening'];
  const ALLOWANCES = [['Huurtoeslag', ['huurtoeslag', 'huurtoeslagen']], ['Zorgtoeslag', ['zorgtoeslag', 'zorgtoeslagen']],
    ['Kinderopvangtoeslag', ['kinderopvangtoeslag', 'kinderopvangtoeslagen']], ['Kindgebonden budget', ['kindgebonden budget']]];
  const ZIEKTEWET = ['ziektewet', 'ziektewetuitkering', 'zw uitkering', 'zwvr'];
  const BENEFITS = [['WW', ['ww uitkering', 'wwuitkering']], ['WIA', ['wia', 'wia uitkering', 'wiauitkering']],
    ['WAO', ['wao', 'wao uitkering', 'waouitkering']], ['Wajong', ['wajong', 'wajong uitkering', 'wajonguitkering']],
    ['AOW', ['aow', 'aow uitkering', 'aowuitkering', 'aow pensioen']], ['ANW', ['anw uitkering', 'anwuitkering']],
    ['Bijstand', ['bijstandsuitkering', 'participatiewet', 'participatiewet uitkering']]];
  const UWV = ['uwv', 'uitvoeringsinstituut werknemersverzekeringen'];
  const TAX_OFFICE = ['belastingdienst', 'dienst toeslagen'];
  const PENSION = ['pensioen', 'pensioenbetaling', 'pensioenuitkering', 'pension'];
  const INCOME_CATEGORIES = new Set(['Toeslagen', 'Uitkering', 'Salaris', 'Pensioen']);
  const INTERRUPTED = new Set(['Wonen', 'Energie', 'Water', 'Internet & televisie', 'Telefonie', 'Zorgverzekering', 'Verzekeringen']);
  const SKIPPED_ENTRIES = new Set(['Betaaldiensten', 'Incasso & deurwaarders', 'Achteraf betalen']);
  const CONTRACT = /\b(?:contractnummer|contract|klantnummer|klant|polisnummer|polis|abonnementsnummer|abonnementnummer|aansluitnummer|relatienummer|kenmerk\s+machtiging|mandaatreferentie|mandaat)(?:\s*nr\.?)?\s*[:#=.-]?\s*([A-Za-z0-9][A-Za-z0-9-]{3,29})(?![A-Za-z0-9-])/gi;

  const fail = (message) => { throw new Error(message); };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const objects = (v) => (Array.isArray(v) ? v.filter(isObject) : []);
  const text = (v) => (typeof v === 'string' ? v : '');
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const collator = new Intl.Collator('nl');
  const account = (v) => text(v).replace(/\s+/g, '').toUpperCase();

  function norm(value) {
    return text(value).normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
  }
  const occurs = (haystack, phrase) => !!phrase && (' ' + haystack + ' ').indexOf(' ' + phrase + ' ') >= 0;
  const occursAny = (haystack, phrases) => phrases.some((p) => occurs(haystack, p));
  function similar(a, b) {
    const x = norm(a);
    const y = norm(b);
    if (!x || !y) return false;
    return x === y || (x.length >= 4 && y.length >= 4 && (occurs(x, y) || occurs(y, x)));
  }

  // ---- calendar -------------------------------------------------------------------------------

  function ordinal(date) {
    return Date.UTC(+date.slice(0, 4), +date.slice(5, 7) - 1, +date.slice(8, 10)) / 86400000;
  }
  const fromOrdinal = (n) => new Date(n * 86400000).toISOString().slice(0, 10);
  const weekdayOf = (date) => new Date(ordinal(date) * 86400000).getUTCDay();
  const dayOfMonth = (date) => +date.slice(8, 10);
  const monthOf = (date) => date.slice(0, 7);
  const monthNumber = (month) => +month.slice(0, 4) * 12 + +month.slice(5, 7) - 1;

  // ---- preparation ----------------------------------------------------------------------------

  function dayOf(arg, F) {
    const value = isObject(arg) ? arg.asOf : arg;
    const day = value === undefined || value === null ? F.today() : value;
    if (!F.validDate(day)) fail(MSG.day);
    return day;
  }

  function prepare(doc, day, F) {
    const state = globalThis.BankInsights.annotate(doc);
    const settings = isObject(state.settings) ? state.settings : {};
    const own = new Set();
    const rows = objects(state.bankTransactions);
    for (const r of rows) if (account(r.account)) own.add(account(r.account));
    for (const e of objects(settings.bankAccounts)) if (account(e.account)) own.add(account(e.account));
    const debtPayments = new Set(objects(state.payments).filter((p) => p.debtId != null || p.eventType === 'debt').map((p) => p.id));
    const start = F.shiftMonth(monthOf(day), -4) + '-01';
    const inHistory = (r) => typeof r.date === 'string' && F.validDate(r.date) && r.date < day && r.date >= start
      && !!account(r.account) && Number.isInteger(r.amount) && r.amount !== 0;

    // Salary payers: who paid this account with a salary wording at least once.
    const payers = new Map();
    for (const r of rows) {
      if (!inHistory(r) || !(r.amount > 0) || !norm(r.counterparty)) continue;
      const all = norm([r.counterparty, r.description, r.reference].map(text).join(' '));
      if (occursAny(norm(text(r.counterparty) + ' ' + text(r.description)), OWN_TRANSFER) || own.has(account(r.contraAccount))) continue;
      const key = account(r.account) + '\u0000' + norm(r.counterparty);
      if (!payers.has(key)) payers.set(key, { accounts: new Set(), labelled: false });
      const payer = payers.get(key);
      if (account(r.contraAccount)) payer.accounts.add(account(r.contraAccount));
      if (occursAny(all, SALARY)) payer.labelled = true;
    }
    return { state, settings, own, rows, debtPayments, inHistory, payers, day, F };
  }

  // ---- income identity ------------------------------------------------------------------------

  function incomeIdentity(prep, r) {
    const payee = norm(r.counterparty);
    const all = norm([r.counterparty, r.description, r.reference].map(text).join(' '));
    if (occursAny(all, REFUND)) return null;
    const allowances = ALLOWANCES.filter(([, words]) => occursAny(all, words)).map(([name]) => name);
    if (allowances.length || occursAny(all, ['dienst toeslagen', 'toeslagen'])) {
      const label = allowances.length ? allowances.join(' en ') : 'Toeslagen';
      const official = occursAny(payee, TAX_OFFICE);
      return { category: 'Toeslagen', label, official, identity: (official ? 'dienst toeslagen' : payee) + ' ' + norm(label) };
    }
    if (occurs(all, 'voorschot')) return null;
    if (occursAny(all, UWV) || occursAny(all, ZIEKTEWET)) {
      return { category: 'Uitkering', label: 'UWV', official: occursAny(payee, UWV), identity: 'uwv', uwv: true };
    }
    const benefit = BENEFITS.find(([, words]) => occursAny(all, words));
    if (benefit) {
      return { category: 'Uitkering', label: benefit[0] + ' · ' + text(r.counterparty).trim(), identity: payee + ' ' + norm(benefit[0]),
        official: occursAny(payee, ['gemeente', 'svb', 'sociale verzekeringsbank']) };
    }
    if (occursAny(all, PENSION)) return { category: 'Pensioen', label: '', identity: payee };
    if (occursAny(all, SALARY)) return { category: 'Salaris', label: '', identity: payee };
    const payer = prep.payers.get(account(r.account) + '\u0000' + payee);
    if (payer && payer.labelled && payer.accounts.size <= 1 && PERIOD.test(norm(r.description))) {
      return { category: 'Salaris', label: '', identity: payee, inferred: true };
    }
    const c = r.classification;
    if (isObject(c) && (c.origin === 'manual' || c.origin === 'rule') && INCOME_CATEGORIES.has(c.category)) {
      return { category: c.category, label: '', identity: payee, inferred: true };
    }
    return { category: null, label: '', identity: payee };
  }

  function contractOf(r) {
    const raw = text(r.description) + ' ' + text(r.reference);
    const found = new Set();
    CONTRACT.lastIndex = 0;
    let m;
    while ((m = CONTRACT.exec(raw)) !== null) if (/[0-9]/.test(m[1])) found.add(m[1].toUpperCase());
    return Array.from(found).sort().join('/');
  }

  // ---- grouping -------------------------------------------------------------------------------

  function groups(prep) {
    const providers = globalThis.TessarynProviders;
    const out = new Map();
    for (const r of prep.rows) {
      if (!prep.inHistory(r)) continue;
      const received = r.amount > 0;
      const entry = providers ? providers.matchTransaction(text(r.counterparty), text(r.description)) : null;
      const wording = norm(text(r.description) + ' ' + text(r.reference));
      const partyText = norm(text(r.counterparty) + ' ' + text(r.description));
      let income = null;
      let provider = null;
      let periodic = false;
      let periodicProvider = false;
      let bankFee = false;
      if (received) {
        income = incomeIdentity(prep, r);
        if (!income || (entry && !income.category)) continue;
      } else {
        if (entry && SKIPPED_ENTRIES.has(entry.category)) continue;
        periodic = occursAny(wording, RECURRING_DEBIT);
        periodicProvider = !!entry && (PERIODIC_PROVIDERS.has(entry.name)
          || (occursAny(wording, PERIODIC_BILL) && (entry.category === 'Sport & vrije tijd' || entry.category === 'Vervoer')));
        bankFee = !!entry && entry.category === 'Financieel' && occursAny(wording, BANK_FEE);
        if (entry && (PREDICTABLE.has(entry.category) || periodicProvider || bankFee)) provider = entry;
      }
      const payee = norm(r.counterparty);
      if (!provider && !(income && income.uwv) && (payee.length < 3 || GENERIC.has(payee))) continue;
      const c = isObject(r.classification) ? r.classification : {};
      const contra = account(r.contraAccount);
      const link = r.reconciliation;
      const excluded = prep.own.has(contra) || c.expensePot === 'transfer'
        || (!received && VARIABLE_POTS.has(c.expensePot)
          && !(periodicProvider && c.origin === 'automatic' && (c.expensePot === 'leisure' || c.expensePot === 'transport')))
        || occursAny(partyText, OWN_TRANSFER)
        || (isObject(link) && prep.debtPayments.has(link.paymentId));
      const identity = provider ? norm(provider.name) : income ? income.identity : payee;
      const kind = received ? 'income' : 'expense';
      const ownAccount = provider && !bankFee ? '' : account(r.account);
      const category = income ? income.category : null;
      const key = JSON.stringify([ownAccount, identity, kind, category]);
      if (!out.has(key)) out.set(key, { ownAccount, identity, kind, category, provider, bankFee, rows: [] });
      const g = out.get(key);
      if (provider && !g.provider) g.provider = provider;
      g.rows.push({ row: r, date: r.date, size: Math.abs(r.amount), contra, own: account(r.account), excluded, income,
        contract: received ? '' : contractOf(r), periodic, periodicProvider, exception: occursAny(wording, EXCEPTION) });
    }
    return Array.from(out.values());
  }

  function seriesOf(group) {
    const numbers = Array.from(new Set(group.rows.map((x) => x.contract).filter(Boolean)));
    if (numbers.length <= 1) return [Object.assign({}, group, { contract: numbers[0] || '' })];
    return numbers.map((n) => Object.assign({}, group, { contract: n, rows: group.rows.filter((x) => x.contract === n) }));
  }

  // ---- schedules ------------------------------------------------------------------------------

  const newestFirst = (rows) => rows.slice().sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));

  function monthly(rows, months, tolerance, prep) {
    const sorted = newestFirst(rows);
    if (sorted.length < months) return null;
    const F = prep.F;
    const newest = sorted[0];
    const days = sorted.slice(0, months).map((x) => dayOfMonth(x.date));
    const median = Math.round((Math.min(...days) + Math.max(...days)) / 2);
    const floor = monthNumber(F.shiftMonth(monthOf(prep.day), -1));
    let best = null;
    for (const step of [-1, 0, 1]) {
      const last = F.shiftMonth(monthOf(newest.date), step);
      if (monthNumber(last) < floor) continue;
      for (let d = 1; d <= 31; d += 1) {
        const matched = [];
        let score = 0;
        let ok = true;
        for (let i = months - 1; i >= 0 && ok; i -= 1) {
          const expected = F.dueDate(F.shiftMonth(last, -i), d);
          const near = sorted.filter((x) => Math.abs(ordinal(x.date) - ordinal(expected)) <= tolerance);
          if (near.length !== 1 || near[0].excluded) ok = false;
          else {
            matched.push(near[0]);
            score += Math.abs(ordinal(near[0].date) - ordinal(expected));
          }
        }
        if (!ok || matched[matched.length - 1] !== newest) continue;
        if (new Set(matched).size !== matched.length) continue;
        const first = matched[0].date;
        if (sorted.some((x) => x.date >= first && matched.indexOf(x) < 0)) continue;
        const better = !best || score < best.score
          || (score === best.score && Math.abs(d - median) < Math.abs(best.day - median));
        if (better) best = { frequency: 'monthly', day: d, score, rows: matched, lastMonth: last };
      }
    }
    return best;
  }

  function weekly(rows, prep) {
    const sorted = newestFirst(rows);
    if (!sorted.length) return null;
    const newest = sorted[0];
    if (ordinal(prep.day) - ordinal(newest.date) > 10) return null;
    let best = null;
    for (const shift of [-1, 0, 1]) {
      const anchor = ordinal(newest.date) + shift;
      const weekday = weekdayOf(fromOrdinal(anchor));
      const matched = [];
      let score = 0;
      for (let k = 0; k < 8; k += 1) {
        const at = anchor - 7 * k;
        const near = sorted.filter((x) => Math.abs(ordinal(x.date) - at) <= 1);
        if (near.length !== 1 || near[0].excluded || matched.indexOf(near[0]) >= 0) break;
        matched.push(near[0]);
        score += Math.abs(ordinal(near[0].date) - at);
      }
      if (matched.length < 5 || matched[0] !== newest) continue;
      if (matched.filter((x) => weekdayOf(x.date) === weekday).length < 3) continue;
      const first = matched[matched.length - 1].date;
      if (sorted.some((x) => x.date >= first && matched.indexOf(x) < 0)) continue;
      if (!best || matched.length > best.rows.length || (matched.length === best.rows.length && score < best.score)) {
        best = { frequency: 'weekly', weekday, anchor: fromOrdinal(anchor), score, rows: matched.slice().reverse() };
      }
    }
    return best;
  }

  function interrupted(rows, prep) {
    const sorted = newestFirst(rows);
    if (!sorted.length) return null;
    const F = prep.F;
    const newest = sorted[0];
    const current = monthNumber(monthOf(prep.day));
    const newestMonth = monthNumber(monthOf(newest.date));
    if (newestMonth !== current && newestMonth !== current - 1) return null;
    const from = F.shiftMonth(monthOf(newest.date), -3);
    const inside = sorted.filter((x) => monthOf(x.date) >= from && monthOf(x.date) <= monthOf(newest.date));
    const perMonth = new Set(inside.map((x) => monthOf(x.date)));
    if (perMonth.size !== inside.length || inside.length !== 3) return null;
    if (inside.some((x) => x.excluded) || !inside[0].contra || inside.some((x) => x.contra !== inside[0].contra)) return null;
    const days = inside.map((x) => dayOfMonth(x.date)).sort((a, b) => a - b);
    const spread = days[2] - days[0];
    if (spread > 7) return null;
    return { frequency: 'monthly', day: days[1], score: spread + 1, rows: inside.slice().reverse(), lastMonth: monthOf(newest.date),
      review: true };
  }

  // One or more [series, schedule] pairs; amount bands become series of their own.
  function schedulesFor(series, prep) {
    const rows = series.rows;
    const income = series.kind === 'income' ? rows[0].income : null;
    if (income && income.uwv) {
      const w = weekly(rows, prep);
      return w ? [[series, w]] : [];
    }
    if (income && income.category) {
      const m = monthly(rows, 3, TOLERANCE, prep);
      if (m) return [[series, m]];
      const t = monthly(rows, 3, 5, prep) || monthly(rows, 2, 4, prep);
      return t ? [[series, Object.assign(t, { tentative: true })]] : [];
    }
    const provider = !!series.provider;
    if (rows.length >= (provider ? 2 : 3)) {
      const m = rows.length >= 3 ? monthly(rows, 3, TOLERANCE, prep) : monthly(rows, 2, TOLERANCE, prep);
      if (m) return [[series, m]];
    }
    if (!provider) return [];
    const plain = rows.filter((x) => !x.exception);
    if (plain.length < rows.length && plain.length >= 3) {
      const m = monthly(plain, 3, TOLERANCE, prep);
      if (m) return [[series, m]];
    }
    const bySize = new Map();
    for (const x of rows) {
      if (!bySize.has(x.size)) bySize.set(x.size, []);
      bySize.get(x.size).push(x);
    }
    const bands = [];
    for (const [size, band] of bySize) {
      if (band.length < 2) continue;
      const m = monthly(band, band.length >= 3 ? 3 : 2, TOLERANCE, prep);
      if (m) bands.push([Object.assign({}, series, { rows: band, band: size }), m]);
    }
    if (bands.length) {
      for (const [, m] of bands) m.review = !bands.some(([, o]) => o !== m && o.lastMonth === m.lastMonth);
      return bands;
    }
    if (plain.length >= 3) {
      const m = monthly(plain, 3, 6, prep);
      if (m) return [[series, Object.assign(m, { review: true })]];
    }
    if (INTERRUPTED.has(series.provider.category)) {
      const m = interrupted(rows, prep);
      if (m) return [[series, m]];
    }
    return [];
  }

  // ---- proposals ------------------------------------------------------------------------------

  function idOf(series, ownAccount, frequency) {
    const parts = [ownAccount, series.identity, series.kind];
    if (series.kind === 'income' && series.category) parts.push(series.category, frequency);
    if (series.contract) parts.push(series.contract);
    if (series.band !== undefined) parts.push('amount', series.band);
    return 'bank-plan-' + globalThis.BankImport.hash(JSON.stringify(parts));
  }

  const activeItem = (item, day) => !item.endDate || item.endDate > day;
  const KENMERK = / · kenmerk …(.{6})/;

  function samePayee(item, series, proposal, prep) {
    if (!activeItem(item, prep.day) || item.kind !== series.kind) return false;
    const m = text(item.id).startsWith('bank-plan-') ? KENMERK.exec(text(item.name)) : null;
    if (m && m[1] !== series.contract.slice(-6)) return false;
    if (series.bankFee) return item.id === proposal.id;
    const income = series.kind === 'income' ? series.rows[0].income : null;
    const name = norm(item.name);
    if (income && income.uwv && (occursAny(name, UWV) || occurs(name, 'ziektewet'))) return true;
    if (income && income.label && similar(income.label, item.name)) return true;
    if (series.category !== 'Toeslagen' && similar(item.name, series.identity)) return true;
    const providers = globalThis.TessarynProviders;
    const entry = providers ? providers.matchTransaction(text(item.name), '') : null;
    return !!entry && similar(entry.name, series.identity);
  }

  // A monthly bill the household planned under a name of its own ("Telefoon") is the bill of the
  // evidence when it falls on the schedule's day within the day tolerance and costs an amount the
  // evidence shows, unless its name points at another known provider or another contract.
  function sameOwnBill(item, series, schedule, inRange, prep) {
    if (series.kind !== 'expense' || series.bankFee || schedule.frequency !== 'monthly' || item.frequency !== 'monthly') return false;
    if (!activeItem(item, prep.day) || item.kind !== 'expense' || !inRange(item) || !Number.isInteger(item.day)
      || Math.abs(item.day - schedule.day) > TOLERANCE) return false;
    const m = text(item.id).startsWith('bank-plan-') ? KENMERK.exec(text(item.name)) : null;
    if (m && m[1] !== series.contract.slice(-6)) return false;
    const providers = globalThis.TessarynProviders;
    const entry = providers ? providers.matchTransaction(text(item.name), '') : null;
    return !entry || similar(entry.name, series.identity);
  }

  // The same for the agreed term of a debt ("Autolening", 180,00 on the 1st): its debits are that term.
  function sameOwnTerm(debt, series, schedule, min, max) {
    if (series.bankFee || schedule.frequency !== 'monthly' || !Number.isInteger(debt.installment) || debt.installment < min
      || debt.installment > max || !Number.isInteger(debt.day) || Math.abs(debt.day - schedule.day) > TOLERANCE) return false;
    const providers = globalThis.TessarynProviders;
    const entry = providers ? providers.matchTransaction(text(debt.name), '') : null;
    return !entry || similar(entry.name, series.identity);
  }

  function firstDate(schedule, prep) {
    const { F, day, state, settings } = prep;
    const planStart = F.validMonth(settings.planStart) ? settings.planStart : monthOf(day);
    const candidates = [day, planStart + '-01'];
    if (F.validDate(state.baselineDate)) candidates.push(state.baselineDate);
    if (schedule.frequency === 'monthly') candidates.push(F.shiftMonth(schedule.lastMonth, 1) + '-01');
    const earliest = candidates.reduce((a, b) => (b > a ? b : a));
    if (schedule.frequency === 'monthly') {
      const date = F.dueDate(monthOf(earliest), schedule.day);
      return date > day && date >= earliest ? date : F.dueDate(F.shiftMonth(monthOf(earliest), 1), schedule.day);
    }
    let at = ordinal(schedule.anchor) + 7;
    while (fromOrdinal(at) < earliest) at += 7;
    if (!(fromOrdinal(at) > day)) at += 7;
    return fromOrdinal(at);
  }

  function nameOf(series, evidence) {
    const income = series.kind === 'income' ? series.rows[0].income : null;
    const newest = newestFirst(evidence)[0];
    let base = series.provider ? series.provider.name : income && income.label ? income.label
      : income && income.uwv ? 'UWV' : text(newest.row.counterparty).trim();
    let suffix = '';
    if (series.contract) suffix += ' · kenmerk …' + series.contract.slice(-6);
    const descriptions = evidence.map((x) => norm(x.row.description));
    if (descriptions.every((d) => occurs(d, 'eigen risico'))) suffix += ' · eigen risico';
    else if (descriptions.every((d) => occurs(d, 'zorgpremie') || occurs(d, 'premie zorgverzekering'))) suffix += ' · zorgpremie';
    else if (series.band !== undefined) suffix += ' · ' + globalThis.Finance.money(series.band);
    if (base.length + suffix.length > MAX_NAME) base = base.slice(0, Math.max(0, MAX_NAME - suffix.length));
    return base + suffix;
  }

  function proposalOf(series, schedule, prep, excluded, bandAmounts) {
    const { state, day } = prep;
    const evidence = schedule.rows;
    const contras = new Set(evidence.map((x) => x.contra).filter(Boolean));
    if (contras.size > 1) return null;
    const owns = new Set(evidence.map((x) => x.own));
    const contractRows = evidence.filter((x) => x.contract && x.contract === series.contract).length;
    if (owns.size > 1 && !(contractRows >= 2 || evidence.every((x) => x.contra))) return null;

    const sizes = evidence.map((x) => x.size);
    const min = Math.min(...sizes);
    const max = Math.max(...sizes);
    const amount = Math.round(sizes.reduce((a, b) => a + b, 0) / sizes.length);
    const spread = max - min;
    const income = series.kind === 'income';
    const allowed = series.category === 'Salaris' ? amount : income && series.category ? amount * 0.35
      : !income && series.provider ? Math.min(5000, amount / 4) : 0;
    const oneContra = contras.size === 1 && evidence.every((x) => x.contra);
    if (spread > allowed && !(!income && evidence.length >= 3 && oneContra
      && evidence.every((x) => series.provider || x.periodic) && spread <= amount)) return null;

    const frequency = schedule.frequency;
    const id = idOf(series, series.ownAccount, frequency);
    const evidenceIds = Array.from(new Set(evidence.map((x) => idOf(series, x.own, frequency))));
    if (excluded.has(id) || evidenceIds.some((x) => excluded.has(x))) return { dropped: true };
    const ids = new Set([id].concat(evidenceIds));
    const items = objects(state.recurring);
    const proposal = { id };
    const inRange = (item) => Number.isInteger(item.amount) && item.amount >= min && item.amount <= max;
    const incomeWithCategory = income && !!series.category;

    let existing = items.find((i) => ids.has(i.id)) || null;
    if (!existing) {
      const fits = items.filter((i) => i.frequency === frequency && samePayee(i, series, proposal, prep) && (inRange(i)
        || (incomeWithCategory && (frequency === 'weekly' ? i.weekday === schedule.weekday
          : Number.isInteger(i.day) && Math.abs(i.day - schedule.day) <= 3))));
      if (fits.length === 1) existing = fits[0];
    }
    if (!existing) {
      const own = items.filter((i) => sameOwnBill(i, series, schedule, inRange, prep));
      if (own.length === 1) existing = own[0];
    }
    const update = existing && activeItem(existing, day) && existing.kind === series.kind && existing.frequency === frequency
      ? { itemId: existing.id, bankAverageCents: amount, bankObservationCount: evidence.length } : null;
    const result = { update };

    if (items.some((i) => ids.has(i.id))) return result;
    if (incomeWithCategory && existing) return result;
    if (items.some((i) => samePayee(i, series, proposal, prep) && inRange(i))) return result;
    if (items.some((i) => sameOwnBill(i, series, schedule, inRange, prep))) return result;
    if (incomeWithCategory && items.some((i) => activeItem(i, day) && i.kind === 'income' && i.frequency === frequency && inRange(i)
      && (i.category === series.category || recognisedCategory(i, prep) === series.category))) return result;
    for (const x of evidence) {
      const c = x.row.classification;
      if (isObject(x.row.reconciliation) || (isObject(c) && (c.origin === 'manual' || c.origin === 'rule'))) return result;
      if (isObject(c) && c.sourceId != null && items.some((i) => i.id === c.sourceId && activeItem(i, day))) return result;
    }
    if (!income && objects(state.debts).some((d) => similar(d.name, series.identity) && Number.isInteger(d.installment)
      && d.installment >= min && d.installment <= max)) return result;
    if (!income && objects(state.debts).some((d) => sameOwnTerm(d, series, schedule, min, max))) return result;

    const newest = newestFirst(evidence)[0];
    const nc = isObject(newest.row.classification) ? newest.row.classification : {};
    const category = series.category || (nc.confidence && nc.confidence !== 'low' && text(nc.category) ? nc.category
      : series.provider ? series.provider.category : income ? 'Overige inkomsten' : 'Vaste lasten');

    // Automatic eligibility.
    const stable = oneContra || (!!series.contract && evidence.every((x) => x.contract === series.contract));
    const strongTiming = evidence.length >= 3 || (evidence.length === 2 && schedule.score <= 2 && oneContra);
    let strong;
    if (income) {
      strong = !!series.category && (stable || evidence.every((x) => x.income && x.income.official)) && spread <= amount / 4
        && (frequency === 'weekly' || evidence.length >= 3) && !schedule.tentative
        && evidence.filter((x) => x.income && x.income.inferred).length <= 1;
    } else {
      strong = !!series.provider && strongTiming && (stable || (series.bankFee && evidence.length >= 3 && spread === 0))
        && (spread === 0 || (evidence.length >= 3 && spread <= Math.min(1000, amount * 0.05)));
    }
    const otherSamePayee = items.some((i) => samePayee(i, series, proposal, prep) && !bandAmounts.has(i.amount));
    const toeslagenPlanned = series.category === 'Toeslagen' && items.some((i) => i.kind === 'income' && activeItem(i, day)
      && ['toeslagen', 'dienst toeslagen', 'belastingdienst toeslagen'].indexOf(norm(i.name)) >= 0);
    const autoEligible = strong && !schedule.review && !evidence.some((x) => x.exception) && !otherSamePayee && !toeslagenPlanned;

    const p = { id, name: nameOf(series, evidence), kind: series.kind, amount, firstDate: firstDate(schedule, prep), frequency };
    if (frequency === 'weekly') p.weekday = schedule.weekday;
    else p.day = schedule.day;
    Object.assign(p, { category, timing: frequency === 'monthly' && schedule.score > 0 ? 'around' : 'exact', autoEligible,
      variableAmount: min !== max, bankAverageCents: amount, bankObservationCount: evidence.length });
    if (min !== max) p.amountRange = { min, max };
    p.evidence = evidence.map((x) => ({ date: x.date, amount: x.size }));
    result.proposal = p;
    return result;
  }

  function recognisedCategory(item, prep) {
    const found = incomeIdentity(prep, { counterparty: text(item.name), description: '', reference: '', account: '' });
    return found ? found.category : null;
  }

  function build(doc, arg, financeEngine) {
    const F = financeEngine || globalThis.Finance;
    const day = dayOf(arg, F);
    const source = isObject(doc) ? doc : {};
    const prep = prepare(source, day, F);
    const excluded = new Set(Array.isArray(prep.settings.bankPlanExcludedIds) ? prep.settings.bankPlanExcludedIds : []);
    const proposals = [];
    const updates = [];
    const seen = new Set();
    for (const group of groups(prep)) {
      for (const series of seriesOf(group)) {
        const pairs = schedulesFor(series, prep);
        const bandAmounts = new Set(pairs.filter(([s]) => s.band !== undefined).map(([s]) => s.band));
        for (const [s, schedule] of pairs) {
          const others = new Set(Array.from(bandAmounts).filter((a) => a !== s.band));
          const out = proposalOf(s, schedule, prep, excluded, others);
          if (!out) continue;
          if (out.update) updates.push(out.update);
          if (out.proposal && !seen.has(out.proposal.id)) {
            seen.add(out.proposal.id);
            proposals.push(out.proposal);
          }
        }
      }
    }
    proposals.sort((a, b) => (a.firstDate < b.firstDate ? -1 : a.firstDate > b.firstDate ? 1 : 0)
      || collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    return { proposals, updates, day };
  }

  function itemOf(p) {
    const item = { id: p.id, name: p.name, kind: p.kind, amount: p.amount, frequency: p.frequency };
    if (p.frequency === 'weekly') item.weekday = p.weekday;
    else item.day = p.day;
    return Object.assign(item, { timing: p.timing, startDate: p.firstDate, category: p.category, estimated: true,
      bankAverageCents: p.bankAverageCents, bankObservationCount: p.bankObservationCount, notes: NOTE });
  }

  function suggest(doc, arg) {
    return build(doc, arg).proposals;
  }

  function apply(doc, ids, arg) {
    const day = dayOf(arg, globalThis.Finance);
    if (!Array.isArray(ids) || !ids.length || ids.some((id) => typeof id !== 'string')) fail(MSG.choose);
    const { proposals } = build(doc, day);
    const byId = new Map(proposals.map((p) => [p.id, p]));
    if (ids.some((id) => !byId.has(id))) fail(MSG.changed);
    const state = clone(isObject(doc) ? doc : {});
    if (!Array.isArray(state.recurring)) state.recurring = [];
    const chosen = Array.from(new Set(ids));
    for (const id of chosen) state.recurring.push(itemOf(byId.get(id)));
    return { state, added: chosen.length };
  }

  function applyStrong(doc, arg) {
    const { proposals, updates } = build(doc, arg);
    const state = clone(isObject(doc) ? doc : {});
    if (!Array.isArray(state.recurring)) state.recurring = [];
    let added = 0;
    for (const p of proposals) {
      if (!p.autoEligible) continue;
      state.recurring.push(itemOf(p));
      added += 1;
    }
    let updated = 0;
    const byItem = new Map();
    for (const u of updates) byItem.set(u.itemId, (byItem.get(u.itemId) || []).concat([u]));
    for (const [itemId, list] of byItem) {
      if (list.length !== 1) continue;
      const item = state.recurring.find((i) => isObject(i) && i.id === itemId);
      const u = list[0];
      if (!item || (item.bankAverageCents === u.bankAverageCents && item.bankObservationCount === u.bankObservationCount)) continue;
      item.bankAverageCents = u.bankAverageCents;
      item.bankObservationCount = u.bankObservationCount;
      updated += 1;
    }
    return { state, added, updated };
  }

  globalThis.BankPlanSuggestions = Object.freeze({ suggest, apply, applyStrong });
})();
