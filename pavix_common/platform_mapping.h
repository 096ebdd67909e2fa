#pragma once
// PlatformMapping: the one layer between the record store and POSIX memory
// mapping. A mapping is a descriptor of its own on the file, with the length
// it covers; views are mapped from it one at a time. A view is checked to lie
// inside both the mapping and the file before it is mapped, because Linux maps
// bytes past the end of a file and then kills the process with SIGBUS when
// they are touched. Handles are file descriptors, -1 for none.

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/platform_file.h"

namespace Pavix {

using Kovo::FileHandle;
using Kovo::LENGTH;

// Mapped file bytes: the bytes asked for, and the page-aligned region that
// the platform mapped to reach them, which is what gets released.
struct MappedView {
  unsigned char *mAddress = nullptr;
  LENGTH mSize = 0;
  void *mBase = nullptr;
  LENGTH mBaseSize = 0;
};

class PlatformMapping {
 public:
  // An emptied regular file for reading and writing that no other store
  // holds: the lock is taken before the file is emptied, so a refused open
  // loses nothing. The open never waits, and a pipe or a device is refused
  // before anything is done to it. A failure leaves its reason in errno.
  static FileHandle open_new (const Kovo::String<char> &path) {
    const FileHandle ret = Kovo::PlatformFile::regular_only (retry ([&] () {
      return ::open (Kovo::PlatformFile::native_path (path), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }));
    if (ret == nullptr)
      return ret;
    if (!take_lock (ret, LOCK_EX) || retry ([&] () { return ::ftruncate (ret.native (), 0); }) != 0) {
      Kovo::PlatformFile::close_keeping_error (ret);
      return FileHandle ();
    }
    return ret;
  }

  // An existing regular file for reading, which other readers may share but
  // no store may write meanwhile; a missing file is not created.
  static FileHandle open_shared (const Kovo::String<char> &path) {
    const FileHandle ret = Kovo::PlatformFile::open_read (path);
    if (ret == nullptr)
      return ret;
    if (!take_lock (ret, LOCK_SH)) {
      Kovo::PlatformFile::close_keeping_error (ret);
      return FileHandle ();
    }
    return ret;
  }

  // The mapping of the first size bytes of file. A writable mapping sizes the
  // file to exactly size bytes first (new bytes read as zero); a read-only one
  // needs the file to hold them. An empty mapping cannot be made. A failure
  // leaves its reason in errno (FILE_TOO_SHORT for a file without the bytes).
  static FileHandle map_file (const FileHandle &file, const LENGTH &size, const bool &write) {
    if (size <= 0)
      return too_short ();
    if (write && retry ([&] () { return ::ftruncate (file.native (), off_t (size)); }) != 0)
      return FileHandle ();
    if (Kovo::PlatformFile::size (file) < size)
      return too_short ();
    return FileHandle (::fcntl (file.native (), F_DUPFD_CLOEXEC, 0));
  }

  // Bytes [offset, offset + size) of a mapping of mapping_size bytes; no
  // address when they do not lie inside the mapping and the file as it is now
  // (errno FILE_TOO_SHORT when the file has shrunk below them).
  static MappedView map_view (const FileHandle &mapping, const LENGTH &mapping_size, const bool &write,
                              const LENGTH &offset, const LENGTH &size) {
    MappedView ret;
    if (offset < 0 || size <= 0 || offset > mapping_size || size > mapping_size - offset)
      return ret;
    if (Kovo::PlatformFile::size (mapping) < offset + size) {
      errno = Kovo::Private::FILE_TOO_SHORT;
      return ret;
    }
    const LENGTH lead = offset % page_size ();
    const int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    void *const base =
        ::mmap (nullptr, std::size_t (size + lead), protection, MAP_SHARED, mapping.native (), off_t (offset - lead));
    if (base == MAP_FAILED)
      return ret;
    ret.mBase = base;
    ret.mBaseSize = size + lead;
    ret.mAddress = static_cast<unsigned char *> (base) + lead;
    ret.mSize = size;
    return ret;
  }

  // Starts writing the view's changed pages back, then releases it. Neither
  // call fails on a region that map_view gave, so nothing is reported.
  static void unmap_view (const MappedView &view) noexcept {
    if (view.mBase == nullptr)
      return;
    ::msync (view.mBase, std::size_t (view.mBaseSize), MS_ASYNC);
    ::munmap (view.mBase, std::size_t (view.mBaseSize));
  }

  static LENGTH page_size () {
    static const LENGTH sPageSize = LENGTH (::sysconf (_SC_PAGESIZE));
    return sPageSize;
  }

 private:
  static FileHandle too_short () {
    errno = Kovo::Private::FILE_TOO_SHORT;
    return FileHandle ();
  }

  // Advisory, and never waits: a file held the other way is refused at once.
  static bool take_lock (const FileHandle &file, const int &kind) {
    return retry ([&] () { return ::flock (file.native (), kind | LOCK_NB); }) == 0;
  }

  template <class CALL>
  static auto retry (CALL &&call) -> decltype (call ()) {
    return Kovo::PlatformFile::retry (std::forward<CALL> (call));
  }
};

}  // namespace Pavix
