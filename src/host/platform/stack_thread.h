#pragma once
// Threads: one job on a fresh thread with a stack of its own size, and the names threads show in the
// system's tools.
#include <cstddef>
#include <functional>

namespace tessaryn::platform {

// False when the thread could not be created; the job's own outcome travels through its captures.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

// Names the calling thread (at most 15 characters are kept); a failure is ignored.
void name_this_thread(const char* name);

}  // namespace tessaryn::platform
