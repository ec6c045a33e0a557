/*
 * Recognises image bytes by signature, decodes PNG, JPEG or WebP to 8-bit RGBA within limits, cuts
 * an upright square from the pixels and encodes it as PNG. decode_image leaves the pixels in
 * stored order with an orientation beside them; cover_and_crop applies it through Upright while
 * resampling, first across, then down. libpng and libjpeg report errors here by longjmp, which
 * skips C++ destructors. The readers therefore split header from pixels, and the buffers are
 * allocated between the two, in the calling function's frame.
 */
#include "vault/image_pipeline.h"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numbers>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace tessaryn::vault {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::initializer_list<std::uint8_t> sig) {
  if (bytes.size() < at + sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}
// strlen ends at the first zero byte, so signatures that contain one use the list overload above.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  if (bytes.size() < at + n) return false;
  return std::memcmp(bytes.data() + at, text, n) == 0;
}

// The parameters are 64-bit because the product can exceed 32 bits: 40,000 by 40,000 pixels need
// 6,400,000,000 bytes. A zero side fails.
bool within_limits(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits) {
  return w >= 1 && h >= 1 && w <= limits.max_width && h <= limits.max_height && w * h * 4 <= limits.max_bytes;
}

// ---- PNG

struct PngSource {
  std::span<const std::uint8_t> bytes;
  // Never exceeds bytes.size(), which keeps the subtraction in png_read_from_memory from wrapping.
  std::size_t pos = 0;
};

void png_read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng expects exactly n bytes or no return at all; png_error jumps back to the setjmp of the
  // running method.
  if (src->bytes.size() - src->pos < n) png_error(png, "truncated");
  std::memcpy(out, src->bytes.data() + src->pos, n);
  src->pos += n;
}
void png_quiet(png_structp, png_const_charp) {}

// Owns the libpng read state. header must have succeeded before pixels is called, and the object
// must stay in place because libpng keeps a pointer to source_.
class PngReader {
 public:
  explicit PngReader(std::span<const std::uint8_t> bytes) : source_{bytes} {
    // The null error handler leaves libpng's default, which ends in a longjmp to the buffer armed
    // in header or pixels.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngReader() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The header, and every transform that makes the rows 8-bit RGBA. No C++ object lives in this frame.
  bool header(const DecodeLimits& limits, std::uint32_t& width, std::uint32_t& height) {
    if (!png_ || !info_) return false;
    // An error in the libpng calls below resumes here with a non-zero value.
    if (setjmp(png_jmpbuf(png_))) return false;
    // Set before png_read_info, so that an oversized image already fails while its header is read.
    png_set_user_limits(png_, limits.max_width, limits.max_height);
    png_set_chunk_malloc_max(png_, 8u << 20);
    png_set_read_fn(png_, &source_, png_read_from_memory);
    png_read_info(png_, info_);
    width = png_get_image_width(png_, info_);
    height = png_get_image_height(png_, info_);
    // The limits given to libpng cover each side; this adds the total number of bytes.
    if (!within_limits(width, height, limits)) return false;
    // Expanding turns palette and low-bit grey images into 8-bit samples and a transparency chunk
    // into alpha. Then 16-bit samples are cut to 8, grey becomes RGB, and an image still without
    // alpha gets 0xFF.
    png_set_expand(png_);
    png_set_strip_16(png_);
    png_set_gray_to_rgb(png_);
    png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
    (void)png_set_interlace_handling(png_);
    // Recomputes the row size after the transforms, for the check below: a row of 100 pixels must
    // take 400 bytes, or it would not fit the rows laid out by decode_png.
    png_read_update_info(png_, info_);
    return png_get_rowbytes(png_, info_) == static_cast<png_size_t>(width) * 4;
  }

  bool pixels(png_bytepp rows) {
    // Armed again because header has returned, and a jump into a finished frame is undefined.
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows);
    // Reads on to the end chunk, so a file cut off after its pixel data fails too.
    png_read_end(png_, nullptr);
    return true;
  }

