#pragma once
// PlatformFile: the one layer between the framework's file procedures and
// POSIX. Handles are file descriptors, -1 for none; paths are handed over as
// NUL-terminated text. Transfers loop until every byte has moved, because one
// call moves at most about 2 GiB on Linux and a signal may cut it short.

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"

namespace Kovo {

// A platform file handle. It compares equal to nullptr exactly when it holds
// none, so descriptor 0 is a handle like any other.
class FileHandle {
 public:
  FileHandle () = default;
  explicit FileHandle (const int &file) : mFile (file) {}

  int native () const { return mFile; }

  bool operator== (std::nullptr_t) const { return mFile < 0; }

 private:
  int mFile = -1;
};

// Which file a path names: its device and its inode.
struct FileIdentity {
  LENGTH mDevice = 0;
  LENGTH mIndex = 0;
};

class PlatformFile {
 public:
  // Bytes one call is offered; below the 0x7ffff000 that Linux moves at most.
  static constexpr LENGTH TRANSFER_SIZE = LENGTH (1) << 30;

  // The path as the platform takes it: the text up to its first NUL.
  static const char *native_path (const String<char> &path) {
    if (path.empty ())
      return "";
    return path.raw ().self ();
  }

  // An existing regular file for reading; never creates one. The open does
  // not wait (a named pipe would block it until a writer came), and anything
  // that is not a regular file fails like a missing one, with errno
  // NOT_A_FILE. Regular files ignore the non-blocking flag, so it stays.
  static FileHandle open_read (const String<char> &path) {
    return regular_only (
        retry ([&] () { return ::open (native_path (path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  }

  // For appending: created when missing, every write lands at the current end
  // of the file, also when another handle has appended meanwhile. As for
  // reading, only a regular file is taken and the open never waits.
  static FileHandle open_append (const String<char> &path) {
    return regular_only (retry ([&] () {
      return ::open (native_path (path), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }));
  }

  // A file that did not exist before this call, for writing.
  static FileHandle open_new (const String<char> &path) {
    return FileHandle (retry ([&] () { return ::open (native_path (path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
  }

  // Whether the last open failed because the name was taken.
  static bool name_taken () { return errno == EEXIST; }

  // False when the platform reports an error, such as a deferred write that
  // failed. Linux releases the descriptor even then; a retry could close another's.
  static bool close (const FileHandle &file) {
    if (file == nullptr)
      return true;
    return ::close (file.native ()) == 0;
  }

  // The file's size in bytes, VAR_NONE when it cannot be asked.
  static LENGTH size (const FileHandle &file) {
    struct stat r1x;
    if (::fstat (file.native (), &r1x) != 0)
      return VAR_NONE;
    return LENGTH (r1x.st_size);
  }

  // Reads until size bytes have come or the file ends; moved counts them.
  // False when a call failed (moved then counts the bytes before it).
  static bool read (const FileHandle &file, void *data, const LENGTH &size, LENGTH &moved) {
    moved = 0;
    while (moved < size) {
      const LENGTH r1x = _MIN_ (size - moved, TRANSFER_SIZE);
      const ssize_t r2x = retry ([&] () { return ::read (file.native (), static_cast<char *> (data) + moved, std::size_t (r1x)); });
      if (r2x < 0)
        return false;
      if (r2x == 0)
        return true;
      moved += LENGTH (r2x);
    }
    return true;
  }

  // Writes until size bytes have gone; moved counts them. False when a call
  // failed or moved nothing (moved then counts the bytes before it).
  static bool write (const FileHandle &file, const void *data, const LENGTH &size, LENGTH &moved) {
    moved = 0;
    while (moved < size) {
      const LENGTH r1x = _MIN_ (size - moved, TRANSFER_SIZE);
      const ssize_t r2x =
          retry ([&] () { return ::write (file.native (), static_cast<const char *> (data) + moved, std::size_t (r1x)); });
      if (r2x <= 0)
        return false;
      moved += LENGTH (r2x);
    }
    return true;
  }

  // Writes the file's data through to the device; false when the platform refuses.
  static bool sync (const FileHandle &file) { return ::fsync (file.native ()) == 0; }

  // Gives file the permission bits of target when target is an existing
  // regular file, so that replacing a file keeps who may read it. A link at
  // target is replaced, not its file, so the link's file lends no bits.
  static void keep_mode (const FileHandle &file, const String<char> &target) {
    struct stat r1x;
    if (::lstat (native_path (target), &r1x) != 0 || !S_ISREG (r1x.st_mode))
      return;
    ::fchmod (file.native (), r1x.st_mode & 07777);
  }

  // Whether the path names anything; folder tells whether it is a folder.
  static bool attributes (const String<char> &path, bool &folder) {
    struct stat r1x;
    if (::stat (native_path (path), &r1x) != 0)
      return false;
    folder = S_ISDIR (r1x.st_mode);
    return true;
  }

  // Whether the path names a regular file (through links); errno tells why not,
  // NOT_A_FILE for a folder, a pipe or a device.
  static bool is_regular (const String<char> &path) {
    struct stat r1x;
    if (::stat (native_path (path), &r1x) != 0)
      return false;
    if (S_ISREG (r1x.st_mode))
      return true;
    errno = Private::NOT_A_FILE;
    return false;
  }

  static bool is_folder (const String<char> &path) {
    bool r1x = false;
    return attributes (path, r1x) && r1x;
  }

  // The identity of the existing file that path names; false for a missing
  // path or a folder, which are no file to compare.
  static bool identity (const String<char> &path, FileIdentity &id) {
    struct stat r1x;
    if (::stat (native_path (path), &r1x) != 0 || S_ISDIR (r1x.st_mode) || r1x.st_nlink == 0)
      return false;
    id.mDevice = LENGTH (r1x.st_dev);
    id.mIndex = LENGTH (r1x.st_ino);
    return true;
  }

  static bool make_folder (const String<char> &path) { return ::mkdir (native_path (path), 0777) == 0; }

  // Replaces whatever to names; a link there is replaced itself.
  static bool rename (const String<char> &from, const String<char> &to) {
    return ::rename (native_path (from), native_path (to)) == 0;
  }

  // Fails when to names something already, where the file system can tell
  // without a race; on one that cannot, the caller's own test is all there is.
  static bool rename_new (const String<char> &from, const String<char> &to) {
    if (::renameat2 (AT_FDCWD, native_path (from), AT_FDCWD, native_path (to), RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EINVAL && errno != ENOSYS)
      return false;
    return rename (from, to);
  }

  static bool remove (const String<char> &path) { return ::unlink (native_path (path)) == 0; }

  // The current folder, the empty text when the platform cannot give it (a
  // folder that was removed). The buffer grows until the whole path fits.
  static String<char> current_folder () {
    for (LENGTH r1x = 1024; r1x <= MAX_PATH_TEXT; r1x *= 2) {
      String<char> ret (r1x - 1);
      if (::getcwd (ret.raw ().self (), std::size_t (r1x)) != nullptr)
        return ret;
      if (errno != ERANGE)
        break;
    }
    return String<char> ();
  }

  // The path of the running program's executable file, the empty text when
  // the platform cannot give it.
  static String<char> executable_path () {
    for (LENGTH r1x = 1024; r1x <= MAX_PATH_TEXT; r1x *= 2) {
      String<char> ret (r1x - 1);
      // The link's text comes without NUL; the room left over keeps the one the string has.
      const ssize_t r2x = ::readlink ("/proc/self/exe", ret.raw ().self (), std::size_t (r1x - 1));
      if (r2x < 0)
        break;
      if (LENGTH (r2x) < r1x - 1)
        return ret;
    }
    return String<char> ();
  }

  // A call cut short by a signal before it moved anything is made again.
  template <class CALL>
  static auto retry (CALL &&call) -> decltype (call ()) {
    while (true) {
      const auto r1x = call ();
      if (r1x >= 0 || errno != EINTR)
        return r1x;
    }
  }

  // Closes file and gives errno back as it was, so that the failure that
  // made the caller let the file go is the one reported.
  static void close_keeping_error (const FileHandle &file) {
    const int r1x = errno;
    close (file);
    errno = r1x;
  }

  // The descriptor of an open as a handle when it names a regular file; no
  // handle otherwise, with errno telling why.
  static FileHandle regular_only (const int &file) {
    if (file < 0) {
      // A pipe nobody reads, a device without its unit, a socket: none is a file.
      if (errno == ENXIO)
        errno = Private::NOT_A_FILE;
      return FileHandle ();
    }
    const FileHandle ret (file);
    struct stat r1x;
    if (::fstat (file, &r1x) != 0) {
      close_keeping_error (ret);
      return FileHandle ();
    }
    if (!S_ISREG (r1x.st_mode)) {
      close (ret);
      errno = Private::NOT_A_FILE;
      return FileHandle ();
    }
    return ret;
  }

 private:
  // The longest path text the growing reads try before they give up.
  static constexpr LENGTH MAX_PATH_TEXT = LENGTH (1) << 20;
};

// An open file owned until the scope ends, opened inside its owner so that no
// handle is ever without one; no handle fails "me != nullptr", naming path and
// the reason the open left in errno. close is given the handle when the owner
// lets it go.
template <class OPEN, class CLOSE>
inline UniqueRef<FileHandle> own_file (const String<char> &path, OPEN &&open, CLOSE &&close) {
  return UniqueRef<FileHandle> (
      [&] (FileHandle &me) {
        me = open ();
        dynamic_assert_file (PlatformFile::native_path (path), me != nullptr);
      },
      std::forward<CLOSE> (close));
}

template <class OPEN>
inline UniqueRef<FileHandle> own_file (const String<char> &path, OPEN &&open) {
  return own_file (path, std::forward<OPEN> (open), [] (FileHandle &me) { PlatformFile::close (me); });
}

// The same without a path, for a handle that belongs to none (the mapping of
// an open file): its failure names nothing.
template <class OPEN>
inline UniqueRef<FileHandle> own_file (OPEN &&open) {
  return own_file (String<char> (), std::forward<OPEN> (open));
}

}  // namespace Kovo
