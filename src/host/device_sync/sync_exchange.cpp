// The exchange with the service (push, adoption, review) and the apply that settles a review.
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "device_sync/safety_copy.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_actions.h"
#include "device_sync/sync_apply.h"
#include "device_sync/sync_compare.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_package.h"
#include "device_sync/sync_snapshot.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

// Caps the number of chunk_get requests that one manifest can cause.
constexpr std::size_t kMaxChunks = 100;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Chunk names are compared with the output of sha256_hex, which is lower case, whereas is_hex64
// also accepts capitals.
bool is_lower_hex64(std::string_view text) {
  if (!is_hex64(text)) return false;
  for (char c : text)
    if (c >= 'A' && c <= 'F') return false;
  return true;
}

// The package named by a `read` answer, every chunk checked against its name as it arrives.
Result<std::vector<std::uint8_t>> download(ActionContext& ctx, const Config& config, const json& manifest) {
  // The list must hold 1 to 100 entries. An empty list is refused here, before any request goes
  // out.
  if (!manifest.is_object() || !manifest.contains("chunks") || !manifest["chunks"].is_array() ||
      manifest["chunks"].empty() || manifest["chunks"].size() > kMaxChunks)
    return refusal(sentences::kChunksMissing);
  std::vector<std::uint8_t> package;
  for (const auto& entry : manifest["chunks"]) {
    // The type test has to come first, because get_ref throws on a value that is not a string.
    if (!entry.is_string() || !is_hex64(entry.get_ref<const std::string&>()))
      return refusal(sentences::kChunkNameInvalid);
    const auto& name = entry.get_ref<const std::string&>();
    auto answer = ctx.request("chunk_get", json{{"channelId", config.channel_id}, {"hash", name}});
    if (!answer) return answer.error();
    if (!answer->is_object() || !answer->contains("data") || !(*answer)["data"].is_string())
      return refusal(sentences::kChunkMissing);
    auto bytes = decode_base64_bounded((*answer)["data"].get_ref<const std::string&>(), kChunkBytes);
    if (!bytes) return bytes.error();
    // The name is the hash of the content, so a chunk that was altered or swapped for another is
    // refused before it joins the package.
    if (!is_lower_hex64(name) || sha256_hex(*bytes) != name) return refusal(sentences::kChunkChanged);
    package.insert(package.end(), bytes->begin(), bytes->end());
    // Testing after each chunk means the buffer exceeds the limit by at most one chunk before the
    // download stops.
    if (package.size() > kMaxPackageBytes) return refusal(sentences::kPackageTooLarge);
  }
  return package;
}

// Gives nothing for an answer that is no object, lacks the member or holds something other than a
// non-negative integer, so callers have one case to refuse.
std::optional<std::uint64_t> revision_of(const json& answer) {
  if (!answer.is_object() || !answer.contains("revision")) return std::nullopt;
  return json_u64(answer["revision"]);
}

// A package opens at the revision its own manifest names. A service that answers `read` with a newer
// revision but an older genuine manifest and chunks (a replay) would have that older administration
// taken over, so the two must agree before anything is fetched or applied.
Result<void> manifest_matches_read(const json& manifest, std::uint64_t server) {
  const auto sealed_for = revision_of(manifest);
  if (!sealed_for) return refusal(sentences::kRevisionMissing);
  if (*sealed_for != server) return refusal(sentences::kAuthFailed);
  return {};
}

}  // namespace

// Commits first and stores the record afterwards. If the save fails, the service is one revision
// ahead of the record; a later exchange with unchanged local data then finds equal contents and
// only moves the record forward. The config is taken by value, so the caller's copy keeps its old
// revision and baseline.
Result<void> push_sync_package(ActionContext& ctx, Config config, std::string_view snapshot, std::uint64_t expected) {
  auto revision = commit_sync_package(ctx, config, snapshot, expected);
  if (!revision) return revision.error();
  config.revision = *revision;
  config.baseline_hash = sha256_hex(snapshot);
  config.last_sync_at = ctx.now();
  return save_sync_config(ctx.services.desktop, ctx.token, config);
}

