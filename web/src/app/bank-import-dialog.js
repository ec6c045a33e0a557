'use strict';
// The statement import dialog: reading a chosen bank file (workbooks in the spreadsheet worker,
// other files in the statement worker), the preview with the choices the file cannot make itself,
// and the import followed by recognition. The file never leaves the computer.

const BANK_IMPORT_TEXT = Object.freeze({
  noInput: 'De bestandskiezer is niet beschikbaar. Herlaad het dashboard.',
  tooBig: 'Kies een bankbestand van maximaal 10 MB. Splits een grotere export in kortere periodes.',
  zip: 'Dit is een ZIP-archief. Pak eerst het CSV-, TXT- of XML-bankbestand uit en kies dat bestand.',
  unreadable: 'Dit bestand kon niet worden gelezen. Kies een transactie-export van je bank.',
  failedHead: 'Bankbestand niet ingeladen',
  supported: 'Ondersteund: CSV, TSV/TXT, Excel (XLS/XLSX), CAMT.053 XML, MT940, OFX/QFX en QIF. PDF’s en afbeeldingen worden niet als transacties ingelezen.',
  head: 'Bankbestand controleren',
  checkColumns: 'Controleer de automatisch voorgestelde kolommen. Je kunt ze hieronder aanpassen.',
  note: 'Controleer de boekdatum, rekening en bij-/afschrijvingen voordat je bevestigt. Tessaryn verwerkt bedragen in euro. Het bestand blijft op deze computer.',
  sheetLabel: 'Welk Excel-werkblad wil je inladen?',
  sheetNone: 'Kies zelf een werkblad',
  sheetHint: 'We lezen één gekozen werkblad tegelijk in. Zo worden losse overzichten of totalen niet als extra transacties toegevoegd.',
  sheetFirst: 'Kies eerst welk Excel-werkblad je wilt inladen.',
  orderLabel: 'Datumvolgorde in je QIF-bestand',
  orderNone: 'Kies de volgorde',
  orderDmy: 'Dag – maand – jaar (bijvoorbeeld 31/12/2026)',
  orderMdy: 'Maand – dag – jaar (bijvoorbeeld 12/31/2026)',
  orderHint: 'Bij datums zoals 04/05 is de volgorde niet veilig te raden.',
  feeLabel: 'Hoe zijn de aparte bankkosten in deze export opgenomen?',
  feeNone: 'Controleer de kostenkolom',
  feeIncluded: 'Het bedrag is al het geboekte totaal, inclusief kosten',
  feeSubtract: 'Trek de kostenkolom van het bedrag af',
  feeAdd: 'Tel de kostenkolom bij het bedrag op',
  feeHint: 'Banken gebruiken verschillende tekens voor kosten. Kies wat bij jouw export past en controleer het nettobedrag hieronder.',
  fieldsSummary: 'De herkende velden bekijken',
  fieldsFixed: ' heeft vaste bankvelden. Datum, rekening, referentie en het teken van het bedrag worden daaruit gelezen.',
  absent: 'Niet aanwezig',
  moreColumns: 'Af / bij, rekeningnummers en andere kolommen',
  unused: 'Niet gebruiken',
  delimiterLabel: 'Scheiding tussen kolommen',
  accountSummary: 'Rekening en valuta controleren',
  accountLabel: 'Eigen rekening als deze niet in het bestand staat',
  accountPlaceholder: 'IBAN of een unieke rekeningnaam',
  accountHint: 'Dit vult alleen lege rekeningvelden aan. Rekeningnummers die al in je bestand staan blijven behouden.',
  euro: 'Ik bevestig dat deze export uitsluitend bedragen in euro bevat. Er wordt geen valuta omgerekend.',
  refresh: 'Voorbeeld bijwerken',
  refreshHint: 'Na het aanpassen van een keuze eerst het voorbeeld bijwerken.',
  changed: 'Je importkeuze is aangepast. Kies eerst ‘Voorbeeld bijwerken’ en controleer de bedragen.',
  blocked: 'Er wordt niets ingeladen totdat deze meldingen zijn opgelost.',
  noRows: 'Kies de juiste instellingen om een voorbeeld te zien.',
  first20: 'Voorbeeld van de eerste 20 regels. Alle regels worden vóór het inladen gecontroleerd.',
  defaultRow: 'Banktransactie',
  noAccount: 'Rekening niet vermeld',
  duplicatesNote: 'Dubbele imports worden herkend. Exports uit verschillende bankformaten kunnen andere kenmerken of omschrijvingen gebruiken; controleer daarom overlappende periodes.',
  afterNote: 'Na het inladen worden categorieën en potjes herkend. Duidelijke herhalingen worden toekomstige posten in je betaalplan.',
  checkAgain: 'Controleer het bijgewerkte voorbeeld en klik daarna opnieuw op inladen.',
});

