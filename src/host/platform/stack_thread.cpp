/*
 * Runs one job to its end on a new pthread with a chosen stack size, and names threads.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

namespace tessaryn::platform {

namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  pthread_t thread;
  // The job is passed by address, not copied; the join below keeps the caller's object in scope
  // until the thread ends.
  ok = ok && pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  return pthread_join(thread, nullptr) == 0;
}

void name_this_thread(const char* name) { (void)pthread_setname_np(pthread_self(), name); }

}  // namespace tessaryn::platform
