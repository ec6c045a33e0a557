/*
 * A signal handler writes one byte into a socket pair and the event loop reads it from the other
 * end. The pair stays open in a file-level array, so a repeated setup call answers the same
 * descriptor.
 */
#include "platform/exit_requests.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tessaryn::platform {
namespace {

int g_pair[2] = {-1, -1};

// Only an async-signal-safe write: the event loop does the rest.
void on_signal(int) {
  // send may change errno while the interrupted code still needs its own value.
  const int saved = errno;
  char one = 1;
  // When the buffer is full the byte is dropped, which loses nothing: the bytes already waiting
  // keep the descriptor readable.
  [[maybe_unused]] const auto n = ::send(g_pair[0], &one, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  errno = saved;
}

}  // namespace

int watch_exit_requests() {
  if (g_pair[1] >= 0) return g_pair[1];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  return g_pair[1];
}

void take_exit_requests(int descriptor) {
  char buffer[16];
  [[maybe_unused]] const auto n = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
}

}  // namespace tessaryn::platform
