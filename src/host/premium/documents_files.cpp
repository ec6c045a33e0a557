#include "premium/documents_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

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

const FileDialogSpec& document_import_dialog() {
  static const FileDialogSpec spec{"Document veilig toevoegen aan de lokale kluis",
                                   "Documenten",
                                   {"pdf", "txt", "csv", "png", "jpg", "jpeg", "webp"},
                                   ""};
  return spec;
}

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

Result<std::vector<std::uint8_t>> read_chosen_file(const std::filesystem::path& path, std::size_t cap) {
  // O_NOFOLLOW: a symbolic link is refused rather than followed; O_NONBLOCK keeps a FIFO from hanging us.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ELOOP) return refusal(kNotRegular);
    return refusal(kCannotOpen);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refusal(kCannotCheck);
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > cap) return refusal(kNotRegular);
  std::vector<std::uint8_t> bytes(cap + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refusal(kReadFailed);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > cap) return refusal(kGrew);
  bytes.resize(got);
  return bytes;
}

Result<void> write_chosen_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return refusal(kWriteFailed);
  const bool written = !platform::write_all(fd, bytes) && ::fsync(fd) == 0;
  // The close is checked too: some file systems report a failed write only there.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return refusal(kWriteFailed);
  return {};
}

std::optional<std::string> chosen_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace tessaryn::premium
