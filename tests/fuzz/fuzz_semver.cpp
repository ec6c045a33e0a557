// Version texts from the feed and from the page: parsing, ordering and the offered-version check. The
// input is split at its first line feed into two versions; ordering must be a true order.
#include <string>

#include "fuzz_support.h"
#include "updating/semver.h"
#include "updating/update_checks.h"

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string a(input.substr(0, newline));
  const std::string b(newline == std::string_view::npos ? std::string() : std::string(input.substr(newline + 1)));
  const auto va = updating::parse_semantic_version(a);
  const auto vb = updating::parse_semantic_version(b);
  if (va) {
    fuzz::require(updating::compare_versions(*va, *va) == 0, "a version is not equal to itself");
  }
  if (va && vb) {
    const auto ab = updating::compare_versions(*va, *vb);
    const auto ba = updating::compare_versions(*vb, *va);
    fuzz::require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is not antisymmetric");
  }
  (void)updating::check_offered_version("0.7.15", a, b.empty() ? std::nullopt : std::optional<std::string>(b));
  (void)updating::check_offered_version(a, b, std::nullopt);
  (void)updating::check_download_url(a, b, "updates.quorvantis.nl");
  return 0;
}
