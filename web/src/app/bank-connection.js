'use strict';
// The live bank connection: the page "Gekoppelde rekeningen" and the dialog "Bankkoppeling". One run at a
// time holds what the screens show; every answer first checks that its run is still the one on screen.

const AIS_LIVE_TEXT = Object.freeze({
  pageTitle: 'Gekoppelde rekeningen',
  pageIntro: 'Bekijk je banktoestemming en haal gegevens op per gekoppelde rekening.',
  outside: 'Open de Windows-app om een bankrekening te koppelen.',
  consentHead: 'Banktoestemming',
  consentIntro: 'Geef via je bank toestemming voor inzage met Enable Banking.',
  checking: 'Banktoestemming wordt gecontroleerd.',
  busy: 'Even wachten. Tessaryn verwerkt je verzoek.',
  failed: 'Het bankverzoek is niet gelukt.',
  denied: 'Er is geen toestemming verleend. Je kunt een nieuwe aanvraag starten.',
  missing: 'De vorige toestemmingsaanvraag is verlopen of niet meer beschikbaar. Start een nieuwe aanvraag.',
  notYet: 'De bank heeft de toestemming nog niet bevestigd.',
  expiredRemoved: 'Verlopen koppeling lokaal verwijderd. Controleer de toestemming bij je bank.',
  withdrawn: 'De toestemming is ingetrokken. Je ingeladen boekingen staan in Banktransacties.',
  retrying: ' Tessaryn controleert deze aanvraag automatisch opnieuw zolang de aanvraag geldig is. Je hoeft geen nieuwe banktoestemming te geven.',
  pendingLead: 'Rond de toestemming in je browser af. ',
  pendingRetry: 'Tessaryn probeert dezelfde aanvraag automatisch opnieuw te controleren.',
  pendingFailed: 'Controleer daarna opnieuw in Tessaryn.',
  pendingWait: 'Tessaryn controleert ondertussen of de bank klaar is.',
  expired: 'Deze toestemming is verlopen. Verwijder de oude koppeling om opnieuw te verbinden.',
  choose: 'Je geeft bij je bank toestemming voor inzage in je rekeningen, saldi en boekingen. Tijdens het ophalen loopt het antwoord via Enable Banking en de Tessaryn-bankservice. Je administratie blijft op deze pc.',
  noBanks: 'Er zijn momenteel geen Nederlandse banken beschikbaar voor deze koppeling.',
  none: 'Geen actieve bankkoppeling.',
  confirmHead: 'Wil je de banktoestemming intrekken?',
  keeps: 'Tessaryn bewaart je ingeladen boekingen, betaalregistraties en betaalplan op deze pc.',
  broad: 'Van een of meer rekeningen ontbreekt het IBAN-uiteinde. Daarom toont Tessaryn alle lokale bankreferenties.',
  narrow: 'Dit zijn mogelijke overeenkomsten op basis van de laatste vier IBAN-cijfers.',
  iconSaved: 'Rekeningicoon bewaard.',
  accountSaved: 'Rekeninginstellingen bewaard.',
  roleApplied: 'Rekeningrol toegepast op het opgeslagen saldo. Beoordeel je nieuwe betaalvoorstel.',
  roleLater: 'Rekeninginstellingen bewaard. Synchroniseer de saldorekeningen om de bescherming toe te passen.',
  livingNote: 'Boodschappen en leefgeld worden automatisch herkend. Het saldo op een leefgeldrekening blijft beschermd.',
});

// The four passing troubles of the bank service that a waiting claim may retry on its own.
const AIS_PASSING_FAILURES = new Set([
  'De bankservice is niet bereikbaar. Controleer je internetverbinding.',
  'De bankservice reageert niet op tijd. Probeer het opnieuw.',
  'Er kon geen verbinding met de bankservice worden gemaakt. Probeer het opnieuw.',
  'De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw.',
]);
const AIS_POLL_MS = 2500;
const AIS_RETRY_MS = [2500, 5000, 10000, 15000];
const AIS_TYPE_FILTERS = [['', 'Alle rekeningen'], ['personal', 'Particulier'], ['business', 'Zakelijk'], ['unknown', 'Nog niet ingesteld']];
const AIS_MAX_SYNC_SECONDS = 8640000000000;

