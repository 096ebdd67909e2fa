#pragma once
// FileSystemProc: whole files read and written in one piece, existence and
// identity tests, folder creation, and the path texts (absolute form, last
// name, parent folder, components, the program's and the current folder).
// Either separator is read; every path built here uses '/'.

#include <atomic>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/string.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

class FileSystemProc {
 public:
  // Characters of room a path result starts with (its NUL comes on top), so
  // that ordinary paths never reallocate; longer results grow.
  using PATH_SIZE = ARGC<1023>;

  // The size limit of whole-file and stream transfers: this many bytes or more are refused.
  static constexpr LENGTH load_file_size () { return 4294967294; }

  // The whole file, exactly its bytes. Never creates a file; only a regular
  // file is read, so a named pipe fails at once like a missing file.
  static Buffer<unsigned char, ARGC<-2>> load_file (const String<char> &path) {
    const UniqueRef<FileHandle> r1x = own_file (path, [&] () { return PlatformFile::open_read (path); });
    const LENGTH r2x = PlatformFile::size (r1x.to ());
    dynamic_assert (r2x >= 0 && r2x < load_file_size ());
    Buffer<unsigned char, ARGC<-2>> ret (r2x);
    if (r2x == 0)
      return ret;
    LENGTH rax = 0;
    const bool r9x = PlatformFile::read (r1x.to (), ret.self (), r2x, rax);
    check_transfer (path, r9x, rax, r2x);
    return ret;
  }

  // The whole file as load_file reads it, for readers whose own check reports
  // the failure: false where load_file would fail, with the reason in errno,
  // and data left as it was.
  static bool try_load_file (const String<char> &path, Buffer<unsigned char, ARGC<-2>> &data) {
    const FileHandle r1x = PlatformFile::open_read (path);
    if (r1x == nullptr)
      return false;
    bool ret = false;
    try {
      ret = read_whole (r1x, data);
    } catch (...) {
      PlatformFile::close (r1x);
      throw;
    }
    PlatformFile::close_keeping_error (r1x);
    return ret;
  }

  // Replaces the file with data. The bytes go to a new file beside it, which
  // is renamed over it only when all of them are written: a save that fails
  // leaves the old file whole and no new file behind. A link at path is
  // itself replaced by the new file; the file it named stays untouched.
  static void save_file (const String<char> &path, const Buffer<unsigned char, ARGC<-4>> &data) {
    dynamic_assert (data.size () < load_file_size ());
    Private::TemporaryFile r2x;
    {
      const UniqueRef<FileHandle> r3x =
          own_file (path, [&] () { return r2x.create (path); }, [&r2x] (FileHandle &me) { r2x.close (me); });
      PlatformFile::keep_mode (r3x.to (), path);
      if (data.size () > 0) {
        LENGTH rax = 0;
        const bool r9x = PlatformFile::write (r3x.to (), data.self (), data.size (), rax);
        check_transfer (path, r9x, rax, data.size ());
      }
    }
    // A file whose close reports an error may not hold its bytes: the old one stays.
    const bool r5x = r2x.closed () && PlatformFile::rename (r2x.name (), path);
    dynamic_assert_file (PlatformFile::native_path (path), r5x);
    r2x.keep ();
  }

  // An existing regular file (through links). False for a folder, a pipe or
  // a device, with errno telling why, as for a missing file.
  static bool find_file (const String<char> &path) { return PlatformFile::is_regular (path); }

  // Both paths name one existing file (through links, "." or ".." as well).
  // The second path is asked only when the first names a file.
  static bool identical_file (const String<char> &path_a, const String<char> &path_b) {
    FileIdentity r1x;
    if (!PlatformFile::identity (path_a, r1x))
      return false;
    FileIdentity r2x;
    if (!PlatformFile::identity (path_b, r2x))
      return false;
    return r1x.mDevice == r2x.mDevice && r1x.mIndex == r2x.mIndex;
  }

  // Renames from to to unless a file of that name exists.
  static void move_file (const String<char> &from, const String<char> &to) {
    const bool r1x = find_file (to);
    dynamic_assert (!r1x);
    // No existing file to move is no error.
    PlatformFile::rename_new (from, to);
  }

