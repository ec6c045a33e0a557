/*
 * Turns readiness of a platform descriptor into a callback run from the Qt event loop.
 */
#include "shell/exit_signal.h"

#include <QSocketNotifier>

#include "platform/exit_requests.h"

namespace tessaryn::shell {

ExitSignal::ExitSignal(std::function<void()> on_request, QObject* parent)
    : QObject(parent), on_request_(std::move(on_request)) {
  const int descriptor = platform::watch_exit_requests();
  if (descriptor < 0) return;
  notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this, descriptor] {
    // Taken before the callback, since the notifier fires again for as long as the descriptor
    // stays readable.
    platform::take_exit_requests(descriptor);
    if (on_request_) on_request_();
  });
}

}  // namespace tessaryn::shell
