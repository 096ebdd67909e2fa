// XmlParser: elements and attributes, decoded values, typed reads, refusals and the nesting depth.

#include <gtest/gtest.h>

#include <string>

#include "kovo/serialization/xml_parser.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::String;
using Kovo::XmlParser;
using kovo_test::HeapBalance;
using kovo_test::HeapFault;
using kovo_test::text_of;

// The result only points into s and is valid no longer than the string.
Buffer<unsigned char, ARGC<-4>> view_of (const std::string &s) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (s.data ());
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes, LENGTH (s.size ()));
}

// The string is often a temporary that is gone before the tests read the tree, so the parser has
// to keep its own copies of names and values.
XmlParser parse (const std::string &s) { return XmlParser (view_of (s)); }

String<unsigned char> u8 (const std::string &s) {
  String<unsigned char> ret (LENGTH (s.size ()));
  for (std::size_t i = 0; i < s.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (s[i]);
  return ret;
}

std::string attr (const XmlParser &node, const std::string &name) { return text_of (node.attribute (u8 (name))); }

// A default handle answers child, attribute and the typed value with something empty or with the
// default. Only name () and the untyped value () fail, since they have nothing to return.
TEST (XmlParser, EmptyHandle) {
  const XmlParser empty;
  EXPECT_FALSE (empty.exist ());
  EXPECT_FALSE (empty.child (u8 ("a")).exist ());
  EXPECT_EQ (attr (empty, "a"), "");
  EXPECT_FAILS ("exist ()", empty.name ());
  EXPECT_FAILS ("exist ()", empty.value ());
  EXPECT_EQ (empty.value<__int64> (7), 7);
}

// Even an empty text yields a root that exists, with an empty name. The declaration is read and
// dropped, so it cannot be found as a child called "xml". A byte order mark before it is accepted,
// as are spaces around its equals signs.
TEST (XmlParser, DocumentsWithoutElements) {
  const char *const cases[] = {
      "",
      " \t\r\n",
      "<?xml version=\"1.0\"?>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- one -->\r\n<!--two-->  ",
      "\xEF\xBB\xBF<?xml version = \"1.0\"  encoding= \"utf-8\" ?>",
  };
  for (const char *c : cases) {
    SCOPED_TRACE (c);
    const XmlParser document = parse (c);
    ASSERT_TRUE (document.exist ());
    EXPECT_EQ (text_of (document.name ()), "");
    EXPECT_FALSE (document.child (u8 ("a")).exist ());
    EXPECT_FALSE (document.child (u8 ("xml")).exist ());
  }
}

TEST (XmlParser, ElementsAndAttributes) {
  // Covers the spacing that is allowed: around the equals sign of an attribute and before the ">"
  // of an end tag.
  const XmlParser document = parse (
      "<!-- head -->\n<root a=\"1\" b = \"two words\">\n"
      "  <!-- inside --><k v=\"x\"/>\n  <k v=\"y\"/><m-1.z:q/>\n</root >\n");
  const XmlParser root = document.child (u8 ("root"));
  ASSERT_TRUE (root.exist ());
  EXPECT_EQ (text_of (root.name ()), "root");
  EXPECT_EQ (attr (root, "a"), "1");
  EXPECT_EQ (attr (root, "b"), "two words");
  EXPECT_EQ (attr (root, "c"), "");
  // A missing attribute is one shared empty string, whichever node is asked.
  EXPECT_EQ (&root.attribute (u8 ("c")), &XmlParser ().attribute (u8 ("a")));
  // Two children of one name: the first is found.
  EXPECT_EQ (text_of (root.child (u8 ("k")).value ()), "x");
  EXPECT_TRUE (root.child (u8 ("m-1.z:q")).exist ());
  // Names are compared with their case, and attributes are not children, so neither "K" nor "a" is
  // found.
  EXPECT_FALSE (root.child (u8 ("K")).exist ());
  EXPECT_FALSE (root.child (u8 ("a")).exist ());
  // A chain through a missing element ends in a handle that does not exist.
  EXPECT_FALSE (root.child (u8 ("none")).child (u8 ("k")).exist ());
  // child looks only at direct members: k exists, but one level further down.
  EXPECT_FALSE (document.child (u8 ("k")).exist ());
}

// Well-formed XML has a single top element. This reader accepts several and hangs them all under
// the unnamed root.
TEST (XmlParser, TopLevelSiblings) {
  const XmlParser document = parse ("<a x=\"1\"/><b x=\"2\"/>");
  EXPECT_EQ (text_of (document.child (u8 ("a")).value ()), "1");
  EXPECT_EQ (text_of (document.child (u8 ("b")).value ()), "2");
}

// Escapes in values are the backslash kind, as in JSON. XML's own &amp; and &#65; stay as written,
// and a plain tab inside a value is kept.
TEST (XmlParser, ValuesAreDecodedOnlyForEscapes) {
  const XmlParser document = parse ("<a v=\"x\\ny\\t\\\"q\\\" &amp; &#65; \t/\"/>");
  EXPECT_EQ (text_of (document.child (u8 ("a")).value ()), "x\ny\t\"q\" &amp; &#65; \t/");
  const XmlParser empty_value = parse ("<a v=\"\" w=\"\xC3\xA9\"/>");
  EXPECT_EQ (attr (empty_value.child (u8 ("a")), "v"), "");
  EXPECT_EQ (attr (empty_value.child (u8 ("a")), "w"), "\xC3\xA9");
}

TEST (XmlParser, ValueNeedsOneAttributeAndNoMemberRoom) {
  const XmlParser document = parse ("<r><k v=\"1\"/><w v=\"1\" w=\"2\"/><n/><e v=\"1\"></e><p><k v=\"3\"/></p></r>");
  const XmlParser r = document.child (u8 ("r"));
  EXPECT_EQ (text_of (r.child (u8 ("k")).value ()), "1");
  // The typed read goes by the same conditions as value () but answers a refusal with the default:
  // w has two attributes and n has none, so they give 7 and 2.5.
  EXPECT_EQ (r.child (u8 ("k")).value<__int64> (7), 1);
  EXPECT_FAILS ("mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1", r.child (u8 ("w")).value ());
  EXPECT_EQ (r.child (u8 ("w")).value<__int64> (7), 7);
  EXPECT_FAILS ("mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1", r.child (u8 ("n")).value ());
  EXPECT_EQ (r.child (u8 ("n")).value<double> (2.5), 2.5);
  // An element with an end tag has a member set on the shared pool, which has room.
  EXPECT_FAILS ("mHeap.to ()[mIndex].mMemberSet.size () == 0", r.child (u8 ("e")).value ());
  EXPECT_EQ (r.child (u8 ("e")).value<__int64> (7), 7);
  EXPECT_FAILS ("mHeap.to ()[mIndex].mMemberSet.size () == 0", r.child (u8 ("p")).value ());
  // p itself has no readable value because it has a member, yet its child k can still be reached
  // and read.
  EXPECT_EQ (r.child (u8 ("p")).child (u8 ("k")).value<__int64> (0), 3);
}

// The whole text has to be a number. "12x" has a rest, " 1" starts with a space and "" has no
// digits, so each gives the default, just like a missing element.
TEST (XmlParser, TypedReads) {
  const XmlParser document = parse (
      "<r><d v=\"3.5\"/><i v=\"-42\"/><a v=\"abc\"/><t v=\"12x\"/><e v=\"\"/><f v=\"1e3\"/><s v=\" 1\"/></r>");
  const XmlParser r = document.child (u8 ("r"));
  EXPECT_NEAR (r.child (u8 ("d")).value<double> (0.0), 3.5, 1e-12);
  EXPECT_EQ (r.child (u8 ("i")).value<__int64> (0), -42);
  EXPECT_NEAR (r.child (u8 ("i")).value<double> (0.0), -42.0, 1e-12);
  EXPECT_NEAR (r.child (u8 ("f")).value<double> (0.0), 1000.0, 1e-9);
  const struct {
    const char *name;
  } defaults[] = {{"a"}, {"t"}, {"e"}, {"s"}, {"missing"}};
  for (const auto &c : defaults) {
    SCOPED_TRACE (c.name);
    EXPECT_EQ (r.child (u8 (c.name)).value<double> (-1.25), -1.25);
    EXPECT_EQ (r.child (u8 (c.name)).value<__int64> (9), 9);
  }
  // A fraction is not an integer.
  EXPECT_EQ (r.child (u8 ("d")).value<__int64> (9), 9);
  // An integer too large for 64 bits is not one either.
  EXPECT_EQ (parse ("<i v=\"99999999999999999999\"/>").child (u8 ("i")).value<__int64> (9), 9);
}

// Only text that is not a number may turn into the default. Running out of memory must reach the
// caller, or a setting of 5 would silently read as 7.
TEST (XmlParser, TypedReadLetsHeapFailurePass) {
  const XmlParser document = parse ("<i v=\"5\"/>");
  // Looked up before the fault is set, so the allocation that fails belongs to the typed read and
  // not to child or the name string.
  const XmlParser number = document.child (u8 ("i"));
  {
    HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", static_cast<void> (number.value<__int64> (7)));
  }
  EXPECT_EQ (number.value<__int64> (7), 5);
}

// Positions count bytes from 0 and show how far reading got. In the second row the missing quote
// lets the value swallow "/>", so it stops at 9, the end of the text. The repeated attribute is
// refused at 10, right after its name and before its value.
TEST (XmlParser, Refusals) {
  const struct {
    const char *text;
    const char *condition;
    // The byte where reading stopped, which the failure's reason names.
    LENGTH at;
  } cases[] = {
      {"<a x='1'/>", "rax[0] == STRU8 ('\\\"')", 5},
      {"<a x=\"1/>", "rax[0] == STRU8 ('\\\"')", 9},
      {"<a x=1/>", "rax[0] == STRU8 ('\\\"')", 5},
      {"<a x=\"\\q\"/>", "ix != VAR_NONE", 7},
      {"<a x=\"\\u0041\"/>", "ix != VAR_NONE", 7},
      {"<a x=\"a\x01\"/>", "!r2x", 7},
      {"<a>text</a>", "get (0) == data[i]", 3},
      {"<a/>text", "mRis[0] == STRU8 ('\\0')", 4},
      {"<a/></a>", "mRis[0] == STRU8 ('\\0')", 4},
      {"<a></b>", "mNodeTree[ix].mName == mLatestString", 6},
      {"<a><b></a></b>", "mNodeTree[ix].mName == mLatestString", 9},
      {"<a x=\"1\" x=\"2\"/>", "ix == VAR_NONE", 10},
      {"<a x=\"1\"", "get (0) == data[i]", 8},
      {"<a", "get (0) == data[i]", 2},
      {"<a>", "get (0) == data[i]", 3},
      {"<a x = />", "rax[0] == STRU8 ('\\\"')", 7},
      {"<a x/>", "get (0) == data[i]", 4},
      {"< a/>", "r1x || r2x || r3x", 1},
      {"<a></ a>", "r1x || r2x || r3x", 5},
      {"<1a/>", "r1x || r2x || r3x", 1},
      {"<!-- a -- b -->", "get (0) == data[i]", 9},
      {"<!-- open", "get (0) == data[i]", 9},
      {"<![CDATA[x]]>", "get (0) == data[i]", 2},
      {"<!DOCTYPE a>", "get (0) == data[i]", 2},
      {"<a/><?pi?>", "r1x || r2x || r3x", 5},
      {" <?xml version=\"1.0\"?>", "r1x || r2x || r3x", 2},
      {"<?xml version=\"1.1\"?>", "get (0) == data[i]", 17},
      {"<?xml version='1.0'?>", "get (0) == data[i]", 14},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "get (0) == data[i]", 30},
      {"<?xml version=\"1.0\" standalone=\"yes\"?>", "get (0) == data[i]", 20},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>", "get (0) == data[i]", 37},
      {"<?XML version=\"1.0\"?>", "get (0) == data[i]", 2},
      {"<?xml?>", "get (0) == data[i]", 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.text);
    // Starts anew for each text, so the partly built tree of every refused document has to be
    // released.
    HeapBalance balance;
    EXPECT_FAILS_SAYING (c.condition, "not valid XML (at byte " + std::to_string (c.at) + ")", parse (c.text));
  }
}

