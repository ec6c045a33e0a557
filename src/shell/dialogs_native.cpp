#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include "shell/dialogs.h"
#include "backup/backup_rules.h"
#include "backup/backup_sentences.h"
#include "feedback/attachment_rules.h"
#include "feedback/feedback_sentences.h"
#include "vault/account_sentences.h"

namespace tessaryn::shell {

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class NativeDialogs final : public DialogProvider {
 public:
  explicit NativeDialogs(QWidget* parent) : parent_(parent) {}

  std::optional<std::filesystem::path> pick_picture() override {
    QStringList patterns;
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

  // Asked from a worker thread of the sandbox begin; the dialog itself belongs on the main thread, which
  // the worker waits for.
  std::optional<std::filesystem::path> pick_sandbox_key_file() override {
    namespace s = ais_sandbox;
    QString file;
    const auto pick = [&] {
      const QString filter = text(s::kKeyFilterName) + " (*." + text(s::kKeyExtension) + ")";
      file = QFileDialog::getOpenFileName(parent_, text(s::kKeyDialogTitle), QString(), filter);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) throw std::runtime_error("no application");
    if (QThread::currentThread() == app->thread()) pick();
    else QMetaObject::invokeMethod(app, pick, Qt::BlockingQueuedConnection);
    return chosen(file);
  }

  std::optional<std::filesystem::path> open_backup() override {
    namespace b = backup::sentences;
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
    if (files.isEmpty()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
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
    if (spec.filter_name.empty()) return QString();
    QStringList patterns;
    for (const auto& ext : spec.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    return QString::fromStdString(spec.filter_name) + " (" + patterns.join(' ') + ")";
  }
  static std::optional<std::filesystem::path> chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  }
  QPointer<QWidget> parent_;
};

}  // namespace

std::unique_ptr<DialogProvider> make_dialog_provider(QWidget* parent) { return std::make_unique<NativeDialogs>(parent); }

std::optional<bool> scripted_page_confirm(const std::string&) { return std::nullopt; }

}  // namespace tessaryn::shell
