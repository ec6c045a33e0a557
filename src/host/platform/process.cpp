#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/files.h"

extern char** environ;

namespace tessaryn::platform {
namespace {

// Waits for the child's end; the status, or nothing when it could not be waited for.
std::optional<int> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::nullopt;
  }
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  void open(int fd, const char* path, int flags) {
    if (ok_) ok_ = posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0) == 0;
  }
  void dup2(int from, int to) {
    if (ok_) ok_ = posix_spawn_file_actions_adddup2(&actions_, from, to) == 0;
  }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Starts the child; its pid, or nothing. glibc's posix_spawn reports a failed exec as its result.
std::optional<pid_t> spawn(const ProcessStart& start, SpawnActions& actions) {
  std::vector<std::string> words;
  words.reserve(start.arguments.size() + 1);
  words.push_back(start.program);
  words.insert(words.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return std::nullopt;
  // The child starts with the default signal dispositions and no blocked signals, whatever this thread has.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (start.own_session) flags |= POSIX_SPAWN_SETSID;
  bool ok = posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
            posix_spawnattr_setflags(&attributes, flags) == 0;
  pid_t pid = -1;
  if (ok) {
    const int rc = start.search_path
                       ? posix_spawnp(&pid, start.program.c_str(), actions.get(), &attributes, argv.data(), environ)
                       : posix_spawn(&pid, start.program.c_str(), actions.get(), &attributes, argv.data(), environ);
    ok = rc == 0;
  }
  posix_spawnattr_destroy(&attributes);
  if (!ok) return std::nullopt;
  return pid;
}

}  // namespace

bool start_process(const ProcessStart& start) {
  if (start.program.empty()) return false;
  SpawnActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  if (!actions.ok()) return false;
  const auto pid = spawn(start, actions);
  if (!pid) return false;
  // The child runs on its own; a small thread collects its end so that no zombie stays behind. It touches
  // nothing of the program, so it may outlive everything else.
  try {
    std::thread([child = *pid] { (void)reap(child); }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie until the program ends; it was started all the same.
  }
  return true;
}

std::optional<std::string> run_process_output(const ProcessStart& start, std::size_t cap) {
  if (start.program.empty()) return std::nullopt;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd reader(pipe_fds[0]);
  UniqueFd writer(pipe_fds[1]);
  SpawnActions actions;
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.dup2(writer.get(), STDOUT_FILENO);
  actions.open(STDERR_FILENO, "/dev/null", O_WRONLY);
  if (!actions.ok()) return std::nullopt;
  const auto pid = spawn(start, actions);
  (void)writer.close();  // the child holds the only write end now: its end is the end of the output
  if (!pid) return std::nullopt;
  std::string out;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < cap) out.append(buffer, std::min(static_cast<std::size_t>(n), cap - out.size()));
  }
  const auto status = reap(*pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return out;
}

}  // namespace tessaryn::platform
