/*
 * Tests the path of an account picture from a chosen file to the stored PNG. The first half builds
 * PNG, JPEG and WebP files in memory, sends them through the image pipeline and looks at single
 * pixels of the 256 x 256 result, so scaling, cropping, orientation and limits are checked without
 * an account. The second half drives the select and remove commands with a scripted file dialog on
 * a fixture that holds one open session. There a refusal must leave the stored picture as it was,
 * whether it comes from the file, the session or the database.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webp/encode.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include <jpeglib.h>

#include "account_test_support.h"
#include "vault/account_picture.h"
#include "vault/account_sentences.h"
#include "vault/image_pipeline.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::message;
namespace s = account_sentences;

using Fill = std::function<std::array<std::uint8_t, 4>(std::uint32_t x, std::uint32_t y)>;

// Builds rows of RGBA without padding, four bytes a pixel, by asking `fill` for each position.
RgbaImage make_image(std::uint32_t w, std::uint32_t h, const Fill& fill) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto p = fill(x, y);
      // Pixel (x, y) starts at byte (y * w + x) * 4; in an image 64 wide, pixel (3, 2) starts at
      // (128 + 3) * 4 = 524. The cast widens y first, so the product is not worked out in 32 bits
      // on a 64-bit platform.
      std::copy(p.begin(), p.end(), img.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
    }
  return img;
}
Fill solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return [=](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{r, g, b, 255}; };
}

std::vector<std::uint8_t> png_file(std::uint32_t w, std::uint32_t h, const Fill& fill) {
  return encode_png(make_image(w, h, fill)).value();
}

// The result is 32 bytes: 6 of name, 8 of TIFF header, 2 for the entry count, 12 for the entry and
// 4 for "no further IFD". The entry is tag 0x0112, type 3 (a 16-bit number), count 1, with the
// value stored in place.
std::vector<std::uint8_t> exif_app1(int orientation) {
  // "Exif\0\0", little-endian TIFF header, IFD0 with the one orientation entry.
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
          static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

// An orientation of 0 writes no EXIF block at all, which is a different case from tag 1. The alpha
// of `fill` is dropped, as JPEG has none.
std::vector<std::uint8_t> jpeg_file(std::uint32_t w, std::uint32_t h, const Fill& fill, int orientation = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a libjpeg error, so no error path is needed here.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer with size 0 makes libjpeg allocate the memory itself and enlarge it as needed.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (orientation) {
    const auto app1 = exif_app1(orientation);
    // Application markers have to be written after `jpeg_start_compress` and before the first
    // scanline.
    jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  std::vector<std::uint8_t> row(w * 3);
  while (c.next_scanline < h) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto p = fill(x, c.next_scanline);
      row[x * 3] = p[0], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[2];
    }
    JSAMPROW r = row.data();
    // Writing a row also advances `next_scanline`, which is what ends the loop.
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // Copy only after `jpeg_finish_compress`, which flushes the last bytes and sets the final
  // pointer and size. Destroying the compressor does not release this buffer, hence the separate
  // free.
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

std::vector<std::uint8_t> webp_file(std::uint32_t w, std::uint32_t h, const Fill& fill) {
  const RgbaImage img = make_image(w, h, fill);
  std::uint8_t* out = nullptr;
  // Lossless, so the opaque colours used here come back exactly. The fourth argument is the row
  // stride in bytes, four per pixel.
  const std::size_t size = WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(w), static_cast<int>(h),
                                                  static_cast<int>(w * 4), &out);
  std::vector<std::uint8_t> bytes(out, out + size);
  // The buffer was allocated by the WebP library and goes back through its own function.
  WebPFree(out);
  return bytes;
}

// The 256 x 256 picture back as pixels.
RgbaImage picture_of(std::span<const std::uint8_t> file) {
  auto png = import_avatar_image(file);
  EXPECT_TRUE(png) << png.error().message;
  // The failure is already recorded; returning an empty image avoids reading a result that holds
  // no value.
  if (!png) return {};
  auto decoded = decode_image(ImageFormat::png, *png);
  EXPECT_TRUE(decoded);
  return decoded ? decoded->image : RgbaImage{};
}
// Points at the four bytes R, G, B, A of one pixel inside `img`, without a bounds check. The
// pointer is valid only as long as the image lives, so callers keep the picture in a variable.
const std::uint8_t* px(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  return img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
}

TEST(AccountPicturePipeline, EachFormatBecomesA256SquareRgbaPngWithoutMetadata) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  // The sizes also cover both directions of scaling: the single pixel is enlarged, 300 x 700 is
  // reduced.
  const std::vector<Case> cases = {
      {"1 x 1 PNG", png_file(1, 1, solid(200, 30, 40))},
      {"JPEG", jpeg_file(40, 30, solid(200, 30, 40))},
      {"WebP", webp_file(300, 700, solid(200, 30, 40))},
  };
  for (const auto& c : cases) {
    auto png = import_avatar_image(c.file);
    ASSERT_TRUE(png) << c.what << ": " << png.error().message;
    // IHDR: 256 x 256, 8 bits, colour type 6 (RGBA); then straight to IDAT, nothing else before IEND.
    ASSERT_GT(png->size(), 33u);
    // Byte 16 follows the signature (8), the chunk length (4) and the chunk type (4). The bytes 0,
    // 0, 1, 0 are 256 in big-endian order, once for the width and once for the height.
    EXPECT_EQ(std::vector<std::uint8_t>(png->begin() + 16, png->begin() + 26),
              (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 1, 0, 8, 6}))
        << c.what;
    // IHDR takes 25 bytes and ends at 33. The next chunk's length fills 33 to 36, so its type
    // stands at 37 to 40; a metadata chunk in between would show up here.
    EXPECT_EQ(std::string(png->begin() + 37, png->begin() + 41), "IDAT") << c.what;
    EXPECT_LE(png->size(), kMaxStoredPictureBytes);
    const auto img = picture_of(c.file);
    for (auto [x, y] : {std::pair{0u, 0u}, {128u, 128u}, {255u, 255u}}) {
      // The margin of 4 allows for JPEG loss; alpha must be exact.
      EXPECT_NEAR(px(img, x, y)[0], 200, 4) << c.what;
      EXPECT_NEAR(px(img, x, y)[1], 30, 4) << c.what;
      EXPECT_EQ(px(img, x, y)[3], 255) << c.what;
    }
  }
}

TEST(AccountPicturePipeline, AWideImageIsScaledToCoverAndCutFromTheMiddle) {
  // 1000 x 500 scales to 512 x 256; the picture is scaled columns 128 to 383, source columns 250 to 750.
  // A dark line at source column 300 lands at scaled 153.6, picture column 25.6.
  const auto file = png_file(1000, 500, [](std::uint32_t x, std::uint32_t) {
    // The line is two source columns wide, about one column after scaling by 0.512. It covers 25.6
    // to 26.6 in the picture, so either column 25 or 26 may come out darkest.
    const std::uint8_t v = (x == 300 || x == 301) ? 0 : 250;
    return std::array<std::uint8_t, 4>{v, v, v, 255};
  });
  const auto img = picture_of(file);
  ASSERT_EQ(img.width, 256u);
  std::uint32_t darkest = 0;
  for (std::uint32_t x = 0; x < 256; ++x)
    if (px(img, x, 100)[0] < px(img, darkest, 100)[0]) darkest = x;
  EXPECT_TRUE(darkest == 25 || darkest == 26) << darkest;
}

TEST(AccountPicturePipeline, AJpegIsTurnedUprightByItsOrientationTag) {
  // Stored 64 x 32: left half red, right half blue. Tag 6 (rotate 90 degrees clockwise) shows it 32 x 64 with
  // red on top; without the tag red stays on the left.
  const Fill halves = [](std::uint32_t x, std::uint32_t) {
    return x < 32 ? std::array<std::uint8_t, 4>{230, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 230, 255};
  };
  const auto upright = picture_of(jpeg_file(64, 32, halves, 6));
  // Turned upright the image is 32 x 64 and scales to 256 x 512, of which rows 128 to 383 are
  // kept. The colour border at source row 32 therefore falls on picture row 128, far from the
  // sampled points. The limit of 180 against a stored 230 leaves room for JPEG loss.
  EXPECT_GT(px(upright, 5, 5)[0], 180);
  EXPECT_GT(px(upright, 250, 5)[0], 180) << "the whole top is red";
  EXPECT_GT(px(upright, 5, 250)[2], 180) << "the bottom is blue";
  const auto plain = picture_of(jpeg_file(64, 32, halves));
  EXPECT_GT(px(plain, 5, 5)[0], 180);
  EXPECT_GT(px(plain, 250, 5)[2], 180);

  for (int tag = 1; tag <= 8; ++tag) EXPECT_EQ(exif_orientation(exif_app1(tag)), tag);
  EXPECT_EQ(exif_orientation(exif_app1(9)), 1) << "no such orientation";
  auto cut = exif_app1(6);
  // The entry starts at byte 16, so a length of 20 leaves 4 of its 12 bytes: the tag and type are
  // there, the value is not. The answer falls back to 1, upright.
  cut.resize(20);
  EXPECT_EQ(exif_orientation(cut), 1) << "entry cut short";
}

// Calls `cover_and_crop` directly with each tag, so neither JPEG loss nor EXIF parsing can blur
// the result.
TEST(AccountPicturePipeline, EveryOrientationTagPutsTheStoredTopLeftCornerInItsPlace) {
  // Stored 64 x 32 with its top-left quarter red; where that quarter shows once the image stands upright.
  const RgbaImage stored = make_image(64, 32, [](std::uint32_t x, std::uint32_t y) {
    // The quarter is 32 x 16 in an image of 64 x 32. Scaled to 512 x 256 and cut to columns 128 to
    // 383, it fills picture columns 0 to 127 and rows 0 to 127, exactly one quarter again.
    return x < 32 && y < 16 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 255};
  });
  enum Corner { top_left, top_right, bottom_left, bottom_right };
  const std::vector<std::pair<int, Corner>> cases = {{1, top_left},  {2, top_right},    {3, bottom_right},
                                                     {4, bottom_left}, {5, top_left},   {6, top_right},
                                                     {7, bottom_right}, {8, bottom_left}};
  // In the same order as `Corner`, because the loop compares the index k with the expected corner.
  // The points lie well inside their quarters, away from the blended border around 128.
  const std::pair<std::uint32_t, std::uint32_t> at[] = {{32, 32}, {223, 32}, {32, 223}, {223, 223}};
  for (const auto& [tag, corner] : cases) {
    const RgbaImage out = cover_and_crop(DecodedImage{stored, tag});
    ASSERT_EQ(out.width, 256u);
    for (int k = 0; k < 4; ++k) {
      const bool red = px(out, at[k].first, at[k].second)[0] > 200;
      // Checks all four corners, so red in the right place is not enough; the other three must be
      // dark.
      EXPECT_EQ(red, k == corner) << "tag " << tag << " corner " << k;
    }
  }
}

TEST(AccountPicturePipeline, LimitsAndRefusals) {
  std::vector<std::uint8_t> text(100, 'a');
  // One byte over the file limit and filled with zeros, which is no image format either. The size
  // sentence expected below shows that the size is judged first.
  std::vector<std::uint8_t> huge(kMaxPictureFileBytes + 1, 0);
  auto truncated = png_file(64, 64, solid(1, 2, 3));
  // The signature at the start survives, so the file still counts as a PNG and fails only in
  // decoding. The shortened JPEG below works the same way.
  truncated.resize(truncated.size() / 2);
  auto broken_jpeg = jpeg_file(64, 64, solid(1, 2, 3));
  broken_jpeg.resize(40);
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  const std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::string expected;
  };
  // 8193 is one over the longest side, tried in both width and height. 8192 x 4097 has allowed
  // sides but needs 134,250,496 bytes at four per pixel, 32,768 more than 128 MiB, so it is
  // refused for its total.
  const std::vector<Case> cases = {
      {"text", text, std::string(s::kPictureNotImage)},
      {"empty", {}, std::string(s::kPictureNotImage)},
      {"over 8 MiB", huge, std::string(s::kPictureTooLarge)},
      {"GIF", gif, std::string(s::kPictureOtherFormat)},
      {"BMP", bmp, std::string(s::kPictureOtherFormat)},
      {"8193 wide", png_file(8193, 10, solid(9, 9, 9)), std::string(s::kPictureUnsafe)},
      {"8193 high", webp_file(2, 8193, solid(9, 9, 9)), std::string(s::kPictureUnsafe)},
      {"over 128 MiB decoded", jpeg_file(8192, 4097, solid(9, 9, 9)), std::string(s::kPictureUnsafe)},
      {"truncated PNG", truncated, std::string(s::kPictureUnsafe)},
      {"truncated JPEG", broken_jpeg, std::string(s::kPictureUnsafe)},
  };
  for (const auto& c : cases) {
    auto r = import_avatar_image(c.file);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.expected) << c.what;
  }
  EXPECT_TRUE(import_avatar_image(png_file(8192, 1, solid(9, 9, 9)))) << "8192 x 1 is within the limits";
  // 8192 * 4096 * 4 is 134,217,728 bytes, precisely 128 MiB, so the limit itself is still allowed.
  EXPECT_TRUE(import_avatar_image(jpeg_file(8192, 4096, solid(9, 9, 9)))) << "exactly 128 MiB decoded";
}

TEST(AccountPicturePipeline, DataUrlsOnlyForStoredPngBytes) {
  const std::vector<std::uint8_t> sig = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Eight signature bytes give twelve base64 characters, the last one padding. Nothing follows the
  // signature, so the function does not decode the PNG.
  EXPECT_EQ(avatar_data_url(sig), "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_FALSE(avatar_data_url(std::vector<std::uint8_t>(sig.begin(), sig.begin() + 7)));
  std::vector<std::uint8_t> big(kMaxStoredPictureBytes + 1, 0);
  std::copy(sig.begin(), sig.end(), big.begin());
  EXPECT_FALSE(avatar_data_url(big));
  // One byte less brings the data to exactly the stored limit, which is accepted.
  big.pop_back();
  EXPECT_TRUE(avatar_data_url(big));
  EXPECT_FALSE(avatar_data_url(jpeg_file(2, 2, solid(0, 0, 0))));
}

// One account with an open session. `dialog.answer` is the file that the scripted dialog returns.
struct AccountPicture : tessaryn::testing::AccountFixture {
  std::string id, token;
  void SetUp() override {
    auto created = create("Anna");
    ASSERT_TRUE(created) << created.error().message;
    id = (*created)["activeAccount"]["id"];
    token = (*created)["sessionToken"];
  }
  std::filesystem::path write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto path = fx.dir.path() / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  Result<nlohmann::ordered_json> select() { return local_account_avatar_select(lifecycle, state, dialog, token); }
  // The query yields 1 or 0 for a row, which is enough because the fixture creates a single
  // account.
  bool stored_avatar() { return count("SELECT avatar IS NOT NULL FROM profiles") != 0; }
};

TEST_F(AccountPicture, APickedFileIsStoredAndShownAtOnce) {
  // A JPEG whose name says PNG: the bytes decide.
  dialog.answer = write_file("photo.png", jpeg_file(50, 80, solid(10, 200, 10)));
  auto snapshot = select();
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  const std::string url = (*snapshot)["activeAccount"]["avatar"];
  // Searching backwards from position 0 can only match at the start. The expected text has no "="
  // as in the signature test, because more bytes follow here.
  EXPECT_EQ(url.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ((*snapshot)["accounts"][0]["avatar"], url) << "the listing reads it back from the database";
  EXPECT_TRUE(stored_avatar());

  auto removed = local_account_avatar_remove(state, token);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_TRUE((*removed)["activeAccount"]["avatar"].is_null());
  EXPECT_FALSE(stored_avatar());
  EXPECT_TRUE(local_account_avatar_remove(state, token)) << "removing nothing succeeds";
}

TEST_F(AccountPicture, CancellingAnswersTheSnapshotAndKeepsThePicture) {
  dialog.answer = write_file("a.webp", webp_file(10, 10, solid(1, 2, 3)));
  ASSERT_TRUE(select());
  // An empty answer stands for a cancelled dialog.
  dialog.answer.reset();
  auto snapshot = select();
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_TRUE((*snapshot)["activeAccount"]["avatar"].is_string());
  EXPECT_EQ((*snapshot)["sessionToken"], token);
  EXPECT_TRUE(stored_avatar());
}

TEST_F(AccountPicture, FileAndSessionFailuresKeepThePreviousPicture) {
  dialog.answer = write_file("a.png", png_file(4, 4, solid(1, 2, 3)));
  ASSERT_TRUE(select());
  // The raw column is compared later, so even storing the same picture in another encoding would
  // count as a change.
  const auto before = column(id, "avatar");

  struct Case {
    const char* what;
    std::optional<std::filesystem::path> file;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing file", fx.dir.path() / "gone.png", std::string(s::kPictureNotOpened)},
      {"a folder", fx.dir.path(), std::string(s::kPictureNotRead)},
      {"text named .png", write_file("notes.png", tessaryn::testing::bytes_of("just some text")),
       std::string(s::kPictureNotImage)},
  };
  for (const auto& c : cases) {
    dialog.answer = c.file;
    EXPECT_EQ(message(select()), c.expected) << c.what;
  }
  EXPECT_EQ(column(id, "avatar"), before);

  // The session is locked while the dialog is open: nothing is stored.
  dialog.answer = write_file("b.png", png_file(4, 4, solid(200, 2, 3)));
  // The lock runs while the command waits for the dialog, so the token that was valid at the start
  // is stale once the file comes back. The session has to be checked again before storing.
  dialog.while_open = [this] { ASSERT_TRUE(lock(token)); };
  EXPECT_EQ(message(select()), std::string(sentences::kSessionInvalid));
  EXPECT_EQ(column(id, "avatar"), before);
  dialog.while_open = nullptr;
  // Without a session the dialog never opens.
  const int opened = dialog.opened;
  EXPECT_EQ(message(select()), std::string(sentences::kSessionInvalid));
  // An unchanged count proves that the refusal came before the dialog and not after it.
  EXPECT_EQ(dialog.opened, opened);
  EXPECT_EQ(message(local_account_avatar_remove(state, token)), std::string(sentences::kSessionInvalid));
}

// A named pipe under a picture's name would block the window's thread for good if it were opened as a file;
// a device would be read without end. Both are refused at once, and nothing changes.
TEST_F(AccountPicture, ANamedPipeOrADeviceIsRefusedWithoutWaiting) {
  const auto pipe = fx.dir.path() / "photo.png";
  // Nothing ever writes to this pipe, so opening it in the ordinary way would hang the test rather
  // than fail it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& file : {pipe, std::filesystem::path("/dev/zero")}) {
    dialog.answer = file;
    EXPECT_EQ(message(select()), std::string(s::kPictureNotRead)) << file;
  }
  EXPECT_FALSE(stored_avatar());
}

TEST_F(AccountPicture, ChildSessionsAndTheCloseGuardAreRefused) {
  {
    auto v = state.vault.lock();
    (*v)->session->scope.kind = AccountKind::child;
  }
  EXPECT_EQ(message(select()), std::string(sentences::kParentOnly));
  EXPECT_EQ(dialog.opened, 0);
  // The session is still a child's at this point, yet the next answer is the closing sentence and
  // not `kParentOnly`: the close guard is checked before the account kind.
  ASSERT_TRUE(lifecycle::open_close_request(lifecycle, "quit"));
  EXPECT_EQ(message(select()), "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.");
}

TEST_F(AccountPicture, ADatabaseErrorAnswersItsSentence) {
  // Aborts each update of the avatar column, so the file passes the whole pipeline and only the
  // storing fails.
  ASSERT_TRUE(vault().connection
                  .exec("CREATE TRIGGER keep_avatar BEFORE UPDATE OF avatar ON profiles "
                        "BEGIN SELECT RAISE(ABORT,'no'); END;")
                  .ok());
  dialog.answer = write_file("a.png", png_file(4, 4, solid(1, 2, 3)));
  EXPECT_EQ(message(select()), std::string(s::kPictureNotStored));
  // The picture in the open session may change only after the database has accepted it; otherwise
  // the page would show one that is gone at the next unlock.
  EXPECT_FALSE(vault().session->scope.avatar.has_value());
  // The trigger is still active, so this different sentence shows that bytes that are no PNG are
  // refused before any write.
  EXPECT_EQ(message(set_account_avatar(state, token, std::vector<std::uint8_t>{1, 2, 3})),
            std::string(s::kPictureInvalid));
}

}  // namespace
}  // namespace tessaryn::vault
