/*
 * Builds the tray icon and its menu and routes both to the handlers kept in this object; an empty
 * handler makes its item do nothing. Without a system tray the constructor returns early and icon_
 * stays null.
 */
#include "shell/tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tessaryn::shell {

Tray::Tray(const QIcon& icon, Handlers handlers, QObject* parent) : QObject(parent), handlers_(std::move(handlers)) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  auto* menu = new QMenu();
  struct Item {
    const char* id;
    const char* text;
    std::function<void()>* handler;
  };
  for (const Item& item : {Item{"tessaryn-open", "Tessaryn openen", &handlers_.open},
                           Item{"tessaryn-lock", "Account vergrendelen", &handlers_.lock},
                           Item{"tessaryn-quit", "Tessaryn afsluiten", &handlers_.quit}}) {
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    action->setObjectName(item.id);
    // Copied out because item ends with each loop pass; the pointer itself leads into handlers_,
    // which lives as long as this object.
    auto* handler = item.handler;
    connect(action, &QAction::triggered, this, [handler] {
      if (*handler) (*handler)();
    });
  }
  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setObjectName("tessaryn-tray");
  icon_->setToolTip(QString::fromUtf8("Tessaryn \u00b7 je administratie blijft lokaal"));
  icon_->setContextMenu(menu);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as the right click that opens the menu, are passed over.
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && handlers_.open)
      handlers_.open();
  });
  icon_->show();
}

}  // namespace tessaryn::shell
