// Every type that a holder, a closure or a downcast names gets its record from
// Class<T> alone. These are the shapes the processes and the framework put
// behind references: member node types of a process class (empty actions,
// flags, data, function values), closures, nested packs of class templates,
// interfaces, variant class templates, pointers to incomplete types. The
// records are constants of the program, so their layouts are checked by the
// compiler; that two types have two records (names at two addresses, two
// identities) is checked at run time, where a sanitized build can compare addresses.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/core/type_record.h"
#include "kovo/basic/function.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using Kovo::TYPEABI;

template <class T>
constexpr TYPEABI record_of = Kovo::type_abi_of (Kovo::TYPE_TAG<T>);

constexpr bool name_holds (const char *text, const char *item) {
  for (LENGTH i = 0; text[i] != 0; i++) {
    LENGTH ix = 0;
    while (item[ix] != 0 && text[i + ix] == item[ix])
      ix++;
    if (item[ix] == 0)
      return true;
  }
  return false;
}

template <class T>
constexpr bool layout_is (LENGTH align, LENGTH size) {
  return record_of<T>.mAlign == align && record_of<T>.mSize == size;
}

template <class A, class B>
constexpr bool same_layout () {
  return record_of<A>.mAlign == record_of<B>.mAlign && record_of<A>.mSize == record_of<B>.mSize;
}

}  // namespace

namespace catalogue {

class Process : public Kovo::Interface {
 public:
  virtual ~Process () = default;
  virtual void execute () = 0;
};

// A process class; its node types are its member structures.
class FinalProcess : public Process {
 public:
  struct VAR_mWorkingPath {
    Kovo::String<char> mWorkingPath;
  };
  struct ACT_mWorkingPath {};
  struct CON_mEnableProcess {
    bool mEnableProcess;
  };
  struct CON_mSetting {
    LENGTH mThreadConcurrency;
    LENGTH mHighImageCompress;
    LENGTH mHighImageWidth;
    LENGTH mHighImageHeight;
    LENGTH mLowImageCompress;
    LENGTH mLowImageWidth;
    LENGTH mLowImageHeight;
    LENGTH mFileWriterBufferSize;
  };
  struct SUB_mToVector {
    Kovo::Function<double (const Kovo::Array<float, ARGC<3>> &, const float &)> mToVector;
  };
  // Declared here, defined after the class: incomplete where its identity is first asked for.
  struct CON_mSplitDataJson;
  // Points back at the process while the process is still being declared.
  struct CON_mOwner {
    Kovo::PhanRef<FinalProcess> mOwner;
  };

  // A node body as the node type's constructor registers it: a pointer to its
  // own node object and a reference to each node it depends on.
  static auto body_of (CON_mOwner &me, const VAR_mWorkingPath &path) {
    return [&me, &path] () { (void) me, (void) path; };
  }

  static LENGTH split_data_identity () { return Kovo::Class<CON_mSplitDataJson>::mid (); }

  void execute () override { mTreeRoot++; }

 private:
  Kovo::String<char> mWorkingPath;
  LENGTH mTreeRoot = 0;
};

struct FinalProcess::CON_mSplitDataJson {
  LENGTH mHeap;
  LENGTH mIndex;
};

// Another process whose node types share their short names with those above.
class RoiProcess : public Process {
 public:
  struct ACT_mWorkingPath {};
  struct CON_mEnableProcess {
    bool mEnableProcess;
  };
  struct CON_mSplitDataJson {
    LENGTH mHeap;
    LENGTH mIndex;
  };

  void execute () override {}
};

// Variants of one process as instances of one class template.
template <class>
class SkyboxImplement;

template <LENGTH N>
class SkyboxImplement<ARGC<N>> : public Process {
 public:
  struct ACT_mResultsImage {};
  // Three levels before variant 12, four from there on.
  struct CON_mSkyboxImageSampler {
    Kovo::Array<LENGTH, ARGC<(N < 12 ? 3 : 4)>> mLevels;
  };

  void execute () override {}

 private:
  Kovo::String<char> mWorkingPath;
};

// A framework value class with its shared pack nested inside it.
template <class T>
class Bitmap {
 public:
  struct HEAP_PACK {
    Kovo::Array<LENGTH, ARGC<2>> mSize;
    T *mData;
  };
};

// Service interfaces: pure virtual operations, no data.
class Thread {
 public:
  class Abstract : public Kovo::Interface {
   public:
    virtual void join () = 0;
  };
};

class Mutex {
 public:
  class Abstract : public Kovo::Interface {
   public:
    virtual void lock () = 0;
    virtual void unlock () = 0;
  };
};

// A runtime library's opaque object, only ever seen through a pointer.
struct crt_locale_pointers;

}  // namespace catalogue