const aisLive = { run: null };

function aisDesktop() { return typeof window !== 'undefined' ? window.ZantDesktop : null; }
function aisAccountId() {
  const d = aisDesktop();
  return d && d.account ? d.account.id : null;
}
function aisRootId(run) { return run.page ? 'ais-live-page' : 'ais-live-dialog'; }
function aisDialogOpen() {
  const dialog = $('modal');
  return !!(dialog && dialog.open);
}

function aisLiveCurrent(run) {
  if (!run || aisLive.run !== run || aisAccountId() !== run.accountId || !$(aisRootId(run))) return false;
  return run.page ? view === 'gekoppelde-rekeningen' : view === 'bank' && aisDialogOpen();
}

function aisNewRun(page) {
  return {
    accountId: aisAccountId(), page, connection: null, banks: null, bankName: '', message: '', busy: false, timer: null,
    pendingDeadline: null, claimRetrying: false, claimFailures: 0, pollFailed: false, confirmDisconnect: false,
    accountNumbers: new Map(), accountTypeFilter: '',
  };
}

function aisStopTimer(run) {
  if (run && run.timer) clearTimeout(run.timer);
  if (run) run.timer = null;
}

function aisErrorText(error) {
  const raw = error && error.message ? error.message : String(error || '');
  return raw.replace(/^\s*Error:\s*/, '').trim();
}

// ---- names and times --------------------------------------------------------------------------

function aisSyncTime(seconds) {
  if (!Number.isSafeInteger(seconds) || seconds <= 0 || seconds > AIS_MAX_SYNC_SECONDS) return 'onbekend';
  return new Date(seconds * 1000).toLocaleString('nl-NL', { dateStyle: 'medium', timeStyle: 'short' });
}

// The account as the settings know it: the IBAN learned from a read in this run, else the one stored
// with the account's metadata, icon or saved balance, so that a restart keeps the account's own name,
// type and role.
function aisAccountTarget(account, run) {
  const known = run && run.accountNumbers.get(account.uid);
  const target = { uid: account.uid, label: account.label, ibanLast4: account.ibanLast4, accountType: account.accountType };
  if (known) target.account = known;
  return typeof BankBalance !== 'undefined' ? BankBalance.targetFor(state, target) : target;
}

function aisAccountName(account, run) {
  const base = typeof BankBalance !== 'undefined' ? BankBalance.label(state, aisAccountTarget(account, run)) : (account.label || 'Rekening');
  return /^\d{4}$/.test(account.ibanLast4 || '') ? base + ' · IBAN eindigt op ' + account.ibanLast4 : base;
}

function aisAccounts(run) {
  return run.connection && Array.isArray(run.connection.accounts) ? run.connection.accounts : [];
}

// ---- the request step ------------------------------------------------------------------------

async function aisLiveInvoke(run, request, automatic) {
  aisStopTimer(run);
  run.busy = true;
  run.pollFailed = false;
  if (!automatic) {
    run.message = '';
    aisLivePaint(run);
  }
  const wasRetrying = run.claimRetrying;
  let delay = AIS_POLL_MS;
  try {
    const answer = await aisDesktop().aisLive(request);
    if (!aisLiveCurrent(run)) return;
    if (run.claimRetrying) run.message = '';
    run.claimRetrying = false;
    run.claimFailures = 0;
    if (request.action === 'banks') {
      run.banks = answer && Array.isArray(answer.banks) ? answer.banks.filter((b) => typeof b === 'string') : [];
    } else {
      run.connection = answer && typeof answer === 'object' ? answer : { status: 'disconnected' };
      if (typeof run.connection.bankName === 'string' && run.connection.bankName) run.bankName = run.connection.bankName;
      const status = run.connection.status;
      if (status === 'denied') run.message = AIS_LIVE_TEXT.denied;
      if (status === 'missing') run.message = AIS_LIVE_TEXT.missing;
      if (status === 'pending') {
        const next = Number(run.connection.expiresAt) * 1000;
        const old = run.pendingDeadline;
        run.pendingDeadline = request.action === 'start' || old === null ? next : Math.min(old, next);
      } else {
        run.pendingDeadline = null;
      }
      if (!automatic && request.action === 'claim' && status === 'pending') run.message = AIS_LIVE_TEXT.notYet;
      if (request.action === 'disconnect') {
        run.confirmDisconnect = false;
        run.message = status === 'expired_removed' ? AIS_LIVE_TEXT.expiredRemoved : AIS_LIVE_TEXT.withdrawn;
      }
    }
  } catch (error) {
    if (!aisLiveCurrent(run)) return;
    const text = aisErrorText(error);
    run.pollFailed = request.action === 'claim';
    run.claimRetrying = false;
    run.message = text || AIS_LIVE_TEXT.failed;
    if (request.action === 'claim' && run.connection && run.connection.status === 'pending' && AIS_PASSING_FAILURES.has(text)) {
      run.claimFailures += 1;
      delay = AIS_RETRY_MS[Math.min(run.claimFailures, AIS_RETRY_MS.length) - 1];
      run.claimRetrying = true;
      run.message = text + AIS_LIVE_TEXT.retrying;
    }
  }
  run.busy = false;
  const waiting = !!(run.connection && run.connection.status === 'pending');
  if (!automatic || !waiting || run.claimRetrying || wasRetrying) aisLivePaint(run);
  if (waiting) aisSchedulePoll(run, delay);
}

