#pragma once
// The two checks every offered update passes: its version, and the address its installer comes from.
#include <optional>
#include <string>

#include "common/result.h"

namespace tessaryn::updating {

// The offered version must be a stable release above the running one, and when the user confirmed a
// version, exactly that text.
Result<void> check_offered_version(const std::string& current, const std::string& offered,
                                   const std::optional<std::string>& expected);

// https on the update host, port 443 (given or implied), no user, password, query or fragment, and the
// path "/downloads/Tessaryn-{version}-windows-x64-setup.exe". Answers the address as checked.
Result<std::string> check_download_url(const std::string& address, const std::string& version,
                                       const std::string& update_host);

// The host of an https address (lower case), or nothing.
std::optional<std::string> host_of(const std::string& address);

}  // namespace tessaryn::updating
