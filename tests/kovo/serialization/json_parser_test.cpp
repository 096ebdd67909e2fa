// JsonParser: the accepted dialect and the refused faults, objects and arrays, tokens, escapes and member lookup.

#include <gtest/gtest.h>

#include <string>

#include "kovo/basic/scoped_guard.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/node_store.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::JsonParser;
using Kovo::LENGTH;
using Kovo::String;

// Only a view of the text, without a copy, so the string must live through the parse.
Buffer<unsigned char, ARGC<-4>> view_of (const std::string &text) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (text.data ());
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes, LENGTH (text.size ()));
}

// Many tests pass a temporary string and read the nodes afterwards, which works because the nodes
// do not depend on the viewed bytes.
JsonParser parse (const std::string &text) { return JsonParser (view_of (text)); }

String<unsigned char> u8 (const std::string &text) {
  String<unsigned char> ret (LENGTH (text.size ()));
  for (size_t i = 0; i < text.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (text[i]);
  return ret;
}

// For nodes with text only: value () without a default fails on a missing node and on an object.
std::string text_of (const JsonParser &node) { return kovo_test::text_of (node.value ()); }

std::string nested_arrays (int depth) {
  return std::string (size_t (depth), '[') + "1" + std::string (size_t (depth), ']');
}

struct Reject {
  const char *mName;
  std::string mText;
  const char *mCondition;
  // The byte where reading stopped, which the failure's reason names.
  LENGTH mAt;
};

// Empty objects and arrays are told apart; null, a scalar and a missing member are neither.
TEST (JsonParser, TellsObjectsFromArrays) {
  const struct {
    const char *mText;
    bool mObject;
    bool mArray;
  } cases[] = {
      {"{}", true, false}, {"{\"a\": 1}", true, false}, {"[]", false, true}, {"[{}]", false, true},
      {"null", false, false}, {"0", false, false}, {"\"x\"", false, false}, {"true", false, false},
  };
  for (const auto &c : cases) {
    const JsonParser node = parse (c.mText);
    EXPECT_EQ (node.object_type (), c.mObject) << c.mText;
    EXPECT_EQ (node.array_type (), c.mArray) << c.mText;
  }
  // A missing member comes back as an empty handle, and asking its type gives false instead of a
  // failure.
  const JsonParser missing = parse ("{}").child (u8 ("a"));
  EXPECT_FALSE (missing.object_type () || missing.array_type ());
}

// Each fault fails with its own condition, the reason naming the byte where reading stopped.
TEST (JsonParser, RejectsWithTheConditionOfTheFault) {
  // Positions count from 0 at the first byte of the text, a byte-order mark included: with the
  // mark's three bytes, an array that ends after "[1" stops at 3 + 2 = 5. In "[True]" the T
  // selects the upper-case word, so the r at byte 2 fails. In "012" the number is over after the
  // 0, and the 1 counts as trailing bytes. The control byte's text is joined from two parts
  // because \x01 followed by b would be read as one longer escape.
  const Reject cases[] = {
      {"empty document", "", "mLatestIndex == 0", 0},
      {"gap only", " \t\r\n\f\v\b", "mLatestIndex == 0", 7},
      {"trailing comma in array", "[1,]", "false", 3},
      {"missing value after colon", "{\"a\":}", "false", 5},
      {"single-quoted string", "['a']", "false", 1},
      {"comment", "[/* c */1]", "false", 1},
      {"bare word", "[yes]", "false", 1},
      {"leading decimal point", ".5", "false", 0},
      {"closing bracket first", "]", "false", 0},
      {"two elements without comma", "[1 2]", "get (0) == data[i]", 3},
      {"missing colon", "{\"a\" 1}", "get (0) == data[i]", 5},
      {"unclosed array", "[1", "get (0) == data[i]", 2},
      {"unclosed array after a byte-order mark", "\xEF\xBB\xBF[1", "get (0) == data[i]", 5},
      {"word like a literal", "[tru]", "get (0) == data[i]", 4},
      {"lower-case word mixed", "[True]", "get (0) == data[i]", 2},
      {"nul word", "nil", "get (0) == data[i]", 1},
      {"trailing bytes", "{} x", "mRis[0] == STRU8 ('\\0')", 3},
      {"second root value", "1 2", "mRis[0] == STRU8 ('\\0')", 2},
      {"zero followed by digits", "012", "mRis[0] == STRU8 ('\\0')", 1},
      {"unquoted name", "{a:1}", "rax[0] == STRU8 ('\\\"')", 1},
      {"trailing comma in object", "{\"a\":1,}", "rax[0] == STRU8 ('\\\"')", 7},
      {"unclosed string", "\"abc", "rax[0] == STRU8 ('\\\"')", 4},
      {"control byte in string", std::string ("\"a\x01") + "b\"", "!r2x", 2},
      {"delete byte in string", "\"a\x7F\"", "!r2x", 2},
      {"unicode escape", "\"\\u0041\"", "ix != VAR_NONE", 2},
      {"unknown escape", "\"\\x\"", "ix != VAR_NONE", 2},
      {"backslash at end of text", "\"\\", "ix != VAR_NONE", 2},
      {"sign without digit", "-", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')", 1},
      {"plus sign then letter", "+a", "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')", 1},
      {"exponent without digit", "1e+", "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')", 3},
      {"129 nested arrays", nested_arrays (129), "mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()", 128},
  };
  for (const auto &i : cases) {
    SCOPED_TRACE (i.mName);
    // Declared per case, so each refused parse must give back what it took before the next begins.
    kovo_test::HeapBalance balance;
    EXPECT_FAILS_SAYING (i.mCondition, "not valid JSON (at byte " + std::to_string (i.mAt) + ")", parse (i.mText));
  }
}

TEST (JsonParser, AcceptsTheDialect) {
  // Beyond standard JSON this takes a leading plus, a point without digits after it, upper-case
  // words and a byte-order mark, and it ends at a NUL whatever follows. The nesting of 128 is the
  // deepest accepted; 129 is among the refused cases.
  const std::string cases[] = {
      "{}", "[]", "null", "0", "-0", "+1", "1.", "1.5e10", "2E-3", "3e7", "true", "TRUE", "false", "FALSE",
      "\"\"", " [ 1 , \"a\" , true , null ] ", "{\"a\":{\"b\":[[],{}]}}", nested_arrays (128),
      std::string ("[1]\0garbage", 11), "\xEF\xBB\xBF{\"a\":1}",
  };
  for (const auto &i : cases) {
    SCOPED_TRACE (i);
    kovo_test::HeapBalance balance;
    EXPECT_NO_THROW (parse (i));
  }
}

TEST (JsonParser, EmptyObjectIsABoundRoot) {
  // An empty object exists although it has no members, unlike null or a missing node. It has no
  // text, so value () fails on the type and not on existence.
  const JsonParser root = parse ("{}");
  EXPECT_TRUE (root.exist ());
  EXPECT_FALSE (root.string_type ());
  EXPECT_FALSE (root.child (u8 ("a")).exist ());
  EXPECT_EQ (root.child_array ().size (), 0);
  EXPECT_FAILS ("string_type ()", root.value ());
}

TEST (JsonParser, NullRootDoesNotExist) {
  const JsonParser root = parse ("null");
  EXPECT_FALSE (root.exist ());
  // With a default the read of a null gives the default; without one it fails.
  EXPECT_EQ (root.value<__int64> (7), 7);
  EXPECT_FAILS ("exist ()", root.value ());
  EXPECT_FAILS ("exist ()", JsonParser ().value ());
  EXPECT_FALSE (JsonParser ().exist ());
  // Lookups can be chained through missing nodes, so a caller needs only one check at the end.
  EXPECT_FALSE (JsonParser ().child (u8 ("a")).child (u8 ("b")).exist ());
}

TEST (JsonParser, ArrayElementsInDocumentOrder) {
  const JsonParser root = parse (" \r\n[ 12 ,\t\"two\" ,\ntrue , null ] \f");
  const auto elements = root.child_array ();
  ASSERT_EQ (elements.size (), 4);
  EXPECT_EQ (text_of (elements[0]), "12");
  EXPECT_EQ (text_of (elements[1]), "two");
  EXPECT_EQ (text_of (elements[2]), "true");
  // A null element keeps its place in the array, though its node does not exist.
  EXPECT_FALSE (elements[3].exist ());
  // Bare words count as text just as quoted strings do.
  EXPECT_TRUE (elements[2].string_type ());
}

TEST (JsonParser, TokensKeepTheirText) {
  const JsonParser root = parse ("[+1, 1., -0.5e+3, TRUE, FALSE, false]");
  const auto elements = root.child_array ();
  ASSERT_EQ (elements.size (), 6);
  // The text stays as written, plus sign and capitals included; it is converted only by a typed
  // read.
  const char *const texts[] = {"+1", "1.", "-0.5e+3", "TRUE", "FALSE", "false"};
  for (LENGTH i = 0; i < 6; i++)
    EXPECT_EQ (text_of (elements[i]), texts[i]);
  // Each default is the opposite of the expected value, so the result cannot come from the
  // default.
  EXPECT_TRUE (elements[3].value<bool> (false));
  EXPECT_FALSE (elements[4].value<bool> (true));
  EXPECT_EQ (elements[0].value<__int64> (-1), 1);
}

TEST (JsonParser, RepeatedMemberFindsTheFirstValue) {
  const JsonParser root = parse ("{\"a\": 1, \"b\": 2, \"a\": 3}");
  // Looking up a repeated name gives the 1 and not the later 3.
  EXPECT_EQ (text_of (root.child (u8 ("a"))), "1");
  EXPECT_EQ (text_of (root.child (u8 ("b"))), "2");
}

TEST (JsonParser, EscapesAndRawBytes) {
  // The parser accepts \v and \' as escapes, and takes a raw tab or line feed inside a string as
  // it is.
  const JsonParser root = parse ("[\"a\\/b\", \"\\t\\v\\b\\r\\n\\f\\'\\\"\\\\\", \"x\ty\nz\", \"\xC3\xA9\"]");
  const auto elements = root.child_array ();
  ASSERT_EQ (elements.size (), 4);
  EXPECT_EQ (text_of (elements[0]), "a/b");
  EXPECT_EQ (text_of (elements[1]), "\t\v\b\r\n\f'\"\\");
  EXPECT_EQ (text_of (elements[2]), "x\ty\nz");
  EXPECT_EQ (text_of (elements[3]), "\xC3\xA9");
}

TEST (JsonParser, EscapedMemberNamesAreDecoded) {
  // The name is stored decoded, so the lookup uses the bare quote without its backslash.
  const JsonParser root = parse ("{\"a\\\"b\": 5}");
  EXPECT_EQ (root.child (u8 ("a\"b")).value<__int64> (0), 5);
}

TEST (JsonParser, ByteOrderMarkIsSkipped) {
  const JsonParser root = parse ("\xEF\xBB\xBF {\"k\": \"v\"}");
  EXPECT_EQ (text_of (root.child (u8 ("k"))), "v");
}

TEST (JsonParser, NulEndsTheDocument) {
  // The length is given because a string built from the literal alone would end at the NUL, and
  // the bytes behind it would not reach the parser.
  const JsonParser root = parse (std::string ("{\"k\": 1}\0 trailing", 17));
  EXPECT_EQ (root.child (u8 ("k")).value<__int64> (0), 1);
}

TEST (JsonParser, DeepestAcceptedNesting) {
  JsonParser node = parse (nested_arrays (128));
  // Each step goes down one array, so after 128 steps the node is the number in the middle.
  for (int i = 0; i < 128; i++) {
    const auto elements = node.child_array ();
    ASSERT_EQ (elements.size (), 1);
    // The new handle replaces the one it was reached through, and the nodes stay valid because the
    // handles share them.
    node = elements[0];
  }
  EXPECT_EQ (text_of (node), "1");
}

TEST (JsonParser, ChildOfNonObjectAndArrayOfNonArray) {
  const JsonParser root = parse ("{\"s\": \"text\", \"o\": {\"x\": 1}, \"a\": [1]}");
  // Asking for a member of a string or an array gives a missing node, and asking an object or a
  // string for elements gives an empty array; neither fails.
  EXPECT_FALSE (root.child (u8 ("s")).child (u8 ("x")).exist ());
  EXPECT_FALSE (root.child (u8 ("a")).child (u8 ("x")).exist ());
  EXPECT_EQ (root.child (u8 ("o")).child_array ().size (), 0);
  EXPECT_EQ (root.child (u8 ("s")).child_array ().size (), 0);
  EXPECT_EQ (root.child (u8 ("missing")).child_array ().size (), 0);
}

TEST (JsonParser, TypedReadsFallBackToTheDefault) {
  const JsonParser root = parse (
      "{\"i\": 12, \"q\": \"12\", \"f\": 1.5, \"w\": \"12ab\", \"t\": true, \"e\": \"\", \"o\": {}, \"n\": null,"
      " \"big\": 99999999999999999999, \"d\": \"2.5\", \"inf\": \"-inf\", \"huge\": 1e400, \"tx\": \"true \"}");
  struct Int {
    const char *mName;
    __int64 mWant;
  };
  // A quoted number reads like a bare one. The whole text must be an integer in range: 1.5 is not
  // cut to 1, "12ab" is not read as 12, and the twenty nines exceed 64 bits, so all of these give
  // the default.
  const Int ints[] = {{"i", 12}, {"q", 12}, {"f", -1}, {"w", -1}, {"t", -1}, {"e", -1},
                      {"o", -1}, {"n", -1}, {"missing", -1}, {"big", -1}};
  for (const auto &i : ints) {
    SCOPED_TRACE (i.mName);
    EXPECT_EQ (root.child (u8 (i.mName)).value<__int64> (-1), i.mWant);
  }
  EXPECT_NEAR (root.child (u8 ("f")).value<double> (0), 1.5, 1e-12);
  EXPECT_NEAR (root.child (u8 ("d")).value<double> (0), 2.5, 1e-12);
  EXPECT_NEAR (root.child (u8 ("i")).value<double> (0), 12, 1e-12);
  // A written infinity is a valid value, whereas 1e400, too large for a double, falls back to the
  // default.
  EXPECT_EQ (root.child (u8 ("inf")).value<double> (0), -std::numeric_limits<double>::infinity ());
  EXPECT_EQ (root.child (u8 ("w")).value<double> (-2), -2);
  EXPECT_EQ (root.child (u8 ("huge")).value<double> (-2), -2);
  EXPECT_EQ (root.child (u8 ("o")).value<double> (-2), -2);
  EXPECT_TRUE (root.child (u8 ("t")).value<bool> (false));
  // The space after the word keeps it from being a boolean. Reading it with both defaults shows
  // that the default is what comes back.
  EXPECT_TRUE (root.child (u8 ("tx")).value<bool> (true));
  EXPECT_FALSE (root.child (u8 ("tx")).value<bool> (false));
  EXPECT_FALSE (root.child (u8 ("i")).value<bool> (false));
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("q")).value<String<unsigned char>> (u8 ("d"))), "12");
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("n")).value<String<unsigned char>> (u8 ("d"))), "d");
}

