#pragma once
// The frame every process graph stands on. A node is one call of a helper
// here: its inputs and the computation's arguments are one list, each entry
// naming the node to stack and the member of it to pass, so the order of the
// list is the order in which the node declares its inputs, from which the
// order of evaluation follows.
//
// Besides the helpers, the nodes with which every process decides, in
// `initialize`, whether it runs: the working-folder variable, the process's
// member of "caches/split_data.json" and the enable switch, which each
// process aliases as its own `VAR_mWorkingPath`, `CON_mSplitDataJson` and
// `CON_mEnableProcess` (none of the three prints anything); the JSON-file
// node; the two settings nodes, `CON_mSettingXml` and `CON_mSetting`; and the
// frame of `execute`.

#include <tuple>
#include <type_traits>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/time_point.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/build_time.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/process_settings.h"
#include "pavix_skybox/process_shape.h"

namespace Pavix {

// An input the body reads: the node that holds member is stacked, and a
// reference to its member is passed.
template <class NODE, class VALUE>
std::tuple<const VALUE &> stack_input (Kovo::SyntaxTree &tree, VALUE NODE::*member) {
  const NODE &node = tree.stack (Kovo::TYPE_TAG<NODE>);
  return std::tuple<const VALUE &> (node.*member);
}

// An input stacked for its order only, given by its type tag: the body does
// not read its value (SUB_mToVector).
template <class NODE>
std::tuple<> stack_input (Kovo::SyntaxTree &tree, void (&node)(const Kovo::ARGV<NODE> &)) {
  tree.stack (node);
  return {};
}

// A member of a node that inherits it (the JSON-file nodes), as a member of
// NODE itself, so that NODE and not its base is the node stacked.
template <class NODE, class VALUE, class OWNER>
constexpr VALUE NODE::*member_of (VALUE OWNER::*member) {
  return member;
}

// Stacks the inputs in the order given (a braced list is evaluated left to
// right) and gives the values the body reads, in that order.
template <class... INPUT>
auto stack_inputs (Kovo::SyntaxTree &tree, INPUT &&...inputs) {
  const std::tuple<decltype (stack_input (tree, inputs))...> parts {stack_input (tree, inputs)...};
  return std::apply ([] (const auto &...part) { return std::tuple_cat (part...); }, parts);
}

// An action node (ACT_m...): after its inputs, the body prints the node's
// name and calls compute with the inputs' values.
template <class COMPUTE, class... INPUT>
void action_node (Kovo::SyntaxTree &tree, const char *name, const COMPUTE &compute, INPUT &&...inputs) {
  const auto values = stack_inputs (tree, inputs...);
  tree.then (Kovo::Function<void ()> ([name, compute, values] () {
    Kovo::ConsoleProc::info (Kovo::String<char> (name));
    std::apply (compute, values);
  }));
}

// A node of one value: as an action node, storing what compute gives.
template <class RESULT, class COMPUTE, class... INPUT>
void compute_node (Kovo::SyntaxTree &tree, const char *name, RESULT &result, const COMPUTE &compute,
                   INPUT &&...inputs) {
  action_node (tree, name, [&result, compute] (const auto &...values) { result = compute (values...); }, inputs...);
}

// The node of an input entry given as a member.
template <class INPUT>
struct InputNode;

template <class NODE, class VALUE>
struct InputNode<VALUE NODE::*> {
  using NODE_TYPE = NODE;
};

// The value a switch takes from its computed alternative: a copy, made with
// `copy` where the type has no copy assignment (images).
template <class VALUE>
VALUE copy_of (const VALUE &value) {
  if constexpr (std::is_copy_assignable_v<VALUE>)
    return value;
  else
    return value.copy ();
}

// A switch between the computed result and the one read from "extras/": the
// flag member of node FLAG chooses in the switch's once step, after the flag
// has been evaluated. The action form prints the name there and, when the
// result is computed, stacks the computed action and plays it at once; with
// the result from "extras/" there is nothing to do.
template <class FLAG, class COMPUTED>
void switch_action_node (Kovo::SyntaxTree &tree, const char *name, const bool FLAG::*use_extras,
                         void (&computed)(const Kovo::ARGV<COMPUTED> &)) {
  const FLAG &flag = tree.stack (Kovo::TYPE_TAG<FLAG>);
  tree.maybe (computed);
  tree.once (Kovo::Function<void ()> ([&tree, name, &flag, use_extras, &computed] () {
    Kovo::ConsoleProc::info (Kovo::String<char> (name));
    if (flag.*use_extras)
      return;
    tree.stack (computed);
    tree.play ();
  }));
}

// The value form: the once step stacks the chosen branch and registers the
// body that prints the name and takes the value: a copy of the member
// computed, or read called with the values of the members inputs, whose
// nodes are stacked only when the value comes from "extras/".
template <class FLAG, class SHARE, class VALUE, class READ, class... INPUT>
void switch_value_node (Kovo::SyntaxTree &tree, const char *name, VALUE &value, const bool FLAG::*use_extras,
                        VALUE SHARE::*computed, const READ &read, INPUT... inputs) {
  const FLAG &flag = tree.stack (Kovo::TYPE_TAG<FLAG>);
  (tree.maybe (Kovo::TYPE_TAG<typename InputNode<INPUT>::NODE_TYPE>), ...);
  tree.maybe (Kovo::TYPE_TAG<SHARE>);
  tree.once (Kovo::Function<void ()> ([&tree, name, &value, &flag, use_extras, computed, read, inputs...] () {
    if (flag.*use_extras)
      compute_node (tree, name, value, read, inputs...);
    else
      compute_node (tree, name, value, &copy_of<VALUE>, computed);
  }));
}

// The working folder, absolute and ending with a separator, copied from the
// process's field that `initialize` binds to it.
struct WorkingPathNode {
  Kovo::String<char> mValue;