const BANK_IMPORT_MAX_BYTES = 10485760;
const BANK_IMPORT_PREVIEW_ROWS = 20;
const BANK_IMPORT_SHOWN_PROBLEMS = 8;
const BANK_IMPORT_MAIN_KEYS = ['date', 'amount', 'description', 'counterparty'];
const BANK_IMPORT_LABELS = Object.freeze({
  date: 'Boekdatum', amount: 'Bedrag (met + of −)', description: 'Omschrijving', counterparty: 'Naam tegenpartij',
  direction: 'Af / bij', debit: 'Afgeschreven bedrag', credit: 'Bijgeschreven bedrag', account: 'Eigen rekening',
  contraAccount: 'Rekening tegenpartij', reference: 'Betalingskenmerk', bankId: 'Unieke bankreferentie',
  balance: 'Saldo na boeking', currency: 'Valuta (alleen EUR)', fee: 'Aparte bankkosten (optioneel)',
});
const BANK_IMPORT_DELIMITERS = new Map([['auto', 'Automatisch herkennen'], [';', 'Puntkomma (;)'], [',', 'Komma (,)'], ['tab', 'Tab']]);

// Every read, refresh and change takes a new number; a late asynchronous answer under an older one is dropped.
let bankImportSeq = 0;

function bankImportKeys() {
  return Array.isArray(BankCSV.keys) ? BankCSV.keys : Object.keys(BANK_IMPORT_LABELS);
}

function bankImportIsWorkbook(pending) {
  return !!(pending && (pending.workbook || (pending.analysis && pending.analysis.workbook)));
}

function bankImportIsQif(pending) {
  return !!(pending && pending.analysis && String(pending.analysis.format).toLowerCase() === 'qif');
}

function bankImportIsDelimited(pending) {
  return !!(pending && pending.analysis && !pending.analysis.standardized && !bankImportIsWorkbook(pending));
}

// ---- choosing and reading -------------------------------------------------------------------

function bankChooseFile() {
  if (!bankMayChange()) return;
  const input = $('bank-csv-file');
  if (!input || typeof input.click !== 'function') {
    toast(BANK_IMPORT_TEXT.noInput);
    return;
  }
  input.value = '';
  input.click();
}

function bankReadFailed(message) {
  modal(BANK_IMPORT_TEXT.failedHead, `<p class="bank-import-failure">${esc(message)}</p>`
    + `<p class="note">${esc(BANK_IMPORT_TEXT.supported)}</p>`
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Sluiten</button>'
    + '<button type="button" class="btn primary" data-bank-action="choose">Ander bestand kiezen</button></div>');
}

async function bankReadBytes(file) {
  if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
  return new Uint8Array(file.bytes);
}

// Reads and analyses one file: the spreadsheet worker for workbooks, the statement worker for the rest.
async function bankAnalyseFile(bytes, fileName) {
  if (BankExcel.isWorkbook(bytes, { fileName })) {
    return { text: '', workbook: true, analysis: await BankExcel.analyze(bytes, { fileName }) };
  }
  if (bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4B) throw new Error(BANK_IMPORT_TEXT.zip);
  const read = await BankText.read(bytes, { fileName });
  return { text: read.text, workbook: false, analysis: read.analysis };
}

