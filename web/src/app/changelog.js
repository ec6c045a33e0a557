'use strict';
// The changelog page: the releases of `TessarynChangelog`, searchable and filtered by version.
// Typing redraws only the list and the count, so the search field keeps its focus and caret.

const CHANGELOG_SEARCH_MAX = 160;
const CHANGELOG_INSTALLED = '0.7.15';
const CHANGELOG_KIND_CLASS = Object.freeze({ Nieuw: 'kind-new', Hersteld: 'kind-fix' });

let changelogSearch = '';
let changelogVersion = 'all';

function changelogReleases() {
  return typeof TessarynChangelog !== 'undefined' && Array.isArray(TessarynChangelog) ? TessarynChangelog : [];
}

// Case is folded the Dutch way; accents are not, so "bankimport" and "bánkimport" differ.
function matchingCustomerReleases(search = changelogSearch, version = changelogVersion) {
  const words = String(search || '').trim().toLocaleLowerCase('nl-NL').split(/\s+/).filter(Boolean);
  return changelogReleases().filter((release) => {
    if (version !== 'all' && release.version !== version) return false;
    if (!words.length) return true;
    const text = [release.version, release.title, ...release.changes.map((pair) => pair.join(' '))]
      .join(' ').toLocaleLowerCase('nl-NL');
    return words.every((word) => text.includes(word));
  });
}

function customerReleaseCount(count) {
  return `${count} ${count === 1 ? 'versie' : 'versies'} gevonden`;
}

function changelogRelease(release, open) {
  const installed = release.version === CHANGELOG_INSTALLED
    ? '<span class="release-installed">Geïnstalleerd</span>' : '';
  const changes = release.changes.map(([kind, text]) => `<li><span class="release-kind ${CHANGELOG_KIND_CLASS[kind] || 'kind-improved'}">`
    + `${esc(kind)}</span><span class="release-change">${esc(text)}</span></li>`).join('');
  return `<details class="release"${open ? ' open' : ''}><summary>`
    + '<span class="release-mark" aria-hidden="true"></span>'
    + `<span class="release-version">${esc(release.version)}</span>`
    + `<span class="release-title">${esc(release.title)}</span>`
    + `<time class="release-date" datetime="${esc(release.date)}">${esc(dateName(release.date))}</time>`
    + `${installed}<span class="release-expand" aria-hidden="true"></span></summary>`
    + `<ul class="release-changes">${changes}</ul></details>`;
}

// The list's markup for the given matches: the first one open, or the empty state.
function customerChangelogResults(releases = matchingCustomerReleases()) {
  if (!releases.length) {
    return '<div class="changelog-empty"><strong>Geen versies gevonden</strong>'
      + '<p>Probeer een ander woord of kies alle versies.</p>'
      + '<button type="button" class="btn" data-action="changelog-reset">Filters wissen</button></div>';
  }
  return releases.map((release, index) => changelogRelease(release, index === 0)).join('');
}

function refreshCustomerReleases() {
  const releases = matchingCustomerReleases();
  const list = $('changelog-list');
  if (list) list.innerHTML = customerChangelogResults(releases);
  const count = $('changelog-count');
  if (count) count.textContent = customerReleaseCount(releases.length);
}

function customerChangelogView() {
  const releases = matchingCustomerReleases();
  const versions = new Map([['all', 'Alle versies'], ...changelogReleases().map((r) => [r.version, r.version])]);
  return '<header class="page-head"><div><p class="page-eyebrow">Tessaryn blijft in beweging</p>'
    + '<h1 class="page-title">Changelog.</h1>'
    + '<p class="subtitle">Wat is er nieuw, verbeterd of hersteld? Je vindt het per versie terug.</p></div></header>'
    + '<section class="panel info-hero changelog-hero"><div><span class="tiny-label">JOUW TESSARYN</span>'
    + '<h2>Elke update een stap verder.</h2>'
    + `<p>Je gebruikt Tessaryn ${esc(CHANGELOG_INSTALLED)}. De hele geschiedenis staat in het programma en is ook zonder internet te lezen.</p></div>`
    + '<button type="button" class="btn primary" data-action="go-instellingen">Updates controleren</button></section>'
    + '<section class="panel changelog-panel"><div class="changelog-toolbar">'
    + '<div class="field changelog-search"><label class="info-hidden-label" for="changelog-search">Zoeken in de changelog</label>'
    + `${icon('search')}<input id="changelog-search" class="search-box" type="search" autocomplete="off" maxlength="${CHANGELOG_SEARCH_MAX}"`
    + ` placeholder="Zoek bijvoorbeeld bankimport, back-up of accounts…" value="${esc(changelogSearch)}"></div>`
    + select('changelog-version', 'Versie', changelogVersion, versions)
    + '</div>'
    + `<p id="changelog-count" class="changelog-count" role="status" aria-live="polite">${esc(customerReleaseCount(releases.length))}</p>`
    + `<div id="changelog-list" class="changelog-list">${customerChangelogResults(releases)}</div></section>`
    + '<section class="info-closing"><p>Een vraag over een verandering? De handleidingen helpen je op weg.</p>'
    + `<button type="button" class="btn" data-action="go-ondersteuning">${icon('ondersteuning')} Help &amp; Ondersteuning</button></section>`;
}

function resetCustomerChangelog() {
  changelogSearch = '';
  changelogVersion = 'all';
  const search = $('changelog-search');
  if (search) search.value = '';
  const version = $('f-changelog-version');
  if (version) version.value = 'all';
  refreshCustomerReleases();
  if (search && typeof search.focus === 'function') search.focus();
}

definePage('changelog', customerChangelogView);
defineAction('changelog-reset', resetCustomerChangelog);
defineFieldHandler('input', (event) => {
  const target = event.target;
  if (!target || target.id !== 'changelog-search') return false;
  changelogSearch = String(target.value || '').slice(0, CHANGELOG_SEARCH_MAX);
  refreshCustomerReleases();
  return true;
});
defineFieldHandler('change', (event) => {
  const target = event.target;
  if (!target || target.id !== 'f-changelog-version') return false;
  const chosen = String(target.value || 'all');
  changelogVersion = chosen === 'all' || changelogReleases().some((r) => r.version === chosen) ? chosen : 'all';
  refreshCustomerReleases();
  return true;
});
