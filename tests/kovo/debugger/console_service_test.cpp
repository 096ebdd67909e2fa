// The console service: its log room, the line of each level, colours on terminals, and argument kinds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <pty.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kovo/debugger/console_proc.h"
#include "kovo/debugger/console_service.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using Kovo::ConsoleProc;
using Kovo::ConsoleService;
using Kovo::LENGTH;
using Kovo::String;
using Implement = ConsoleService::Private::Implement;
using LEVEL = void (ConsoleService::Abstract::*) (const ConsoleService::Binder &);
using VIEW = Kovo::Buffer<char, Kovo::ARGC<-4>>;

Implement &implement_of (ConsoleService &service) { return static_cast<Implement &> (service.mThis.to ()); }

using kovo_test::read_file;
using kovo_test::write_file;
using kovo_test::StdoutCapture;

bool exists (const std::string &path) {
  struct stat r1x;
  return ::stat (path.c_str (), &r1x) == 0;
}

// An environment variable set (or, for nullptr, removed) while this lives.
class ScopedVariable {
 public:
  ScopedVariable (const char *name, const char *value) : mName (name) {
    const char *const r1x = std::getenv (name);
    mHad = r1x != nullptr;
    mValue = mHad ? r1x : "";
    if (value != nullptr)
      ::setenv (name, value, 1);
    else
      ::unsetenv (name);
  }

  ~ScopedVariable () {
    if (mHad)
      ::setenv (mName.c_str (), mValue.c_str (), 1);
    else
      ::unsetenv (mName.c_str ());
  }

 private:
  std::string mName;
  bool mHad = false;
  std::string mValue;
};

// A terminal as standard output (and standard input when asked): the
// program's side of a pseudo-terminal in raw mode, so that a line feed stays
// one byte. What the program writes is read from the other side. It is a
// colour terminal whatever the caller's environment says, unless the test
// sets the variables itself afterwards.
class TerminalOutput {
 public:
  explicit TerminalOutput (const bool &input = false) : mNoColour ("NO_COLOR", nullptr), mTerm ("TERM", "xterm") {
    std::fflush (stdout);
    EXPECT_EQ (::openpty (&mMaster, &mSlave, nullptr, nullptr, nullptr), 0);
    termios r1x;
    ::tcgetattr (mSlave, &r1x);
    ::cfmakeraw (&r1x);
    ::tcsetattr (mSlave, TCSANOW, &r1x);
    mSaved[1] = ::dup (1);
    ::dup2 (mSlave, 1);
    if (input) {
      mSaved[0] = ::dup (0);
      ::dup2 (mSlave, 0);
    }
  }

  ~TerminalOutput () {
    restore ();
    ::close (mSlave);
    ::close (mMaster);
  }

  void restore () {
    for (int i = 0; i < 2; i++)
      if (mSaved[i] >= 0) {
        ::dup2 (mSaved[i], i);
        ::close (mSaved[i]);
        mSaved[i] = -1;
      }
  }

  // Everything written so far.
  std::string text () {
    std::string ret;
    char r1x[4096];
    const int r2x = ::fcntl (mMaster, F_GETFL);
    ::fcntl (mMaster, F_SETFL, r2x | O_NONBLOCK);
    while (true) {
      const ssize_t r3x = ::read (mMaster, r1x, sizeof (r1x));
      if (r3x <= 0)
        break;
      ret.append (r1x, std::size_t (r3x));
    }
    ::fcntl (mMaster, F_SETFL, r2x);
    return ret;
  }

  // Reads until the text ends with tail, blocking.
  std::string wait_for (const std::string &tail) {
    std::string ret;
    char r1x = 0;
    while (ret.size () < tail.size () || ret.compare (ret.size () - tail.size (), tail.size (), tail) != 0) {
      if (::read (mMaster, &r1x, 1) != 1)
        break;
      ret.push_back (r1x);
    }
    return ret;
  }

  void type (const char &key) { EXPECT_EQ (::write (mMaster, &key, 1), 1); }

 private:
  ScopedVariable mNoColour;
  ScopedVariable mTerm;
  int mMaster = -1;
  int mSlave = -1;
  int mSaved[2] = {-1, -1};
};

