#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace tessaryn::shell {

// One running program per user and build. A second launch hands its arguments to the first and ends.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QStringList& args, const QString& cwd)>;
  SingleInstance(const QString& identifier, Callback on_second_launch);

  // True when another instance took the hand-over (or could not be reached but holds the name).
  bool hand_over_to_running(const QStringList& args, const QString& cwd);
  // Starts listening for later launches.
  bool listen();
  QString socket_path() const { return path_; }

 private:
  QString path_;
  Callback on_second_launch_;
  QLocalServer* server_ = nullptr;
};

QString instance_socket_path(const QString& identifier);

}  // namespace tessaryn::shell
