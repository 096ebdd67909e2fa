// TextWriter: room checks, line and text ends, shared packs, escapes, binders,
// and the strings composed through it.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/stream/text_writer.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::Plain;
using Kovo::SharedRef;
using Kovo::TextWriter;
using Str = Kovo::String<char>;
using HeapRoom = Buffer<char, ARGC<-1>>;

// A room of N characters, all NUL, with a writer over it.
template <LENGTH N>
struct Room {
  // One item more than the writer is told of, so a NUL remains behind even a full room and text ()
  // finds its end.
  char mItem[N + 1] = {};
  // Stands after mItem because members are initialized in the order of their declaration, and the
  // writer is given the address of that array.
  TextWriter<char> mWriter {Buffer<char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (mItem), N)};

  // Shows the room up to its first NUL whatever the writer's position is, so characters left over
  // from before a reset appear too.
  std::string text () const { return std::string (mItem); }
};

// Gives the characters counted as written, NULs included, where Room::text stops at the first NUL.
// The room must have a size above 0, as raw () fails otherwise.
std::string raw_text (const TextWriter<char> &writer) {
  const auto raw = writer.raw ();
  return std::string (&raw.self ()[0], std::size_t (raw.size ()));
}

TEST (TextWriter, EmptyRoom) {
  TextWriter<char> writer {Buffer<char, ARGC<-5>> ()};
  EXPECT_EQ (writer.size (), 0);
  EXPECT_EQ (writer.length (), 0);
  EXPECT_FAILS ("mWrite < mStream.size ()", writer.write ('a'));
  // A room of size 0 has no raw view at all, whereas a room with nothing written yet gives one of
  // size 0.
  EXPECT_FAILS ("size () > 0", writer.raw ());
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", writer.write (Kovo::GAP));
}

TEST (TextWriter, TakesExactlyItsRoom) {
  Room<5> room;
  auto &w = room.mWriter;
  EXPECT_EQ (w.raw ().size (), 0);
  w << "abc";
  w.write ('d');
  w.write ('e');
  EXPECT_EQ (w.length (), 5);
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write ('f'));
  EXPECT_FAILS ("mWrite < mStream.size ()", w << "g");
  EXPECT_EQ (w.length (), 5);
  EXPECT_EQ (raw_text (w), "abcde");
  // A reset moves the position back and erases nothing: "abcde" is still there, and writing "XY"
  // replaces its first two characters.
  w.reset ();
  EXPECT_EQ (w.length (), 0);
  EXPECT_EQ (w.raw ().size (), 0);
  EXPECT_EQ (room.text (), "abcde");
  w << "XY";
  EXPECT_EQ (room.text (), "XYcde");
}

TEST (TextWriter, LiteralThatDoesNotFitKeepsItsHead) {
  Room<4> room;
  room.mWriter << "ab";
  // Characters go in one at a time: 'c' and 'd' fill the room, 'e' fails, and what was written
  // before the failure stays.
  EXPECT_FAILS ("mWrite < mStream.size ()", room.mWriter << "cdef");
  EXPECT_EQ (room.text (), "abcd");
  EXPECT_EQ (room.mWriter.length (), 4);
}

TEST (TextWriter, LineEndLeavesOneCharacterOfRoom) {
  Room<5> room;
  auto &w = room.mWriter;
  w << "abc";
  // A line end needs its two characters and one more: 3 + 2 < 5 does not hold, so it fails before
  // writing either. After the reset 2 + 2 < 5 holds, and one place is left for 'z'.
  EXPECT_FAILS ("rax.length () + 2 < rax.size ()", w.write (Kovo::GAP));
  EXPECT_EQ (w.length (), 3);
  EXPECT_EQ (room.text (), "abc");
  w.reset ();
  w << "ab";
  w.write (Kovo::GAP);
  EXPECT_EQ (w.length (), 4);
  EXPECT_EQ (room.text (), "ab\r\n");
  w.write ('z');
  EXPECT_EQ (raw_text (w), "ab\r\nz");
}

TEST (TextWriter, EndOfTextIsCounted) {
  Room<4> room;
  auto &w = room.mWriter;
  w << "abc";
  w.write (Kovo::EOS);
  // The NUL counts towards the length, so it takes up room like another character and the raw text
  // contains it.
  EXPECT_EQ (w.length (), 4);
  EXPECT_EQ (raw_text (w), std::string ("abc\0", 4));
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write (Kovo::EOS));
  EXPECT_EQ (w.length (), 4);
}

