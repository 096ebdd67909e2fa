// The process shape: the bound folder, the enable node, initialising and releasing through failures.

#include "tests/support/failure.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kovo/basic/function.h"
#include "kovo/runtime/runtime_handle.h"
#include "pavix_skybox/process_shape.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using Kovo::Function;
using Kovo::String;
using Kovo::SyntaxTree;
using Kovo::TYPE_TAG;
using kovo_test::text_of;

// What the nodes did: "X" for a body, "~X" for a release.
std::vector<std::string> &trace () {
  static std::vector<std::string> sTrace;
  return sTrace;
}

String<char> str (const std::string &text) { return String<char> (text.c_str ()); }

// The working folder variable, as every process has it.
struct VAR_mWorkingPath {
  String<char> mValue;
  // The bound folder, read again while the node goes: it must still be there.
  const String<char> *mBound = nullptr;

  explicit VAR_mWorkingPath (SyntaxTree &tree) {
    tree.mark_as_iteration ();
    tree.then (Function<void ()> ([this, &tree] () {
      mBound = &tree.later (TYPE_TAG<String<char>>);
      mValue = *mBound;
      trace ().push_back ("VAR");
    }));
  }

  ~VAR_mWorkingPath () { trace ().push_back (mBound == nullptr ? "~VAR" : "~VAR " + text_of (*mBound)); }
};

// Enabled when the project's "split.txt" begins with '1'; a missing file fails.
struct CON_mEnableProcess {
  bool mValue = false;
  const VAR_mWorkingPath &mWorkingPath;

  explicit CON_mEnableProcess (SyntaxTree &tree) : mWorkingPath (tree.stack (TYPE_TAG<VAR_mWorkingPath>)) {
    tree.then (Function<void ()> ([this] () {
      trace ().push_back ("CON");
      const auto bytes = Kovo::FileSystemProc::load_file (mWorkingPath.mValue + str ("split.txt"));
      mValue = bytes.size () > 0 && bytes[0] == '1';
    }));
  }

  ~CON_mEnableProcess () { trace ().push_back ("~CON"); }
};

// An action that fails, for a failed execute.
struct ACT_mFailure {
  explicit ACT_mFailure (SyntaxTree &tree) {
    // named for the failure text
    const VAR_mWorkingPath &r1x = tree.stack (TYPE_TAG<VAR_mWorkingPath>);
    tree.then (Function<void ()> ([&r1x] () {
      trace ().push_back ("ACT");
      dynamic_assert (r1x.mValue.empty ());
    }));
  }

  ~ACT_mFailure () { trace ().push_back ("~ACT"); }
};

