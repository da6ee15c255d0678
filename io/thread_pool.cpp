#include "io/thread_pool.h"

#include <algorithm>

namespace lumbrel::io {

int DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

ThreadPool::ThreadPool(int threads) : max_threads_(threads) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& w : workers_) w.join();
}

void ThreadPool::Push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (static_cast<size_t>(idle_) < jobs_.size() && static_cast<int>(workers_.size()) < max_threads_) {
      ++idle_;  // a new worker waits for a task from the start
      workers_.emplace_back([this] { Work(); });
    }
  }
  ready_.notify_one();
}

void ThreadPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Tasks handed in before the end still run: their futures are waited for.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    --idle_;
    lock.unlock();
    job();
    lock.lock();
    ++idle_;
  }
}

}  // namespace lumbrel::io
