// The console service: its log room, the line of each level, colours on terminals, and argument kinds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
  struct stat status;
  return ::stat (path.c_str (), &status) == 0;
}

// An environment variable set (or, for nullptr, removed) while this lives.
class ScopedVariable {
 public:
  ScopedVariable (const char *name, const char *value) : mName (name) {
    const char *const previous = std::getenv (name);
    mHad = previous != nullptr;
    mValue = mHad ? previous : "";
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
    termios mode;
    ::tcgetattr (mSlave, &mode);
    ::cfmakeraw (&mode);
    ::tcsetattr (mSlave, TCSANOW, &mode);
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
    char chunk[4096];
    const int flags = ::fcntl (mMaster, F_GETFL);
    ::fcntl (mMaster, F_SETFL, flags | O_NONBLOCK);
    while (true) {
      const ssize_t count = ::read (mMaster, chunk, sizeof (chunk));
      if (count <= 0)
        break;
      ret.append (chunk, std::size_t (count));
    }
    ::fcntl (mMaster, F_SETFL, flags);
    return ret;
  }

  // Reads until the text ends with tail, blocking.
  std::string wait_for (const std::string &tail) {
    std::string ret;
    char byte = 0;
    while (ret.size () < tail.size () || ret.compare (ret.size () - tail.size (), tail.size (), tail) != 0) {
      if (::read (mMaster, &byte, 1) != 1)
        break;
      ret.push_back (byte);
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

// A fresh folder for the service's log, removed with its files at the end.
class LogFolder : public kovo_test::TempFolder {
 public:
  LogFolder () : TempFolder ("kovo_log_") {}

  std::string log () const { return read_file (slashed () + "console.log"); }
  std::string old_log () const { return read_file (slashed () + "console.old.log"); }

  LENGTH files () const {
    LENGTH ret = 0;
    for (const auto &entry : std::filesystem::directory_iterator (path ()))
      if (entry.path ().filename ().string ()[0] != '.')
        ret++;
    return ret;
  }
};

// The local time zone is UTC while this lives.
class UtcZone {
 public:
  UtcZone () {
    const char *const previous = std::getenv ("TZ");
    mHad = previous != nullptr;
    mZone = mHad ? previous : "";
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

const LEVEL_CASE LEVELS[] = {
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
    const std::string expected = "[" + i.mName + "] : " + i.mMessage + "\r\n";
    if (text.compare (ix, expected.size (), expected) != 0)
      return false;
    ix += expected.size ();
  }
  return ix == text.size ();
}

TEST (ConsoleServiceTest, CapacityIsTheLogRoomLessAComposedText) {
  ConsoleService service;
  EXPECT_EQ (service.capacity (), 8380413);
  EXPECT_EQ (implement_of (service).mConsoleWriter.size (), 8388608);
  EXPECT_EQ (implement_of (service).mLogWriter.size (), 8388608);
  // The constructor touches no console.
  EXPECT_FALSE (implement_of (service).mConsole.exist ());
  EXPECT_TRUE (implement_of (service).mLogFolder.empty ());
}

TEST (ConsoleServiceTest, FailedConstructionLeavesNothing) {
  kovo_test::HeapBalance balance;
  bool built = false;
  for (LENGTH n = 1; n < 40 && !built; n++) {
    try {
      const kovo_test::HeapFault fault (n);
      ConsoleService service;
      built = true;
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (built);
}

TEST (ConsoleServiceTest, EveryLevelWritesOneLinePlainOffATerminal) {
  ConsoleService service;
  StdoutCapture output;
  LENGTH n = 0;
  for (const auto &c : LEVELS)
    write_at (service, c.mLevel, "line ", n++);
  EXPECT_EQ (output.text (), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
}

TEST (ConsoleServiceTest, HandleFormsBindTheirArguments) {
  ConsoleService service;
  StdoutCapture output;
  service.print ("p");
  service.fatal ("f");
  service.error ("e");
  service.warn ("w");
  service.info ("i");
  service.debug ("d");
  service.verbose ("v");
  EXPECT_EQ (output.text (), "p\nf\ne\nw\ni\nd\nv\n");
}

TEST (ConsoleServiceTest, ColourOfEachAttribute) {
  const std::pair<LENGTH, const char *> CASES[] = {
      {7, "\x1b[0m"},     {9, "\x1b[0;94m"},  {12, "\x1b[0;91m"}, {14, "\x1b[0;93m"},
      {10, "\x1b[0;92m"}, {11, "\x1b[0;96m"}, {15, "\x1b[0;97m"}, {4, "\x1b[0;31m"},
  };
  for (const auto &c : CASES) {
    char colour[Kovo::PlatformConsole::COLOUR_TEXT_SIZE];
    const LENGTH length = Kovo::PlatformConsole::colour_text (c.first, colour);
    EXPECT_EQ (std::string (colour, std::size_t (length)), c.second) << c.first;
  }
}

// On a terminal each line sets its level's colour first; the colour stays
// until the next line, and the service gives the terminal its normal colour
// back when it ends.
TEST (ConsoleServiceTest, LinesOnATerminalCarryTheirColour) {
  TerminalOutput terminal;
  {
    ConsoleService service;
    for (const auto &c : LEVELS)
      write_at (service, c.mLevel, c.mWant.mName);
  }
  terminal.restore ();
  EXPECT_EQ (terminal.text (), "\x1b[0mPRINT\n\x1b[0;94mFATAL\n\x1b[0;91mERROR\n\x1b[0;93mWARN\n"
                               "\x1b[0;92mINFO\n\x1b[0;96mDEBUG\n\x1b[0;97mVERBOSE\n\x1b[0m");
}

TEST (ConsoleServiceTest, ColourOnlyWhereTheTerminalAndTheUserTakeIt) {
  const struct {
    bool mTerminal;
    const char *mNoColour;
    const char *mTerm;
    bool mColour;
  } CASES[] = {
      {true, nullptr, "xterm-256color", true}, {true, nullptr, nullptr, true},  {true, "", "xterm", true},
      {true, "1", "xterm", false},             {true, "0", "xterm", false},     {true, nullptr, "dumb", false},
      {true, nullptr, "dumber", true},         {false, nullptr, "xterm", false}, {false, nullptr, nullptr, false},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (Kovo::PlatformConsole::colours_wanted (c.mTerminal, c.mNoColour, c.mTerm), c.mColour)
        << c.mTerminal << " NO_COLOR=" << (c.mNoColour ? c.mNoColour : "(unset)") << " TERM=" << (c.mTerm ? c.mTerm : "(unset)");
}

// The same lines on a terminal, with the user's NO_COLOR or on a dumb
// terminal, come out as plain text.
TEST (ConsoleServiceTest, NoColourAndDumbTerminalGetPlainLines) {
  const std::pair<const char *, const char *> CASES[] = {{"NO_COLOR", "1"}, {"TERM", "dumb"}};
  for (const auto &c : CASES) {
    TerminalOutput terminal;
    {
      const ScopedVariable variable (c.first, c.second);
      ConsoleService service;
      service.warn ("w");
      service.info ("i");
    }
    terminal.restore ();
    EXPECT_EQ (terminal.text (), "w\ni\n") << c.first;
  }
}

TEST (ConsoleServiceTest, ArgumentKinds) {
  ConsoleService service;
  const String<char> string ("string");
  const char chars[] = "view-and-more";
  const VIEW view (Kovo::ARGVP0, &Kovo::Private::array_from (chars), 4);
  const Kovo::Plain<char> plain ("plain");
  StdoutCapture output;
  service.print ("literal|", string, "|", __int64 (-9007199254740993), "|", 1.0 / 3.0, "|", view, "|", plain);
  service.print ("int ", 42, " ", std::numeric_limits<double>::infinity (), " ",
                 -std::numeric_limits<double>::infinity (), " ", std::numeric_limits<double>::quiet_NaN ());
  service.print (-2.25, " ", 123456.0, " ", String<char> ());
  EXPECT_EQ (output.text (), "literal|string|-9007199254740993|0.3333333333333|view|plain\n"
                             "int 42 +inf -inf nan\n"
                             "-2.25 123456 \n");
}

TEST (ConsoleServiceTest, NoArgumentsWriteAnEmptyLine) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  StdoutCapture output;
  service.print ();
  EXPECT_EQ (output.text (), "\n");
  EXPECT_TRUE (is_log (folder.log (), {{"PRINT", ""}}));
}

TEST (ConsoleServiceTest, TimeTextOfTheLog) {
  const UtcZone zone;
  const std::pair<LENGTH, const char *> CASES[] = {
      {9 * 3600 + 3 * 60 + 7, "09:03:07"},
      {0, "00:00:00"},
      {12 * 3600 + 5 * 60 + 55, "12:05:55"},
      {23 * 3600 + 59 * 60 + 59, "23:59:59"},
      {10 * 3600 + 10 * 60 + 10, "10:10:10"},
  };
  // 2024-06-17, midnight UTC.
  const LENGTH DAY = 1718582400;
  for (const auto &c : CASES) {
    const String<char> time = Implement::log_time_text (Kovo::TimePoint ((DAY + c.first) * 10000000 + 9999999));
    EXPECT_EQ (kovo_test::text_of (time), c.second);
    EXPECT_EQ (time.size (), 32);
  }
}

TEST (ConsoleServiceTest, LogLineOfEachLevel) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  EXPECT_EQ (kovo_test::text_of (implement_of (service).mLogFolder), folder.slashed ());
  StdoutCapture output;
  std::vector<LOG_LINE> expected_log;
  std::string expected_output;
  for (const auto &c : LEVELS) {
    write_at (service, c.mLevel, "all done ", 7);
    expected_log.push_back ({c.mWant.mName.self (), "all done 7"});
    expected_output += "all done 7\n";
  }
  EXPECT_EQ (output.text (), expected_output);
  EXPECT_TRUE (is_log (folder.log (), expected_log)) << folder.log ();
}

// A silenced level writes nothing anywhere: it does not even take standard
// output, and it opens no log.
TEST (ConsoleServiceTest, OptionsSilenceTheirLevel) {
  for (const auto &c : LEVELS) {
    LogFolder folder;
    ConsoleService service;
    service.set_log_folder (String<char> (folder.slashed ().c_str ()));
    service.enable (c.mWant.mOption);
    StdoutCapture output;
    write_at (service, c.mLevel, "silent");
    EXPECT_FALSE (implement_of (service).mConsole.exist ()) << c.mWant.mName.self ();
    EXPECT_EQ (folder.files (), 0) << c.mWant.mName.self ();
    // The other levels still write.
    for (const auto &other : LEVELS)
      if (other.mLevel != c.mLevel)
        write_at (service, other.mLevel, "x");
    service.disable (c.mWant.mOption);
    write_at (service, c.mLevel, "again");
    EXPECT_EQ (output.text (), "x\nx\nx\nx\nx\nx\nagain\n") << c.mWant.mName.self ();
  }
}

TEST (ConsoleServiceTest, DefaultOptionResetsEveryOther) {
  ConsoleService service;
  Implement &implement = implement_of (service);
  service.enable (ConsoleService::OPTION_NO_INFO);
  service.enable (ConsoleService::OPTION_NO_INFO);
  service.enable (ConsoleService::OPTION_ALWAYS_FLUSH);
  EXPECT_EQ (implement.mOptionSet.length (), 2);
  service.enable (ConsoleService::OPTION_DEFAULT);
  EXPECT_EQ (implement.mOptionSet.length (), 1);
  EXPECT_EQ (implement.mOptionSet.find (ConsoleService::OPTION_NO_INFO), Kovo::VAR_NONE);
  EXPECT_EQ (implement.mOptionSet.find (ConsoleService::OPTION_ALWAYS_FLUSH), Kovo::VAR_NONE);
  // A present option stays once: one disable removes it.
  service.enable (ConsoleService::OPTION_NO_WARN);
  service.enable (ConsoleService::OPTION_NO_WARN);
  service.disable (ConsoleService::OPTION_NO_WARN);
  service.disable (ConsoleService::OPTION_NO_DEBUG);
  StdoutCapture output;
  service.info ("info");
  service.warn ("warn");
  EXPECT_EQ (output.text (), "info\nwarn\n");
}

TEST (ConsoleServiceTest, WithoutALogFolderNoFileIsTouched) {
  LogFolder folder;
  char working_folder[4096];
  ASSERT_NE (::getcwd (working_folder, sizeof (working_folder)), nullptr);
  ASSERT_EQ (::chdir (folder.slashed ().c_str ()), 0);
  {
    ConsoleService service;
    StdoutCapture output;
    for (LENGTH i = 0; i < 100; i++)
      service.info ("line ", i);
    service.set_log_folder (String<char> ());
    service.warn ("still no log");
    EXPECT_FALSE (implement_of (service).mLogFile.exist ());
  }
  EXPECT_EQ (::chdir (working_folder), 0);
  EXPECT_EQ (folder.files (), 0);
}

// The first line after the folder is set moves the old log aside; later
// lines, and setting the same folder again, append to the open file.
TEST (ConsoleServiceTest, FirstLineRotatesTheLog) {
  LogFolder folder;
  write_file (folder.slashed () + "console.log", "previous\r\n");
  write_file (folder.slashed () + "console.old.log", "older\r\n");
  ConsoleService service;
  const String<char> folder_text (folder.slashed ().c_str ());
  service.set_log_folder (folder_text);
  // Nothing moves before a line is written.
  EXPECT_EQ (folder.old_log (), "older\r\n");
  StdoutCapture output;
  service.warn ("first");
  EXPECT_EQ (folder.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (folder.log (), {{"WARN", "first"}}));
  service.info ("second");
  service.set_log_folder (folder_text);
  EXPECT_TRUE (implement_of (service).mLogFile.exist ());
  service.error ("third");
  EXPECT_EQ (folder.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (folder.log (), {{"WARN", "first"}, {"INFO", "second"}, {"ERROR", "third"}}))
      << folder.log ();
  EXPECT_EQ (output.text (), "first\nsecond\nthird\n");
}

TEST (ConsoleServiceTest, MissingLogMakesNoOldLog) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  StdoutCapture output;
  service.info ("only");
  EXPECT_TRUE (is_log (folder.log (), {{"INFO", "only"}}));
  EXPECT_FALSE (exists (folder.slashed () + "console.old.log"));
  EXPECT_EQ (folder.files (), 1);
}

// Another folder closes the open log; its first line rotates the log there.
TEST (ConsoleServiceTest, AnotherFolderClosesTheLog) {
  LogFolder one;
  LogFolder two;
  write_file (two.slashed () + "console.log", "previous\r\n");
  ConsoleService service;
  StdoutCapture output;
  service.set_log_folder (String<char> (one.slashed ().c_str ()));
  service.info ("in one");
  service.set_log_folder (String<char> (two.slashed ().c_str ()));
  EXPECT_FALSE (implement_of (service).mLogFile.exist ());
  service.info ("in two");
  EXPECT_TRUE (is_log (one.log (), {{"INFO", "in one"}}));
  EXPECT_TRUE (is_log (two.log (), {{"INFO", "in two"}}));
  EXPECT_EQ (two.old_log (), "previous\r\n");
  EXPECT_FALSE (exists (one.slashed () + "console.old.log"));
}

// The descriptors open on path, made to refuse every write: the open log
// file then fails its next write as a full or vanished disk would.
void break_descriptors_of (const std::string &path) {
  DIR *const fds = ::opendir ("/proc/self/fd");
  ASSERT_NE (fds, nullptr);
  std::vector<int> descriptors;
  while (const dirent *const entry = ::readdir (fds)) {
    char target[4096] = {};
    const std::string link = std::string ("/proc/self/fd/") + entry->d_name;
    if (::readlink (link.c_str (), target, sizeof (target) - 1) > 0 && path == target)
      descriptors.push_back (std::atoi (entry->d_name));
  }
  ::closedir (fds);
  ASSERT_EQ (descriptors.size (), 2u);
  const int null = ::open ("/dev/null", O_RDONLY);
  for (const int &i : descriptors)
    ::dup2 (null, i);
  ::close (null);
}

// A failed write closes the log, and the line goes to the log opened again;
// the log is not moved aside a second time, so its earlier lines stay in it
// and the old log keeps what it held.
TEST (ConsoleServiceTest, FailedWriteReopensTheLogWithoutRotating) {
  LogFolder folder;
  write_file (folder.slashed () + "console.log", "previous\r\n");
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  StdoutCapture output;
  service.info ("before");
  break_descriptors_of (folder.slashed () + "console.log");
  service.info ("after");
  EXPECT_TRUE (implement_of (service).mLogFile.exist ());
  service.info ("later");
  EXPECT_EQ (folder.old_log (), "previous\r\n");
  EXPECT_TRUE (is_log (folder.log (), {{"INFO", "before"}, {"INFO", "after"}, {"INFO", "later"}}))
      << folder.log ();
  EXPECT_EQ (output.text (), "before\nafter\nlater\n");
}

// When the log cannot be opened the line is missing from it, and the next
// line tries again.
TEST (ConsoleServiceTest, UnopenableLogLosesTheLineOnly) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> ((folder.slashed () + "missing/").c_str ()));
  StdoutCapture output;
  service.info ("lost");
  EXPECT_FALSE (implement_of (service).mLogFile.exist ());
  ASSERT_EQ (::mkdir ((folder.slashed () + "missing").c_str (), 0700), 0);
  service.info ("kept");
  EXPECT_TRUE (is_log (read_file (folder.slashed () + "missing/console.log"), {{"INFO", "kept"}}));
  ::unlink ((folder.slashed () + "missing/console.log").c_str ());
  ::rmdir ((folder.slashed () + "missing").c_str ());
  EXPECT_EQ (output.text (), "lost\nkept\n");
}

// The heap failing while the log is opened costs that line of the log only:
// the call returns, the log stays closed, and the next line opens it.
TEST (ConsoleServiceTest, HeapFailureWhileOpeningTheLogLosesTheLineOnly) {
  LogFolder folder;
  ConsoleService service;
  const String<char> folder_text (folder.slashed ().c_str ());
  StdoutCapture output;
  service.info ("warm");
  bool lost = false;
  for (LENGTH n = 1; n < 60 && !lost; n++) {
    service.set_log_folder (String<char> ());
    service.set_log_folder (folder_text);
    try {
      const kovo_test::HeapFault fault (n);
      service.info ("attempt");
      lost = !implement_of (service).mLogFile.exist ();
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (lost);
  service.info ("kept");
  EXPECT_TRUE (is_log (folder.log (), {{"INFO", "kept"}})) << folder.log ();
}

TEST (ConsoleServiceTest, AlwaysFlushKeepsTheLogOpen) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  service.enable (ConsoleService::OPTION_ALWAYS_FLUSH);
  StdoutCapture output;
  service.debug ("one");
  service.debug ("two");
  EXPECT_TRUE (implement_of (service).mLogFile.exist ());
  EXPECT_TRUE (is_log (folder.log (), {{"DEBUG", "one"}, {"DEBUG", "two"}}));
}

// A line that does not fit the console buffer with its end of text is refused
// while it is bound: nothing reaches the console or the log.
TEST (ConsoleServiceTest, OversizeLineWritesNothing) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  const std::vector<char> chars (8388608, 'a');
  const VIEW line (Kovo::ARGVP0, &Kovo::Private::array_from (chars.data ()), LENGTH (chars.size ()));
  StdoutCapture output;
  EXPECT_FAILS ("mWrite < mStream.size ()", service.info (line));
  EXPECT_FAILS ("mWrite < mStream.size ()", service.info (line, "b"));
  EXPECT_EQ (output.text (), "");
  EXPECT_EQ (folder.files (), 0);
  EXPECT_FALSE (implement_of (service).mConsole.exist ());
}

// The longest console line leaves no room for the log's stamp: the console
// shows it, the log does not get it, and the service goes on.
TEST (ConsoleServiceTest, LineTooLongForTheLogReachesTheConsoleOnly) {
  LogFolder folder;
  ConsoleService service;
  service.set_log_folder (String<char> (folder.slashed ().c_str ()));
  const std::vector<char> chars (8388607, 'a');
  const VIEW line (Kovo::ARGVP0, &Kovo::Private::array_from (chars.data ()), LENGTH (chars.size ()));
  StdoutCapture output;
  EXPECT_FAILS ("mWrite < mStream.size ()", service.info (line));
  service.info ("next");
  const std::string text = output.text ();
  EXPECT_EQ (text.size (), 8388608u + 5u);
  EXPECT_EQ (text.substr (8388607), "\nnext\n");
  EXPECT_TRUE (is_log (folder.log (), {{"INFO", "next"}}));
}

TEST (ConsoleServiceTest, PauseAndClearNeedAConsoleRecord) {
  ConsoleService service;
  TerminalOutput terminal (true);
  service.pause ();
  service.clear ();
  EXPECT_FALSE (implement_of (service).mConsole.exist ());
  terminal.restore ();
  EXPECT_EQ (terminal.text (), "");
}

TEST (ConsoleServiceTest, ClearWipesATerminalOnly) {
  ConsoleService service;
  {
    StdoutCapture output;
    service.info ("x");
    service.clear ();
    EXPECT_EQ (output.text (), "x\n");
  }
  service.hide ();
  TerminalOutput terminal;
  service.info ("y");
  service.clear ();
  terminal.restore ();
  EXPECT_EQ (terminal.text (), "\x1b[0;92my\n\x1b[H\x1b[2J");
}

// Off a terminal pause returns at once; on one it prompts and waits for a key.
TEST (ConsoleServiceTest, PauseWaitsForAKeyOnATerminal) {
  ConsoleService service;
  {
    StdoutCapture output;
    service.warn ("w");
    service.pause ();
    EXPECT_EQ (output.text (), "w\n");
  }
  service.hide ();
  TerminalOutput terminal (true);
  service.warn ("w");
  std::string prompt;
  std::thread typist ([&] () {
    prompt = terminal.wait_for ("continue . . . ");
    terminal.type ('k');
  });
  service.pause ();
  typist.join ();
  terminal.restore ();
  EXPECT_EQ (prompt, "\x1b[0;93mw\n\x1b[0mPress any key to continue . . . ");
  EXPECT_EQ (terminal.text (), "\n");
}

TEST (ConsoleServiceTest, ShowAndHide) {
  ConsoleService service;
  Implement &implement = implement_of (service);
  service.show ();
  ASSERT_TRUE (implement.mConsole.exist ());
  EXPECT_EQ (implement.mConsole.to ().mFile.native (), 1);
  service.hide ();
  EXPECT_FALSE (implement.mConsole.exist ());
  {
    StdoutCapture output;
    service.info ("taken again");
    EXPECT_EQ (output.text (), "taken again\n");
  }
  EXPECT_TRUE (implement.mConsole.exist ());
  service.hide ();
  // No standard output: show fails and keeps what it had.
  std::fflush (stdout);
  const int saved = ::dup (1);
  ::close (1);
  EXPECT_FAILS ("me != nullptr", service.show ());
  EXPECT_FALSE (implement.mConsole.exist ());
  // A line without standard output changes nothing.
  EXPECT_NO_THROW (service.info ("nowhere"));
  ::dup2 (saved, 1);
  ::close (saved);
}

// Lines from many threads, through the process's one service and its mutex,
// come out whole on the console and in the log.
TEST (ConsoleProcTest, LinesFromEightThreadsComeOutWhole) {
  constexpr int THREAD_COUNT = 8;
  constexpr int LINE_COUNT = 400;
  LogFolder folder;
  const String<char> folder_text (folder.slashed ().c_str ());
  ConsoleProc::locked ([&] (ConsoleService &me) { me.set_log_folder (folder_text); });
  std::string console;
  {
    StdoutCapture output;
    std::vector<std::thread> threads;
    std::atomic<int> started {0};
    for (int t = 0; t < THREAD_COUNT; t++)
      threads.emplace_back ([&, t] () {
        started++;
        while (started.load () < THREAD_COUNT)
          std::this_thread::yield ();
        for (int i = 0; i < LINE_COUNT; i++)
          ConsoleProc::info ("thread ", t, " line ", i, " of a line long enough to be cut if it could be");
      });
    for (auto &i : threads)
      i.join ();
    console = output.text ();
  }
  ConsoleProc::locked ([] (ConsoleService &me) { me.set_log_folder (String<char> ()); });
  std::set<std::string> expected;
  for (int t = 0; t < THREAD_COUNT; t++)
    for (int i = 0; i < LINE_COUNT; i++)
      expected.insert ("thread " + std::to_string (t) + " line " + std::to_string (i) +
                       " of a line long enough to be cut if it could be");
  std::istringstream console_lines (console);
  std::set<std::string> seen;
  std::string line;
  while (std::getline (console_lines, line)) {
    EXPECT_EQ (expected.count (line), 1u) << line;
    seen.insert (line);
  }
  EXPECT_EQ (seen, expected);
  const std::string log = folder.log ();
  const std::string prefix = "[INFO] : ";
  std::istringstream log_lines (log);
  std::set<std::string> logged;
  while (std::getline (log_lines, line)) {
    ASSERT_TRUE (stamp_at (line, 0) && line.compare (10, prefix.size (), prefix) == 0 && line.back () == '\r') << line;
    logged.insert (line.substr (10 + prefix.size (), line.size () - 11 - prefix.size ()));
  }
  EXPECT_EQ (logged, expected);
}

TEST (ConsoleProcTest, OneServicePerProcess) {
  ConsoleService &service = Kovo::Singleton<ConsoleService>::instance ().mValue;
  EXPECT_EQ (&Kovo::Singleton<ConsoleService>::instance ().mValue, &service);
  const Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (Kovo::Singleton<ConsoleService>::instance ().mMutex);
  StdoutCapture output;
  // The mutex is recursive: a holder may write too.
  ConsoleProc::print ("held");
  EXPECT_EQ (output.text (), "held\n");
}

TEST (ConsoleProcTest, FailureReleasesTheMutex) {
  const std::vector<char> chars (8388608, 'a');
  const VIEW line (Kovo::ARGVP0, &Kovo::Private::array_from (chars.data ()), LENGTH (chars.size ()));
  EXPECT_FAILS ("mWrite < mStream.size ()", ConsoleProc::error (line));
  std::atomic<bool> written {false};
  std::thread thread ([&] () {
    StdoutCapture output;
    ConsoleProc::error ("after");
    written = output.text () == "after\n";
  });
  thread.join ();
  EXPECT_TRUE (written.load ());
}

}  // namespace
