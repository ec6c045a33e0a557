#pragma once
// Bytes that hold a secret: not copyable, wiped on every way out.
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tessaryn {

// The storage is taken from `Allocator` (tests pass one that looks at what is given back); whatever it
// gets back has been wiped first.
template <typename Allocator>
class BasicSecureBytes {
 public:
  BasicSecureBytes() = default;
  explicit BasicSecureBytes(std::size_t size) : data_(size) {}
  explicit BasicSecureBytes(std::span<const std::uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}
  explicit BasicSecureBytes(std::string_view text) : data_(text.begin(), text.end()) {}
  BasicSecureBytes(const BasicSecureBytes&) = delete;
  BasicSecureBytes& operator=(const BasicSecureBytes&) = delete;
  BasicSecureBytes(BasicSecureBytes&& other) noexcept : data_(std::move(other.data_)) { other.data_.clear(); }
  BasicSecureBytes& operator=(BasicSecureBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      data_ = std::move(other.data_);
      other.data_.clear();
    }
    return *this;
  }
  ~BasicSecureBytes() { wipe(); }

  void wipe() {
    if (!data_.empty()) OPENSSL_cleanse(data_.data(), data_.size());
    data_.clear();
  }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  std::span<const std::uint8_t> span() const { return {data_.data(), data_.size()}; }
  std::span<std::uint8_t> span() { return {data_.data(), data_.size()}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
  // Never grows in place: a reallocation would leave an unwiped copy behind.
  void resize_down(std::size_t size) {
    if (size < data_.size()) {
      OPENSSL_cleanse(data_.data() + size, data_.size() - size);
      data_.resize(size);
    }
  }

 private:
  std::vector<std::uint8_t, Allocator> data_;
};

using SecureBytes = BasicSecureBytes<std::allocator<std::uint8_t>>;

}  // namespace tessaryn