TEST (JsonParser, NarrowTextFallsBackInsteadOfShrinking) {
  // Malformed UTF-8 would otherwise name some other, shorter path.
  const JsonParser root = parse ("{\"ok\": \"dir/a.txt\", \"bad\": \"a\xC3\", \"sur\": \"\xED\xA0\x80\", \"e\": \"\"}");
  const String<char> fallback ("fallback");
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("ok")).value<String<char>> (fallback)), "dir/a.txt");
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("bad")).value<String<char>> (fallback)), "fallback");
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("sur")).value<String<char>> (fallback)), "fallback");
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("missing")).value<String<char>> (fallback)), "fallback");
  // An empty string is a value of its own and does not bring the fallback.
  EXPECT_EQ (kovo_test::text_of (root.child (u8 ("e")).value<String<char>> (fallback)), "");
}

TEST (JsonParser, HeapFailureInATypedReadPassesOut) {
  const JsonParser root = parse ("{\"i\": 12}");
  const JsonParser number = root.child (u8 ("i"));
  {
    kovo_test::HeapFault fault (1);
    // Running out of memory must not look like an unreadable number, so the failure comes out and
    // the default of -1 is not returned.
    EXPECT_FAILS ("r1x != nullptr", number.value<__int64> (-1));
  }
  // The failed read left the node as it was.
  EXPECT_EQ (number.value<__int64> (-1), 12);
}

