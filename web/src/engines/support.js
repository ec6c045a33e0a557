'use strict';
// The help centre's logic: text normalisation, the entry list, the local search and the filter that
// decides which official links the page may show at all.
(function () {
  const SUPPORT_MAIL_LINK = 'mailto:support@tessaryn.nl';
  const MAX_LINK = 2048;
  // The host opens only the first fourteen; the page also shows the guides of the last three banks.
  const ALLOWED_HOSTS = Object.freeze([
    'tessaryn.nl', 'ing.nl', 'abnamro.nl', 'rabobank.nl', 'knab.nl', 'asnbank.nl', 'snsbank.nl', 'regiobank.nl',
    'bunq.com', 'triodos.nl', 'revolut.com', 'n26.com', 'autoriteitpersoonsgegevens.nl', 'youtube.com',
    'wise.com', 'vanlanschotkempen.com', 'handelsbanken.nl',
  ]);
  const ID_PATTERN = /^[a-z0-9-]{1,100}$/;
  const CONTROL = /[\u0000-\u001f\u007f]/;
  const collator = new Intl.Collator('nl');

  function normalize(value) {
    const text = value === null || value === undefined ? '' : String(value);
    return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLocaleLowerCase('nl-NL')
      .replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
  }

  function withSearchText(entry) {
    entry.searchText = normalize(JSON.stringify(entry));
    return entry;
  }

  function entries(content) {
    const source = content || {};
    const list = [];
    for (const article of Array.isArray(source.articles) ? source.articles : []) {
      if (!article || !ID_PATTERN.test(article.id) || typeof article.title !== 'string') continue;
      list.push(withSearchText(Object.assign({}, article, { type: 'article', bankId: '' })));
    }
    for (const guide of Array.isArray(source.bankGuides) ? source.bankGuides : []) {
      if (!guide || !ID_PATTERN.test(guide.id) || typeof guide.name !== 'string') continue;
      list.push(withSearchText(Object.assign({}, guide, {
        type: 'bank', bankId: guide.id, title: guide.name + ' · bankbestand exporteren', category: 'bankexport',
      })));
    }
    return list;
  }

  const open = (filter) => !filter || filter === 'all';

  function search(content, filters) {
    const f = filters || {};
    const words = normalize(f.query).split(' ').filter(Boolean);
    const scored = [];
    for (const entry of entries(content)) {
      if (!open(f.category) && entry.category !== f.category) continue;
      if (!open(f.bank) && entry.bankId !== f.bank) continue;
      if (!words.every((word) => entry.searchText.includes(word))) continue;
      const title = normalize(entry.title);
      const score = words.reduce((sum, word) => sum + (title.includes(word) ? 4 : 1), 0);
      scored.push({ entry, score });
    }
    scored.sort((a, b) => b.score - a.score || collator.compare(a.entry.title, b.entry.title));
    return scored.map((s) => s.entry);
  }

  function allowedHost(host) {
    return ALLOWED_HOSTS.some((entry) => host === entry || host.endsWith('.' + entry));
  }

  function safeLink(raw) {
    if (raw === SUPPORT_MAIL_LINK) return raw;
    if (typeof raw !== 'string' || raw.length > MAX_LINK || raw.trim() !== raw || CONTROL.test(raw)) return null;
    let url;
    try {
      url = new URL(raw);
    } catch (_) {
      return null;
    }
    if (url.protocol !== 'https:' || url.username || url.password || url.port) return null;
    if (!allowedHost(url.hostname)) return null;
    return url.href;
  }

  globalThis.TessarynSupport = Object.freeze({ normalize, entries, search, safeLink });
})();