// A file name as the register may store it: the system allows control characters in names, the
// administration does not.
function bankImportFileName(name) {
  // eslint-disable-next-line no-control-regex
  return String(name || '').replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/g, ' ');
}

async function bankReadFile(file) {
  const seq = ++bankImportSeq;
  try {
    if (!file) return;
    if (!(file.size <= BANK_IMPORT_MAX_BYTES)) throw new Error(BANK_IMPORT_TEXT.tooBig);
    const fileName = bankImportFileName(file.name);
    const bytes = await bankReadBytes(file);
    if (bytes.length > BANK_IMPORT_MAX_BYTES) throw new Error(BANK_IMPORT_TEXT.tooBig);
    const read = await bankAnalyseFile(bytes, fileName);
    if (seq !== bankImportSeq || externalChange) return;
    bankPage.pendingImport = {
      text: read.text,
      rawBytes: bytes,
      workbook: read.workbook,
      fileName,
      analysis: read.analysis,
      mapping: Object.assign({}, read.analysis.suggestedMapping || {}),
      delimiter: 'auto',
      mapped: { transactions: [], errors: [] },
      account: '',
      euroConfirmed: false,
      feeMode: '',
      previewDirty: true,
      sheet: bankImportSheetOf(read.analysis),
      dateOrder: read.analysis.dateOrder || '',
    };
    await bankImportPreview();
  } catch (error) {
    if (seq !== bankImportSeq) return;
    bankReadFailed(messageOf(error, BANK_IMPORT_TEXT.unreadable));
  }
}

function bankImportSheetOf(analysis) {
  const wb = analysis && analysis.workbook;
  if (!wb || wb.requiresSelection) return '';
  return typeof wb.selectedSheet === 'string' ? wb.selectedSheet : '';
}

// ---- the preview ------------------------------------------------------------------------------

async function bankImportMap(pending) {
  const options = { fileName: pending.fileName, account: pending.account, euroConfirmed: pending.euroConfirmed };
  if (pending.feeMode) options.feeMode = pending.feeMode;
  try {
    return await BankText.mapRows(pending.analysis, pending.mapping, options);
  } catch (error) {
    return { transactions: [], errors: [{ sourceRow: null, message: messageOf(error, BANK_IMPORT_TEXT.unreadable) }] };
  }
}

function bankImportTotals(transactions) {
  let incoming = 0;
  let outgoing = 0;
  for (const t of transactions) {
    if (t.amount > 0) incoming += t.amount;
    else outgoing -= t.amount;
  }
  return { incoming, outgoing, count: transactions.length };
}

function bankImportColumnOptions(headers) {
  const options = new Map([['', BANK_IMPORT_TEXT.unused]]);
  headers.forEach((h, i) => options.set(String(i), String(h || '').trim() || `Kolom ${i + 1}`));
  return options;
}

function bankImportColumnSelect(key, headers, mapping) {
  const value = mapping[key] === null || mapping[key] === undefined ? '' : String(mapping[key]);
  return select(`bank-import-${key}`, BANK_IMPORT_LABELS[key] || key, value, bankImportColumnOptions(headers),
    `data-bank-import="column" data-key="${esc(key)}"`);
}

