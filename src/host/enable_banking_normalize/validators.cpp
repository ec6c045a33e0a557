/*
 * Checks dates, amounts and IBANs by their exact spelling before doing any arithmetic on them. The
 * shape checks come first because the number conversion and the table and index accesses rely on
 * them.
 */
#include "enable_banking_normalize/validators.h"

#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::enable_banking_normalize {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Expects nothing but digits, checked by the caller, and few enough for an int; the longest input
// here is eight. An empty text gives 0.
int digits(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool valid_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // The remaining positions must be digits before they are converted, as digits() does not check.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (!is_digit(text[i])) return false;
  const int year = digits(text.substr(0, 4));
  const int month = digits(text.substr(5, 2));
  const int day = digits(text.substr(8, 2));
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February has 29 days in 2000 but 28 in 1900, which is divisible by 100 and not by 400.
  const int last = month == 2 && is_leap(year) ? 29 : kDays[month - 1];
  return day <= last;
}

std::optional<std::int64_t> parse_amount_cents(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string_view integer = text;
  std::string_view fraction;
  bool has_point = false;
  if (auto point = text.find('.'); point != std::string_view::npos) {
    has_point = true;
    integer = text.substr(0, point);
    fraction = text.substr(point + 1);
  }
  // Refuses "", "-" and ".50", and keeps the integer part within an int.
  if (integer.empty() || integer.size() > 8) return std::nullopt;
  for (char c : integer)
    if (!is_digit(c)) return std::nullopt;
  if (has_point) {
    // A point needs digits after it, so "12." fails. Only the first point splits, so a second one
    // lands in the fraction and fails there.
    if (fraction.empty() || fraction.size() > 2) return std::nullopt;
    for (char c : fraction)
      if (!is_digit(c)) return std::nullopt;
  }
  std::int64_t cents = static_cast<std::int64_t>(digits(integer)) * 100;
  // A single fraction digit means tens of cents: "12.5" gives 1250, while "12.05" gives 1205.
  if (fraction.size() == 1) cents += (fraction[0] - '0') * 10;
  if (fraction.size() == 2) cents += digits(fraction);
  // The limit itself passes: "10000000.00" is accepted and "10000000.01" is not.
  if (cents > 1'000'000'000) return std::nullopt;
  return negative ? -cents : cents;
}

std::optional<std::string> normalize_iban(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  auto points = decode_utf8(value.get_ref<const std::string&>());
  if (!points) return std::nullopt;
  std::string iban;
  for (const auto& p : *points) {
    if (is_unicode_white_space(p.value)) continue;
    // Anything outside ASCII letters and digits fails below; stop early instead of re-encoding it.
    if (p.value > 0x7F) return std::nullopt;
    char c = static_cast<char>(p.value);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    iban += c;
  }
  // Also guards the fixed indexes and substr(4) below, which need at least four characters.
  if (iban.size() < 15 || iban.size() > 34) return std::nullopt;
  if (!is_upper(iban[0]) || !is_upper(iban[1]) || !is_digit(iban[2]) || !is_digit(iban[3])) return std::nullopt;
  for (std::size_t i = 4; i < iban.size(); ++i)
    if (!is_upper(iban[i]) && !is_digit(iban[i])) return std::nullopt;
  // A Dutch number has a fixed layout: after the country and check digits come four letters and
  // ten digits.
  if (iban.starts_with("NL")) {
    if (iban.size() != 18) return std::nullopt;
    for (std::size_t i = 4; i < 8; ++i)
      if (!is_upper(iban[i])) return std::nullopt;
    for (std::size_t i = 8; i < 18; ++i)
      if (!is_digit(iban[i])) return std::nullopt;
  }
  // Check digits: the country and check move to the end, letters count as 10 to 35, taken piecewise.
  const std::string rearranged = iban.substr(4) + iban.substr(0, 4);
  int remainder = 0;
  for (char c : rearranged) {
    if (is_digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else {
      // A letter adds two decimal digits, hence the factor 100: with remainder 5, "A" gives 510 %
      // 97 = 25. Reducing at each step keeps the value small, where the whole number would
      // overflow.
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    }
  }
  // ISO 13616 numbers are valid when the remainder is exactly 1.
  if (remainder != 1) return std::nullopt;
  return iban;
}

}  // namespace tessaryn::enable_banking_normalize