function aisSchedulePoll(run, delay = AIS_POLL_MS) {
  aisStopTimer(run);
  if (!aisLiveCurrent(run) || !run.connection || run.connection.status !== 'pending') return;
  const deadline = run.pendingDeadline !== null ? run.pendingDeadline : Number(run.connection.expiresAt) * 1000;
  const remaining = deadline - Date.now();
  if (!Number.isFinite(remaining)) return;
  if (remaining <= 0) {
    run.connection = Object.assign({}, run.connection, { status: 'expired' });
    run.message = '';
    run.claimRetrying = false;
    run.claimFailures = 0;
    aisLivePaint(run);
    return;
  }
  run.timer = setTimeout(() => {
    run.timer = null;
    if (!aisLiveCurrent(run) || run.busy) return;
    if (Date.now() >= deadline) {
      aisSchedulePoll(run);
      return;
    }
    aisLiveInvoke(run, { action: 'claim' }, true);
  }, Math.min(delay, remaining));
}

// ---- painting --------------------------------------------------------------------------------

function aisButton(action, label, kind = '', attrs = '') {
  return `<button type="button" class="btn${kind ? ' ' + kind : ''}" data-ais-live="${esc(action)}"${attrs}>${esc(label)}</button>`;
}

function aisLocalImpact(run) {
  const accounts = aisAccounts(run);
  const suffixes = accounts.map((a) => a.ibanLast4).filter((d) => /^\d{4}$/.test(d || ''));
  const broad = !accounts.length || suffixes.length !== accounts.length;
  const matches = (value) => {
    const compact = String(value || '').replace(/\s+/g, '');
    return broad ? true : suffixes.some((s) => compact.endsWith(s));
  };
  const rows = (state.bankTransactions || []).filter((r) => r && matches(r.account) && (broad ? true : !!r.account));
  const names = ((state.settings && state.settings.bankAccounts) || []).filter((e) => e && matches(e.account));
  const rowIds = new Set(rows.map((r) => r.id));
  const linked = new Set();
  for (const r of rows) {
    if (r.reconciliation && r.reconciliation.paymentId) linked.add(r.reconciliation.paymentId);
  }
  const eventIds = new Set(rows.map((r) => r.reconciliation && r.reconciliation.eventId).filter(Boolean));
  const payments = (state.payments || []).filter((p) => p && (linked.has(p.id) || eventIds.has(p.eventId)
    || rowIds.has(p.sourceId) || (typeof p.sourceId === 'string' && p.sourceId.startsWith('bank-once-') && rowIds.has(p.sourceId.slice(10)))));
  const noun = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const examples = names.map((e) => e.label).filter(Boolean);
  const shown = examples.slice(0, 8).join(' · ') + (examples.length > 8 ? ' …' : '');
  return `<p>${esc(broad ? AIS_LIVE_TEXT.broad : AIS_LIVE_TEXT.narrow)}</p><ul class="ais-impact">`
    + `<li>${esc(noun(rows.length, 'lokale bankboeking', 'lokale bankboekingen'))}</li>`
    + `<li>${esc(noun(payments.length, 'betaalregistratie', 'betaalregistraties') + ' in je administratie')}</li>`
    + `<li>${esc(noun(names.length, 'lokale rekeningnaam', 'lokale rekeningnamen'))}</li></ul>`
    + (shown ? `<p class="ais-examples">${esc(shown)}</p>` : '');
}