// A fresh folder, removed with its files at the end; the path ends with '/'.
class TempFolder {
 public:
  TempFolder () {
    char r1x[] = "/tmp/kovo_log_XXXXXX";
    mPath = std::string (::mkdtemp (r1x)) + "/";
  }

  ~TempFolder () {
    DIR *const r1x = ::opendir (mPath.c_str ());
    if (r1x != nullptr) {
      while (const dirent *const r2x = ::readdir (r1x))
        if (std::strcmp (r2x->d_name, ".") != 0 && std::strcmp (r2x->d_name, "..") != 0)
          ::unlink ((mPath + r2x->d_name).c_str ());
      ::closedir (r1x);
    }
    ::rmdir (mPath.c_str ());
  }

  const std::string &path () const { return mPath; }
  std::string log () const { return read_file (mPath + "console.log"); }
  std::string old_log () const { return read_file (mPath + "console.old.log"); }

  LENGTH files () const {
    LENGTH ret = 0;
    DIR *const r1x = ::opendir (mPath.c_str ());
    while (const dirent *const r2x = ::readdir (r1x))
      if (r2x->d_name[0] != '.')
        ret++;
    ::closedir (r1x);
    return ret;
  }

 private:
  std::string mPath;
};

// The local time zone is UTC while this lives.
class UtcZone {
 public:
  UtcZone () {
    const char *const r1x = std::getenv ("TZ");
    mHad = r1x != nullptr;
    mZone = mHad ? r1x : "";
    ::setenv ("TZ", "UTC", 1);
    ::tzset ();
  }

  ~UtcZone () {
    if (mHad)
      ::setenv ("TZ", mZone.c_str (), 1);
    else
      ::unsetenv ("TZ");
    ::tzset ();
  }

 private:
  bool mHad = false;
  std::string mZone;
};

struct LEVEL_CASE {
  LEVEL mLevel;
  ConsoleService::Private::Implement::LEVEL mWant;
};

const LEVEL_CASE kLevels[] = {
    {&ConsoleService::Abstract::print, {1, 7, "PRINT"}},   {&ConsoleService::Abstract::fatal, {2, 9, "FATAL"}},
    {&ConsoleService::Abstract::error, {3, 12, "ERROR"}},  {&ConsoleService::Abstract::warn, {4, 14, "WARN"}},
    {&ConsoleService::Abstract::info, {5, 10, "INFO"}},    {&ConsoleService::Abstract::debug, {6, 11, "DEBUG"}},
    {&ConsoleService::Abstract::verbose, {7, 15, "VERBOSE"}},
};

template <class... ARGS>
void write_at (ConsoleService &service, const LEVEL &level, const ARGS &...args) {
  (service.mThis.to ().*level) (ConsoleService::Private::ImplBinder<ARGS...> (args...));
}

struct LOG_LINE {
  std::string mName;
  std::string mMessage;
};

// "[hh:mm:ss]" at ix.
bool stamp_at (const std::string &text, const std::size_t &ix) {
  if (text.size () < ix + 10 || text[ix] != '[' || text[ix + 3] != ':' || text[ix + 6] != ':' || text[ix + 9] != ']')
    return false;
  for (const std::size_t i : {1ul, 2ul, 4ul, 5ul, 7ul, 8ul})
    if (text[ix + i] < '0' || text[ix + i] > '9')
      return false;
  return true;
}

// Whether text is exactly these lines, each "[hh:mm:ss][NAME] : MESSAGE" and CR LF.
bool is_log (const std::string &text, const std::vector<LOG_LINE> &lines) {
  std::size_t ix = 0;
  for (const auto &i : lines) {
    if (!stamp_at (text, ix))
      return false;
    ix += 10;
    const std::string r1x = "[" + i.mName + "] : " + i.mMessage + "\r\n";
    if (text.compare (ix, r1x.size (), r1x) != 0)
      return false;
    ix += r1x.size ();
  }
  return ix == text.size ();
}

TEST (ConsoleServiceTest, CapacityIsTheLogRoomLessAComposedText) {
  ConsoleService r1x;
  EXPECT_EQ (r1x.capacity (), 8380413);
  EXPECT_EQ (implement_of (r1x).mConsoleWriter.size (), 8388608);
  EXPECT_EQ (implement_of (r1x).mLogWriter.size (), 8388608);
  // The constructor touches no console.
  EXPECT_FALSE (implement_of (r1x).mConsole.exist ());
  EXPECT_TRUE (implement_of (r1x).mLogFolder.empty ());
}

