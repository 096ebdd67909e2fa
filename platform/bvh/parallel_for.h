#pragma once
// parallel_for: runs job (i) for every i in [0, count) on the calling thread
// and up to max_threads - 1 more std::threads, which take the indices from a
// shared counter; every thread is joined before it returns. A thread that the
// system refuses to start leaves its share to the others; the first exception
// a job throws stops the handing out of indices and is thrown again here.

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/bvh/bvh_tree.h"

namespace acc {

template <class JOB>
inline void parallel_for (const LENGTH &count, const LENGTH &max_threads, const JOB &job) {
  std::atomic<LENGTH> next {0};
  std::atomic<bool> stop {false};
  std::mutex guard;
  std::exception_ptr failure;
  const auto work = [&] () {
    while (!stop.load (std::memory_order_relaxed)) {
      const LENGTH i = next.fetch_add (1, std::memory_order_relaxed);
      if (i >= count)
        return;
      try {
        job (i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock (guard);
        if (!failure)
          failure = std::current_exception ();
        stop.store (true, std::memory_order_relaxed);
      }
    }
  };
  const LENGTH threads = max_threads < count ? max_threads : count;
  std::vector<std::thread> helpers;
  if (threads > 1) {
    try {
      helpers.reserve (std::size_t (threads - 1));
      for (LENGTH i = 1; i < threads; i++)
        helpers.emplace_back (work);
    } catch (const std::exception &) {
      // Fewer threads: the ones running and this one do all of the work.
    }
  }
  work ();
  for (auto &helper : helpers)
    helper.join ();
  if (failure)
    std::rethrow_exception (failure);
}

}  // namespace acc
