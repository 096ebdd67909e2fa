#pragma once
// The shape that most process objects share, built once: the working folder
// in absolute form and its last name (FolderShape), and on top of it the node
// graph with the enable decision (ProcessShape). A process derives from the
// one it needs, so its fields come first and in this order, and implements
// `initialize` with `initialize_folder` or `initialize_common` and its own
// `execute`.
//
// Nodes. A node type is a struct nested in its process; its object is the
// node's value, and a node of one value keeps it in `mValue`: the enable node
// a bool, the working-path variable a Kovo::String<char>.
//
// Destruction is the reverse of the fields: the graph with every node and
// node value it still holds, then the name, then the path; so a node value
// that refers to the path still finds it while it goes. Nothing throws there.

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_record.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/runtime/file_system_proc.h"
#include "pavix/process.h"

namespace Pavix {

// A process that keeps its working folder and nothing else of the shape (the
// Skybox dispatcher).
class FolderShape : public Process {
 public:
  Kovo::String<char> mWorkingPath;
  Kovo::String<char> mWorkingName;

 protected:
  // The path normalised, ending with a separator (the host hands over an
  // absolute folder; a relative one is joined to the current folder only when
  // it starts with "." or ".."); the name from the argument as it was given,
  // so a folder passed with a trailing separator fails here, before any file
  // is read.
  void initialize_folder (const Kovo::String<char> &working_folder) {
    mWorkingPath = Kovo::FileSystemProc::absolute_path (working_folder);
    mWorkingName = Kovo::FileSystemProc::last_path_name (working_folder);
    dynamic_assert (!mWorkingName.empty ());
  }
};

// The common shape: EasyFreeSpace, FinalFreeSpace, ImageROI18 and every Skybox
// variant. SKYBOX_V5 stacks no node: it takes only the folder steps, so its
// graph stays empty and its decision false, and the frame of `execute` that it
// shares with the others prints the banner and the skip line.
class ProcessShape : public FolderShape {
 public:
  Kovo::SyntaxTree mSyntaxTree;
  bool mEnableProcess = false;

 protected:
  // The folder steps, then the enable decision: stack the enable node (which
  // brings in what it needs), bind the working-path variable to mWorkingPath
  // by reference, evaluate, and keep the decision. The variable must exist
  // before it is bound: when the enable node does not need it, the root
  // stacks it itself.
  template <class ENABLE, class WORKING_PATH>
  void initialize_common (const Kovo::String<char> &working_folder, void (&enable) (const Kovo::ARGV<ENABLE> &),
                          void (&working_path) (const Kovo::ARGV<WORKING_PATH> &)) {
    initialize_folder (working_folder);
    const ENABLE &enable_node = mSyntaxTree.stack (enable);
    if (!holds_node (working_path))
      mSyntaxTree.stack (working_path);
    mSyntaxTree.redo (working_path, mWorkingPath);
    mSyntaxTree.play ();
    mEnableProcess = enable_node.mValue;
  }

 private:
  template <class T>
  bool holds_node (void (&)(const Kovo::ARGV<T> &)) const {
    const Kovo::LENGTH type = Kovo::Class<T>::mid ();
    // The root is no node type and has no identity.
    for (Kovo::LENGTH i = 0; i < mSyntaxTree.length (); i++)
      if (i != mSyntaxTree.root_node () && mSyntaxTree.node (i).mTypeMid == type)
        return true;
    return false;
  }
};

}  // namespace Pavix