TEST (ConsoleServiceTest, FailedConstructionLeavesNothing) {
  kovo_test::HeapBalance r1x;
  bool r2x = false;
  for (LENGTH n = 1; n < 40 && !r2x; n++) {
    try {
      const kovo_test::HeapFault r3x (n);
      ConsoleService r4x;
      r2x = true;
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (r2x);
}

TEST (ConsoleServiceTest, EveryLevelWritesOneLinePlainOffATerminal) {
  ConsoleService r1x;
  StdoutCapture r2x;
  LENGTH n = 0;
  for (const auto &c : kLevels)
    write_at (r1x, c.mLevel, "line ", n++);
  EXPECT_EQ (r2x.text (), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
}

TEST (ConsoleServiceTest, HandleFormsBindTheirArguments) {
  ConsoleService r1x;
  StdoutCapture r2x;
  r1x.print ("p");
  r1x.fatal ("f");
  r1x.error ("e");
  r1x.warn ("w");
  r1x.info ("i");
  r1x.debug ("d");
  r1x.verbose ("v");
  EXPECT_EQ (r2x.text (), "p\nf\ne\nw\ni\nd\nv\n");
}

TEST (ConsoleServiceTest, ColourOfEachAttribute) {
  const std::pair<LENGTH, const char *> kCases[] = {
      {7, "\x1b[0m"},     {9, "\x1b[0;94m"},  {12, "\x1b[0;91m"}, {14, "\x1b[0;93m"},
      {10, "\x1b[0;92m"}, {11, "\x1b[0;96m"}, {15, "\x1b[0;97m"}, {4, "\x1b[0;31m"},
  };
  for (const auto &c : kCases) {
    char r1x[Kovo::PlatformConsole::COLOUR_TEXT_SIZE];
    const LENGTH r2x = Kovo::PlatformConsole::colour_text (c.first, r1x);
    EXPECT_EQ (std::string (r1x, std::size_t (r2x)), c.second) << c.first;
  }
}

// On a terminal each line sets its level's colour first; the colour stays
// until the next line, and the service gives the terminal its normal colour
// back when it ends.
TEST (ConsoleServiceTest, LinesOnATerminalCarryTheirColour) {
  TerminalOutput r1x;
  {
    ConsoleService r2x;
    for (const auto &c : kLevels)
      write_at (r2x, c.mLevel, c.mWant.mName);
  }
  r1x.restore ();
  EXPECT_EQ (r1x.text (), "\x1b[0mPRINT\n\x1b[0;94mFATAL\n\x1b[0;91mERROR\n\x1b[0;93mWARN\n"
                          "\x1b[0;92mINFO\n\x1b[0;96mDEBUG\n\x1b[0;97mVERBOSE\n\x1b[0m");
}

TEST (ConsoleServiceTest, ColourOnlyWhereTheTerminalAndTheUserTakeIt) {
  const struct {
    bool mTerminal;
    const char *mNoColour;
    const char *mTerm;
    bool mColour;
  } kCases[] = {
      {true, nullptr, "xterm-256color", true}, {true, nullptr, nullptr, true},  {true, "", "xterm", true},
      {true, "1", "xterm", false},             {true, "0", "xterm", false},     {true, nullptr, "dumb", false},
      {true, nullptr, "dumber", true},         {false, nullptr, "xterm", false}, {false, nullptr, nullptr, false},
  };
  for (const auto &c : kCases)
    EXPECT_EQ (Kovo::PlatformConsole::colours_wanted (c.mTerminal, c.mNoColour, c.mTerm), c.mColour)
        << c.mTerminal << " NO_COLOR=" << (c.mNoColour ? c.mNoColour : "(unset)") << " TERM=" << (c.mTerm ? c.mTerm : "(unset)");
}

// The same lines on a terminal, with the user's NO_COLOR or on a dumb
// terminal, come out as plain text.
TEST (ConsoleServiceTest, NoColourAndDumbTerminalGetPlainLines) {
  const std::pair<const char *, const char *> kCases[] = {{"NO_COLOR", "1"}, {"TERM", "dumb"}};
  for (const auto &c : kCases) {
    TerminalOutput r1x;
    {
      const ScopedVariable r2x (c.first, c.second);
      ConsoleService r3x;
      r3x.warn ("w");
      r3x.info ("i");
    }
    r1x.restore ();
    EXPECT_EQ (r1x.text (), "w\ni\n") << c.first;
  }
}

TEST (ConsoleServiceTest, ArgumentKinds) {
  ConsoleService r1x;
  const String<char> r2x ("string");
  const char r3x[] = "view-and-more";
  const VIEW r4x (Kovo::ARGVP0, &Kovo::Private::array_from (r3x), 4);
  const Kovo::Plain<char> r5x ("plain");
  StdoutCapture r6x;
  r1x.print ("literal|", r2x, "|", __int64 (-9007199254740993), "|", 1.0 / 3.0, "|", r4x, "|", r5x);
  r1x.print ("int ", 42, " ", std::numeric_limits<double>::infinity (), " ",
             -std::numeric_limits<double>::infinity (), " ", std::numeric_limits<double>::quiet_NaN ());
  r1x.print (-2.25, " ", 123456.0, " ", String<char> ());
  EXPECT_EQ (r6x.text (), "literal|string|-9007199254740993|0.3333333333333|view|plain\n"
                          "int 42 +inf -inf nan\n"
                          "-2.25 123456 \n");
}

TEST (ConsoleServiceTest, NoArgumentsWriteAnEmptyLine) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  StdoutCapture r3x;
  r2x.print ();
  EXPECT_EQ (r3x.text (), "\n");
  EXPECT_TRUE (is_log (r1x.log (), {{"PRINT", ""}}));
}

TEST (ConsoleServiceTest, TimeTextOfTheLog) {
  const UtcZone r1x;
  const std::pair<LENGTH, const char *> kCases[] = {
      {9 * 3600 + 3 * 60 + 7, "09:03:07"},
      {0, "00:00:00"},
      {12 * 3600 + 5 * 60 + 55, "12:05:55"},
      {23 * 3600 + 59 * 60 + 59, "23:59:59"},
      {10 * 3600 + 10 * 60 + 10, "10:10:10"},
  };
  // 2024-06-17, midnight UTC.
  const LENGTH kDay = 1718582400;
  for (const auto &c : kCases) {
    const String<char> r2x = Implement::log_time_text (Kovo::TimePoint ((kDay + c.first) * 10000000 + 9999999));
    EXPECT_EQ (kovo_test::text_of (r2x), c.second);
    EXPECT_EQ (r2x.size (), 32);
  }
}

TEST (ConsoleServiceTest, LogLineOfEachLevel) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  EXPECT_EQ (kovo_test::text_of (implement_of (r2x).mLogFolder), r1x.path ());
  StdoutCapture r3x;
  std::vector<LOG_LINE> r4x;
  std::string r5x;
  for (const auto &c : kLevels) {
    write_at (r2x, c.mLevel, "all done ", 7);
    r4x.push_back ({c.mWant.mName.self (), "all done 7"});
    r5x += "all done 7\n";
  }
  EXPECT_EQ (r3x.text (), r5x);
  EXPECT_TRUE (is_log (r1x.log (), r4x)) << r1x.log ();
}

// A silenced level writes nothing anywhere: it does not even take standard
// output, and it opens no log.
TEST (ConsoleServiceTest, OptionsSilenceTheirLevel) {
  for (const auto &c : kLevels) {
    TempFolder r1x;
    ConsoleService r2x;
    r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
    r2x.enable (c.mWant.mOption);
    StdoutCapture r3x;
    write_at (r2x, c.mLevel, "silent");
    EXPECT_FALSE (implement_of (r2x).mConsole.exist ()) << c.mWant.mName.self ();
    EXPECT_EQ (r1x.files (), 0) << c.mWant.mName.self ();
    // The other levels still write.
    for (const auto &other : kLevels)
      if (other.mLevel != c.mLevel)
        write_at (r2x, other.mLevel, "x");
    r2x.disable (c.mWant.mOption);
    write_at (r2x, c.mLevel, "again");
    EXPECT_EQ (r3x.text (), "x\nx\nx\nx\nx\nx\nagain\n") << c.mWant.mName.self ();
  }
}

TEST (ConsoleServiceTest, DefaultOptionResetsEveryOther) {
  ConsoleService r1x;
  Implement &r2x = implement_of (r1x);
  r1x.enable (ConsoleService::OPTION_NO_INFO);
  r1x.enable (ConsoleService::OPTION_NO_INFO);
  r1x.enable (ConsoleService::OPTION_ALWAYS_FLUSH);
  EXPECT_EQ (r2x.mOptionSet.length (), 2);
  r1x.enable (ConsoleService::OPTION_DEFAULT);
  EXPECT_EQ (r2x.mOptionSet.length (), 1);
  EXPECT_EQ (r2x.mOptionSet.find (ConsoleService::OPTION_NO_INFO), Kovo::VAR_NONE);
  EXPECT_EQ (r2x.mOptionSet.find (ConsoleService::OPTION_ALWAYS_FLUSH), Kovo::VAR_NONE);
  // A present option stays once: one disable removes it.
  r1x.enable (ConsoleService::OPTION_NO_WARN);
  r1x.enable (ConsoleService::OPTION_NO_WARN);
  r1x.disable (ConsoleService::OPTION_NO_WARN);
  r1x.disable (ConsoleService::OPTION_NO_DEBUG);
  StdoutCapture r3x;
  r1x.info ("info");
  r1x.warn ("warn");
  EXPECT_EQ (r3x.text (), "info\nwarn\n");
}

TEST (ConsoleServiceTest, WithoutALogFolderNoFileIsTouched) {
  TempFolder r1x;
  char r2x[4096];
  ASSERT_NE (::getcwd (r2x, sizeof (r2x)), nullptr);
  ASSERT_EQ (::chdir (r1x.path ().c_str ()), 0);
  {
    ConsoleService r3x;
    StdoutCapture r4x;
    for (LENGTH i = 0; i < 100; i++)
      r3x.info ("line ", i);
    r3x.set_log_folder (String<char> ());
    r3x.warn ("still no log");
    EXPECT_FALSE (implement_of (r3x).mLogFile.exist ());
  }
  EXPECT_EQ (::chdir (r2x), 0);
  EXPECT_EQ (r1x.files (), 0);
}

// The first line after the folder is set moves the old log aside; later
// lines, and setting the same folder again, append to the open file.
TEST (ConsoleServiceTest, FirstLineRotatesTheLog) {
  TempFolder r1x;
  write_file (r1x.path () + "console.log", "previous\r\n");
  write_file (r1x.path () + "console.old.log", "older\r\n");
  ConsoleService r2x;
  const String<char> r3x (r1x.path ().c_str ());
  r2x.set_log_folder (r3x);
  // Nothing moves before a line is written.
  EXPECT_EQ (r1x.old_log (), "older\r\n");
  StdoutCapture r4x;
  r2x.warn ("first");
  EXPECT_EQ (r1x.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (r1x.log (), {{"WARN", "first"}}));
  r2x.info ("second");
  r2x.set_log_folder (r3x);
  EXPECT_TRUE (implement_of (r2x).mLogFile.exist ());
  r2x.error ("third");
  EXPECT_EQ (r1x.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (r1x.log (), {{"WARN", "first"}, {"INFO", "second"}, {"ERROR", "third"}}))
      << r1x.log ();
  EXPECT_EQ (r4x.text (), "first\nsecond\nthird\n");
}

TEST (ConsoleServiceTest, MissingLogMakesNoOldLog) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  StdoutCapture r3x;
  r2x.info ("only");
  EXPECT_TRUE (is_log (r1x.log (), {{"INFO", "only"}}));
  EXPECT_FALSE (exists (r1x.path () + "console.old.log"));
  EXPECT_EQ (r1x.files (), 1);
}

