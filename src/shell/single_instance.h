#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QSocketNotifier;

namespace tessaryn::platform {
class InstanceChannel;
}

namespace tessaryn::shell {

// One running program per user and build. A second launch hands its arguments to the first and ends.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QStringList& args, const QString& cwd)>;
  SingleInstance(const QString& identifier, Callback on_second_launch);
  ~SingleInstance() override;

  enum class Start { listening, handed_over, failed };
  // Hands the arguments to a running instance when one answers on the guard's socket; otherwise starts
  // listening for later launches. A socket left behind by a crashed run (nobody answers on it) is
  // replaced; a live one is never taken from the instance that owns it.
  Start start(const QStringList& args, const QString& cwd);
  // Stops listening on the guard's socket (a start that ends before its window is ever shown).
  void stop();

  // Once this process holds the data directory's instance lock: a second start that finds the lock held
  // reaches this process through it, whatever its guard socket, and brings the window forward.
  void serve_lock_holder_requests(const std::string& data_directory);
  // The other side: this start found the lock held; asks the holder to bring its window forward.
  static bool ask_lock_holder_to_show(const std::string& data_directory);

  QString socket_path() const { return path_; }

 private:
  bool hand_over(const QStringList& args, const QString& cwd);
  bool listen();
  QString path_;
  Callback on_second_launch_;
  QLocalServer* server_ = nullptr;
  std::unique_ptr<platform::InstanceChannel> channel_;
  QSocketNotifier* channel_notifier_ = nullptr;
};

QString instance_socket_path(const QString& identifier);

}  // namespace tessaryn::shell
