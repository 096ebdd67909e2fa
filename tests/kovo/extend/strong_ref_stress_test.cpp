// Threads that copy, view and upgrade one handle while another thread takes it
// away. Bounded by a round count and a time cap; meant to run clean under
// ThreadSanitizer as well as in the plain and address-sanitizer builds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/extend/weak_ref.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Kovo::StrongRef;
using Kovo::TYPE_TAG;
using Kovo::WeakRef;

constexpr LENGTH MAGIC = 0x5eed;

struct Process : Kovo::Interface {
  virtual LENGTH magic () const = 0;
};

// Counts its lives, and marks its end before it takes it, slowly, so that
// another thread has time to run into the end.
struct Implement : Process {
  static inline std::atomic<LENGTH> sBuilt {0};
  static inline std::atomic<LENGTH> sEnded {0};

  Implement () { sBuilt++; }
  ~Implement () override {
    mDying.store (true);
    for (int i = 0; i < 200; i++)
      mSpin.fetch_add (1);
    mMagic = 0;
    sEnded++;
  }

  LENGTH magic () const override { return mMagic; }

  LENGTH mMagic = MAGIC;
  std::atomic<bool> mDying {false};
  std::atomic<LENGTH> mSpin {0};
};

// Rounds stop early once the cap is reached, so a slow build stays quick.
class Deadline {
 public:
  explicit Deadline (double seconds)
      : mEnd (std::chrono::steady_clock::now () + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                      std::chrono::duration<double> (seconds))) {}
  bool passed () const { return std::chrono::steady_clock::now () > mEnd; }

 private:
  std::chrono::steady_clock::time_point mEnd;
};

void wait_for (const std::atomic<int> &flag, int value) {
  while (flag.load () < value)
    std::this_thread::yield ();
}

// Readers share and upcast one handle while a writer keeps replacing the object
// behind it and at last moves it out: every copy a reader got holds a living
// object, each object ends exactly once, in whichever thread drops its last
// copy, and nothing is left allocated. Assignment keeps the handle's reader
// counter, so it is as safe against readers as a move from the handle.
TEST (StrongRefStress, ShareAndUpcastWhileAnotherThreadReplacesAndDrops) {
  constexpr int READER_COUNT = 4;
  constexpr int REPLACEMENT_COUNT = 40;
  const LENGTH blocks = kovo_test::heap_live_blocks ();
  Implement::sBuilt = 0;
  Implement::sEnded = 0;
  std::atomic<LENGTH> copies {0};
  std::atomic<LENGTH> broken {0};
  std::atomic<LENGTH> replaced {0};
  const Deadline deadline (1.0);
  int rounds = 0;
  for (; rounds < 200 && !deadline.passed (); rounds++) {
    auto shared = StrongRef<Implement>::make ();
    std::atomic<int> ready {0};
    std::atomic<bool> done {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < READER_COUNT; t++)
      threads.emplace_back ([&] () {
        ready++;
        wait_for (ready, READER_COUNT + 1);
        while (true) {
          const bool last = done.load ();
          auto copy = shared.share ();
          auto base = shared.upcast (TYPE_TAG<Process>);
          if (copy.exist ()) {
            copies++;
            if (copy.to ().magic () != MAGIC || copy.to ().mDying.load ())
              broken++;
          }
          if (base.exist () && base.to ().magic () != MAGIC)
            broken++;
          if (last && !copy.exist () && !base.exist ())
            break;
          // Readers that never pause can keep a writer waiting for as long as they come.
          std::this_thread::yield ();
        }
      });
    threads.emplace_back ([&] () {
      ready++;
      wait_for (ready, READER_COUNT + 1);
      for (int i = 0; i < REPLACEMENT_COUNT && !deadline.passed (); i++) {
        shared = StrongRef<Implement>::make ();
        replaced++;
      }
      StrongRef<Implement> taken (std::move (shared));
      done.store (true);
    });
    for (auto &t : threads)
      t.join ();
    EXPECT_FALSE (shared.exist ());
    EXPECT_EQ (shared.counter ().fetch (), 0);
  }
  EXPECT_EQ (broken.load (), 0);
  EXPECT_EQ (Implement::sBuilt.load (), rounds + replaced.load ());
  EXPECT_EQ (Implement::sEnded.load (), rounds + replaced.load ());
  EXPECT_EQ (kovo_test::heap_live_blocks (), blocks);
  EXPECT_GT (copies.load (), 0);
  RecordProperty ("rounds", rounds);
  RecordProperty ("replaced", int (replaced.load ()));
}