function aisEndDate(seconds) {
  const n = Number(seconds);
  return Number.isFinite(n) ? new Date(n * 1000).toLocaleDateString('nl-NL', { day: 'numeric', month: 'long', year: 'numeric' }) : 'onbekend';
}

function aisAccountRow(run, account) {
  const target = aisAccountTarget(account, run);
  const info = BankBalance.typeInfo(state, target);
  const source = { bank: 'doorgegeven door de bank', manual: 'zelf ingesteld', unknown: 'bank heeft het rekeningtype niet doorgegeven' }[info.source];
  const ibanKnown = !!target.account;
  const role = BankBalance.planningRoleInfo(state, target);
  const iconKey = typeof BankAccountIcons !== 'undefined' ? BankAccountIcons.get(state, target) : 'bank';
  const picker = typeof BankAccountIcons !== 'undefined' ? BankAccountIcons.picker('ais-icon-' + account.uid, iconKey) : '';
  const own = ibanKnown ? ((state.settings && state.settings.bankAccounts) || []).find((e) => e && e.account === target.account) : null;
  const uid = esc(account.uid);
  return `<article class="ais-account" data-ais-account="${uid}">`
    + `<div class="ais-account-head"><span class="ais-account-icon">${typeof BankAccountIcons !== 'undefined' ? BankAccountIcons.svg(iconKey) : ''}</span>`
    + `<div><h3>${esc(aisAccountName(account, run))}</h3>`
    + `<p>${esc('Laatst opgehaald ' + aisSyncTime(account.lastSuccessfulSyncAt))}</p>`
    + `<p>${esc(info.label + ' · ' + source)}</p>`
    + `<p>${esc('Rekeningrol · ' + (role.role === 'living' ? 'Leefgeld' : 'Algemene betalingen') + (role.source === 'automatic' ? ' · automatisch herkend' : ' · zelf gekozen'))}</p></div></div>`
    + `<details class="ais-account-settings"><summary>Naam, type en icoon aanpassen</summary>${picker}`
    + aisButton('save-icon', 'Icoon bewaren', 'small', ` data-uid="${uid}"`)
    + field('ais-label-' + account.uid, 'Eigen rekeningnaam', own ? own.label : '', 'text',
      `maxlength="100"${ibanKnown ? '' : ' disabled'}`, ibanKnown ? 'Naam van de bank gebruiken' : 'Eerst saldo en boekingen ophalen')
    + select('ais-type-' + account.uid, 'Rekeningtype', info.source === 'manual' ? info.type : 'bank',
      { bank: 'Bankgegeven gebruiken', personal: 'Particulier', business: 'Zakelijk', unknown: 'Nog niet ingesteld' })
    + select('ais-role-' + account.uid, 'Rol in betaalplanning', role.selection,
      { automatic: 'Automatisch op basis van rekeningnaam', living: 'Leefgeld beschermen', general: 'Algemene betalingen' }, ibanKnown ? '' : 'disabled')
    + `<p class="field-hint">${esc(AIS_LIVE_TEXT.livingNote)}</p>`
    + aisButton('save-account', 'Rekeninginstellingen bewaren', '', ` data-uid="${uid}"`) + '</details>'
    + aisButton('read-account', 'Saldo en boekingen ophalen', 'primary', ` data-uid="${uid}"`) + '</article>';
}

