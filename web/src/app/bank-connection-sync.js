'use strict';
// The sync wizard inside the live bank screens: choose accounts, fetch them one by one, review what is
// new or possibly a duplicate, and save everything in one commit. Nothing changes before the save.

const AIS_SYNC_TEXT = Object.freeze({
  frameEyebrow: 'Jouw rekeningen · jouw overzicht',
  frameHead: 'Even bijwerken. Weer helder.',
  frameIntro: 'Van bankgegevens naar een overzicht dat klopt. Jij bepaalt wat wordt opgeslagen.',
  chooseHead: 'Welke rekeningen doen mee?',
  chooseIntro: 'Je administratie en startsaldo veranderen nog niet. Saldi en boekingen worden na jouw start opgehaald.',
  balanceBox: 'Mijn actuele plansaldo bijwerken met de beschikbare banksaldi',
  balanceOn: 'De aangevinkte saldi vormen samen je nieuwe plansaldo. Controleer de rekeningen en het totaal vóór je opslaat.',
  balanceOff: 'Zet het bijwerken van je plansaldo aan om de geselecteerde saldi over te nemen.',
  noAccount: 'Kies minimaal één geldige rekening om op te halen.',
  noBalanceAccount: 'Kies minimaal één rekening waarvan je het saldo wilt meenemen, of zet startsaldo bijwerken uit.',
  balanceNotRead: 'Selecteer bij Ophalen ook iedere rekening waarvan je het saldo wilt meenemen.',
  badBalances: 'De bank gaf geen geldig saldo-overzicht.',
  full: 'Het gezamenlijke overzicht is vol. Kies een kleinere selectie.',
  noData: 'Er zijn nog geen rekeninggegevens om op te slaan. Probeer het ophalen opnieuw.',
  restart: 'Herstart Tessaryn om je saldo veilig bij te werken.',
  pickBalance: 'Selecteer welke rekeningen samen je nieuwe totale plansaldo vormen.',
  balanceMissing: 'Een gekozen rekening is niet opgehaald. Controleer eerst je synchronisatiekeuzes.',
  resolveFirst: 'Los eerst de mogelijke dubbele boekingen van de geselecteerde rekening op. Het saldo blijft tot die tijd ongewijzigd.',
  changed: 'Je administratie is intussen veranderd. Controleer het overzicht opnieuw voordat je opslaat.',
  saveFailed: 'Opslaan is niet gelukt. Je kunt het opnieuw proberen nadat je de melding hebt gecontroleerd.',
  ready: 'Je keuzes staan klaar. Opslaan registreert gegevens en voert geen bankoverschrijving uit.',
  incomplete: 'Je gekozen startsaldo is nog niet compleet. Probeer ontbrekende gegevens opnieuw op te halen of pas je saldokeuze bewust aan.',
  replaceNote: 'De gekozen som vervangt je huidige plansaldo. Reserveringen worden gedekt voor zover het beschikbare saldo toereikend is.',
});
const AIS_SYNC_STEPS = ['Kiezen', 'Ophalen', 'Controleren', 'Klaar'];
const AIS_SYNC_MAX_ROWS = 30000;
const AIS_SYNC_LIST_ROWS = 40;
const AIS_SYNC_ROW_DECISIONS = 100;
const AIS_BALANCE_TYPES = Object.freeze({ ITAV: 'Beschikbaar tussentijds saldo', CLAV: 'Beschikbaar eindsaldo',
  ITBD: 'Tussentijds geboekt saldo', CLBD: 'Geboekt eindsaldo', OPBD: 'Geboekt beginsaldo' });

function aisSyncStep(run) {
  if (run.flowResult) return 3;
  if (run.preflight) return 0;
  if (run.saving) return 2;
  if (run.bulk && run.bulk.some((i) => i.loading) || (run.bulk && run.busy)) return 1;
  if (run.bulk) return 2;
  return -1;
}

function aisSyncName(run, account) { return aisAccountName(account, run); }

// What the save binds as an account's metadata after a read: the IBAN of the batch, the bank's name
// for the account and its type.
function aisMetadataTarget(item) {
  return { uid: item.account.uid, account: item.data.batch.account, label: item.data.accountLabel || item.account.label,
    accountType: item.data.accountType || item.account.accountType };
}

function aisSyncReport(item) {
  try {
    return item.data ? BankAIS.preview(state, item.data.batch) : null;
  } catch (error) {
    return null;
  }
}

function aisSyncSource(run, item) {
  const account = item.account;
  if (!item.data) {
    const target = BankBalance.targetFor(state, { uid: account.uid });
    return { uid: account.uid, account: target.account, label: aisSyncName(run, account), accountType: account.accountType,
      balances: [], report: { rows: [] }, error: item.error || '' };
  }
  const report = aisSyncReport(item) || { rows: [] };
  return {
    uid: account.uid, account: item.data.batch.account,
    label: BankBalance.label(state, { uid: account.uid, account: item.data.batch.account, label: item.data.accountLabel || account.label }),
    accountType: item.data.accountType || account.accountType, balances: item.data.balances, syncedAt: item.data.syncedAt,
    batch: item.data.batch, bookedBankIds: report.rows.map((r) => r.entry.bankId), report, error: item.error || '',
  };
}

