#pragma once
// The sync snapshot: the whole administration of one account (ledger, module stores, documents, the
// children's journals inside the ledger) as one canonical JSON text, so that equal data hashes equally
// on every device.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "common/result.h"
#include "vault/desktop_state.h"
#include "vault/session.h"

namespace tessaryn::device_sync {

inline constexpr std::string_view kSnapshotFormat = "TessarynSnapshot/1";
inline constexpr std::string_view kLedgerKey = "zantorilek.public.proef.v1";
inline constexpr std::string_view kDocumentsIndexKey = "__premium_documents_v1";
inline constexpr std::string_view kDocumentPrefix = "__premium_doc_";
inline constexpr std::size_t kMaxSnapshotBytes = 100'663'296;
inline constexpr std::size_t kMaxLedgerBytes = 15'728'640;

using SnapshotRecords = std::map<std::string, std::string, std::less<>>;

// The embedded schema description's hash.
std::string sync_schema_hash();

// With the vault locked and the parent session checked.
Result<std::string> build_sync_snapshot(vault::VaultState& vault, const vault::Session& session);
// Locks, checks the parent session and builds under the lock.
Result<std::string> local_sync_snapshot(vault::DesktopState& state, std::string_view token);
// The records of a snapshot (ledger included) after every check, or the first failing sentence.
Result<SnapshotRecords> check_sync_snapshot(std::string_view snapshot);
// The module part of a snapshot, held to the rules of a module backup.
Result<void> validate_module_records(const SnapshotRecords& records);

}  // namespace tessaryn::device_sync
