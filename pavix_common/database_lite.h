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
    Kovo::Set<LENGTH> cache_set (capacity);
    Kovo::List<CACHE> cache_list (capacity);
    mCacheSet = std::move (cache_set);
    mCacheList = std::move (cache_list);
  }

  LENGTH file_size () const override { return mFileSize; }

  // The key is the offset alone: a hit returns the view mapped first, whatever
  // size it asks for. A hit that is not the tail trades places with the tail.
  Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> watch (const LENGTH &offset, const LENGTH &size) override {
    const LENGTH slot = mCacheSet.map (offset);
    if (slot == Kovo::VAR_NONE) {
      add_view (offset, size);
    } else if (slot != mCacheList.tail ()) {
      mCacheList.exchange (slot, mCacheList.tail ());
    }
    const MappedView &view = mCacheList[mCacheList.tail ()].mView.to ();
    unsigned char (*const bytes)[] = reinterpret_cast<unsigned char (*)[]> (view.mAddress);
    return Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> (Kovo::ARGVP0, bytes, view.mSize);
  }

  void flush () override {
    if (!mFile.exist ())
      return;
    mCacheSet.clear ();
    mCacheList.clear ();
    // A write-back the platform refuses is reported, never taken for success.
    // named for the failure text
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
    Kovo::UniqueRef<MappedView> view (
        [&] (MappedView &mapped) {
          mapped = PlatformMapping::map_view (mMapping.to (), mFileSize, (mMapAccess & MAP_WRITE) != 0, offset, size);
          // named for the failure text
          const unsigned char *const r2x = mapped.mAddress;
          // A view outside the file names the file: the store is short or its header wrong.
          dynamic_assert_file (Kovo::PlatformFile::native_path (mPath), r2x != nullptr);
        },
        [] (MappedView &mapped) { PlatformMapping::unmap_view (mapped); });
    const LENGTH slot = mCacheList.add ();
    CACHE &entry = mCacheList[slot];
    entry.mOffset = offset;
    entry.mView = std::move (view);
    mCacheSet.add (offset, slot);
  }

  // The head is the entry used longest ago; its view is flushed and unmapped.
  void evict () {
    const LENGTH oldest = mCacheList.head ();
    mCacheSet.erase (mCacheSet.find (mCacheList[oldest].mOffset));
    mCacheList.remove (oldest);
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
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
    dynamic_assert (!mFileInfo.exist ());
    if (read && !write)
      link_read ();
    if (write && !read)
      link_write ();
  }

  LENGTH length () {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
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
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
    dynamic_assert (index < mFileInfo->mItemCount);
    const FILE_INFO &info = mFileInfo.to ();
    const auto view = watch_chunk (info, index / info.mChunkItem);
    Kovo::TEMP<ITEM> ret;
    std::memcpy (&ret, &record_in (info, view, index % info.mChunkItem, 1), sizeof (ITEM));
    return std::bit_cast<ITEM> (ret);
  }

  // Records index, index + 1, ... into items: the same bytes as get, for
  // reading in ascending order with one lock for the whole run and one view
  // lookup and copy per chunk instead of per record.
  void read (const LENGTH &index, const Kovo::Buffer<ITEM, Kovo::ARGC<-5>> &items) {
    dynamic_assert (index >= 0);
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
    const LENGTH count = items.size ();
    dynamic_assert (count <= mFileInfo->mItemCount - index);
    const FILE_INFO &info = mFileInfo.to ();
    const LENGTH per_chunk = info.mChunkItem;
    LENGTH copied = 0;
    while (copied < count) {
      const LENGTH first = (index + copied) % per_chunk;
      const LENGTH run = Kovo::_MIN_ (per_chunk - first, count - copied);
      const auto view = watch_chunk (info, (index + copied) / per_chunk);
      std::memcpy (&items.self ()[copied], &record_in (info, view, first, run), std::size_t (run) * sizeof (ITEM));
      copied += run;
    }
  }

  // Writes the header back; a store linked for reading has nothing to write.
  void flush () {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (mMutex);
    if (mReadOnly)
      return;
    Abstract &store = mThis.to ();
    Kovo::ByteWriter<unsigned char> writer (store.watch (0, CHUNK_SIZE::compile ()));
    const FILE_INFO &info = mFileInfo.to ();
    writer.write (Kovo::GAP);
    writer.write (Kovo::GAP);
    writer.write (Kovo::Plain<unsigned char> (TAG));
    writer.write (Kovo::GAP);
    writer.write (std::int32_t (info.mEndian));
    const LENGTH fields[] = {info.mItemSize,  info.mItemAlign, info.mItemCount,
                             info.mChunkItem, info.mChunkSize, info.mChunkCount};
    for (const LENGTH &i : fields) {
      writer.write (Kovo::GAP);
      writer.write (i);
    }
    writer.write (Kovo::GAP);
    writer.write (Kovo::GAP);
    store.flush ();
  }

 private:
  static constexpr unsigned char TAG[] = "DatabaseLite";
  // Why a file whose header is not this store's is refused.
  static constexpr char NOT_THIS_STORE[] = "not a record store of this kind";

  // Each field is checked as soon as it is read, in file order: the fields
  // after a bad one are not read.
  void link_read () {
    Abstract &store = mThis.to ();
    store.open (mPath);
    store.set_cache_size (mCacheSize);
    mReadOnly = true;
    mFileInfo = Kovo::AutoRef<FILE_INFO>::make ();
    const auto header = store.watch (0, CHUNK_SIZE::compile ());
    const unsigned char (*const bytes)[] = &header.self ();
    Kovo::ByteReader<unsigned char> reader (
        Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, bytes, header.size ()));
    // A header that is not this store's names the file.
    try {
      reader.read (Kovo::GAP);
      reader.read (Kovo::GAP);
      reader.read (Kovo::Plain<unsigned char> (TAG));
      reader.read (Kovo::GAP);
      std::int32_t endian = 0;
      reader.read (endian);
      mFileInfo->mEndian = std::uint32_t (endian);
      // named for the failure text
      const std::uint32_t r3x = ENDIAN_MARK;
      dynamic_assert (mFileInfo->mEndian == r3x);
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mItemSize);
      dynamic_assert (mFileInfo->mItemSize == SIZE_OF_TYPE<ITEM>::compile ());
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mItemAlign);
      dynamic_assert (mFileInfo->mItemAlign == ALIGN_OF_TYPE<ITEM>::compile ());
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mItemCount);
      dynamic_assert (mFileInfo->mItemCount >= 0);
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mChunkItem);
      // named for the failure text
      const LENGTH r5x = CHUNK_SIZE::compile () / mFileInfo->mItemSize;
      dynamic_assert (mFileInfo->mChunkItem == r5x);
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mChunkSize);
      dynamic_assert (mFileInfo->mChunkSize == CHUNK_SIZE::compile ());
      reader.read (Kovo::GAP);
      reader.read (mFileInfo->mChunkCount);
      dynamic_assert (mFileInfo->mChunkCount >= 0);
      reader.read (Kovo::GAP);
      reader.read (Kovo::GAP);
    } catch (const Kovo::Exception &e) {
      if (e.path () != nullptr)
        throw;
      e.with_file (Kovo::PlatformFile::native_path (mPath), NOT_THIS_STORE).raise ();
    }
  }

  // The new file is the header region alone.
  void link_write () {
    Abstract &store = mThis.to ();
    store.create (mPath, CHUNK_SIZE::compile ());
    store.set_cache_size (mCacheSize);
    mReadOnly = false;
    constexpr LENGTH ITEM_SIZE = SIZE_OF_TYPE<ITEM>::compile ();
    mFileInfo = Kovo::AutoRef<FILE_INFO>::make (FILE_INFO {ENDIAN_MARK, ITEM_SIZE, ALIGN_OF_TYPE<ITEM>::compile (), 0,
                                                           CHUNK_SIZE::compile () / ITEM_SIZE,
                                                           CHUNK_SIZE::compile (), 0});
    flush ();
  }

  // The view of a whole chunk. A chunk whose offset does not fit in 64 bits
  // gets no offset at all, which no mapping holds.
  Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> watch_chunk (const FILE_INFO &info, const LENGTH &chunk) {
    const LENGTH size = info.mChunkSize;
    LENGTH offset = 0;
    if (__builtin_mul_overflow (chunk, size, &offset) ||
        __builtin_add_overflow (offset, CHUNK_SIZE::compile (), &offset))
      offset = Kovo::VAR_NONE;
    return mThis.to ().watch (offset, size);
  }

  // The first of count records from record k of a chunk's view; both ends
  // must lie within the view.
  static const unsigned char &record_in (const FILE_INFO &info, const Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> &view,
                                         const LENGTH &k, const LENGTH &count) {
    const LENGTH item_size = info.mItemSize;
    view.get (k * item_size + count * item_size - 1);
    return view.get (k * item_size);
  }

  Kovo::String<char> mPath;
  bool mReadOnly;
  LENGTH mCacheSize;
  Kovo::AutoRef<FILE_INFO> mFileInfo;
};

}  // namespace Pavix
