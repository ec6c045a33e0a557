/*
 * Opens Qt's file dialogs and returns the picks as filesystem paths, with an empty optional for a
 * cancelled dialog. Each method builds Qt's filter text from a name and bare extensions, opens the
 * dialog on parent_ and converts the result. Only pick_sandbox_key_file moves itself to the main
 * thread and waits there for its answer; the others open their dialog on the calling thread, which
 * must be the main one because Qt widgets work only there.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

#include "shell/dialogs.h"
#include "backup/backup_rules.h"
#include "backup/backup_sentences.h"
#include "feedback/attachment_rules.h"
#include "feedback/feedback_sentences.h"
#include "vault/account_sentences.h"

namespace tessaryn::shell {

namespace {

// Passes the length along, so the view needs no terminating zero.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class NativeDialogs final : public DialogProvider {
 public:
  NativeDialogs(QWidget* parent, std::shared_ptr<const std::atomic<bool>> stopping)
      : parent_(parent), stopping_(std::move(stopping)) {}

  std::optional<std::filesystem::path> pick_picture() override {
    QStringList patterns;
    // The "*." is added here, so the list must hold extensions without a dot: "png" becomes
    // "*.png".
    for (const char* ext : vault::kPictureExtensions) patterns << QStringLiteral("*.") + QString::fromLatin1(ext);
    const QString filter = text(vault::account_sentences::kPictureFilterName) + " (" + patterns.join(' ') + ")";
    return chosen(QFileDialog::getOpenFileName(parent_, text(vault::account_sentences::kPictureDialogTitle), QString(), filter));
  }

  std::optional<std::filesystem::path> save_backup(const std::string& suggested_name) override {
    namespace b = backup::sentences;
    const QString filter = text(b::kEncryptedFilterName) + " (*." + text(backup::kBackupExtension) + ")";
    return chosen(QFileDialog::getSaveFileName(parent_, text(b::kSaveDialogTitle), QString::fromStdString(suggested_name),
                                               filter));
  }

  // Asked from a worker thread of the sandbox begin; the dialog itself belongs on the main thread. The
  // worker waits for it, but not once the program is ending: the main thread then answers no more.
  std::optional<std::filesystem::path> pick_sandbox_key_file() override {
    namespace s = ais_sandbox;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw std::runtime_error("no application");
    // Captures a copy of the guarded pointer and not `this`, so a queued call can still run after
    // this object is gone; a window deleted meanwhile reads as null.
    const auto pick = [parent = parent_] {
      const QString filter = text(s::kKeyFilterName) + " (*." + text(s::kKeyExtension) + ")";
      return QFileDialog::getOpenFileName(parent, text(s::kKeyDialogTitle), QString(), filter);
    };
    // Queueing from the main thread and then waiting would block the very loop that has to open
    // the dialog, so there it opens directly.
    if (QThread::currentThread() == app->thread()) return chosen(pick());
    // Shared with the queued call: the worker may stop waiting and throw, and a later set_value
    // still needs a live promise.
    auto answer = std::make_shared<std::promise<QString>>();
    std::future<QString> file = answer->get_future();
    QMetaObject::invokeMethod(app, [pick, answer] { answer->set_value(pick()); }, Qt::QueuedConnection);
    // Wakes every 100 ms to look at stopping_, so the worker gives up soon after the program
    // starts to end. A file that is already there is returned without looking at the flag.
    while (file.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stopping_ && stopping_->load()) throw std::runtime_error("the program is ending");
    }
    return chosen(file.get());
  }

  std::optional<std::filesystem::path> open_backup() override {
    namespace b = backup::sentences;
    // Two filters, parted by ";;" as Qt expects; the encrypted kind comes first and the legacy
    // kind is the alternative.
    const QString filter = text(b::kEncryptedFilterName) + " (*." + text(backup::kBackupExtension) + ");;" +
                           text(b::kLegacyFilterName) + " (*." + text(backup::kLegacyExtension) + ")";
    return chosen(QFileDialog::getOpenFileName(parent_, text(b::kOpenDialogTitle), QString(), filter));
  }

  std::optional<std::vector<std::filesystem::path>> pick_attachments() override {
    namespace f = feedback::sentences;
    QStringList patterns;
    for (const char* ext : feedback::kAttachmentExtensions) patterns << QStringLiteral("*.") + QString::fromLatin1(ext);
    const QString filter = text(f::kDialogFilterName) + " (" + patterns.join(' ') + ")";
    const QStringList files = QFileDialog::getOpenFileNames(parent_, text(f::kDialogTitle), QString(), filter);
    // Cancelling gives an empty list, so a returned vector holds at least one path.
    if (files.isEmpty()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    // encodeName converts Qt's UTF-16 name to the bytes the file system uses.
    for (const QString& file : files) paths.emplace_back(QFile::encodeName(file).toStdString());
    return paths;
  }

  std::optional<std::filesystem::path> open_premium_file(const premium::FileDialogSpec& spec) override {
    return chosen(QFileDialog::getOpenFileName(parent_, QString::fromStdString(spec.title), QString(), premium_filter(spec)));
  }

  std::optional<std::filesystem::path> save_premium_file(const premium::FileDialogSpec& spec) override {
    return chosen(QFileDialog::getSaveFileName(parent_, QString::fromStdString(spec.title),
                                               QString::fromStdString(spec.suggested_name), premium_filter(spec)));
  }

 private:
  static QString premium_filter(const premium::FileDialogSpec& spec) {
    // Without a filter name the extensions are ignored and Qt shows all files. With the name
    // "Data" and the extensions csv and txt the result is "Data (*.csv *.txt)".
    if (spec.filter_name.empty()) return QString();
    QStringList patterns;
    for (const auto& ext : spec.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    return QString::fromStdString(spec.filter_name) + " (" + patterns.join(' ') + ")";
  }
  // Qt reports a cancelled dialog as an empty string; callers get nullopt and never an empty path.
  static std::optional<std::filesystem::path> chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  }
  // Turns null by itself when the window is deleted, so a later dialog opens without a parent
  // instead of using a dangling one.
  QPointer<QWidget> parent_;
  // Shared ownership keeps the flag readable for a worker that is still waiting; this class only
  // reads it.
  std::shared_ptr<const std::atomic<bool>> stopping_;
};

}  // namespace

std::unique_ptr<DialogProvider> make_dialog_provider(QWidget* parent,
                                                     std::shared_ptr<const std::atomic<bool>> stopping) {
  return std::make_unique<NativeDialogs>(parent, std::move(stopping));
}

// This program has no script to answer from, so the message is ignored.
std::optional<bool> scripted_page_confirm(const std::string&) { return std::nullopt; }

}  // namespace tessaryn::shell
