#pragma once
// Objects that exist once per host process, not once per module. The registry
// (GlobalStaticEngine) maps the name text of a type to the one object of that
// type; it is made by the first module that finds the host library's slot
// empty, and every later module takes the one it finds there. GlobalStatic<T>
// is the one T of the process, created by the first module that asks for it;
// Singleton<T> pairs a T with the recursive mutex that its users hold around
// every use. Each module keeps its own strong reference to the registry and to
// each object in a function-local static, so after the first request a module
// never consults the registry again.

#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/hash_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_name.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/extend/weak_ref.h"
#include "kovo/runtime/mutex.h"
#include "kovo/stream/text_writer.h"

// The host-side runtime library (libPavix_Runtime.so), which every module
// that uses a global static links: its one process-wide pointer slot.
#include "platform/runtime/native_unique_compare_exchange.h"

namespace Kovo {

template <class T>
class Singleton;

class GlobalStaticEngine {
 public:
  // One registered type: its name text and the holder of its object. The
  // node owns no count of the holder; null until the object is recorded.
  struct CLAZZ_NODE {
    String<char> mClazzName;
    WeakRef::Holder *mHolder = nullptr;
  };

  // Registrations of another kind, which no operation of this system makes;
  // the table stays in the layout that every module shares.
  struct OTHER_NODE {
    String<char> mOtherName;
    WeakRef::Holder *mHolder = nullptr;
  };

  // The registry. Every module that shares it works on this one object with its
  // own code, so the layout is common to all of them. The tables are read and
  // changed only while mMutex is held.
  struct THIS_PACK {
    Mutex mMutex;
    Deque<OTHER_NODE> mOtherNode;
    HashSet<__int64> mOtherMapping;
    // Nodes are only ever added, so an index stays valid for good.
    Deque<CLAZZ_NODE> mClazzNode;
    // Key hash of a name text to the index of its node.
    HashSet<__int64> mClazzMapping;

    CLAZZ_NODE *find_node (const String<char> &name) {
      const LENGTH r1x = key_hash (name);
      if (mClazzMapping.find (r1x) == VAR_NONE)
        return nullptr;
      const LENGTH index = mClazzMapping.map (r1x);
      if (index == VAR_NONE)
        return nullptr;
      return &node_at (index);
    }

    // A failure leaves both tables as they were: the name is copied before
    // anything changes, and a slot whose mapping fails is given back.
    CLAZZ_NODE *find_or_add_node (const String<char> &name) {
      const LENGTH r1x = key_hash (name);
      if (mClazzMapping.find (r1x) == VAR_NONE) {
        String<char> r2x = name;
        const LENGTH ix = mClazzNode.insert ();
        try {
          mClazzMapping.add (r1x, ix);
        } catch (...) {
          mClazzNode.pop ();
          throw;
        }
        CLAZZ_NODE &r3x = mClazzNode.get (ix);
        r3x.mClazzName = std::move (r2x);
        r3x.mHolder = nullptr;
      }
      const LENGTH index = mClazzMapping.map (r1x);
      if (index == VAR_NONE)
        return nullptr;
      return &node_at (index);
    }

   private:
    // Within the deque's live range, then within its storage.
    CLAZZ_NODE &node_at (const LENGTH &index) {
      dynamic_assert (mClazzNode.ensure_index (index));
      dynamic_assert (index >= 0 && index < mClazzNode.size ());
      return mClazzNode.get (index);
    }
  };

  GlobalStaticEngine () = delete;

  // 64-bit FNV-1a over the characters before the first NUL, highest bit
  // cleared; a name is found by its key alone.
  static LENGTH key_hash (const String<char> &name) {
    if (name.size () == 0)
      return LENGTH (0xCBF29CE484222325 & 0x7FFFFFFFFFFFFFFF);
    return name.hash ();
  }

  // The registry of the process.
  static THIS_PACK &static_unique () {
    static const StrongRef<THIS_PACK> sCache = cache_unique ();
    StrongRef<THIS_PACK> rax = sCache.share ();
    dynamic_assert (rax.exist ());
    return rax.to ();
  }

