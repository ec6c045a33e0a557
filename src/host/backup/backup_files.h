#pragma once
// Writing a sealed file over the user's earlier one without ever destroying it, and reading a picked file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::backup {

// The two steps of a write that can fail part-way; tests replace them to fail after some bytes.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Every byte, or the error.
  virtual std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) = 0;
  virtual std::error_code sync(int fd) = 0;
};

class SystemFileWriter final : public FileWriter {
 public:
  std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) override;
  std::error_code sync(int fd) override;
};

enum class ReplaceOutcome { replaced, create_failed, write_failed };

// Writes a 0600 temporary file beside the target, syncs it, renames it over the target and syncs the
// folder. On failure the temporary file is removed and an earlier target is left exactly as it was.
ReplaceOutcome replace_file_safely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   FileWriter& writer);

// The content of a picked backup: a regular file (no folder, no symbolic link) of fewer than
// `read_limit` bytes; a file that fills the limit is too large.
Result<SecureBytes> read_backup_file(const std::filesystem::path& file, std::size_t read_limit);

}  // namespace tessaryn::backup
