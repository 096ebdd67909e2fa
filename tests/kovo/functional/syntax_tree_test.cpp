// SyntaxTree: the order nodes play in and when their values go, switches with
// optional inputs, refused cycles, variables and declaration failures.

#include "tests/support/failure.h"

#include <string>
#include <vector>

#include "kovo/functional/syntax_tree.h"

namespace {

using Kovo::Function;
using Kovo::LENGTH;
using Kovo::SyntaxTree;
using Kovo::TYPE_TAG;

// What the nodes did, in order: "X" for a body, "X?" for a once-body, "~X" for a release.
std::vector<std::string> &trace () {
  static std::vector<std::string> sTrace;
  return sTrace;
}

struct TraceReset {
  TraceReset () { trace ().clear (); }
};

// A node that stacks its inputs in order and records its body and its release.
template <const char *NAME, class... INPUTS>
struct Node {
  explicit Node (SyntaxTree &tree) {
    (tree.stack (TYPE_TAG<INPUTS>), ...);
    tree.then (Function<void ()> ([] () { trace ().push_back (NAME); }));
  }
  ~Node () { trace ().push_back (std::string ("~") + NAME); }
};

using Trace = std::vector<std::string>;

inline constexpr char NAME_A[] = "A";
inline constexpr char NAME_B1[] = "B1";
inline constexpr char NAME_B2[] = "B2";
inline constexpr char NAME_D[] = "D";

struct DiamondD : Node<NAME_D> {
  using Node::Node;
};
struct DiamondB1 : Node<NAME_B1, DiamondD> {
  using Node::Node;
};
struct DiamondB2 : Node<NAME_B2, DiamondD> {
  using Node::Node;
};
struct DiamondA : Node<NAME_A, DiamondB1, DiamondB2> {
  using Node::Node;
};

TEST (SyntaxTree, FreshTreeHoldsOnlyTheRoot) {
  SyntaxTree tree;
  EXPECT_EQ (tree.length (), 1);
  EXPECT_EQ (tree.root_node (), 0);
  EXPECT_EQ (tree.current_node (), 0);
  const auto &root = tree.node (0);
  EXPECT_EQ (root.mOrder, 0);
  EXPECT_EQ (root.mDepth, 0);
  EXPECT_FALSE (root.mPlaying || root.mOncePlayed || root.mPlayed || root.mIsFunction || root.mIsIteration);
  tree.play ();
  EXPECT_FALSE (tree.node (0).mPlayed);
}

TEST (SyntaxTree, DiamondRunsInputsFirstAndReleasesOnceConsumed) {
  TraceReset reset;
  {
    SyntaxTree tree;
    tree.stack (TYPE_TAG<DiamondA>);
    // Creation order: A, B1, D, B2; orders and depths as the declarations leave them.
    ASSERT_EQ (tree.length (), 5);
    EXPECT_EQ (tree.node (1).mDepth, 1);
    EXPECT_EQ (tree.node (2).mDepth, 2);
    EXPECT_EQ (tree.node (3).mDepth, 3);
    EXPECT_EQ (tree.node (4).mDepth, 2);
    for (LENGTH i = 1; i < 5; i++)
      EXPECT_EQ (tree.node (i).mOrder, 0) << i;
    EXPECT_TRUE (trace ().empty ());
    tree.clean ();
    tree.play ();
    EXPECT_EQ (trace (), (Trace {"D", "B1", "B2", "~D", "A", "~B1", "~B2"}));
    EXPECT_EQ (tree.node (3).mParentPlayed, 2);
    EXPECT_FALSE (tree.node (3).mValue.exist ());
    EXPECT_TRUE (tree.node (1).mValue.exist ());
    EXPECT_TRUE (tree.node (3).mPlayed && !tree.node (3).mPlaying);
    trace ().clear ();
  }
  // The request of the root keeps its value until the tree goes.
  EXPECT_EQ (trace (), (Trace {"~A"}));
}

TEST (SyntaxTree, NothingIsReleasedBeforeClean) {
  TraceReset reset;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<DiamondA>);
  tree.play ();
  EXPECT_EQ (trace (), (Trace {"D", "B1", "B2", "A"}));
  // Arming release afterwards releases at once what was consumed.
  trace ().clear ();
  tree.clean ();
  EXPECT_EQ (trace (), (Trace {"~B1", "~D", "~B2"}));
}

