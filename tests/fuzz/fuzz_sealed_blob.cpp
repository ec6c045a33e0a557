// The sealed blob every stored record and key wrap is kept in: the form check and the opening of any
// bytes under a fixed key, and a sealed plaintext that must open to itself and to nothing else.
#include <array>

#include "fuzz_support.h"
#include "vault/sealed_blob.h"

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint8_t, 32> key = [] {
    std::array<std::uint8_t, 32> k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return k;
  }();
  const std::span<const std::uint8_t> input(data, size);
  const auto aad = fuzz::bytes_of("tessaryn.fuzz.record");

  // Any bytes as a stored blob: refused or opened, never more.
  const bool form = vault::check_blob_form(input).ok();
  const auto opened = vault::open_blob(key, input, aad);
  if (opened) fuzz::require(form && opened->size() + vault::kSealedBlobOverhead == size, "a blob opened past its form");

  // The same bytes as a plaintext: sealed, it opens to itself; with another purpose it does not open.
  fuzz::CountingRandom random;
  const auto sealed = vault::seal_blob(random, key, input, aad);
  if (!sealed) return 0;
  const auto again = vault::open_blob(key, sealed.value(), aad);
  fuzz::require(again.ok() && again->view() == std::string_view(reinterpret_cast<const char*>(data), size),
                "a sealed blob does not open to its plaintext");
  fuzz::require(!vault::open_blob(key, sealed.value(), fuzz::bytes_of("tessaryn.fuzz.other")).ok(),
                "a blob opened for another purpose");
  return 0;
}
