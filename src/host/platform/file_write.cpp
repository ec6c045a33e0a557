#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaryn::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

WriteSteps& steps_of(const WriteOptions& options) { return options.steps ? *options.steps : system_write_steps(); }

// Writes, syncs and closes; the close is checked too, as some file systems report a deferred write there.
std::error_code finish(UniqueFd fd, std::span<const std::uint8_t> bytes, const WriteOptions& options) {
  WriteSteps& steps = steps_of(options);
  // The umask may have taken bits away or the temporary file may have come with its own.
  if (::fchmod(fd.get(), static_cast<mode_t>(options.permissions & 07777)) != 0) return last_error();
  if (auto ec = steps.write(fd, bytes)) return ec;
  if (auto ec = steps.sync(fd)) return ec;
  return fd.close();
}

WriteFailure failed(WriteStage stage, std::error_code error) { return {stage, error}; }

}  // namespace

std::error_code WriteSteps::write(const UniqueFd& file, std::span<const std::uint8_t> bytes) {
  return write_all(file.get(), bytes);
}

std::error_code WriteSteps::sync(const UniqueFd& file) {
  return ::fsync(file.get()) == 0 ? std::error_code() : last_error();
}

std::error_code WriteSteps::sync_folder(const std::filesystem::path& folder) {
  return platform::sync_folder(folder);
}

WriteSteps& system_write_steps() {
  static WriteSteps steps;
  return steps;
}

std::optional<WriteFailure> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                         const WriteOptions& options) {
  const std::filesystem::path dir = folder_of(target);
  std::string temp;
  UniqueFd fd;
  if (options.temporary_name.empty()) {
    temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    fd = UniqueFd(::mkostemp(temp.data(), O_CLOEXEC));  // made 0600
  } else {
    temp = (dir / options.temporary_name).string();
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  if (!fd.valid()) return failed(WriteStage::create, last_error());
  if (auto ec = finish(std::move(fd), bytes, options)) {
    ::unlink(temp.c_str());
    return failed(WriteStage::write, ec);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const auto ec = last_error();
    ::unlink(temp.c_str());
    return failed(WriteStage::replace, ec);
  }
  // The new name is only durable once the folder is.
  if (auto ec = steps_of(options).sync_folder(dir)) return failed(WriteStage::write, ec);
  return std::nullopt;
}

std::optional<WriteFailure> create_new_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return failed(WriteStage::create, last_error());
  if (auto ec = finish(std::move(fd), bytes, options)) {
    // Only this call made the file (O_EXCL), so removing it takes nothing from anyone.
    ::unlink(file.c_str());
    return failed(WriteStage::write, ec);
  }
  if (auto ec = steps_of(options).sync_folder(folder_of(file))) return failed(WriteStage::write, ec);
  return std::nullopt;
}

}  // namespace tessaryn::platform
