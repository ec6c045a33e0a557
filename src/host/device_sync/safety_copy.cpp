/*
 * Writes a sealed copy of an administration to the recovery folder and finds the connection record
 * that belongs to a copy's channel. make_safety_copy checks the parent session first, seals the
 * snapshot under the given config and stores the package as JSON, next to its channel id, commit
 * id and manifest. config_for_channel returns the current record when the ids match; otherwise it
 * reads the archived record while holding the state lock.
 */
#include "device_sync/safety_copy.h"

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/host_sentences.h"
#include "common/uuid.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_package.h"
#include "platform/files.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

}  // namespace

Result<void> make_safety_copy(vault::DesktopState& state, std::string_view token, common::RandomSource& random,
                              const Config& config, std::string_view snapshot, platform::WriteSteps* steps) {
  if (auto checked = vault::check_parent_session(state, token); !checked) return checked.error();
  // The same id goes into the sealed package and in readable form beside it, so the two can be
  // compared when the copy is opened.
  const std::string commit_id = new_sync_id(random);
  // Copies are always sealed for revision 1; opening reads the revision from the manifest.
  auto sealed = seal_sync_package(random, config, 1, snapshot, commit_id);
  if (!sealed) return sealed.error();
  const auto folder = state.data_directory / std::string(kRecoveryFolder);
  // A true result means failure here, the reverse of the Result checks above.
  if (platform::create_private_directories(folder)) return refusal(sentences::kCopyFolderFailed);
  const std::string content = nlohmann::json{{"channelId", config.channel_id},
                                             {"commitId", commit_id},
                                             {"data", common::base64_encode(sealed->bytes)},
                                             {"manifest", sealed->manifest}}
                                  .dump();
  const auto file = folder / (common::new_uuid_v4(random) + std::string(kRecoveryExtension));
  // A new name every time; a copy that could not be finished is removed again rather than left half.
  const auto failed = platform::create_new_file(file, platform::bytes_of(content), {.steps = steps});
  if (failed) {
    // The stage separates a file that could not be created from one that could not be completed.
    return refusal(failed->stage == platform::WriteStage::create ? sentences::kCopyFileFailed
                                                                 : sentences::kCopyWriteFailed);
  }
  return {};
}

Result<Config> config_for_channel(vault::DesktopState& state, std::string_view token, const Config& current,
                                  std::string_view channel_id) {
  if (channel_id == current.channel_id) return current;
  // The id becomes part of a record key below, so its form is checked before the lookup.
  if (!is_hex64(channel_id)) return refusal(sentences::kCopyIdInvalid);
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  auto text = vault::read_profile_record(**lock, **session, std::string(kArchivePrefix) + std::string(channel_id));
  if (!text) return text.error();
  // The read succeeded but found no record under this channel id.
  if (!*text) return user_error(std::string(common::sentences::kCopyOfOtherAdministration));
  auto config = parse_config(**text);
  if (!config) return refusal(sentences::kArchiveInvalid);
  return std::move(*config);
}

}  // namespace tessaryn::device_sync
