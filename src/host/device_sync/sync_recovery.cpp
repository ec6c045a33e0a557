// Listing the safety copies this administration can open, and putting one of them back.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "common/uuid.h"
#include "device_sync/safety_copy.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_actions.h"
#include "device_sync/sync_apply.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_package.h"
#include "device_sync/sync_snapshot.h"
#include "platform/files.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

// A copy file holds one whole package as base64 plus its manifest.
constexpr std::size_t kMaxCopyFileBytes = 150'000'000;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// The prefix must be given in lower case, because only the characters of text are lowered before
// comparing.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Copy ids written by other tools may come plain, braced or as a URN.
bool is_copy_id(std::string_view text) {
  // 32 characters can only be the plain form, hex digits without hyphens. The hyphenated form has
  // 36 and falls through to the last line.
  if (text.size() == 32)
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  // 38 is the 36 characters of a hyphenated id plus two braces, which substr(1, 36) takes off.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return common::is_uuid(text.substr(1, 36));
  if (starts_with_nocase(text, "urn:uuid:")) return common::is_uuid(text.substr(9));
  return common::is_uuid(text);
}

struct CopyFile {
  bool regular = false;
  bool too_large = false;
  std::int64_t modified = 0;
};

// Metadata of the entry itself, never of what a link points to.
std::optional<CopyFile> inspect(const std::filesystem::path& file) {
  // Nothing comes back when the status cannot be read. The list then skips the entry, while a
  // restore reports the copy as missing.
  const auto info = platform::file_status(file, /*follow_links=*/false);
  if (!info) return std::nullopt;
  // Anything but a plain file (folder, link, device, pipe) is no copy; a pipe would even block the read.
  return CopyFile{info->kind == platform::FileKind::regular, info->size > kMaxCopyFileBytes, info->modified};
}

std::optional<std::string> read_copy(const std::filesystem::path& file) {
  SecureBytes bytes;
  // A true result means the read failed. The size limit is passed again because the file may have
  // grown since inspect looked at it.
  if (platform::read_private_file(file, kMaxCopyFileBytes, bytes)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::filesystem::path recovery_folder(const ActionContext& ctx) {
  return ctx.services.desktop.data_directory / std::string(kRecoveryFolder);
}

}  // namespace

// Lists a copy only if its name is a copy id, it is a plain file within the size limit, its text
// parses as JSON, and config_for_channel yields settings for its channel. The package itself is
// not opened here, so a listed copy can still be refused on restore.
Result<json> action_recoveries(ActionContext& ctx) {
  auto current = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!current) return current.error();
  struct Entry {
    std::string id;
    std::int64_t created_at;
  };
  std::vector<Entry> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(recovery_folder(ctx), error);
  // No folder (no copy was ever made) or an unreadable one lists nothing.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name equal to the bare extension is skipped too, as it would leave an empty id.
    if (name.size() <= kRecoveryExtension.size() || !name.ends_with(kRecoveryExtension)) continue;
    const std::string id = name.substr(0, name.size() - kRecoveryExtension.size());
    if (!is_copy_id(id)) continue;
    const auto file = inspect(it->path());
    if (!file || !file->regular || file->too_large) continue;
    const auto text = read_copy(it->path());
    // A file that passed the checks but cannot be read ends the whole listing, whereas one that
    // does not parse is just skipped.
    if (!text) return refusal(sentences::kCopyUnavailable);
    // The false argument turns off exceptions, so bad JSON comes back as a discarded value.
    const json copy = json::parse(*text, nullptr, false);
    if (copy.is_discarded()) continue;
    const std::string channel =
        copy.is_object() && copy.contains("channelId") && copy["channelId"].is_string() ? copy["channelId"] : "";
    if (!config_for_channel(ctx.services.desktop, ctx.token, *current, channel)) continue;
    // The date shown is the file's modification time, not a value from its content.
    entries.push_back({id, file->modified});
  }
  // Newest first. Copies with equal times keep the order in which the folder was read.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.created_at > b.created_at; });
  json list = json::array();
  for (const auto& entry : entries) list.push_back({{"id", entry.id}, {"createdAt", entry.created_at}});
  return json{{"recoveries", std::move(list)}};
}

// Opens the chosen copy and applies its snapshot over the local administration. Every check on the
// file, its fields and its package comes before the apply call, so a bad copy is refused with the
// local data untouched.
Result<json> action_restore_recovery(ActionContext& ctx) {
  if (!ctx.yes("confirmed")) return refusal(sentences::kRestoreConfirm);
  auto current = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!current) return current.error();
  const json id = ctx.member("id");
  if (!id.is_string()) return refusal(sentences::kCopyChoose);
  // Checked before any file access: the id becomes part of a path.
  if (!is_copy_id(id.get_ref<const std::string&>())) return refusal(sentences::kCopyIdInvalid);
  // The id is used exactly as given: a braced id finds only a file whose name has the braces,
  // which matches how action_recoveries cuts ids from names.
  const auto path = recovery_folder(ctx) / (id.get<std::string>() + std::string(kRecoveryExtension));
  const auto file = inspect(path);
  if (!file) return refusal(sentences::kCopyMissing);
  if (!file->regular || file->too_large) return refusal(sentences::kCopyInvalid);
  const auto text = read_copy(path);
  if (!text) return refusal(sentences::kCopyUnreadable);
  const json copy = json::parse(*text, nullptr, false);
  if (copy.is_discarded()) return refusal(sentences::kCopyDamaged);
  // A missing field, or a copy that is no object, gives null, which the is_string tests below turn
  // into a sentence for that field.
  const auto member = [&](const char* key) {
    return copy.is_object() && copy.contains(key) ? copy[key] : json(nullptr);
  };
  const json channel = member("channelId");
  if (!channel.is_string()) return refusal(sentences::kCopyChannelMissing);
  // These settings belong to the copy's own channel and serve to open the package; the apply
  // request below takes the current ones.
  auto owner = config_for_channel(ctx.services.desktop, ctx.token, *current, channel.get_ref<const std::string&>());
  if (!owner) return owner.error();
  const json data = member("data");
  if (!data.is_string()) return refusal(sentences::kCopyDataMissing);
  // The limit counts decoded bytes. A full package of 104,857,600 bytes takes 139,810,136 base64
  // characters, which leaves about 10 million of the 150,000,000 allowed for the file to the
  // manifest and the other fields.
  auto bytes = decode_base64_bounded(data.get_ref<const std::string&>(), kMaxPackageBytes);
  if (!bytes) return bytes.error();
  const json commit = member("commitId");
  if (!commit.is_string()) return refusal(sentences::kCopyCommitMissing);
  auto stored = open_sync_package(*owner, member("manifest"), *bytes, commit.get_ref<const std::string&>());
  if (!stored) return stored.error();
  // Taken only once the copy has opened, so the hash in the request describes the state just
  // before it is replaced.
  auto local = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!local) return local.error();
  // The record is written back as it is, so the restored state counts as a local change.
  const std::string local_hash = sha256_hex(*local);
  const ApplyRequest request{*current, *stored, local_hash, current->revision, false};
  if (auto applied = apply_received_administration(ctx.services.desktop, ctx.token, ctx.services.random,
                                                   ctx.services.clock, request);
      !applied)
    return applied.error();
  return json{{"state", "restored"}, {"reload", true}};
}

}  // namespace tessaryn::device_sync
