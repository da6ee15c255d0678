#pragma once
// A fixed set of worker threads for the sheet's parsing, formatting and compression. Work is
// handed in as tasks whose results come back as futures, so that the caller consumes them in
// the order it handed them in: the file's order, whatever thread finished first.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/message.h"

namespace lumbrel::io {

/// The number of threads a command uses when it is not told: one per core the machine has.
int DefaultThreadCount();

/// Told once when the system refuses a thread, with what the work goes on with.
using ThreadNote = std::function<void(const base::Message& note)>;

class ThreadPool {
 public:
  /// Up to `threads` workers, started as tasks come in and none is idle (a small sheet starts
  /// few); with 1 or fewer there are none and Submit runs each task at once on the calling
  /// thread (the single-threaded path). When the system refuses a worker (a process limit), the
  /// pool goes on with those it has, and with none on the calling thread; `note` (may be empty)
  /// hears of it once.
  explicit ThreadPool(int threads, ThreadNote note = {});
  ~ThreadPool();  // waits for the tasks handed in
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  /// The threads that run tasks (1 when the caller's own).
  int size() const { return max_threads_ <= 1 ? 1 : max_threads_; }

  /// Runs `task` on a worker; an exception it throws comes out of the future's get().
  template <typename Task>
  std::future<std::invoke_result_t<Task>> Submit(Task task) {
    using Result = std::invoke_result_t<Task>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    std::future<Result> result = packaged->get_future();
    if (max_threads_ <= 1 || !Push([packaged] { (*packaged)(); })) (*packaged)();
    return result;
  }

 private:
  /// Hands `job` to the workers; false when there is none to take it (the system refused the
  /// first), so that the caller runs it itself.
  bool Push(std::function<void()> job);
  void Work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  int max_threads_;
  ThreadNote note_;
  bool refused_ = false;  // the system refused a worker: no more are asked for
  int idle_ = 0;  // workers waiting for a task
  std::vector<std::thread> workers_;
};

}  // namespace lumbrel::io
