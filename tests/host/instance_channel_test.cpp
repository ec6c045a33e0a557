// Two processes of the same build on one data directory: the second finds the instance lock held and asks
// the holder to bring its window forward. The holder is a child process that takes the lock and listens as
// the program does once its setup step has run; it reports each request it heard through a pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app_config/app_context.h"
#include "common/clock.h"
#include "common/random.h"
#include "main/setup.h"
#include "platform/instance_channel.h"
#include "platform/instance_lock.h"
#include "vault_test_support.h"

namespace tessaryn::platform {
namespace {

namespace fs = std::filesystem;

// A byte from the child, or 0 when none came within the wait (the child is then gone or stuck).
char read_byte(int fd, int wait_ms = 30'000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) != 1) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

// The holder: takes the lock, opens the channel, says 'R'; then for every request it hears says 'S', until
// its parent closes the pipe.
[[noreturn]] void hold(const fs::path& data_dir, int to_parent, int from_parent) {
  auto lock = acquire_instance_lock(data_dir / "tessaryn.instance.lock");
  auto channel = InstanceChannel::open(data_dir);
  if (!std::holds_alternative<UniqueFd>(lock) || !channel) ::_exit(2);
  (void)!::write(to_parent, "R", 1);
  for (;;) {
    pollfd p[2] = {{channel->descriptor(), POLLIN, 0}, {from_parent, POLLIN, 0}};
    if (::poll(p, 2, 60'000) <= 0 || (p[1].revents & (POLLIN | POLLHUP)) != 0) ::_exit(0);
    if (channel->take_requests()) (void)!::write(to_parent, "S", 1);
  }
}

struct Holder {
  explicit Holder(const fs::path& data_dir) {
    int up[2];
    int down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::close(up[0]);
      ::close(down[1]);
      hold(data_dir, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child = up[0];
    to_child = down[1];
  }
  ~Holder() { end(); }
  // Ends the holder; its lock and its channel go with it.
  int end() {
    if (pid <= 0) return -1;
    ::close(to_child);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(from_child);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid = -1;
  int from_child = -1;
  int to_child = -1;
};

TEST(InstanceChannel, ASecondStartThatFindsTheLockHeldReachesTheHolder) {
  tessaryn::testing::TempDir dir;
  const auto ctx = app_config::build_app_context({}, {});
  const fs::path local = dir.path() / "share";
  const fs::path data_dir = local / ctx.identifier;
  fs::create_directories(data_dir);

  Holder holder(data_dir);
  ASSERT_EQ(read_byte(holder.from_child), 'R') << "the holder did not start";

  // The second start's own setup step finds the data directory held ...
  common::SystemRandom random;
  common::SystemClock clock;
  const auto second = main::setup_core(main::SetupInputs{ctx, local, dir.path() / "config" / "key", random, clock});
  ASSERT_EQ(second.kind, main::SetupOutcome::Kind::AlreadyRunning) << second.failure;
  // ... and asks the holder, through the data directory alone, to bring its window forward.
  EXPECT_TRUE(ask_holder_to_show_window(data_dir));
  EXPECT_EQ(read_byte(holder.from_child), 'S') << "the holder was not asked";
  // The same directory written another way reaches the same holder.
  EXPECT_TRUE(ask_holder_to_show_window(local / "." / ctx.identifier));
  EXPECT_EQ(read_byte(holder.from_child), 'S');

  // Another data directory has no holder; once the holder ends, nobody answers for this one either.
  EXPECT_FALSE(ask_holder_to_show_window(dir.path() / "elsewhere"));
  EXPECT_EQ(holder.end(), 0);
  EXPECT_FALSE(ask_holder_to_show_window(data_dir));
}

TEST(InstanceChannel, OnlyOneHolderListensForADataDirectory) {
  tessaryn::testing::TempDir dir;
  auto first = InstanceChannel::open(dir.path());
  ASSERT_TRUE(first);
  EXPECT_FALSE(InstanceChannel::open(dir.path())) << "a second channel took the same name";
  EXPECT_FALSE(first->take_requests()) << "a request that nobody sent";
  first.reset();
  EXPECT_TRUE(InstanceChannel::open(dir.path())) << "the name stayed taken after its holder closed it";
}

}  // namespace
}  // namespace tessaryn::platform
