#pragma once
// Bytes that hold a secret: not copyable, wiped on every way out.
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessaryn {

class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t size) : data_(size) {}
  explicit SecureBytes(std::span<const std::uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}
  explicit SecureBytes(std::string_view text) : data_(text.begin(), text.end()) {}
  SecureBytes(const SecureBytes&) = delete;
  SecureBytes& operator=(const SecureBytes&) = delete;
  SecureBytes(SecureBytes&& other) noexcept : data_(std::move(other.data_)) { other.data_.clear(); }
  SecureBytes& operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      data_ = std::move(other.data_);
      other.data_.clear();
    }
    return *this;
  }
  ~SecureBytes() { wipe(); }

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
  std::vector<std::uint8_t> data_;
};

}  // namespace tessaryn
