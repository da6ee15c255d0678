#pragma once
// A zip part inflated on a thread of its own, chunk by chunk, for a reader that works on what
// came before meanwhile.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/zip_archive.h"

namespace lumbrel::io {

/// Inflates a part on a thread of its own while the caller's thread cuts and applies what came
/// before: the chunks go through a short queue, in their order, and a fault of the package (a
/// corrupt stream, a zip bomb) comes out of Next where the chunks end. Destroying it stops the
/// inflating thread, so a reader that gives up early does not inflate the rest of the part.
class InflatingThread {
 public:
  InflatingThread(ZipReader& zip, const std::string& part);
  ~InflatingThread();
  InflatingThread(const InflatingThread&) = delete;
  InflatingThread& operator=(const InflatingThread&) = delete;

  /// The next chunk into `chunk` (the buffer it held goes back to be filled again); false at
  /// the part's end. Rethrows what stopped the inflating.
  bool Next(std::string& chunk);

 private:
  // Chunks inflated ahead of the reader: a few megabytes at most.
  static constexpr size_t kAhead = 8;
  struct Stopped {};

  void Run(ZipReader& zip, const std::string& part);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  std::vector<std::string> spare_;  // buffers handed back, filled again rather than allocated
  bool stopping_ = false, done_ = false;
  bool lent_ = false;  // the caller holds a buffer of the queue's
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace lumbrel::io
