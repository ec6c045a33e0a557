#pragma once
// The module backup: the six module records, the documents index and every document of the open
// administration in one password-sealed file, restored as a whole. Its content check is shared with the
// device synchronisation.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "premium/documents.h"
#include "premium/module_store.h"

namespace tessaryn::premium {

inline constexpr std::string_view kModuleBackupFormat = "tessaryn-modulebackup";

using BackupRecords = std::map<std::string, std::string>;

// Record key → stored text, after every check of the backup's format, records and documents.
Result<BackupRecords> validate_module_backup(const nlohmann::json& backup);

// Per module key, the revision a restore must exceed; modules whose record is unreadable are absent.
std::map<std::string, std::uint64_t> collect_module_revisions(vault::VaultState& vault, const vault::Session& session);

// Replaces the module records and the vault; inside the caller's transaction and under its lock.
Result<void> restore_module_records(vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session,
                                    const BackupRecords& records, const ProjectionRefresh& refresh);

// export or import; the password is checked before anything else.
Result<nlohmann::ordered_json> premium_archive(PremiumFileContext& ctx, std::string_view token,
                                               std::string_view operation, std::string_view password);

}  // namespace tessaryn::premium
