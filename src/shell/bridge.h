#pragma once
#include <QObject>
#include <QString>

#include "dispatch/dispatcher.h"

namespace tessaryn::shell {

// The page's end of the command channel, published over QWebChannel as `tessaryn`.
class Bridge final : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(QObject* parent) : QObject(parent) {}
  // Until the setup step has finished, calls wait here; then they reach the dispatcher in order,
  // one at a time.
  void attach(dispatch::CommandHandler* handler);
  void detach() { handler_ = nullptr; }

  Q_INVOKABLE void invoke(int id, const QString& command, const QString& argsJson);
  void emit_event(const QString& name, const QString& payloadJson) { emit hostEvent(name, payloadJson); }

 signals:
  void answered(int id, bool ok, const QString& payloadJson);
  void hostEvent(const QString& name, const QString& payloadJson);

 private:
  void run(int id, const QString& command, const QString& argsJson);
  void drain();
  dispatch::CommandHandler* handler_ = nullptr;
  // Set while a command body runs: a dialog's nested event loop may deliver more calls, which wait.
  bool running_ = false;
  struct Pending {
    int id;
    QString command;
    QString args;
  };
  std::vector<Pending> pending_;
};

}  // namespace tessaryn::shell