TEST (JsonParser, HeapFailureDuringParseLeavesNothing) {
  const std::string document = "{\"a\": [1, \"x\", {\"b\": null}], \"c\": true}";
  for (LENGTH i = 1; i < 200; i++) {
    // Declared before the fault, so it is destroyed after it, when the parse and all its nodes are
    // gone.
    kovo_test::HeapBalance balance;
    kovo_test::HeapFault fault (i);
    bool parsed = false;
    try {
      parse (document);
      parsed = true;
    } catch (const Kovo::Exception &) {
    }
    // A parse that passes has met no fault, so later positions would add nothing.
    if (parsed)
      break;
  }
  // Parses once more without a fault, to show that the failures before left nothing that disturbs
  // a later parse.
  EXPECT_TRUE (parse (document).child (u8 ("c")).value<bool> (false));
}

TEST (JsonParser, HandlesShareTheHeap) {
  kovo_test::HeapBalance balance;
  // This handle outlives the root it is taken from, so it alone must keep the nodes alive. The
  // balance comes first and therefore ends after every handle.
  JsonParser deep;
  {
    const JsonParser root = parse ("{\"a\": {\"b\": \"deep\"}}");
    deep = root.child (u8 ("a")).child (u8 ("b"));
  }
  EXPECT_EQ (text_of (deep), "deep");
  JsonParser moved = std::move (deep);
  // The moved-from handle is empty but can still be asked whether it exists.
  EXPECT_FALSE (deep.exist ());
  EXPECT_EQ (text_of (moved), "deep");
}