// Two requests: R1 shares X with R0, so X keeps R0's order and runs with R0.
inline constexpr char NAME_R0[] = "R0";
inline constexpr char NAME_R1[] = "R1";
inline constexpr char NAME_X[] = "X";
inline constexpr char NAME_Y[] = "Y";
inline constexpr char NAME_Z[] = "Z";
struct ShareX : Node<NAME_X> {
  using Node::Node;
};
struct OnlyY : Node<NAME_Y> {
  using Node::Node;
};
struct OnlyZ : Node<NAME_Z> {
  using Node::Node;
};
struct Request0 : Node<NAME_R0, ShareX> {
  using Node::Node;
};
struct Request1 : Node<NAME_R1, OnlyY, ShareX, OnlyZ> {
  using Node::Node;
};

TEST (SyntaxTree, EarlierRequestsRunFirstWithTheirSharedInputs) {
  TraceReset reset;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<Request0>);
  tree.stack (TYPE_TAG<Request1>);
  tree.clean ();
  tree.play ();
  // Y and Z tie on {order, -depth}: the heap's positions decide.
  EXPECT_EQ (trace (), (Trace {"X", "R0", "Z", "Y", "R1", "~Y", "~X", "~Z"}));
}

// A switch: its once-body takes the optional input or not.
inline constexpr char NAME_TAKEN[] = "T";
inline constexpr char NAME_BELOW[] = "U";
struct Below : Node<NAME_BELOW> {
  using Node::Node;
};
struct Optional : Node<NAME_TAKEN, Below> {
  using Node::Node;
};

bool gTakeOptional = false;

struct Switch {
  explicit Switch (SyntaxTree &tree) {
    tree.maybe (TYPE_TAG<Optional>);
    // The once-body chooses; only then does the node get its body.
    tree.once (Function<void ()> ([&tree] () {
      trace ().push_back ("S?");
      if (gTakeOptional) {
        tree.stack (TYPE_TAG<Optional>);
        // A nested play runs what was just required and returns at this node's level.
        tree.play ();
        trace ().push_back ("S?done");
      }
      tree.then (Function<void ()> ([] () { trace ().push_back ("S"); }));
    }));
  }
  ~Switch () { trace ().push_back ("~S"); }
};

TEST (SyntaxTree, SwitchTakingItsOptionalInputPlaysItInANestedPlay) {
  TraceReset reset;
  gTakeOptional = true;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<Switch>);
  tree.clean ();
  tree.play ();
  EXPECT_EQ (trace (), (Trace {"S?", "U", "T", "~U", "S?done", "S", "~T"}));
}

TEST (SyntaxTree, SwitchDroppingItsOptionalInputReleasesItUnplayedAndKeepsItsInputs) {
  TraceReset reset;
  gTakeOptional = false;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<Switch>);
  const LENGTH optional = 2;
  ASSERT_EQ (tree.node (optional).mTypeMid, Kovo::Class<Optional>::mid ());
  tree.clean ();
  tree.play ();
  EXPECT_EQ (trace (), (Trace {"S?", "S", "~T"}));
  EXPECT_FALSE (tree.node (optional).mPlayed);
  EXPECT_EQ (tree.node (optional).mParent.length (), 0);
  // The dropped node never ran, so its own input stays until the tree goes.
  EXPECT_TRUE (tree.node (optional + 1).mValue.exist ());
}

// A function node keeps its inputs alive until it is released itself.
inline constexpr char NAME_G[] = "G";
struct FunctionInput : Node<NAME_X> {
  using Node::Node;
};
struct FunctionNode {
  explicit FunctionNode (SyntaxTree &tree) {
    tree.mark_as_function ();
    tree.stack (TYPE_TAG<FunctionInput>);
    tree.then (Function<void ()> ([] () { trace ().push_back ("F"); }));
  }
  ~FunctionNode () { trace ().push_back ("~F"); }
};
struct UsesFunction : Node<NAME_G, FunctionNode> {
  using Node::Node;
};
struct TopOfFunction : Node<NAME_A, UsesFunction> {
  using Node::Node;
};