  // Makes the folder and every missing folder above it. Folders that exist
  // or cannot be made are passed over: a later save into them fails instead.
  static void build_directory (const String<char> &path) {
    if (PlatformFile::is_folder (path))
      return;
    const String<char> r1x = absolute_path (path);
    const Deque<String<char>> r2x = decouple_path_name (r1x);
    dynamic_assert (r2x.length () >= 1);
    // The absolute form decides: a path joined to the current folder is rooted too.
    String<char> r3x (PATH_SIZE::compile ());
    if (starts_with_separator (r1x))
      r3x += Plain<char> ("/");
    bool r4x = true;
    for (auto &&i : r2x) {
      if (!r4x)
        r3x += Plain<char> ("/");
      r3x += i;
      r4x = false;
      PlatformFile::make_folder (r3x);
    }
  }

  // "." and ".." resolved, ending with '/' unless empty. Only a path whose
  // first component is "." or ".." is joined to the current folder; another
  // relative path stays relative. Above the root of a rooted path there is
  // nothing, so ".." there stays at the root.
  static String<char> absolute_path (const String<char> &path) {
    String<char> ret (PATH_SIZE::compile ());
    Deque<String<char>> r1x = decouple_path_name (path);
    bool r2x = starts_with_separator (path);
    if (!r2x && !r1x.empty () && is_dot_name (r1x.get (r1x.head ()))) {
      const String<char> r3x = current_path ();
      Deque<String<char>> r4x = decouple_path_name (r3x);
      r4x.appand (r1x);
      r1x = std::move (r4x);
      r2x = starts_with_separator (r3x);
    }
    if (r2x)
      ret += Plain<char> ("/");
    Deque<String<char>> r5x;
    for (auto &&i : r1x) {
      if (i.equal (Plain<char> (".")))
        continue;
      if (i.equal (Plain<char> (".."))) {
        if (!r5x.empty () && !r5x.get (r5x.tail ()).equal (Plain<char> (".."))) {
          r5x.pop ();
          continue;
        }
        if (r2x)
          continue;
      }
      r5x.add (std::move (i));
    }
    bool r6x = true;
    for (auto &&i : r5x) {
      if (!r6x)
        ret += Plain<char> ("/");
      ret += i;
      r6x = false;
    }
    if (!ret.empty () && !is_separator (ret.get (ret.length () - 1)))
      ret += Plain<char> ("/");
    return ret;
  }

  // The text after the last separator; all of it when there is none.
  static String<char> last_path_name (const String<char> &path) {
    const LENGTH r1x = last_separator (path);
    const LENGTH r2x = path.length ();
    return text_part (path, r1x + 1, r2x - r1x - 1);
  }

  // The text before the last separator; empty when there is none.
  static String<char> parent_path (const String<char> &path) {
    const LENGTH r1x = last_separator (path);
    return text_part (path, 0, _MAX_ (r1x, LENGTH (0)));
  }

  // The components in order, without separators. One leading separator is
  // passed over; an empty component inside the path (two separators in a
  // row) fails "rbx == r1x.varify_ending_item ()".
  static Deque<String<char>> decouple_path_name (const String<char> &path) {
    Deque<String<char>> ret;
    if (path.empty ())
      return ret;
    TextReader<char> r1x (path.raw ());
    r1x.attribute ().modify_space ('\\', 0);
    r1x.attribute ().modify_space ('/', 0);
    ret.add (String<char> ());
    if (starts_with_separator (path)) {
      char rax = 0;
      r1x.read (rax);
    }
    while (true) {
      r1x.read (ret.get (ret.tail ()));
      if (ret.get (ret.tail ()).empty ())
        break;
      ret.add (String<char> ());
      char rbx = 0;
      r1x.read (rbx);
      if (rbx == r1x.varify_ending_item ())
        break;
      dynamic_assert (r1x.varify_space (rbx));
    }
    ret.pop ();
    r1x.read (EOS);
    return ret;
  }

  // The folder of the running program's executable file, ending with '/',
  // found at the first call and kept for the life of the process.
  static const String<char> &module_path () {
    static const String<char> sModulePath = module_folder ();
    return sModulePath;
  }

  // The current folder, ending with '/'. The root stays "/".
  static String<char> current_path () {
    String<char> ret = PlatformFile::current_folder ();
    dynamic_assert (!ret.empty ());
    if (!is_separator (ret.get (ret.length () - 1)))
      ret += Plain<char> ("/");
    return ret;
  }

 private:
  class Private {
   public:
    // The new file of a save, beside its target in the same folder, so that
    // the rename stays on one file system. It is removed when the save ends
    // unless the save kept it.
    class TemporaryFile {
     public:
      TemporaryFile () = default;
      TemporaryFile (const TemporaryFile &) = delete;
      TemporaryFile &operator= (const TemporaryFile &) = delete;

