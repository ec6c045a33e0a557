#pragma once
#include <QMainWindow>
#include <functional>
#include <QWebEnginePage>

#include "app_config/app_context.h"

class QWebEngineView;
class QWebChannel;

namespace tessaryn::shell {

class Bridge;

// Only the embedded page may be shown; everything else is refused.
class AppPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
};

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const app_config::AppContext& ctx, Bridge* bridge);
  void show_and_focus();
  void run_script(const QString& script);
  Bridge* bridge() const { return bridge_; }
  // The close button never closes by itself: it asks the close protocol.
  std::function<void()> on_close_requested;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWebEngineView* view_;
  QWebChannel* channel_;
  Bridge* bridge_;
};

}  // namespace tessaryn::shell