 private:
  PngSource source_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  PngReader reader(bytes);
  RgbaImage image;
  if (!reader.header(limits, image.width, image.height)) return std::nullopt;
  // Allocated only after header has accepted the size.
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  std::vector<png_bytep> rows(image.height);
  // The row pointers lead into one block, so the pixel vector must not be resized after this.
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
  if (!reader.pixels(rows.data())) return std::nullopt;
  return image;
}

// ---- JPEG

struct JpegErrors {
  // Has to stay the first member: libjpeg hands back a pointer to it, which jpeg_fail casts to the
  // whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// error_exit must not return, and libjpeg's default would end the process.
void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

class JpegReader {
 public:
  JpegReader() {
    info_.err = jpeg_std_error(&errors_.base);
    errors_.base.error_exit = jpeg_fail;
    errors_.base.emit_message = jpeg_quiet;
  }
  ~JpegReader() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  // info_.err points at errors_ inside this object, so a copy would refer to the original's
  // handler.
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  bool header(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, std::uint32_t& width,
              std::uint32_t& height, int& orientation) {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&info_);
    // Set only once create has returned; a jump out of it leaves the destructor nothing to
    // destroy.
    created_ = true;
    info_.mem->max_memory_to_use = static_cast<long>(limits.max_bytes);
    jpeg_mem_src(&info_, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // libjpeg drops these markers unless asked before the header is read. The 0xFFFF limit keeps a
    // segment of any length whole.
    jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return false;
    width = info_.image_width;
    height = info_.image_height;
    if (!within_limits(width, height, limits)) return false;
    orientation = 1;
    // A file may hold several APP1 segments, and one with XMP instead of Exif answers 1. The
    // search goes on until a segment gives another value.
    for (auto* m = info_.marker_list; m; m = m->next)
      if (m->marker == JPEG_APP0 + 1) {
        const int o = exif_orientation({m->data, m->data_length});
        if (o != 1) {
          orientation = o;
          break;
        }
      }
    // Must follow jpeg_read_header, which resets the output settings, and come before
    // decompression starts.
    info_.out_color_space = JCS_EXT_RGBA;
    return true;
  }

  bool pixels(std::uint8_t* out, std::uint32_t width, std::uint32_t height) {
    if (setjmp(errors_.jump)) return false;
    jpeg_start_decompress(&info_);
    // The buffer was sized from the header, so a different output size has to stop before the
    // first row is written.
    if (info_.output_width != width || info_.output_height != height || info_.output_components != 4) return false;
    // jpeg_read_scanlines advances output_scanline, which drives both the loop and the row
    // address.
    while (info_.output_scanline < info_.output_height) {
      JSAMPROW row = out + static_cast<std::size_t>(info_.output_scanline) * width * 4;
      if (jpeg_read_scanlines(&info_, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info_);
    return true;
  }

 private:
  jpeg_decompress_struct info_{};
  JpegErrors errors_{};
  bool created_ = false;
};

std::optional<DecodedImage> decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  JpegReader reader;
  DecodedImage decoded;
  if (!reader.header(bytes, limits, decoded.image.width, decoded.image.height, decoded.orientation))
    return std::nullopt;
  decoded.image.pixels.resize(static_cast<std::size_t>(decoded.image.width) * decoded.image.height * 4);
  if (!reader.pixels(decoded.image.pixels.data(), decoded.image.width, decoded.image.height)) return std::nullopt;
  return decoded;
}

// ---- WebP

std::optional<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  // The signed sizes are tested before the casts below, which would turn a negative one into a
  // huge number.
  if (features.has_animation || features.width <= 0 || features.height <= 0) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(features.width);
  image.height = static_cast<std::uint32_t>(features.height);
  if (!within_limits(image.width, image.height, limits)) return std::nullopt;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                          static_cast<int>(image.width * 4)))
    return std::nullopt;
  return image;
}