TEST (JsonParser, RecursionCounterUnderTheGuard) {
  JsonParser::Private::RecursiveCounter counter;
  // The check comes before the step up and allows equality, so at 256 one more guard gets in and
  // brings the count to 257; the next one is refused.
  counter.mSelf = Kovo::DEFAULT_RECURSIVE_SIZE::compile ();
  {
    Kovo::ScopedGuard<JsonParser::Private::RecursiveCounter> guard (counter);
    EXPECT_EQ (counter.mSelf, 257);
    EXPECT_FAILS ("mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()",
                  Kovo::ScopedGuard<JsonParser::Private::RecursiveCounter> second_guard (counter));
    // The refused guard did not raise the count, and as its constructor threw, no destructor
    // lowers it either.
    EXPECT_EQ (counter.mSelf, 257);
  }
  EXPECT_EQ (counter.mSelf, 256);
}

}  // namespace

namespace {

TEST (JsonParser, SeparatorsInsideStringsAreText) {
  // Commas, colons, brackets and escaped quotes inside strings belong to the
  // strings, however the parse sizes its stores ahead.
  const JsonParser root = parse ("{\"a,b\": \"x:y]\", \"c\\\"d\": [1, \"[{,\"], \"e\": {}, \"f\": [ ], \"g\": [{}]}");
  // The comma in the name and the colon and bracket in the value must split nothing.
  EXPECT_EQ (text_of (root.child (u8 ("a,b"))), "x:y]");
  const auto elements = root.child (u8 ("c\"d")).child_array ();
  ASSERT_EQ (elements.size (), 2);
  EXPECT_EQ (text_of (elements[0]), "1");
  EXPECT_EQ (text_of (elements[1]), "[{,");
  EXPECT_TRUE (root.child (u8 ("e")).exist ());
  // An array with only a gap inside has no elements, while one holding an empty object has one.
  EXPECT_EQ (root.child (u8 ("f")).child_array ().size (), 0);
  EXPECT_EQ (root.child (u8 ("g")).child_array ().size (), 1);
}

TEST (JsonParser, LargeDocumentKeepsOrderAndValues) {
  // More nodes than one block of the parse's node store holds.
  std::string document = "[";
  // Element i is an object with the number i and an array holding the text of 7 * i, so a
  // misplaced node shows up as a wrong value.
  for (int i = 0; i < 5000; i++)
    document += (i > 0 ? ", {\"k\": " : "{\"k\": ") + std::to_string (i) + ", \"s\": [\"" + std::to_string (i * 7) +
                "\"]}";
  document += "]";
  // The root is gone after this line, and the element handles keep the nodes.
  const auto elements = parse (document).child_array ();
  ASSERT_EQ (elements.size (), 5000);
  // Checks every 499th element, from 0 to 4990, to sample the whole array at little cost.
  for (LENGTH i = 0; i < elements.size (); i += 499) {
    EXPECT_EQ (elements[i].child (u8 ("k")).value<__int64> (-1), i);
    const auto inner = elements[i].child (u8 ("s")).child_array ();
    ASSERT_EQ (inner.size (), 1);
    EXPECT_EQ (text_of (inner[0]), std::to_string (i * 7));
  }
}

}  // namespace

