#pragma once
// Account pictures from image files: the format by its signature, decoding under fixed limits, scaling
// to cover a square and cutting out its centre, and a bare PNG (no metadata chunks) of the result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaryn::vault {

enum class ImageFormat { png, jpeg, webp, other_image, unknown };

// From the leading bytes only; `other_image` for a signature of a format that is not taken (GIF, BMP, …).
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes);

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA, rows top to bottom, no padding
};

struct DecodeLimits {
  std::uint32_t max_width = 8192;
  std::uint32_t max_height = 8192;
  std::size_t max_bytes = 134'217'728;  // the decoded image
};

// A decoded image and how it must be turned to stand upright (the JPEG orientation tag, 1 to 8; 1 is
// upright).
struct DecodedImage {
  RgbaImage image;
  int orientation = 1;
};

// Nothing for any decoding failure, a limit included. Nothing is allocated for the pixels before the
// image's size has passed the limits.
std::optional<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits = {});

// The orientation tag of a JPEG's Exif block (the APP1 payload, starting with "Exif\0\0"); 1 when there is
// none or it is unreadable.
int exif_orientation(std::span<const std::uint8_t> app1);

// The upright image scaled with a Lanczos filter of radius 3 (aspect kept) to the smallest size that
// covers side x side, each side rounded to the nearest pixel, and its centre cut out. Only the source
// region the cut-out needs is resampled, so a long thin image costs no more than a square one.
RgbaImage cover_and_crop(const DecodedImage& decoded, std::uint32_t side = 256);

// 8-bit RGBA PNG with only IHDR, IDAT and IEND; nothing when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

}  // namespace tessaryn::vault
