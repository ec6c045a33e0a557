#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tessaryn::shell {

// The system's request to end the program (SIGTERM, the end of the desktop session) arrives here on the
// main thread instead of ending the process on the spot.
class ExitSignal final : public QObject {
  Q_OBJECT
 public:
  ExitSignal(std::function<void()> on_request, QObject* parent);

 private:
  std::function<void()> on_request_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tessaryn::shell
