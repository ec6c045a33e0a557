#pragma once
// The secure random source. It never hands out weak bytes: a source that cannot deliver ends the process.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/secure_bytes.h"

namespace tessaryn::common {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills every byte or does not return.
  virtual void fill(std::span<std::uint8_t> out) = 0;

  SecureBytes bytes(std::size_t count) {
    SecureBytes b(count);
    fill(b.span());
    return b;
  }
};

// The operating system's generator through OpenSSL's DRBG.
class SystemRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

// Writes one line to standard error and aborts; shared by every source that fails to deliver.
[[noreturn]] void end_process_without_random();

}  // namespace tessaryn::common
