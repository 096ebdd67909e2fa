// The process shape: the bound folder, the enable node, initialising and releasing through failures.

#include "tests/support/failure.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kovo/basic/function.h"
#include "kovo/runtime/runtime_handle.h"
#include "pavix_skybox/process_shape.h"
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
      const auto r1x = Kovo::FileSystemProc::load_file (mWorkingPath.mValue + str ("split.txt"));
      mValue = r1x.size () > 0 && r1x[0] == '1';
    }));
  }

  ~CON_mEnableProcess () { trace ().push_back ("~CON"); }
};

// An action that fails, for a failed execute.
struct ACT_mFailure {
  explicit ACT_mFailure (SyntaxTree &tree) {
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
    std::string r1x = (fs::temp_directory_path () / "pavix-shape-XXXXXX").string ();
    ASSERT_NE (::mkdtemp (r1x.data ()), nullptr);
    mFolder = fs::canonical (r1x);
    mCurrent = fs::current_path ();
    fs::create_directories (mFolder / "proj" / "sub");
    split ("1");
    fs::current_path (mFolder);
  }

  void TearDown () override {
    fs::current_path (mCurrent);
    std::error_code r1x;
    fs::remove_all (mFolder, r1x);
  }

  void split (const std::string &text) const { std::ofstream (mFolder / "proj" / "split.txt") << text; }

  std::string project () const { return (mFolder / "proj").string (); }

  fs::path mFolder;
  fs::path mCurrent;
};

TEST_F (ProcessShapeTest, NewObjectIsEmpty) {
  Kovo::StrongRef<Pavix::Process> r1x = make_process<SplitProcess> ();
  const SplitProcess &r2x = object_of<SplitProcess> (r1x);
  EXPECT_TRUE (r2x.mWorkingPath.empty ());
  EXPECT_TRUE (r2x.mWorkingName.empty ());
  EXPECT_EQ (r2x.mSyntaxTree.length (), 1);
  EXPECT_FALSE (r2x.mEnableProcess);
}

TEST_F (ProcessShapeTest, FolderIsMadeAbsoluteAndNamedAsGiven) {
  const std::string r1x = project ();
  const struct {
    std::string mArg;
    std::string mPath;
    std::string mName;
  } CASES[] = {
      {r1x, r1x + "/", "proj"},
      {"./proj", r1x + "/", "proj"},
      {"./proj/sub/..", r1x + "/", ".."},
      {"../" + mFolder.filename ().string () + "/proj/sub", r1x + "/sub/", "sub"},
      {mFolder.string () + "\\proj", r1x + "/", "proj"},
      // Other relative folders stay relative: the host hands over absolute ones.
      {"proj", "proj/", "proj"},
      {"proj/../proj/sub", "proj/sub/", "sub"},
      {"proj\\sub", "proj/sub/", "sub"},
  };
  for (const auto &c : CASES) {
    Kovo::StrongRef<Pavix::Process> r2x = make_process<AlwaysProcess> ();
    r2x.to ().initialize (str (c.mArg));
    const AlwaysProcess &r3x = object_of<AlwaysProcess> (r2x);
    EXPECT_EQ (text_of (r3x.mWorkingPath), c.mPath) << c.mArg;
    EXPECT_EQ (text_of (r3x.mWorkingName), c.mName) << c.mArg;
    EXPECT_TRUE (r3x.mEnableProcess) << c.mArg;
  }
}

TEST_F (ProcessShapeTest, EnableNodeDecidesThroughTheBoundFolder) {
  for (const char *text : {"1", "0", ""}) {
    trace ().clear ();
    split (text);
    Kovo::StrongRef<Pavix::Process> r1x = make_process<SplitProcess> ();
    r1x.to ().initialize (str ("./proj"));
    SplitProcess &r2x = object_of<SplitProcess> (r1x);
    EXPECT_EQ (r2x.mEnableProcess, text[0] == '1') << text;
    // Root, the enable node and the variable it brought in; nothing else was stacked.
    EXPECT_EQ (r2x.mSyntaxTree.length (), 3);
    EXPECT_EQ (trace (), (std::vector<std::string> {"VAR", "CON"}));
    const VAR_mWorkingPath &r3x = r2x.mSyntaxTree.stack (TYPE_TAG<VAR_mWorkingPath>);
    EXPECT_EQ (text_of (r3x.mValue), project () + "/");
    EXPECT_EQ (r3x.mBound, &r2x.mWorkingPath);
  }
}