// Another folder closes the open log; its first line rotates the log there.
TEST (ConsoleServiceTest, AnotherFolderClosesTheLog) {
  TempFolder r1x;
  TempFolder r2x;
  write_file (r2x.path () + "console.log", "previous\r\n");
  ConsoleService r3x;
  StdoutCapture r4x;
  r3x.set_log_folder (String<char> (r1x.path ().c_str ()));
  r3x.info ("in one");
  r3x.set_log_folder (String<char> (r2x.path ().c_str ()));
  EXPECT_FALSE (implement_of (r3x).mLogFile.exist ());
  r3x.info ("in two");
  EXPECT_TRUE (is_log (r1x.log (), {{"INFO", "in one"}}));
  EXPECT_TRUE (is_log (r2x.log (), {{"INFO", "in two"}}));
  EXPECT_EQ (r2x.old_log (), "previous\r\n");
  EXPECT_FALSE (exists (r1x.path () + "console.old.log"));
}

// The descriptors open on path, made to refuse every write: the open log
// file then fails its next write as a full or vanished disk would.
void break_descriptors_of (const std::string &path) {
  DIR *const r1x = ::opendir ("/proc/self/fd");
  ASSERT_NE (r1x, nullptr);
  std::vector<int> r2x;
  while (const dirent *const r3x = ::readdir (r1x)) {
    char r4x[4096] = {};
    const std::string r5x = std::string ("/proc/self/fd/") + r3x->d_name;
    if (::readlink (r5x.c_str (), r4x, sizeof (r4x) - 1) > 0 && path == r4x)
      r2x.push_back (std::atoi (r3x->d_name));
  }
  ::closedir (r1x);
  ASSERT_EQ (r2x.size (), 2u);
  const int r6x = ::open ("/dev/null", O_RDONLY);
  for (const int &i : r2x)
    ::dup2 (r6x, i);
  ::close (r6x);
}