// ---- starting -------------------------------------------------------------------------------

function aisBeginSync(run, uids, adjusting) {
  aisSyncReadBack(run);
  const allowed = new Set(aisAccounts(run).map((a) => a.uid));
  const key = uids.join('|');
  if (!run.syncChoice || run.syncCommitted || (!adjusting && run.preflightIntent !== key)) {
    const readUids = uids.filter((u) => allowed.has(u));
    const audit = state.settings && state.settings.bankBalanceSync;
    let balanceUids = readUids.slice();
    let balanceEnabled = false;
    if (audit && Array.isArray(audit.accounts) && audit.accounts.length) {
      const byUid = new Map(aisAccounts(run).map((a) => [a.uid, a]));
      const ibanOf = (u) => (byUid.has(u) ? aisAccountTarget(byUid.get(u), run).account : undefined);
      const matched = audit.accounts.map((a) => readUids.find((u) => u === a.uid
        || (!!ibanOf(u) && ibanOf(u) === BankBalance.normalizeAccount(a.account))));
      if (matched.every(Boolean) && new Set(matched).size === matched.length) {
        balanceUids = matched;
        balanceEnabled = true;
      }
    } else {
      balanceEnabled = readUids.length === allowed.size;
    }
    run.syncChoice = { readUids, balanceEnabled, balanceUids };
    run.preflightIntent = key;
    run.syncCommitted = false;
    run.duplicateDecisions = {};
    run.duplicateSkipAll = {};
    run.expandedUids = new Set();
  }
  run.syncChoice.readUids = run.syncChoice.readUids.filter((u) => allowed.has(u));
  run.syncChoice.balanceUids = run.syncChoice.balanceUids.filter((u) => allowed.has(u));
  // Adjusting from the review keeps what was fetched: "Terug" returns to it with the choice it had.
  const fromReview = adjusting && !run.preflight && !!run.bulk && !run.flowResult && !run.busy;
  run.reviewChoice = fromReview ? JSON.parse(JSON.stringify(run.syncChoice)) : null;
  run.flowResult = null;
  run.preflight = true;
  run.preflightDraftSaved = true;
  run.message = '';
  aisLivePaint(run);
}

function aisSyncStart(run) {
  const choice = run.syncChoice;
  if (!run.preflight || !choice || !run.connection || run.connection.status !== 'authorized' || !aisMayWrite()) return;
  const allowed = new Set(aisAccounts(run).map((a) => a.uid));
  const fail = (text) => { run.message = text; aisLivePaint(run); };
  if (!choice.readUids.length || choice.readUids.some((u) => !allowed.has(u))) return fail(AIS_SYNC_TEXT.noAccount);
  if (choice.balanceEnabled && !choice.balanceUids.length) return fail(AIS_SYNC_TEXT.noBalanceAccount);
  if (choice.balanceEnabled && choice.balanceUids.some((u) => !choice.readUids.includes(u))) return fail(AIS_SYNC_TEXT.balanceNotRead);
  run.syncScope = choice.readUids.slice();
  run.preflight = false;
  run.reviewChoice = null;
  run.bulk = aisAccounts(run).filter((a) => choice.readUids.includes(a.uid)).map((account) => ({ account, data: null, error: '', loading: false }));
  return aisReadAccounts(run, run.bulk.slice());
}

async function aisReadAccounts(run, items) {
  run.busy = true;
  run.flowResult = null;
  run.message = '';
  for (const item of items) { item.error = ''; item.data = null; }
  let held = run.bulk.filter((i) => !items.includes(i) && i.data).reduce((n, i) => n + i.data.batch.transactions.length, 0);
  for (const item of items) {
    if (!aisLiveCurrent(run)) return;
    item.loading = true;
    aisLivePaint(run);
    let answer = null;
    let failure = null;
    try {
      answer = await aisDesktop().aisLive({ action: 'read', accountUid: item.account.uid });
    } catch (error) {
      failure = error;
    }
    if (!aisLiveCurrent(run)) return;
    if (!aisDesktop().canWrite) {
      // The administration became read-only: what this read brought is not taken, the fetch stops here
      // and the review shows what is held.
      item.loading = false;
      break;
    }
    try {
      if (failure) throw failure;
      if (!answer || !Array.isArray(answer.balances)) throw new Error(AIS_SYNC_TEXT.badBalances);
      BankAIS.preview(state, answer.batch);
      const rows = answer.batch.transactions.length;
      if (held + rows > AIS_SYNC_MAX_ROWS) throw new Error(AIS_SYNC_TEXT.full);
      held += rows;
      run.accountNumbers.set(item.account.uid, answer.batch.account);
      if (Number.isSafeInteger(answer.syncedAt) && answer.syncedAt > 0) {
        item.account.lastSuccessfulSyncAt = answer.syncedAt;
        if (answer.accountType) item.account.accountType = answer.accountType;
      }
      item.data = answer;
    } catch (error) {
      item.error = aisErrorText(error) || AIS_LIVE_TEXT.failed;
    }
    item.loading = false;
  }
  for (const item of items) item.loading = false;
  run.busy = false;
  aisLivePaint(run);
}

