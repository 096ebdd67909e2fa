#pragma once
// ConsoleService: the one channel through which the system reports what it
// does. A line goes to the console in the colour of its level and, once a log
// folder is set, is appended with a time stamp to "console.log" there; the
// first open of the log in a folder moves the previous log aside to
// "console.old.log". One instance serves the whole host process, reached as
// Singleton<ConsoleService> under its recursive mutex (see console_proc.h), so
// the operations here take no lock of their own.
//
// The order of the interface's operations is a contract between the modules
// that share the instance.

#include <tuple>
#include <type_traits>
#include <utility>

#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/call_try.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/platform_console.h"
#include "kovo/runtime/file_system_proc.h"
#include "kovo/runtime/platform_file.h"
#include "kovo/runtime/runtime_handle.h"
#include "kovo/runtime/stream_loader.h"
#include "kovo/runtime/time_point.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_writer.h"

namespace Kovo {

class ConsoleService {
 public:
  using Binder = TextWriter<char>::Binder;

  static constexpr EFLAG OPTION_DEFAULT = 0;
  static constexpr EFLAG OPTION_NO_PRINT = 1;
  static constexpr EFLAG OPTION_NO_FATAL = 2;
  static constexpr EFLAG OPTION_NO_ERROR = 3;
  static constexpr EFLAG OPTION_NO_WARN = 4;
  static constexpr EFLAG OPTION_NO_INFO = 5;
  static constexpr EFLAG OPTION_NO_DEBUG = 6;
  static constexpr EFLAG OPTION_NO_VERBOSE = 7;
  static constexpr EFLAG OPTION_ALWAYS_FLUSH = 8;

  class Abstract : public Interface {
   public:
    virtual LENGTH capacity () const = 0;
    virtual void enable (const EFLAG &option) = 0;
    virtual void disable (const EFLAG &option) = 0;
    virtual void print (const Binder &msg) = 0;
    virtual void fatal (const Binder &msg) = 0;
    virtual void error (const Binder &msg) = 0;
    virtual void warn (const Binder &msg) = 0;
    virtual void info (const Binder &msg) = 0;
    virtual void debug (const Binder &msg) = 0;
    virtual void verbose (const Binder &msg) = 0;
    virtual void set_log_folder (const String<char> &folder) = 0;
    virtual void write_log_file (const Buffer<char, ARGC<-4>> &tag, const Binder &msg) = 0;
    virtual void show () = 0;
    virtual void hide () = 0;
    virtual void pause () = 0;
    virtual void clear () = 0;
  };

  struct Private {
    class Implement;

    template <class... ARGS>
    class ImplBinder;
  };

  ConsoleService ();

  LENGTH capacity () const { return mThis.to ().capacity (); }
  void enable (const EFLAG &option) { mThis.to ().enable (option); }
  void disable (const EFLAG &option) { mThis.to ().disable (option); }