namespace {

TEST (NodeStore, GrowsWhenShortAndTrimsWhenLong) {
  // A store sized ahead keeps its nodes in place; one sized short doubles and
  // carries them over in order; the finished heap holds exactly the nodes made.
  for (const LENGTH ahead : {0, 3, 600, 5000}) {
    kovo_test::HeapBalance balance;
    // The starting sizes cover a store with no room, one much too short, one that fits exactly and
    // one far too long.
    Kovo::Private::NodeStore<String<unsigned char>> store (ahead);
    for (LENGTH i = 0; i < 600; i++) {
      // Nodes are reached by index because growth moves them, so a reference kept over a later add
      // could go stale.
      const LENGTH ix = store.add ();
      ASSERT_EQ (ix, i);
      store[ix] = u8 (std::to_string (i));
    }
    // The bound is the number of nodes made and not the room reserved, so index 600 fails even
    // with room for 5000.
    EXPECT_FAILS ("index >= 0 && index < mLength", store[600]);
    const auto heap = store.refresh ();
    ASSERT_EQ (heap.to ().size (), 600) << ahead;
    for (LENGTH i = 0; i < 600; i += 37)
      EXPECT_EQ (kovo_test::text_of (heap.to ()[i]), std::to_string (i));
    // The finished heap has been handed over, and the store is left empty.
    EXPECT_EQ (store.length (), 0);
  }
}

}  // namespace