// ---- reading choices back -------------------------------------------------------------------

function aisSyncReadBack(run) {
  if (typeof document === 'undefined' || !document.querySelectorAll) return;
  if (run.renderedPhase === 'preflight' && run.syncChoice) {
    const read = [...document.querySelectorAll('input[data-ais-sync-read]')];
    if (read.length) {
      run.syncChoice.readUids = read.filter((i) => i.checked).map((i) => i.value);
      run.syncChoice.balanceUids = [...document.querySelectorAll('input[data-ais-sync-balance]')]
        .filter((i) => i.checked && run.syncChoice.readUids.includes(i.value)).map((i) => i.value);
      const box = $('ais-sync-balance-enabled');
      if (box) run.syncChoice.balanceEnabled = !!box.checked;
    }
  }
  if (run.renderedPhase === 'review' && run.syncChoice) {
    const balance = [...document.querySelectorAll('input[data-ais-review-balance]')];
    if (balance.length) run.syncChoice.balanceUids = balance.filter((i) => i.checked).map((i) => i.value);
    const box = $('ais-review-balance-enabled');
    if (box) run.syncChoice.balanceEnabled = !!box.checked;
    for (const sel of document.querySelectorAll('select[data-ais-duplicate]')) {
      const uid = sel.getAttribute('data-uid');
      if (!run.duplicateDecisions[uid]) run.duplicateDecisions[uid] = {};
      run.duplicateDecisions[uid][sel.getAttribute('data-bank-id')] = String(sel.value || '');
    }
  }
}

// ---- markup ---------------------------------------------------------------------------------

function aisSyncFrame(run, step, body) {
  const steps = AIS_SYNC_STEPS.map((name, i) => `<li class="${i < step ? 'done' : i === step ? 'current' : ''}"${i === step ? ' aria-current="step"' : ''}>`
    + `${i < step ? '✓ ' : ''}${esc(name)}</li>`).join('');
  return `<section class="ais-sync" data-step="${step}"><p class="page-eyebrow">${esc(AIS_SYNC_TEXT.frameEyebrow)}</p>`
    + `<h2 id="ais-sync-heading" tabindex="-1">${esc(AIS_SYNC_TEXT.frameHead)}</h2><p>${esc(AIS_SYNC_TEXT.frameIntro)}</p>`
    + `<ol class="ais-sync-steps">${steps}</ol>${body}</section>`;
}

function aisChoiceSummary(choice) {
  const n = choice.readUids.length;
  let text = n + ' rekening(en) ophalen. ';
  if (!choice.balanceEnabled) return text + 'Je huidige startsaldo blijft behouden.';
  const m = choice.balanceUids.length;
  return text + (m ? m + ' gekozen saldi vormen straks één nieuw totaal. Je controleert dat vóór opslaan.'
    : 'Kies daarnaast de saldorekeningen die samen je nieuwe totaal vormen.');
}

function aisChoiceMarkup(run) {
  const choice = run.syncChoice;
  const rows = aisAccounts(run).map((a) => {
    const read = choice.readUids.includes(a.uid);
    const bal = read && choice.balanceUids.includes(a.uid);
    const type = BankBalance.typeInfo(state, aisAccountTarget(a, run)).label;
    return `<div class="ais-choice-row"><div><strong>${esc(aisSyncName(run, a))}</strong><small>${esc(type)}</small></div>`
      + `<label><input type="checkbox" data-ais-sync-read value="${esc(a.uid)}"${read ? ' checked' : ''}> Ophalen</label>`
      + `<label><input type="checkbox" data-ais-sync-balance value="${esc(a.uid)}"${bal ? ' checked' : ''}${read ? '' : ' disabled'}> Saldo meenemen</label></div>`;
  }).join('');
  return `<h3>${esc(AIS_SYNC_TEXT.chooseHead)}</h3><p>${esc(AIS_SYNC_TEXT.chooseIntro)}</p>`
    + `<label class="ais-balance-toggle"><input type="checkbox" id="ais-sync-balance-enabled"${choice.balanceEnabled ? ' checked' : ''}> `
    + `${esc(AIS_SYNC_TEXT.balanceBox)}</label><p class="field-hint">${esc(choice.balanceEnabled ? AIS_SYNC_TEXT.balanceOn : AIS_SYNC_TEXT.balanceOff)}</p>`
    + `<div class="ais-choice">${rows}</div><p id="ais-sync-summary" role="status">${esc(aisChoiceSummary(choice))}</p>`
    + `<div class="form-actions">${aisButton('sync-cancel', 'Terug')}${aisButton('sync-start', 'Synchronisatie starten', 'primary')}</div>`;
}

