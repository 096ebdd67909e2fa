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
  String<char> name (8);
  name.get (0) = 'a';
  name.get (1) = 'b';
  name.get (2) = 'c';
  name.get (4) = 'x';
  EXPECT_EQ (GlobalStaticEngine::key_hash (name), LENGTH (0x671FA2190541574B));
  // No characters: the offset basis, top bit cleared.
  EXPECT_EQ (GlobalStaticEngine::key_hash (String<char> ()), LENGTH (0x4BF29CE484222325));
}

TEST (GlobalStaticEngineTest, ProgramLinkedWithTheHostLibraryUsesItsSlot) {
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  void *const nothing = nullptr;
  void *const slot = native_unique_compare_exchange (&nothing, &nothing);
  ASSERT_NE (slot, nullptr);
  // The slot holds the holder of the registry that this module uses.
  EXPECT_EQ (&Kovo::SafeReference<GlobalStaticEngine::THIS_PACK> (
                  static_cast<Kovo::WeakRef::Holder *> (slot)->reference ())
                  .to (),
             &registry);
  EXPECT_EQ (&GlobalStaticEngine::static_unique (), &registry);
}

TEST (GlobalStaticEngineTest, RegistryKeepsItsOtherTablesEmpty) {
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  GlobalStatic<Counted<1>>::unique ();
  Singleton<Counted<2>>::instance ();
  Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
  EXPECT_TRUE (registry.mOtherNode.empty ());
  EXPECT_EQ (registry.mOtherNode.size (), 0);
  EXPECT_EQ (registry.mOtherMapping.pool ().length (), 0);
  EXPECT_GE (registry.mClazzNode.length (), 2);
}

TEST (GlobalStaticEngineTest, NodesAreFoundByNameAndAddedOnce) {
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
  const String<char> name ("test node of the registry");
  EXPECT_EQ (registry.find_node (name), nullptr);
  const LENGTH before = registry.mClazzNode.length ();
  GlobalStaticEngine::CLAZZ_NODE *const node = registry.find_or_add_node (name);
  ASSERT_NE (node, nullptr);
  EXPECT_EQ (node->mHolder, nullptr);
  EXPECT_EQ (kovo_test::text_of (node->mClazzName), "test node of the registry");
  EXPECT_EQ (registry.mClazzNode.length (), before + 1);
  EXPECT_EQ (registry.find_or_add_node (name), node);
  EXPECT_EQ (registry.find_node (name), node);
  EXPECT_EQ (registry.mClazzNode.length (), before + 1);
}

TEST (GlobalStaticTest, OneObjectPerTypeBuiltOnce) {
  __int64 &value = GlobalStatic<Counted<3>>::unique ().mValue;
  EXPECT_EQ (value, 3);
  EXPECT_EQ (&GlobalStatic<Counted<3>>::unique ().mValue, &value);
  EXPECT_EQ (Counted<3>::sConstructions.load (), 1);
  // Another type has its own object.
  EXPECT_NE (static_cast<void *> (&GlobalStatic<Counted<4>>::unique ()),
             static_cast<void *> (&GlobalStatic<Counted<3>>::unique ()));
  EXPECT_EQ (Counted<4>::sConstructions.load (), 1);
}

TEST (GlobalStaticTest, RegistryRecordsTheObjectUnderItsName) {
  Counted<5> &object = GlobalStatic<Counted<5>>::unique ();
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
  const String<char> name = name_of<Counted<5>> ();
  EXPECT_EQ (kovo_test::text_of (name),
             kovo_test::text_of (Kovo::TypeNameInvokeProc::typeid_name_from_func<Counted<5>> ()));
  GlobalStaticEngine::CLAZZ_NODE *const node = registry.find_node (name);
  ASSERT_NE (node, nullptr);
  ASSERT_NE (node->mHolder, nullptr);
  EXPECT_EQ (kovo_test::text_of (node->mClazzName), kovo_test::text_of (name));
  EXPECT_EQ (&Kovo::SafeReference<GlobalStatic<Counted<5>>::THIS_PACK> (node->mHolder->reference ()).to ().mValue,
             &object);
}