  // Each level writes its arguments in order: text literals (Plain<char> or a
  // char array), String<char>, integers, doubles and read-only char views.
  template <class... ARGS>
  void print (const ARGS &...args) {
    mThis.to ().print (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void fatal (const ARGS &...args) {
    mThis.to ().fatal (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void error (const ARGS &...args) {
    mThis.to ().error (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void warn (const ARGS &...args) {
    mThis.to ().warn (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void info (const ARGS &...args) {
    mThis.to ().info (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void debug (const ARGS &...args) {
    mThis.to ().debug (typename Private::template ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  void verbose (const ARGS &...args) {
    mThis.to ().verbose (typename Private::template ImplBinder<ARGS...> (args...));
  }

  void set_log_folder (const String<char> &folder) { mThis.to ().set_log_folder (folder); }
  void write_log_file (const Buffer<char, ARGC<-4>> &tag, const Binder &msg) { mThis.to ().write_log_file (tag, msg); }
  void show () { mThis.to ().show (); }
  void hide () { mThis.to ().hide (); }
  void pause () { mThis.to ().pause (); }
  void clear () { mThis.to ().clear (); }

  StrongRef<Abstract> mThis;
};

// The bound arguments of one call, made on the caller's stack for the length
// of the call: one pointer to each argument, nothing copied.
template <class... ARGS>
class ConsoleService::Private::ImplBinder final : public ConsoleService::Binder {
 public:
  explicit ImplBinder (const ARGS &...args) : mArgs (&args...) {}

  void friend_write (TextWriter<char> &writer) const override {
    std::apply ([&] (const ARGS *...args) { (write_item (writer, *args), ...); }, mArgs);
  }

 private:
  // A literal's characters, its terminating NUL left out; none for a size of
  // 0 or below.
  static void write_item (TextWriter<char> &writer, const Plain<char> &item) {
    if (item.size () <= 0)
      return;
    writer << item;
  }

  template <LENGTH N>
  static void write_item (TextWriter<char> &writer, const char (&item)[N]) {
    write_item (writer, Plain<char> (item));
  }

  template <class SIZE>
  static void write_item (TextWriter<char> &writer, const String<char, SIZE> &item) {
    writer.write (item);
  }

  static void write_item (TextWriter<char> &writer, const Buffer<char, ARGC<-4>> &item) { writer.write (item); }

  static void write_item (TextWriter<char> &writer, const double &item) { writer.write (item); }

  // Integers of any width are written as the signed 64-bit value.
  template <class X>
    requires (std::is_integral_v<X> && !std::is_same_v<X, bool> && !std::is_same_v<X, char>)
  static void write_item (TextWriter<char> &writer, const X &item) {
    writer.write (__int64 (item));
  }

  std::tuple<const ARGS *...> mArgs;
};

class ConsoleService::Private::Implement final : public ConsoleService::Abstract {
 public:
  // Characters of each line buffer.
  static constexpr LENGTH LINE_BUFFER_SIZE = 8388608;

  struct LEVEL {
    EFLAG mOption;
    LENGTH mAttribute;
    Plain<char> mName;
  };

  // Touches neither the console nor any file.
  Implement ()
      : mConsoleWriter (SharedRef<Buffer<char, ARGC<-1>>>::make (LINE_BUFFER_SIZE)),
        mLogWriter (SharedRef<Buffer<char, ARGC<-1>>>::make (LINE_BUFFER_SIZE)),
        mCapacity (mLogWriter.size () - 8195),
        mOptionSet (128),
        mLineWritten (false),
        mLogRotated (false) {}

  // A terminal gets its normal colour back; then the members leave in
  // reverse order: the log file closes first.
  ~Implement () override {
    if (mConsole.exist ())
      PlatformConsole::reset_attribute (mConsole.to ());
  }

  LENGTH capacity () const override { return mCapacity; }

  // The default option first takes every other one away.
  void enable (const EFLAG &option) override {
    if (option == OPTION_DEFAULT)
      mOptionSet.clear ();
    mOptionSet.add (option);
  }

  void disable (const EFLAG &option) override {
    const LENGTH ix = mOptionSet.find (option);
    if (ix != VAR_NONE)
      mOptionSet.erase (ix);
  }

  void print (const Binder &msg) override { write_line ({OPTION_NO_PRINT, 7, "PRINT"}, msg); }
  void fatal (const Binder &msg) override { write_line ({OPTION_NO_FATAL, 9, "FATAL"}, msg); }
  void error (const Binder &msg) override { write_line ({OPTION_NO_ERROR, 12, "ERROR"}, msg); }
  void warn (const Binder &msg) override { write_line ({OPTION_NO_WARN, 14, "WARN"}, msg); }
  void info (const Binder &msg) override { write_line ({OPTION_NO_INFO, 10, "INFO"}, msg); }
  void debug (const Binder &msg) override { write_line ({OPTION_NO_DEBUG, 11, "DEBUG"}, msg); }
  void verbose (const Binder &msg) override { write_line ({OPTION_NO_VERBOSE, 15, "VERBOSE"}, msg); }

  // Another folder closes the open log, flushed; the next line opens the
  // log in the new folder and rotates it there. The same folder again
  // changes nothing.
  void set_log_folder (const String<char> &folder) override {
    String<char> r1x = FileSystemProc::absolute_path (folder);
    if (!r1x.equal (mLogFolder)) {
      if (mLogFile.exist ()) {
        mLogFile.to ().flush ();
        mLogFile = AutoRef<StreamLoader> ();
      }
      mLogRotated = false;
    }
    mLogFolder = std::move (r1x);
  }

  // "[hh:mm:ss][LEVEL] : message" and CR LF, appended to the log.
  void write_log_file (const Buffer<char, ARGC<-4>> &tag, const Binder &msg) override {
    mLogWriter.reset ();
    mLogWriter << Plain<char> ("[");
    mLogWriter.write (log_time_text (TimePoint::now ()));
    mLogWriter << Plain<char> ("][");
    mLogWriter.write (tag);
    mLogWriter << Plain<char> ("] : ");
    mLogWriter << msg;
    mLogWriter.write (GAP);
    mLogWriter.write (EOS);
    write_log_line ();
  }

  // No console is allocated here: the record is standard output, and
  // letting it go frees nothing.
  void show () override {
    if (mConsole.exist () && !(mConsole.to () == nullptr))
      return;
    const ConsoleHandle me = PlatformConsole::standard_output ();
    dynamic_assert (me != nullptr);
    mConsole = UniqueRef<ConsoleHandle> ([&] (ConsoleHandle &handle) { handle = me; }, [] (ConsoleHandle &) {});
  }

  void hide () override { mConsole = UniqueRef<ConsoleHandle> (); }

  void pause () override {
    if (!mConsole.exist ())
      return;
    PlatformConsole::pause (mConsole.to ());
  }

  void clear () override {
    if (!mConsole.exist ())
      return;
    PlatformConsole::clear (mConsole.to ());
  }

  // The time stamp of a log line, local time: hh:mm:ss, each field with a
  // leading 0 below 10, in a text of 32 characters.
  static String<char> log_time_text (const TimePoint &point) {
    const TimePoint::CALENDAR r1x = point.calendar ();
    String<char> ret (32);
    LENGTH iw = 0;
    for (LENGTH i = 5; i < 8; i++) {
      if (i > 5)
        ret.get (iw++) = ':';
      write_field (ret, iw, r1x[i]);
    }
    ret.get (iw) = 0;
    return ret;
  }

  TextWriter<char> mConsoleWriter;
  TextWriter<char> mLogWriter;
  LENGTH mCapacity;
  Set<EFLAG> mOptionSet;
  UniqueRef<ConsoleHandle> mConsole;
  String<char> mLogFolder;
  AutoRef<StreamLoader> mLogFile;
  bool mLineWritten;
  // Whether the log of this folder was moved aside already: a log that is
  // opened again after a failed write keeps its earlier lines.
  bool mLogRotated;

 private:
  // A level silenced by its option touches nothing. The line is bound in
  // full before anything is written, so a binding that fails writes nothing.
  void write_line (const LEVEL &level, const Binder &msg) {
    if (mOptionSet.find (level.mOption) != VAR_NONE)
      return;
    mConsoleWriter.reset ();
    mConsoleWriter << msg;
    mConsoleWriter.write (EOS);
    if (!mConsole.exist ())
      mConsole = UniqueRef<ConsoleHandle> (
          [] (ConsoleHandle &handle) { handle = PlatformConsole::standard_output (); }, [] (ConsoleHandle &) {});
    PlatformConsole::set_attribute (mConsole.to (), level.mAttribute);
    const Buffer<char, ARGC<-4>> r1x = mConsoleWriter.raw ();
    const LENGTH length = r1x.size () - 1;
    PlatformConsole::write_line (mConsole.to (), &r1x.self ()[0], length);
    if (mLogFolder.empty ())
      return;
    const Buffer<char, ARGC<-4>> r2x (ARGVP0, &Kovo::Private::array_from (level.mName.self ()), level.mName.size ());
    const Buffer<char, ARGC<-4>> r3x (ARGVP0, &r1x.self (), length);
    write_log_file (r2x, ImplBinder<Buffer<char, ARGC<-4>>> (r3x));
  }

  // The line goes to the open log when that works; else the log is opened
  // anew and the line goes there. When both fail the line is missing from
  // the log and the next line tries again.
  void write_log_line () {
    if (mLogFolder.empty ())
      return;
    const Buffer<char, ARGC<-4>> r1x = mLogWriter.raw ();
    const Buffer<unsigned char, ARGC<-4>> r2x (
        ARGVP0, reinterpret_cast<const unsigned char (*)[]> (&r1x.self ()), r1x.size () - 1);
    mLineWritten = false;
    const auto r3x = [&] () {
      mLogFile = AutoRef<StreamLoader> ();
      mLineWritten = false;
    };
    _CALL_TRY_ (
        [&] () {
          if (mLineWritten || !mLogFile.exist ())
            return;
          mLogFile.to ().write (r2x);
          mLineWritten = true;
        },
        r3x);
    _CALL_TRY_ (
        [&] () {
          if (mLineWritten)
            return;
          open_log ();
          mLogFile.to ().write (r2x);
          mLineWritten = true;
        },
        r3x);
    if (mOptionSet.find (OPTION_ALWAYS_FLUSH) != VAR_NONE && mLogFile.exist ())
      mLogFile.to ().flush ();
  }

  // The first open in a folder deletes "console.old.log" and moves
  // "console.log" to its name; a later open appends to "console.log" as it is.
  void open_log () {
    const String<char> r1x = mLogFolder + String<char> (Plain<char> ("console.log"));
    if (!mLogRotated) {
      const String<char> r2x = mLogFolder + String<char> (Plain<char> ("console.old.log"));
      PlatformFile::remove (r2x);
      FileSystemProc::move_file (r1x, r2x);
      mLogRotated = true;
    }
    mLogFile = AutoRef<StreamLoader>::make (r1x);
  }

  static void write_field (String<char> &text, LENGTH &iw, const LENGTH &value) {
    if (value < 10)
      text.get (iw++) = '0';
    char r1x[24];
    LENGTH r2x = 0;
    LENGTH r3x = value < 0 ? -value : value;
    do {
      r1x[r2x++] = char ('0' + r3x % 10);
      r3x /= 10;
    } while (r3x > 0);
    while (r2x > 0)
      text.get (iw++) = r1x[--r2x];
  }
};

inline ConsoleService::ConsoleService () : mThis (runtime_make<Private::Implement, Abstract> ()) {}

}  // namespace Kovo
