// The memory budget: sums of products that never wrap, and what the machine
// has left, held to the address-space limit when one is set.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <limits>

#include "kovo/runtime/runtime_proc.h"
#include "pavix_common/memory_budget.h"

namespace {

using Pavix::MemoryBudget;
using Kovo::LENGTH;

constexpr std::uint64_t UINT64_LARGEST = std::numeric_limits<std::uint64_t>::max ();
constexpr LENGTH LENGTH_LARGEST = std::numeric_limits<LENGTH>::max ();
constexpr std::uint64_t MIB = std::uint64_t (1) << 20;

TEST (MemoryBudget, SumsProductsAndCountsNegativeFactorsAsZero) {
  MemoryBudget budget;
  budget.add ({1024, 1024, 4}).add ({3, 8}).add ({-5, 100}).add ({});
  EXPECT_EQ (budget.bytes (), 4u * MIB + 24u + 1u);
  EXPECT_TRUE (budget.fits_in (4 * MIB + 25));
  EXPECT_FALSE (budget.fits_in (4 * MIB + 24));
}

// A product or a sum beyond 64 bits fits nowhere, not even in the largest budget.
TEST (MemoryBudget, OverflowFitsNowhere) {
  const struct {
    const char *mName;
    MemoryBudget mBudget;
  } CASES[] = {
      {"product", MemoryBudget ().add ({LENGTH (1) << 32, LENGTH (1) << 32})},
      {"product of three", MemoryBudget ().add ({65536, 65536, LENGTH (1) << 32})},
      {"sum", MemoryBudget ().add ({LENGTH_LARGEST, 2}).add ({LENGTH_LARGEST, 2}).add ({2})},
      {"overflow then small terms", MemoryBudget ().add ({LENGTH_LARGEST, LENGTH_LARGEST}).add ({1})},
  };
  for (const auto &test_case : CASES) {
    EXPECT_EQ (test_case.mBudget.bytes (), UINT64_LARGEST) << test_case.mName;
    EXPECT_FALSE (test_case.mBudget.fits_in (UINT64_LARGEST)) << test_case.mName;
  }
  // The largest sum that does not wrap still fits the largest budget.
  EXPECT_TRUE (MemoryBudget ().add ({LENGTH_LARGEST, 2}).add ({1}).fits_in (UINT64_LARGEST));
}

TEST (MemoryBudget, TheMachineGivesAtMostItsPhysicalMemory) {
  const std::uint64_t physical = Kovo::RuntimeProc::physical_memory_size ();
  ASSERT_GT (physical, 0u);
  EXPECT_LE (MemoryBudget::available (), physical);
  EXPECT_GT (Kovo::RuntimeProc::working_set_size (), 0u);
  EXPECT_GE (Kovo::RuntimeProc::address_space_size (), Kovo::RuntimeProc::working_set_size ());
  EXPECT_FALSE (MemoryBudget ().add ({LENGTH (physical), 2}).fits ());
  EXPECT_TRUE (MemoryBudget ().add ({LENGTH (MIB)}).fits ());
}

// While the soft address-space limit is 256 MiB above what the process has
// mapped, no more than that is given, whatever physical memory holds.
TEST (MemoryBudget, TheAddressSpaceLimitCapsTheBudget) {
  struct rlimit saved {};
  ASSERT_EQ (::getrlimit (RLIMIT_AS, &saved), 0);
  const std::uint64_t limit = Kovo::RuntimeProc::address_space_size () + 256 * MIB;
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < limit)
    GTEST_SKIP () << "already held below the limit this case sets";
  struct rlimit lowered = saved;
  lowered.rlim_cur = limit;
  ASSERT_EQ (::setrlimit (RLIMIT_AS, &lowered), 0);
  // Read while the limit holds, checked once it is lifted again.
  const std::uint64_t limit_read = Kovo::RuntimeProc::address_space_limit ();
  const std::uint64_t available = MemoryBudget::available ();
  const bool large_fits = MemoryBudget ().add ({LENGTH (512 * MIB)}).fits ();
  const bool small_fits = MemoryBudget ().add ({LENGTH (MIB)}).fits ();
  ASSERT_EQ (::setrlimit (RLIMIT_AS, &saved), 0);
  EXPECT_EQ (limit_read, limit);
  EXPECT_LE (available, 256 * MIB);
  EXPECT_FALSE (large_fits);
  EXPECT_TRUE (small_fits);
  if (saved.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ (Kovo::RuntimeProc::address_space_limit (), UINT64_LARGEST);
  }
}

}  // namespace
