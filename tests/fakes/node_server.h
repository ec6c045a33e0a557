#pragma once
// Starts one of the loopback doubles in this folder (a node script) for a test: it prints one JSON line
// with its port and the file of its test CA, and ends when its standard input closes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tessaryn::fakes {

class FakeNodeServer {
 public:
  // `script` is the file name in tests/fakes; `args` follow it on the command line.
  FakeNodeServer(const std::string& script, const std::vector<std::string>& args, const std::string& what) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> all = {"node", std::string(TESSARYN_SOURCE_DIR) + "/tests/fakes/" + script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("could not start node for the " + what);
    }
    const std::string line = read_line();
    const auto ready = nlohmann::json::parse(line, nullptr, false);
    if (!ready.is_object() || !ready.contains("port") || !ready.contains("ca")) {
      stop();
      throw std::runtime_error("the " + what + " did not start: '" + line + "'");
    }
    port_ = ready["port"].get<int>();
    ca_file_ = ready["ca"].get<std::string>();
  }

  FakeNodeServer(const FakeNodeServer&) = delete;
  FakeNodeServer& operator=(const FakeNodeServer&) = delete;
  ~FakeNodeServer() { stop(); }

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void stop() {
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    stdin_ = stdout_ = -1;
    if (pid_ <= 0) return;
    // Closing its input ends it (and it removes its CA folder); a server that hangs is killed after 2 s.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(10'000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string read_line() {
    std::string line;
    char c = 0;
    pollfd p{stdout_, POLLIN, 0};
    while (poll(&p, 1, 30'000) > 0) {
      if (read(stdout_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace tessaryn::fakes