// Seals the snapshot, uploads its chunks and then asks for the commit, leaving the stored record
// alone so that the caller decides when it moves. The chunks go first because the manifest in the
// commit refers to them by hash.
Result<std::uint64_t> commit_sync_package(ActionContext& ctx, const Config& config, std::string_view snapshot,
                                          std::uint64_t expected) {
  const std::string commit_id = new_sync_id(ctx.services.random);
  // The revision is part of what the seal authenticates, so the package is made for the number it
  // will get. With expected 4 it is sealed for 5, and an answer naming any revision but 5 is
  // refused below.
  auto sealed = seal_sync_package(ctx.services.random, config, expected + 1, snapshot, commit_id);
  if (!sealed) return sealed.error();
  for (auto chunk : package_chunks(sealed->bytes)) {
    auto put = ctx.request("chunk_put", json{{"channelId", config.channel_id},
                                             {"hash", sha256_hex(chunk)},
                                             {"data", common::base64_encode(chunk)}});
    if (!put) return put.error();
  }
  auto committed = ctx.request("commit", json{{"channelId", config.channel_id},
                                              {"expectedRevision", expected},
                                              {"commitId", commit_id},
                                              {"manifest", sealed->manifest}});
  if (!committed) return committed.error();
  const auto revision = revision_of(*committed);
  if (!revision || *revision != expected + 1) return refusal(sentences::kCommitMismatch);
  return *revision;
}

// Compares three things: the local snapshot, the baseline hash of the last agreed state and the
// service's revision. Equal revisions lead to a push or to nothing but a new sync time. A newer
// service revision is downloaded and opened, and then either recognised as equal to the local data
// or kept as a review for action_apply. Nothing received is written to the administration here.
Result<json> action_exchange(ActionContext& ctx) {
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  if (config->stopped) return refusal(sentences::kStopped);
  // The owner sends this on each exchange, ahead of the read, so the channel is requested before
  // its revision is asked for.
  if (config->is_owner()) {
    auto created = ctx.request("create", json{{"channelId", config->channel_id},
                                              {"schemaHash", sync_schema_hash()},
                                              {"platform", "Windows"}});
    if (!created) return created.error();
  }
  auto local = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!local) return local.error();
  const std::string local_hash = sha256_hex(*local);
  auto read = ctx.request("read", json{{"channelId", config->channel_id}});
  if (!read) return read.error();
  const auto server = revision_of(*read);
  if (!server) return refusal(sentences::kRevisionMissing);
  // A service behind the record, for example at 3 while the record says 5, cannot be a basis for a
  // push or an adoption.
  if (*server < config->revision) return refusal(sentences::kOlderServer);
  // Revision 0 means nothing has been committed yet, so there is no manifest to check and the
  // first push expects 0 and becomes revision 1.
  if (*server == 0) {
    if (auto pushed = push_sync_package(ctx, *config, *local, 0); !pushed) return pushed.error();
    return json{{"state", "pushed"}, {"reload", false}};
  }
  const json manifest = (*read).contains("manifest") ? (*read)["manifest"] : json(nullptr);
  // Both sides must use the same snapshot schema before anything is pushed over or taken from this
  // revision.
  if (!manifest.is_object() || !manifest.contains("schemaHash") || !manifest["schemaHash"].is_string() ||
      manifest["schemaHash"].get_ref<const std::string&>() != sync_schema_hash())
    return refusal(sentences::kOtherVersion);
  // No other commit has come in since the last sync, so the local hash alone decides whether there
  // is something to send.
  if (*server == config->revision) {
    if (local_hash != config->baseline_hash) {
      if (auto pushed = push_sync_package(ctx, *config, *local, config->revision); !pushed) return pushed.error();
      return json{{"state", "pushed"}};
    }
    config->last_sync_at = ctx.now();
    if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, *config); !saved) return saved.error();
    return json{{"state", "current"}};
  }

  if (auto same = manifest_matches_read(manifest, *server); !same) return same.error();
  auto package = download(ctx, *config, manifest);
  if (!package) return package.error();
  if (!(*read).contains("commitId") || !(*read)["commitId"].is_string()) return refusal(sentences::kCommitIdMissing);
  auto remote = open_sync_package(*config, manifest, *package, (*read)["commitId"].get_ref<const std::string&>());
  if (!remote) return remote.error();
  // Both sides hold the same contents under a newer revision, so there is nothing to review and
  // only the record catches up.
  if (sha256_hex(*remote) == local_hash) {
    config->revision = *server;
    config->baseline_hash = local_hash;
    config->last_sync_at = ctx.now();
    if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, *config); !saved) return saved.error();
    return json{{"state", "current"}};
  }
  // With the record at 4 and the service at 5, a local hash equal to the baseline means only the
  // service changed, which is incoming. A different hash means both changed, which is a conflict.
  const bool conflict = local_hash != config->baseline_hash;
  const std::string review_id = new_sync_id(ctx.services.random);
  auto records = check_sync_snapshot(*remote);
  if (!records) return records.error();
  auto mine = snapshot_statistics(*local);
  if (!mine) return mine.error();
  auto theirs = snapshot_statistics(*remote);
  if (!theirs) return theirs.error();
  auto differences = snapshot_differences(*local, *remote);
  if (!differences) return differences.error();
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  // The answer is completed before the remote snapshot is moved into the slot below.
  json answer{{"state", conflict ? "conflict" : "incoming"},
              {"reviewId", review_id},
              {"local", std::move(*mine)},
              {"remote", std::move(*theirs)},
              {"differences", std::move(*differences)},
              {"remoteMain", records->at(std::string(kLedgerKey))}};
  {
    // The slot holds one review. A later exchange that reaches this point replaces it, after which
    // the earlier review id is refused as expired.
    auto slot = ctx.services.sync.review.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    **slot = SyncReview{identity->account_id, review_id, local_hash, std::move(*remote), *server, conflict};
  }
  return answer;
}