  // A new strong reference to the registry of the process, installing one when
  // the slot is empty. Of two modules that install at once, the one that loses
  // uses the winner's registry, and its own goes with the local reference.
  static StrongRef<THIS_PACK> cache_unique () {
    void *const r3x = nullptr;
    void *rax = native_unique_compare_exchange (&r3x, &r3x);
    StrongRef<THIS_PACK> r1x;
    if (rax == nullptr) {
      r1x = StrongRef<THIS_PACK>::make ();
      const WeakRef r2x = r1x.weak_aquire ();
      void *const r4x = static_cast<void *> (r2x.holder ());
      rax = native_unique_compare_exchange (&r3x, &r4x);
    }
    dynamic_assert (rax != nullptr);
    return StrongRef<THIS_PACK> (static_cast<WeakRef::Holder *> (rax));
  }
};

namespace Private {

// The name text under which T is registered. A singleton is named by its
// template and its argument, as the console's is; any other type by its own
// name. Both come from the compiler's signature text, the same in every module.
// The writers are lambdas without captures, kept as plain functions.
template <class T>
struct GlobalStaticName {
  using WRITER = Function<void (TextWriter<char> &)>;

  static WRITER writer () {
    const typename WRITER::PROC r1x = [] (TextWriter<char> &writer_) {
      writer_.write (TypeNameInvokeProc::typeid_name_from_func<T> ());
    };
    return WRITER (r1x);
  }
};

template <class T>
struct GlobalStaticName<Singleton<T>> {
  using WRITER = Function<void (TextWriter<char> &)>;

  static WRITER writer () {
    const typename WRITER::PROC r1x = TypeNameInvokeProc::template_key_writer<Singleton<T>, T> ();
    return WRITER (r1x);
  }
};

}  // namespace Private

template <class T>
class GlobalStatic {
 public:
  struct THIS_PACK {
    T mValue;
  };

  GlobalStatic () = delete;

  // The one T of the process.
  static T &unique () {
    static const StrongRef<THIS_PACK> sCache = cache_unique ();
    StrongRef<THIS_PACK> rax = sCache.share ();
    dynamic_assert (rax.exist ());
    return rax.to ().mValue;
  }

  // A new strong reference to the pack of T, creating T when the registry has
  // none. T is built while the registry's mutex is held: its constructor must
  // not ask for a global static. A node whose object could not be made (a
  // failure of an earlier request) is filled by this request.
  static StrongRef<THIS_PACK> cache_unique () {
    GlobalStaticEngine::THIS_PACK &r1x = GlobalStaticEngine::static_unique ();
    ScopedGuard<Mutex> r2x (r1x.mMutex);
    const Function<void (TextWriter<char> &)> r3x = Private::GlobalStaticName<T>::writer ();
    const String<char> r4x = String<char>::make (r3x.to ());
    GlobalStaticEngine::CLAZZ_NODE *rax = r1x.find_node (r4x);
    StrongRef<THIS_PACK> r5x;
    if (rax == nullptr || rax->mHolder == nullptr) {
      rax = r1x.find_or_add_node (r4x);
      dynamic_assert (rax != nullptr);
      r5x = StrongRef<THIS_PACK>::make ();
      const WeakRef r6x = r5x.weak_aquire ();
      rax->mHolder = r6x.holder ();
    }
    return StrongRef<THIS_PACK> (rax->mHolder);
  }
};

template <class T>
class Singleton {
 public:
  struct THIS_PACK {
    RecursiveMutex mMutex;
    T mValue;
  };

  Singleton () : mThis (StrongRef<THIS_PACK>::make ()) {}

  // The process-wide pack. No lock is taken here: the caller holds mMutex for
  // as long as it uses mValue.
  static THIS_PACK &instance () { return GlobalStatic<Singleton>::unique ().mThis.to (); }

  StrongRef<THIS_PACK> mThis;
};

}  // namespace Kovo