// A failed write closes the log, and the line goes to the log opened again;
// the log is not moved aside a second time, so its earlier lines stay in it
// and the old log keeps what it held.
TEST (ConsoleServiceTest, FailedWriteReopensTheLogWithoutRotating) {
  TempFolder r1x;
  write_file (r1x.path () + "console.log", "previous\r\n");
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  StdoutCapture r3x;
  r2x.info ("before");
  break_descriptors_of (r1x.path () + "console.log");
  r2x.info ("after");
  EXPECT_TRUE (implement_of (r2x).mLogFile.exist ());
  r2x.info ("later");
  EXPECT_EQ (r1x.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (r1x.log (), {{"INFO", "before"}, {"INFO", "after"}, {"INFO", "later"}}))
      << r1x.log ();
  EXPECT_EQ (r3x.text (), "before\nafter\nlater\n");
}

// When the log cannot be opened the line is missing from it, and the next
// line tries again.
TEST (ConsoleServiceTest, UnopenableLogLosesTheLineOnly) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> ((r1x.path () + "missing/").c_str ()));
  StdoutCapture r3x;
  r2x.info ("lost");
  EXPECT_FALSE (implement_of (r2x).mLogFile.exist ());
  ASSERT_EQ (::mkdir ((r1x.path () + "missing").c_str (), 0700), 0);
  r2x.info ("kept");
  EXPECT_TRUE (is_log (read_file (r1x.path () + "missing/console.log"), {{"INFO", "kept"}}));
  ::unlink ((r1x.path () + "missing/console.log").c_str ());
  ::rmdir ((r1x.path () + "missing").c_str ());
  EXPECT_EQ (r3x.text (), "lost\nkept\n");
}