TEST (GlobalStaticTest, SingletonIsNamedByItsTemplateAndArgument) {
  using Kovo::TypeNameInvokeProc;
  const std::string singleton_name =
      kovo_test::text_of (TypeNameInvokeProc::typeid_name_from_func<Singleton<Counted<6>>> ());
  const std::string argument_name = kovo_test::text_of (TypeNameInvokeProc::typeid_name_from_func<Counted<6>> ());
  EXPECT_EQ (kovo_test::text_of (name_of<Singleton<Counted<6>>> ()),
             "template '" + singleton_name + "'<class '" + argument_name + "'>");
}

// After the first request the module answers from its own static: a request
// that reached the registry would lock its mutex again and fail, since the
// mutex refuses a second lock by its holder.
TEST (GlobalStaticTest, LaterRequestsDoNotTouchTheRegistry) {
  GlobalStatic<Counted<7>>::unique ();
  Singleton<Counted<7>>::instance ();
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
  EXPECT_NO_THROW (GlobalStatic<Counted<7>>::unique ());
  EXPECT_NO_THROW (Singleton<Counted<7>>::instance ());
}

TEST (GlobalStaticTest, FirstRequestLocksTheRegistry) {
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  {
    Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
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
  GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
  {
    Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
    GlobalStaticEngine::CLAZZ_NODE *const node = registry.find_node (name_of<FailsFirst> ());
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->mHolder, nullptr);
  }
  FailsFirst *object = nullptr;
  EXPECT_NO_THROW (object = &GlobalStatic<FailsFirst>::unique ());
  EXPECT_EQ (&GlobalStatic<FailsFirst>::unique (), object);
  EXPECT_EQ (FailsFirst::sAttempts, 2);
  Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
  EXPECT_NE (registry.find_node (name_of<FailsFirst> ())->mHolder, nullptr);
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
  bool built = false;
  bool pack_failed = false;
  LENGTH n = 1;
  for (; n < 200 && !built; n++) {
    try {
      const kovo_test::HeapFault fault (n);
      TYPE::instance ();
      built = true;
    } catch (const Kovo::Exception &e) {
      // A single block's check, or an array block's.
      const std::string condition = kovo_test::condition_of (e.what ());
      EXPECT_TRUE (condition == "r1x != nullptr" || condition == "r2x != nullptr") << n << " " << condition;
    }
    if (built)
      break;
    EXPECT_EQ (Live::sLive, 0) << n;
    // A node left without object shows that the fault hit the pack.
    GlobalStaticEngine::THIS_PACK &registry = GlobalStaticEngine::static_unique ();
    Kovo::ScopedGuard<Kovo::Mutex> guard (registry.mMutex);
    const GlobalStaticEngine::CLAZZ_NODE *const node = registry.find_node (name_of<TYPE> ());
    if (node != nullptr && node->mHolder == nullptr)
      pack_failed = true;
  }
  EXPECT_TRUE (built);
  EXPECT_GT (n, 3);
  EXPECT_TRUE (pack_failed);
  EXPECT_EQ (Live::sLive, 1);
  EXPECT_EQ (&TYPE::instance ().mValue, &TYPE::instance ().mValue);
}

TEST (SingletonTest, InstanceIsOnePackWithARecursiveMutex) {
  Singleton<Counted<9>>::THIS_PACK &pack = Singleton<Counted<9>>::instance ();
  EXPECT_EQ (&Singleton<Counted<9>>::instance (), &pack);
  EXPECT_EQ (pack.mValue.mValue, 9);
  EXPECT_EQ (Counted<9>::sConstructions.load (), 1);
  pack.mMutex.lock ();
  EXPECT_TRUE (pack.mMutex.try_lock ());
  pack.mMutex.unlock ();
  pack.mMutex.unlock ();
}

TEST (SingletonTest, RacingFirstRequestsMakeOneObject) {
  constexpr int THREAD_COUNT = 8;
  std::atomic<int> arrived {0};
  void *objects[THREAD_COUNT] = {};
  std::thread threads[THREAD_COUNT];
  for (int i = 0; i < THREAD_COUNT; i++)
    threads[i] = std::thread ([&, i] () {
      arrived++;
      while (arrived.load () < THREAD_COUNT)
        std::this_thread::yield ();
      objects[i] = &Singleton<Counted<10>>::instance ();
    });
  for (auto &i : threads)
    i.join ();
  for (int i = 1; i < THREAD_COUNT; i++)
    EXPECT_EQ (objects[i], objects[0]);
  EXPECT_EQ (Counted<10>::sConstructions.load (), 1);
}

}  // namespace
