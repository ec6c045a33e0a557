#pragma once
// What the premium file commands share: the native dialogs they open (the store lock is never held
// while one is open), the capped reading of a chosen file and the writing of one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/file_write.h"

namespace tessaryn::premium {

struct FileDialogSpec {
  std::string title;
  std::string filter_name;              // empty: no filter
  std::vector<std::string> extensions;  // without the dot
  std::string suggested_name;           // save dialogs only
};

// Modal; nothing when the user cancels. The shell implements them, tests script them.
class PremiumDialogs {
 public:
  virtual ~PremiumDialogs() = default;
  virtual std::optional<std::filesystem::path> open_premium_file(const FileDialogSpec& spec) = 0;
  virtual std::optional<std::filesystem::path> save_premium_file(const FileDialogSpec& spec) = 0;
};

inline constexpr std::size_t kDocumentFileCap = 10'485'760;

const FileDialogSpec& document_import_dialog();
FileDialogSpec document_export_dialog(std::string suggested_name);
const FileDialogSpec& report_export_dialog();
const FileDialogSpec& archive_export_dialog();
const FileDialogSpec& archive_import_dialog();
const FileDialogSpec& coach_export_dialog();
const FileDialogSpec& coach_import_dialog();

// A regular file (no directory, no symbolic link, no pipe) of at most `cap` bytes.
Result<std::vector<std::uint8_t>> read_chosen_file(const std::filesystem::path& path, std::size_t cap);

// Writes the whole file beside the chosen name, forces it and its folder to the disk and only then puts it
// in place of an earlier file of that name, which a failure leaves as it was. `steps` replaces the
// system's write steps (tests).
Result<void> write_chosen_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               platform::WriteSteps* steps = nullptr);

// The text after the last dot of the last path component; nothing when it has none.
std::optional<std::string> chosen_extension(const std::filesystem::path& path);

}  // namespace tessaryn::premium