function aisAuthorizedMarkup(run) {
  const c = run.connection;
  const accounts = aisAccounts(run);
  let out = `<p class="ais-status"><strong>Actief</strong>${esc(' · Toestemming voor ' + (c.bankName || '') + ' loopt tot ' + aisEndDate(c.expiresAt) + '.')}</p>`
    + `<div class="ais-toolbar"><div><h3>Rekeningen bijwerken</h3><p>${esc('Haal boekingen en beschikbare saldi op voor je betaalplanning.')}</p></div>`
    + aisButton('sync-all', 'Alles synchroniseren', 'primary') + '</div>';
  if (!run.page) {
    const options = new Map(accounts.map((a) => [a.uid, aisAccountName(a, run)]));
    return out + select('ais-account-choice', 'Gekoppelde rekening', run.dialogUid || '', options)
      + `<div class="form-actions">${aisButton('confirm-disconnect', 'Toestemming intrekken', 'danger')}${aisButton('read', 'Saldo en boekingen ophalen', 'primary')}</div>`;
  }
  const audit = state.settings && state.settings.bankBalanceSync;
  if (audit && Array.isArray(audit.accounts)) {
    out += `<p>${esc('Laatst overgenomen banksaldo ' + aisSyncTime(audit.syncedAt) + ' · ' + money(audit.balanceCents) + ' uit '
      + audit.accounts.map((a) => a.label).join(', ') + '.')}</p>`;
  }
  const forecast = typeof liquidityForecast !== 'undefined' ? liquidityForecast : null;
  if (forecast && forecast.known && Number.isFinite(forecast.balanceNow)) {
    out += `<p>${esc('Saldo in je betaalplanning ' + money(forecast.balanceNow) + (forecast.snapshotDate ? ' · peildatum ' + dateName(forecast.snapshotDate) : '') + '.'
      + (forecast.currentCashKnown === false ? ' Werk je saldo bij voor actuele betaalvoorstellen.' : ''))}</p>`;
  }
  out += '<div class="ais-filters" role="group" aria-label="Rekeningtype">' + AIS_TYPE_FILTERS.map(([value, label]) =>
    `<button type="button" class="btn small${run.accountTypeFilter === value ? ' active' : ''}" data-ais-live="filter-accounts" data-filter="${esc(value)}"`
    + ` aria-pressed="${run.accountTypeFilter === value ? 'true' : 'false'}">${esc(label)}</button>`).join('') + '</div>';
  const shown = accounts.filter((a) => !run.accountTypeFilter
    || BankBalance.getAccountType(state, aisAccountTarget(a, run)) === run.accountTypeFilter);
  out += `<div class="ais-accounts">${shown.map((a) => aisAccountRow(run, a)).join('')}</div>`;
  return out + `<div class="form-actions">${aisButton('confirm-disconnect', 'Toestemming intrekken', 'danger')}${aisButton('sync-all', 'Alles synchroniseren', 'primary')}</div>`;
}

function aisLiveMarkup(run) {
  const wizard = typeof aisSyncMarkup === 'function' ? aisSyncMarkup(run) : '';
  if (wizard) return wizard;
  if (run.busy) return `<p class="ais-busy" role="status">${esc(AIS_LIVE_TEXT.busy)}</p>`;
  const c = run.connection || { status: 'disconnected' };
  if (run.confirmDisconnect) {
    const n = aisAccounts(run).length;
    const scope = n === 1 ? 'de gekoppelde rekening' : 'alle ' + n + ' rekeningen';
    return `<section class="ais-confirm"><h3>${esc(AIS_LIVE_TEXT.confirmHead)}</h3>`
      + `<p>${esc('Hiermee stopt het ophalen voor ' + scope + ' binnen deze toestemming bij ' + (c.bankName || run.bankName) + '.')}</p>`
      + aisLocalImpact(run) + `<p>${esc(AIS_LIVE_TEXT.keeps)}</p>`
      + `<div class="form-actions">${aisButton('back', 'Annuleren')}${aisButton('disconnect', 'Toestemming intrekken', 'danger')}</div></section>`;
  }
  if (c.status === 'authorized') return aisAuthorizedMarkup(run);
  if (c.status === 'pending') {
    const tail = run.claimRetrying ? AIS_LIVE_TEXT.pendingRetry : run.pollFailed ? AIS_LIVE_TEXT.pendingFailed : AIS_LIVE_TEXT.pendingWait;
    return `<p>${esc(AIS_LIVE_TEXT.pendingLead + tail)}</p>`
      + `<div class="form-actions">${aisButton('cancel', 'Aanvraag annuleren')}${aisButton('claim', 'Toestemming controleren', 'primary')}</div>`;
  }
  if (c.status === 'expired') {
    const action = aisAccounts(run).length ? 'disconnect' : 'cancel';
    return `<p>${esc(AIS_LIVE_TEXT.expired)}</p><div class="form-actions">${aisButton(action, 'Verlopen koppeling verwijderen', 'primary')}</div>`;
  }
  if (Array.isArray(run.banks)) {
    if (!run.banks.length) return `<p class="empty">${esc(AIS_LIVE_TEXT.noBanks)}</p>`;
    const options = new Map(run.banks.map((b) => [b, b]));
    return select('ais-bank', 'Nederlandse bank', aisChosenBank(run), options) + `<p>${esc(AIS_LIVE_TEXT.choose)}</p>`
      + `<div class="form-actions">${aisButton('start', 'Toestemming bij mijn bank openen', 'primary')}</div>`;
  }
  return `<p>${esc(AIS_LIVE_TEXT.none)}</p><div class="form-actions">${aisButton('banks', 'Beschikbare banken ophalen', 'primary')}</div>`;
}