// Settles the review that action_exchange left in the slot. It first proves that the review still
// describes the present: same id, same account, same local hash and same service revision. Then it
// makes the safety copies a conflict calls for, and only after that pushes or applies. The
// refusals up to the choice check leave both the administration and the service's contents as they
// were.
Result<json> action_apply(ActionContext& ctx) {
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  const json choice = ctx.member("choice");
  if (!choice.is_string()) return refusal(sentences::kChoiceMissing);
  const json review_id = ctx.member("reviewId");
  SyncReview review;
  {
    // The review is copied out and the slot released at the end of this block, so it is not held
    // during the requests and the apply.
    auto slot = ctx.services.sync.review.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    if (!**slot || !review_id.is_string() || (**slot)->review_id != review_id.get_ref<const std::string&>())
      return refusal(sentences::kReviewExpired);
    review = ***slot;
  }
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  if (review.account_id != identity->account_id) return refusal(sentences::kReviewOtherAccount);
  if (review.conflict && !ctx.yes("confirmed")) return refusal(sentences::kConflictConfirm);
  auto local = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!local) return local.error();
  // The user judged the differences against this exact local content; an edit made since then
  // would be lost or sent without having been shown.
  if (sha256_hex(*local) != review.local_hash) return refusal(sentences::kLocalChangedSinceReview);
  auto read = ctx.request("read", json{{"channelId", config->channel_id}});
  if (!read) return read.error();
  const auto server = revision_of(*read);
  // A commit by another device since the review, say 6 where the review saw 5, makes the shown
  // remote version outdated.
  if (!server || *server != review.server_revision) return refusal(sentences::kRemoteMoved);
  if (auto same = manifest_matches_read((*read).contains("manifest") ? (*read)["manifest"] : json(nullptr), *server);
      !same)
    return same.error();

  const auto& picked = choice.get_ref<const std::string&>();
  // Keeping the local version is a choice only in a conflict. Otherwise the local data equals the
  // baseline and has no change of its own to send.
  const bool local_choice = picked == "local" && review.conflict;
  const bool remote_choice = picked == "remote";
  if (!local_choice && !remote_choice) return refusal(sentences::kChoiceUnavailable);
  // Whichever side is picked, the other one is displaced, so both versions are copied before
  // either the service or the administration changes. A failed copy ends the action.
  if (review.conflict) {
    if (auto copied = make_safety_copy(ctx.services.desktop, ctx.token, ctx.services.random, *config,
                                       review.remote_contents);
        !copied)
      return copied.error();
    if (auto copied = make_safety_copy(ctx.services.desktop, ctx.token, ctx.services.random, *config, *local); !copied)
      return copied.error();
  }
  const auto apply = [&](const Config& at, std::uint64_t revision) {
    return apply_received_administration(ctx.services.desktop, ctx.token, ctx.services.random, ctx.services.clock,
                                         ApplyRequest{at, review.remote_contents, review.local_hash, revision, true});
  };
  // The local data stays as it is and becomes the service's next revision, so nothing needs
  // applying: a review at 5 is pushed as 6.
  if (local_choice) {
    if (auto pushed = push_sync_package(ctx, *config, *local, review.server_revision); !pushed) return pushed.error();
  } else if (review.conflict) {
    // The chosen version becomes the service's newest revision, committed by this device. The record
    // moves to it only inside the apply's transaction: were it stored first and the apply then failed,
    // the next exchange would see the untouched local state as a change and send it over the choice.
    auto committed = commit_sync_package(ctx, *config, review.remote_contents, review.server_revision);
    if (!committed) return committed.error();
    // The config still carries the old revision and the new one travels separately. For a review
    // at 5 the commit gives 6, and 6 is what the apply receives.
    if (auto applied = apply(*config, *committed); !applied) return applied.error();
  } else {
    // Without a conflict the service already has this version as its newest, so it is applied at
    // the reviewed revision with no new commit.
    if (auto applied = apply(*config, review.server_revision); !applied) return applied.error();
  }
  {
    // The review is cleared only once everything succeeded; the error returns above leave it in
    // the slot.
    auto slot = ctx.services.sync.review.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    (*slot)->reset();
  }
  return json{{"state", "applied"}, {"reload", true}};
}

}  // namespace tessaryn::device_sync