namespace {

using catalogue::FinalProcess;
using catalogue::RoiProcess;
using Skybox2 = catalogue::SkyboxImplement<ARGC<2>>;
using Skybox3 = catalogue::SkyboxImplement<ARGC<3>>;
using Skybox12 = catalogue::SkyboxImplement<ARGC<12>>;

// The type object itself is one table pointer, whatever T is.
static_assert (sizeof (Kovo::Class<FinalProcess::CON_mSplitDataJson>) == sizeof (void *));
static_assert (std::is_base_of_v<Kovo::TypeInfo, Kovo::Class<FinalProcess::CON_mSplitDataJson>>);

// Empty action node types and one-flag node types: alignment 1, size 1.
static_assert (layout_is<FinalProcess::ACT_mWorkingPath> (1, 1));
static_assert (layout_is<FinalProcess::CON_mEnableProcess> (1, 1));
static_assert (layout_is<RoiProcess::ACT_mWorkingPath> (1, 1));
static_assert (layout_is<Skybox12::ACT_mResultsImage> (1, 1));

// Data node types report the layout of the value they hold.
static_assert (layout_is<FinalProcess::CON_mSetting> (8, 64));
static_assert (layout_is<FinalProcess::VAR_mWorkingPath> (8, LENGTH (sizeof (Kovo::String<char>))));
static_assert (layout_is<FinalProcess::SUB_mToVector> (8, LENGTH (sizeof (FinalProcess::SUB_mToVector::mToVector))));
static_assert (layout_is<FinalProcess::CON_mSplitDataJson> (8, 16));
static_assert (layout_is<FinalProcess::CON_mOwner> (8, 8));

// Namesakes in two processes are two types: same layout, their own records.
static_assert (same_layout<FinalProcess::ACT_mWorkingPath, RoiProcess::ACT_mWorkingPath> ());
static_assert (same_layout<FinalProcess::CON_mEnableProcess, RoiProcess::CON_mEnableProcess> ());
static_assert (same_layout<FinalProcess::CON_mSplitDataJson, RoiProcess::CON_mSplitDataJson> ());
static_assert (name_holds (record_of<FinalProcess::ACT_mWorkingPath>.mName, "catalogue::FinalProcess::ACT_mWorkingPath"));
static_assert (name_holds (record_of<RoiProcess::ACT_mWorkingPath>.mName, "catalogue::RoiProcess::ACT_mWorkingPath"));

// Variant instances of one template: process classes differ in name only,
// node types of different variants also in size where their values differ.
static_assert (same_layout<Skybox2, Skybox3> ());
static_assert (same_layout<Skybox2::ACT_mResultsImage, Skybox3::ACT_mResultsImage> ());
static_assert (layout_is<Skybox3::CON_mSkyboxImageSampler> (8, 24));
static_assert (layout_is<Skybox12::CON_mSkyboxImageSampler> (8, 32));
static_assert (name_holds (record_of<Skybox12>.mName, "catalogue::SkyboxImplement<Kovo::ARGC<12>"));

// Nested packs of a class template: one layout for every element type.
static_assert (same_layout<catalogue::Bitmap<double>::HEAP_PACK,
                           catalogue::Bitmap<Kovo::Array<unsigned char, ARGC<4>>>::HEAP_PACK> ());
static_assert (layout_is<catalogue::Bitmap<bool>::HEAP_PACK> (8, 24));
static_assert (layout_is<Kovo::PACK<LENGTH, bool>> (8, 16));
static_assert (layout_is<Kovo::Array<double, ARGC<2>>> (8, 16));

// Interfaces: abstract, no data, one table pointer each.
static_assert (std::is_abstract_v<catalogue::Thread::Abstract>);
static_assert (layout_is<catalogue::Thread::Abstract> (8, 8));
static_assert (same_layout<catalogue::Thread::Abstract, catalogue::Mutex::Abstract> ());
static_assert (same_layout<catalogue::Process, catalogue::Thread::Abstract> ());
static_assert (layout_is<FinalProcess> (8, LENGTH (sizeof (FinalProcess))));

// Plain values: flags, counters, handles, pointers to opaque objects.
static_assert (layout_is<bool> (1, 1));
static_assert (layout_is<LENGTH> (8, 8));
static_assert (same_layout<void *, catalogue::crt_locale_pointers *> ());
static_assert (layout_is<catalogue::crt_locale_pointers *> (8, 8));
static_assert (name_holds (record_of<catalogue::crt_locale_pointers *>.mName, "crt_locale_pointers"));

// A const type has no record of its own.
static_assert (record_of<const FinalProcess::CON_mSetting>.mName == record_of<FinalProcess::CON_mSetting>.mName);
static_assert (record_of<const void *const>.mName == record_of<const void *>.mName);

template <class A, class B>
void expect_two_records () {
  EXPECT_NE (record_of<A>.mName, record_of<B>.mName);
  EXPECT_NE (Kovo::Class<A>::mid (), Kovo::Class<B>::mid ());
}

// Closures, as node bodies, jobs, function values and closers are written.
TEST (TypeCatalogue, ClosuresAreTypesOfTheirOwn) {
  const auto sampler = [] (const double &u, const double &v) { return u + v; };
  const auto sampler_twin = [] (const double &u, const double &v) { return u + v; };
  static_assert (layout_is<decltype (sampler)> (1, 1));
  static_assert (same_layout<decltype (sampler), decltype (sampler_twin)> ());

  FinalProcess::CON_mOwner owner {};
  const FinalProcess::VAR_mWorkingPath path {};
  const auto body = FinalProcess::body_of (owner, path);
  static_assert (layout_is<decltype (body)> (8, 16));

  LENGTH counter = 0;
  const auto job = [&counter, index = LENGTH (3)] (const LENGTH &) { counter += index; };
  static_assert (layout_is<decltype (job)> (8, 16));
  job (0);
  EXPECT_EQ (counter, 3);

  // A closure is recorded by its own type, not by what it converts to.
  const Kovo::Function<double (const double &, const double &)> held (sampler);
  EXPECT_EQ (held.invoke (1.0, 2.0), 3.0);
  expect_two_records<decltype (sampler), decltype (sampler_twin)> ();
  expect_two_records<decltype (sampler), std::remove_const_t<decltype (held)>> ();
}

template <class T>
void expect_one_record (const char *name_part) {
  SCOPED_TRACE (name_part);
  const Kovo::Class<T> object;
  const Kovo::TypeInfo &info = object;
  const TYPEABI slot = info.type_abi ();
  const TYPEABI tag = Kovo::type_abi_of (Kovo::TYPE_TAG<T>);
  EXPECT_EQ (slot.mAlign, tag.mAlign);
  EXPECT_EQ (slot.mSize, tag.mSize);
  EXPECT_EQ (slot.mName, tag.mName);
  EXPECT_EQ (info.type_mid (), Kovo::Class<T>::mid ());
  EXPECT_EQ (Kovo::Class<const T>::mid (), Kovo::Class<T>::mid ());
  EXPECT_EQ (static_cast<const Kovo::TypeInfo &> (Kovo::Class<const T> ()).type_abi ().mName, tag.mName);
  EXPECT_NE (std::string (slot.mName).find (name_part), std::string::npos) << slot.mName;
}

TEST (TypeCatalogue, SlotAndTagFormsGiveOneRecord) {
  expect_one_record<FinalProcess::ACT_mWorkingPath> ("FinalProcess::ACT_mWorkingPath");
  expect_one_record<FinalProcess::CON_mSplitDataJson> ("FinalProcess::CON_mSplitDataJson");
  expect_one_record<Skybox3> ("SkyboxImplement<Kovo::ARGC<3>");
  expect_one_record<catalogue::Bitmap<double>::HEAP_PACK> ("Bitmap<double>::HEAP_PACK");
  expect_one_record<catalogue::Mutex::Abstract> ("Mutex::Abstract");
  expect_one_record<catalogue::crt_locale_pointers *> ("crt_locale_pointers");
}

TEST (TypeCatalogue, NamesakesAndLookAlikesHaveTwoRecords) {
  // Taken in a member of the process, where the node type is not yet complete.
  EXPECT_EQ (FinalProcess::split_data_identity (), Kovo::Class<FinalProcess::CON_mSplitDataJson>::mid ());
  expect_two_records<FinalProcess::ACT_mWorkingPath, RoiProcess::ACT_mWorkingPath> ();
  expect_two_records<FinalProcess::CON_mEnableProcess, RoiProcess::CON_mEnableProcess> ();
  expect_two_records<FinalProcess::CON_mSplitDataJson, RoiProcess::CON_mSplitDataJson> ();
  expect_two_records<FinalProcess::ACT_mWorkingPath, FinalProcess::CON_mEnableProcess> ();
  expect_two_records<Skybox2, Skybox3> ();
  expect_two_records<Skybox2::ACT_mResultsImage, Skybox3::ACT_mResultsImage> ();
  expect_two_records<catalogue::Bitmap<double>::HEAP_PACK,
                     catalogue::Bitmap<Kovo::Array<unsigned char, ARGC<4>>>::HEAP_PACK> ();
  expect_two_records<catalogue::Thread::Abstract, catalogue::Mutex::Abstract> ();
  expect_two_records<catalogue::Process, catalogue::Thread::Abstract> ();
  expect_two_records<void *, catalogue::crt_locale_pointers *> ();
  expect_two_records<const void *, void *> ();
}

}  // namespace