TEST (SyntaxTree, FunctionNodesHoldTheirInputsUntilReleased) {
  TraceReset reset;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<TopOfFunction>);
  tree.clean ();
  tree.play ();
  EXPECT_EQ (trace (), (Trace {"X", "F", "G", "~F", "~X", "A", "~G"}));
}

// Two node types that declare each other close a cycle.
struct CycleB;
inline constexpr char NAME_CYCLE_A[] = "CA";
inline constexpr char NAME_CYCLE_B[] = "CB";
struct CycleA : Node<NAME_CYCLE_A, CycleB> {
  using Node::Node;
};
struct CycleB : Node<NAME_CYCLE_B, CycleA> {
  using Node::Node;
};

TEST (SyntaxTree, AnEdgeThatClosesACycleIsRefused) {
  SyntaxTree tree;
  EXPECT_FAILS ("i != curr", tree.stack (TYPE_TAG<CycleA>));
  // The node whose construction failed stays current.
  EXPECT_NE (tree.current_node (), tree.root_node ());
}

struct Throwing {
  explicit Throwing (SyntaxTree &tree) {
    tree.then (Function<void ()> ([] () { dynamic_assert (1 == 2); }));
  }
};

TEST (SyntaxTree, AThrowingBodyLeavesItsNodeCurrentAndQueued) {
  SyntaxTree tree;
  tree.stack (TYPE_TAG<Throwing>);
  EXPECT_FAILS ("1 == 2", tree.play ());
  EXPECT_EQ (tree.current_node (), 1);
  EXPECT_TRUE (tree.node (1).mPlaying);
  EXPECT_TRUE (tree.node (1).mOncePlayed);
  EXPECT_FALSE (tree.node (1).mPlayed);
}

// The working-path pattern: a variable bound from outside, copied in by its body.
struct Variable {
  Kovo::String<char> mPath;
  explicit Variable (SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.then (Function<void ()> ([this, &tree] () { mPath = tree.later (TYPE_TAG<Kovo::String<char>>); }));
  }
};
struct UsesVariable {
  explicit UsesVariable (SyntaxTree &tree) : mVariable (tree.stack (TYPE_TAG<Variable>)) {
    tree.then (Function<void ()> ([this] () { trace ().push_back (std::string (mVariable.mPath.raw ().self (), std::size_t (mVariable.mPath.length ()))); }));
  }
  const Variable &mVariable;
};

TEST (SyntaxTree, VariablesAreBoundByAddressAndCopiedWhenTheyPlay) {
  TraceReset reset;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<UsesVariable>);
  Kovo::String<char> first ("first");
  Kovo::String<char> second ("/work/second");
  tree.redo (TYPE_TAG<Variable>, first);
  // The last binding before the node plays wins; the holder is kept.
  tree.redo (TYPE_TAG<Variable>, second);
  tree.play ();
  EXPECT_EQ (trace (), (Trace {"/work/second"}));
  EXPECT_FAILS ("!(mTree[iy].mPlayed)", tree.redo (TYPE_TAG<Variable>, first));
}

struct Plain {
  explicit Plain (SyntaxTree &) {}
};
struct Unbound {
  explicit Unbound (SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.then (Function<void ()> ([&tree] () { tree.later (TYPE_TAG<Kovo::String<char>>); }));
  }
};

TEST (SyntaxTree, VariableMisuseIsRefused) {
  SyntaxTree tree;
  Kovo::String<char> path ("x");
  // A variable nothing has declared gets a bare record, which is no iteration node.
  EXPECT_FAILS ("mTree[iy].mIsIteration", tree.redo (TYPE_TAG<Plain>, path));
  EXPECT_FAILS ("ix != root_node ()", tree.later (TYPE_TAG<Kovo::String<char>>));
  tree.stack (TYPE_TAG<Unbound>);
  EXPECT_FAILS ("mTree[ix].mLater.exist ()", tree.play ());
}

