#pragma once
// Runs one job on a fresh thread with a stack of the given size and waits for it.
#include <cstddef>
#include <functional>

namespace tessaryn::platform {

// False when the thread could not be created; the job's own outcome travels through its captures.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace tessaryn::platform
