#include "io/thread_pool.h"

#include <algorithm>
#include <system_error>

namespace lumbrel::io {

int DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

ThreadPool::ThreadPool(int threads, ThreadNote note) : max_threads_(threads), note_(std::move(note)) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& w : workers_) w.join();
}

bool ThreadPool::Push(std::function<void()> job) {
  std::string refusal;
  size_t workers = 0;
  {
    std::lock_guard lock(mutex_);
    if (!refused_ && static_cast<size_t>(idle_) <= jobs_.size() && static_cast<int>(workers_.size()) < max_threads_) {
      ++idle_;  // a new worker waits for a task from the start
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error& e) {
        // A limit on the user's processes or the memory for stacks: the work goes on with the
        // workers there are, or on the calling thread, as with --threads 1.
        --idle_;
        refused_ = true;
        refusal = e.code().message();
      }
    }
    workers = workers_.size();
    if (workers > 0) jobs_.push_back(std::move(job));
  }
  if (!refusal.empty() && note_) {
    note_({base::N_("the system refused a thread (%1$s); the work goes on on %2$s of the %3$s threads asked for"),
           {refusal, std::max<size_t>(workers, 1), max_threads_}});
  }
  if (workers == 0) return false;
  ready_.notify_one();
  return true;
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
