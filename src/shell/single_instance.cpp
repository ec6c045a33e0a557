#include "shell/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

namespace tessaryn::shell {

QString instance_socket_path(const QString& identifier) {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists())
    return QString::fromLocal8Bit(runtime) + "/" + identifier + ".instance";
  return QDir::tempPath() + "/" + identifier + "-" + QString::number(getuid()) + ".instance";
}

SingleInstance::SingleInstance(const QString& identifier, Callback on_second_launch)
    : path_(instance_socket_path(identifier)), on_second_launch_(std::move(on_second_launch)) {}

bool SingleInstance::hand_over_to_running(const QStringList& args, const QString& cwd) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(1500)) return false;
  QJsonObject msg{{"args", QJsonArray::fromStringList(args)}, {"cwd", cwd}};
  socket.write(QJsonDocument(msg).toJson(QJsonDocument::Compact) + "\n");
  socket.waitForBytesWritten(1500);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    // A socket left behind by a crashed run: nobody answered on it, so it can go.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) return false;
  }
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
  return true;
}

}  // namespace tessaryn::shell
