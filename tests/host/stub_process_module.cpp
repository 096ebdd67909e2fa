// A module that stands in for libPavix_Skybox.so under the host suite: its
// lookup knows a stub Skybox process, a broken EasyFreeSpace factory and no
// other process. The stub reports the folder it is given on standard output
// and fails as the folder's last name asks: "kovo-failure", "std-failure" and
// "int-failure" in initialize, "execute-failure" in execute.

#include <cstdio>
#include <stdexcept>
#include <string>

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/extend/strong_ref.h"
#include "pavix/process.h"

namespace {

std::string text_of (const Kovo::String<char> &text) {
  std::string ret;
  for (const char &i : text)
    ret.push_back (i);
  return ret;
}

class StubProcess : public Pavix::Process {
 public:
  void initialize (const Kovo::String<char> &working_folder) override {
    const std::string r1x = text_of (working_folder);
    std::printf ("initialize [%s]\n", r1x.c_str ());
    const std::string mode = r1x.substr (r1x.rfind ('/') + 1);
    dynamic_assert (mode != "kovo-failure");
    if (mode == "std-failure")
      throw std::runtime_error ("stub process failed");
    if (mode == "int-failure")
      throw 7;
    mMode = mode;
  }

  void execute () override {
    std::printf ("execute\n");
    dynamic_assert (mMode != "execute-failure");
  }

 private:
  std::string mMode;
};

Kovo::StrongRef<Pavix::Process> create_stub_process () {
  return Kovo::StrongRef<StubProcess>::make ().upcast (Kovo::TYPE_TAG<Pavix::Process>);
}

// A factory that gives no object.
Kovo::StrongRef<Pavix::Process> create_nothing () { return Kovo::StrongRef<Pavix::Process> (); }

}  // namespace

namespace Pavix {

PAVIX_EXPORT ProcessFactory find_process_factory (const Kovo::String<char> &name) {
  if (name.equal (Kovo::Plain<char> ("Skybox")))
    return &create_stub_process;
  if (name.equal (Kovo::Plain<char> ("EasyFreeSpace")))
    return &create_nothing;
  return nullptr;
}

}  // namespace Pavix
