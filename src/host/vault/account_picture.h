#pragma once
// Account pictures: picking a file in the native dialog, turning it into a 256 x 256 PNG, and storing it
// (protected) with the user's own profile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

inline constexpr std::size_t kMaxPictureFileBytes = 8'388'608;
inline constexpr std::size_t kMaxStoredPictureBytes = 524'288;
inline constexpr std::uint32_t kPictureSide = 256;
// The open dialog's filter: "Afbeeldingen" with these extensions (the title and filter name are in
// account_sentences.h).
inline constexpr const char* kPictureExtensions[] = {"png", "jpg", "jpeg", "webp"};

// The native open dialog, modal; the shell implements it, tests script it. Nothing when cancelled.
class PictureDialog {
 public:
  virtual ~PictureDialog() = default;
  virtual std::optional<std::filesystem::path> pick_picture() = 0;
};

// "data:image/png;base64,…" for 8 to 524,288 bytes that begin with the PNG signature; nothing otherwise.
std::optional<std::string> avatar_data_url(std::span<const std::uint8_t> png);

// The picture for the file's bytes, or the first failing step's sentence.
Result<std::vector<std::uint8_t>> import_avatar_image(std::span<const std::uint8_t> file);

// The chosen file, a regular file of at most 8 MiB; anything else is refused with its sentence.
Result<std::vector<std::uint8_t>> read_picture_file(const std::filesystem::path& file);

// Stores the picture (or clears it, with nothing) for the user's own profile and answers the snapshot.
Result<nlohmann::ordered_json> set_account_avatar(DesktopState& state, std::string_view token,
                                                  const std::optional<std::vector<std::uint8_t>>& png);

// The dialog is open without the DesktopState lock; the session is checked before and after it.
Result<nlohmann::ordered_json> local_account_avatar_select(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                           PictureDialog& dialog, std::string_view token);
Result<nlohmann::ordered_json> local_account_avatar_remove(DesktopState& state, std::string_view token);

}  // namespace tessaryn::vault
