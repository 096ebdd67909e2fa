// A module that stands in for libPavix_Skybox.so under the host suite: its
// lookup knows a stub Skybox process, a broken EasyFreeSpace factory and no
// other process. The stub reports the folder it is given on standard output
// and fails as the folder's last name asks: "kovo-failure", "std-failure" and
// "int-failure" in initialize, "execute-failure" in execute; "file-failure"
// fails in execute naming the file whose path the folder's "named-file"
// holds, as a failed file operation does.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/extend/strong_ref.h"
#include "pavix/process.h"
#include "pavix/process_names.h"
#include "pavix/version.h"

namespace {

std::string named_file (const std::string &folder) {
  std::ifstream file (folder + "/named-file");
  return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

std::string text_of (const Kovo::String<char> &text) {
  std::string ret;
  for (const char &i : text)
    ret.push_back (i);
  return ret;
}

class StubProcess : public Pavix::Process {
 public:
  void initialize (const Kovo::String<char> &working_folder) override {
    const std::string folder = text_of (working_folder);
    std::printf ("initialize [%s]\n", folder.c_str ());
    const std::string mode = folder.substr (folder.rfind ('/') + 1);
    dynamic_assert (mode != "kovo-failure");
    if (mode == "std-failure")
      throw std::runtime_error ("stub process failed");
    if (mode == "int-failure")
      throw 7;
    mMode = mode;
    mFolder = folder;
  }

  void execute () override {
    std::printf ("execute\n");
    dynamic_assert (mMode != "execute-failure");
    if (mMode != "file-failure")
      return;
    const std::string path = named_file (mFolder);
    Kovo::Exception (Kovo::Plain<char> ("stub file failure")).with_file (path.c_str (), "No such file or directory").raise ();
  }

 private:
  std::string mMode;
  std::string mFolder;
};

Kovo::StrongRef<Pavix::Process> create_stub_process () {
  return Kovo::StrongRef<StubProcess>::make ().upcast (Kovo::TYPE_TAG<Pavix::Process>);
}

// A factory that gives no object.
Kovo::StrongRef<Pavix::Process> create_nothing () { return Kovo::StrongRef<Pavix::Process> (); }

}  // namespace

namespace Pavix {

PAVIX_EXPORT ProcessFactory find_process_factory (const Kovo::String<char> &name) {
  if (name.equal (SKYBOX_PROCESS.mName))
    return &create_stub_process;
  if (name.equal (EASY_FREE_SPACE_PROCESS.mName))
    return &create_nothing;
  return nullptr;
}

PAVIX_EXPORT const char *module_version () { return PAVIX_VERSION; }

PAVIX_EXPORT const char *module_build_time () { return __DATE__ " " __TIME__; }

}  // namespace Pavix
