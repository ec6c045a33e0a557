// WorkbookChecks: structural checks of a workbook's container before the spreadsheet library sees it.
// An XLSX file is checked as a ZIP archive, a legacy XLS file as a compound file. Pure functions.
(function () {
  'use strict';

  const limits = Object.freeze({
    maxBytes: 12582912,
    maxInflatedBytes: 33554432,
    maxEntryBytes: 16777216,
    maxZipEntries: 2048,
    maxSheets: 32,
    maxRows: 10000,
    maxSourceRows: 10002,
    maxColumns: 100,
    maxCellCharacters: 10000,
    maxTextBytes: 5242880,
    maxRatio: 200,
  });

  const MSG = Object.freeze({
    tooBig: 'Kies een Excel-bestand van maximaal 12 MB.',
    zipShort: 'Dit Excel-archief is te kort of beschadigd.',
    noEnd: 'Dit Excel-bestand heeft geen geldige archiefstructuur.',
    zip64: 'ZIP64-Excelbestanden worden niet ondersteund. Kies een kleinere bankexport.',
    multiDisk: 'Excel-archieven die uit meerdere delen bestaan worden niet ondersteund.',
    entryCount: 'Dit Excel-archief heeft te veel of ongeldige onderdelen.',
    directory: 'De inhoudsopgave van dit Excel-archief is beschadigd.',
    badEntry: 'Dit Excel-archief bevat ongeldige of ZIP64-onderdelen.',
    encrypted: 'Versleutelde Excel-bestanden worden niet ondersteund.',
    flags: 'Dit Excel-archief gebruikt niet-ondersteunde beveiligings- of compressievlaggen.',
    method: 'Deze Excel-compressie wordt niet ondersteund. Exporteer opnieuw als XLSX of CSV.',
    fileType: 'Dit Excel-archief bevat onveilige bestandsverwijzingen.',
    ratio: 'Dit Excel-bestand is te sterk gecomprimeerd of bevat te grote onderdelen.',
    total: 'De uitgepakte Excel-inhoud is groter dan 32 MB. Kies een kleinere bankexport.',
    path: 'Dit Excel-bestand bevat een onveilig archiefpad.',
    duplicate: 'Dit Excel-archief bevat dubbele onderdeelbestanden.',
    encoding: 'Dit Excel-bestand bevat een ongeldige tekstcodering.',
    extra: 'De Excel-archiefmetadata is beschadigd.',
    unicodePath: 'Dit Excel-bestand bevat tegenstrijdige archiefnamen.',
    outside: 'Een Excel-onderdeel verwijst buiten het bestand.',
    local: 'Een Excel-onderdeel heeft tegenstrijdige archiefgegevens.',
    descriptor: 'De controle van een Excel-archiefonderdeel is ongeldig.',
    localSizes: 'Een Excel-archiefonderdeel heeft tegenstrijdige afmetingen.',
    storedSize: 'Een Excel-archiefonderdeel heeft een ongeldige grootte.',
    dirData: 'Een Excel-map bevat onverwachte gegevens.',
    notWorkbook: 'Dit archief is geen herkenbaar Excel-werkboek.',
    before: 'Dit Excel-bestand bevat onverwachte gegevens vóór het archief.',
    overlap: 'Excel-archiefonderdelen overlappen elkaar.',
    inflateLimit: 'De uitgepakte Excel-inhoud overschrijdt de veilige limiet.',
    noInflater: 'Deze Windows-webweergave kan dit Excel-bestand nog niet veilig uitpakken. Werk WebView2 bij of kies CSV.',
    damaged: 'Dit Excel-archief is beschadigd of kan niet veilig worden uitgepakt.',
    crc: 'De controle van een Excel-onderdeel is mislukt. Download of exporteer het bestand opnieuw.',
    xmlNul: 'Een Excel-XML-onderdeel bevat ongeldige tekens.',
    xmlDecl: 'Dit Excel-bestand bevat externe XML-definities. Exporteer een nieuw Excel- of CSV-bestand zonder deze definities.',
    oleSize: 'Dit XLS-bestand is te groot, te kort of beschadigd.',
    oleHeader: 'Dit XLS-bestand heeft een ongeldige opslagstructuur.',
    oleSector: 'Dit XLS-bestand bevat een onvolledige opslagsector.',
    oleOutside: 'Dit XLS-bestand verwijst buiten de opslag.',
    oleCounts: 'Dit XLS-bestand vraagt te veel opslag aan.',
    oleCycle: 'Dit XLS-bestand bevat een kringverwijzing.',
    oleList: 'Dit XLS-bestand heeft een ongeldige sectorlijst.',
    oleMissingTable: 'Dit XLS-bestand mist een sectortabel.',
    oleBadRef: 'Dit XLS-bestand heeft een ongeldige sectorverwijzing.',
    oleOverlap: 'XLS-opslagonderdelen overlappen elkaar.',
    oleIncomplete: 'Dit XLS-bestand heeft een onvolledige opslagketen.',
    oleLength: 'De XLS-opslaggrootte klopt niet met de inhoud.',
    oleEntries: 'Dit XLS-bestand bevat te veel interne onderdelen.',
    oleEntry: 'Een XLS-onderdeel heeft ongeldige afmetingen.',
    oleEncrypted: 'Dit Excel-bestand is versleuteld. Exporteer het zonder wachtwoordbeveiliging.',
    oleRoot: 'Dit XLS-bestand mist een geldige hoofdmap.',
    oleLink: 'Een XLS-mapverwijzing is ongeldig.',
    oleMiniRef: 'De kleine XLS-opslag bevat een ongeldige verwijzing.',
    oleMiniLength: 'De kleine XLS-opslaggrootte klopt niet.',
  });

  function fail(message) {
    throw new Error(message);
  }

  function isBytes(value) {
    return value instanceof Uint8Array || Object.prototype.toString.call(value) === '[object Uint8Array]';
  }

  // ---- CRC-32 and text ----------------------------------------------------------------------

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  // Continues a CRC-32 over another chunk: start with crc32(chunk), then crc32(next, previous).
  function crc32(bytes, previous) {
    let c = (previous === undefined ? 0 : previous) ^ 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // XML parts: a byte-order mark or a "<" next to a zero byte tells UTF-16; strict decoding.
  function decodeXmlBytes(bytes) {
    const b0 = bytes[0];
    const b1 = bytes[1];
    let label = 'utf-8';
    if ((b0 === 0xFF && b1 === 0xFE) || (b0 === 0x3C && b1 === 0x00 && bytes.length > 1)) label = 'utf-16le';
    else if ((b0 === 0xFE && b1 === 0xFF) || (b0 === 0x00 && b1 === 0x3C)) label = 'utf-16be';
    try {
      return new TextDecoder(label, { fatal: true }).decode(bytes);
    } catch (e) {
      return fail(MSG.encoding);
    }
  }

  const DECLARATION = /<!\s*(?:DOCTYPE|ENTITY)/i;

  function checkXmlText(text) {
    if (text.indexOf('\u0000') !== -1) fail(MSG.xmlNul);
    if (DECLARATION.test(text)) fail(MSG.xmlDecl);
  }

  // ---- ZIP ----------------------------------------------------------------------------------

  const SIG_END = 0x06054B50;
  const SIG_CENTRAL = 0x02014B50;
  const SIG_LOCAL = 0x04034B50;
  const SIG_DESCRIPTOR = 0x08074B50;
  const ALLOWED_FLAGS = 0x2 | 0x4 | 0x8 | 0x800;

  function findEnd(view, length) {
    const lowest = Math.max(0, length - 65557);
    for (let at = length - 22; at >= lowest; at--) {
      if (view.getUint32(at, true) === SIG_END && at + 22 + view.getUint16(at + 20, true) === length) return at;
    }
    return fail(MSG.noEnd);
  }

  function decodeName(raw, utf8) {
    if (utf8) {
      try {
        return new TextDecoder('utf-8', { fatal: true }).decode(raw);
      } catch (e) {
        return fail(MSG.encoding);
      }
    }
    let text = '';
    for (let i = 0; i < raw.length; i++) text += String.fromCharCode(raw[i]);
    return text;
  }

  function utf8Length(text) {
    return new TextEncoder().encode(text).length;
  }

  // eslint-disable-next-line no-control-regex
  const UNSAFE_PATH_CHARS = /[\u0000-\u001F\u007F-\u009F\\:]/;

  function checkPath(name) {
    if (name === '' || utf8Length(name) > 512 || UNSAFE_PATH_CHARS.test(name) || name[0] === '/') fail(MSG.path);
    const segments = name.split('/');
    if (segments.length > 20) fail(MSG.path);
    for (let i = 0; i < segments.length; i++) {
      const s = segments[i];
      if (s === '.' || s === '..') fail(MSG.path);
      if (s === '' && i !== segments.length - 1) fail(MSG.path);
    }
  }

  function checkExtra(bytes, view, start, length, name) {
    const end = start + length;
    let at = start;
    while (at < end) {
      if (at + 4 > end) fail(MSG.extra);
      const type = view.getUint16(at, true);
      const size = view.getUint16(at + 2, true);
      const body = at + 4;
      if (body + size > end) fail(MSG.extra);
      if (type === 0x0001) fail(MSG.zip64);
      if (type === 0x9901) fail(MSG.encrypted);
      if (type === 0x7075) {
        if (size < 5 || bytes[body] !== 1) fail(MSG.unicodePath);
        let other;
        try {
          other = new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(body + 5, body + size));
        } catch (e) {
          fail(MSG.unicodePath);
        }
        if (other.normalize('NFKC') !== name) fail(MSG.unicodePath);
      }
      at = body + size;
    }
  }

  function readCentralEntry(bytes, view, pos, dirEnd, names) {
    if (pos + 46 > dirEnd || view.getUint32(pos, true) !== SIG_CENTRAL) fail(MSG.directory);
    const flags = view.getUint16(pos + 8, true);
    const method = view.getUint16(pos + 10, true);
    const crc = view.getUint32(pos + 16, true);
    const packed = view.getUint32(pos + 20, true);
    const size = view.getUint32(pos + 24, true);
    const nameLength = view.getUint16(pos + 28, true);
    const extraLength = view.getUint16(pos + 30, true);
    const commentLength = view.getUint16(pos + 32, true);
    const disk = view.getUint16(pos + 34, true);
    const attributes = view.getUint32(pos + 38, true);
    const offset = view.getUint32(pos + 42, true);
    const next = pos + 46 + nameLength + extraLength + commentLength;
    if (next > dirEnd || nameLength === 0 || disk !== 0 ||
        packed === 0xFFFFFFFF || size === 0xFFFFFFFF || offset === 0xFFFFFFFF) fail(MSG.badEntry);
    if (flags & 0x41) fail(MSG.encrypted);
    if (flags & ~ALLOWED_FLAGS) fail(MSG.flags);
    if (method !== 0 && method !== 8) fail(MSG.method);
    const fileType = (attributes >>> 16) & 0xF000;
    if (fileType !== 0 && fileType !== 0x8000 && fileType !== 0x4000) fail(MSG.fileType);
    if (size > limits.maxEntryBytes || (packed === 0 && size !== 0) ||
        size > limits.maxRatio * packed + 1024) fail(MSG.ratio);
    const rawName = bytes.subarray(pos + 46, pos + 46 + nameLength);
    const name = decodeName(rawName, (flags & 0x800) !== 0).normalize('NFKC');
    checkPath(name);
    const key = name.toLowerCase();
    if (names.has(key)) fail(MSG.duplicate);
    names.add(key);
    checkExtra(bytes, view, pos + 46 + nameLength, extraLength, name);
    return { next, flags, method, crc, packed, size, offset, rawName, name, key };
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Checks the local header, its data and descriptor against the central entry; returns the span.
  function checkLocal(bytes, view, entry, dirStart) {
    const at = entry.offset;
    if (at + 30 > dirStart || view.getUint32(at, true) !== SIG_LOCAL) fail(MSG.outside);
    const flags = view.getUint16(at + 6, true);
    const method = view.getUint16(at + 8, true);
    const crc = view.getUint32(at + 14, true);
    const packed = view.getUint32(at + 18, true);
    const size = view.getUint32(at + 22, true);
    const nameLength = view.getUint16(at + 26, true);
    const extraLength = view.getUint16(at + 28, true);
    const dataStart = at + 30 + nameLength + extraLength;
    const dataEnd = dataStart + entry.packed;
    if (flags !== entry.flags || method !== entry.method || dataEnd > dirStart ||
        !sameBytes(bytes.subarray(at + 30, at + 30 + nameLength), entry.rawName)) fail(MSG.local);
    checkExtra(bytes, view, at + 30 + nameLength, extraLength, entry.name);
    let end = dataEnd;
    if (flags & 0x8) {
      end = readDescriptor(view, dataEnd, dirStart, entry);
      const agrees = (v, central) => v === 0 || v === central;
      if (!agrees(crc, entry.crc) || !agrees(packed, entry.packed) || !agrees(size, entry.size)) fail(MSG.localSizes);
    } else if (crc !== entry.crc || packed !== entry.packed || size !== entry.size) {
      fail(MSG.localSizes);
    }
    if (entry.method === 0 && entry.packed !== entry.size) fail(MSG.storedSize);
    if (entry.name.endsWith('/') && (entry.size !== 0 || entry.packed !== 0)) fail(MSG.dirData);
    return { start: at, end, dataStart };
  }

  function readDescriptor(view, at, dirStart, entry) {
    const matches = (p) => p + 12 <= dirStart && view.getUint32(p, true) === entry.crc &&
      view.getUint32(p + 4, true) === entry.packed && view.getUint32(p + 8, true) === entry.size;
    // The signature is optional, and a CRC-32 may by chance equal it: try both readings.
    if (at + 4 <= dirStart && view.getUint32(at, true) === SIG_DESCRIPTOR && matches(at + 4)) return at + 16;
    if (matches(at)) return at + 12;
    return fail(MSG.descriptor);
  }

  // The web view has no raw-deflate stream: the raw data goes inside a gzip member whose trailer
  // carries the declared CRC-32 and size, and the gzip stream inflates (and checks) it.
  function gzipInflater() {
    if (typeof DecompressionStream !== 'function') return null;
    const HEADER = Uint8Array.of(0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF);
    const SLICE = 4096;
    return function inflateRaw(data, expected) {
      const trailer = new Uint8Array(8);
      const tv = new DataView(trailer.buffer);
      tv.setUint32(0, expected.crc32 >>> 0, true);
      tv.setUint32(4, expected.size >>> 0, true);
      const stream = new DecompressionStream('gzip');
      const writer = stream.writable.getWriter();
      // Small slices, each written after the previous was taken: a dense part cannot balloon in memory
      // ahead of the reader that counts its bytes.
      (async () => {
        await writer.write(HEADER);
        for (let at = 0; at < data.length; at += SLICE) await writer.write(data.subarray(at, at + SLICE));
        await writer.write(trailer);
        await writer.close();
      })().catch(() => {});
      return stream.readable;
    };
  }

  // True when the data inflates cleanly to exactly this many bytes with this CRC-32.
  async function inflatesTo(data, inflateRaw, size, expectedCrc) {
    let reader;
    let total = 0;
    let crc = 0;
    try {
      reader = inflateRaw(data, { crc32: expectedCrc, size }).getReader();
      for (;;) {
        const step = await reader.read();
        if (step.done) break;
        total += step.value.length;
        if (total > size) {
          reader.cancel().catch(() => {});
          return false;
        }
        crc = crc32(step.value, crc);
      }
    } catch (e) {
      return false;
    }
    return total === size && crc === expectedCrc;
  }

  async function inflateEntry(bytes, entry, dataStart, inflateRaw) {
    const data = bytes.subarray(dataStart, dataStart + entry.packed);
    const cap = Math.min(entry.size, limits.maxEntryBytes);
    const keep = /\.(?:xml|rels)$/i.test(entry.name);
    if (entry.method === 0) {
      if (data.length > cap) fail(MSG.inflateLimit);
      if (data.length !== entry.size || crc32(data) !== entry.crc) fail(MSG.crc);
      return keep ? data : null;
    }
    if (typeof inflateRaw !== 'function') fail(MSG.noInflater);
    const chunks = [];
    let total = 0;
    let crc = 0;
    let reader;
    try {
      reader = inflateRaw(data, { crc32: entry.crc, size: entry.size }).getReader();
    } catch (e) {
      fail(MSG.damaged);
    }
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch (e) {
        // The gzip layer fails on a declared CRC-32 or size that the data does not match, just as on
        // damage. Inflating once more against what came out tells the two apart.
        const mismatch = total !== entry.size || crc !== entry.crc;
        fail(mismatch && await inflatesTo(data, inflateRaw, total, crc) ? MSG.crc : MSG.damaged);
      }
      if (step.done) break;
      const chunk = step.value;
      total += chunk.length;
      if (total > cap) {
        reader.cancel().catch(() => {});
        fail(MSG.inflateLimit);
      }
      crc = crc32(chunk, crc);
      if (keep) chunks.push(chunk);
    }
    if (total !== entry.size || crc !== entry.crc) fail(MSG.crc);
    if (!keep) return null;
    const whole = new Uint8Array(total);
    let at = 0;
    for (const c of chunks) { whole.set(c, at); at += c.length; }
    return whole;
  }

  async function preflightZip(bytes, dependencies) {
    if (!isBytes(bytes) || bytes.length > limits.maxBytes) fail(MSG.tooBig);
    if (bytes.length < 22) fail(MSG.zipShort);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const endAt = findEnd(view, bytes.length);
    const count = view.getUint16(endAt + 10, true);
    const dirSize = view.getUint32(endAt + 12, true);
    const dirStart = view.getUint32(endAt + 16, true);
    if (count === 0xFFFF || dirSize === 0xFFFFFFFF || dirStart === 0xFFFFFFFF) fail(MSG.zip64);
    if (view.getUint16(endAt + 4, true) !== 0 || view.getUint16(endAt + 6, true) !== 0 ||
        view.getUint16(endAt + 8, true) !== count) fail(MSG.multiDisk);
    if (count === 0 || count > limits.maxZipEntries || dirStart + dirSize !== endAt ||
        dirStart > bytes.length) fail(MSG.entryCount);

    const names = new Set();
    const entries = [];
    const spans = [];
    let totalBytes = 0;
    let pos = dirStart;
    for (let i = 0; i < count; i++) {
      const entry = readCentralEntry(bytes, view, pos, endAt, names);
      totalBytes += entry.size;
      if (totalBytes > limits.maxInflatedBytes) fail(MSG.total);
      const span = checkLocal(bytes, view, entry, dirStart);
      entry.dataStart = span.dataStart;
      entries.push(entry);
      spans.push(span);
      pos = entry.next;
    }
    if (pos !== endAt || !names.has('[content_types].xml') ||
        !(names.has('xl/workbook.xml') || names.has('xl/workbook.bin'))) fail(MSG.notWorkbook);

    // The parts must tile the file up to the directory: nothing before, between or after them.
    spans.sort((a, b) => a.start - b.start);
    if (spans[0].start !== 0) fail(MSG.before);
    for (let i = 1; i < spans.length; i++) {
      if (spans[i].start < spans[i - 1].end) fail(MSG.overlap);
      if (spans[i].start > spans[i - 1].end) fail(MSG.local);
    }
    if (spans[spans.length - 1].end !== dirStart) fail(MSG.local);

    const deps = dependencies && typeof dependencies === 'object' ? dependencies : {};
    const inflateRaw = 'inflateRaw' in deps ? deps.inflateRaw : gzipInflater();
    for (const entry of entries) {
      const kept = await inflateEntry(bytes, entry, entry.dataStart, inflateRaw);
      if (kept) checkXmlText(decodeXmlBytes(kept));
    }
    return { entries: entries.length, totalBytes, macrosIgnored: names.has('xl/vbaproject.bin') };
  }

  // ---- compound file ------------------------------------------------------------------------

  const OLE_SIGNATURE = [0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1];
  const FREE = 0xFFFFFFFF;
  const END = 0xFFFFFFFE;
  const FAT_SECTOR = 0xFFFFFFFD;
  const DIFAT_SECTOR = 0xFFFFFFFC;
  const NO_LINK = 0xFFFFFFFF;

  function hasOleSignature(bytes) {
    if (bytes.length < 8) return false;
    for (let i = 0; i < 8; i++) if (bytes[i] !== OLE_SIGNATURE[i]) return false;
    return true;
  }

  function preflightOLE(bytes) {
    if (!isBytes(bytes) || bytes.length < 512 || bytes.length > limits.maxBytes || !hasOleSignature(bytes)) {
      fail(MSG.oleSize);
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const u16 = (at) => view.getUint16(at, true);
    const u32 = (at) => view.getUint32(at, true);
    const major = u16(26);
    const shift = u16(30);
    if (u16(28) !== 0xFFFE || !((major === 3 && shift === 9) || (major === 4 && shift === 12)) || u16(32) !== 6) {
      fail(MSG.oleHeader);
    }
    const sectorSize = 1 << shift;
    if (bytes.length % sectorSize !== 0 || bytes.length / sectorSize < 2) fail(MSG.oleSector);
    const sectors = bytes.length / sectorSize - 1;
    const perSector = sectorSize / 4;
    const valid = (id) => Number.isInteger(id) && id >= 0 && id < sectors;
    const sectorAt = (id) => (id + 1) * sectorSize;

    const dirCount = u32(40);
    const fatCount = u32(44);
    const miniFatCount = u32(64);
    const difatCount = u32(72);
    if (fatCount === 0 || fatCount > sectors || miniFatCount > sectors || difatCount > sectors ||
        dirCount > sectors) fail(MSG.oleCounts);

    // Allocation-table sectors: the header's slots, then the DIFAT chain.
    const fatIds = [];
    const fatSeen = new Set();
    const addFatId = (id) => {
      if (id === FREE) return;
      if (!valid(id)) fail(MSG.oleOutside);
      if (fatSeen.has(id)) fail(MSG.oleList);
      fatSeen.add(id);
      fatIds.push(id);
    };
    for (let i = 0; i < 109; i++) addFatId(u32(76 + i * 4));
    const difatSeen = new Set();
    let next = u32(68);
    if (difatCount === 0) {
      if (next !== END && next !== FREE) fail(MSG.oleList);
    } else {
      while (next !== END) {
        if (next === FREE || next === FAT_SECTOR || next === DIFAT_SECTOR) fail(MSG.oleList);
        if (!valid(next)) fail(MSG.oleOutside);
        if (difatSeen.has(next)) fail(MSG.oleCycle);
        if (difatSeen.size >= difatCount) fail(MSG.oleList);
        difatSeen.add(next);
        const base = sectorAt(next);
        for (let i = 0; i < perSector - 1; i++) addFatId(u32(base + i * 4));
        next = u32(base + (perSector - 1) * 4);
      }
    }
    if (fatIds.length !== fatCount) fail(MSG.oleList);
    for (const id of fatIds) if (difatSeen.has(id)) fail(MSG.oleOverlap);

    // The allocation table, one value per sector.
    if (fatCount * perSector < sectors) fail(MSG.oleMissingTable);
    const fat = new Uint32Array(sectors);
    for (let s = 0; s < sectors; s++) {
      const value = u32(sectorAt(fatIds[Math.floor(s / perSector)]) + (s % perSector) * 4);
      if (!valid(value) && value < DIFAT_SECTOR) fail(MSG.oleBadRef);
      fat[s] = value;
    }

    const owner = new Uint8Array(sectors);
    for (const id of fatIds) owner[id] = 1;
    for (const id of difatSeen) owner[id] = 1;

    // Follows a chain of the allocation table; every sector belongs to at most one chain.
    function chain(start, expected) {
      const ids = [];
      let id = start;
      while (id !== END) {
        if (id === FREE || id === FAT_SECTOR || id === DIFAT_SECTOR) fail(MSG.oleIncomplete);
        if (!valid(id)) fail(MSG.oleOutside);
        if (owner[id] === 2) fail(MSG.oleCycle);
        if (owner[id] !== 0) fail(MSG.oleOverlap);
        if (ids.length >= sectors) fail(MSG.oleCycle);
        owner[id] = 2;
        ids.push(id);
        id = fat[id];
      }
      for (const used of ids) owner[used] = 3;
      if (expected !== null && ids.length !== expected) fail(MSG.oleLength);
      return ids;
    }

    const dirIds = chain(u32(48), null);
    if (dirIds.length === 0 || dirIds.length * (sectorSize / 128) > 4096) fail(MSG.oleEntries);
    const entryCount = dirIds.length * (sectorSize / 128);
    const entryAt = (n) => sectorAt(dirIds[Math.floor(n / (sectorSize / 128))]) + (n % (sectorSize / 128)) * 128;

    const entries = [];
    let used = 0;
    let roots = 0;
    for (let n = 0; n < entryCount; n++) {
      const at = entryAt(n);
      const type = bytes[at + 66];
      if (type === 0) { entries.push(null); continue; }
      const nameLength = u16(at + 64);
      const size = u32(at + 120);
      if ((type !== 1 && type !== 2 && type !== 5) || nameLength < 2 || nameLength > 64 || nameLength % 2 !== 0 ||
          u32(at + 124) !== 0 || size > bytes.length) fail(MSG.oleEntry);
      let name = '';
      for (let i = 0; i < nameLength - 2; i += 2) name += String.fromCharCode(u16(at + i));
      const lower = name.toLowerCase();
      if (lower === 'encryptioninfo' || lower === 'encryptedpackage') fail(MSG.oleEncrypted);
      if (type === 5) roots++;
      used++;
      entries.push({ type, size, start: u32(at + 116), left: u32(at + 68), right: u32(at + 72), child: u32(at + 76) });
    }
    if (roots !== 1 || !entries[0] || entries[0].type !== 5) fail(MSG.oleRoot);

    // The directory tree, depth first, without recursion.
    const visited = new Uint8Array(entryCount);
    const stack = [0];
    visited[0] = 1;
    while (stack.length) {
      const e = entries[stack.pop()];
      for (const link of [e.left, e.right, e.child]) {
        if (link === NO_LINK) continue;
        if (link >= entryCount || !entries[link]) fail(MSG.oleLink);
        if (visited[link]) fail(MSG.oleCycle);
        visited[link] = 1;
        stack.push(link);
      }
    }

    const root = entries[0];
    chain(root.start, Math.ceil(root.size / sectorSize));
    const miniIds = chain(miniFatCount === 0 ? END : u32(60), miniFatCount);
    const miniFat = [];
    for (const id of miniIds) for (let i = 0; i < perSector; i++) miniFat.push(u32(sectorAt(id) + i * 4));
    const miniSectors = Math.floor(root.size / 64);
    const miniOwned = new Uint8Array(miniFat.length);

    for (let n = 1; n < entries.length; n++) {
      const e = entries[n];
      if (!e || e.type !== 2 || e.size === 0) continue;
      if (e.size >= 4096) {
        chain(e.start, Math.ceil(e.size / sectorSize));
        continue;
      }
      const need = Math.ceil(e.size / 64);
      let id = e.start;
      for (let k = 0; k < need; k++) {
        if (id === END) fail(MSG.oleMiniLength);
        if (!Number.isInteger(id) || id >= miniSectors || id >= miniFat.length || miniOwned[id]) fail(MSG.oleMiniRef);
        miniOwned[id] = 1;
        id = miniFat[id];
      }
      if (id !== END) fail(MSG.oleMiniLength);
    }
    return { sectors, entries: used };
  }

  const WorkbookChecks = {
    limits,
    preflightZip,
    preflightOLE,
    hasOleSignature,
    decodeXmlBytes,
    checkXmlText,
    crc32,
  };
  globalThis.WorkbookChecks = Object.freeze(WorkbookChecks);
})();