TEST (XmlParser, NegativeLengthIsRefused) {
  static const unsigned char DOCUMENT[] = "<a/>";
  // A length of 0 is a valid empty document, as shown above; a negative one must be refused before
  // any byte is read.
  EXPECT_FAILS ("size_ > 0", XmlParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, &DOCUMENT, -1)));
}

// Gives depth + 1 levels, because the innermost k sits inside the e elements.
std::string nested (const LENGTH &depth) {
  std::string ret;
  for (LENGTH i = 0; i < depth; i++)
    ret += "<e>";
  ret += "<k v=\"1\"/>";
  for (LENGTH i = 0; i < depth; i++)
    ret += "</e>";
  return ret;
}

TEST (XmlParser, NestingDepth) {
  // 127 elements around the innermost one: 128 levels in all.
  const XmlParser document = parse (nested (127));
  XmlParser node = document;
  for (LENGTH i = 0; i < 127; i++)
    node = node.child (u8 ("e"));
  EXPECT_EQ (node.child (u8 ("k")).value<__int64> (0), 1);
  HeapBalance balance;
  // One more e makes 129 levels, which the recursion limit refuses. The balance starts after the
  // accepted document was built, so it covers just this failed parse.
  EXPECT_FAILS ("mSelf <= DEFAULT_RECURSIVE_SIZE::compile ()", parse (nested (128)));
}

