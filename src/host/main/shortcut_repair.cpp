#include "main/shortcut_repair.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tessaryn::main {

void repair_shortcut_icons() {
  // The entries themselves are written by the shortcut module; nothing to repair until it exists.
}

bool start_shortcut_repair_thread() {
  try {
    std::thread([] {
      pthread_setname_np(pthread_self(), "tessaryn-icons");
      repair_shortcut_icons();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tessaryn::main
