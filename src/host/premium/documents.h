#pragma once
// The documents vault: files of the household kept as base64 records in the open administration's
// record store, with an index of at most 200 entries and a searchable text for PDF and text files.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "premium/documents_files.h"
#include "premium/module_store.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"
#include "vault/session.h"

namespace tessaryn::premium {

inline constexpr std::string_view kDocumentIndexKey = "__premium_documents_v1";
inline constexpr std::string_view kDocumentKeyPrefix = "__premium_doc_";
inline constexpr std::size_t kMaxDocuments = 200;
inline constexpr std::size_t kMaxVaultBytes = 52'428'800;
inline constexpr std::size_t kMaxVaultTextBytes = 2'000'000;
inline constexpr std::size_t kMaxDocumentTextChars = 100'000;

// What the premium file commands need besides their arguments.
struct PremiumFileContext {
  vault::DesktopState& state;
  PremiumDialogs& dialogs;
  common::RandomSource& random;
  const common::Clock& clock;
  const vault::KeyDerivation& derivation;
  ProjectionRefresh refresh = default_projection_refresh();
  platform::WriteSteps* write_steps = nullptr;  // the system's; tests record or fail the writes of chosen files
};

// The stored index; absent reads as []. Runs under the caller's lock.
Result<nlohmann::json> read_document_index(vault::VaultState& vault, const vault::Session& session);
// "__premium_doc_" + the lowercase hyphenated id, for any of the four UUID text forms.
Result<std::string> document_record_key(std::string_view document_id);
Result<void> store_document(vault::VaultState& vault, const vault::Session& session, std::string_view id,
                            std::span<const std::uint8_t> bytes, const nlohmann::json& index);
Result<void> delete_document(vault::VaultState& vault, const vault::Session& session, std::string_view id,
                             const nlohmann::json& index);

std::string sanitize_file_name(std::string_view name);
Result<std::string> sniff_document_type(std::string_view file_name, std::span<const std::uint8_t> bytes);
// (text, searchStatus); never fails.
std::pair<std::string, std::string> extract_document_text(std::string_view mime, std::span<const std::uint8_t> bytes);

// list, import, export, remove.
Result<nlohmann::ordered_json> premium_document(PremiumFileContext& ctx, std::string_view token,
                                                std::string_view operation,
                                                const std::optional<std::string>& document_id);

// The JSON value with its members in byte order, for a command answer.
nlohmann::ordered_json premium_answer(const nlohmann::json& value);

}  // namespace tessaryn::premium