// A handle keeps the tree alive: node can still be read after document is gone. Moving from a
// handle leaves it as one that does not exist, and clearing moved does not disturb copy.
TEST (XmlParser, HandlesShareTheDocument) {
  HeapBalance balance;
  XmlParser node;
  {
    const XmlParser document = parse ("<a><b v=\"3\"/></a>");
    node = document.child (u8 ("a"));
  }
  const XmlParser copy = node;
  EXPECT_EQ (copy.child (u8 ("b")).value<__int64> (0), 3);
  XmlParser moved = std::move (node);
  EXPECT_FALSE (node.exist ());
  EXPECT_EQ (moved.child (u8 ("b")).value<__int64> (0), 3);
  moved = XmlParser ();
  EXPECT_FALSE (moved.exist ());
  EXPECT_EQ (copy.child (u8 ("b")).value<__int64> (0), 3);
}

TEST (XmlParser, AllocationFailureLeavesNothing) {
  // Mixes a declaration, attributes, a comment and nested elements, so that the failing allocation
  // falls into different stages of the parse.
  const std::string text = "<?xml version=\"1.0\"?><r a=\"1\" b=\"2\"><k v=\"1\"/><!-- c --><m><n v=\"x\"/></m></r>";
  LENGTH failed = 0;
  // Fails one allocation after the other, each in a fresh parse, and stops at the first n that the
  // parse no longer reaches.
  for (LENGTH n = 1; n < 400; n++) {
    HeapBalance balance;
    bool done = false;
    {
      HeapFault fault (n);
      try {
        const XmlParser document = parse (text);
        done = true;
      } catch (const Kovo::Exception &e) {
        // The heap's checks of one object and of an array.
        const std::string condition = kovo_test::condition_of (e.what ());
        EXPECT_TRUE (condition == "r1x != nullptr" || condition == "r2x != nullptr") << condition;
        failed++;
      }
    }
    if (done)
      break;
  }
  // Makes sure that the fault really struck, since a fault without effect would end the loop in
  // its first round.
  EXPECT_GT (failed, 10);
  const XmlParser document = parse (text);
  EXPECT_EQ (text_of (document.child (u8 ("r")).child (u8 ("m")).child (u8 ("n")).value ()), "x");
}

}  // namespace