function aisFetchMarkup(run) {
  const items = run.bulk;
  const current = items.find((i) => i.loading);
  const done = items.filter((i) => !i.loading && (i.data || i.error)).length;
  const lines = items.map((i) => `<li>${esc(aisSyncName(run, i.account))} · ${esc(i.loading ? 'Wordt opgehaald…' : i.error ? 'Niet opgehaald' : i.data ? 'Opgehaald' : 'Wacht op ophalen')}</li>`).join('');
  return `<h3>Veilig verbinding maken</h3><p>${esc(current ? 'Gegevens ophalen van ' + aisSyncName(run, current.account) : 'Je rekeninggegevens worden opgehaald')}</p>`
    + `<p>${esc('Verwerkt ' + done + ' van ' + items.length + ' rekeningen. Je administratie verandert pas als je straks opslaat.')}</p>`
    + `<progress max="${items.length}" value="${done}"></progress><ul class="ais-fetch-list">${lines}</ul>`;
}

function aisDecision(run, uid, bankId) {
  const d = run.duplicateDecisions[uid];
  return d && Object.prototype.hasOwnProperty.call(d, bankId) ? d[bankId] : '';
}

function aisCandidateOf(source, options) {
  return source.error ? { ok: false, message: source.error } : BankBalance.balanceCandidate(source, options);
}

// The living money among the chosen balances, judged as the save judges it: the accounts' settings with
// this fetch's metadata bound, and each balance counted when its account's planning role is living.
function aisChosenLiving(run, candidates) {
  const s = state.settings || {};
  let settings = { settings: { bankAccounts: s.bankAccounts, bankAccountRoles: s.bankAccountRoles,
    bankAccountMetadata: s.bankAccountMetadata, bankAccountIcons: s.bankAccountIcons, bankBalanceSync: s.bankBalanceSync } };
  for (const item of run.bulk) if (item.data) settings = BankBalance.bindMetadata(settings, aisMetadataTarget(item));
  return candidates.reduce((sum, c) => (BankBalance.planningRoleInfo(settings, { uid: c.uid, account: c.account, label: c.label }).role === 'living'
    ? sum + c.balanceCents : sum), 0);
}

function aisBalanceSummary(run, sources) {
  const choice = run.syncChoice;
  if (!choice.balanceEnabled) return { head: 'Blijft ongewijzigd', text: 'Je huidige plansaldo blijft behouden.' };
  const chosen = sources.filter((s) => choice.balanceUids.includes(s.uid));
  if (!chosen.length) return { head: 'Kies je saldorekeningen', text: 'Kies de rekeningen die samen je nieuwe totale plansaldo vormen.' };
  const candidates = chosen.map((s) => aisCandidateOf(s));
  if (candidates.some((c) => !c.ok)) {
    return { head: 'Controle nodig', text: 'Een gekozen rekening heeft nog geen bruikbaar beschikbaar saldo. Er wordt geen gedeeltelijke som overgenomen. Controleer de melding bij die rekening.' };
  }
  const total = candidates.reduce((n, c) => n + c.balanceCents, 0);
  let shortfall = 0;
  try {
    shortfall = BankBalance.rebaseReserves(state, total, Finance.today(), aisChosenLiving(run, candidates)).reservationShortfall || 0;
  } catch (error) {
    shortfall = 0;
  }
  return { head: money(total), text: 'Je nieuwe totale plansaldo wordt ' + money(total) + ' uit ' + chosen.map((s) => s.label).join(', ') + '.'
    + (shortfall > 0 ? ' Met dit saldo blijft ' + money(shortfall) + ' van je reserveringen ongedekt.' : '')
    + ' Sla op om dit saldo in je betaalplanning te gebruiken.' };
}