TEST_F (ProcessShapeTest, VariableThatTheEnableNodeDoesNotNeedIsStackedByTheRoot) {
  Kovo::StrongRef<Pavix::Process> r1x = make_process<AlwaysProcess> ();
  r1x.to ().initialize (str (project ()));
  const AlwaysProcess &r2x = object_of<AlwaysProcess> (r1x);
  ASSERT_EQ (r2x.mSyntaxTree.length (), 3);
  EXPECT_TRUE (r2x.mSyntaxTree.node (2).mPlayed);
  EXPECT_EQ (r2x.mSyntaxTree.node (2).mTypeMid, Kovo::Class<VAR_mWorkingPath>::mid ());
  EXPECT_EQ (r2x.mSyntaxTree.node (r2x.mSyntaxTree.root_node ()).mChild.length (), 2);
}

// The variable is evaluated once per object: a new folder needs a new object.
TEST_F (ProcessShapeTest, SecondInitializeFailsInTheBinding) {
  Kovo::StrongRef<Pavix::Process> r1x = make_process<SplitProcess> ();
  r1x.to ().initialize (str ("./proj"));
  EXPECT_FAILS ("!(mTree[iy].mPlayed)", r1x.to ().initialize (str ("./proj/sub")));
}

TEST_F (ProcessShapeTest, TrailingSeparatorFailsBeforeAnyFileIsRead) {
  for (const std::string &arg : {project () + "/", std::string ("proj\\"), std::string ("")}) {
    trace ().clear ();
    Kovo::StrongRef<Pavix::Process> r1x = make_process<SplitProcess> ();
    EXPECT_FAILS ("!mWorkingName.empty ()", r1x.to ().initialize (str (arg))) << arg;
    const SplitProcess &r2x = object_of<SplitProcess> (r1x);
    EXPECT_EQ (r2x.mSyntaxTree.length (), 1) << arg;
    EXPECT_FALSE (r2x.mEnableProcess);
    EXPECT_TRUE (trace ().empty ()) << arg;
  }
}

TEST_F (ProcessShapeTest, MissingInputFailsInInitializeAndTheObjectStillGoes) {
  fs::remove (mFolder / "proj" / "split.txt");
  kovo_test::HeapBalance r1x;
  {
    Kovo::StrongRef<Pavix::Process> r2x = make_process<SplitProcess> ();
    EXPECT_THROW (r2x.to ().initialize (str ("./proj")), Kovo::Exception);
    EXPECT_FALSE (object_of<SplitProcess> (r2x).mEnableProcess);
  }
  // Both values go with the object, in the graph's own order.
  std::vector<std::string> r3x = trace ();
  std::sort (r3x.begin () + 2, r3x.end ());
  EXPECT_EQ (r3x, (std::vector<std::string> {"VAR", "CON", "~CON", "~VAR " + project () + "/"}));
}

TEST_F (ProcessShapeTest, NeverInitialisedObjectIsReleasedWithoutTouchingAnything) {
  kovo_test::HeapBalance r1x;
  { Kovo::StrongRef<Pavix::Process> r2x = make_process<SplitProcess> (); }
  EXPECT_TRUE (trace ().empty ());
}

// The graph goes first: the variable still reads the folder it was bound to.
TEST_F (ProcessShapeTest, ReleaseAfterFailedExecuteDestroysEveryNodeValue) {
  kovo_test::HeapBalance r1x;
  {
    Kovo::StrongRef<Pavix::Process> r2x = make_process<SplitProcess> ();
    r2x.to ().initialize (str ("./proj"));
    EXPECT_FAILS ("r1x.mValue.empty ()", r2x.to ().execute ());
    trace ().clear ();
  }
  std::vector<std::string> r3x = trace ();
  std::sort (r3x.begin (), r3x.end ());
  EXPECT_EQ (r3x, (std::vector<std::string> {"~ACT", "~CON", "~VAR " + project () + "/"}));
}

TEST_F (ProcessShapeTest, AllocationFailureInInitializeLeavesAReleasableObject) {
  for (Kovo::LENGTH n = 1;; n++) {
    trace ().clear ();
    kovo_test::HeapBalance r1x;
    Kovo::StrongRef<Pavix::Process> r2x = make_process<SplitProcess> ();
    bool r3x = false;
    {
      kovo_test::HeapFault r4x (n);
      try {
        r2x.to ().initialize (str ("./proj"));
        r3x = true;
      } catch (const Kovo::Exception &) {
      }
    }
    if (r3x) {
      EXPECT_TRUE (object_of<SplitProcess> (r2x).mEnableProcess);
      EXPECT_GT (n, 3);
      break;
    }
    ASSERT_LT (n, 10000);
  }
}

}  // namespace
