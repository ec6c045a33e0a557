/*
 * Queues the page's calls and feeds them to the command handler in order of arrival. Both attach
 * and invoke end in drain, and each answer goes back as a signal with its call's id, since a
 * command may answer after later ones have started.
 */
#include "shell/bridge.h"

#include <QMetaObject>
#include <QPointer>

namespace tessaryn::shell {

void Bridge::attach(dispatch::CommandHandler* handler) {
  handler_ = handler;
  drain();
}

void Bridge::invoke(int id, const QString& command, const QString& argsJson) {
  pending_.push_back({id, command, argsJson});
  drain();
}

void Bridge::drain() {
  if (!handler_ || running_) return;
  while (!pending_.empty()) {
    Pending next = std::move(pending_.front());
    // Removed before run, because a nested invoke may append to the vector and move its elements.
    // The nested drain returns at once, and this loop then picks up the new call.
    pending_.erase(pending_.begin());
    running_ = true;
    run(next.id, next.command, next.args);
    running_ = false;
  }
}

void Bridge::run(int id, const QString& command, const QString& argsJson) {
  nlohmann::json args = nlohmann::json::parse(argsJson.toStdString(), nullptr, false);
  // Text that does not parse, or parses to something like [1], becomes an empty object.
  if (args.is_discarded() || !args.is_object()) args = nlohmann::json::object();
  QPointer<Bridge> self(this);
  handler_->dispatch_command(command.toStdString(), args, [self, id](dispatch::CommandAnswer answer) {
    // Long-running commands answer from a worker thread; the page is only touched on the main thread.
    QString payload = QString::fromStdString(answer.ok ? answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                                                : nlohmann::json(answer.error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    bool ok = answer.ok;
    if (!self) return;
    // Runs at once on the bridge's own thread and is queued from another, so `self` is tested
    // again inside.
    QMetaObject::invokeMethod(self.data(), [self, id, ok, payload] {
      if (self) emit self->answered(id, ok, payload);
    }, Qt::AutoConnection);
  });
}

}  // namespace tessaryn::shell