function bankImportColumns(pending) {
  const a = pending.analysis;
  const headers = Array.isArray(a.headers) ? a.headers : [];
  if (a.standardized) {
    const label = a.formatLabel || a.format || 'CSV';
    const fields = BANK_IMPORT_MAIN_KEYS.map((key) => {
      const index = pending.mapping[key];
      const from = Number.isInteger(index) && index >= 0 && index < headers.length ? headers[index] : BANK_IMPORT_TEXT.absent;
      return `<li><strong>${esc(BANK_IMPORT_LABELS[key])}</strong>: ${esc(from)}</li>`;
    }).join('');
    return `<details class="bank-import-fields"><summary>${esc(BANK_IMPORT_TEXT.fieldsSummary)}</summary>`
      + `<p class="note">${esc(label + BANK_IMPORT_TEXT.fieldsFixed)}</p><ul>${fields}</ul></details>`;
  }
  const keys = bankImportKeys();
  const main = keys.filter((k) => BANK_IMPORT_MAIN_KEYS.includes(k)).map((k) => bankImportColumnSelect(k, headers, pending.mapping)).join('');
  const rest = keys.filter((k) => !BANK_IMPORT_MAIN_KEYS.includes(k)).map((k) => bankImportColumnSelect(k, headers, pending.mapping)).join('');
  const delimiter = bankImportIsDelimited(pending)
    ? select('bank-import-delimiter', BANK_IMPORT_TEXT.delimiterLabel, pending.delimiter, BANK_IMPORT_DELIMITERS, 'data-bank-import="delimiter"')
    : '';
  return `<div class="form-grid bank-import-columns">${main}</div>`
    + `<details class="bank-import-more"><summary>${esc(BANK_IMPORT_TEXT.moreColumns)}</summary>`
    + `<div class="form-grid">${rest}${delimiter}</div></details>`;
}

function bankImportChoices(pending) {
  const a = pending.analysis;
  let html = '';
  const wb = a.workbook;
  if (wb && Array.isArray(wb.sheetNames) && wb.sheetNames.length > 1) {
    const options = new Map([['', BANK_IMPORT_TEXT.sheetNone], ...wb.sheetNames.map((n) => [String(n), String(n)])]);
    html += `<div class="bank-import-choice">${select('bank-import-sheet', BANK_IMPORT_TEXT.sheetLabel, pending.sheet, options, 'data-bank-import="sheet"')}`
      + `<p class="note">${esc(BANK_IMPORT_TEXT.sheetHint)}</p></div>`;
  }
  if (bankImportIsQif(pending)) {
    const options = new Map([['', BANK_IMPORT_TEXT.orderNone], ['dmy', BANK_IMPORT_TEXT.orderDmy], ['mdy', BANK_IMPORT_TEXT.orderMdy]]);
    html += `<div class="bank-import-choice">${select('bank-import-order', BANK_IMPORT_TEXT.orderLabel, pending.dateOrder, options, 'data-bank-import="dateOrder"')}`
      + `<p class="note">${esc(BANK_IMPORT_TEXT.orderHint)}</p></div>`;
  }
  if (Number.isInteger(pending.mapping.fee)) {
    const options = new Map([['', BANK_IMPORT_TEXT.feeNone], ['included', BANK_IMPORT_TEXT.feeIncluded],
      ['subtract', BANK_IMPORT_TEXT.feeSubtract], ['add', BANK_IMPORT_TEXT.feeAdd]]);
    html += `<div class="bank-import-choice">${select('bank-import-fee', BANK_IMPORT_TEXT.feeLabel, pending.feeMode, options, 'data-bank-import="feeMode"')}`
      + `<p class="note">${esc(BANK_IMPORT_TEXT.feeHint)}</p></div>`;
  }
  return html;
}

function bankImportAccountSection(pending) {
  const a = pending.analysis;
  const open = a.accountRequired || a.requiresEuroConfirmation ? ' open' : '';
  const label = BANK_IMPORT_TEXT.accountLabel + (a.accountRequired ? ' (verplicht)' : ' (optioneel)');
  const euro = a.requiresEuroConfirmation
    ? `<label class="bank-import-euro"><input type="checkbox" id="bank-import-euro" data-bank-import="euro"${pending.euroConfirmed ? ' checked' : ''}> ${esc(BANK_IMPORT_TEXT.euro)}</label>`
    : '';
  return `<details class="bank-import-account"${open}><summary>${esc(BANK_IMPORT_TEXT.accountSummary)}</summary>`
    + field('bank-import-own-account', label, pending.account, 'text',
      `maxlength="100" placeholder="${esc(BANK_IMPORT_TEXT.accountPlaceholder)}" autocomplete="off" data-bank-import="account"`,
      BANK_IMPORT_TEXT.accountHint)
    + `${euro}</details>`;
}

