#pragma once
// Text helpers of the sandbox connection: Unicode white space, control characters and form-encoded
// query pairs.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaryn::ais_sandbox {

// None of these copies the text: the sandbox key's PEM text is read with them.

// Strict UTF-8: no overlong forms, surrogates, values beyond U+10FFFF or cut sequences.
bool well_formed_utf8(std::string_view text);
// Unicode white space removed at both ends; ill-formed UTF-8 is left as it is.
std::string_view trim_white_space(std::string_view text);
// The words between runs of Unicode white space; nothing for ill-formed UTF-8.
std::optional<std::vector<std::string_view>> split_white_space(std::string_view text);
// Well-formed UTF-8 without a character below U+0020 or from U+007F to U+009F.
bool free_of_controls(std::string_view text);

// A query read as application/x-www-form-urlencoded pairs: "+" is a space, percent escapes decoded.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);
// One pair written the same way: spaces as "+", everything but A-Z a-z 0-9 * - . _ percent-escaped.
std::string form_encode(std::string_view text);

}  // namespace tessaryn::ais_sandbox
