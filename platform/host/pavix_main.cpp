// pavix <Process> <working-folder>: runs one process of the module over the
// working folder of one scan project. The folder argument is only ever a path:
// it is made absolute here and handed to the process, never to a shell.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/core/exception.h"
#include "kovo/extend/strong_ref.h"
#include "pavix/process.h"
#include "pavix/process_names.h"
#include "pavix/version.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr char HELP_HEAD[] =
    "Usage: pavix <Process> <working-folder>\n"
    "       pavix --help\n"
    "       pavix --version\n"
    "\n"
    "Runs one process of the module libPavix_Skybox.so over the working folder\n"
    "of one scan project: the process reads its inputs from that folder and\n"
    "writes its results below it.\n"
    "\n"
    "--version prints the release of pavix, and the release and build time of\n"
    "the module it loads.\n"
    "\n"
    "Process is one of:\n";

// After the list of the processes.
constexpr char HELP_TAIL[] =
    "\n"
    "The working folder is taken relative to the current folder unless it is\n"
    "absolute; \".\" and \"..\" are folded and trailing '/' removed, without\n"
    "following links. It must be an existing folder, and its path may hold no\n"
    "backslash, which the module reads as a folder separator.\n"
    "\n"
    "Exit status: 0 when the process ran to its end; 1 when it failed (its\n"
    "failure text goes to standard error, followed by a line naming the file\n"
    "when the failure was about one); 2 for wrong usage or a process that is\n"
    "not built into the module.\n";

// The name field of the help's process lines: the longest name and two blanks.
constexpr int HELP_NAME_WIDTH = 16;

// The help with one line per process, the help texts aligned in one column.
void print_help () {
  std::fputs (HELP_HEAD, stdout);
  for (const Pavix::PROCESS_NAME &process : Pavix::PROCESS_NAMES)
    std::printf ("  %-*s%s\n", HELP_NAME_WIDTH, process.mName.self (), process.mHelp.self ());
  std::fputs (HELP_TAIL, stdout);
}

// "A, B, C or D": the names as the usage message lists them.
std::string process_list () {
  std::string ret;
  const std::size_t count = std::size (Pavix::PROCESS_NAMES);
  for (std::size_t i = 0; i < count; i++) {
    if (i > 0)
      ret += i + 1 < count ? ", " : " or ";
    ret += Pavix::PROCESS_NAMES[i].mName.self ();
  }
  return ret;
}

// Control bytes of an argument are shown escaped, so a message cannot drive the terminal.
std::string shown (const char *text) {
  std::string ret;
  for (const char *i = text; *i != 0; i++) {
    const unsigned char byte = static_cast<unsigned char> (*i);
    if (byte >= 0x20 && byte != 0x7F) {
      ret.push_back (*i);
      continue;
    }
    char escaped[8];
    std::snprintf (escaped, sizeof (escaped), "\\x%02X", unsigned (byte));
    ret += escaped;
  }
  return ret;
}

int usage_error (const std::string &message) {
  std::fprintf (stderr, "pavix: %s\nTry 'pavix --help'.\n", message.c_str ());
  return EXIT_USAGE;
}

bool known_process (const char *name) {
  for (const Pavix::PROCESS_NAME &process : Pavix::PROCESS_NAMES)
    if (std::strcmp (process.mName.self (), name) == 0)
      return true;
  return false;
}

// The non-empty components of a path other than ".", by its text alone.
std::vector<std::string> components (const std::string &path) {
  std::vector<std::string> ret;
  std::size_t start = 0;
  while (start <= path.size ()) {
    std::size_t slash = path.find ('/', start);
    if (slash == std::string::npos)
      slash = path.size ();
    std::string part = path.substr (start, slash - start);
    if (!part.empty () && part != ".")
      ret.push_back (std::move (part));
    start = slash + 1;
  }
  return ret;
}

// The folder joined to the current one when relative; "." and ".." folded and
// repeated or trailing '/' dropped, by the text alone (links are not asked
// about); "/" alone stays.
std::string absolute_folder (const std::string &folder, const std::string &current) {
  std::vector<std::string> kept;
  for (std::string &part : components (folder.front () == '/' ? folder : current + "/" + folder)) {
    if (part != "..")
      kept.push_back (std::move (part));
    else if (!kept.empty ())
      kept.pop_back ();
  }
  if (kept.empty ())
    return "/";
  std::string ret;
  for (const std::string &part : kept)
    ret += "/" + part;
  return ret;
}