function bankImportProblems(errors) {
  if (!errors.length) return '';
  const n = errors.length;
  const lead = `${bankCount(n)} ${n === 1 ? 'regel of instelling vraagt' : 'regels of instellingen vragen'} aandacht.`;
  const items = errors.slice(0, BANK_IMPORT_SHOWN_PROBLEMS).map((e) => {
    const line = e && e.sourceRow !== null && e.sourceRow !== undefined ? `Regel ${e.sourceRow}: ` : '';
    return `<li>${esc(line + String(e && e.message))}</li>`;
  }).join('');
  const more = n > BANK_IMPORT_SHOWN_PROBLEMS ? `<p>${esc(`En ${bankCount(n - BANK_IMPORT_SHOWN_PROBLEMS)} ${n - BANK_IMPORT_SHOWN_PROBLEMS === 1 ? 'andere melding' : 'andere meldingen'}.`)}</p>` : '';
  return `<div class="bank-import-problems" role="alert"><strong>${esc(lead)}</strong><ul>${items}</ul>${more}`
    + `<p>${esc(BANK_IMPORT_TEXT.blocked)}</p></div>`;
}

function bankImportRowsTable(transactions) {
  const totals = bankImportTotals(transactions);
  const figures = '<div class="stats bank-import-totals">'
    + stat('Bijgeschreven', totals.incoming, '', 'bank-in')
    + stat('Afgeschreven', totals.outgoing, '', 'bank-out')
    + stat('Geldige regels', bankCount(totals.count), '')
    + '</div>';
  if (!transactions.length) return `${figures}<p class="note">${esc(BANK_IMPORT_TEXT.noRows)}</p>`;
  const rows = transactions.slice(0, BANK_IMPORT_PREVIEW_ROWS).map((t) => {
    const name = t.counterparty || t.description || BANK_IMPORT_TEXT.defaultRow;
    const detail = t.counterparty && t.description ? `<small>${esc(t.description)}</small>` : '';
    const kind = t.amount < 0 ? 'out' : 'in';
    return `<tr><td>${esc(dateName(t.date))}</td><td><strong>${esc(name)}</strong>${detail}</td>`
      + `<td>${esc(t.account || BANK_IMPORT_TEXT.noAccount)}</td><td class="bank-import-amount ${kind}">${esc(bankSigned(t.amount))}</td></tr>`;
  }).join('');
  const more = transactions.length > BANK_IMPORT_PREVIEW_ROWS ? `<p class="note">${esc(BANK_IMPORT_TEXT.first20)}</p>` : '';
  return `${figures}<div class="bank-import-table-wrap"><table class="bank-import-table"><thead><tr><th>Datum</th><th>Omschrijving</th>`
    + `<th>Rekening</th><th>Bedrag</th></tr></thead><tbody>${rows}</tbody></table></div>${more}`;
}

function bankImportButtonText(count) {
  return `${bankCount(count)} ${count === 1 ? 'bankregel' : 'bankregels'} inladen`;
}

