#pragma once
// The shape every runtime class shares: a handle whose one member, mThis, is a
// StrongRef to the class's interface; the state lives in an implementation
// object on the framework heap, built by the handle's constructor. Runtime
// classes that work on each other's state (a unique lock on a mutex, a time
// point on a duration) reach that object through the interface's `reference`,
// checked against the implementation's layout.

#include <utility>

#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_record.h"
#include "kovo/extend/strong_ref.h"

namespace Kovo {

// The record an implementation object gives of itself; read_only marks the
// record that the const `reference` hands out.
template <class T>
inline Reference runtime_reference (const T &object, const bool &read_only) {
  const unsigned char r1x = read_only ? 1 : 0;
  return {r1x, static_cast<void *> (const_cast<T *> (&object)), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
}

// Builds IMPLEMENT from args and gives the only strong reference to it, seen
// as its interface ABSTRACT: the typed reference of the build is gone when
// this returns. A failure leaves nothing built.
template <class IMPLEMENT, class ABSTRACT, class... ARGS>
inline StrongRef<ABSTRACT> runtime_make (ARGS &&...args) {
  StrongRef<IMPLEMENT> r1x = StrongRef<IMPLEMENT>::make (std::forward<ARGS> (args)...);
  return r1x.upcast (TYPE_TAG<ABSTRACT>);
}

// The implementation object behind a handle of another runtime class: a
// mutable handle through the mutable `reference`, a const one through the
// const `reference`.
template <class IMPLEMENT, class HANDLE>
inline IMPLEMENT &runtime_from (HANDLE &handle) {
  return SafeReference<IMPLEMENT> (handle.mThis.to ().reference ()).to ();
}

template <class IMPLEMENT, class HANDLE>
inline const IMPLEMENT &runtime_from (const HANDLE &handle) {
  return SafeReference<const IMPLEMENT> (handle.mThis.to ().reference ()).to ();
}

}  // namespace Kovo
