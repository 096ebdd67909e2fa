#pragma once
// DatabaseLite: a file of fixed-size records of one plain type, read through
// memory-mapped views of the file. DatabaseLite<void> knows only the file, its
// mapping and a small cache of views keyed by file offset; DatabaseLite<ITEM>
// lays a big-endian header and chunks of records over it. Records are kept as
// their in-memory bytes, never converted.
//
// File layout: a header region of CHUNK_SIZE bytes (gaps of two zero bytes,
// the tag "DatabaseLite", the endian mark, then the record size, alignment and
// count, records per chunk, chunk size and chunk count), then chunk c at
// CHUNK_SIZE + c * mChunkSize. Record i is record i % mChunkItem of chunk
// i / mChunkItem; a chunk is always mapped whole.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kovo/array/list.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/runtime/mutex.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/runtime/runtime_handle.h"
#include "kovo/stream/byte_reader.h"
#include "kovo/stream/byte_writer.h"
#include "kovo/stream/manipulators.h"
#include "pavix_common/platform_mapping.h"

namespace Pavix {

template <class ITEM>
class DatabaseLite;

// The untyped store: one file, one mapping over all of it, and views of it.
template <>
class DatabaseLite<void> {
 public:
  class Abstract : public Kovo::Interface {
   public:
    virtual void create (const Kovo::String<char> &path, const LENGTH &size) = 0;
    virtual void open (const Kovo::String<char> &path) = 0;
    virtual void set_cache_size (const LENGTH &capacity) = 0;
    // The size of the file in bytes, as it was when it was created or opened.
    virtual LENGTH file_size () const = 0;
    // The mapped bytes at offset; valid until their cache entry is evicted or released.
    virtual Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> watch (const LENGTH &offset, const LENGTH &size) = 0;
    virtual void flush () = 0;
    virtual void close () = 0;
  };

  struct Private {
    class Implement;
  };

  DatabaseLite ();

  Kovo::RecursiveMutex mMutex;
  Kovo::StrongRef<Abstract> mThis;
};

class DatabaseLite<void>::Private::Implement final : public DatabaseLite<void>::Abstract {
 public:
  // The desired access of views, as the store records it.
  static constexpr std::uint32_t MAP_WRITE = 2;
  static constexpr std::uint32_t MAP_READ = 4;

  struct CACHE {
    LENGTH mOffset = 0;
    Kovo::UniqueRef<MappedView> mView;
  };

  Implement () : mFileSize (0), mMapAccess (0), mCacheSet (0), mCacheList (0) {}

  // An existing file is emptied; no other store may hold it meanwhile.
  void create (const Kovo::String<char> &path, const LENGTH &size) override {
    mFile = Kovo::own_file (path, [&] () { return PlatformMapping::open_new (path); });
    mPath = path;
    mFileSize = size;
    dynamic_assert (mFileSize >= 0);
    mMapping = Kovo::own_file (path, [&] () { return PlatformMapping::map_file (mFile.to (), mFileSize, true); });
    mMapAccess = MAP_READ | MAP_WRITE;
    set_cache_size (1);
  }

  // A missing or empty file cannot be opened; other readers may share it.
  void open (const Kovo::String<char> &path) override {
    // An empty path fails the string's bounds check before anything opens.
    path.get (0);
    mFile = Kovo::own_file (path, [&] () { return PlatformMapping::open_shared (path); });
    mPath = path;
    mFileSize = Kovo::PlatformFile::size (mFile.to ());
    dynamic_assert (mFileSize >= 0);
    mMapping = Kovo::own_file (path, [&] () { return PlatformMapping::map_file (mFile.to (), mFileSize, false); });
    mMapAccess = MAP_READ;
    set_cache_size (1);
  }

  // Releases every cached view: the old list's entries go with it. Both new
  // halves are built before either is put in place, so a failed allocation
  // leaves the old cache whole.
  void set_cache_size (const LENGTH &capacity) override {
    Kovo::Set<LENGTH> r1x (capacity);
    Kovo::List<CACHE> r2x (capacity);
    mCacheSet = std::move (r1x);
    mCacheList = std::move (r2x);
  }

