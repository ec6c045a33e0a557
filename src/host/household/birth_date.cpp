/*
 * Turns a written birth date into an age and an age profile. Reading is lenient and the exact form
 * is tested afterwards, which lets parse_birth_date tell a text that is no date from a date it
 * does not accept. build_age_profile takes today from the clock in local time and treats a stored
 * date that is refused as an unknown age.
 */
#include <chrono>

#include <cstdio>
#include <string>

#include "household/household.h"
#include "household/sentences.h"
#include "platform/system_clock.h"

namespace tessaryn::household {
namespace {

using namespace std::chrono;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads at least `min` and at most `max` digits at `pos`.
std::optional<long> digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max) {
  long value = 0;
  std::size_t n = 0;
  while (pos < text.size() && n < max && is_digit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos, ++n;
  }
  // pos stays just after the digits that were read, so a third digit in a month is left for the
  // caller, which then misses its hyphen.
  if (n < min) return std::nullopt;
  return value;
}

// "%Y-%m-%d" as a lenient reader takes it: a signed year of any length, a month and a day of one or two
// digits. Whether the text is also written in the one exact form is checked afterwards.
std::optional<year_month_day> read_date(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Nine digits stay far inside `long`; years of that size are refused below anyway.
  auto y = digits(text, pos, 1, 9);
  // The length test comes first, so text[pos] is not read past the end; pos moves over the hyphen
  // in the same step.
  if (!y || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  auto m = digits(text, pos, 1, 2);
  if (!m || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  auto d = digits(text, pos, 1, 2);
  if (!d || pos != text.size()) return std::nullopt;
  const long year_value = negative ? -*y : *y;
  if (year_value < static_cast<int>(year::min()) || year_value > static_cast<int>(year::max())) return std::nullopt;
  const year_month_day date{year(static_cast<int>(year_value)), month(static_cast<unsigned>(*m)),
                            day(static_cast<unsigned>(*d))};
  // Refuses days that do not exist, such as 30 February, and months 0 and 13.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string written(const year_month_day& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

// The upper bounds are inclusive: 11 is junior, 12 is teen, 16 is youth and 18 is young-adult.
const char* age_band(int age) {
  if (age <= 11) return "junior";
  if (age <= 15) return "teen";
  if (age <= 17) return "youth";
  return "young-adult";
}

}  // namespace

year_month_day local_today(const common::Clock& clock) { return platform::local_date(clock.now()); }

Result<int> parse_birth_date(std::string_view text, year_month_day today) {
  const auto date = read_date(text);
  if (!date) return sentence(sentences::kBirthDateInvalid);
  // 2012-3-4 is a date but is written back as 2012-03-04, so it is refused here and not as
  // invalid.
  if (text.size() != 10 || written(*date) != text) return sentence(sentences::kBirthDateOutOfRange);
  if (sys_days(*date) > sys_days(today)) return sentence(sentences::kBirthDateOutOfRange);
  const int years = static_cast<int>(today.year()) - static_cast<int>(date->year());
  if (years > 125) return sentence(sentences::kBirthDateOutOfRange);
  // Born on 15 June 2012 with today 14 June 2025, 13 minus 1 gives 12; a day later the answer is
  // 13.
  const bool birthday_to_come =
      today.month() < date->month() || (today.month() == date->month() && today.day() < date->day());
  return birthday_to_come ? years - 1 : years;
}

nlohmann::ordered_json build_age_profile(const std::optional<std::string>& stored, const common::Clock& clock) {
  std::optional<int> age;
  if (stored) {
    auto parsed = parse_birth_date(*stored, local_today(clock));
    // A refused date leaves age empty; the stored text is still returned as birthDate, with
    // ageBand unknown and needsAge true.
    if (parsed) age = *parsed;
  }
  nlohmann::ordered_json j;
  j["birthDate"] = stored ? nlohmann::ordered_json(*stored) : nlohmann::ordered_json(nullptr);
  j["age"] = age ? nlohmann::ordered_json(*age) : nlohmann::ordered_json(nullptr);
  j["ageBand"] = age ? age_band(*age) : "unknown";
  j["needsAge"] = !age;
  j["localOnly"] = true;
  return j;
}

}  // namespace tessaryn::household
