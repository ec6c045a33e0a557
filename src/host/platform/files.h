#pragma once
// Private files and folders: folders the program creates are 0700, files it writes are 0600.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/secure_bytes.h"

namespace tessaryn::platform {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and says whether the close itself failed (some file systems report a deferred write there).
  std::error_code close();

 private:
  int fd_ = -1;
};

// Writes every byte, going on after interruptions.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);
// Forces a folder's entries (a new or renamed file in it) to the disk.
std::error_code sync_folder(const std::filesystem::path& dir);

// Creates the folder and every missing parent, each new one as 0700; the folder itself ends as 0700.
std::error_code create_private_directories(const std::filesystem::path& dir);

// Writes a new 0600 file that appears complete or not at all, and never replaces an existing one:
// std::errc::file_exists when the name is taken (also by a racing writer).
std::error_code create_file_exclusively(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Makes sure a private (0600) file exists at `file` without following a symbolic link there; an existing
// file keeps its content and becomes 0600.
std::error_code prepare_private_file(const std::filesystem::path& file);

// Reads a whole regular file of at most `cap` bytes into wiped memory sized from the file; a larger file
// is std::errc::file_too_large, anything but a regular file (also a symbolic link) is
// std::errc::invalid_argument, and a pipe or device never blocks.
std::error_code read_private_file(const std::filesystem::path& file, std::size_t cap, SecureBytes& out);

// What a path names.
enum class FileKind { regular, directory, symbolic_link, other };

struct FileStatus {
  FileKind kind;
  std::uint64_t size;
  std::int64_t modified;  // the last write, whole seconds since 1970
  bool owner_writable;
  unsigned permissions;   // the permission bits, 07777
};

// The status of the path itself when `follow_links` is false (a link is reported as a link), else of
// what it points to; nothing when it cannot be read (missing, no access).
std::optional<FileStatus> file_status(const std::filesystem::path& path, bool follow_links);

// The absolute path with every link and "." or ".." resolved; nothing when a part does not exist.
std::optional<std::string> resolved_path(const std::filesystem::path& path);

// Makes a new folder `prefix` + a random part inside `root`, private to the user (0700); nothing when that
// fails.
std::optional<std::filesystem::path> create_private_temporary_folder(const std::filesystem::path& root,
                                                                     const std::string& prefix);

// Removes a file (not a folder); a file that is already gone counts as removed.
std::error_code remove_file(const std::filesystem::path& file);

}  // namespace tessaryn::platform
