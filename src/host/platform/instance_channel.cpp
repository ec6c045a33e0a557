#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <string>
#include <utility>

#include <openssl/evp.h>

namespace tessaryn::platform {
namespace {

// An abstract socket name (Linux): it needs no file, so nothing is left behind after a crash, and it does
// not depend on the runtime folder. The data directory's path is hashed to fit the name's length.
sockaddr_un channel_address(const std::filesystem::path& data_directory, socklen_t& length) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(data_directory, ec);
  if (ec) canonical = data_directory;
  const std::string text = canonical.string();
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) size = 0;
  static const char* hex = "0123456789abcdef";
  std::string name = "nl.quorvantis.tessaryn.instance.";
  for (std::size_t i = 0; i < 16; ++i) {
    name += hex[digest[i] >> 4];
    name += hex[digest[i] & 0xF];
  }
  name += "." + std::to_string(::geteuid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == ::geteuid();
}

}  // namespace

InstanceChannel::InstanceChannel(InstanceChannel&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceChannel& InstanceChannel::operator=(InstanceChannel&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceChannel::~InstanceChannel() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<InstanceChannel> InstanceChannel::open(const std::filesystem::path& data_directory) {
  InstanceChannel channel(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (channel.fd_ < 0) return std::nullopt;
  socklen_t length = 0;
  const sockaddr_un address = channel_address(data_directory, length);
  if (::bind(channel.fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(channel.fd_, 8) != 0) {
    return std::nullopt;
  }
  return channel;
}

bool InstanceChannel::take_requests() {
  bool asked = false;
  for (;;) {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return asked;  // nothing more waiting (or a failure, which the next readiness tries again)
    }
    // A connection is the whole request; what it sends does not matter.
    if (same_user(peer)) asked = true;
    ::close(peer);
  }
}

bool ask_holder_to_show_window(const std::filesystem::path& data_directory) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  const sockaddr_un address = channel_address(data_directory, length);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (rc != 0 && errno == EINTR);
  // Abstract names have no file permissions: only a listener of this same user is told anything.
  const bool taken = rc == 0 && same_user(fd);
  ::close(fd);
  return taken;
}

std::string instance_guard_path(const std::string& identifier) {
  std::error_code ec;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && std::filesystem::is_directory(runtime, ec)) {
    return (std::filesystem::path(runtime) / (identifier + ".instance")).string();
  }
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return (temp / (identifier + "-" + std::to_string(::getuid()) + ".instance")).string();
}

}  // namespace tessaryn::platform
