#pragma once
// Private files and folders: folders the program creates are 0700, files it writes are 0600.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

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

 private:
  int fd_ = -1;
};

// Writes every byte, going on after interruptions.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);
// Forces a folder's entries (a rename into it) to the disk; false when that failed.
bool sync_directory(const std::filesystem::path& dir);

// Creates the folder and every missing parent, each new one as 0700; the folder itself ends as 0700.
std::error_code create_private_directories(const std::filesystem::path& dir);

// Writes a new 0600 file that appears complete or not at all, and never replaces an existing one:
// std::errc::file_exists when the name is taken (also by a racing writer).
std::error_code create_file_exclusively(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Reads a whole regular file of at most `cap` bytes into wiped memory; a larger file is
// std::errc::file_too_large. Symbolic links are not followed.
std::error_code read_private_file(const std::filesystem::path& file, std::size_t cap, SecureBytes& out);

}  // namespace tessaryn::platform
