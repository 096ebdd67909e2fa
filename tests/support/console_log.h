#pragma once
// The console's log of a process run, for golden texts: the lines printed
// while a capture lives, and the same text with what differs from run to
// run masked.

#include <filesystem>
#include <sstream>
#include <string>

#include "kovo/array/string.h"
#include "kovo/debugger/console_proc.h"
#include "tests/support/files.h"

namespace kovo_test {

// The text up to and including the first mark, then "*"; the text itself
// when the mark is not in it.
inline std::string cut_after (const std::string &text, const std::string &mark) {
  const std::size_t at = text.find (mark);
  return at == std::string::npos ? text : text.substr (0, at + mark.size ()) + "*";
}

// The clock of each line, the time figures, the build time and the
// "in NAME (PATH)" line masked.
inline std::string masked (const std::string &text) {
  std::string ret;
  std::istringstream in (text);
  std::string line;
  while (std::getline (in, line)) {
    if (!line.empty () && line.back () == '\r')
      line.pop_back ();
    if (line.size () >= 10 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == ']')
      line = "[*]" + line.substr (10);
    line = cut_after (line, "time costs : ");
    line = cut_after (line, "BUILD-TIME = ");
    line = cut_after (line, "] : in ");
    ret += line + "\n";
  }
  return ret;
}

// The console's log of the lines printed while it lives: "[hh:mm:ss][LEVEL] : text";
// standard output is caught meanwhile.
class LogCapture {
 public:
  explicit LogCapture (const std::string &folder) : mFolder (folder + "/") {
    std::filesystem::create_directories (mFolder);
    Kovo::ConsoleProc::locked ([&] (Kovo::ConsoleService &console) {
      console.enable (Kovo::ConsoleService::OPTION_ALWAYS_FLUSH);
      console.set_log_folder (Kovo::String<char> (mFolder.c_str ()));
    });
  }

  std::string text () const { return read_file (mFolder + "console.log"); }

 private:
  std::string mFolder;
  StdoutCapture mStdout;
};

}  // namespace kovo_test