// Declarations refused by their checks, each leaving the node as it was.
struct ThenTwice {
  explicit ThenTwice (SyntaxTree &tree) {
    tree.then (Function<void ()> ([] () {}));
    tree.then (Function<void ()> ([] () {}));
  }
};
struct OnceAfterThen {
  explicit OnceAfterThen (SyntaxTree &tree) {
    tree.then (Function<void ()> ([] () {}));
    tree.once (Function<void ()> ([] () {}));
  }
};
struct OnceOnFunction {
  explicit OnceOnFunction (SyntaxTree &tree) {
    tree.mark_as_function ();
    tree.once (Function<void ()> ([] () {}));
  }
};
struct OnceOnIteration {
  explicit OnceOnIteration (SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.once (Function<void ()> ([] () {}));
  }
};
struct MarkAfterThen {
  explicit MarkAfterThen (SyntaxTree &tree) {
    tree.then (Function<void ()> ([] () {}));
    tree.mark_as_function ();
  }
};
struct StackAfterThen {
  explicit StackAfterThen (SyntaxTree &tree) {
    tree.then (Function<void ()> ([] () {}));
    tree.stack (TYPE_TAG<Plain>);
  }
};
struct StacksItself {
  explicit StacksItself (SyntaxTree &tree) { tree.stack (TYPE_TAG<StacksItself>); }
};
struct MaybeItself {
  explicit MaybeItself (SyntaxTree &tree) { tree.maybe (TYPE_TAG<MaybeItself>); }
};
struct MaybeAfterOnce {
  explicit MaybeAfterOnce (SyntaxTree &tree) {
    tree.once (Function<void ()> ([] () {}));
    tree.maybe (TYPE_TAG<Plain>);
  }
};
struct OnceStacksUndeclared {
  explicit OnceStacksUndeclared (SyntaxTree &tree) {
    tree.once (Function<void ()> ([&tree] () { tree.stack (TYPE_TAG<Plain>); }));
  }
};
struct StackedOnly {
  explicit StackedOnly (SyntaxTree &) {}
};
struct OnceStacksRequired {
  explicit OnceStacksRequired (SyntaxTree &tree) {
    tree.stack (TYPE_TAG<StackedOnly>);
    tree.once (Function<void ()> ([&tree] () { tree.stack (TYPE_TAG<StackedOnly>); }));
  }
};
struct ThenFromBody {
  explicit ThenFromBody (SyntaxTree &tree) {
    tree.then (Function<void ()> ([&tree] () { tree.then (Function<void ()> ([] () {})); }));
  }
};

template <class T>
void stack_and_play (SyntaxTree &tree) {
  tree.stack (TYPE_TAG<T>);
  tree.play ();
}

TEST (SyntaxTree, DeclarationFailures) {
  struct Case {
    void (*run) (SyntaxTree &);
    const char *condition;
  };
  const Case cases[] = {
      {&stack_and_play<ThenTwice>, "!(mTree[ix].mActor.exist ())"},
      {&stack_and_play<OnceAfterThen>, "!(mTree[ix].mActor.exist ())"},
      {&stack_and_play<OnceOnFunction>, "!(mTree[ix].mIsFunction)"},
      {&stack_and_play<OnceOnIteration>, "!(mTree[ix].mIsIteration)"},
      {&stack_and_play<MarkAfterThen>, "!(mTree[ix].mActor.exist ())"},
      {&stack_and_play<StackAfterThen>, "!(mTree[ix].mActor.exist ())"},
      {&stack_and_play<StacksItself>, "ix != iy"},
      {&stack_and_play<MaybeItself>, "ix != iy"},
      {&stack_and_play<MaybeAfterOnce>, "!(mTree[ix].mOnceActor.exist ())"},
      {&stack_and_play<OnceStacksUndeclared>, "mTree[iy].mParent.find (ix) != VAR_NONE"},
      {&stack_and_play<OnceStacksRequired>, "mTree[ix].mMaybe.find (iy) != VAR_NONE"},
      {&stack_and_play<ThenFromBody>, "!(mTree[ix].mActor.exist ())"},
      {[] (SyntaxTree &tree) { tree.then (Function<void ()> ([] () {})); }, "ix != root_node ()"},
      {[] (SyntaxTree &tree) { tree.once (Function<void ()> ([] () {})); }, "ix != root_node ()"},
      {[] (SyntaxTree &tree) { tree.mark_as_function (); }, "ix != root_node ()"},
      {[] (SyntaxTree &tree) { tree.mark_as_iteration (); }, "ix != root_node ()"},
  };
  for (const auto &i : cases) {
    SyntaxTree tree;
    EXPECT_FAILS (i.condition, i.run (tree)) << i.condition;
  }
}