// Upgrades race the last release: an upgrade either gets the living object,
// which it then keeps alive, or an empty reference; it never gets the object
// while that is being destroyed, and the end runs once.
TEST (StrongRefStress, UpgradeRacesTheLastRelease) {
  constexpr int UPGRADER_COUNT = 3;
  const LENGTH blocks = kovo_test::heap_live_blocks ();
  Implement::sBuilt = 0;
  Implement::sEnded = 0;
  std::atomic<LENGTH> got {0};
  std::atomic<LENGTH> missed {0};
  std::atomic<LENGTH> broken {0};
  const Deadline deadline (1.0);
  int rounds = 0;
  for (; rounds < 400 && !deadline.passed (); rounds++) {
    auto strong = StrongRef<Implement>::make ();
    auto base = strong.upcast (TYPE_TAG<Process>);
    strong = StrongRef<Implement> ();
    // Weak handles on the one view that is left, one per upgrading thread.
    std::vector<WeakRef> weaks;
    for (int t = 0; t < UPGRADER_COUNT; t++)
      weaks.push_back (base.weak_aquire ());
    std::atomic<int> ready {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < UPGRADER_COUNT; t++)
      threads.emplace_back ([&, t] () {
        ready++;
        wait_for (ready, UPGRADER_COUNT + 1);
        while (true) {
          auto up = weaks[t].strong_aquire (TYPE_TAG<Process>);
          if (!up.exist ()) {
            missed++;
            break;
          }
          got++;
          // While this thread holds a count the end cannot have begun.
          if (up.to ().magic () != MAGIC || static_cast<Implement &> (up.to ()).mDying.load ())
            broken++;
        }
      });
    threads.emplace_back ([&] () {
      ready++;
      wait_for (ready, UPGRADER_COUNT + 1);
      for (int i = 0; i < rounds % 8; i++)
        std::this_thread::yield ();
      base = StrongRef<Process> ();
    });
    for (auto &t : threads)
      t.join ();
    EXPECT_EQ (Implement::sEnded.load (), rounds + 1);
    // The weak handles keep the dead pack and its last view holder.
    EXPECT_EQ (kovo_test::heap_live_blocks (), blocks + 2);
  }
  EXPECT_EQ (broken.load (), 0);
  EXPECT_EQ (missed.load (), LENGTH (rounds) * UPGRADER_COUNT);
  EXPECT_EQ (Implement::sBuilt.load (), rounds);
  EXPECT_EQ (kovo_test::heap_live_blocks (), blocks);
  RecordProperty ("rounds", rounds);
  RecordProperty ("upgrades", int (got.load ()));
}

// Many threads take and drop views of one object through weak handles and
// copies at once; the last of them, whichever it is, frees everything.
TEST (StrongRefStress, ConcurrentViewsFreeEverythingOnce) {
  constexpr int THREAD_COUNT = 6;
  const LENGTH blocks = kovo_test::heap_live_blocks ();
  Implement::sBuilt = 0;
  Implement::sEnded = 0;
  const Deadline deadline (0.75);
  int rounds = 0;
  for (; rounds < 200 && !deadline.passed (); rounds++) {
    std::vector<StrongRef<Implement>> own;
    {
      auto first = StrongRef<Implement>::make ();
      for (int t = 0; t < THREAD_COUNT; t++)
        own.push_back (first.share ());
    }
    std::atomic<int> ready {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREAD_COUNT; t++)
      threads.emplace_back ([&, t] () {
        ready++;
        wait_for (ready, THREAD_COUNT);
        WeakRef weak = own[t].weak_aquire ();
        for (int i = 0; i < 16; i++) {
          auto base = own[t].upcast (TYPE_TAG<Process>);
          auto again = weak.strong_aquire (TYPE_TAG<Implement>);
          WeakRef other = base.weak_aquire ();
        }
        own[t] = StrongRef<Implement> ();
      });
    for (auto &t : threads)
      t.join ();
    EXPECT_EQ (Implement::sEnded.load (), rounds + 1);
  }
  EXPECT_EQ (Implement::sBuilt.load (), rounds);
  EXPECT_EQ (kovo_test::heap_live_blocks (), blocks);
}

}  // namespace