      ~TemporaryFile () noexcept {
        if (mCreated)
          PlatformFile::remove (mName);
      }

      // A name that no file had before, taken by creating the file. Another
      // process of the same id may have left names behind: those are skipped.
      FileHandle create (const String<char> &target) {
        const String<char> r1x = parent_path (target);
        const bool r2x = last_separator (target) >= 0;
        for (LENGTH i = 0; i < CREATE_TRIES; i++) {
          static std::atomic<LENGTH> sCounter {0};
          const LENGTH r3x = sCounter.fetch_add (1, std::memory_order_relaxed);
          mName = r2x ? r1x + String<char> (Plain<char> ("/")) : String<char> ();
          mName += String<char>::make (Plain<char> (".kovo-save-"), LENGTH (::getpid ()), Plain<char> ("-"), r3x,
                                       Plain<char> (".tmp"));
          const FileHandle ret = PlatformFile::open_new (mName);
          if (ret != nullptr) {
            mCreated = true;
            return ret;
          }
          if (!PlatformFile::name_taken ())
            return ret;
        }
        return FileHandle ();
      }

      const String<char> &name () const { return mName; }

      void close (const FileHandle &file) { mClosed = PlatformFile::close (file); }

      bool closed () const { return mClosed; }

      void keep () { mCreated = false; }

     private:
      static constexpr LENGTH CREATE_TRIES = 16;

      String<char> mName;
      bool mCreated = false;
      bool mClosed = false;
    };
  };

  // Every byte of an open file, under the limit of load_file.
  static bool read_whole (const FileHandle &file, Buffer<unsigned char, ARGC<-2>> &data) {
    const LENGTH r1x = PlatformFile::size (file);
    if (r1x < 0)
      return false;
    if (r1x >= load_file_size ()) {
      errno = EFBIG;
      return false;
    }
    Buffer<unsigned char, ARGC<-2>> ret (r1x);
    LENGTH rax = 0;
    if (r1x > 0 && !PlatformFile::read (file, ret.self (), r1x, rax))
      return false;
    if (rax != r1x) {
      errno = Kovo::Private::FILE_TOO_SHORT;
      return false;
    }
    data = std::move (ret);
    return true;
  }

  // The end of a whole-file transfer: the first call failed (r3x), a later
  // call failed (r4x), or the bytes that moved are fewer than asked for.
  // Each failure names the file and the platform's reason.
  static void check_transfer (const String<char> &path, const bool &done, const LENGTH &rax, const LENGTH &r8x) {
    const char *const r1x = PlatformFile::native_path (path);
    const bool r3x = done || rax > 0;
    dynamic_assert_file (r1x, r3x);
    const bool r4x = done;
    dynamic_assert_file (r1x, r4x);
    // Only a read ends short without an error: the file shrank while it was read.
    if (LENGTH (rax) != r8x)
      errno = Kovo::Private::FILE_TOO_SHORT;
    dynamic_assert_file (r1x, LENGTH (rax) == r8x);
  }

  static bool is_separator (const char &item) { return item == '\\' || item == '/'; }

  static bool starts_with_separator (const String<char> &path) { return !path.empty () && is_separator (path.get (0)); }

  static bool is_dot_name (const String<char> &name) {
    return name.equal (Plain<char> (".")) || name.equal (Plain<char> (".."));
  }

  // The position of the last separator, VAR_NONE when there is none.
  static LENGTH last_separator (const String<char> &path) {
    if (path.empty ())
      return VAR_NONE;
    const LENGTH r1x = path.length ();
    const LENGTH r2x = BasicProc::mem_rchr (path.raw ().self (), r1x, '\\');
    const LENGTH r3x = BasicProc::mem_rchr (path.raw ().self (), r1x, '/');
    return _MAX_ (r2x, r3x);
  }

  // len characters of text from lb on, in a new path result.
  static String<char> text_part (const String<char> &text, const LENGTH &lb, const LENGTH &len) {
    String<char> ret (_MAX_ (len, PATH_SIZE::compile ()));
    if (len > 0)
      BasicProc::mem_copy (ret.raw ().self (), Kovo::Private::array_tail (text.raw ().self (), lb), len);
    return ret;
  }

  static String<char> module_folder () {
    const String<char> r1x = PlatformFile::executable_path ();
    dynamic_assert (!r1x.empty ());
    String<char> ret = parent_path (r1x);
    ret += Plain<char> ("/");
    return ret;
  }
};

}  // namespace Kovo
