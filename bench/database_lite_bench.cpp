// The record store's sequential read of 1e7 point records against mapping the
// whole file with plain mmap and copying each chunk's records out with memcpy.
// Both sides open and map the file in every iteration and read it from the
// page cache into the same preallocated records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pavix_common/database_lite.h"

namespace {

// The size and alignment of the point-cloud record.
struct PointRecord {
  double mX;
  double mY;
  double mZ;
  std::uint32_t mColor;
  std::uint32_t mIndex;
};

constexpr std::int64_t kRecords = 10000000;
constexpr std::int64_t kChunk = 1048576;
constexpr std::int64_t kPerChunk = kChunk / std::int64_t (sizeof (PointRecord));
constexpr std::int64_t kChunks = (kRecords + kPerChunk - 1) / kPerChunk;

void put_big_endian (std::string &bytes, const std::size_t &at, const std::uint64_t &value, const int &width) {
  for (int i = 0; i < width; i++)
    bytes[at + std::size_t (i)] = char ((value >> (8 * (width - 1 - i))) & 0xFF);
}

// The store's file, written once per run and removed at its end.
class StoreFile {
 public:
  StoreFile () {
    std::string r1x = (std::filesystem::temp_directory_path () / "pavix-db-bench-XXXXXX").string ();
    if (::mkdtemp (r1x.data ()) == nullptr)
      std::abort ();
    mFolder = r1x;
    std::string r2x (std::size_t (kChunk), '\0');
    r2x.replace (4, 12, "DatabaseLite");
    put_big_endian (r2x, 18, 0X03020100, 4);
    const std::int64_t r3x[] = {std::int64_t (sizeof (PointRecord)), std::int64_t (alignof (PointRecord)), kRecords,
                                kPerChunk, kChunk, kChunks};
    for (std::size_t i = 0; i < 6; i++)
      put_big_endian (r2x, 24 + 10 * i, std::uint64_t (r3x[i]), 8);
    std::ofstream r4x (path (), std::ios::binary | std::ios::trunc);
    r4x.write (r2x.data (), std::streamsize (r2x.size ()));
    std::vector<PointRecord> r5x (static_cast<std::size_t> (kPerChunk));
    for (std::int64_t c = 0; c < kChunks; c++) {
      for (std::int64_t k = 0; k < kPerChunk; k++) {
        const std::int64_t i = c * kPerChunk + k;
        r5x[std::size_t (k)] = PointRecord {double (i), double (-i), 0.5 * double (i), std::uint32_t (i * 31), std::uint32_t (i)};
      }
      r4x.write (reinterpret_cast<const char *> (r5x.data ()), std::streamsize (kChunk));
    }
  }

  ~StoreFile () {
    std::error_code r1x;
    std::filesystem::remove_all (mFolder, r1x);
  }

  std::string path () const { return (mFolder / "final.bin").string (); }

 private:
  std::filesystem::path mFolder;
};

const StoreFile &store_file () {
  static const StoreFile sFile;
  return sFile;
}

std::vector<PointRecord> &records () {
  static std::vector<PointRecord> sRecords (static_cast<std::size_t> (kRecords));
  return sRecords;
}

void finish (benchmark::State &state) {
  benchmark::DoNotOptimize (records ().data ());
  benchmark::ClobberMemory ();
  state.SetItemsProcessed (state.iterations () * kRecords);
  state.SetBytesProcessed (state.iterations () * kRecords * std::int64_t (sizeof (PointRecord)));
}

// Every record in one call: a whole chunk's records per copy.
void BM_KovoDatabaseLiteRead (benchmark::State &state) {
  const Kovo::String<char> r1x (store_file ().path ().c_str ());
  auto &r2x = records ();
  for (auto _ : state) {
    Pavix::DatabaseLite<PointRecord> r3x (r1x);
    r3x.link (true, false);
    r3x.read (0, Kovo::Buffer<PointRecord, Kovo::ARGC<-5>> (
                     Kovo::ARGVP0, reinterpret_cast<PointRecord (*)[]> (r2x.data ()), r3x.length ()));
  }
  finish (state);
}
BENCHMARK (BM_KovoDatabaseLiteRead)->Unit (benchmark::kMillisecond);

// One get per record: a lock, a cache lookup and a copy each.
void BM_KovoDatabaseLiteGet (benchmark::State &state) {
  const Kovo::String<char> r1x (store_file ().path ().c_str ());
  auto &r2x = records ();
  for (auto _ : state) {
    Pavix::DatabaseLite<PointRecord> r3x (r1x);
    r3x.link (true, false);
    const std::int64_t r4x = r3x.length ();
    for (std::int64_t i = 0; i < r4x; i++)
      r2x[std::size_t (i)] = r3x.get (i);
  }
  finish (state);
}
BENCHMARK (BM_KovoDatabaseLiteGet)->Unit (benchmark::kMillisecond);

// The plain way: the whole file mapped at once, each chunk's records copied out.
void BM_MmapMemcpyRead (benchmark::State &state) {
  const std::string r1x = store_file ().path ();
  auto &r2x = records ();
  for (auto _ : state) {
    const int r3x = ::open (r1x.c_str (), O_RDONLY | O_CLOEXEC);
    struct stat r4x;
    if (r3x < 0 || ::fstat (r3x, &r4x) != 0)
      std::abort ();
    void *const r5x = ::mmap (nullptr, std::size_t (r4x.st_size), PROT_READ, MAP_SHARED, r3x, 0);
    if (r5x == MAP_FAILED)
      std::abort ();
    const unsigned char *const r6x = static_cast<const unsigned char *> (r5x);
    std::int64_t r7x = 0;
    std::memcpy (&r7x, r6x + 44, sizeof (r7x));
    r7x = std::int64_t (__builtin_bswap64 (std::uint64_t (r7x)));
    for (std::int64_t i = 0; i < r7x; i += kPerChunk) {
      const std::int64_t r8x = r7x - i < kPerChunk ? r7x - i : kPerChunk;
      std::memcpy (&r2x[std::size_t (i)], r6x + kChunk + i / kPerChunk * kChunk, std::size_t (r8x) * sizeof (PointRecord));
    }
    ::munmap (r5x, std::size_t (r4x.st_size));
    ::close (r3x);
  }
  finish (state);
}
BENCHMARK (BM_MmapMemcpyRead)->Unit (benchmark::kMillisecond);

}  // namespace
