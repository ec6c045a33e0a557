// A picture file the user picked, as the account picture takes it: the format from its signature,
// decoding under the limits, scaling to the square and the PNG that is stored.
#include "fuzz_support.h"
#include "vault/account_picture.h"

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto png = vault::import_avatar_image(std::span<const std::uint8_t>(data, size));
  if (png) {
    fuzz::require(png->size() <= vault::kMaxStoredPictureBytes, "the stored picture is too large");
    fuzz::require(vault::avatar_data_url(png.value()).has_value(), "the stored picture gives no data address");
  }
  return 0;
}
