// The node helpers every process graph is written with: a node declares its
// inputs in the order of its list, which decides the order of evaluation; an
// order-only input is evaluated but not passed; and a switch evaluates only
// the branch its flag chooses.

#include "pavix_skybox/process_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using Kovo::SyntaxTree;
using Pavix::action_node;
using Pavix::compute_node;
using Pavix::switch_action_node;
using Pavix::switch_value_node;

// The bodies that ran, in the order they ran.
std::vector<std::string> g_ran;
bool g_use_extras = false;

int ran (const char *name, const int &value) {
  g_ran.push_back (name);
  return value;
}

// A node without inputs whose value is VALUE.
template <const char *NAME, int VALUE>
struct Leaf {
  int mValue = 0;
  explicit Leaf (SyntaxTree &tree) {
    compute_node (tree, NAME, mValue, [] { return ran (NAME, VALUE); });
  }
};

constexpr char FIRST[] = "First";
constexpr char SECOND[] = "Second";
constexpr char ORDER_ONLY[] = "OrderOnly";
constexpr char EXTRAS[] = "Extras";
constexpr char COMPUTED[] = "Computed";
using First = Leaf<FIRST, 2>;
using Second = Leaf<SECOND, 3>;
using OrderOnly = Leaf<ORDER_ONLY, 0>;
using Extras = Leaf<EXTRAS, 7>;
using Computed = Leaf<COMPUTED, 5>;

// Its list names Second before First: Second is declared and passed first.
struct Joined {
  int mJoined = 0;
  explicit Joined (SyntaxTree &tree) {
    compute_node (
        tree, "Joined", mJoined, [] (const int &second, const int &first) { return ran ("Joined", second * 10 + first); },
        &Second::mValue, &First::mValue, Kovo::TYPE_TAG<OrderOnly>);
  }
};

struct Flag {
  bool mUseExtras = false;
  explicit Flag (SyntaxTree &tree) {
    compute_node (tree, "Flag", mUseExtras, [] { return g_use_extras; });
  }
};

struct Chosen {
  int mChosen = 0;
  explicit Chosen (SyntaxTree &tree) {
    switch_value_node (tree, "Chosen", mChosen, &Flag::mUseExtras, &Computed::mValue,
                       [] (const int &extras) { return extras; }, &Extras::mValue);
  }
};

struct Writer {
  explicit Writer (SyntaxTree &tree) {
    action_node (tree, "Writer", [] (const int &computed) { ran ("Writer", computed); }, &Computed::mValue);
  }
};

struct WriterSwitch {
  explicit WriterSwitch (SyntaxTree &tree) {
    switch_action_node (tree, "WriterSwitch", &Flag::mUseExtras, Kovo::TYPE_TAG<Writer>);
  }
};

// Evaluates NODE in tree, as a process's root does, and gives its value.
template <class NODE>
const NODE &play (SyntaxTree &tree, const bool &use_extras) {
  g_ran.clear ();
  g_use_extras = use_extras;
  const NODE &ret = tree.stack (Kovo::TYPE_TAG<NODE>);
  tree.play ();
  return ret;
}

// The bodies print their node's names; the test keeps them off the output.
class ProcessNodesTest : public ::testing::Test {
 protected:
  kovo_test::StdoutCapture mStdout;
};

// The graph's records in the order the nodes were declared, the root left out.
std::vector<Kovo::LENGTH> declared (const SyntaxTree &tree) {
  std::vector<Kovo::LENGTH> ret;
  for (Kovo::LENGTH i = 0; i < tree.length (); i++)
    if (i != tree.root_node ())
      ret.push_back (tree.node (i).mTypeMid);
  return ret;
}

TEST_F (ProcessNodesTest, InputsAreDeclaredInListOrderAndOnlyValuesArePassed) {
  SyntaxTree tree;
  EXPECT_EQ (play<Joined> (tree, false).mJoined, 32);
  EXPECT_EQ (declared (tree), (std::vector<Kovo::LENGTH> {Kovo::Class<Joined>::mid (), Kovo::Class<Second>::mid (),
                                                          Kovo::Class<First>::mid (), Kovo::Class<OrderOnly>::mid ()}));
  EXPECT_EQ (std::count (g_ran.begin (), g_ran.end (), "OrderOnly"), 1);
  EXPECT_EQ (g_ran.back (), "Joined");
}

TEST_F (ProcessNodesTest, SwitchesEvaluateTheChosenBranchOnly) {
  struct CASE {
    bool mUseExtras;
    int mValue;
    std::vector<std::string> mValueRan;
    std::vector<std::string> mActionRan;
  };
  for (const CASE &test_case :
       {CASE {false, 5, {"Computed"}, {"Computed", "Writer"}}, CASE {true, 7, {"Extras"}, {}}}) {
    SyntaxTree value_tree;
    EXPECT_EQ (play<Chosen> (value_tree, test_case.mUseExtras).mChosen, test_case.mValue) << test_case.mUseExtras;
    EXPECT_EQ (g_ran, test_case.mValueRan) << test_case.mUseExtras;
    SyntaxTree action_tree;
    play<WriterSwitch> (action_tree, test_case.mUseExtras);
    EXPECT_EQ (g_ran, test_case.mActionRan) << test_case.mUseExtras;
  }
}

}  // namespace
