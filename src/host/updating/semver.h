#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) and their precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::updating {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // ignored by the order

  bool is_pre_release() const { return !pre_release.empty(); }
};

// Strict: no leading "v", no leading zeros in numbers, no empty identifiers, nothing around it.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence order: a pre-release sorts before its release; build metadata does not count.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tessaryn::updating
