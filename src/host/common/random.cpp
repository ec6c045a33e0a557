#include "common/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tessaryn::common {

void end_process_without_random() {
  std::fputs("Tessaryn: de beveiligde willekeurige bron werkt niet; Tessaryn stopt.\n", stderr);
  std::abort();
}

void SystemRandom::fill(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const std::size_t n = std::min<std::size_t>(out.size(), INT_MAX);
    // A nonce or key from a failing generator is worse than no program: stop instead of going on.
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) end_process_without_random();
    out = out.subspan(n);
  }
}

}  // namespace tessaryn::common