// The heap failing while the log is opened costs that line of the log only:
// the call returns, the log stays closed, and the next line opens it.
TEST (ConsoleServiceTest, HeapFailureWhileOpeningTheLogLosesTheLineOnly) {
  TempFolder r1x;
  ConsoleService r2x;
  const String<char> r3x (r1x.path ().c_str ());
  StdoutCapture r4x;
  r2x.info ("warm");
  bool r5x = false;
  for (LENGTH n = 1; n < 60 && !r5x; n++) {
    r2x.set_log_folder (String<char> ());
    r2x.set_log_folder (r3x);
    try {
      const kovo_test::HeapFault r6x (n);
      r2x.info ("attempt");
      r5x = !implement_of (r2x).mLogFile.exist ();
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (r5x);
  r2x.info ("kept");
  EXPECT_TRUE (is_log (r1x.log (), {{"INFO", "kept"}})) << r1x.log ();
}

TEST (ConsoleServiceTest, AlwaysFlushKeepsTheLogOpen) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  r2x.enable (ConsoleService::OPTION_ALWAYS_FLUSH);
  StdoutCapture r3x;
  r2x.debug ("one");
  r2x.debug ("two");
  EXPECT_TRUE (implement_of (r2x).mLogFile.exist ());
  EXPECT_TRUE (is_log (r1x.log (), {{"DEBUG", "one"}, {"DEBUG", "two"}}));
}

// A line that does not fit the console buffer with its end of text is refused
// while it is bound: nothing reaches the console or the log.
TEST (ConsoleServiceTest, OversizeLineWritesNothing) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  const std::vector<char> r3x (8388608, 'a');
  const VIEW r4x (Kovo::ARGVP0, &Kovo::Private::array_from (r3x.data ()), LENGTH (r3x.size ()));
  StdoutCapture r5x;
  EXPECT_FAILS ("mWrite < mStream.size ()", r2x.info (r4x));
  EXPECT_FAILS ("mWrite < mStream.size ()", r2x.info (r4x, "b"));
  EXPECT_EQ (r5x.text (), "");
  EXPECT_EQ (r1x.files (), 0);
  EXPECT_FALSE (implement_of (r2x).mConsole.exist ());
}