// Maps the rows in the statement worker and draws the preview, unless a newer read or choice came first.
async function bankImportPreview() {
  const pending = bankPage.pendingImport;
  if (!pending) return;
  const seq = bankImportSeq;
  const mapped = await bankImportMap(pending);
  if (seq !== bankImportSeq || bankPage.pendingImport !== pending || externalChange) return;
  pending.mapped = mapped;
  pending.previewDirty = false;
  const a = pending.analysis;
  const { transactions, errors } = pending.mapped;
  const label = a.formatLabel || a.format || 'CSV';
  const summary = `${bankCount(a.rows.length)} ${a.rows.length === 1 ? 'bankregel' : 'bankregels'} gevonden · ${label}` + (a.bankLabel ? ` · ${a.bankLabel}` : '');
  const issues = Array.isArray(a.issues) ? a.issues : [];
  const hint = issues.length
    ? `<div class="hint bank-import-issues">${issues.map((i) => `<p>${esc(i)}</p>`).join('')}</div>`
    : (a.headerPresent ? '' : `<p class="hint bank-import-issues">${esc(BANK_IMPORT_TEXT.checkColumns)}</p>`);
  const blocked = errors.length > 0 || transactions.length === 0;
  modal(BANK_IMPORT_TEXT.head, '<div class="bank-import">'
    + `<p class="bank-import-file"><strong>${esc(pending.fileName)}</strong><br>${esc(summary)}</p>${hint}`
    + `<p class="note">${esc(BANK_IMPORT_TEXT.note)}</p>`
    + bankImportChoices(pending)
    + bankImportColumns(pending)
    + bankImportAccountSection(pending)
    + `<div class="bank-import-refresh"><button type="button" class="btn" data-bank-action="preview">${esc(BANK_IMPORT_TEXT.refresh)}</button>`
    + `<small>${esc(BANK_IMPORT_TEXT.refreshHint)}</small></div>`
    + '<p class="bank-import-changed" id="bank-import-changed" role="status" hidden></p>'
    + bankImportProblems(errors)
    + bankImportRowsTable(transactions)
    + `<p class="note">${esc(BANK_IMPORT_TEXT.duplicatesNote)}</p><p class="note">${esc(BANK_IMPORT_TEXT.afterNote)}</p>`
    + '<p class="form-error bank-modal-error" role="alert" hidden></p>'
    + '<div class="form-actions"><button type="button" class="btn" data-action="close">Annuleren</button>'
    + `<button type="button" class="btn primary" id="bank-import-confirm" data-bank-action="import"${blocked ? ' disabled' : ''}>`
    + `${esc(bankImportButtonText(transactions.length))}</button></div></div>`);
}

// ---- changing a choice and refreshing ---------------------------------------------------------

function bankImportMarkDirty(announce) {
  bankImportSeq += 1;
  const pending = bankPage.pendingImport;
  if (pending) pending.previewDirty = true;
  const button = $('bank-import-confirm');
  if (button) button.disabled = true;
  const line = $('bank-import-changed');
  if (announce && line) {
    line.textContent = BANK_IMPORT_TEXT.changed;
    line.hidden = false;
  }
}

function onBankImportField(event) {
  const el = event.target;
  if (!el || !el.getAttribute) return;
  if (el.id === 'bank-csv-file') {
    if (event.type === 'change') {
      const file = el.files && el.files[0];
      if (file) bankReadFile(file);
    }
    return;
  }
  const kind = el.getAttribute('data-bank-import');
  if (!kind || !bankPage.pendingImport) return;
  if (kind === 'account') {
    // Every keystroke makes the preview stale; only the change itself says so.
    bankImportMarkDirty(event.type === 'change');
    return;
  }
  if (event.type !== 'change') return;
  bankImportMarkDirty(true);
}

// The dialog's fields as they stand now; without a drawn dialog the pending import keeps its values.
function bankImportFieldValue(id, fallback) {
  const el = $(id);
  return el && el.value !== undefined ? String(el.value) : fallback;
}

