#pragma once
#include <QObject>
#include <functional>

class QSystemTrayIcon;
class QIcon;

namespace tessaryn::shell {

// The tray icon `tessaryn-tray` with its three items; nothing is built where the desktop has no tray.
class Tray final : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<void()> open;   // tessaryn-open and a left click
    std::function<void()> lock;   // tessaryn-lock
    std::function<void()> quit;   // tessaryn-quit
  };
  Tray(const QIcon& icon, Handlers handlers, QObject* parent);
  bool available() const { return icon_ != nullptr; }

 private:
  Handlers handlers_;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace tessaryn::shell