// The longest console line leaves no room for the log's stamp: the console
// shows it, the log does not get it, and the service goes on.
TEST (ConsoleServiceTest, LineTooLongForTheLogReachesTheConsoleOnly) {
  TempFolder r1x;
  ConsoleService r2x;
  r2x.set_log_folder (String<char> (r1x.path ().c_str ()));
  const std::vector<char> r3x (8388607, 'a');
  const VIEW r4x (Kovo::ARGVP0, &Kovo::Private::array_from (r3x.data ()), LENGTH (r3x.size ()));
  StdoutCapture r5x;
  EXPECT_FAILS ("mWrite < mStream.size ()", r2x.info (r4x));
  r2x.info ("next");
  const std::string r6x = r5x.text ();
  EXPECT_EQ (r6x.size (), 8388608u + 5u);
  EXPECT_EQ (r6x.substr (8388607), "\nnext\n");
  EXPECT_TRUE (is_log (r1x.log (), {{"INFO", "next"}}));
}

TEST (ConsoleServiceTest, PauseAndClearNeedAConsoleRecord) {
  ConsoleService r1x;
  TerminalOutput r2x (true);
  r1x.pause ();
  r1x.clear ();
  EXPECT_FALSE (implement_of (r1x).mConsole.exist ());
  r2x.restore ();
  EXPECT_EQ (r2x.text (), "");
}

TEST (ConsoleServiceTest, ClearWipesATerminalOnly) {
  ConsoleService r1x;
  {
    StdoutCapture r2x;
    r1x.info ("x");
    r1x.clear ();
    EXPECT_EQ (r2x.text (), "x\n");
  }
  r1x.hide ();
  TerminalOutput r3x;
  r1x.info ("y");
  r1x.clear ();
  r3x.restore ();
  EXPECT_EQ (r3x.text (), "\x1b[0;92my\n\x1b[H\x1b[2J");
}

// Off a terminal pause returns at once; on one it prompts and waits for a key.
TEST (ConsoleServiceTest, PauseWaitsForAKeyOnATerminal) {
  ConsoleService r1x;
  {
    StdoutCapture r2x;
    r1x.warn ("w");
    r1x.pause ();
    EXPECT_EQ (r2x.text (), "w\n");
  }
  r1x.hide ();
  TerminalOutput r3x (true);
  r1x.warn ("w");
  std::string r4x;
  std::thread r5x ([&] () {
    r4x = r3x.wait_for ("continue . . . ");
    r3x.type ('k');
  });
  r1x.pause ();
  r5x.join ();
  r3x.restore ();
  EXPECT_EQ (r4x, "\x1b[0;93mw\n\x1b[0mPress any key to continue . . . ");
  EXPECT_EQ (r3x.text (), "\n");
}

