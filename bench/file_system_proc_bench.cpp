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

// The cast comes before the shift, so the product 256 * 1,048,576 = 268,435,456 is computed in
// std::size_t.
constexpr std::size_t FILE_SIZE = std::size_t (256) << 20;

// The vector is filled on the first call and never changed afterwards, so the pointer that
// bytes_view takes from it stays valid between calls.
const std::vector<unsigned char> &file_bytes () {
  static const std::vector<unsigned char> sBytes = [] () {
    std::vector<unsigned char> ret (FILE_SIZE);
    // 131 * 4096 is a multiple of 256, so the first term alone would repeat in each 4096-byte
    // block. The shift adds one per block: byte 0 is 0, byte 4096 is 1.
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
    std::string folder = (std::filesystem::temp_directory_path () / "kovo-fs-bench-XXXXXX").string ();
    // mkdtemp writes the final name over the X characters in place, so mFolder is set only after
    // it succeeds.
    if (::mkdtemp (folder.data ()) != nullptr)
      mFolder = folder;
  }
  ~BenchFolder () {
    // With an error_code, a failed removal is ignored and does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all (mFolder, error);
  }
  // A copy would name the same folder, and the first destructor to run would delete it under the
  // other.
  BenchFolder (const BenchFolder &) = delete;
  BenchFolder &operator= (const BenchFolder &) = delete;

  std::string file () const { return (mFolder / "data.bin").string (); }

 private:
  std::filesystem::path mFolder;
};

Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> bytes_view () {
  const auto *const bytes = reinterpret_cast<const unsigned char (*)[]> (file_bytes ().data ());
  return Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, bytes, Kovo::LENGTH (file_bytes ().size ()));
}

void posix_write (const std::string &path, const std::vector<unsigned char> &data) {
  const int descriptor = ::open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    std::abort ();
  std::size_t written = 0;
  // write may accept fewer bytes than asked, so each round resumes at the offset reached. Zero or
  // an error aborts the program.
  while (written < data.size ()) {
    const ssize_t step = ::write (descriptor, data.data () + written, data.size () - written);
    if (step <= 0)
      std::abort ();
    written += std::size_t (step);
  }
  ::close (descriptor);
}

std::vector<unsigned char> posix_read (const std::string &path) {
  const int descriptor = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (descriptor < 0 || ::fstat (descriptor, &status) != 0)
    std::abort ();
  // The vector zero-fills its bytes before read overwrites them, and that pass is part of the
  // measured time.
  std::vector<unsigned char> ret (std::size_t (status.st_size));
  std::size_t done = 0;
  // A return of 0 here means the file ended before the size that fstat gave, which aborts. An
  // empty file skips the loop.
  while (done < ret.size ()) {
    const ssize_t step = ::read (descriptor, ret.data () + done, ret.size () - done);
    if (step <= 0)
      std::abort ();
    done += std::size_t (step);
  }
  ::close (descriptor);
  return ret;
}

void BM_KovoSaveFile (benchmark::State &state) {
  const BenchFolder folder;
  const Kovo::String<char> file (folder.file ().c_str ());
  // The path and the view are made before the loop, so only save_file is timed.
  const auto bytes = bytes_view ();
  for (auto _ : state)
    Kovo::FileSystemProc::save_file (file, bytes);
  state.SetBytesProcessed (state.iterations () * std::int64_t (FILE_SIZE));
}
BENCHMARK (BM_KovoSaveFile)->Unit (benchmark::kMillisecond);

void BM_PosixSaveFile (benchmark::State &state) {
  const BenchFolder folder;
  const std::string file = folder.file ();
  for (auto _ : state)
    posix_write (file, file_bytes ());
  state.SetBytesProcessed (state.iterations () * std::int64_t (FILE_SIZE));
}
BENCHMARK (BM_PosixSaveFile)->Unit (benchmark::kMillisecond);

void BM_KovoLoadFile (benchmark::State &state) {
  const BenchFolder folder;
  // The input comes from posix_write, so this load does not depend on save_file.
  posix_write (folder.file (), file_bytes ());
  const Kovo::String<char> file (folder.file ().c_str ());
  for (auto _ : state) {
    const auto loaded = Kovo::FileSystemProc::load_file (file);
    benchmark::DoNotOptimize (loaded.size ());
    benchmark::DoNotOptimize (&loaded.self ()[0]);
  }
  state.SetBytesProcessed (state.iterations () * std::int64_t (FILE_SIZE));
}
BENCHMARK (BM_KovoLoadFile)->Unit (benchmark::kMillisecond);

void BM_PosixLoadFile (benchmark::State &state) {
  const BenchFolder folder;
  posix_write (folder.file (), file_bytes ());
  for (auto _ : state) {
    const auto loaded = posix_read (folder.file ());
    // The vector is destroyed at the end of each iteration, so releasing it is timed too.
    benchmark::DoNotOptimize (loaded.data ());
  }
  state.SetBytesProcessed (state.iterations () * std::int64_t (FILE_SIZE));
}
BENCHMARK (BM_PosixLoadFile)->Unit (benchmark::kMillisecond);

}  // namespace