// The last chosen bank while it is offered, else the first one offered.
function aisChosenBank(run) {
  const banks = Array.isArray(run.banks) ? run.banks : [];
  return banks.includes(run.bankName) ? run.bankName : (banks[0] || '');
}

function aisLivePaint(run) {
  if (!aisLiveCurrent(run)) return;
  const root = $(aisRootId(run));
  root.innerHTML = `<p id="ais-live-message" class="ais-message" role="status" aria-live="polite" tabindex="-1"${run.message ? '' : ' hidden'}>${esc(run.message)}</p>`
    + aisLiveMarkup(run);
  if (typeof aisSyncAfterPaint === 'function') aisSyncAfterPaint(run, root);
}

// ---- the page and the dialog -----------------------------------------------------------------

function aisLivePage() {
  const head = title(AIS_LIVE_TEXT.pageTitle, AIS_LIVE_TEXT.pageIntro, false);
  const desktop = aisDesktop();
  if (!desktop || !desktop.isNative) return head + `<section class="panel"><p class="empty">${esc(AIS_LIVE_TEXT.outside)}</p></section>`;
  const plan = (state && Array.isArray(state.bankTransactions) && state.bankTransactions.length)
    ? '<button type="button" class="btn" data-bank-plan="open">Betaalplan vullen uit bankhistorie</button>' : '';
  return head + `<section class="panel ais-live-panel">${panelHead(AIS_LIVE_TEXT.consentHead, AIS_LIVE_TEXT.consentIntro,
    `<div class="ais-links"><a href="#bank" class="btn">Naar Banktransacties</a>${plan}</div>`)}`
    + `<div id="ais-live-page" class="ais-live-root"><p>${esc(AIS_LIVE_TEXT.checking)}</p></div></section>`
    + (typeof aisSandboxPanel === 'function' ? aisSandboxPanel() : '');
}

function initAisLivePage() {
  const root = $('ais-live-page');
  const old = aisLive.run;
  if (view !== 'gekoppelde-rekeningen' || !root) {
    if (old && old.page) {
      aisStopTimer(old);
      aisLive.run = null;
    }
    return;
  }
  if (old && old.page && old.accountId === aisAccountId()) {
    aisLivePaint(old);
    if (old.connection && old.connection.status === 'pending' && !old.timer && !old.busy) aisSchedulePoll(old);
    return;
  }
  aisStopTimer(old);
  const run = aisNewRun(true);
  aisLive.run = run;
  aisLiveInvoke(run, { action: 'status' }, false);
}

function aisOpenDialog() {
  aisStopTimer(aisLive.run);
  const run = aisNewRun(false);
  aisLive.run = run;
  modal('Bankkoppeling', '<div id="ais-live-dialog" class="ais-live-root"></div>');
  const dialog = $('modal');
  if (dialog && dialog.addEventListener) {
    const closed = () => {
      dialog.removeEventListener('close', closed);
      aisStopTimer(run);
      if (aisLive.run === run) aisLive.run = null;
    };
    dialog.addEventListener('close', closed);
  }
  aisLiveInvoke(run, { action: 'status' }, false);
}

// ---- actions ---------------------------------------------------------------------------------

function aisFieldValue(id) {
  const el = $(id);
  return el ? String(el.value || '') : '';
}

