#pragma once
// The checks on what goes into and comes out of a backup: the ledger text, the backup password and the
// file names the dialogs are offered and hand back.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tessaryn::backup {

inline constexpr std::size_t kMaxLedgerBytes = 15'728'640;
inline constexpr std::size_t kMaxExtraIncomes = 10'000;
inline constexpr std::size_t kMinBackupPasswordChars = 12;  // scalar values
inline constexpr std::size_t kMaxBackupPasswordBytes = 128;
inline constexpr std::size_t kMaxFileStemChars = 100;
inline constexpr std::string_view kBackupExtension = "tessaryn";
inline constexpr std::string_view kLegacyExtension = "json";

// Size, JSON, and the shape every administration has: version 1 and its four lists.
Result<void> validate_ledger_document(std::string_view text);

// At least 12 characters, at most 128 UTF-8 bytes, no zero character.
Result<void> check_backup_password(std::string_view password);

// The save dialog's proposal: the stem of the last component of `suggested` (either separator), cut to
// letters, digits, "-", "_", "." and " ", at most 100 of them, "Tessaryn-back-up" when nothing is left;
// then ".tessaryn".
std::string default_backup_file_name(std::string_view suggested);

// Whether the path's last extension (without the dot) equals `extension`, ASCII letters without case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace tessaryn::backup