function aisReviewMarkup(run) {
  const items = run.bulk;
  const sources = items.map((i) => aisSyncSource(run, i));
  const choice = run.syncChoice;
  let fresh = 0;
  let known = 0;
  let open = 0;
  for (let i = 0; i < items.length; i += 1) {
    for (const row of sources[i].report.rows) {
      if (row.status === 'new') fresh += 1;
      else if (row.status === 'known') known += 1;
      else if (!aisDecision(run, items[i].account.uid, row.entry.bankId)) open += 1;
    }
  }
  const missing = items.filter((i) => !i.data).length;
  const attention = items.filter((i, n) => i.error || !i.data
    || (choice.balanceEnabled && choice.balanceUids.includes(i.account.uid) && !aisCandidateOf(sources[n]).ok));
  let out = `<p class="page-eyebrow">Alles op één plek</p><h3>Controleer je nieuwe overzicht</h3>`
    + `<p>${esc('Bekijk wat nieuw is, controleer mogelijke dubbelen en bepaal of je startsaldo meegaat.')}</p>`
    + `<p>${esc(items.length + ' rekening(en)')}</p><div class="ais-figures">`
    + [['Nieuwe boekingen', fresh], ['Al bekend', known], ['Nog beoordelen', open], ['Niet opgehaald', missing]]
      .map(([label, n]) => `<div class="ais-figure"><span>${esc(label)}</span><strong>${esc(n)}</strong></div>`).join('') + '</div>';
  if (attention.length) {
    out += `<div class="ais-retry" role="alert"><strong>${esc(attention.length + ' rekening(en) vragen aandacht')}</strong>`
      + `<p>${esc('Haal ontbrekende of onbruikbare saldi opnieuw op, of pas de selectie aan.')}</p>${aisButton('retry-failed', 'Opnieuw proberen')}</div>`;
  }
  if (typeof BankBalance !== 'undefined') {
    const summary = aisBalanceSummary(run, sources);
    // Every account of the fetch has its line, a failed one too: its box keeps it in the balance choice
    // that is read back, so that no partial sum can be taken unnoticed.
    const lines = items.map((item, n) => {
      const s = sources[n];
      const c = aisCandidateOf(s);
      const b = c.ok ? (AIS_BALANCE_TYPES[c.balanceType] || c.balanceType) + ' ' + money(c.balanceCents) : c.message;
      return `<li><strong>${esc(s.label || 'Rekening')}</strong><small>${esc((s.account || 'Rekeningnummer niet opgehaald') + ' · ' + aisSyncTime(s.syncedAt))}</small>`
        + `<small>${esc(item.error || b)}</small><label><input type="checkbox" data-ais-review-balance value="${esc(item.account.uid)}"`
        + `${choice.balanceUids.includes(item.account.uid) ? ' checked' : ''}> ${esc('Saldo van ' + (s.label || 'Rekening') + ' meenemen')}</label></li>`;
    }).join('');
    out += `<section class="ais-balance"><p class="page-eyebrow">Jouw plansaldo</p><h3>${esc(summary.head)}</h3>`
      + `<label><input type="checkbox" id="ais-review-balance-enabled"${choice.balanceEnabled ? ' checked' : ''}> Banksaldi overnemen</label>`
      + `<p role="status">${esc(summary.text)}</p><details><summary>Saldorekeningen bekijken of wijzigen</summary><ul>${lines}</ul></details>`
      + `<p class="field-hint">${esc(AIS_SYNC_TEXT.replaceNote)}</p></section>`;
  }
  out += items.map((item, n) => aisAccountReview(run, item, sources[n])).join('');
  out += `<p class="ais-readiness">${esc(aisReadiness(run, items, sources, open, missing))}</p>`
    + `<div class="form-actions">${aisButton('sync-options', 'Keuzes aanpassen')}`
    + aisButton('save-sync', 'Controleren en opslaan', 'primary', items.some((i) => i.data) ? '' : ' disabled') + '</div>';
  return out;
}

function aisReadiness(run, items, sources, open, missing) {
  if (open) return 'Maak nog ' + open + ' keuze(s) bij mogelijke dubbelen.';
  const choice = run.syncChoice;
  if (choice.balanceEnabled) {
    const chosen = items.filter((i) => choice.balanceUids.includes(i.account.uid));
    if (!chosen.length || chosen.some((i) => !i.data || i.error || !aisCandidateOf(sources[items.indexOf(i)]).ok)) return AIS_SYNC_TEXT.incomplete;
  }
  if (missing) return 'Je kunt alleen de opgehaalde gegevens opslaan. ' + missing + ' rekening(en) zijn nog niet opgehaald.';
  return AIS_SYNC_TEXT.ready;
}

function aisAccountReview(run, item, source) {
  const uid = item.account.uid;
  const name = aisSyncName(run, item.account);
  const openAttr = run.expandedUids && run.expandedUids.has(uid) ? ' open' : '';
  if (!item.data) {
    return `<details class="ais-review" data-ais-review="${esc(uid)}" tabindex="-1"${openAttr}><summary>${esc(name)} · Niet opgehaald</summary>`
      + `<p>${esc(item.error || 'De gegevens ontbreken.')}</p></details>`;
  }
  const rows = source.report.rows;
  const count = (status) => rows.filter((r) => r.status === status).length;
  const review = rows.filter((r) => r.status === 'review');
  let counts = count('new') + ' nieuw · ' + count('known') + ' al bekend' + (review.length ? ' · ' + review.length + ' te beoordelen' : '');
  let body = `<p>${esc(counts)}</p><p>${esc(rows.length + ' boekingen')}</p>`
    + `<p>${esc('Laatst opgehaald ' + aisSyncTime(item.data.syncedAt) + ' · ' + item.data.batch.account)}</p>`;
  if (review.length) {
    body += `<h4>Zijn deze betalingen al aanwezig?</h4><p>${esc('Kies bij iedere mogelijke dubbel of je die overslaat of als een andere betaling toevoegt.')}</p>`;
    if (review.length > AIS_SYNC_ROW_DECISIONS) {
      body += `<label><input type="checkbox" id="ais-skip-all-${esc(uid)}" data-ais-skip-all value="${esc(uid)}"${run.duplicateSkipAll[uid] ? ' checked' : ''}> `
        + `${esc('Ik heb gecontroleerd dat alle ' + review.length + ' mogelijke dubbelen kunnen worden overgeslagen.')}</label>`;
    } else {
      const texts = new Map((state.bankTransactions || []).map((r) => [r.id, r.description || r.counterparty || 'Banktransactie']));
      body += review.map((r, i) => `<div class="ais-duplicate"><span>${esc(r.entry.date + ' · ' + bankSigned(r.entry.amount) + ' · ' + (r.entry.description || r.entry.counterparty || 'Banktransactie'))}</span>`
        + `<small>${esc('Vergelijk met: ' + r.candidates.map((id) => texts.get(id) || id).join(' · '))}</small>`
        + `<select id="ais-dup-${esc(uid)}-${i}" data-ais-duplicate data-uid="${esc(uid)}" data-bank-id="${esc(r.entry.bankId)}" aria-label="Kies wat klopt">`
        + [['', 'Kies wat klopt'], ['skip', 'Al aanwezig · overslaan'], ['include', 'Andere betaling · toevoegen']].map(([v, t]) =>
          `<option value="${v}"${aisDecision(run, uid, r.entry.bankId) === v ? ' selected' : ''}>${esc(t)}</option>`).join('') + '</select></div>').join('');
    }
  }
  if (!rows.length) {
    body += `<p class="empty">${esc('Geen geboekte transacties in deze selectie.')}</p>`;
  } else {
    const label = { new: 'Nieuw', known: 'Al bekend', review: 'Mogelijk dubbel' };
    body += '<table class="ais-rows"><tbody>' + rows.slice(0, AIS_SYNC_LIST_ROWS).map((r) => `<tr><td>${esc(r.entry.date)}</td>`
      + `<td>${esc(r.entry.description || r.entry.counterparty || 'Banktransactie')}</td><td class="num">${esc(bankSigned(r.entry.amount))}</td>`
      + `<td>${esc(label[r.status])}</td></tr>`).join('') + '</tbody></table>';
    if (rows.length > AIS_SYNC_LIST_ROWS) {
      body += `<p class="field-hint">${esc('Hier staan de eerste 40 van ' + rows.length + ' boekingen. Na opslaan vind je de volledige lijst in Banktransacties.')}</p>`;
    }
  }
  return `<details class="ais-review" data-ais-review="${esc(uid)}" tabindex="-1"${openAttr}><summary>${esc(name)} · ${esc(counts)}</summary>${body}</details>`;
}