  explicit WorkingPathNode (Kovo::SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.then (Kovo::Function<void ()> (
        [this, &tree] () { mValue = tree.later (Kovo::TYPE_TAG<Kovo::String<char>>); }));
  }
};

// The member named PROCESS of the top-level object of "caches/split_data.json";
// unbound when the top level is no object or has no such member. A missing
// file or malformed text fails.
template <const auto &PROCESS>
struct SplitDataJsonNode {
  Kovo::JsonParser mValue;

  explicit SplitDataJsonNode (Kovo::SyntaxTree &tree) {
    const WorkingPathNode &working = tree.stack (Kovo::TYPE_TAG<WorkingPathNode>);
    tree.then (Kovo::Function<void ()> ([this, &working] () {
      const Kovo::JsonParser document = ConsistencyProc::load_json (path_of (working.mValue, SPLIT_DATA_JSON));
      mValue = document.child (byte_text (PROCESS));
    }));
  }
};

// The process runs when its member is present and not null, whatever it holds.
template <class SPLIT_DATA_JSON_NODE>
struct EnableProcessNode {
  bool mValue = false;

  explicit EnableProcessNode (Kovo::SyntaxTree &tree) {
    const SPLIT_DATA_JSON_NODE &split_data = tree.stack (Kovo::TYPE_TAG<SPLIT_DATA_JSON_NODE>);
    tree.then (Kovo::Function<void ()> ([this, &split_data] () { mValue = split_data.mValue.exist (); }));
  }
};

// A JSON input of the working folder at RELATIVE, loaded and parsed whole.
template <const char *NAME, const char *RELATIVE>
struct JsonInput {
  Kovo::JsonParser mDocument;

  explicit JsonInput (Kovo::SyntaxTree &tree) {
    compute_node (
        tree, NAME, mDocument,
        [] (const Kovo::String<char> &working) { return ConsistencyProc::load_json (path_of (working, RELATIVE)); },
        &WorkingPathNode::mValue);
  }
};

// "CON_mSettingXml": the element _Morlane/PROCESS of the merged "setting.xml".
template <const char *PROCESS>
struct SettingXmlNode {
  Kovo::XmlParser mSettingXml;

  explicit SettingXmlNode (Kovo::SyntaxTree &tree) {
    compute_node (
        tree, "CON_mSettingXml", mSettingXml,
        [] (const Kovo::String<char> &working) { return compute_setting_element (working, PROCESS); },
        &WorkingPathNode::mValue);
  }
};

// "CON_mSetting": the process's settings record, read by READ from the
// element that SETTING_XML_NODE holds.
template <class SETTING_XML_NODE, auto READ>
struct SettingNode {
  decltype (READ (std::declval<const Kovo::XmlParser &> ())) mSetting {};

  explicit SettingNode (Kovo::SyntaxTree &tree) {
    compute_node (tree, "CON_mSetting", mSetting, READ, &SETTING_XML_NODE::mSettingXml);
  }
};

// The frame of every process's `execute`: the banner with the title and the
// module's build time, then either the process's actions in the order given,
// with each value released once nothing needs it any more, or the skip line
// with the name; then the time taken.
template <class... ACTION>
void execute_common (ProcessShape &process, const Kovo::String<char> &title, const char *name,
                     void (&...actions)(const Kovo::ARGV<ACTION> &)) {
  Kovo::ConsoleProc::print ();
  Kovo::ConsoleProc::info (title, ":");
  Kovo::ConsoleProc::info ("BUILD-TIME = ", Kovo::String<char> (build_time ()));
  Kovo::ConsoleProc::warn ("in ", process.mWorkingName, " (", process.mWorkingPath, ")");
  const Kovo::TimePoint begin = Kovo::TimePoint::now ();
  if (process.mEnableProcess) {
    (process.mSyntaxTree.stack (actions), ...);
    process.mSyntaxTree.clean ();
    process.mSyntaxTree.play ();
  } else {
    Kovo::ConsoleProc::warn ("skip ", Kovo::String<char> (name));
  }
  const Kovo::TimePoint end = Kovo::TimePoint::now ();
  Kovo::ConsoleProc::warn ("total time costs : ", ConsistencyProc::time_cost_text (begin, end));
  Kovo::ConsoleProc::info ("all done");
  Kovo::ConsoleProc::print ();
}

// A process whose title is its name.
template <class... ACTION>
void execute_common (ProcessShape &process, const char *name, void (&...actions)(const Kovo::ARGV<ACTION> &)) {
  execute_common (process, Kovo::String<char> (name), name, actions...);
}

}  // namespace Pavix