  LENGTH file_size () const override { return mFileSize; }

  // The key is the offset alone: a hit returns the view mapped first, whatever
  // size it asks for. A hit that is not the tail trades places with the tail.
  Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> watch (const LENGTH &offset, const LENGTH &size) override {
    const LENGTH ix = mCacheSet.map (offset);
    if (ix == Kovo::VAR_NONE) {
      add_view (offset, size);
    } else if (ix != mCacheList.tail ()) {
      mCacheList.exchange (ix, mCacheList.tail ());
    }
    const MappedView &r1x = mCacheList[mCacheList.tail ()].mView.to ();
    unsigned char (*const r2x)[] = reinterpret_cast<unsigned char (*)[]> (r1x.mAddress);
    return Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> (Kovo::ARGVP0, r2x, r1x.mSize);
  }

  void flush () override {
    if (!mFile.exist ())
      return;
    mCacheSet.clear ();
    mCacheList.clear ();
    // A write-back the platform refuses is reported, never taken for success.
    const bool r1x = Kovo::PlatformFile::sync (mFile.to ());
    dynamic_assert (r1x);
  }

  // The cache keeps its capacity.
  void close () override {
    flush ();
    mMapping = Kovo::UniqueRef<FileHandle> ();
    mFile = Kovo::UniqueRef<FileHandle> ();
  }

 private:
  // Maps the view before it takes a slot: a view that cannot be mapped
  // leaves no entry behind. With capacity 0 the eviction fails "!empty ()".
  void add_view (const LENGTH &offset, const LENGTH &size) {
    if (mCacheList.length () == mCacheList.size ())
      evict ();
    Kovo::UniqueRef<MappedView> r1x (
        [&] (MappedView &me) {
          me = PlatformMapping::map_view (mMapping.to (), mFileSize, (mMapAccess & MAP_WRITE) != 0, offset, size);
          const unsigned char *const r2x = me.mAddress;
          // A view outside the file names the file: the store is short or its header wrong.
          dynamic_assert_file (Kovo::PlatformFile::native_path (mPath), r2x != nullptr);
        },
        [] (MappedView &me) { PlatformMapping::unmap_view (me); });
    const LENGTH ix = mCacheList.add ();
    CACHE &r3x = mCacheList[ix];
    r3x.mOffset = offset;
    r3x.mView = std::move (r1x);
    mCacheSet.add (offset, ix);
  }

  // The head is the entry used longest ago; its view is flushed and unmapped.
  void evict () {
    const LENGTH ix = mCacheList.head ();
    mCacheSet.erase (mCacheSet.find (mCacheList[ix].mOffset));
    mCacheList.remove (ix);
  }

  Kovo::UniqueRef<FileHandle> mFile;
  // The file's path, named by the failures of its views.
  Kovo::String<char> mPath;
  LENGTH mFileSize;
  std::uint32_t mMapAccess;
  Kovo::UniqueRef<FileHandle> mMapping;
  Kovo::Set<LENGTH> mCacheSet;
  Kovo::List<CACHE> mCacheList;
};

inline DatabaseLite<void>::DatabaseLite () : mThis (Kovo::runtime_make<Private::Implement, Abstract> ()) {}

// The typed store: link once, for reading or for writing, then read records.
// Every operation holds the store's mutex, so threads may share one store.
template <class ITEM>
class DatabaseLite : private DatabaseLite<void> {
  static_assert (std::is_trivially_copyable_v<ITEM>, "records are stored as their bytes");

 public:
  struct FILE_INFO {
    std::uint32_t mEndian;
    LENGTH mItemSize;
    LENGTH mItemAlign;
    LENGTH mItemCount;
    LENGTH mChunkItem;
    LENGTH mChunkSize;
    LENGTH mChunkCount;
  };