function aisResultMarkup(run) {
  const r = run.flowResult;
  const failed = r.failed;
  let out = `<p class="page-eyebrow">Lokaal opgeslagen</p>`
    + (failed ? `<h3>Je beschikbare gegevens zijn bijgewerkt</h3><p>${esc(failed + ' rekening(en) konden niet worden opgehaald. De opgeslagen gegevens van de andere rekeningen zijn beschikbaar.')}</p>`
      : `<h3>Je bent weer bij</h3><p>${esc('Je gekozen boekingen zijn verwerkt en de lokale opslag is bevestigd.')}</p>`)
    + '<div class="ais-figures">' + [['Toegevoegd', r.added], ['Al bekend', r.known], ['Bewust overgeslagen', r.skipped], ['Niet opgehaald', failed]]
      .map(([label, n]) => `<div class="ais-figure"><span>${esc(label)}</span><strong>${esc(n)}</strong></div>`).join('') + '</div>'
    + (r.balanceUpdated ? `<p><strong>Actueel plansaldo</strong> ${esc(money(r.balanceCents))}</p>` : '<p><strong>Startsaldo behouden</strong> Ongewijzigd</p>');
  if (r.reservationShortfall > 0) out += `<p>${esc(money(r.reservationShortfall) + ' van je reserveringen is niet gedekt door dit banksaldo.')}</p>`;
  const pending = typeof hasPendingPaymentPlan === 'function' && hasPendingPaymentPlan();
  out += pending
    ? `<p>${esc('Controleer het nieuwe betaalvoorstel voordat je de betaalmomenten toepast.')}</p><div class="form-actions">`
      + '<button type="button" class="btn primary" data-plan-review-action="review">Betaalvoorstel beoordelen</button>'
      + aisButton('done-payments', 'Alle betalingen') + aisButton('done-accounts', 'Terug naar rekeningen') + '</div>'
    : `<div class="form-actions">${aisButton('done-payments', 'Bekijk Alle betalingen')}${aisButton('done-accounts', 'Terug naar rekeningen', 'primary')}</div>`;
  return out;
}

function aisSyncMarkup(run) {
  const step = aisSyncStep(run);
  if (step < 0) { run.renderedPhase = null; return ''; }
  if (run.saving) {
    run.renderedPhase = null;
    return aisSyncFrame(run, 2, run.commitPhase === 'persisting'
      ? `<h3>Je wijzigingen worden opgeslagen</h3><p>${esc('Wacht op de bevestiging van de lokale opslag.')}</p>`
      : '<h3>Boekingen controleren en verwerken</h3>');
  }
  run.renderedPhase = step === 0 ? 'preflight' : step === 2 ? 'review' : step === 3 ? 'result' : null;
  const body = step === 0 ? aisChoiceMarkup(run) : step === 1 ? aisFetchMarkup(run) : step === 2 ? aisReviewMarkup(run) : aisResultMarkup(run);
  return aisSyncFrame(run, step, body);
}

function aisSyncAfterPaint(run, root) {
  const step = aisSyncStep(run);
  if (step !== run.shownStep) {
    run.shownStep = step;
    const heading = root.querySelector ? root.querySelector('#ais-sync-heading') : null;
    if (heading && heading.focus) heading.focus({ preventScroll: true });
  }
}

