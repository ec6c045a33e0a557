/*
 * Builds the window around one web view whose page loads from the program's own scheme and talks
 * to the bridge over a web channel. Navigation is limited to that scheme and host. Closing is
 * handed to a callback, so a close request alone leaves the window open.
 */
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/scheme_handler.h"

namespace tessaryn::shell {

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return url.scheme() == kScheme && url.host() == kHost;
}

bool AppPage::javaScriptConfirm(const QUrl& origin, const QString& message) {
  // An empty answer falls through to Qt's own box; a scripted false is still an answer and returns
  // here.
  if (auto answer = scripted_page_confirm(message.toStdString())) return *answer;
  return QWebEnginePage::javaScriptConfirm(origin, message);
}

MainWindow::MainWindow(const app_config::AppContext& ctx, Bridge* bridge) : bridge_(bridge) {
  setObjectName(QString::fromStdString(ctx.main_window.label));
  setWindowTitle(QString::fromStdString(ctx.main_window.title));
  resize(ctx.main_window.width, ctx.main_window.height);
  setMinimumSize(ctx.main_window.min_width, ctx.main_window.min_height);

  auto* profile = QWebEngineProfile::defaultProfile();
  // The default profile outlives this window and owns the handler, which keeps a reference to ctx,
  // so ctx must live as long.
  if (!profile->urlSchemeHandler(kScheme)) profile->installUrlSchemeHandler(kScheme, new SchemeHandler(ctx, profile));

  view_ = new QWebEngineView(this);
  auto* page = new AppPage(profile, view_);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  channel_ = new QWebChannel(page);
  channel_->registerObject(QStringLiteral("tessaryn"), bridge_);
  page->setWebChannel(channel_);
  view_->setPage(page);
  setCentralWidget(view_);
  // Loaded last, so the handler, settings and channel are in place before the page's scripts run.
  view_->setUrl(QUrl(QStringLiteral("tessaryn://app/") + QString::fromStdString(ctx.main_window.page)));
}

void MainWindow::show_and_focus() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (on_close_requested) on_close_requested();
}

void MainWindow::run_script(const QString& script) { view_->page()->runJavaScript(script); }

}  // namespace tessaryn::shell