  // The record type's size and alignment, as the header records them.
  template <class X>
  using SIZE_OF_TYPE = Kovo::SIZE_OF_TYPE<X>;
  template <class X>
  using ALIGN_OF_TYPE = Kovo::ALIGN_OF_TYPE<X>;

  // Bytes of a chunk, and of the header region before the first one.
  using CHUNK_SIZE = Kovo::ARGC<1048576>;
  // Written most significant byte first, so the file holds 03 02 01 00.
  static constexpr std::uint32_t ENDIAN_MARK = 0X03020100;

  explicit DatabaseLite (const Kovo::String<char> &path) : mPath (path), mReadOnly (false), mCacheSize (1) {}

  // read alone opens the file and checks its header; write alone creates the
  // file as a header with no records. Both or neither leave it unlinked.
  void link (const bool &read, const bool &write) {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> r1x (mMutex);
    dynamic_assert (!mFileInfo.exist ());
    if (read && !write)
      link_read ();
    if (write && !read)
      link_write ();
  }

  LENGTH length () {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> r1x (mMutex);
    return mFileInfo->mItemCount;
  }

  // Whether the file is large enough for count records: count x record size
  // (overflow-checked) is at most its size. The header's count alone proves
  // nothing, so a caller that sizes an array by it asks this first.
  bool holds (const LENGTH &count) {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
    LENGTH bytes = 0;
    return count >= 0 && !__builtin_mul_overflow (count, mFileInfo->mItemSize, &bytes) &&
           bytes <= mThis.to ().file_size ();
  }

  ITEM get (const LENGTH &index) {
    dynamic_assert (index >= 0);
    Kovo::ScopedGuard<Kovo::RecursiveMutex> r1x (mMutex);
    dynamic_assert (index < mFileInfo->mItemCount);
    const FILE_INFO &r2x = mFileInfo.to ();
    const auto r3x = watch_chunk (r2x, index / r2x.mChunkItem);
    Kovo::TEMP<ITEM> ret;
    std::memcpy (&ret, &record_in (r2x, r3x, index % r2x.mChunkItem, 1), sizeof (ITEM));
    return std::bit_cast<ITEM> (ret);
  }

  // Records index, index + 1, ... into items: the same bytes as get, for
  // reading in ascending order with one lock for the whole run and one view
  // lookup and copy per chunk instead of per record.
  void read (const LENGTH &index, const Kovo::Buffer<ITEM, Kovo::ARGC<-5>> &items) {
    dynamic_assert (index >= 0);
    Kovo::ScopedGuard<Kovo::RecursiveMutex> r1x (mMutex);
    const LENGTH count = items.size ();
    dynamic_assert (count <= mFileInfo->mItemCount - index);
    const FILE_INFO &r6x = mFileInfo.to ();
    const LENGTH r2x = r6x.mChunkItem;
    LENGTH iw = 0;
    while (iw < count) {
      const LENGTH r3x = (index + iw) % r2x;
      const LENGTH r4x = Kovo::_MIN_ (r2x - r3x, count - iw);
      const auto r5x = watch_chunk (r6x, (index + iw) / r2x);
      std::memcpy (&items.self ()[iw], &record_in (r6x, r5x, r3x, r4x), std::size_t (r4x) * sizeof (ITEM));
      iw += r4x;
    }
  }

  // Writes the header back; a store linked for reading has nothing to write.
  void flush () {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> r1x (mMutex);
    if (mReadOnly)
      return;
    Abstract &r2x = mThis.to ();
    Kovo::ByteWriter<unsigned char> wax (r2x.watch (0, CHUNK_SIZE::compile ()));
    const FILE_INFO &r3x = mFileInfo.to ();
    wax.write (Kovo::GAP);
    wax.write (Kovo::GAP);
    wax.write (Kovo::Plain<unsigned char> (TAG));
    wax.write (Kovo::GAP);
    wax.write (std::int32_t (r3x.mEndian));
    const LENGTH r4x[] = {r3x.mItemSize, r3x.mItemAlign, r3x.mItemCount, r3x.mChunkItem, r3x.mChunkSize, r3x.mChunkCount};
    for (const LENGTH &i : r4x) {
      wax.write (Kovo::GAP);
      wax.write (i);
    }
    wax.write (Kovo::GAP);
    wax.write (Kovo::GAP);
    r2x.flush ();
  }

