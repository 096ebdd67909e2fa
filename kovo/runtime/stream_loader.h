#pragma once
// StreamLoader: one open file, read in pieces from its start and appended to
// at its end. The two positions move independently; every write lands at the
// end of the file as it is then, so bytes that another handle appended
// meanwhile are kept, not overwritten.

#include "kovo/array/string.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/runtime/runtime_handle.h"

namespace Kovo {

class StreamLoader {
 public:
  class Abstract : public Interface {
   public:
    virtual void read (const Buffer<unsigned char, ARGC<-5>> &data) const = 0;
    virtual void write (const Buffer<unsigned char, ARGC<-4>> &data) const = 0;
    virtual void flush () const = 0;
  };

  struct Private {
    class Implement;
  };

  // Opens the file, creating it when it is missing.
  explicit StreamLoader (const String<char> &path);

  // Fills data from the read position; what the file does not hold becomes 0.
  void read (const Buffer<unsigned char, ARGC<-5>> &data) const { mThis.to ().read (data); }
  // Appends all of data at the end of the file.
  void write (const Buffer<unsigned char, ARGC<-4>> &data) const { mThis.to ().write (data); }
  // Asks the platform to write the file through; never fails.
  void flush () const { mThis.to ().flush (); }

  StrongRef<Abstract> mThis;
};

class StreamLoader::Private::Implement final : public StreamLoader::Abstract {
 public:
  // The write open comes first, so that it is the one that creates the file;
  // a failed read open closes the write handle again. Only a regular file is
  // taken: a named pipe or a device fails like a folder, without waiting.
  explicit Implement (const String<char> &path) : mPath (path) {
    mWriteFile = own_file (path, [&] () { return PlatformFile::open_append (path); });
    mReadFile = own_file (path, [&] () { return PlatformFile::open_read (path); });
  }

  // The transfer limit of whole files holds for every piece too.
  static constexpr LENGTH load_file_size () { return FileSystemProc::load_file_size (); }

  void read (const Buffer<unsigned char, ARGC<-5>> &data) const override {
    dynamic_assert (data.size () < load_file_size ());
    LENGTH r1x = 0;
    // A failed call keeps the bytes that came before it; the rest reads as 0.
    PlatformFile::read (mReadFile.to (), data.self (), data.size (), r1x);
    const LENGTH r2x = r1x;
    dynamic_assert (r2x >= 0 && r2x < load_file_size ());
    if (r2x < data.size ())
      BasicProc::mem_fill (Kovo::Private::array_tail (data.self (), r2x), data.size () - r2x, static_cast<unsigned char> (0));
  }

  void write (const Buffer<unsigned char, ARGC<-4>> &data) const override {
    dynamic_assert (data.size () < load_file_size ());
    LENGTH r2x = 0;
    PlatformFile::write (mWriteFile.to (), data.self (), data.size (), r2x);
    dynamic_assert_file (PlatformFile::native_path (mPath), r2x == data.size ());
  }

  void flush () const override { PlatformFile::sync (mWriteFile.to ()); }

  // The file's path, which a failed write names.
  String<char> mPath;
  // Members leave in reverse order: the write handle closes first.
  UniqueRef<FileHandle> mReadFile;
  UniqueRef<FileHandle> mWriteFile;
};

inline StreamLoader::StreamLoader (const String<char> &path)
    : mThis (runtime_make<Private::Implement, Abstract> (path)) {}

}  // namespace Kovo
