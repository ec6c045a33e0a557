/*
 * Looks through the account list for a name or an id. Names are compared in two ways, by full
 * Unicode lower case or by ASCII letters alone, and the caller picks one by picking the function.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "household/household.h"

namespace tessaryn::household {
namespace {

// Full Unicode lower-case mapping without language-specific rules.
std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Bytes outside A to Z pass through unchanged, so É and é stay different here while unicode_lower
// makes them equal.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

bool any_account_name_equal(std::span<const vault::AccountSummary> accounts, std::string_view name) {
  const std::string wanted = unicode_lower(name);
  for (const auto& a : accounts)
    if (unicode_lower(a.name) == wanted) return true;
  return false;
}

bool any_name_equal_ignore_case(std::span<const vault::AccountSummary> accounts, std::string_view name) {
  for (const auto& a : accounts)
    if (equal_ignoring_ascii_case(a.name, name)) return true;
  return false;
}

// A child's id gives nothing, just as an unknown one does.
std::optional<vault::AccountSummary> find_adult_account_by_id(std::span<const vault::AccountSummary> accounts,
                                                              std::string_view id) {
  for (const auto& a : accounts)
    if (a.id == id && a.kind != vault::AccountKind::child) return a;
  return std::nullopt;
}

}  // namespace tessaryn::household
