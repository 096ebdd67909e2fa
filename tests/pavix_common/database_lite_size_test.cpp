// What a record store's file can hold: a count is held when its records,
// overflow-checked, take no more bytes than the file has, whatever the
// header says.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "pavix_common/database_lite.h"
#include "tests/support/files.h"

namespace {

using Kovo::LENGTH;

struct Record {
  std::int64_t mKey;
  double mValue[3];
};

using Store = Pavix::DatabaseLite<Record>;

class DatabaseLiteSizeTest : public kovo_test::TempFolderTest {};

TEST_F (DatabaseLiteSizeTest, CountsAreHeldUpToTheFileSize) {
  {
    Store created (file ("store.bin"));
    created.link (false, true);
  }
  // The header region and one chunk: 2 MiB, room for 65536 records of 32 bytes.
  std::filesystem::resize_file (path ("store.bin"), 2 * Store::CHUNK_SIZE::compile ());
  Store store (file ("store.bin"));
  store.link (true, false);
  EXPECT_TRUE (store.holds (0));
  EXPECT_TRUE (store.holds (65536));
  EXPECT_FALSE (store.holds (65537));
  EXPECT_FALSE (store.holds (LENGTH (1) << 40));
  // 2^59 records of 32 bytes leave 64 bits: refused, not wrapped to 0.
  EXPECT_FALSE (store.holds (LENGTH (1) << 59));
  EXPECT_FALSE (store.holds (std::numeric_limits<LENGTH>::max ()));
  EXPECT_FALSE (store.holds (-1));
}

}  // namespace
