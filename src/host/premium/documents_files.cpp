/*
 * Describes the open and save dialogs of the premium commands and moves bytes between the chosen
 * path and memory. The platform layer does the actual file work; the code here supplies the
 * limits, the rules for links and the sentences shown to the user.
 */
#include "premium/documents_files.h"

#include "platform/chosen_file.h"
#include "platform/file_write.h"

namespace tessaryn::premium {
namespace {

constexpr std::string_view kCannotOpen = "Het gekozen bestand kan niet worden geopend.";
constexpr std::string_view kCannotCheck = "Het gekozen bestand kan niet worden gecontroleerd.";
constexpr std::string_view kNotRegular = "Het gekozen bestand is geen normaal bestand of is te groot.";
constexpr std::string_view kReadFailed = "Het bestand kan niet volledig worden gelezen.";
constexpr std::string_view kGrew = "Het bestand is te groot.";
constexpr std::string_view kWriteFailed = "Het bestand kon niet volledig worden bewaard. Kies een andere locatie.";

UserError refusal(std::string_view s) { return user_error(std::string(s)); }

}  // namespace

// Built once and returned by reference, like the other dialogs with fixed text. The extensions
// must match those accepted by sniff_document_type, which checks the chosen file again by name and
// content.
const FileDialogSpec& document_import_dialog() {
  static const FileDialogSpec spec{"Document veilig toevoegen aan de lokale kluis",
                                   "Documenten",
                                   {"pdf", "txt", "csv", "png", "jpg", "jpeg", "webp"},
                                   ""};
  return spec;
}

// Returned by value because the suggested name differs per document. It has no extension filter,
// since a stored document can be any of several types.
FileDialogSpec document_export_dialog(std::string suggested_name) {
  return FileDialogSpec{"Kopie buiten de versleutelde kluis bewaren", "", {}, std::move(suggested_name)};
}

const FileDialogSpec& report_export_dialog() {
  static const FileDialogSpec spec{"Rapport als CSV bewaren", "CSV-rapport", {"csv"}, "Tessaryn-rapport.csv"};
  return spec;
}

const FileDialogSpec& archive_export_dialog() {
  static const FileDialogSpec spec{"Volledige module- en documentenback-up bewaren",
                                   "Versleutelde moduleback-up",
                                   {"tessaryn-modules"},
                                   "Tessaryn-modules-en-documenten.tessaryn-modules"};
  return spec;
}

const FileDialogSpec& archive_import_dialog() {
  static const FileDialogSpec spec{
      "Module- en documentenback-up herstellen", "Versleutelde moduleback-up", {"tessaryn-modules"}, ""};
  return spec;
}

const FileDialogSpec& coach_export_dialog() {
  static const FileDialogSpec spec{"Gekozen gegevens versleuteld delen",
                                   "Tessaryn begeleidersbestand",
                                   {"tessaryn-coach"},
                                   "Tessaryn-gedeeld-overzicht.tessaryn-coach"};
  return spec;
}

const FileDialogSpec& coach_import_dialog() {
  static const FileDialogSpec spec{
      "Begeleidersbestand alleen-lezen openen", "Tessaryn begeleidersbestand", {"tessaryn-coach"}, ""};
  return spec;
}

// The sentences are given by position, so their order must follow the fields of
// ChosenFileSentences. `cap` is the largest accepted size in bytes. A caller gets either the whole
// content or an error, not a part of the file.
Result<std::vector<std::uint8_t>> read_chosen_file(const std::filesystem::path& path, std::size_t cap) {
  // A symbolic link is refused rather than followed; a named pipe is refused without blocking.
  static constexpr platform::ChosenFileSentences kSentences{kCannotOpen, kCannotCheck, kNotRegular,
                                                            kNotRegular, kReadFailed,  kGrew};
  return platform::read_chosen_file(path, cap, kSentences, platform::ChosenLink::refuse);
}

// replace_file gives a value that tests true on failure, the reverse of Result. A null `steps`
// means the system's own write steps.
Result<void> write_chosen_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               platform::WriteSteps* steps) {
  // Never truncated in place: an earlier file of that name stays whole until the new one is complete.
  if (platform::replace_file(path, bytes, {.steps = steps})) return refusal(kWriteFailed);
  return {};
}

// Takes the text after the last dot and leaves its case alone: "a.tar.GZ" gives "GZ". A name
// ending in a dot gives an empty string, while a name without a dot gives no value.
std::optional<std::string> chosen_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace tessaryn::premium