TEST (TextWriter, CopiesShareTheCharactersNotThePosition) {
  Room<8> room;
  auto &w = room.mWriter;
  w << "ab";
  TextWriter<char> copy (w);
  EXPECT_EQ (copy.length (), 2);
  // The copy starts at its own position 2 and writes X, Y and Z to places 2 to 4. Then w, still at
  // 2, puts 'c' and 'd' over X and Y, and Z remains.
  copy << "XYZ";
  w << "cd";
  EXPECT_EQ (room.text (), "abcdZ");
  EXPECT_EQ (copy.length (), 5);
  EXPECT_EQ (w.length (), 4);
  // Taking a writer's state moves its position and pack over.
  w = std::move (copy);
  EXPECT_EQ (w.length (), 5);
  w << "!";
  EXPECT_EQ (room.text (), "abcdZ!");
  // The writer moved from has no pack any more, so a write to it fails.
  EXPECT_FAILS ("exist ()", copy.write ('q'));
}

TEST (TextWriter, HeapRoomLivesWithTheWriter) {
  kovo_test::HeapBalance balance;
  auto buffer = SharedRef<HeapRoom>::make (LENGTH (6));
  TextWriter<char> writer (buffer);
  EXPECT_EQ (writer.size (), 6);
  // Drops the test's own reference; the writer's reference keeps the buffer alive. Further down
  // the copy does the same when writer is given another room.
  buffer = SharedRef<HeapRoom> ();
  writer << "held";
  TextWriter<char> copy (writer);
  writer = TextWriter<char> {Buffer<char, ARGC<-5>> ()};
  EXPECT_EQ (raw_text (copy), "held");

  // A reference to a buffer of size 0 is accepted and gives a writer of size 0, while an empty
  // reference is refused.
  const TextWriter<char> none (SharedRef<HeapRoom>::make ());
  EXPECT_EQ (none.size (), 0);
  EXPECT_FAILS ("exist ()", TextWriter<char> (SharedRef<HeapRoom> ()));
}

TEST (TextWriter, ThePackIsTheOnlyAllocation) {
  kovo_test::HeapBalance balance;
  char item[16] = {};
  {
    // Has a scope of its own, so this fault is gone before the writer used below is built.
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", TextWriter<char> (Buffer<char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (item), 16)));
  }
  TextWriter<char> writer (Buffer<char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (item), 16));
  // Armed again once the writer exists: an allocation made while writing text, numbers or ends
  // would now fail.
  kovo_test::HeapFault fault (1);
  writer << "n=";
  writer.write (LENGTH (-12));
  writer.write (0.5);
  writer.write (Kovo::GAP);
  writer.write (Kovo::EOS);
  EXPECT_EQ (raw_text (writer), std::string ("n=-120.5\r\n\0", 11));
}

TEST (TextWriter, ViewsStringsAndBinders) {
  // A binder writes itself through friend_write, with the same calls as other users of the writer,
  // and can therefore stand in a chain of <<.
  struct Pair : TextWriter<char>::Binder {
    void friend_write (TextWriter<char> &writer) const override {
      writer << "(";
      writer.write (LENGTH (3));
      writer << ",";
      writer.write (0.25);
      writer << ")";
    }
  };
  Room<32> room;
  auto &w = room.mWriter;
  // The view is written by its count of 4, NUL included. The string made from "ab\0cd" ends at its
  // NUL and adds just "ab".
  const char view[] = {'v', 'i', 0, 'w'};
  w.write (Buffer<char, ARGC<-4>> (ARGVP0, &Kovo::Private::array_of (&view[0]), 4));
  w.write (Str (Plain<char> ("ab\0cd")));
  w.write (Str ());
  w << "<" << Pair () << LENGTH (-9) << ">";
  EXPECT_EQ (raw_text (w), std::string ("vi\0wab<(3,0.25)-9>", 18));
}

