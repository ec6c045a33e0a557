/*
 * Looks files up by path in a list sorted once at construction and decompresses the stored bytes
 * on request. The binary search in find relies on that order, and read goes through find.
 */
#include "app_config/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tessaryn::app_config {

EmbeddedFiles::EmbeddedFiles(std::vector<EmbeddedEntry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(),
            [](const EmbeddedEntry& a, const EmbeddedEntry& b) { return a.path < b.path; });
}

const EmbeddedEntry* EmbeddedFiles::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const EmbeddedEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> EmbeddedFiles::read(std::string_view path) const {
  const EmbeddedEntry* entry = find(path);
  if (!entry) return std::nullopt;
  std::string out(entry->served_size, '\0');
  // Holds the room in the buffer before the call and the bytes written after it. A stream that
  // decodes to 90 bytes where 100 were promised is a success for brotli, so the size is compared
  // as well.
  std::size_t out_size = out.size();
  auto rc = BrotliDecoderDecompress(entry->stored.size(), entry->stored.data(), &out_size,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry->served_size) return std::nullopt;
  return out;
}

}  // namespace tessaryn::app_config