function aisSyncForgetSingle(run) {
  if (run.bulk && run.bulk.length === 1 && !run.saving) aisSyncForget(run);
}

function aisSyncForget(run) {
  run.preflight = false;
  run.reviewChoice = null;
  run.bulk = null;
  run.flowResult = null;
  run.saving = false;
  run.renderedPhase = null;
}

// ---- saving ---------------------------------------------------------------------------------

function aisFrames() {
  return new Promise((resolve) => {
    const raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (fn) => setTimeout(fn, 16);
    raf(() => raf(resolve));
  });
}

// A failed save: the sentence on the message line, the view repainted, and the focus on the account
// review the failure points at (unfolded) or on the message line; a pointed field takes the focus itself.
function aisSaveFail(run, text, uid, fieldId) {
  run.message = text;
  run.busy = false;
  run.saving = false;
  run.errorUid = uid || null;
  run.errorFieldId = fieldId || null;
  if (uid) { if (!run.expandedUids) run.expandedUids = new Set(); run.expandedUids.add(uid); }
  aisLivePaint(run);
  aisFocusSaveError(run);
}

function aisFocusSaveError(run) {
  const root = aisLiveCurrent(run) ? $(aisRootId(run)) : null;
  if (!root) return;
  const review = run.errorUid
    ? [...root.querySelectorAll('[data-ais-review]')].find((el) => el.getAttribute('data-ais-review') === run.errorUid) : null;
  const target = review || $('ais-live-message');
  const field = run.errorFieldId ? $(run.errorFieldId) : null;
  const shown = field || target;
  if (!shown) return;
  const reduced = typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (typeof shown.scrollIntoView === 'function') shown.scrollIntoView({ behavior: reduced ? 'auto' : 'smooth', block: field ? 'center' : 'start' });
  if (typeof shown.focus === 'function') shown.focus({ preventScroll: true });
}

// The field a duplicate decision is made in: the row's select, or the box that skips them all.
function aisDuplicateFieldId(uid, reviewRows, row) {
  return reviewRows.length > AIS_SYNC_ROW_DECISIONS ? 'ais-skip-all-' + uid : 'ais-dup-' + uid + '-' + reviewRows.indexOf(row);
}

async function aisSaveSync(run) {
  if (!aisMayWrite() || !run.bulk) return;
  const before = Finance.clone(state);
  const identity = state;
  const importedAt = new Date().toISOString();
  const fetched = run.bulk.filter((i) => i.data);
  if (!fetched.length) return aisSaveFail(run, AIS_SYNC_TEXT.noData);
  const choice = run.syncChoice;
  let doc = state;
  let added = 0;
  let known = 0;
  let skipped = 0;
  const sources = [];
  const reviewed = new Map();
  try {
    for (const item of fetched) {
      const uid = item.account.uid;
      const report = BankAIS.preview(doc, item.data.batch);
      const decisions = Object.assign(Object.create(null), run.duplicateDecisions[uid] || {});
      const reviewRows = report.rows.filter((row) => row.status === 'review');
      known += report.rows.filter((row) => row.status === 'known').length;
      for (const row of reviewRows) {
        const d = decisions[row.entry.bankId];
        if (d !== 'skip' && d !== 'include') {
          return aisSaveFail(run, 'Controleer de mogelijke dubbele betalingen bij ' + aisSyncName(run, item.account)
            + ' en kies toevoegen of overslaan.', uid, aisDuplicateFieldId(uid, reviewRows, row));
        }
        if (d === 'skip') skipped += 1;
      }
      const result = BankAIS.importConfirmed(doc, item.data.batch, { confirmed: true, decisions, importedAt });
      doc = result.state;
      added += result.added;
      const source = aisSyncSource(run, item);
      source.confirmedLocalIds = [];
      sources.push(source);
      reviewed.set(uid, { source, reviewRows, decisions });
      doc = BankAccountIcons.bind(doc, item.data.batch.account, uid);
      doc = BankBalance.bindMetadata(doc, aisMetadataTarget(item));
    }
    let audit = null;
    let balanceCents = null;
    let shortfall = 0;
    if (choice.balanceEnabled) {
      if (typeof BankBalance === 'undefined') return aisSaveFail(run, AIS_SYNC_TEXT.restart);
      if (!choice.balanceUids.length) return aisSaveFail(run, AIS_SYNC_TEXT.pickBalance);
      for (const uid of choice.balanceUids) {
        const item = run.bulk.find((i) => i.account.uid === uid);
        // A read that failed has no data either: its own sentence names the account.
        if (item && item.error) {
          return aisSaveFail(run, 'Het saldo van ' + (aisSyncName(run, item.account) || 'een gekozen rekening')
            + ' kon niet worden opgehaald. Er is geen saldo overgenomen. Probeer opnieuw of pas je selectie bewust aan.', uid);
        }
        if (!item || !item.data) return aisSaveFail(run, AIS_SYNC_TEXT.balanceMissing);
      }
      // A row skipped as already present is in the register, so the fetched balance contains it: its one
      // candidate is confirmed as that row.
      for (const uid of choice.balanceUids) {
        const { source, reviewRows, decisions } = reviewed.get(uid);
        for (const row of reviewRows) {
          if (decisions[row.entry.bankId] === 'include') continue;
          if (row.candidateCount !== 1) return aisSaveFail(run, AIS_SYNC_TEXT.resolveFirst, uid, aisDuplicateFieldId(uid, reviewRows, row));
          source.confirmedLocalIds.push(row.candidates[0]);
        }
      }
      const rebased = BankBalance.rebase(doc, sources, choice.balanceUids);
      doc = rebased.state;
      audit = rebased.audit;
      balanceCents = audit.balanceCents;
      shortfall = rebased.reservationShortfall || 0;
    }
    run.saving = true;
    run.commitPhase = 'processing';
    run.busy = true;
    aisLivePaint(run);
    await aisFrames();
    if (!aisLiveCurrent(run)) return undefined;
    if (!aisDesktop().canWrite || state !== identity || externalChange) return aisSaveFail(run, AIS_SYNC_TEXT.changed);
    const message = bankRecognizeAndCommit(doc, {
      strong: true, imported: added, forceSave: true, silent: true,
      beforeSave: audit ? () => prepareBankBalanceReview(before, audit) : undefined,
    });
    if (message === undefined || message === null) return aisSaveFail(run, AIS_SYNC_TEXT.saveFailed);
    run.commitPhase = 'persisting';
    aisLivePaint(run);
    await aisDesktop().flush();
    if (aisLiveCurrent(run) && audit) await onBankBalanceCommitted(before, audit);
    run.saving = false;
    run.busy = false;
    run.syncCommitted = true;
    run.flowResult = { added, known, skipped, failed: run.bulk.filter((i) => !i.data).length, balanceUpdated: !!audit,
      balanceCents, reservationShortfall: shortfall };
    aisLivePaint(run);
  } catch (error) {
    return aisSaveFail(run, aisErrorText(error) || AIS_SYNC_TEXT.saveFailed);
  }
  return undefined;
}