 private:
  static constexpr unsigned char TAG[] = "DatabaseLite";

  // Each field is checked as soon as it is read, in file order: the fields
  // after a bad one are not read.
  void link_read () {
    Abstract &r1x = mThis.to ();
    r1x.open (mPath);
    r1x.set_cache_size (mCacheSize);
    mReadOnly = true;
    mFileInfo = Kovo::AutoRef<FILE_INFO>::make ();
    const auto r2x = r1x.watch (0, CHUNK_SIZE::compile ());
    const unsigned char (*const r6x)[] = &r2x.self ();
    Kovo::ByteReader<unsigned char> rax (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, r6x, r2x.size ()));
    rax.read (Kovo::GAP);
    rax.read (Kovo::GAP);
    rax.read (Kovo::Plain<unsigned char> (TAG));
    rax.read (Kovo::GAP);
    std::int32_t r4x = 0;
    rax.read (r4x);
    mFileInfo->mEndian = std::uint32_t (r4x);
    const std::uint32_t r3x = ENDIAN_MARK;
    dynamic_assert (mFileInfo->mEndian == r3x);
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mItemSize);
    dynamic_assert (mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ());
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mItemAlign);
    dynamic_assert (mFileInfo->mItemAlign == ALIGN_OF_TYPE<ITEM>::compile ());
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mItemCount);
    dynamic_assert (mFileInfo->mItemCount >= 0);
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mChunkItem);
    const LENGTH r5x = CHUNK_SIZE::compile () / mFileInfo->mItemSize;
    dynamic_assert (mFileInfo->mChunkItem == r5x);
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mChunkSize);
    dynamic_assert (mFileInfo->mChunkSize == CHUNK_SIZE::compile ());
    rax.read (Kovo::GAP);
    rax.read (mFileInfo->mChunkCount);
    dynamic_assert (mFileInfo->mChunkCount >= 0);
    rax.read (Kovo::GAP);
    rax.read (Kovo::GAP);
  }

  // The new file is the header region alone.
  void link_write () {
    Abstract &r1x = mThis.to ();
    r1x.create (mPath, CHUNK_SIZE::compile ());
    r1x.set_cache_size (mCacheSize);
    mReadOnly = false;
    constexpr LENGTH r2x = SIZE_OF_TYPE<ITEM>::compile ();
    mFileInfo = Kovo::AutoRef<FILE_INFO>::make (
        FILE_INFO {ENDIAN_MARK, r2x, ALIGN_OF_TYPE<ITEM>::compile (), 0, CHUNK_SIZE::compile () / r2x, CHUNK_SIZE::compile (), 0});
    flush ();
  }

  // The view of a whole chunk. A chunk whose offset does not fit in 64 bits
  // gets no offset at all, which no mapping holds.
  Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> watch_chunk (const FILE_INFO &info, const LENGTH &chunk) {
    const LENGTH r1x = info.mChunkSize;
    LENGTH r2x = 0;
    if (__builtin_mul_overflow (chunk, r1x, &r2x) || __builtin_add_overflow (r2x, CHUNK_SIZE::compile (), &r2x))
      r2x = Kovo::VAR_NONE;
    return mThis.to ().watch (r2x, r1x);
  }

  // The first of count records from record k of a chunk's view; both ends
  // must lie within the view.
  static const unsigned char &record_in (const FILE_INFO &info, const Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> &view,
                                         const LENGTH &k, const LENGTH &count) {
    const LENGTH r1x = info.mItemSize;
    view.get (k * r1x + count * r1x - 1);
    return view.get (k * r1x);
  }

  Kovo::String<char> mPath;
  bool mReadOnly;
  LENGTH mCacheSize;
  Kovo::AutoRef<FILE_INFO> mFileInfo;
};

}  // namespace Pavix
