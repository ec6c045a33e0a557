#include "backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "backup/backup_sentences.h"
#include "platform/files.h"

namespace tessaryn::backup {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }


}  // namespace

std::error_code SystemFileWriter::write_all(int fd, std::span<const std::uint8_t> bytes) {
  return platform::write_all(fd, bytes);
}

std::error_code SystemFileWriter::sync(int fd) { return ::fsync(fd) == 0 ? std::error_code() : last_error(); }

ReplaceOutcome replace_file_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   FileWriter& writer) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return ReplaceOutcome::create_failed;
  bool ok = !writer.write_all(fd, bytes) && !writer.sync(fd);
  // A failed close can report a write the kernel deferred.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return ReplaceOutcome::write_failed;
  }
  // The new name is only durable once the folder is.
  return platform::sync_directory(dir) ? ReplaceOutcome::replaced : ReplaceOutcome::write_failed;
}

Result<SecureBytes> read_backup_file(const std::filesystem::path& file, std::size_t read_limit) {
  // Not following a link at the last step; O_NONBLOCK keeps a FIFO from blocking before it is refused.
  const int raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (raw < 0) return refusal(errno == ELOOP ? sentences::kNotRegularFile : sentences::kFileOpenFailed);
  platform::UniqueFd fd(raw);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return refusal(sentences::kFileCheckFailed);
  if (!S_ISREG(st.st_mode)) return refusal(sentences::kNotRegularFile);

  SecureBytes buffer(read_limit);
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refusal(sentences::kFileReadFailed);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled >= read_limit) return refusal(sentences::kFileTooLarge);
  buffer.resize_down(filled);
  return buffer;
}

}  // namespace tessaryn::backup
