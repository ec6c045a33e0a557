#pragma once
// Reading a picked backup file; writing one goes through the platform's file writer.
#include <cstddef>
#include <filesystem>

#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::backup {

// The content of a picked backup: a regular file (no folder, no symbolic link, no pipe) of fewer than
// `read_limit` bytes; a file that fills the limit is too large.
Result<SecureBytes> read_backup_file(const std::filesystem::path& file, std::size_t read_limit);

}  // namespace tessaryn::backup