struct CleansFromBody {
  explicit CleansFromBody (SyntaxTree &tree) {
    tree.then (Function<void ()> ([&tree] () { tree.clean (); }));
  }
};

TEST (SyntaxTree, CleanOnlyFromTheRootAndReleasedNodesAreNotBuiltAgain) {
  {
    SyntaxTree tree;
    EXPECT_FAILS ("ix == root_node ()", stack_and_play<CleansFromBody> (tree));
  }
  TraceReset reset;
  SyntaxTree tree;
  tree.stack (TYPE_TAG<DiamondA>);
  tree.clean ();
  tree.play ();
  // D was evaluated and released: declaring it anew is refused.
  EXPECT_FAILS ("!(mTree[iy].mOncePlayed)", tree.stack (TYPE_TAG<DiamondD>));
}

// More than 256 node types: records move to new storage, values and indices stay.
template <int N>
struct Many {
  LENGTH mValue = N;
  explicit Many (SyntaxTree &tree) {
    if constexpr (N > 0)
      tree.stack (TYPE_TAG<Many<N - 1>>);
  }
};

template <int... N>
void stack_many (SyntaxTree &tree, std::integer_sequence<int, N...>) {
  (tree.stack (TYPE_TAG<Many<N * 10 + 9>>), ...);
}

TEST (SyntaxTree, RecordsRelocateWhenTheTreeGrows) {
  SyntaxTree tree;
  const Many<0> &first = tree.stack (TYPE_TAG<Many<0>>);
  stack_many (tree, std::make_integer_sequence<int, 30> ());
  EXPECT_EQ (tree.length (), 301);
  EXPECT_EQ (first.mValue, 0);
  EXPECT_EQ (&tree.stack (TYPE_TAG<Many<0>>), &first);
  EXPECT_EQ (tree.stack (TYPE_TAG<Many<299>>).mValue, 299);
  tree.play ();
  EXPECT_TRUE (tree.node (300).mPlayed);
}

// Node types of a dispatcher (number 0) that every variant's tree stacks, and
// node types of the same short name in two variants.
struct Dispatcher {
  struct CON_mEnableProcess {
    LENGTH mBuilt = 0;
    explicit CON_mEnableProcess (SyntaxTree &tree) { tree.then (Function<void ()> ([this] () { mBuilt++; })); }
  };
};

template <LENGTH N>
struct Variant {
  struct CON_mSetting {
    const Dispatcher::CON_mEnableProcess &mEnable;
    explicit CON_mSetting (SyntaxTree &tree) : mEnable (tree.stack (TYPE_TAG<Dispatcher::CON_mEnableProcess>)) {
      tree.then (Function<void ()> ([] () {}));
    }
  };
};

TEST (SyntaxTree, SharedNodeTypesGetANodeInEachTreeAndVariantsStayApart) {
  SyntaxTree first;
  SyntaxTree second;
  const auto &one = first.stack (TYPE_TAG<Variant<1>::CON_mSetting>);
  const auto &two = first.stack (TYPE_TAG<Variant<2>::CON_mSetting>);
  const auto &other = second.stack (TYPE_TAG<Variant<1>::CON_mSetting>);
  // One node of the dispatcher's type per tree, serving both variants of that tree.
  EXPECT_EQ (first.length (), 4);
  EXPECT_EQ (&one.mEnable, &two.mEnable);
  EXPECT_NE (&one.mEnable, &other.mEnable);
  first.play ();
  EXPECT_EQ (one.mEnable.mBuilt, 1);
  EXPECT_EQ (other.mEnable.mBuilt, 0);
}

}  // namespace
