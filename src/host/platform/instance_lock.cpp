/*
 * Opens the lock file and tries for an exclusive flock without waiting. The lock belongs to the
 * open descriptor, so the caller must keep the returned UniqueFd for as long as the lock should
 * hold.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tessaryn::platform {

std::variant<UniqueFd, LockOutcome> acquire_instance_lock(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return LockOutcome::Failed;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockOutcome::Held : LockOutcome::Failed;
  }
}

}  // namespace tessaryn::platform
