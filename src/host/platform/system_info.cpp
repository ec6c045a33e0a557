/*
 * Asks uname for the running kernel's release text and returns a copy of it.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

namespace tessaryn::platform {

std::optional<std::string> kernel_release() {
  utsname info{};
  if (::uname(&info) != 0) return std::nullopt;
  return std::string(info.release);
}

}  // namespace tessaryn::platform
