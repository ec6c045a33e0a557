// The sandbox test of the bank connection: a dialog that drives the host's sandbox commands and shows the
// fictive account in a throw-away administration. The household's own administration is never touched.

const AIS_SANDBOX_TEXT = {
  panelHead: 'Bankkoppeling testen',
  panelIntro: 'Sandbox voor fictieve bankgegevens.',
  panelButton: 'Sandbox openen',
  panelNote: 'Probeer de bankkoppeling met de fictieve rekening van de Enable Banking-sandbox. Je eigen administratie verandert niet.',
  dialogTitle: 'Bankkoppeling testen',
  instruction: 'Gebruik alleen je sandbox-app-ID, het bijbehorende lokale PEM-bestand en een fictieve Mock ASPSP-rekening. Sluit dit scherm om de tijdelijke testgegevens te wissen.',
  waiting: 'Wachten op fictieve toestemming in je browser. Rond daar de Mock ASPSP-stappen af en keer terug naar Tessaryn.',
  starting: 'Kies het PEM-bestand in het Windows-bestandsvenster.',
  balance: 'Beschikbaar testsaldo: ',
  mockIdentity: 'De mockrekening gebruikt een lokaal testkenmerk.',
  noRows: 'Geen geboekte transacties opgehaald.',
  pending: 'Reserveringen overgeslagen: ',
  overlap: 'Er is een mogelijke overlap. Start een nieuwe sandboxtest om deze fictieve gegevens vanuit een leeg overzicht te bekijken.',
  feedback: 'Bekijk de boekingen en voer de testimport uit.',
  importFirst: 'Testimport uitvoeren',
  importAgain: 'Import opnieuw testen',
  fieldLabel: 'Sandbox-app-ID',
  submit: 'Kies PEM en open toestemming',
  badId: 'Vul de sandbox-app-ID uit Enable Banking in.',
  notStarted: 'De sandbox kon niet worden gestart.',
  canceled: 'Bestandskeuze geannuleerd.',
  badResult: 'Enable Banking gaf geen geldig testsaldo of importbestand terug.',
  expired: 'Deze sandboxtest is verlopen. Start opnieuw.',
  failed: 'De sandboxtest is niet gelukt.',
  fictive: 'Fictieve boeking',
  statuses: { new: 'Nieuw', known: 'Al geïmporteerd', review: 'Controle nodig' },
};
const AIS_SANDBOX_POLL_MS = 1200;
const AIS_SANDBOX_STATES = ['waiting', 'ready', 'error', 'canceled'];
const AIS_SANDBOX_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const aisSandbox = { run: null };

function aisSandboxPanel() {
  const desktop = aisDesktop();
  if (!desktop || !desktop.isNative) return '';
  const button = `<button type="button" class="btn" id="ais-sandbox-open">${esc(AIS_SANDBOX_TEXT.panelButton)}</button>`;
  return `<section class="panel ais-sandbox-panel">${panelHead(AIS_SANDBOX_TEXT.panelHead, AIS_SANDBOX_TEXT.panelIntro, button)}`
    + `<p class="note">${esc(AIS_SANDBOX_TEXT.panelNote)}</p></section>`;
}

function aisSandboxCurrent(run) {
  const dialog = $('modal');
  return !!run && aisSandbox.run === run && run.accountId === aisAccountId() && !!$('ais-sandbox-dialog')
    && !!dialog && !!dialog.open;
}

function aisSandboxEnd(run) {
  if (!run) return;
  clearTimeout(run.timer);
  run.timer = null;
  if (aisSandbox.run === run) aisSandbox.run = null;
  const desktop = aisDesktop();
  if (run.started && desktop && typeof desktop.aisSandboxReset === 'function') {
    Promise.resolve().then(() => desktop.aisSandboxReset()).catch(() => {});
  }
}

function aisSandboxOpen() {
  const accountId = aisAccountId();
  if (!accountId) return;
  aisSandboxEnd(aisSandbox.run);
  const run = {
    accountId, applicationId: '', result: { state: 'idle' }, ledger: Finance.seed(), imports: 0, feedback: '', started: false, timer: null,
  };
  aisSandbox.run = run;
  modal(AIS_SANDBOX_TEXT.dialogTitle, '<div id="ais-sandbox-dialog" class="ais-live-root"></div>');
  const dialog = $('modal');
  if (dialog && dialog.addEventListener) {
    const closed = () => {
      dialog.removeEventListener('close', closed);
      aisSandboxEnd(run);
    };
    dialog.addEventListener('close', closed);
  }
  aisSandboxPaint(run);
}

