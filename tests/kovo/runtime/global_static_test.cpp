// The singleton registry: its slot in the host library, its nodes and objects, locking, and recovery from heap failures.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "kovo/runtime/global_static.h"
#include "native_unique_compare_exchange.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::GlobalStatic;
using Kovo::GlobalStaticEngine;
using Kovo::LENGTH;
using Kovo::Singleton;
using Kovo::String;

// Each test type counts how often it was built; N keeps the types apart, so
// every test asks for types that nothing asked for before.
template <int N>
struct Counted {
  Counted () { sConstructions++; }
  static inline std::atomic<int> sConstructions {0};
  __int64 mValue = N;
};

// The name text under which the registry keeps T's object.
template <class T>
String<char> name_of () {
  return String<char>::make (Kovo::Private::GlobalStaticName<T>::writer ().to ());
}

TEST (GlobalStaticEngineTest, KeyHashIsFnv1aWithoutTheTopBit) {
  EXPECT_EQ (GlobalStaticEngine::key_hash (String<char> ("abc")), LENGTH (0x671FA2190541574B));
  // Characters after the first NUL do not count.
  String<char> r1x (8);
  r1x.get (0) = 'a';
  r1x.get (1) = 'b';
  r1x.get (2) = 'c';
  r1x.get (4) = 'x';
  EXPECT_EQ (GlobalStaticEngine::key_hash (r1x), LENGTH (0x671FA2190541574B));
  // No characters: the offset basis, top bit cleared.
  EXPECT_EQ (GlobalStaticEngine::key_hash (String<char> ()), LENGTH (0x4BF29CE484222325));
}

TEST (GlobalStaticEngineTest, ProgramLinkedWithTheHostLibraryUsesItsSlot) {
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  void *const r2x = nullptr;
  void *const r3x = native_unique_compare_exchange (&r2x, &r2x);
  ASSERT_NE (r3x, nullptr);
  // The slot holds the holder of the registry that this module uses.
  EXPECT_EQ (&Kovo::SafeReference<GlobalStaticEngine::THIS_PACK> (
                  static_cast<Kovo::WeakRef::Holder *> (r3x)->reference ())
                  .to (),
             &r1x);
  EXPECT_EQ (&GlobalStaticEngine::static_unique (), &r1x);
}

TEST (GlobalStaticEngineTest, RegistryKeepsItsOtherTablesEmpty) {
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  GlobalStatic<Counted<1>>::unique ();
  Singleton<Counted<2>>::instance ();
  Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mMutex);
  EXPECT_TRUE (r1x.mOtherNode.empty ());
  EXPECT_EQ (r1x.mOtherNode.size (), 0);
  EXPECT_EQ (r1x.mOtherMapping.pool ().length (), 0);
  EXPECT_GE (r1x.mClazzNode.length (), 2);
}

TEST (GlobalStaticEngineTest, NodesAreFoundByNameAndAddedOnce) {
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mMutex);
  const String<char> r3x ("test node of the registry");
  EXPECT_EQ (r1x.find_node (r3x), nullptr);
  const LENGTH r4x = r1x.mClazzNode.length ();
  GlobalStaticEngine::CLAZZ_NODE *const r5x = r1x.find_or_add_node (r3x);
  ASSERT_NE (r5x, nullptr);
  EXPECT_EQ (r5x->mHolder, nullptr);
  EXPECT_EQ (kovo_test::text_of (r5x->mClazzName), "test node of the registry");
  EXPECT_EQ (r1x.mClazzNode.length (), r4x + 1);
  EXPECT_EQ (r1x.find_or_add_node (r3x), r5x);
  EXPECT_EQ (r1x.find_node (r3x), r5x);
  EXPECT_EQ (r1x.mClazzNode.length (), r4x + 1);
}

TEST (GlobalStaticTest, OneObjectPerTypeBuiltOnce) {
  __int64 &r1x = GlobalStatic<Counted<3>>::unique ().mValue;
  EXPECT_EQ (r1x, 3);
  EXPECT_EQ (&GlobalStatic<Counted<3>>::unique ().mValue, &r1x);
  EXPECT_EQ (Counted<3>::sConstructions.load (), 1);
  // Another type has its own object.
  EXPECT_NE (static_cast<void *> (&GlobalStatic<Counted<4>>::unique ()),
             static_cast<void *> (&GlobalStatic<Counted<3>>::unique ()));
  EXPECT_EQ (Counted<4>::sConstructions.load (), 1);
}

TEST (GlobalStaticTest, RegistryRecordsTheObjectUnderItsName) {
  Counted<5> &r1x = GlobalStatic<Counted<5>>::unique ();
  GlobalStaticEngine::THIS_PACK &r2x = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> r3x (r2x.mMutex);
  const String<char> r4x = name_of<Counted<5>> ();
  EXPECT_EQ (kovo_test::text_of (r4x),
             kovo_test::text_of (Kovo::TypeNameInvokeProc::typeid_name_from_func<Counted<5>> ()));
  GlobalStaticEngine::CLAZZ_NODE *const r5x = r2x.find_node (r4x);
  ASSERT_NE (r5x, nullptr);
  ASSERT_NE (r5x->mHolder, nullptr);
  EXPECT_EQ (kovo_test::text_of (r5x->mClazzName), kovo_test::text_of (r4x));
  EXPECT_EQ (&Kovo::SafeReference<GlobalStatic<Counted<5>>::THIS_PACK> (r5x->mHolder->reference ()).to ().mValue,
             &r1x);
}

