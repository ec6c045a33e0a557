// The update feed's body as the service could send it: the manifest, the offered version, the installer
// address, the signature's size, and the status the page is shown (notes and date cut by characters).
#include "fuzz_support.h"
#include "updating/update_service.h"

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string key = TESSARYN_UPDATE_PUBKEY;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto found = updating::read_update_feed(body, "0.7.15", key, "updates.quorvantis.nl");
  const auto status = updating::update_check_status("0.7.15", found, std::nullopt);
  // The page gets this text: it must be valid JSON text whatever came in.
  const std::string text = status.dump();
  fuzz::require(!text.empty(), "no status");
  if (found && found->has_value()) {
    fuzz::require(status["state"] == "available", "an offer is not shown as available");
    fuzz::require(status["notes"].is_null() || status["notes"].get<std::string>().size() <= 4 * updating::kMaxStatusNotes,
                  "the notes were not cut");
  }
  return 0;
}
