#pragma once
// The nodes with which every process decides, in `initialize`, whether it
// runs: the working-folder variable, the process's member of
// "caches/split_data.json" and the enable switch. Each process aliases them
// as its own `VAR_mWorkingPath`, `CON_mSplitDataJson` and
// `CON_mEnableProcess`; a process's tree holds them once, like any node type.
// None of the three prints anything.

#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/byte_text.h"

namespace Pavix {

// The working folder, absolute and ending with a separator, copied from the
// process's field that `initialize` binds to it.
struct WorkingPathNode {
  Kovo::String<char> mValue;

  explicit WorkingPathNode (Kovo::SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.then (Kovo::Function<void ()> ([this, &tree] () { mValue = tree.later (Kovo::TYPE_TAG<Kovo::String<char>>); }));
  }
};

// The member named PROCESS of the top-level object of "caches/split_data.json";
// unbound when the top level is no object or has no such member. A missing
// file or malformed text fails.
template <const auto &PROCESS>
struct SplitDataJsonNode {
  Kovo::JsonParser mValue;

  explicit SplitDataJsonNode (Kovo::SyntaxTree &tree) {
    const WorkingPathNode &r1x = tree.stack (Kovo::TYPE_TAG<WorkingPathNode>);
    tree.then (Kovo::Function<void ()> ([this, &r1x] () {
      const Kovo::String<char> r2x = r1x.mValue + Kovo::String<char> (Kovo::Plain<char> ("caches/split_data.json"));
      const Kovo::JsonParser r3x = ConsistencyProc::load_json (r2x);
      mValue = r3x.child (byte_text (PROCESS));
    }));
  }
};

// The process runs when its member is present and not null, whatever it holds.
template <class SPLIT_DATA_JSON>
struct EnableProcessNode {
  bool mValue = false;

  explicit EnableProcessNode (Kovo::SyntaxTree &tree) {
    const SPLIT_DATA_JSON &r1x = tree.stack (Kovo::TYPE_TAG<SPLIT_DATA_JSON>);
    tree.then (Kovo::Function<void ()> ([this, &r1x] () { mValue = r1x.mValue.exist (); }));
  }
};

}  // namespace Pavix
