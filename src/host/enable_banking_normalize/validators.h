#pragma once
// Small checks that other modules reuse: calendar dates, euro amounts as text, IBANs. They never fail
// with a sentence; they answer false or nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaryn::enable_banking_normalize {

// An existing date written YYYY-MM-DD with exactly four, two and two digits (year 0000 to 9999,
// proleptic Gregorian leap years).
bool valid_iso_date(std::string_view text);

// Decimal euro text to cents: an optional leading "-", 1 to 8 integer digits, optionally "." and 1 or 2
// digits. Nothing for any other spelling or a magnitude above 1,000,000,000 cents.
std::optional<std::int64_t> parse_amount_cents(std::string_view text);

// A JSON text with every Unicode white-space character removed and a to z upper-cased that forms a valid
// IBAN (ISO 13616 check digits; a Dutch one exactly 18 characters); nothing otherwise.
std::optional<std::string> normalize_iban(const nlohmann::json& value);

}  // namespace tessaryn::enable_banking_normalize