// ---- actions --------------------------------------------------------------------------------

const AIS_SYNC_ACTIONS = {
  'sync-all': (run) => aisBeginSync(run, aisAccounts(run).map((a) => a.uid), false),
  'read-account': (run, el) => aisBeginSync(run, [el.getAttribute('data-uid')], false),
  read: (run) => aisBeginSync(run, [run.dialogUid || (aisAccounts(run)[0] || {}).uid].filter(Boolean), false),
  'sync-start': (run) => aisSyncStart(run),
  'sync-cancel': (run) => {
    if (run.reviewChoice && run.bulk) {
      run.syncChoice = run.reviewChoice;
      run.reviewChoice = null;
      run.preflight = false;
      run.message = '';
    } else {
      aisSyncForget(run);
    }
    aisLivePaint(run);
  },
  'sync-options': (run) => aisBeginSync(run, run.syncScope || [], true),
  'retry-failed': (run) => {
    const sources = run.bulk.map((i) => aisSyncSource(run, i));
    const again = run.bulk.filter((i, n) => i.error || !i.data
      || (run.syncChoice.balanceEnabled && run.syncChoice.balanceUids.includes(i.account.uid) && !aisCandidateOf(sources[n]).ok));
    return aisReadAccounts(run, again);
  },
  'save-sync': (run) => aisSaveSync(run),
  'done-payments': (run) => { aisSyncForget(run); if (!run.page) closeModal(); go('betalingen'); },
  'done-accounts': (run) => { aisSyncForget(run); if (!run.page) { closeModal(); go('gekoppelde-rekeningen'); } else aisLivePaint(run); },
};

function aisSyncAction(name) { return AIS_SYNC_ACTIONS[name] || null; }

// Ticking boxes in the wizard repaints its live summaries.
function onAisSyncField(event) {
  const el = event.target;
  const run = aisLive.run;
  if (event.type !== 'change' || !el || !el.hasAttribute || !aisLiveCurrent(run) || run.busy) return false;
  if (el.hasAttribute('data-ais-skip-all')) {
    const uid = el.value;
    run.duplicateSkipAll[uid] = !!el.checked;
    const item = run.bulk.find((i) => i.account.uid === uid);
    const report = item ? aisSyncReport(item) : null;
    const decisions = run.duplicateDecisions[uid] || (run.duplicateDecisions[uid] = {});
    for (const row of (report ? report.rows : []).filter((r) => r.status === 'review')) {
      if (el.checked) decisions[row.entry.bankId] = 'skip';
      else if (decisions[row.entry.bankId] === 'skip') delete decisions[row.entry.bankId];
    }
    aisLivePaint(run);
    return true;
  }
  if (el.hasAttribute('data-ais-sync-read') || el.hasAttribute('data-ais-sync-balance') || el.hasAttribute('data-ais-review-balance')
    || el.hasAttribute('data-ais-duplicate') || el.id === 'ais-sync-balance-enabled' || el.id === 'ais-review-balance-enabled') {
    aisSyncReadBack(run);
    aisLivePaint(run);
    return true;
  }
  return false;
}

defineFieldHandler('change', onAisSyncField);
