#pragma once
// One run of a worker pool over the jobs 0 ... n - 1: start the workers,
// post every job, wait for all of them and stop, then print how long it took.
// A job's failure is thrown again here, on the calling thread, as the job
// raised it. The pool is the function's own, so on a failure its workers are
// stopped before anything the jobs use goes.
//
// The runs differ in their lines: the cover colouring announces its job
// count and times the wait alone; the cover tiles announce nothing and time
// their whole action, which began before the pool.
//
// A run may give each job a state that the workers keep from one job to the
// next (run_pool_kept): the images of a writer, which would otherwise be
// taken from the system and given back for every job.

#include <memory>
#include <mutex>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/basic/function.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/runtime/time_point.h"
#include "kovo/runtime/work_thread.h"
#include "pavix_common/consistency_proc.h"

namespace Pavix {

struct PoolLines {
  // "async processing " n (DEBUG), once the workers are started.
  bool mJobCountLine = true;
  // Where the span of "time costs : " (WARN) begins, when not once the jobs
  // are posted; the caller keeps it alive for the run.
  const Kovo::TimePoint *mSpanBegin = nullptr;
};

namespace Private {

// `posted` items on `threads` workers, announcing `announced` jobs.
template <class ITEM_JOB>
inline void run_pool_items (const __int64 &threads, const Kovo::LENGTH &announced, const Kovo::LENGTH &posted,
                            const ITEM_JOB &job, const PoolLines &lines) {
  const Kovo::WorkThread<__int64> pool;
  pool.start (threads, Kovo::Function<void (const __int64 &)> (job));
  if (lines.mJobCountLine)
    Kovo::ConsoleProc::debug ("async processing ", announced);
  pool.post_all (Kovo::Array<__int64, Kovo::ARGC<-2>>::make (0, posted));
  const Kovo::TimePoint posted_at = Kovo::TimePoint::now ();
  const Kovo::TimePoint &begin = lines.mSpanBegin != nullptr ? *lines.mSpanBegin : posted_at;
  pool.join ();
  pool.stop ();
  const Kovo::TimePoint end = Kovo::TimePoint::now ();
  Kovo::ConsoleProc::warn ("time costs : ", ConsistencyProc::time_cost_text (begin, end));
}

}  // namespace Private

template <class JOB>
inline void run_pool (const __int64 &threads, const Kovo::LENGTH &jobs, const JOB &job, const PoolLines &lines) {
  Private::run_pool_items (threads, jobs, jobs, job, lines);
}

// One STATE for each job that can run at once: a job takes one that no
// running job holds and gives it back when it ends, however it ends. No more
// jobs run at once than the pool has workers, so there is always one to take.
template <class STATE>
class WorkerStates {
 public:
  explicit WorkerStates (const Kovo::LENGTH &workers) {
    for (Kovo::LENGTH i = 0; i < workers; i++)
      mStates.push_back (std::make_unique<STATE> ());
    for (auto &state : mStates)
      mIdle.push_back (state.get ());
  }

  WorkerStates (const WorkerStates &) = delete;
  WorkerStates &operator= (const WorkerStates &) = delete;

  // The job's state for the lifetime of the lease.
  class Lease {
   public:
    explicit Lease (WorkerStates &states) : mStates (states), mState (states.take ()) {}
    Lease (const Lease &) = delete;
    Lease &operator= (const Lease &) = delete;
    ~Lease () { mStates.give (mState); }

    STATE &to () const { return *mState; }

   private:
    WorkerStates &mStates;
    STATE *mState;
  };

 private:
  STATE *take () {
    const std::lock_guard<std::mutex> lock (mMutex);
    dynamic_assert (!mIdle.empty ());
    STATE *const ret = mIdle.back ();
    mIdle.pop_back ();
    return ret;
  }

  void give (STATE *const state) {
    const std::lock_guard<std::mutex> lock (mMutex);
    mIdle.push_back (state);
  }

  std::mutex mMutex;
  std::vector<std::unique_ptr<STATE>> mStates;
  std::vector<STATE *> mIdle;
};

// run_pool with job (item, state): the states live for the run, one for each
// worker that has a job, and go once the pool has stopped.
template <class STATE, class JOB>
inline void run_pool_kept (const __int64 &threads, const Kovo::LENGTH &jobs, const JOB &job, const PoolLines &lines) {
  WorkerStates<STATE> states (Kovo::_MAX_ (Kovo::_MIN_ (Kovo::LENGTH (threads), jobs), Kovo::LENGTH (0)));
  run_pool (
      threads, jobs,
      [&] (const __int64 &item) {
        const typename WorkerStates<STATE>::Lease lease (states);
        job (item, lease.to ());
      },
      lines);
}

// The jobs of a pool over panoramas: the panoramas that get one, ascending,
// and the workers that each job may share its own work out to, which are the
// workers the pool leaves idle when it has fewer jobs than threads.
struct PanoramaJobs {
  Kovo::Array<Kovo::LENGTH, Kovo::ARGC<-2>> mPanoramas;
  __int64 mHelpers = 1;
};

// The jobs on `threads` workers of the panoramas i = 0 ... panoramas - 1 for
// which chosen (i) holds.
template <class CHOSEN>
inline PanoramaJobs panorama_jobs (const __int64 &threads, const Kovo::LENGTH &panoramas, const CHOSEN &chosen) {
  Kovo::LENGTH count = 0;
  for (Kovo::LENGTH i = 0; i < panoramas; i++)
    if (chosen (i))
      count++;
  PanoramaJobs ret {Kovo::Array<Kovo::LENGTH, Kovo::ARGC<-2>> (count),
                    threads / Kovo::_MAX_ (Kovo::_MIN_ (threads, __int64 (count)), __int64 (1))};
  Kovo::LENGTH next = 0;
  for (Kovo::LENGTH i = 0; i < panoramas; i++)
    if (chosen (i))
      ret.mPanoramas[next++] = i;
  return ret;
}

// The same run with each job split into `parts` parts, job (index, part),
// that the workers take up apart; the lines announce the jobs.
template <class PART_JOB>
inline void run_split_pool (const __int64 &threads, const Kovo::LENGTH &jobs, const Kovo::LENGTH &parts,
                            const PART_JOB &job, const PoolLines &lines) {
  Private::run_pool_items (
      threads, jobs, jobs * parts, [&] (const __int64 &item) { job (item / parts, item % parts); }, lines);
}

// Work split out of one job of a run, on `threads` workers of its own: no
// lines. A part's failure is thrown again here.
template <class JOB>
inline void run_quiet_pool (const __int64 &threads, const Kovo::LENGTH &jobs, const JOB &job) {
  const Kovo::WorkThread<__int64> pool;
  pool.start (threads, Kovo::Function<void (const __int64 &)> (job));
  pool.post_all (Kovo::Array<__int64, Kovo::ARGC<-2>>::make (0, jobs));
  pool.join ();
  pool.stop ();
}

}  // namespace Pavix
