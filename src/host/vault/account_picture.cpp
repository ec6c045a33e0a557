/*
 * Turns a picked file into a stored account picture and the data URL the page shows. The path is
 * dialog, file read, format check, decode, crop, new PNG, protected column; removal joins it at
 * set_account_avatar with no PNG. The token is checked before the dialog, after it and again under
 * the lock of the write, because the session can change while that lock is not held.
 */
#include "vault/account_picture.h"

#include <algorithm>
#include <array>

#include "common/base64.h"
#include "platform/chosen_file.h"
#include "vault/account_sentences.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/data_protection.h"
#include "vault/image_pipeline.h"
#include "vault/session_guards.h"

namespace tessaryn::vault {
namespace {

namespace s = account_sentences;

UserError sentence(std::string_view text) { return user_error(std::string(text)); }

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

// Used for new pictures and for those the listing reads back, so both follow the same limits. The
// limit is on the PNG's bytes; the base64 text is longer, 4000 characters for 3000 bytes.
std::optional<std::string> avatar_data_url(std::span<const std::uint8_t> png) {
  if (png.size() < kPngSignature.size() || png.size() > kMaxStoredPictureBytes) return std::nullopt;
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) return std::nullopt;
  return "data:image/png;base64," + common::base64_encode(png);
}

// Size and format are settled before decoding. The file's own bytes are not kept: its pixels are
// cropped and encoded anew, so a picture that passes is stored as PNG whatever format it came in.
Result<std::vector<std::uint8_t>> import_avatar_image(std::span<const std::uint8_t> file) {
  if (file.size() > kMaxPictureFileBytes) return sentence(s::kPictureTooLarge);
  const ImageFormat format = sniff_image_format(file);
  if (format == ImageFormat::unknown) return sentence(s::kPictureNotImage);
  if (format == ImageFormat::other_image) return sentence(s::kPictureOtherFormat);
  const auto decoded = decode_image(format, file);
  if (!decoded) return sentence(s::kPictureUnsafe);
  const auto png = encode_png(cover_and_crop(*decoded, kPictureSide));
  if (!png) return sentence(s::kPictureNotEncoded);
  // A file within its own limit can still give a PNG above the stored limit. avatar_data_url would
  // refuse it later with a less exact sentence.
  if (png->size() > kMaxStoredPictureBytes) return sentence(s::kPictureEncodedTooLarge);
  return *png;
}

Result<std::vector<std::uint8_t>> read_picture_file(const std::filesystem::path& file) {
  // A folder, a link or a named pipe picked by mistake is refused at once; a pipe never blocks the window.
  static constexpr platform::ChosenFileSentences kSentences{s::kPictureNotOpened, s::kPictureNotRead,
                                                            s::kPictureNotRead,   s::kPictureTooLarge,
                                                            s::kPictureNotRead,  s::kPictureTooLarge};
  return platform::read_chosen_file(file, kMaxPictureFileBytes, kSentences, platform::ChosenLink::follow);
}

Result<nlohmann::ordered_json> set_account_avatar(DesktopState& state, std::string_view token,
                                                  const std::optional<std::vector<std::uint8_t>>& png) {
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  auto session = require_parent_session(vault, token);
  if (!session) return session.error();
  // With an actor in the session the picture goes to the actor's row, otherwise to the scope's.
  // The choice of own further down must match this one, or the row of one account and the summary
  // of another would change.
  const std::string own_id = (*session)->actor ? (*session)->actor->id : (*session)->scope.id;

  std::optional<std::string> url;
  std::optional<SecureBytes> stored;
  if (png) {
    // Built before anything is written, so bytes that are no PNG of a fitting size leave row and
    // session as they were.
    url = avatar_data_url(*png);
    if (!url) return sentence(s::kPictureInvalid);
    auto p = dpapi_crypt(vault.services.protection, *png, false);
    if (!p) return p.error();
    stored = std::move(p).value();
  }

  auto stmt = vault.connection.prepare("UPDATE profiles SET avatar=? WHERE id=?");
  if (!stmt) return sentence(s::kPictureNotStored);
  // Null empties the column, which is how a picture is removed.
  const bool bound = (stored ? stmt->bind_blob(1, stored->span()) : stmt->bind_null(1)).ok() &&
                     stmt->bind_text(2, own_id).ok();
  if (!bound) return sentence(s::kPictureNotStored);
  if (auto done = stmt->step(); !done) return sentence(s::kPictureNotStored);

  // The session's own summary follows once the update has succeeded, and before the snapshot is
  // built.
  auto open = parent_session_mut(vault, token);
  if (!open) return open.error();
  AccountSummary& own = (*open)->actor ? *(*open)->actor : (*open)->scope;
  own.avatar = std::move(url);
  return bootstrap_snapshot(state, vault);
}

Result<nlohmann::ordered_json> local_account_avatar_select(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                           PictureDialog& dialog, std::string_view token) {
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();
  if (auto before = check_parent_session(state, token); !before) return before.error();

  const auto picked = dialog.pick_picture();
  // The session may have been locked or changed while the dialog was open.
  if (auto after = check_parent_session(state, token); !after) return after.error();
  // A cancelled dialog is no failure: nothing is written and the page gets a snapshot.
  if (!picked) return bootstrap_snapshot_refresh(state);

  auto bytes = read_picture_file(*picked);
  if (!bytes) return bytes.error();
  auto png = import_avatar_image(*bytes);
  if (!png) return png.error();
  return set_account_avatar(state, token, std::optional<std::vector<std::uint8_t>>(std::move(png).value()));
}

Result<nlohmann::ordered_json> local_account_avatar_remove(DesktopState& state, std::string_view token) {
  return set_account_avatar(state, token, std::nullopt);
}

}  // namespace tessaryn::vault