// The two-node process: its enable node brings the variable in.
class SplitProcess : public Pavix::ProcessShape {
 public:
  void initialize (const String<char> &working_folder) override {
    initialize_common (working_folder, TYPE_TAG<CON_mEnableProcess>, TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {
    mSyntaxTree.stack (TYPE_TAG<ACT_mFailure>);
    mSyntaxTree.clean ();
    mSyntaxTree.play ();
  }
};

// An enable node that needs nothing: the process stacks the variable itself.
struct CON_mAlwaysEnabled {
  bool mValue = false;
  explicit CON_mAlwaysEnabled (SyntaxTree &tree) {
    tree.then (Function<void ()> ([this] () { mValue = true; }));
  }
};

class AlwaysProcess : public Pavix::ProcessShape {
 public:
  void initialize (const String<char> &working_folder) override {
    initialize_common (working_folder, TYPE_TAG<CON_mAlwaysEnabled>, TYPE_TAG<VAR_mWorkingPath>);
  }

  void execute () override {}
};

template <class PROCESS>
Kovo::StrongRef<Pavix::Process> make_process () {
  return Kovo::runtime_make<PROCESS, Pavix::Process> ();
}

template <class PROCESS>
PROCESS &object_of (Kovo::StrongRef<Pavix::Process> &process) {
  return static_cast<PROCESS &> (process.to ());
}

// A project folder with its split file, and the current folder moved into
// the test's own folder while the test runs.
class ProcessShapeTest : public ::testing::Test {
 protected:
  void SetUp () override {
    trace ().clear ();
    mCurrent = fs::current_path ();
    fs::create_directories (mFolder / "proj" / "sub");
    split ("1");
    fs::current_path (mFolder);
  }

  void TearDown () override {
    fs::current_path (mCurrent);
  }

  void split (const std::string &text) const { std::ofstream (mFolder / "proj" / "split.txt") << text; }

  std::string project () const { return (mFolder / "proj").string (); }

  // Removed after TearDown has moved the current folder out of it.
  kovo_test::TempFolder mTemp {"pavix-shape-"};
  const fs::path mFolder = mTemp.path ();
  fs::path mCurrent;
};

TEST_F (ProcessShapeTest, NewObjectIsEmpty) {
  Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
  const SplitProcess &object = object_of<SplitProcess> (process);
  EXPECT_TRUE (object.mWorkingPath.empty ());
  EXPECT_TRUE (object.mWorkingName.empty ());
  EXPECT_EQ (object.mSyntaxTree.length (), 1);
  EXPECT_FALSE (object.mEnableProcess);
}

TEST_F (ProcessShapeTest, FolderIsMadeAbsoluteAndNamedAsGiven) {
  const std::string folder = project ();
  const struct {
    std::string mArg;
    std::string mPath;
    std::string mName;
  } CASES[] = {
      {folder, folder + "/", "proj"},
      {"./proj", folder + "/", "proj"},
      {"./proj/sub/..", folder + "/", ".."},
      {"../" + mFolder.filename ().string () + "/proj/sub", folder + "/sub/", "sub"},
      {mFolder.string () + "\\proj", folder + "/", "proj"},
      // Other relative folders stay relative: the host hands over absolute ones.
      {"proj", "proj/", "proj"},
      {"proj/../proj/sub", "proj/sub/", "sub"},
      {"proj\\sub", "proj/sub/", "sub"},
  };
  for (const auto &test_case : CASES) {
    Kovo::StrongRef<Pavix::Process> process = make_process<AlwaysProcess> ();
    process.to ().initialize (str (test_case.mArg));
    const AlwaysProcess &object = object_of<AlwaysProcess> (process);
    EXPECT_EQ (text_of (object.mWorkingPath), test_case.mPath) << test_case.mArg;
    EXPECT_EQ (text_of (object.mWorkingName), test_case.mName) << test_case.mArg;
    EXPECT_TRUE (object.mEnableProcess) << test_case.mArg;
  }
}

TEST_F (ProcessShapeTest, EnableNodeDecidesThroughTheBoundFolder) {
  for (const char *text : {"1", "0", ""}) {
    trace ().clear ();
    split (text);
    Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
    process.to ().initialize (str ("./proj"));
    SplitProcess &object = object_of<SplitProcess> (process);
    EXPECT_EQ (object.mEnableProcess, text[0] == '1') << text;
    // Root, the enable node and the variable it brought in; nothing else was stacked.
    EXPECT_EQ (object.mSyntaxTree.length (), 3);
    EXPECT_EQ (trace (), (std::vector<std::string> {"VAR", "CON"}));
    const VAR_mWorkingPath &variable = object.mSyntaxTree.stack (TYPE_TAG<VAR_mWorkingPath>);
    EXPECT_EQ (text_of (variable.mValue), project () + "/");
    EXPECT_EQ (variable.mBound, &object.mWorkingPath);
  }
}

TEST_F (ProcessShapeTest, VariableThatTheEnableNodeDoesNotNeedIsStackedByTheRoot) {
  Kovo::StrongRef<Pavix::Process> process = make_process<AlwaysProcess> ();
  process.to ().initialize (str (project ()));
  const AlwaysProcess &object = object_of<AlwaysProcess> (process);
  ASSERT_EQ (object.mSyntaxTree.length (), 3);
  EXPECT_TRUE (object.mSyntaxTree.node (2).mPlayed);
  EXPECT_EQ (object.mSyntaxTree.node (2).mTypeMid, Kovo::Class<VAR_mWorkingPath>::mid ());
  EXPECT_EQ (object.mSyntaxTree.node (object.mSyntaxTree.root_node ()).mChild.length (), 2);
}

// The variable is evaluated once per object: a new folder needs a new object.
TEST_F (ProcessShapeTest, SecondInitializeFailsInTheBinding) {
  Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
  process.to ().initialize (str ("./proj"));
  EXPECT_FAILS ("!(mTree[iy].mPlayed)", process.to ().initialize (str ("./proj/sub")));
}

TEST_F (ProcessShapeTest, TrailingSeparatorFailsBeforeAnyFileIsRead) {
  for (const std::string &arg : {project () + "/", std::string ("proj\\"), std::string ("")}) {
    trace ().clear ();
    Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
    EXPECT_FAILS ("!mWorkingName.empty ()", process.to ().initialize (str (arg))) << arg;
    const SplitProcess &object = object_of<SplitProcess> (process);
    EXPECT_EQ (object.mSyntaxTree.length (), 1) << arg;
    EXPECT_FALSE (object.mEnableProcess);
    EXPECT_TRUE (trace ().empty ()) << arg;
  }
}

TEST_F (ProcessShapeTest, MissingInputFailsInInitializeAndTheObjectStillGoes) {
  fs::remove (mFolder / "proj" / "split.txt");
  kovo_test::HeapBalance balance;
  {
    Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
    EXPECT_THROW (process.to ().initialize (str ("./proj")), Kovo::Exception);
    EXPECT_FALSE (object_of<SplitProcess> (process).mEnableProcess);
  }
  // Both values go with the object, in the graph's own order.
  std::vector<std::string> released = trace ();
  std::sort (released.begin () + 2, released.end ());
  EXPECT_EQ (released, (std::vector<std::string> {"VAR", "CON", "~CON", "~VAR " + project () + "/"}));
}

TEST_F (ProcessShapeTest, NeverInitialisedObjectIsReleasedWithoutTouchingAnything) {
  kovo_test::HeapBalance balance;
  { Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> (); }
  EXPECT_TRUE (trace ().empty ());
}

// The graph goes first: the variable still reads the folder it was bound to.
TEST_F (ProcessShapeTest, ReleaseAfterFailedExecuteDestroysEveryNodeValue) {
  kovo_test::HeapBalance balance;
  {
    Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
    process.to ().initialize (str ("./proj"));
    EXPECT_FAILS ("r1x.mValue.empty ()", process.to ().execute ());
    trace ().clear ();
  }
  std::vector<std::string> released = trace ();
  std::sort (released.begin (), released.end ());
  EXPECT_EQ (released, (std::vector<std::string> {"~ACT", "~CON", "~VAR " + project () + "/"}));
}

TEST_F (ProcessShapeTest, AllocationFailureInInitializeLeavesAReleasableObject) {
  for (Kovo::LENGTH n = 1;; n++) {
    trace ().clear ();
    kovo_test::HeapBalance balance;
    Kovo::StrongRef<Pavix::Process> process = make_process<SplitProcess> ();
    bool initialized = false;
    {
      kovo_test::HeapFault fault (n);
      try {
        process.to ().initialize (str ("./proj"));
        initialized = true;
      } catch (const Kovo::Exception &) {
      }
    }
    if (initialized) {
      EXPECT_TRUE (object_of<SplitProcess> (process).mEnableProcess);
      EXPECT_GT (n, 3);
      break;
    }
    ASSERT_LT (n, 10000);
  }
}

}  // namespace
