#pragma once
// A fixed set of worker threads running queued jobs; started on first use, stopped and joined on shut-down
// or destruction.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaryn::common {

class TaskPool {
 public:
  explicit TaskPool(std::size_t workers) : size_(workers == 0 ? 1 : workers) {}
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool() { shut_down(); }

  // Queues the job; once the pool is shutting down, the job is dropped at once without running.
  void post(std::function<void()> job);

  // Takes no more jobs, drops the queued ones that have not started and waits for the running ones to end.
  // Safe to call more than once, from any thread but a worker of this pool.
  void shut_down();

 private:
  void work();
  std::size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace tessaryn::common
