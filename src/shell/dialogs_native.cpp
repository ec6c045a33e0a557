#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "shell/dialogs.h"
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
    const QString file = QFileDialog::getOpenFileName(parent_, text(vault::account_sentences::kPictureDialogTitle), QString(), filter);
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  }

 private:
  QPointer<QWidget> parent_;
};

}  // namespace

std::unique_ptr<DialogProvider> make_dialog_provider(QWidget* parent) { return std::make_unique<NativeDialogs>(parent); }

}  // namespace tessaryn::shell