namespace {

TEST (XmlParser, ManyAttributesAndManyElements) {
  // Attribute rings grow past their first room; the node store past one block.
  std::string text = "<root>";
  for (int i = 0; i < 1500; i++) {
    // Element i is called e(i % 7) and has 1 + i % 9 attributes with the values i * 10 + k.
    // Element 3, for example, is e3 with a0 to a3 holding 30 to 33.
    text += "<e" + std::to_string (i % 7);
    for (int k = 0; k < 1 + i % 9; k++)
      text += " a" + std::to_string (k) + "=\"" + std::to_string (i * 10 + k) + "\"";
    text += "/>";
  }
  text += "</root>";
  const XmlParser root = parse (text).child (u8 ("root"));
  ASSERT_TRUE (root.exist ());
  // Each name occurs many times, but child returns the first, so for i below 7 the element found
  // is number i itself and the formulas above give its values.
  for (int i = 0; i < 7; i++) {
    const XmlParser element = root.child (u8 ("e" + std::to_string (i)));
    ASSERT_TRUE (element.exist ());
    for (int k = 0; k < 1 + i % 9; k++)
      EXPECT_EQ (attr (element, "a" + std::to_string (k)), std::to_string (i * 10 + k));
    // The attribute just past the last one must be missing: for element 3 that is a4.
    EXPECT_EQ (attr (element, "a" + std::to_string (1 + i % 9)), "");
  }
  // Element 0 is the only one of the first seven with a single attribute, as value () requires,
  // and it holds 0 * 10 + 0.
  EXPECT_EQ (text_of (root.child (u8 ("e0")).value ()), "0");
}

}  // namespace