// ---- Scaling

double sinc(double x) {
  // The limit at zero, where the formula would divide zero by zero.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}
// The kernel is 1 at distance 0 and practically 0 at other whole distances, so without scaling a
// pixel keeps its own value.
double lanczos3(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

// The taps of one output sample: first source index and normalised weights.
struct Taps {
  std::uint32_t first = 0;
  std::vector<double> weights;
};

// Example: from 400 to 100 samples the ratio is 4 and the support 12. Output 10 then has its
// centre at 42 and reads sources 30 up to and including 53.
Taps taps_for(std::uint64_t out_index, std::uint32_t in_size, std::uint64_t out_size) {
  const double ratio = static_cast<double>(in_size) / static_cast<double>(out_size);
  // Shrinking widens the kernel so that the source pixels in between are averaged in; enlarging
  // keeps its natural reach of 3.
  const double scale = std::max(ratio, 1.0);
  const double support = 3.0 * scale;
  // The halves compare pixel centres: at equal sizes output 5 lies at 5.5, the centre of source 5.
  const double centre = (static_cast<double>(out_index) + 0.5) * ratio;
  const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
  const auto hi = static_cast<std::int64_t>(std::min(static_cast<double>(in_size), std::ceil(centre + support)));
  Taps t;
  t.first = static_cast<std::uint32_t>(lo);
  double sum = 0;
  for (std::int64_t i = lo; i < hi; ++i) {
    const double w = lanczos3((static_cast<double>(i) + 0.5 - centre) / scale);
    t.weights.push_back(w);
    sum += w;
  }
  if (t.weights.empty()) {  // cannot happen for sizes >= 1, but never divide by nothing
    t.first = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max<std::int64_t>(lo, 0)), in_size - 1);
    t.weights.push_back(1.0);
    sum = 1.0;
  }
  // Taps beyond the image were cut off above. Dividing by the sum brings the weights back to 1, so
  // the borders do not darken.
  for (double& w : t.weights) w /= sum;
  return t;
}

// The decoded pixels seen upright.
class Upright {
 public:
  // An orientation outside 1 to 8 counts as upright. Only a reference is kept, so the decoded
  // image must outlive this view.
  explicit Upright(const DecodedImage& d) : img_(d.image), o_(d.orientation >= 1 && d.orientation <= 8 ? d.orientation : 1) {}
  // Orientations 5 to 8 include a quarter turn or a transposition, so the sides trade places.
  std::uint32_t width() const { return o_ >= 5 ? img_.height : img_.width; }
  std::uint32_t height() const { return o_ >= 5 ? img_.width : img_.height; }
  // Maps an upright position back to the stored one. With 4 by 3 stored pixels and orientation 6
  // the upright image is 3 by 4; its corner (0,0) reads stored (0,2), and (2,0) reads stored
  // (0,0).
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t w = img_.width, h = img_.height;
    std::uint32_t rx = x, ry = y;
    switch (o_) {
      case 2: rx = w - 1 - x; break;
      case 3: rx = w - 1 - x, ry = h - 1 - y; break;
      case 4: ry = h - 1 - y; break;
      case 5: rx = y, ry = x; break;
      case 6: rx = y, ry = h - 1 - x; break;
      case 7: rx = w - 1 - y, ry = h - 1 - x; break;
      case 8: rx = w - 1 - y, ry = x; break;
      default: break;
    }
    return img_.pixels.data() + (static_cast<std::size_t>(ry) * w + rx) * 4;
  }

 private:
  const RgbaImage& img_;
  int o_;
};

// Negative kernel weights can push a sum out of range: -3.2 becomes 0 and 258.7 becomes 255.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// ---- Exif

std::uint32_t read_u16(const std::uint8_t* p, bool little) {
  return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}
