#pragma once
// What makes a file an attachment: the limits, the type told by the content, and the kept file name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaryn::feedback {

inline constexpr std::size_t kMaxAttachments = 3;
inline constexpr std::uint64_t kMaxAttachmentBytes = 31'457'280;  // 30 MiB
inline constexpr std::uint64_t kMaxTotalBytes = 62'914'560;       // 60 MiB
inline constexpr std::size_t kMaxNameChars = 120;
// The dialog's one filter.
inline constexpr const char* kAttachmentExtensions[] = {"png", "jpg", "jpeg", "webp", "mp4", "webm"};

// image/png, image/jpeg, image/webp, video/mp4 or video/webm by the leading bytes; nothing for any other
// content, whatever the file's extension says.
std::optional<std::string_view> sniff_media_type(std::span<const std::uint8_t> bytes);

// The last path component as the page sees it: invalid UTF-8 becomes U+FFFD, control characters and
// "/", "\" and ":" are left out, at most 120 characters are kept; "Bijlage" when nothing but white
// space remains.
std::string clean_attachment_name(std::string_view raw_file_name);

}  // namespace tessaryn::feedback
