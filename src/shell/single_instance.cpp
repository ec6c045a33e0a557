#include "shell/single_instance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include "platform/instance_channel.h"

namespace tessaryn::shell {

QString instance_socket_path(const QString& identifier) {
  return QString::fromStdString(platform::instance_guard_path(identifier.toStdString()));
}

SingleInstance::SingleInstance(const QString& identifier, Callback on_second_launch)
    : path_(instance_socket_path(identifier)), on_second_launch_(std::move(on_second_launch)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::hand_over(const QStringList& args, const QString& cwd) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(1500)) return false;
  QJsonObject msg{{"args", QJsonArray::fromStringList(args)}, {"cwd", cwd}};
  socket.write(QJsonDocument(msg).toJson(QJsonDocument::Compact) + "\n");
  socket.waitForBytesWritten(1500);
  socket.disconnectFromServer();
  return true;
}

SingleInstance::Start SingleInstance::start(const QStringList& args, const QString& cwd) {
  if (hand_over(args, cwd)) return Start::handed_over;
  if (listen()) return Start::listening;
  // The name is taken: either by a crashed run, or by an instance that started at the same moment and won
  // the race. That one answers now; the guard then hands over to it instead of taking its socket away.
  if (hand_over(args, cwd)) return Start::handed_over;
  QLocalServer::removeServer(path_);
  return listen() ? Start::listening : Start::failed;
}

bool SingleInstance::listen() {
  if (!server_) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
      while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
          if (!peer->canReadLine()) return;
          auto doc = QJsonDocument::fromJson(peer->readLine(64 * 1024));
          QStringList args;
          for (const auto& a : doc.object().value("args").toArray()) args << a.toString();
          on_second_launch_(args, doc.object().value("cwd").toString());
        });
      }
    });
  }
  return server_->listen(path_);
}

void SingleInstance::stop() {
  if (server_) server_->close();  // removes its own socket file, never another instance's
}

void SingleInstance::serve_lock_holder_requests(const std::string& data_directory) {
  auto channel = platform::InstanceChannel::open(data_directory);
  if (!channel) return;  // the program runs on; a second start then only ends
  channel_ = std::make_unique<platform::InstanceChannel>(std::move(*channel));
  channel_notifier_ = new QSocketNotifier(channel_->descriptor(), QSocketNotifier::Read, this);
  connect(channel_notifier_, &QSocketNotifier::activated, this, [this] {
    if (channel_->take_requests()) on_second_launch_({}, QString());
  });
}

bool SingleInstance::ask_lock_holder_to_show(const std::string& data_directory) {
  return platform::ask_holder_to_show_window(data_directory);
}

}  // namespace tessaryn::shell
