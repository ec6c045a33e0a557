/*
 * Wraps TCP sockets on the loopback address in move-only owners. A caller binds a listener, waits
 * on it for a bounded time, and gets each accepted socket as an object of its own; set_timeouts
 * then bounds the line read and the reply. The descriptor is the only state, and -1 means that
 * nothing is owned, so a move leaves -1 behind and one object closes each socket.
 */
#include "platform/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tessaryn::platform {

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    // Without the self check above, a self-move would close the descriptor and then keep its
    // number.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackConnection::set_timeouts(std::chrono::seconds limit) {
  const int flags = ::fcntl(fd_, F_GETFL, 0);
  // The socket time-outs act on blocking calls only, so the non-blocking flag is cleared; the
  // other flags stay as they were.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  timeval t{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

std::optional<std::string> LoopbackConnection::read_line(std::size_t cap) {
  std::string line;
  char buffer[1024];
  while (line.size() < cap) {
    const std::size_t room = std::min(sizeof buffer, cap - line.size());
    // Peeking leaves the bytes queued in the kernel, so the line feed can be found before deciding
    // how many to take.
    const ssize_t n = ::recv(fd_, buffer, room, MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::string_view seen(buffer, static_cast<std::size_t>(n));
    const auto lf = seen.find('\n');
    // With "GET /\r\nHost" in the buffer, lf is 6 and take is 7, so "Host" stays in the socket.
    const std::size_t take = lf == std::string_view::npos ? seen.size() : lf + 1;
    // Consume only what belongs to the line; the rest of the request is never read.
    const ssize_t got = ::recv(fd_, buffer, take, 0);
    if (got < 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
    if (lf != std::string_view::npos) break;
  }
  return line;
}

void LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void LoopbackListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::variant<LoopbackListener, ListenFault> LoopbackListener::bind(std::uint16_t port) {
  // The listener owns the descriptor from here on, so the early returns below close it.
  LoopbackListener listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.open()) return ListenFault::port_taken;
  const int one = 1;
  // Lets a new run bind while connections of the last one linger; a port another program listens on
  // stays refused.
  ::setsockopt(listener.fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd_, 16) != 0) {
    return ListenFault::port_taken;
  }
  // A connection that poll reported can be gone before accept4 runs; on a blocking socket that
  // call would then outlast the wait.
  const int flags = ::fcntl(listener.fd_, F_GETFL, 0);
  if (flags < 0 || ::fcntl(listener.fd_, F_SETFL, flags | O_NONBLOCK) != 0) return ListenFault::not_non_blocking;
  return listener;
}

std::variant<LoopbackConnection, LoopbackListener::NoConnection, LoopbackListener::Broken> LoopbackListener::accept(
    std::chrono::milliseconds wait) const {
  if (fd_ < 0) return Broken{};
  pollfd p{fd_, POLLIN, 0};
  // A negative time-out would make poll wait without end, so it is raised to 0, which only looks
  // and returns.
  const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
  if (ready < 0 && errno != EINTR) return Broken{};
  // An interrupted poll (-1 with EINTR) also lands here, so the caller can see NoConnection before
  // the full wait has passed.
  if (ready <= 0) return NoConnection{};
  const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection >= 0) return LoopbackConnection(connection);
  // Another thread (or the peer hanging up first) took it; the listener itself is fine.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return NoConnection{};
  return Broken{};
}

}  // namespace tessaryn::platform