TEST (TextWriter, NumbersThatDoNotFitKeepTheirHead) {
  Room<3> room;
  // The digits go in one at a time like other characters, so "3.2" is left of 3.25, and of
  // negative infinity the first two characters.
  EXPECT_FAILS ("mWrite < mStream.size ()", room.mWriter.write (3.25));
  EXPECT_EQ (room.text (), "3.2");
  Room<2> small;
  EXPECT_FAILS ("mWrite < mStream.size ()", small.mWriter.write (-std::numeric_limits<double>::infinity ()));
  EXPECT_EQ (small.text (), "-i");
  EXPECT_EQ (small.mWriter.length (), 2);
}

TEST (TextWriter, ByteWriterWritesFloatsAndLineEnds) {
  unsigned char item[32] = {};
  TextWriter<unsigned char> w (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (item), 32));
  w << Plain<unsigned char> (reinterpret_cast<const unsigned char (&)[3]> ("v "));
  // A float is written with the digits it needs as a float. Widened to double first, 0.1f would
  // show as 0.10000000149011612.
  w.write (0.1f);
  w.write ((unsigned char) (' '));
  w.write (0.1);
  w.write (Kovo::GAP);
  EXPECT_EQ (std::string (reinterpret_cast<const char *> (item)), "v 0.1 0.1\r\n");
}

// Escaping is off in every writer of the system; a table set up on the shared
// pack writes a backslash and the replacement.
TEST (TextWriter, EscapesThroughTheSharedPack) {
  Room<6> room;
  auto &w = room.mWriter;
  TextWriter<char> copy (w);
  // The attribute belongs to the pack shared by both writers, so a table set up through the copy
  // also governs w.
  auto &attribute = copy.attribute ();
  EXPECT_FALSE (attribute.mEscapeFlag);
  attribute.mEscapeFlag = true;
  // The replacement is stored in the list, and the set maps the character to its index there. A
  // character mapped to VAR_NONE has no replacement, and writing it fails.
  const LENGTH ix = attribute.mEscapeList.insert ();
  attribute.mEscapeList.get (ix) = 'n';
  attribute.mEscapeMappingSet.add ('\n', ix);
  attribute.mEscapeMappingSet.add ('\t', Kovo::VAR_NONE);
  EXPECT_EQ (attribute.convert_escape_w ('\n'), 'n');

  w << "a\nb";
  EXPECT_EQ (room.text (), "a\\nb");
  EXPECT_FAILS ("ix != VAR_NONE", w.write ('\t'));
  EXPECT_EQ (w.length (), 4);
  w.write ('c');
  // An escape needs two places: at length 5 of 6 the check 5 + 1 < 6 does not hold, so it fails
  // before the backslash is written.
  EXPECT_FAILS ("mWrite + 1 < mStream.size ()", w.write ('\n'));
  EXPECT_EQ (room.text (), "a\\nbc");
  EXPECT_EQ (w.length (), 5);
}

TEST (StringMake, ComposesPathsWithNumbers) {
  const Str folder ("out");
  const Str made = Str::make (folder, Plain<char> ("/face"), LENGTH (3), Plain<char> ("_"), LENGTH (0),
                              Plain<char> ("_"), LENGTH (-5), Plain<char> (".jpg"));
  EXPECT_EQ (kovo_test::text_of (made), "out/face3_0_-5.jpg");
  // The size is that of the composing room and does not follow the text; the places after the text
  // are NUL.
  EXPECT_EQ (made.size (), 8195);
  for (LENGTH i = made.length (); i < made.size (); i++)
    ASSERT_EQ (made.get (i), 0);
}

TEST (StringMake, RoomEndsAtTheLastCharacter) {
  // As long as the whole size of a made string, and already refused. The last case reaches the
  // same 8195 characters with 8194 and one digit.
  const Str text8195 (std::string (8195, 'x').c_str ());
  const Str text8196 (std::string (8196, 'x').c_str ());
  EXPECT_FAILS ("mWrite < mStream.size ()", Str::make (text8195));
  EXPECT_FAILS ("mWrite < mStream.size ()", Str::make (text8196));
  EXPECT_FAILS ("mWrite < mStream.size ()", Str::make (Str (std::string (8194, 'x').c_str ()), LENGTH (1)));
}

TEST (StringMake, FailedPackLeavesNothing) {
  kovo_test::HeapBalance balance;
  // The first allocation succeeds and the second fails, so the failure has to give back what the
  // first one obtained.
  kovo_test::HeapFault fault (2);
  EXPECT_FAILS ("r1x != nullptr", Str::make (Plain<char> ("abc")));
}

}  // namespace
