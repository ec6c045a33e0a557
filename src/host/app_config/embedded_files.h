#pragma once
// The page's files live compressed inside the program and are served by path.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::app_config {

struct EmbeddedEntry {
  std::string_view path;                 // "/index.html"
  std::span<const std::uint8_t> stored;  // brotli stream
  std::size_t served_size;               // bytes after decompression
};

class EmbeddedFiles {
 public:
  EmbeddedFiles() = default;
  explicit EmbeddedFiles(std::vector<EmbeddedEntry> entries);

  const EmbeddedEntry* find(std::string_view path) const;
  // Decompressed contents, or nothing for an unknown path or a damaged stream.
  std::optional<std::string> read(std::string_view path) const;
  const std::vector<EmbeddedEntry>& entries() const { return entries_; }

 private:
  std::vector<EmbeddedEntry> entries_;  // sorted by path
};

// Produced at build time from dist/ (see tools/embed_resources.cpp).
std::vector<EmbeddedEntry> built_in_entries();
// Base64 SHA-256 of each inline script of index.html, in document order.
std::vector<std::string> built_in_script_hashes();
// The 128 x 128 window icon, PNG.
std::span<const std::uint8_t> built_in_icon_png();

}  // namespace tessaryn::app_config