function aisSandboxRows(preview) {
  if (!preview.rows.length) return `<tr><td colspan="4">${esc(AIS_SANDBOX_TEXT.noRows)}</td></tr>`;
  return preview.rows.map((row) => `<tr><td>${esc(dateName(row.entry.date))}</td>`
    + `<td>${esc(row.entry.description || AIS_SANDBOX_TEXT.fictive)}</td>`
    + `<td class="num">${esc(money(row.entry.amount))}</td>`
    + `<td>${esc(AIS_SANDBOX_TEXT.statuses[row.status] || row.status)}</td></tr>`).join('');
}

function aisSandboxReady(run) {
  const result = run.result;
  let preview;
  try {
    preview = BankAIS.preview(run.ledger, result.batch);
  } catch (error) {
    return `<p class="ais-message" role="alert">${esc(messageOf(error, AIS_SANDBOX_TEXT.failed))}</p>`;
  }
  const review = preview.rows.some((row) => row.status === 'review');
  const disabled = review || !preview.rows.length ? ' disabled' : '';
  return (Number.isSafeInteger(result.balanceCents)
    ? `<p>${esc(AIS_SANDBOX_TEXT.balance)}<strong>${esc(money(result.balanceCents))}</strong></p>` : '')
    + (result.mockIdentityUsed ? `<p class="note">${esc(AIS_SANDBOX_TEXT.mockIdentity)}</p>` : '')
    + '<div class="review-table-wrap"><table class="list-table ais-sandbox-table"><thead><tr><th>Boekdatum</th><th>Omschrijving</th><th class="num">Bedrag</th><th>Status</th></tr></thead>'
    + `<tbody>${aisSandboxRows(preview)}</tbody></table></div>`
    + (preview.pending ? `<p class="note">${esc(AIS_SANDBOX_TEXT.pending + preview.pending + '.')}</p>` : '')
    + (review ? `<p class="ais-message" role="alert">${esc(AIS_SANDBOX_TEXT.overlap)}</p>` : '')
    + `<p class="ais-sandbox-feedback" role="status">${esc(run.feedback || AIS_SANDBOX_TEXT.feedback)}</p>`
    + `<div class="form-actions"><button type="button" class="btn primary" id="ais-sandbox-import"${disabled}>`
    + `${esc(run.imports ? AIS_SANDBOX_TEXT.importAgain : AIS_SANDBOX_TEXT.importFirst)}</button></div>`;
}

function aisSandboxForm(run) {
  const message = run.result.message ? `<p class="ais-message" role="alert">${esc(run.result.message)}</p>` : '';
  return message + '<form id="ais-sandbox-form" novalidate><div class="form-grid">'
    + field('ais-sandbox-app', AIS_SANDBOX_TEXT.fieldLabel, run.applicationId, 'text',
      'maxlength="36" autocomplete="off" spellcheck="false" data-full')
    + `</div><div class="form-actions"><button type="submit" class="btn primary">${esc(AIS_SANDBOX_TEXT.submit)}</button></div></form>`;
}

function aisSandboxMarkup(run) {
  const state = run.result.state;
  if (state === 'waiting') return `<p role="status">${esc(AIS_SANDBOX_TEXT.waiting)}</p>`;
  if (state === 'starting') return `<p role="status">${esc(AIS_SANDBOX_TEXT.starting)}</p>`;
  if (state === 'ready') return aisSandboxReady(run);
  return aisSandboxForm(run);
}

function aisSandboxPaint(run) {
  if (!aisSandboxCurrent(run)) return;
  const root = $('ais-sandbox-dialog');
  root.innerHTML = `<p class="note">${esc(AIS_SANDBOX_TEXT.instruction)}</p>` + aisSandboxMarkup(run);
  // Long descriptions from the bank wrap inside the dialog instead of widening it.
  for (const cell of root.querySelectorAll('.ais-sandbox-table td:nth-child(2)')) cell.style.overflowWrap = 'anywhere';
  for (const cell of root.querySelectorAll('.ais-sandbox-table td.num')) cell.style.whiteSpace = 'nowrap';
}

