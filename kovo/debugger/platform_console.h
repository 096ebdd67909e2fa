#pragma once
// PlatformConsole: the one layer between the console service and POSIX. The
// console is standard output, descriptor 1. Colour attributes (foreground
// blue 1, green 2, red 4, intensity 8) become ANSI colours only when that
// descriptor is a terminal, so a pipe or a file receives the text alone, and
// not even then when the user asks for none (NO_COLOR) or the terminal takes
// no escape codes (TERM=dumb).
// Nothing allocates a console, nothing flashes, and no shell command runs:
// waiting for a key and clearing the screen are done on the terminal itself.

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include "kovo/core/tags.h"
#include "kovo/runtime/platform_file.h"

namespace Kovo {

// The console as the service holds it: a descriptor, whether it is a
// terminal and whether lines are coloured, found once when the handle is
// taken rather than at every line.
struct ConsoleHandle {
  FileHandle mFile;
  bool mTerminal = false;
  bool mColour = false;

  bool operator== (std::nullptr_t) const { return mFile == nullptr; }
};

class PlatformConsole {
 public:
  // The room of the longest colour text: ESC "[0;97m".
  static constexpr LENGTH COLOUR_TEXT_SIZE = 8;

  // The process's standard output; no handle when descriptor 1 is closed.
  static ConsoleHandle standard_output () {
    ConsoleHandle ret;
    if (::fcntl (1, F_GETFD) == -1)
      return ret;
    ret.mFile = FileHandle (1);
    ret.mTerminal = ::isatty (1) == 1;
    ret.mColour = colours_wanted (ret.mTerminal, std::getenv ("NO_COLOR"), std::getenv ("TERM"));
    return ret;
  }

  // Colour goes to a terminal only, and not when NO_COLOR holds any text (the
  // common convention for "no colour, whatever the program's default") or
  // TERM names the dumb terminal, which prints escape codes as they are.
  static bool colours_wanted (const bool &terminal, const char *no_color, const char *term) {
    if (!terminal)
      return false;
    if (no_color != nullptr && no_color[0] != 0)
      return false;
    return term == nullptr || std::strcmp (term, "dumb") != 0;
  }

  // The ANSI text that selects the colour of a console attribute; its
  // background bits are not rendered. The console's normal text, 7, is the
  // terminal's own normal text; the others reset, then set the foreground:
  // 30 to 37, or 90 to 97 with intensity (ANSI counts red 1, green 2, blue 4).
  static LENGTH colour_text (const LENGTH &attribute, char (&out)[COLOUR_TEXT_SIZE]) {
    const LENGTH r1x = attribute & 15;
    LENGTH iw = 0;
    out[iw++] = '\x1b';
    out[iw++] = '[';
    out[iw++] = '0';
    if (r1x != 7) {
      const LENGTH r2x = ((r1x & 4) != 0 ? 1 : 0) + ((r1x & 2) != 0 ? 2 : 0) + ((r1x & 1) != 0 ? 4 : 0);
      out[iw++] = ';';
      out[iw++] = (r1x & 8) != 0 ? '9' : '3';
      out[iw++] = char ('0' + r2x);
    }
    out[iw++] = 'm';
    return iw;
  }

  // The colour of the text written after it, until the next one.
  static void set_attribute (const ConsoleHandle &handle, const LENGTH &attribute) {
    if (!handle.mColour)
      return;
    char r1x[COLOUR_TEXT_SIZE];
    const LENGTH r2x = colour_text (attribute, r1x);
    write_text (handle, r1x, r2x);
  }

  // The text, then one line feed, in one call where the descriptor takes it
  // all, so that the line is not split from its end. A refused write is
  // dropped: console output is not checked.
  static void write_line (const ConsoleHandle &handle, const char *text, const LENGTH &len) {
    if (handle == nullptr)
      return;
    static const char r1x = '\n';
    const std::size_t r0x = len > 0 ? std::size_t (len) : 0;
    iovec r2x[2] = {{const_cast<char *> (text), r0x}, {const_cast<char *> (&r1x), 1}};
    LENGTH r3x = LENGTH (r0x) + 1;
    iovec *ix = r2x;
    LENGTH r4x = 2;
    while (r3x > 0) {
      const ssize_t r5x = ::writev (handle.mFile.native (), ix, int (r4x));
      if (r5x < 0 && errno == EINTR)
        continue;
      if (r5x <= 0)
        return;
      r3x -= LENGTH (r5x);
      // A short write: go on behind the bytes that went out.
      std::size_t r6x = std::size_t (r5x);
      while (r4x > 0 && r6x >= ix->iov_len) {
        r6x -= ix->iov_len;
        ix++;
        r4x--;
      }
      if (r4x > 0) {
        ix->iov_base = static_cast<char *> (ix->iov_base) + r6x;
        ix->iov_len -= r6x;
      }
    }
  }

  // Waits for one key, with the prompt of the console's "pause", when a user
  // can answer: standard input and the console are both terminals. Anything
  // else, such as a run in a pipe or under a test driver, returns at once.
  static void pause (const ConsoleHandle &handle) {
    if (!handle.mTerminal || ::isatty (0) != 1)
      return;
    set_attribute (handle, 7);
    static const char r1x[] = "Press any key to continue . . . ";
    write_text (handle, r1x, LENGTH (sizeof (r1x) - 1));
    termios r2x;
    const bool r3x = ::tcgetattr (0, &r2x) == 0;
    if (r3x) {
      // One key, not one line, and it is not echoed.
      termios r4x = r2x;
      r4x.c_lflag &= ~tcflag_t (ICANON | ECHO);
      r4x.c_cc[VMIN] = 1;
      r4x.c_cc[VTIME] = 0;
      ::tcsetattr (0, TCSANOW, &r4x);
    }
    char r5x = 0;
    while (::read (0, &r5x, 1) < 0 && errno == EINTR) {
    }
    if (r3x)
      ::tcsetattr (0, TCSANOW, &r2x);
    write_line (handle, nullptr, 0);
  }

  // Clears a terminal and puts the cursor at its top left; a pipe or a file
  // is left alone.
  static void clear (const ConsoleHandle &handle) {
    if (!handle.mTerminal)
      return;
    static const char r1x[] = "\x1b[H\x1b[2J";
    write_text (handle, r1x, LENGTH (sizeof (r1x) - 1));
  }

  // The terminal's normal text again, so that whatever runs after the
  // process does not inherit the last line's colour.
  static void reset_attribute (const ConsoleHandle &handle) { set_attribute (handle, 7); }

 private:
  static void write_text (const ConsoleHandle &handle, const char *text, const LENGTH &len) {
    LENGTH ix = 0;
    while (ix < len) {
      const ssize_t r1x = ::write (handle.mFile.native (), text + ix, std::size_t (len - ix));
      if (r1x < 0 && errno == EINTR)
        continue;
      if (r1x <= 0)
        return;
      ix += LENGTH (r1x);
    }
  }
};

}  // namespace Kovo
