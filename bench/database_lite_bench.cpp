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

constexpr std::int64_t RECORD_COUNT = 10000000;
constexpr std::int64_t CHUNK_BYTES = 1048576;
constexpr std::int64_t RECORDS_PER_CHUNK = CHUNK_BYTES / std::int64_t (sizeof (PointRecord));
constexpr std::int64_t CHUNK_COUNT = (RECORD_COUNT + RECORDS_PER_CHUNK - 1) / RECORDS_PER_CHUNK;

void put_big_endian (std::string &bytes, const std::size_t &at, const std::uint64_t &value, const int &width) {
  for (int i = 0; i < width; i++)
    bytes[at + std::size_t (i)] = char ((value >> (8 * (width - 1 - i))) & 0xFF);
}

// The store's file, written once per run and removed at its end.
class StoreFile {
 public:
  StoreFile () {
    std::string folder = (std::filesystem::temp_directory_path () / "pavix-db-bench-XXXXXX").string ();
    if (::mkdtemp (folder.data ()) == nullptr)
      std::abort ();
    mFolder = folder;
    std::string header (std::size_t (CHUNK_BYTES), '\0');
    header.replace (4, 12, "DatabaseLite");
    put_big_endian (header, 18, 0X03020100, 4);
    const std::int64_t fields[] = {std::int64_t (sizeof (PointRecord)), std::int64_t (alignof (PointRecord)),
                                   RECORD_COUNT, RECORDS_PER_CHUNK, CHUNK_BYTES, CHUNK_COUNT};
    for (std::size_t i = 0; i < 6; i++)
      put_big_endian (header, 24 + 10 * i, std::uint64_t (fields[i]), 8);
    std::ofstream file (path (), std::ios::binary | std::ios::trunc);
    file.write (header.data (), std::streamsize (header.size ()));
    std::vector<PointRecord> chunk (static_cast<std::size_t> (RECORDS_PER_CHUNK));
    for (std::int64_t c = 0; c < CHUNK_COUNT; c++) {
      for (std::int64_t k = 0; k < RECORDS_PER_CHUNK; k++) {
        const std::int64_t i = c * RECORDS_PER_CHUNK + k;
        chunk[std::size_t (k)] =
            PointRecord {double (i), double (-i), 0.5 * double (i), std::uint32_t (i * 31), std::uint32_t (i)};
      }
      file.write (reinterpret_cast<const char *> (chunk.data ()), std::streamsize (CHUNK_BYTES));
    }
  }

  ~StoreFile () {
    std::error_code error;
    std::filesystem::remove_all (mFolder, error);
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
  static std::vector<PointRecord> sRecords (static_cast<std::size_t> (RECORD_COUNT));
  return sRecords;
}

void finish (benchmark::State &state) {
  benchmark::DoNotOptimize (records ().data ());
  benchmark::ClobberMemory ();
  state.SetItemsProcessed (state.iterations () * RECORD_COUNT);
  state.SetBytesProcessed (state.iterations () * RECORD_COUNT * std::int64_t (sizeof (PointRecord)));
}

// Every record in one call: a whole chunk's records per copy.
void BM_KovoDatabaseLiteRead (benchmark::State &state) {
  const Kovo::String<char> path (store_file ().path ().c_str ());
  auto &target = records ();
  for (auto _ : state) {
    Pavix::DatabaseLite<PointRecord> store (path);
    store.link (true, false);
    store.read (0, Kovo::Buffer<PointRecord, Kovo::ARGC<-5>> (
                       Kovo::ARGVP0, reinterpret_cast<PointRecord (*)[]> (target.data ()), store.length ()));
  }
  finish (state);
}
BENCHMARK (BM_KovoDatabaseLiteRead)->Unit (benchmark::kMillisecond);

// One get per record: a lock, a cache lookup and a copy each.
void BM_KovoDatabaseLiteGet (benchmark::State &state) {
  const Kovo::String<char> path (store_file ().path ().c_str ());
  auto &target = records ();
  for (auto _ : state) {
    Pavix::DatabaseLite<PointRecord> store (path);
    store.link (true, false);
    const std::int64_t count = store.length ();
    for (std::int64_t i = 0; i < count; i++)
      target[std::size_t (i)] = store.get (i);
  }
  finish (state);
}
BENCHMARK (BM_KovoDatabaseLiteGet)->Unit (benchmark::kMillisecond);

// The plain way: the whole file mapped at once, each chunk's records copied out.
void BM_MmapMemcpyRead (benchmark::State &state) {
  const std::string path = store_file ().path ();
  auto &target = records ();
  for (auto _ : state) {
    const int descriptor = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0 || ::fstat (descriptor, &status) != 0)
      std::abort ();
    void *const mapping = ::mmap (nullptr, std::size_t (status.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED)
      std::abort ();
    const unsigned char *const bytes = static_cast<const unsigned char *> (mapping);
    std::int64_t count = 0;
    std::memcpy (&count, bytes + 44, sizeof (count));
    count = std::int64_t (__builtin_bswap64 (std::uint64_t (count)));
    for (std::int64_t i = 0; i < count; i += RECORDS_PER_CHUNK) {
      const std::int64_t records = count - i < RECORDS_PER_CHUNK ? count - i : RECORDS_PER_CHUNK;
      std::memcpy (&target[std::size_t (i)], bytes + CHUNK_BYTES + i / RECORDS_PER_CHUNK * CHUNK_BYTES,
                   std::size_t (records) * sizeof (PointRecord));
    }
    ::munmap (mapping, std::size_t (status.st_size));
    ::close (descriptor);
  }
  finish (state);
}
BENCHMARK (BM_MmapMemcpyRead)->Unit (benchmark::kMillisecond);

}  // namespace
