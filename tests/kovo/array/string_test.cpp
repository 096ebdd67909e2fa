// String: capacity and length, views for reading and writing, deep copies, sums and appends.

#include "tests/support/failure.h"
#include "tests/support/text.h"

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/basic/function.h"
#include "kovo/stream/text_writer.h"

namespace {

using Kovo::ARGC;
using Kovo::Function;
using Kovo::LENGTH;
using Kovo::Plain;
using Kovo::TextWriter;
using Str = Kovo::String<char>;

using kovo_test::text_of;

// A string of capacity cap holding text.
Str with_room (const LENGTH &cap, const char *text) {
  // New room reads as zero, and the loop relies on that: it stores the characters but no
  // terminator. with_room (6, "abc") leaves indexes 3 to 5 at zero, so the length comes out as 3.
  Str ret (cap);
  // Writing goes through get, whose bound is the capacity. A text longer than cap fails there,
  // while one of exactly cap characters fits without any NUL: with_room (3, "abc") has no
  // terminator within its three characters.
  for (LENGTH i = 0; text[i] != 0; i++)
    ret.get (i) = text[i];
  return ret;
}

void write_hello (TextWriter<char> &writer) { writer << "hello"; }

TEST (String, EmptyTextsHaveNoBuffer) {
  const Str from_default;
  const Str from_pointer ("");
  const Str from_null (static_cast<const char *> (nullptr));
  const Str from_view (Plain<char> (""));
  const Str from_zero (LENGTH (0));
  const Str from_negative (LENGTH (-3));
  // Six ways of construction must end in the same state, without a buffer. A negative capacity
  // counts as zero here and is not an error.
  for (const Str *s : {&from_default, &from_pointer, &from_null, &from_view, &from_zero, &from_negative}) {
    EXPECT_EQ (s->size (), 0);
    EXPECT_EQ (s->length (), 0);
    EXPECT_TRUE (s->empty ());
    // raw and hash need a buffer and fail without one, whereas size, length, empty and text_of
    // accept this state.
    EXPECT_FAILS ("mString.size () > 0", s->raw ());
    EXPECT_FAILS ("mString.size () > 0", s->hash ());
    EXPECT_EQ (text_of (*s), "");
  }
  // The loop above reaches the strings through const pointers, so it tests only the const overload
  // of raw. The changeable one needs a string of its own.
  Str mutable_empty;
  EXPECT_FAILS ("mString.size () > 0", mutable_empty.raw ());
}

TEST (String, CapacityAndLengthAreSeparate) {
  const Str abc ("abc");
  EXPECT_EQ (abc.size (), 3);
  EXPECT_EQ (abc.length (), 3);
  EXPECT_FALSE (abc.empty ());
  EXPECT_EQ (text_of (abc), "abc");

  Str room (LENGTH (5));
  EXPECT_EQ (room.size (), 5);
  EXPECT_EQ (room.length (), 0);
  // empty follows the length, not the capacity: five zero characters are room for a text but no
  // text.
  EXPECT_TRUE (room.empty ());
  for (LENGTH i = 0; i < 5; i++)
    EXPECT_EQ (room.get (i), 0);

  Str cleared = with_room (8, "abcdef");
  cleared.clear ();
  EXPECT_EQ (cleared.length (), 0);
  EXPECT_EQ (cleared.size (), 8);
  EXPECT_TRUE (cleared.empty ());
}

TEST (String, LengthAtTheTopOfTheRangeIsRefused) {
  // LLONG_MAX is itself positive, so the condition that fails must concern a length worked out
  // from it, not the argument as given.
  EXPECT_FAILS ("len > 0", Str (LENGTH (LLONG_MAX)));
}

TEST (String, ViewGivesExactlyItsSizeInCharacters) {
  // The characters after the NUL are copied too: they are spare room.
  const Str s (Plain<char> ("ab\0cd"));
  // The view leaves out the literal's closing NUL but keeps the one in the middle: a, b, NUL, c, d
  // make five characters, and the length stops at index 2.
  EXPECT_EQ (s.size (), 5);
  EXPECT_EQ (s.length (), 2);
  EXPECT_EQ (text_of (s), "ab");
  EXPECT_EQ (s.get (3), 'c');
  EXPECT_EQ (s.get (4), 'd');
  // The pointer form stops at the first NUL.
  const Str p ("ab\0cd");
  EXPECT_EQ (p.size (), 2);
}

TEST (String, PointerLengthIsBounded) {
  EXPECT_EQ (Str::plain_string_length (nullptr), 0);
  EXPECT_EQ (Str::plain_string_length ("abc"), 3);
  constexpr LENGTH BOUND = Kovo::DEFAULT_HUGESTRING_SIZE::compile ();
  ASSERT_EQ (BOUND, 0x7FFFFF);
  // The longest text accepted: its NUL is the last character read.
  std::vector<char> longest (std::size_t (BOUND + 1), 'x');
  // The vector holds 0x800000 characters, so the NUL lands at index 0x7FFFFF and the length equals
  // BOUND, the largest value the range check lets through.
  longest.back () = 0;
  const Str s (longest.data ());
  EXPECT_EQ (s.size (), BOUND);
  EXPECT_EQ (s.length (), BOUND);
  // No NUL among the first 0x800000 characters; nothing beyond them exists to be read.
  std::vector<char> unbounded (std::size_t (BOUND + 1), 'x');
  EXPECT_FAILS ("ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ()", Str (unbounded.data ()));
  EXPECT_FAILS ("ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ()",
                Str::plain_string_length (unbounded.data ()));
}

TEST (String, GetReachesTheCapacityNotTheTerminator) {
  Str s = with_room (6, "abc");
  // Index 3 is the terminator and index 5 the last spare character. Both are readable because the
  // bound is the capacity of 6, not the length of 3.
  EXPECT_EQ (s.get (3), 0);
  EXPECT_EQ (s.get (5), 0);
  s.get (1) = 'X';
  EXPECT_EQ (text_of (s), "aXc");
  const Str &c = s;
  EXPECT_FAILS ("index >= 0 && index < size ()", c.get (6));
  EXPECT_FAILS ("index >= 0 && index < size ()", c.get (-1));
  EXPECT_FAILS ("index >= 0 && index < size ()", s.get (6));
  EXPECT_FAILS ("index >= 0 && index < size ()", Str ().get (0));
}

TEST (String, ReadingViewsCoverTheTextWritingViewsTheRoom) {
  Str s = with_room (6, "abc");
  // Constness picks the overload of raw: through c it gives a view of the three text characters,
  // through s a writable view of all six.
  const Str &c = s;
  const auto text = c.raw ();
  static_assert (std::is_same_v<decltype (text), const Kovo::Buffer<char, ARGC<-4>>>);
  EXPECT_EQ (text.size (), 3);
  EXPECT_EQ (text[2], 'c');
  // The view points at the string's own characters, so taking it copies nothing, and it is usable
  // only while that storage stays in place.
  EXPECT_EQ (&text[0], &c.get (0));

  auto room = s.raw ();
  static_assert (std::is_same_v<decltype (room), Kovo::Buffer<char, ARGC<-5>>>);
  EXPECT_EQ (room.size (), 6);
  // This write lands behind the NUL at index 3: it reaches the string's storage but does not
  // lengthen the text.
  room[4] = 'e';
  EXPECT_EQ (s.get (4), 'e');
  EXPECT_FAILS ("index >= 0 && index < size ()", room[6]);

  // A buffered empty text gives empty reading views.
  const Str blank (LENGTH (4));
  // A capacity of 4 satisfies the check in raw, which asks for a buffer and not for a text, so the
  // result is a view of size 0 instead of a failure.
  EXPECT_EQ (blank.raw ().size (), 0);
}

TEST (String, IterationStopsAtTheFirstNul) {
  const Str s = with_room (6, "abc");
  const Str t (Plain<char> ("ab\0cd"));
  EXPECT_EQ (text_of (s), "abc");
  EXPECT_EQ (text_of (t), "ab");
  EXPECT_EQ (text_of (Str (LENGTH (3))), "");
}

TEST (String, CopyIsDeepMoveLeavesNoBuffer) {
  // std::vector copies a copyable element while growing if its move constructor may throw. Losing
  // noexcept here would turn those moves into deep copies.
  static_assert (std::is_nothrow_move_constructible_v<Str>);
  static_assert (std::is_nothrow_move_assignable_v<Str>);
  const Str original (Plain<char> ("ab\0cd"));
  Str copy (original);
  // A copy takes over the whole capacity, including the characters behind the NUL, and not merely
  // the text "ab".
  EXPECT_EQ (copy.size (), 5);
  EXPECT_EQ (copy.get (4), 'd');
  copy.get (0) = 'X';
  EXPECT_EQ (original.get (0), 'a');

  Str source ("abc");
  // The address is taken before the first move. Finding it again in moved and then in assigned
  // shows that one block was handed on twice and never copied.
  const char *const block = &source.get (0);
  Str moved (std::move (source));
  EXPECT_EQ (source.size (), 0);
  EXPECT_EQ (&moved.get (0), block);
  Str assigned ("zz");
  assigned = std::move (moved);
  EXPECT_EQ (moved.size (), 0);
  EXPECT_EQ (text_of (assigned), "abc");
  EXPECT_EQ (&assigned.get (0), block);
}

TEST (String, SumHasExactlyTheJointLength) {
  const Str ab = with_room (10, "ab");
  const Str cd ("cd");
  const Str sum = ab + cd;
  EXPECT_EQ (text_of (sum), "abcd");
  // The capacity of a sum comes from the lengths, not from the room of its operands: ab has room
  // for 10 but length 2, so 2 + 2 = 4.
  EXPECT_EQ (sum.size (), 4);
  EXPECT_EQ ((ab + Str ()).size (), 2);
  // The joint length is 0, so the room of the right operand is dropped and the sum has no buffer.
  EXPECT_EQ ((Str () + Str (LENGTH (5))).size (), 0);
}

TEST (String, AppendWorksInPlaceWhileItFits) {
  struct Case {
    LENGTH mRoom;  // 0: a string made from the text itself
    const char *mText;
    Plain<char> mTail;
    // Expected capacity after the append. It stays at the old room if the joined text fits and
    // otherwise becomes exactly the joint length.
    LENGTH mSize;
    bool mInPlace;
  };
  // The limit is the joint length against the capacity, with no character set aside for a NUL.
  // "abc" and "de" need 5: room 5 is filled in place, room 4 is rebuilt with size 5.
  const Case cases[] = {
      {0, "abc", "de", 5, false}, {10, "abc", "de", 10, true}, {5, "abc", "de", 5, true},
      {4, "abc", "de", 5, false}, {0, "", "de", 2, false},     {0, "", "", 0, false},
      {3, "", "abc", 3, true},    {6, "abc", "", 6, true},
  };
  for (const auto &c : cases) {
    const std::string tail (c.mTail.self (), std::size_t (c.mTail.size ()));
    for (const bool as_view : {false, true}) {
      SCOPED_TRACE (std::string (c.mText) + " += " + tail + (as_view ? " (view)" : " (string)"));
      // Without given room the capacity equals the text's length, so any tail that is not empty
      // forces a rebuild.
      Str s = c.mRoom > 0 ? with_room (c.mRoom, c.mText) : Str (c.mText);
      // get (0) fails on a string without buffer, so such rows have no address to remember.
      const char *const block = s.size () > 0 ? &s.get (0) : nullptr;
      if (as_view)
        s += c.mTail;
      else
        s += Str (c.mTail);
      EXPECT_EQ (text_of (s), c.mText + tail);
      EXPECT_EQ (s.size (), c.mSize);
      if (c.mInPlace) {
        EXPECT_EQ (&s.get (0), block);
      }
    }
  }
}

// mFault selects which allocation HeapFault lets fail, 1 being the first; mCondition is the check
// expected to report it.
struct AllocationFault {
  LENGTH mFault;
  const char *mCondition;
};
// A string's storage is one block, its owner and characters together.
const AllocationFault ALLOCATION_FAULTS[] = {{1, "r2x != nullptr"}};

TEST (String, AppendToItself) {
  Str roomy = with_room (8, "abc");
  // Source and target share one buffer. The first appended character overwrites the NUL at index
  // 3, so the tail's length has to be settled before copying; looking for the terminator during
  // the copy would never find it.
  roomy += roomy;
  EXPECT_EQ (text_of (roomy), "abcabc");
  EXPECT_EQ (roomy.size (), 8);
  Str tight ("abc");
  // Here 6 characters do not fit into 3. The old block is also the source, so it has to stay
  // readable until both halves have been copied.
  tight += tight;
  EXPECT_EQ (text_of (tight), "abcabc");
  EXPECT_EQ (tight.size (), 6);
}

TEST (String, FailedRebuildKeepsTheText) {
  // The rebuild's one allocation may fail.
  for (const auto &[fault, condition] : ALLOCATION_FAULTS) {
    Str s ("abc");
    {
      // The fault lives only in this inner scope, so the checks after it run with a working heap.
      kovo_test::HeapFault injected (fault);
      // The tail is passed as a view because building a Str from it would itself allocate and use
      // up the injected failure.
      EXPECT_FAILS (condition, s += Plain<char> ("de"));
    }
    EXPECT_EQ (text_of (s), "abc");
    EXPECT_EQ (s.size (), 3);
  }
}

TEST (String, SegmentTakesBoundsWithinTheCapacity) {
  const Str s ("abcdef");
  EXPECT_EQ (text_of (s.segment (2, 4)), "cde");
  // Both bounds are inclusive, so the size is rb - lb + 1: 4 - 2 + 1 = 3.
  EXPECT_EQ (s.segment (2, 4).size (), 3);
  EXPECT_EQ (text_of (s.segment (0, 5)), "abcdef");
  EXPECT_EQ (text_of (s.segment (3, 3)), "d");
  EXPECT_FAILS ("rb >= 0 && rb < size ()", s.segment (0, 6));
  EXPECT_FAILS ("lb >= 0 && lb < size ()", s.segment (-1, 2));
  // Both bounds are out of range here and the condition on lb is the one reported, so lb is
  // checked first.
  EXPECT_FAILS ("lb >= 0 && lb < size ()", s.segment (6, 7));
  // lb > rb: empty and unchecked, even far outside the string.
  const LENGTH reversed[][2] = {{4, 2}, {100, -100}, {LLONG_MAX, LLONG_MIN}};
  // The bounds have to be compared before any size is computed: for the last pair rb - lb would
  // overflow.
  for (const auto &bounds : reversed)
    EXPECT_EQ (s.segment (bounds[0], bounds[1]).size (), 0);
  EXPECT_EQ (Str ().segment (1, 0).size (), 0);
  // Characters after the first NUL can be taken.
  const Str spare (Plain<char> ("ab\0cd"));
  // Bounds are checked against the capacity of 5, so 3 and 4 are accepted although the text's
  // length is 2.
  EXPECT_EQ (text_of (spare.segment (3, 4)), "cd");
}

TEST (String, EqualityOfStrings) {
  struct Case {
    Str mA;
    Str mB;
    bool mEqual;
  };
  // The first row differs from compare: equal treats a string without buffer and a buffered empty
  // text as the same, while compare sorts the former first.
  const Case cases[] = {
      {Str (), Str (LENGTH (3)), true},  {Str (), Str (), true},          {Str ("abc"), Str ("abcd"), false},
      {Str ("abc"), with_room (9, "abc"), true}, {Str ("abc"), Str ("abd"), false}, {Str (), Str ("a"), false},
      {Str (Plain<char> ("ab\0x")), Str ("ab"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (text_of (c.mA) + " / " + text_of (c.mB));
    EXPECT_EQ (c.mA.equal (c.mB), c.mEqual);
    EXPECT_EQ (c.mB.equal (c.mA), c.mEqual);
  }
}

TEST (String, EqualityWithALiteral) {
  EXPECT_TRUE (Str ("abc").equal (Plain<char> ("abc")));
  // This string has no NUL within its capacity, so the comparison has to end at the capacity as
  // well as at a terminator.
  EXPECT_TRUE (with_room (3, "abc").equal ("abc"));
  EXPECT_TRUE (with_room (20, "abc").equal ("abc"));
  EXPECT_FALSE (Str ("ab").equal ("abc"));
  EXPECT_FALSE (Str ("abcd").equal ("abc"));
  EXPECT_FALSE (Str ().equal ("abc"));
  // The empty literal: every empty text matches it, with or without buffer.
  EXPECT_TRUE (Str ().equal (""));
  EXPECT_TRUE (Str (LENGTH (4)).equal (""));
  EXPECT_FALSE (Str ("a").equal (""));
}

int sign (const int &value) { return (value > 0) - (value < 0); }

TEST (String, CompareOrdersByCapacityFirstThenUnsignedBytes) {
  // Ascending; a string without buffer sorts before a buffered empty text.
  const Str order[] = {Str (), Str (LENGTH (3)), Str ("ab"), Str ("abc"), Str ("abd"), Str ("z"), Str ("\xE4")};
  const LENGTH n = LENGTH (sizeof (order) / sizeof (order[0]));
  for (LENGTH i = 0; i < n; i++) {
    for (LENGTH j = 0; j < n; j++) {
      SCOPED_TRACE (testing::Message () << i << " vs " << j);
      const int comparison = order[i].compare (order[j]);
      EXPECT_TRUE (comparison == -1 || comparison == 0 || comparison == 1);
      // An entry's position is its rank, so the sign of i - j is the expected result: 1 against 4
      // gives -1. "z" follows "abd" although it is shorter, so size does not rank texts. As a
      // signed byte "\xE4" would be negative and sort before the letters.
      EXPECT_EQ (comparison, sign (int (i - j)));
    }
  }
  // Spare room and what lies after the NUL do not count.
  const Str spare (Plain<char> ("ab\0zz"));
  EXPECT_EQ (Str (LENGTH (2)).compare (Str (LENGTH (7))), 0);
  EXPECT_EQ (Str ("abc").compare (with_room (9, "abc")), 0);
  EXPECT_EQ (spare.compare (Str ("ab")), 0);
  EXPECT_EQ (Str ("ab").compare (spare), 0);
  EXPECT_EQ (spare.compare (Str ("abc")), -1);
  EXPECT_EQ (Str ("abc").compare (spare), 1);
  EXPECT_EQ (with_room (9, "abcd").compare (Str ("abc")), 1);
}

TEST (String, HashReadsTheTextOnly) {
  // No character enters this hash, so the start value remains with its top bit cleared:
  // 14695981039346656037 - 9223372036854775808 = 5472609002491880229.
  EXPECT_EQ (Str (LENGTH (5)).hash (), 5472609002491880229);
  const LENGTH abc = Str ("abc").hash ();
  EXPECT_EQ (abc, Kovo::BasicProc::mem_hash (Kovo::Private::array_from ("abc"), 3));
  EXPECT_EQ (with_room (10, "abc").hash (), abc);
  EXPECT_EQ (Str (Plain<char> ("abc\0zz")).hash (), abc);
  EXPECT_NE (Str ("abd").hash (), abc);
  // Bytes are taken unsigned.
  EXPECT_EQ (Str ("\xE4").hash (), LENGTH ((14695981039346656037ULL ^ 0xE4) * 1099511628211ULL & 0x7FFFFFFFFFFFFFFFULL));
}

TEST (StringMake, JoinsPiecesIntoTheFullRoom) {
  const Str folder ("C:\\work");
  const Str path = Str::make (folder, Plain<char> ("/a.json"));
  EXPECT_EQ (text_of (path), "C:\\work/a.json");
  // make always gives the same capacity; the length tells what was written, here 7 + 7 = 14.
  EXPECT_EQ (path.size (), 8195);
  EXPECT_EQ (path.length (), 14);
  EXPECT_EQ (path.get (14), 0);

  EXPECT_EQ (text_of (Str::make (folder, "/", Str ("f"), ".jpg")), "C:\\work/f.jpg");
  EXPECT_EQ (text_of (Str::make (folder, "/1k_face", LENGTH (3), "_", LENGTH (12))), "C:\\work/1k_face3_12");
  const Str nothing = Str::make ();
  EXPECT_EQ (nothing.length (), 0);
  EXPECT_EQ (nothing.size (), 8195);
}

TEST (StringMake, IntegersInDecimal) {
  struct Case {
    LENGTH mValue;
    const char *mText;
  };
  // The last row matters because the magnitude of LLONG_MIN does not fit into a LENGTH, so the
  // digits cannot be had by simply negating the value.
  const Case cases[] = {{-42, "[-42]"},
                        {0, "[0]"},
                        {7, "[7]"},
                        {1000, "[1000]"},
                        {LLONG_MAX, "[9223372036854775807]"},
                        {LLONG_MIN, "[-9223372036854775808]"}};
  for (const auto &c : cases)
    EXPECT_EQ (text_of (Str::make ("[", c.mValue, "]")), c.mText);
  EXPECT_EQ (text_of (Str::make ("a", -42, "b")), "a-42b");
}

TEST (StringMake, WriterFunctions) {
  EXPECT_EQ (text_of (Str::make ("<", write_hello, ">")), "<hello>");
  EXPECT_EQ (text_of (Str::make ([] (TextWriter<char> &w) { w.write (LENGTH (5)); })), "5");
  const Function<void (TextWriter<char> &)> held (write_hello);
  EXPECT_EQ (text_of (Str::make (held, held.to ())), "hellohello");
  const Function<void (TextWriter<char> &)> none;
  EXPECT_FAILS ("exist ()", Str::make ("a", none));
  // A bare nullptr is taken as an empty function and fails when it is to be called, unlike a null
  // character pointer given to the constructor, which makes an empty text.
  EXPECT_FAILS ("exist ()", Str::make (nullptr));
}

TEST (StringMake, RoomHoldsTheTextAndItsNul) {
  // 8194 characters and the NUL fill the 8195 places exactly. With one more character, the NUL
  // finds no place and the write fails.
  std::string expect (8194, 'x');
  Str text (expect.c_str ());
  const Str made = Str::make (text);
  EXPECT_EQ (made.length (), 8194);
  EXPECT_EQ (text_of (made), expect);
  EXPECT_FAILS ("mWrite < mStream.size ()", Str::make (text, "y"));
  EXPECT_FAILS ("mWrite < mStream.size ()", Str::make (Str (std::string (8195, 'x').c_str ())));
}

TEST (StringMake, FailedAllocationLeavesNothing) {
  for (const auto &[fault, condition] : ALLOCATION_FAULTS) {
    kovo_test::HeapFault injected (fault);
    EXPECT_FAILS (condition, Str::make ("abc"));
  }
}

TEST (TextWriter, WritesIntoTheRoomOnly) {
  Str s (LENGTH (4));
  // The writer works directly on the storage of s, so s must outlive it and must not be rebuilt
  // while it is in use.
  TextWriter<char> writer (s.raw ());
  EXPECT_EQ (writer.size (), 4);
  writer << "ab";
  writer.write ('c');
  EXPECT_EQ (writer.length (), 3);
  // EOS is written and counted like any other character, taking the last place. The refused writes
  // that follow leave the position at 4.
  writer.write (Kovo::EOS);
  EXPECT_EQ (writer.length (), 4);
  EXPECT_FAILS ("mWrite < mStream.size ()", writer.write ('d'));
  EXPECT_FAILS ("mWrite < mStream.size ()", writer.write (Kovo::EOS));
  EXPECT_EQ (writer.length (), 4);
  EXPECT_EQ (text_of (s), "abc");
}

TEST (TextWriter, NumberThatDoesNotFitKeepsWhatWasWritten) {
  Str s (LENGTH (3));
  TextWriter<char> writer (s.raw ());
  // "-1234" needs 5 places and there are 3. The sign and the first two digits are already stored
  // when the next digit fails, and nothing is rolled back.
  EXPECT_FAILS ("mWrite < mStream.size ()", writer.write (LENGTH (-1234)));
  EXPECT_EQ (text_of (s), "-12");
  EXPECT_EQ (writer.length (), 3);
}

TEST (TextWriter, StringsUpToTheirFirstNul) {
  Str s (LENGTH (8));
  TextWriter<char> writer (s.raw ());
  writer.write (Str (Plain<char> ("ab\0cd")));
  writer.write (Str ());
  writer.write (Str ("e"));
  // Each string adds only its text and no terminator, so the pieces join directly: 2 + 0 + 1 = 3.
  EXPECT_EQ (writer.length (), 3);
  EXPECT_EQ (text_of (s), "abe");
}

TEST (Function, HoldsAndHandsOutAPlainFunction) {
  using F = Function<LENGTH (const LENGTH &, LENGTH)>;
  static_assert (!std::is_copy_constructible_v<F>);
  const F twice ([] (const LENGTH &a, LENGTH b) { return a * 2 + b; });
  EXPECT_TRUE (twice.exist ());
  EXPECT_EQ (twice.invoke (20, 2), 42);
  EXPECT_EQ (twice.to () (1, 0), 2);

  F empty;
  EXPECT_FALSE (empty.exist ());
  // to and invoke both refuse an empty function, but each reports a condition of its own.
  EXPECT_FAILS ("mFunction != nullptr", empty.to ());
  EXPECT_FAILS ("exist ()", empty.invoke (1, 2));

  F source ([] (const LENGTH &a, LENGTH) { return a; });
  F moved (std::move (source));
  // Moving empties the source, so the function has a single holder at a time.
  EXPECT_FALSE (source.exist ());
  EXPECT_EQ (moved.invoke (9, 0), 9);
  empty = std::move (moved);
  EXPECT_FALSE (moved.exist ());
  EXPECT_EQ (empty.invoke (3, 0), 3);
}

}  // namespace