std::uint32_t read_u32(const std::uint8_t* p, bool little) {
  // The top byte is made unsigned before the shift; as an int, 0x80 shifted by 24 would run into
  // the sign bit.
  return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                : ((static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// ---- PNG output

void png_write_to_vector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// An empty function rather than null, because libpng's default flush would treat the vector
// pointer as a FILE.
void png_flush_nothing(png_structp) {}

// The caller owns rows and out, so this frame has no destructor for a longjmp to skip; the libpng
// structs are destroyed by hand on each way out.
bool write_png(const RgbaImage& image, std::vector<std::uint8_t>* out, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_write_to_vector, png_flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The strongest zlib level costs time, not quality: PNG is lossless.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

ImageFormat sniff_image_format(std::span<const std::uint8_t> b) {
  if (starts_with(b, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::png;
  if (starts_with(b, 0, {0xFF, 0xD8, 0xFF})) return ImageFormat::jpeg;
  // RIFF also heads other media files, so the type at byte 8 decides; the four bytes between hold
  // a size.
  if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP")) return ImageFormat::webp;
  // Known formats that decode_image refuses, kept apart from unknown bytes.
  if (starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a") || starts_with(b, 0, "BM") ||
      starts_with(b, 0, {0x49, 0x49, 0x2A, 0x00}) || starts_with(b, 0, {0x4D, 0x4D, 0x00, 0x2A}) ||
      starts_with(b, 0, {0x00, 0x00, 0x01, 0x00}) || starts_with(b, 0, "8BPS") || starts_with(b, 0, "qoif") ||
      starts_with(b, 0, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20}) || starts_with(b, 0, "#?RADIANCE") ||
      starts_with(b, 0, {0x76, 0x2F, 0x31, 0x01}) ||  // OpenEXR
      (starts_with(b, 4, "ftyp") && (starts_with(b, 8, "avif") || starts_with(b, 8, "heic") ||
                                     starts_with(b, 8, "heix") || starts_with(b, 8, "mif1"))))
    return ImageFormat::other_image;
  return ImageFormat::unknown;
}

// Missing, damaged or out-of-range data gives 1, so a bad tag never makes the decode fail.
int exif_orientation(std::span<const std::uint8_t> app1) {
  if (!starts_with(app1, 0, {'E', 'x', 'i', 'f', 0, 0})) return 1;
  // Offsets in the TIFF data count from here, after the six-byte prefix.
  const auto tiff = app1.subspan(6);
  if (tiff.size() < 8) return 1;
  bool little;
  if (starts_with(tiff, 0, {'I', 'I', 0x2A, 0x00}))
    little = true;
  else if (starts_with(tiff, 0, {'M', 'M', 0x00, 0x2A}))
    little = false;
  else
    return 1;
  // Held in 64 bits so that an offset near the 32-bit maximum cannot wrap when 2 is added and slip
  // past the size check.
  const std::uint64_t ifd = read_u32(tiff.data() + 4, little);
  if (ifd + 2 > tiff.size()) return 1;
  const std::uint32_t count = read_u16(tiff.data() + ifd, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow a two-byte count: with the directory at 8, they start at 10, 22
    // and so on.
    const std::uint64_t entry = ifd + 2 + 12ull * i;
    if (entry + 12 > tiff.size()) return 1;
    const std::uint8_t* e = tiff.data() + entry;
    if (read_u16(e, little) != 0x0112) continue;
    // Type 3 is a 16-bit number. A single one sits in the first two bytes of the value field, at e
    // + 8.
    if (read_u16(e + 2, little) != 3 || read_u32(e + 4, little) != 1) return 1;
    const std::uint32_t value = read_u16(e + 8, little);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

// Only JPEG brings its Exif orientation along; PNG and WebP are reported as upright.
std::optional<DecodedImage> decode_image(ImageFormat format, std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits) {
  switch (format) {
    case ImageFormat::png: {
      auto image = decode_png(bytes, limits);
      if (!image) return std::nullopt;
      return DecodedImage{std::move(*image), 1};
    }
    case ImageFormat::jpeg: return decode_jpeg(bytes, limits);
    case ImageFormat::webp: {
      auto image = decode_webp(bytes, limits);
      if (!image) return std::nullopt;
      return DecodedImage{std::move(*image), 1};
    }
    default: return std::nullopt;
  }
}

// side and both image sides must be at least 1, because the scale divides by the image's sides and
// rows.front() needs a row.
RgbaImage cover_and_crop(const DecodedImage& decoded, std::uint32_t side) {
  const Upright src(decoded);
  const std::uint32_t w = src.width(), h = src.height();
  // The larger ratio makes the image cover the square. For 800 by 600 and side 200 it is 1/3,
  // which gives 267 by 200 and a left margin of 33.
  const double scale = std::max(static_cast<double>(side) / w, static_cast<double>(side) / h);
  const auto scaled = [&](std::uint32_t n) {
    // Rounding may not end below side, or the unsigned subtraction for the margins would wrap.
    return std::max<std::uint64_t>(side, static_cast<std::uint64_t>(std::max(1.0, std::round(n * scale))));
  };
  const std::uint64_t sw = scaled(w), sh = scaled(h);
  const std::uint64_t left = (sw - side) / 2, top = (sh - side) / 2;

  std::vector<Taps> columns, rows;
  columns.reserve(side);
  rows.reserve(side);
  // Positions are those in the whole scaled image, so the margin is added before the taps are
  // computed.
  for (std::uint32_t x = 0; x < side; ++x) columns.push_back(taps_for(left + x, w, sw));
  for (std::uint32_t y = 0; y < side; ++y) rows.push_back(taps_for(top + y, h, sh));
  // The first tap never moves back as y grows, so the first and last rows bound all source rows
  // needed.
  const std::uint32_t row_lo = rows.front().first;
  const std::uint32_t row_hi = rows.back().first + static_cast<std::uint32_t>(rows.back().weights.size());

  // Horizontal pass over the source rows the vertical pass reads, for the cut-out's columns only.
  std::vector<float> across(static_cast<std::size_t>(row_hi - row_lo) * side * 4);
  for (std::uint32_t y = row_lo; y < row_hi; ++y) {
    float* out = across.data() + static_cast<std::size_t>(y - row_lo) * side * 4;
    for (std::uint32_t x = 0; x < side; ++x, out += 4) {
      const Taps& t = columns[x];
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const std::uint8_t* p = src.at(t.first + static_cast<std::uint32_t>(k), y);
        for (int c = 0; c < 4; ++c) out[c] += static_cast<float>(t.weights[k] * p[c]);
      }
    }
  }

  RgbaImage result;
  result.width = result.height = side;
  result.pixels.resize(static_cast<std::size_t>(side) * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    const Taps& t = rows[y];
    for (std::uint32_t x = 0; x < side; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        // across begins at source row row_lo, so that offset is taken off first.
        const float* p = across.data() + ((static_cast<std::size_t>(t.first - row_lo) + k) * side + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
      }
      std::uint8_t* out = result.pixels.data() + (static_cast<std::size_t>(y) * side + x) * 4;
      // Rounded only here; the pass across keeps fractions and out-of-range sums, so errors do not
      // add up.
      for (int c = 0; c < 4; ++c) out[c] = to_byte(acc[c]);
    }
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  // The exact size matters because libpng follows the row pointers without knowing where the
  // buffer ends.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return std::nullopt;
  // libpng wants non-const rows, hence the cast below, but writing only reads them.
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data()) + static_cast<std::size_t>(y) * image.width * 4;
  std::vector<std::uint8_t> out;
  if (!write_png(image, &out, rows.data())) return std::nullopt;
  return out;
}

}  // namespace tessaryn::vault
