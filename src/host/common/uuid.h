#pragma once
// Version 4 UUIDs in their standard lower-case hyphenated form.
#include <string>
#include <string_view>

#include "common/random.h"

namespace tessaryn::common {

std::string new_uuid_v4(RandomSource& random);

// True for the hyphenated 8-4-4-4-12 form of hexadecimal digits (either case), any version.
bool is_uuid(std::string_view text);

// The one check for identifiers that must be a UUID in its canonical text form: lower case only.
// Braces, the URN prefix, upper case and the bare 32-digit form are refused; any version passes.
bool is_canonical_uuid(std::string_view text);

}  // namespace tessaryn::common