TEST (ConsoleServiceTest, ShowAndHide) {
  ConsoleService r1x;
  Implement &r2x = implement_of (r1x);
  r1x.show ();
  ASSERT_TRUE (r2x.mConsole.exist ());
  EXPECT_EQ (r2x.mConsole.to ().mFile.native (), 1);
  r1x.hide ();
  EXPECT_FALSE (r2x.mConsole.exist ());
  {
    StdoutCapture r3x;
    r1x.info ("taken again");
    EXPECT_EQ (r3x.text (), "taken again\n");
  }
  EXPECT_TRUE (r2x.mConsole.exist ());
  r1x.hide ();
  // No standard output: show fails and keeps what it had.
  std::fflush (stdout);
  const int r4x = ::dup (1);
  ::close (1);
  EXPECT_FAILS ("me != nullptr", r1x.show ());
  EXPECT_FALSE (r2x.mConsole.exist ());
  // A line without standard output changes nothing.
  EXPECT_NO_THROW (r1x.info ("nowhere"));
  ::dup2 (r4x, 1);
  ::close (r4x);
}

// Lines from many threads, through the process's one service and its mutex,
// come out whole on the console and in the log.
TEST (ConsoleProcTest, LinesFromEightThreadsComeOutWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  TempFolder r1x;
  const String<char> r2x (r1x.path ().c_str ());
  ConsoleProc::locked ([&] (ConsoleService &me) { me.set_log_folder (r2x); });
  std::string r3x;
  {
    StdoutCapture r4x;
    std::vector<std::thread> r5x;
    std::atomic<int> r6x {0};
    for (int t = 0; t < kThreads; t++)
      r5x.emplace_back ([&, t] () {
        r6x++;
        while (r6x.load () < kThreads)
          std::this_thread::yield ();
        for (int i = 0; i < kLines; i++)
          ConsoleProc::info ("thread ", t, " line ", i, " of a line long enough to be cut if it could be");
      });
    for (auto &i : r5x)
      i.join ();
    r3x = r4x.text ();
  }
  ConsoleProc::locked ([] (ConsoleService &me) { me.set_log_folder (String<char> ()); });
  std::set<std::string> r7x;
  for (int t = 0; t < kThreads; t++)
    for (int i = 0; i < kLines; i++)
      r7x.insert ("thread " + std::to_string (t) + " line " + std::to_string (i) +
                  " of a line long enough to be cut if it could be");
  std::istringstream r8x (r3x);
  std::set<std::string> r9x;
  std::string line;
  while (std::getline (r8x, line)) {
    EXPECT_EQ (r7x.count (line), 1u) << line;
    r9x.insert (line);
  }
  EXPECT_EQ (r9x, r7x);
  const std::string r10x = r1x.log ();
  const std::string r11x = "[INFO] : ";
  std::istringstream r12x (r10x);
  std::set<std::string> r13x;
  while (std::getline (r12x, line)) {
    ASSERT_TRUE (stamp_at (line, 0) && line.compare (10, r11x.size (), r11x) == 0 && line.back () == '\r') << line;
    r13x.insert (line.substr (10 + r11x.size (), line.size () - 11 - r11x.size ()));
  }
  EXPECT_EQ (r13x, r7x);
}

TEST (ConsoleProcTest, OneServicePerProcess) {
  ConsoleService &r1x = Kovo::Singleton<ConsoleService>::instance ().mValue;
  EXPECT_EQ (&Kovo::Singleton<ConsoleService>::instance ().mValue, &r1x);
  const Kovo::ScopedGuard<Kovo::RecursiveMutex> r2x (Kovo::Singleton<ConsoleService>::instance ().mMutex);
  StdoutCapture r3x;
  // The mutex is recursive: a holder may write too.
  ConsoleProc::print ("held");
  EXPECT_EQ (r3x.text (), "held\n");
}

TEST (ConsoleProcTest, FailureReleasesTheMutex) {
  const std::vector<char> r1x (8388608, 'a');
  const VIEW r2x (Kovo::ARGVP0, &Kovo::Private::array_from (r1x.data ()), LENGTH (r1x.size ()));
  EXPECT_FAILS ("mWrite < mStream.size ()", ConsoleProc::error (r2x));
  std::atomic<bool> r3x {false};
  std::thread r4x ([&] () {
    StdoutCapture r5x;
    ConsoleProc::error ("after");
    r3x = r5x.text () == "after\n";
  });
  r4x.join ();
  EXPECT_TRUE (r3x.load ());
}

}  // namespace