async function bankRefreshPreview() {
  const pending = bankPage.pendingImport;
  if (!pending) return;
  const seq = ++bankImportSeq;
  pending.previewDirty = true;
  const button = $('bank-import-confirm');
  if (button) button.disabled = true;
  pending.account = bankImportFieldValue('f-bank-import-own-account', pending.account).trim();
  const euro = $('bank-import-euro');
  if (euro) pending.euroConfirmed = !!euro.checked;
  pending.feeMode = bankImportFieldValue('f-bank-import-fee', pending.feeMode);
  const a = pending.analysis;
  const wb = a.workbook;
  if (wb && Array.isArray(wb.sheetNames) && wb.sheetNames.length > 1) pending.sheet = bankImportFieldValue('f-bank-import-sheet', pending.sheet);
  if (wb && (wb.requiresSelection || (pending.sheet && pending.sheet !== wb.selectedSheet))) {
    if (!pending.sheet) throw new Error(BANK_IMPORT_TEXT.sheetFirst);
    const analysis = await BankExcel.analyze(pending.rawBytes, { fileName: pending.fileName, sheetName: pending.sheet });
    if (seq !== bankImportSeq || bankPage.pendingImport !== pending || externalChange) return;
    bankImportReplaceAnalysis(pending, analysis);
  } else if (bankImportIsQif(pending) && bankImportFieldValue('f-bank-import-order', pending.dateOrder) !== (a.dateOrder || '')) {
    pending.dateOrder = bankImportFieldValue('f-bank-import-order', pending.dateOrder);
    const analysis = await BankText.analyze(pending.text, { fileName: pending.fileName, dateOrder: pending.dateOrder });
    if (seq !== bankImportSeq || bankPage.pendingImport !== pending || externalChange) return;
    bankImportReplaceAnalysis(pending, analysis);
  } else if (bankImportIsDelimited(pending) && bankImportFieldValue('f-bank-import-delimiter', pending.delimiter) !== pending.delimiter) {
    pending.delimiter = bankImportFieldValue('f-bank-import-delimiter', pending.delimiter);
    const delimiter = pending.delimiter === 'tab' ? '\t' : (pending.delimiter === 'auto' ? undefined : pending.delimiter);
    const analysis = await BankText.analyze(pending.text, { fileName: pending.fileName, delimiter });
    if (seq !== bankImportSeq || bankPage.pendingImport !== pending || externalChange) return;
    bankImportReplaceAnalysis(pending, analysis);
  } else if (!a.standardized) {
    for (const key of bankImportKeys()) {
      const value = bankImportFieldValue(`f-bank-import-${key}`, null);
      if (value === null) continue;
      pending.mapping[key] = value === '' ? null : Number(value);
    }
  }
  await bankImportPreview();
}

function bankImportReplaceAnalysis(pending, analysis) {
  pending.analysis = analysis;
  pending.mapping = Object.assign({}, analysis.suggestedMapping || {});
  if (analysis.workbook) pending.sheet = bankImportSheetOf(analysis) || pending.sheet;
  if (String(analysis.format).toLowerCase() === 'qif') pending.dateOrder = analysis.dateOrder || pending.dateOrder;
}

// ---- confirming ------------------------------------------------------------------------------

async function bankImportConfirmed() {
  const pending = bankPage.pendingImport;
  if (!pending || !bankMayChange()) return;
  if (pending.previewDirty) {
    await bankRefreshPreview();
    if (bankPage.pendingImport === pending) bankError(BANK_IMPORT_TEXT.checkAgain);
    return;
  }
  const { transactions, errors } = pending.mapped;
  if (errors.length || !transactions.length) return;
  const result = BankImport.importTransactions(state, transactions, {
    fileName: pending.fileName || undefined, importedAt: new Date().toISOString(),
  });
  let ok;
  if (typeof bankRecognizeAndCommit === 'function') {
    ok = !!bankRecognizeAndCommit(result.state, { strong: true, imported: result.added, duplicates: result.duplicates });
  } else {
    const message = `${result.added} ${result.added === 1 ? 'nieuwe bankregel' : 'nieuwe bankregels'} ingeladen` + (result.duplicates ? ` · ${result.duplicates} al bekend` : '') + '.';
    ok = bankCommit(result.state, message, { refresh: false });
  }
  if (!ok) return;
  bankPage.pendingImport = null;
  bankClearSelection();
  bankPage.status = 'all';
  bankPage.visible = BANK_PAGE_SIZE;
  closeModal();
  if (view === 'bank') render();
  else go('bank');
}

defineBankAction('choose', () => bankChooseFile());
defineBankAction('preview', () => bankRefreshPreview());
defineBankAction('import', () => bankImportConfirmed());
defineFieldHandler('input', onBankImportField);
defineFieldHandler('change', onBankImportField);
