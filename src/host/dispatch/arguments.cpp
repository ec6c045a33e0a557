/*
 * Works in two steps: check_argument compares one declared argument with the JSON the page sent
 * and words the error, and Arguments then reads the values by key. The readers do not check kinds
 * again, so they count on every declared argument having passed first. Arguments holds only a
 * reference, so the JSON object must outlive it.
 */
#include "dispatch/arguments.h"

namespace tessaryn::dispatch {

// What the JSON reader calls the value it found, as in "invalid type: integer `5`, expected a string".
std::string describe_value(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: {
      const auto& text = v.get_ref<const std::string&>();
      // The cut comes before the quoting, so escapes are added to the shortened text and may
      // lengthen it again. The replace handler keeps invalid UTF-8 from throwing while an error is
      // being worded.
      const std::string shown = echoed(text);
      return "string " + nlohmann::json(shown).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

namespace {

std::string invalid_type(const nlohmann::json& v, const char* expected) {
  return "invalid type: " + describe_value(v) + ", expected " + expected;
}

std::optional<std::string> type_error(const ArgSpec& arg, const nlohmann::json& v) {
  switch (arg.kind) {
    case ArgKind::Text:
      if (!v.is_string()) return invalid_type(v, "a string");
      return std::nullopt;
    case ArgKind::TextOrNull:
      if (!v.is_null() && !v.is_string()) return invalid_type(v, "a string");
      return std::nullopt;
    case ArgKind::CountOrNull:
      // The parser stores non-negative whole numbers as unsigned, so 5 passes here. -5 falls to
      // the next line as an invalid value, and 5.0 to the last one as an invalid type.
      if (v.is_null() || v.is_number_unsigned()) return std::nullopt;
      if (v.is_number_integer()) return "invalid value: integer `" + v.dump() + "`, expected u64";
      return invalid_type(v, "u64");
    case ArgKind::YesNo:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      return std::nullopt;
    case ArgKind::TextList:
      if (!v.is_array()) return invalid_type(v, "a sequence");
      // The error names the first wrong element, not the list: ["a",5] gives "invalid type:
      // integer `5`, expected a string".
      for (const auto& e : v)
        if (!e.is_string()) return invalid_type(e, "a string");
      return std::nullopt;
    // Any value passes, null included; the two kinds differ only in whether the key may be
    // missing.
    case ArgKind::Json:
    case ArgKind::JsonOrNull: return std::nullopt;
  }
  return std::nullopt;
}

bool may_be_missing(ArgKind kind) {
  return kind == ArgKind::TextOrNull || kind == ArgKind::CountOrNull || kind == ArgKind::JsonOrNull;
}

}  // namespace

std::string echoed(std::string_view text) {
  if (text.size() <= kMaxEchoedBytes) return std::string(text);
  // text[end] is the first byte dropped. With 63 ASCII bytes, a two-byte "é" and more text, byte
  // 64 is the second half of "é", so the cut moves back to 63.
  std::size_t end = kMaxEchoedBytes;
  // Back to the start of a character: never half of a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

std::optional<std::string> check_argument(const CommandSpec& spec, const ArgSpec& arg, const nlohmann::json& args) {
  const std::string key(arg.key), name(spec.name);
  std::string prefix = "invalid args `" + key + "` for command `" + name + "`: ";
  // When args is not an object, each argument counts as missing: optional kinds pass and the
  // others are refused.
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    if (may_be_missing(arg.kind)) return std::nullopt;
    return prefix + "command " + name + " missing required key " + key;
  }
  if (auto error = type_error(arg, *it)) return prefix + *error;
  return std::nullopt;
}

// `at` throws when the key is absent, which check_argument has ruled out for a declared Text
// argument.
std::string Arguments::text(const char* key) const { return args_.at(key).get<std::string>(); }

std::optional<std::string> Arguments::text_or_null(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::uint64_t> Arguments::count_or_null(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  return it->get<std::uint64_t>();
}

bool Arguments::yes_no(const char* key) const { return args_.at(key).get<bool>(); }

std::vector<std::string> Arguments::text_list(const char* key) const {
  return args_.at(key).get<std::vector<std::string>>();
}

const nlohmann::json& Arguments::json(const char* key) const {
  // Static, so the returned reference stays valid after the call; a caller cannot tell a missing
  // key from a null.
  static const nlohmann::json null_value;
  auto it = args_.find(key);
  return it == args_.end() ? null_value : *it;
}

}  // namespace tessaryn::dispatch