function aisReadBack(run) {
  if (!run.page && $('f-ais-account-choice')) run.dialogUid = aisFieldValue('f-ais-account-choice');
  if ($('f-ais-bank')) run.bankName = aisFieldValue('f-ais-bank');
  if (typeof aisSyncReadBack === 'function') aisSyncReadBack(run);
}

function aisMayWrite() {
  const desktop = aisDesktop();
  return !!(desktop && desktop.canWrite) && bankMayChange();
}

function aisSaveIcon(run, uid) {
  const account = aisAccounts(run).find((a) => a.uid === uid);
  if (!account || !aisMayWrite()) return;
  const checked = [...document.querySelectorAll(`input[name="ais-icon-${uid}"]`)].find((input) => input.checked);
  if (!checked) return;
  bankCommit(BankAccountIcons.set(state, aisAccountTarget(account, run), checked.value), AIS_LIVE_TEXT.iconSaved);
}

function aisSaveAccount(run, uid) {
  const account = aisAccounts(run).find((a) => a.uid === uid);
  if (!account || !aisMayWrite()) return;
  try {
    const target = aisAccountTarget(account, run);
    let next = BankBalance.setAccountType(state, target, aisFieldValue('f-ais-type-' + uid) || 'bank');
    const label = $('f-ais-label-' + uid);
    if (label && !label.disabled) next = BankBalance.setLabel(next, target, String(label.value || ''));
    const role = $('f-ais-role-' + uid);
    if (role && !role.disabled) next = BankBalance.setPlanningRole(next, target, String(role.value || 'automatic'));
    let protectedState = null;
    try {
      protectedState = BankBalance.savedLivingProtection(next).state;
    } catch (error) {
      protectedState = null;
    }
    const before = Finance.clone(state);
    const saved = bankCommit(protectedState || next, AIS_LIVE_TEXT.accountSaved, {
      beforeSave: protectedState ? () => prepareBankBalanceReview(before, null) : undefined,
    });
    if (saved) run.message = protectedState ? AIS_LIVE_TEXT.roleApplied : AIS_LIVE_TEXT.roleLater;
  } catch (error) {
    run.message = messageOf(error, AIS_LIVE_TEXT.failed);
  }
  aisLivePaint(run);
}

const AIS_LIVE_ACTIONS = {
  banks: (run) => aisLiveInvoke(run, { action: 'banks' }, false),
  claim: (run) => aisLiveInvoke(run, { action: 'claim' }, false),
  cancel: (run) => aisLiveInvoke(run, { action: 'cancel' }, false),
  disconnect: (run) => aisLiveInvoke(run, { action: 'disconnect' }, false),
  start: (run) => aisLiveInvoke(run, { action: 'start', bankName: aisChosenBank(run) }, false),
  'confirm-disconnect': (run) => { run.confirmDisconnect = true; aisLivePaint(run); },
  back: (run) => { run.confirmDisconnect = false; if (typeof aisSyncForgetSingle === 'function') aisSyncForgetSingle(run); aisLivePaint(run); },
  'filter-accounts': (run, el) => { run.accountTypeFilter = el.getAttribute('data-filter') || ''; aisLivePaint(run); },
  'save-icon': (run, el) => aisSaveIcon(run, el.getAttribute('data-uid')),
  'save-account': (run, el) => aisSaveAccount(run, el.getAttribute('data-uid')),
};

function onAisLiveClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('[data-ais-live]') : null;
  if (!el) return;
  const action = el.getAttribute('data-ais-live');
  if (action === 'open') {
    event.preventDefault();
    aisOpenDialog();
    return;
  }
  const run = aisLive.run;
  if (!aisLiveCurrent(run) || run.busy) return;
  aisReadBack(run);
  const handler = AIS_LIVE_ACTIONS[action] || (typeof aisSyncAction === 'function' ? aisSyncAction(action) : null);
  if (!handler) return;
  event.preventDefault();
  try {
    const result = handler(run, el, event);
    if (result && typeof result.then === 'function') result.catch((error) => { run.message = aisErrorText(error); aisLivePaint(run); });
  } catch (error) {
    run.message = aisErrorText(error);
    aisLivePaint(run);
  }
}

definePage('gekoppelde-rekeningen', aisLivePage);
defineRenderHook('linked-accounts', initAisLivePage);
if (typeof document !== 'undefined' && document.addEventListener) document.addEventListener('click', onAisLiveClick);
