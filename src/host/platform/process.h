#pragma once
// Starting other programs: always with an argument vector (never through a shell), standard input from
// /dev/null, and nothing of the program's own descriptors passed on.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessaryn::platform {

struct ProcessStart {
  std::string program;                 // a path, or a name looked up on PATH when `search_path` is set
  std::vector<std::string> arguments;  // after the program's own name
  bool search_path = false;
  bool own_session = false;            // in a session of its own, so that it outlives the program
};

// Starts the program and returns at once, without waiting for it to end; it is reaped in the background so
// that it leaves nothing behind. True once it runs: a program that is missing or cannot be executed is a
// failure here (the start reports a failed exec), not a child that ends at once.
bool start_process(const ProcessStart& start);

// Runs the program to its end and answers what it wrote to its standard output (at most `cap` bytes are
// kept); nothing when it could not start or did not end with status 0. Its standard error is discarded.
std::optional<std::string> run_process_output(const ProcessStart& start, std::size_t cap);

}  // namespace tessaryn::platform
