#include "io/inflating_thread.h"

namespace lumbrel::io {

InflatingThread::InflatingThread(ZipReader& zip, const std::string& part)
    : thread_([this, &zip, part] { Run(zip, part); }) {}

InflatingThread::~InflatingThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool InflatingThread::Next(std::string& chunk) {
  std::unique_lock lock(mutex_);
  if (lent_) {
    spare_.push_back(std::move(chunk));
    lent_ = false;
  }
  changed_.wait(lock, [this] { return !ready_.empty() || done_; });
  if (ready_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    return false;
  }
  chunk = std::move(ready_.front());
  ready_.pop_front();
  lent_ = true;
  changed_.notify_all();
  return true;
}

void InflatingThread::Run(ZipReader& zip, const std::string& part) {
  std::exception_ptr failure;
  try {
    zip.Stream(part, [this](std::string_view data) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || ready_.size() < kAhead; });
      if (stopping_) throw Stopped();
      std::string chunk;
      if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
      }
      lock.unlock();
      chunk.assign(data);
      lock.lock();
      ready_.push_back(std::move(chunk));
      changed_.notify_all();
    });
  } catch (const Stopped&) {
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  done_ = true;
  changed_.notify_all();
}

}  // namespace lumbrel::io