TEST (GlobalStaticTest, SingletonIsNamedByItsTemplateAndArgument) {
  using Kovo::TypeNameInvokeProc;
  const std::string r1x = kovo_test::text_of (TypeNameInvokeProc::typeid_name_from_func<Singleton<Counted<6>>> ());
  const std::string r2x = kovo_test::text_of (TypeNameInvokeProc::typeid_name_from_func<Counted<6>> ());
  EXPECT_EQ (kovo_test::text_of (name_of<Singleton<Counted<6>>> ()), "template '" + r1x + "'<class '" + r2x + "'>");
}

// After the first request the module answers from its own static: a request
// that reached the registry would lock its mutex again and fail, since the
// mutex refuses a second lock by its holder.
TEST (GlobalStaticTest, LaterRequestsDoNotTouchTheRegistry) {
  GlobalStatic<Counted<7>>::unique ();
  Singleton<Counted<7>>::instance ();
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mMutex);
  EXPECT_NO_THROW (GlobalStatic<Counted<7>>::unique ());
  EXPECT_NO_THROW (Singleton<Counted<7>>::instance ());
}

TEST (GlobalStaticTest, FirstRequestLocksTheRegistry) {
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  {
    Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mMutex);
    EXPECT_THROW (GlobalStatic<Counted<8>>::unique (), std::system_error);
  }
  EXPECT_EQ (Counted<8>::sConstructions.load (), 0);
  EXPECT_EQ (GlobalStatic<Counted<8>>::unique ().mValue, 8);
}

// Fails its first construction, as a type whose resources are not there yet.
struct FailsFirst {
  FailsFirst () {
    sAttempts++;
    dynamic_assert (sAttempts > 1);
  }
  static inline int sAttempts = 0;
};

// A node whose object could not be made is filled by the next request,
// instead of answering every later request with an empty reference.
TEST (GlobalStaticTest, NodeOfAFailedCreationIsFilledLater) {
  EXPECT_FAILS ("sAttempts > 1", GlobalStatic<FailsFirst>::unique ());
  GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
  {
    Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mMutex);
    GlobalStaticEngine::CLAZZ_NODE *const r3x = r1x.find_node (name_of<FailsFirst> ());
    ASSERT_NE (r3x, nullptr);
    EXPECT_EQ (r3x->mHolder, nullptr);
  }
  FailsFirst *r4x = nullptr;
  EXPECT_NO_THROW (r4x = &GlobalStatic<FailsFirst>::unique ());
  EXPECT_EQ (&GlobalStatic<FailsFirst>::unique (), r4x);
  EXPECT_EQ (FailsFirst::sAttempts, 2);
  Kovo::ScopedGuard<Kovo::Mutex> r5x (r1x.mMutex);
  EXPECT_NE (r1x.find_node (name_of<FailsFirst> ())->mHolder, nullptr);
}

// Every allocation of a first request fails once in turn: the registry, the
// name text, the node and the object's pack. Each failure leaves the tables
// usable, and the request after it succeeds with exactly one live object.
struct Live {
  Live () { sLive++; }
  ~Live () { sLive--; }
  static inline int sLive = 0;
};

TEST (GlobalStaticTest, FirstRequestRecoversFromEveryHeapFailure) {
  using TYPE = Singleton<Live>;
  bool r1x = false;
  bool r2x = false;
  LENGTH n = 1;
  for (; n < 200 && !r1x; n++) {
    try {
      const kovo_test::HeapFault r3x (n);
      TYPE::instance ();
      r1x = true;
    } catch (const Kovo::Exception &e) {
      // A single block's check, or an array block's.
      const std::string r7x = kovo_test::condition_of (e.what ());
      EXPECT_TRUE (r7x == "r1x != nullptr" || r7x == "r2x != nullptr") << n << " " << r7x;
    }
    if (r1x)
      break;
    EXPECT_EQ (Live::sLive, 0) << n;
    // A node left without object shows that the fault hit the pack.
    GlobalStaticEngine::THIS_PACK &r4x = GlobalStaticEngine::static_unique ();
    Kovo::ScopedGuard<Kovo::Mutex> r5x (r4x.mMutex);
    const GlobalStaticEngine::CLAZZ_NODE *const r6x = r4x.find_node (name_of<TYPE> ());
    if (r6x != nullptr && r6x->mHolder == nullptr)
      r2x = true;
  }
  EXPECT_TRUE (r1x);
  EXPECT_GT (n, 3);
  EXPECT_TRUE (r2x);
  EXPECT_EQ (Live::sLive, 1);
  EXPECT_EQ (&TYPE::instance ().mValue, &TYPE::instance ().mValue);
}

TEST (SingletonTest, InstanceIsOnePackWithARecursiveMutex) {
  Singleton<Counted<9>>::THIS_PACK &r1x = Singleton<Counted<9>>::instance ();
  EXPECT_EQ (&Singleton<Counted<9>>::instance (), &r1x);
  EXPECT_EQ (r1x.mValue.mValue, 9);
  EXPECT_EQ (Counted<9>::sConstructions.load (), 1);
  r1x.mMutex.lock ();
  EXPECT_TRUE (r1x.mMutex.try_lock ());
  r1x.mMutex.unlock ();
  r1x.mMutex.unlock ();
}

TEST (SingletonTest, RacingFirstRequestsMakeOneObject) {
  constexpr int kThreads = 8;
  std::atomic<int> r1x {0};
  void *r2x[kThreads] = {};
  std::thread r3x[kThreads];
  for (int i = 0; i < kThreads; i++)
    r3x[i] = std::thread ([&, i] () {
      r1x++;
      while (r1x.load () < kThreads)
        std::this_thread::yield ();
      r2x[i] = &Singleton<Counted<10>>::instance ();
    });
  for (auto &i : r3x)
    i.join ();
  for (int i = 1; i < kThreads; i++)
    EXPECT_EQ (r2x[i], r2x[0]);
  EXPECT_EQ (Counted<10>::sConstructions.load (), 1);
}

}  // namespace