function aisSandboxFail(run, error, fallback) {
  run.result = { state: 'error', message: aisErrorText(error) || fallback };
  aisSandboxPaint(run);
}

function aisSandboxSchedule(run) {
  clearTimeout(run.timer);
  run.timer = setTimeout(() => { run.timer = null; aisSandboxPoll(run); }, AIS_SANDBOX_POLL_MS);
}

async function aisSandboxPoll(run) {
  if (!aisSandboxCurrent(run)) return;
  try {
    const answer = await aisDesktop().aisSandboxStatus();
    if (!aisSandboxCurrent(run)) return;
    const state = answer && answer.state;
    // The aggregator may give no interim balance; the host then answers null and the batch still shows.
    if (state === 'ready' && ((answer.balanceCents !== null && !Number.isSafeInteger(answer.balanceCents)) || !answer.batch)) {
      throw new Error(AIS_SANDBOX_TEXT.badResult);
    }
    if (!AIS_SANDBOX_STATES.includes(state)) throw new Error(AIS_SANDBOX_TEXT.expired);
    run.result = answer;
    if (state === 'waiting') {
      aisSandboxSchedule(run);
      return;
    }
    aisSandboxPaint(run);
  } catch (error) {
    if (aisSandboxCurrent(run)) aisSandboxFail(run, error, AIS_SANDBOX_TEXT.failed);
  }
}

async function aisSandboxBegin(run) {
  const input = $('f-ais-sandbox-app');
  run.applicationId = input ? String(input.value || '') : run.applicationId;
  const id = run.applicationId.trim();
  if (!AIS_SANDBOX_ID.test(id)) {
    run.result = { state: 'idle', message: AIS_SANDBOX_TEXT.badId };
    aisSandboxPaint(run);
    return;
  }
  run.result = { state: 'starting' };
  run.started = true;
  aisSandboxPaint(run);
  try {
    const answer = await aisDesktop().aisSandboxBegin(id);
    if (!aisSandboxCurrent(run)) return;
    const state = answer && answer.state;
    if (state !== 'waiting' && state !== 'canceled') throw new Error((answer && answer.message) || AIS_SANDBOX_TEXT.notStarted);
    if (state === 'canceled') {
      run.result = { state: 'canceled', message: AIS_SANDBOX_TEXT.canceled };
      aisSandboxPaint(run);
      return;
    }
    run.result = { state: 'waiting' };
    aisSandboxPaint(run);
    aisSandboxSchedule(run);
  } catch (error) {
    if (aisSandboxCurrent(run)) aisSandboxFail(run, error, AIS_SANDBOX_TEXT.notStarted);
  }
}

function aisSandboxImport(run) {
  if (!aisSandboxCurrent(run) || run.result.state !== 'ready') return;
  try {
    const preview = BankAIS.preview(run.ledger, run.result.batch);
    const known = preview.rows.filter((row) => row.status === 'known').length;
    const result = BankAIS.importConfirmed(run.ledger, run.result.batch, { confirmed: true, importedAt: new Date().toISOString() });
    run.ledger = result.state;
    run.imports += 1;
    run.feedback = 'Testimport ' + run.imports + ': ' + result.added + ' toegevoegd, ' + known + ' al bekend. '
      + run.ledger.bankTransactions.length + ' boekingen in het tijdelijke overzicht.';
  } catch (error) {
    run.feedback = messageOf(error, AIS_SANDBOX_TEXT.failed);
  }
  aisSandboxPaint(run);
}

function onAisSandboxClick(event) {
  const target = event.target;
  const el = target && target.closest ? target.closest('#ais-sandbox-open, #ais-sandbox-import') : null;
  if (!el) return;
  event.preventDefault();
  if (el.id === 'ais-sandbox-open') aisSandboxOpen();
  else aisSandboxImport(aisSandbox.run);
}

function onAisSandboxSubmit(event) {
  const form = event.target;
  if (!form || form.id !== 'ais-sandbox-form') return;
  event.preventDefault();
  const run = aisSandbox.run;
  if (aisSandboxCurrent(run) && run.result.state !== 'starting' && run.result.state !== 'waiting') aisSandboxBegin(run);
}

if (typeof document !== 'undefined' && document.addEventListener) {
  document.addEventListener('click', onAisSandboxClick);
  document.addEventListener('submit', onAisSandboxSubmit);
}
