/*
 * Carries the close protocol's calls to the Qt window, the bridge and the application. Window
 * calls go through a guarded pointer that is null until set_window and again once the window is
 * destroyed; while it is null they do nothing or return false. Events and exit don't need the
 * window.
 */
#pragma once
#include <QApplication>
#include <QPointer>

#include "lifecycle/window_control.h"
#include "shell/bridge.h"
#include "shell/main_window.h"

namespace tessaryn::shell {

// The close protocol's view of the window; every call is made on the main thread.
class ShellWindowControl final : public lifecycle::WindowControl {
 public:
  ShellWindowControl(QApplication& app, Bridge& bridge) : app_(app), bridge_(bridge) {}
  void set_window(MainWindow* window) { window_ = window; }

  bool main_window_exists() override { return !window_.isNull(); }
  void show_main_window() override {
    if (window_) window_->show_and_focus();
  }
  bool hide_main_window() override {
    if (!window_) return false;
    window_->hide();
    return true;
  }
  bool minimize_main_window() override {
    if (!window_) return false;
    window_->showMinimized();
    return true;
  }
  // True means the script was handed to the page, not that it has run.
  bool run_script(const std::string& script) override {
    if (!window_) return false;
    window_->run_script(QString::fromStdString(script));
    return true;
  }
  void emit_event(const std::string& name, const std::string& json_payload) override {
    bridge_.emit_event(QString::fromStdString(name), QString::fromStdString(json_payload));
  }
  // Asks the event loop to end with code 0 and returns to the caller.
  void exit_application() override { app_.exit(0); }

 private:
  QApplication& app_;
  Bridge& bridge_;
  QPointer<MainWindow> window_;
};

}  // namespace tessaryn::shell