// A file path as the user reads it best: relative to the working folder when
// its components continue the folder's ("/a/bc" is not inside "/a/b") and
// it does not climb out again with ".."; otherwise as it is.
std::string shown_path (const std::string &path, const std::string &folder) {
  if (path.empty () || path.front () != '/')
    return path;
  const std::vector<std::string> file_parts = components (path);
  const std::vector<std::string> folder_parts = components (folder);
  if (file_parts.size () <= folder_parts.size () ||
      !std::equal (folder_parts.begin (), folder_parts.end (), file_parts.begin ()))
    return path;
  std::string ret;
  for (std::size_t i = folder_parts.size (); i < file_parts.size (); i++) {
    if (file_parts[i] == "..")
      return path;
    ret += (ret.empty () ? "" : "/") + file_parts[i];
  }
  return ret;
}

bool is_folder (const std::string &path) {
  struct stat status {};
  return ::stat (path.c_str (), &status) == 0 && S_ISDIR (status.st_mode);
}

// The host's release, then the module's release and build time as the
// module reports them.
int print_version () {
  std::printf ("pavix %s\nlibPavix_Skybox.so %s, built %s\n", PAVIX_VERSION, Pavix::module_version (),
               Pavix::module_build_time ());
  return EXIT_DONE;
}

// Exactly the text of the failure on standard error, after what the process printed.
int failure (const char *text) {
  std::fflush (stdout);
  std::fprintf (stderr, "%s\n", text);
  return EXIT_FAILED;
}

// The failure text, then "pavix: <file>: <reason>" when the failure names a
// file, the file shown relative to the working folder when it lies inside.
int failure (const Kovo::Exception &e, const std::string &folder) {
  const int ret = failure (e.what ());
  if (e.path () != nullptr && e.path ()[0] != 0)
    std::fprintf (stderr, "pavix: %s: %s\n", shown (shown_path (e.path (), folder).c_str ()).c_str (),
                  shown (e.reason ()).c_str ());
  return ret;
}

int run_process (const char *name, const std::string &folder) {
  try {
    const Pavix::ProcessFactory factory = Pavix::find_process_factory (Kovo::String<char> (name));
    if (factory == nullptr) {
      std::fprintf (stderr, "pavix: the process %s is not built into libPavix_Skybox.so yet\n", name);
      return EXIT_USAGE;
    }
    Kovo::StrongRef<Pavix::Process> process = factory ();
    process.to ().initialize (Kovo::String<char> (folder.c_str ()));
    process.to ().execute ();
  } catch (const Kovo::Exception &e) {
    return failure (e, folder);
  } catch (const std::exception &e) {
    return failure (e.what ());
  } catch (...) {
    return failure ("unknown C++ exception");
  }
  return EXIT_DONE;
}

}  // namespace

int main (int argc, char **argv) {
  if (argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)) {
    print_help ();
    return EXIT_DONE;
  }
  if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
    return print_version ();
  if (argc < 3)
    return usage_error ("a process and a working folder are needed");
  if (argc > 3)
    return usage_error ("too many arguments");
  const char *const name = argv[1];
  if (!known_process (name))
    return usage_error ("unknown process '" + shown (name) + "': expected " + process_list ());
  const std::string given_folder = argv[2];
  if (given_folder.empty ())
    return usage_error ("the working folder is empty");
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path (error);
  if (error)
    return usage_error ("the current folder cannot be read: " + error.message ());
  const std::string folder = absolute_folder (given_folder, current.string ());
  if (!is_folder (folder))
    return usage_error ("no such folder: " + shown (folder.c_str ()));
  // Refused before anything is made: the module would make and read folders elsewhere.
  if (folder.find ('\\') != std::string::npos)
    return usage_error ("the working folder's path holds a backslash, which the module reads as a folder separator: " +
                        shown (folder.c_str ()));
  return run_process (name, folder);
}
