// FileSystemProc's whole-file save and load against the bare POSIX calls a
// user would otherwise write, on the same 256 MB in the same folder. Neither
// side syncs to the device: both measure the way into the page cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kovo/runtime/file_system_proc.h"

namespace {

constexpr std::size_t kFileSize = std::size_t (256) << 20;

const std::vector<unsigned char> &file_bytes () {
  static const std::vector<unsigned char> sBytes = [] () {
    std::vector<unsigned char> ret (kFileSize);
    for (std::size_t i = 0; i < ret.size (); i++)
      ret[i] = static_cast<unsigned char> (i * 131 + (i >> 12));
    return ret;
  }();
  return sBytes;
}

// A folder of its own for one benchmark, removed with its files afterwards.
class BenchFolder {
 public:
  BenchFolder () {
    std::string r1x = (std::filesystem::temp_directory_path () / "kovo-fs-bench-XXXXXX").string ();
    if (::mkdtemp (r1x.data ()) != nullptr)
      mFolder = r1x;
  }
  ~BenchFolder () {
    std::error_code r1x;
    std::filesystem::remove_all (mFolder, r1x);
  }
  BenchFolder (const BenchFolder &) = delete;
  BenchFolder &operator= (const BenchFolder &) = delete;

  std::string file () const { return (mFolder / "data.bin").string (); }

 private:
  std::filesystem::path mFolder;
};

Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> bytes_view () {
  const auto *const r1x = reinterpret_cast<const unsigned char (*)[]> (file_bytes ().data ());
  return Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, r1x, Kovo::LENGTH (file_bytes ().size ()));
}

void posix_write (const std::string &path, const std::vector<unsigned char> &data) {
  const int r1x = ::open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (r1x < 0)
    std::abort ();
  std::size_t r2x = 0;
  while (r2x < data.size ()) {
    const ssize_t r3x = ::write (r1x, data.data () + r2x, data.size () - r2x);
    if (r3x <= 0)
      std::abort ();
    r2x += std::size_t (r3x);
  }
  ::close (r1x);
}

std::vector<unsigned char> posix_read (const std::string &path) {
  const int r1x = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
  struct stat r2x;
  if (r1x < 0 || ::fstat (r1x, &r2x) != 0)
    std::abort ();
  std::vector<unsigned char> ret (std::size_t (r2x.st_size));
  std::size_t r3x = 0;
  while (r3x < ret.size ()) {
    const ssize_t r4x = ::read (r1x, ret.data () + r3x, ret.size () - r3x);
    if (r4x <= 0)
      std::abort ();
    r3x += std::size_t (r4x);
  }
  ::close (r1x);
  return ret;
}

void BM_KovoSaveFile (benchmark::State &state) {
  const BenchFolder r1x;
  const Kovo::String<char> r2x (r1x.file ().c_str ());
  const auto r3x = bytes_view ();
  for (auto _ : state)
    Kovo::FileSystemProc::save_file (r2x, r3x);
  state.SetBytesProcessed (state.iterations () * std::int64_t (kFileSize));
}
BENCHMARK (BM_KovoSaveFile)->Unit (benchmark::kMillisecond);

void BM_PosixSaveFile (benchmark::State &state) {
  const BenchFolder r1x;
  const std::string r2x = r1x.file ();
  for (auto _ : state)
    posix_write (r2x, file_bytes ());
  state.SetBytesProcessed (state.iterations () * std::int64_t (kFileSize));
}
BENCHMARK (BM_PosixSaveFile)->Unit (benchmark::kMillisecond);

void BM_KovoLoadFile (benchmark::State &state) {
  const BenchFolder r1x;
  posix_write (r1x.file (), file_bytes ());
  const Kovo::String<char> r2x (r1x.file ().c_str ());
  for (auto _ : state) {
    const auto r3x = Kovo::FileSystemProc::load_file (r2x);
    benchmark::DoNotOptimize (r3x.size ());
    benchmark::DoNotOptimize (&r3x.self ()[0]);
  }
  state.SetBytesProcessed (state.iterations () * std::int64_t (kFileSize));
}
BENCHMARK (BM_KovoLoadFile)->Unit (benchmark::kMillisecond);

void BM_PosixLoadFile (benchmark::State &state) {
  const BenchFolder r1x;
  posix_write (r1x.file (), file_bytes ());
  for (auto _ : state) {
    const auto r2x = posix_read (r1x.file ());
    benchmark::DoNotOptimize (r2x.data ());
  }
  state.SetBytesProcessed (state.iterations () * std::int64_t (kFileSize));
}
BENCHMARK (BM_PosixLoadFile)->Unit (benchmark::kMillisecond);

}  // namespace
