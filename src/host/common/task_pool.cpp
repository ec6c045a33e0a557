#include "common/task_pool.h"

namespace tessaryn::common {

void TaskPool::shut_down() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  // The dropped jobs go outside the lock: what they hold may take locks of its own when destroyed.
  dropped.clear();
  for (auto& t : threads) t.join();
}

void TaskPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      if (threads_.empty())
        for (std::size_t i = 0; i < size_; ++i) threads_.emplace_back([this] { work(); });
      jobs_.push_back(std::move(job));
      job = nullptr;
    }
  }
  // A job refused during shut-down is destroyed here, outside the lock.
  if (job) {
    job = nullptr;
    return;
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;  // a queued job that has not started is not run any more
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace tessaryn::common
