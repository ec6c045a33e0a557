#include "shell/exit_signal.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace tessaryn::shell {

namespace {
int g_pipe[2] = {-1, -1};

void on_signal(int) {
  char one = 1;
  [[maybe_unused]] auto n = ::write(g_pipe[0], &one, 1);
}
}  // namespace

ExitSignal::ExitSignal(std::function<void()> on_request, QObject* parent)
    : QObject(parent), on_request_(std::move(on_request)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    [[maybe_unused]] auto n = ::read(g_pipe[1], buffer, sizeof buffer);
    if (on_request_) on_request_();
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace tessaryn::shell
