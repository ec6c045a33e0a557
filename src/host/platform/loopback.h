#pragma once
// A TCP listener on 127.0.0.1 for a browser's redirect back to the program, and its connections. Nothing
// else can reach it: it binds the loopback address only, never another interface.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaryn::platform {

// One accepted connection (or one end of a socket pair in tests); closed when dropped.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(int fd) : fd_(fd) {}
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Blocking reads and writes from here on, each waiting at most `limit`.
  void set_timeouts(std::chrono::seconds limit);
  // Up to and including the first line feed, at most `cap` bytes; nothing after the line is consumed.
  // Nothing when a read fails (or times out) before any byte; the bytes so far when the peer stops.
  std::optional<std::string> read_line(std::size_t cap);
  // Sends every byte; a peer that went away (or a time-out) ends it quietly.
  void send_all(std::string_view bytes);

 private:
  int fd_ = -1;
};

enum class ListenFault { port_taken, not_non_blocking };

class LoopbackListener {
 public:
  LoopbackListener() = default;
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { close(); }

  // Listens on 127.0.0.1:`port`. A port another program listens on is refused; one whose last
  // connections still linger is taken again.
  static std::variant<LoopbackListener, ListenFault> bind(std::uint16_t port);

  struct NoConnection {};  // none came within the wait
  struct Broken {};        // the listener cannot accept any more
  // Waits up to `wait` for the next connection.
  std::variant<LoopbackConnection, NoConnection, Broken> accept(std::chrono::milliseconds wait) const;

  bool open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  void close();

 private:
  explicit LoopbackListener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tessaryn::platform
