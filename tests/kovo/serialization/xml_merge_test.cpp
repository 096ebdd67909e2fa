// The merge of XML documents: which document wins under objects and tables, arrays that concatenate, and conflicts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovo/serialization/xml_parser.h"
#include "tests/support/failure.h"
#include "tests/support/text.h"

namespace Kovo::Private {

// Reads the tree as text: name(attributes in ring order){members in order}.
// The member set and the sibling chain must agree on the members.
struct XmlParserProbe {
  // Calls itself for each member with a handle on the same heap, so one call covers the whole
  // subtree. The node must exist, because its index is used without a check. A document's root has
  // an empty name, which is why the expected texts start with "()".
  static std::string describe (const XmlParser &node) {
    const auto &heap = node.mHeap.to ();
    const auto &record = heap[node.mIndex];
    std::string ret = kovo_test::text_of (record.mName) + "(";
    bool first = true;
    for (const auto &i : record.mAttributeMappingSet) {
      if (!first)
        ret += ",";
      first = false;
      // Iterating the mapping set yields attribute names, and map turns a name into the index of
      // its value in mAttributeSet.
      ret += kovo_test::text_of (i) + "=" +
             kovo_test::text_of (record.mAttributeSet.get (record.mAttributeMappingSet.map (i)));
    }
    ret += ")";
    std::vector<LENGTH> chain;
    // Follows the links as stored: mChild leads to the first member and mBrother to the next,
    // until VAR_NONE. This order is then compared with the member set, position by position.
    for (LENGTH i = record.mChild; i != VAR_NONE; i = heap[i].mBrother)
      chain.push_back (i);
    EXPECT_EQ (LENGTH (chain.size ()), record.mMemberSet.length ());
    for (std::size_t i = 0; i < chain.size (); i++) {
      EXPECT_EQ (record.mMemberSet.map (__int64 (i)), chain[i]);
      // A member copied from a source with its old parent index would show up here, even if the
      // text came out right.
      EXPECT_EQ (heap[chain[i]].mParent, node.mIndex);
    }
    if (chain.empty ())
      return ret;
    ret += "{";
    for (std::size_t i = 0; i < chain.size (); i++) {
      if (i > 0)
        ret += ";";
      ret += describe (XmlParser (node.mHeap, chain[i]));
    }
    return ret + "}";
  }

  // Tests the room of the set, not the number of members: a set can be empty and still have room,
  // and value () refuses a node whose set has any.
  static bool has_member_set (const XmlParser &node) { return node.mHeap.to ()[node.mIndex].mMemberSet.size () > 0; }
};

}  // namespace Kovo::Private

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Array;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::String;
using Kovo::XmlParser;
using Probe = Kovo::Private::XmlParserProbe;
using kovo_test::HeapBalance;
using kovo_test::HeapFault;
using kovo_test::text_of;

String<unsigned char> u8 (const std::string &s) {
  String<unsigned char> ret (LENGTH (s.size ()));
  for (std::size_t i = 0; i < s.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (s[i]);
  return ret;
}

XmlParser parse (const std::string &s) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (s.data ());
  return XmlParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes, LENGTH (s.size ())));
}

// Each text's "_Morlane" element, as the settings loader hands them over; an
// empty text stands for a slot whose file was missing.
Array<XmlParser, ARGC<-2>> sources (const std::vector<std::string> &texts) {
  Array<XmlParser, ARGC<-2>> ret ((LENGTH (texts.size ())));
  for (std::size_t i = 0; i < texts.size (); i++)
    if (!texts[i].empty ())
      ret[LENGTH (i)] = parse (texts[i]).child (u8 ("_Morlane"));
  return ret;
}

// The array of sources is destroyed before the caller looks at the result, so the tests that use
// this helper also rely on the merged tree standing on its own.
XmlParser merge (const std::vector<std::string> &texts) { return XmlParser (sources (texts)); }

std::string value_of (const XmlParser &node) { return text_of (node.value ()); }

// EasyFreeSpaceProcess is typed as an object and FinalFreeSpaceProcess has no type, so merging
// this text with DOCUMENT_B shows both ways of combining members at once.
const char *const DOCUMENT_A =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<_Morlane type=\"object\">\n"
    "  <EasyFreeSpaceProcess type=\"object\">\n"
    "    <mThreadConcurrency value=\"8\"/>\n"
    "  </EasyFreeSpaceProcess>\n"
    "  <FinalFreeSpaceProcess>\n"
    "    <mThreadConcurrency value=\"8\"/>\n"
    "  </FinalFreeSpaceProcess>\n"
    "</_Morlane>\n";

const char *const DOCUMENT_B =
    "<_Morlane type=\"object\">\n"
    "  <EasyFreeSpaceProcess type=\"object\">\n"
    "    <mThreadConcurrency value=\"64\"/>\n"
    "    <mFileWriterBufferSize value=\"1048576\"/>\n"
    "  </EasyFreeSpaceProcess>\n"
    "  <FinalFreeSpaceProcess>\n"
    "    <mThreadConcurrency value=\"64\"/>\n"
    "    <mFileWriterBufferSize value=\"1048576\"/>\n"
    "  </FinalFreeSpaceProcess>\n"
    "</_Morlane>\n";

TEST (XmlMerge, WorkedExample) {
  // Declared first, so it is destroyed last, after both merged trees have let go of their memory.
  HeapBalance balance;
  const XmlParser merged = merge ({DOCUMENT_A, DOCUMENT_B});
  // Under the object, the two mThreadConcurrency elements become one and the earlier 8 wins over
  // 64. Under the untyped element both stay, in document order, and mFileWriterBufferSize follows.
  EXPECT_EQ (Probe::describe (merged),
             "(){_Morlane(type=object){"
             "EasyFreeSpaceProcess(type=object){mThreadConcurrency(value=8);mFileWriterBufferSize(value=1048576)};"
             "FinalFreeSpaceProcess(){mThreadConcurrency(value=8);mThreadConcurrency(value=64);"
             "mFileWriterBufferSize(value=1048576)}}}");
  const XmlParser m = merged.child (u8 ("_Morlane"));
  EXPECT_EQ (text_of (m.attribute (u8 ("type"))), "object");
  const XmlParser e = m.child (u8 ("EasyFreeSpaceProcess"));
  EXPECT_EQ (e.child (u8 ("mThreadConcurrency")).value<__int64> (0), 8);
  EXPECT_EQ (e.child (u8 ("mFileWriterBufferSize")).value<__int64> (0), 1048576);
  const XmlParser f = m.child (u8 ("FinalFreeSpaceProcess"));
  // Both 8 and 64 are present here, and child returns the first of one name, so the earlier
  // document still decides the value that is read.
  EXPECT_EQ (f.child (u8 ("mThreadConcurrency")).value<__int64> (0), 8);
  EXPECT_EQ (f.child (u8 ("mFileWriterBufferSize")).value<__int64> (0), 1048576);
  // The later document's word alone, in the other order.
  const XmlParser reversed = merge ({DOCUMENT_B, DOCUMENT_A});
  EXPECT_EQ (reversed.child (u8 ("_Morlane"))
                 .child (u8 ("EasyFreeSpaceProcess"))
                 .child (u8 ("mThreadConcurrency"))
                 .value<__int64> (0),
             64);
}

TEST (XmlMerge, UntypedTopElementsKeepTheirMembersApart) {
  std::string a = DOCUMENT_A;
  std::string b = DOCUMENT_B;
  const std::string typed = "<_Morlane type=\"object\">";
  // If the typed tag were missing from the text, find would return npos and replace would throw,
  // so a changed document cannot slip through unedited.
  a.replace (a.find (typed), typed.size (), "<_Morlane>");
  b.replace (b.find (typed), typed.size (), "<_Morlane>");
  const XmlParser merged = merge ({a, b});
  EXPECT_EQ (Probe::describe (merged),
             "(){_Morlane(){"
             "EasyFreeSpaceProcess(type=object){mThreadConcurrency(value=8)};"
             "FinalFreeSpaceProcess(){mThreadConcurrency(value=8)};"
             "EasyFreeSpaceProcess(type=object){mThreadConcurrency(value=64);mFileWriterBufferSize(value=1048576)};"
             "FinalFreeSpaceProcess(){mThreadConcurrency(value=64);mFileWriterBufferSize(value=1048576)}}}");
  const XmlParser m = merged.child (u8 ("_Morlane"));
  EXPECT_EQ (m.child (u8 ("EasyFreeSpaceProcess")).child (u8 ("mThreadConcurrency")).value<__int64> (0), 8);
  // The lookup stops at the first EasyFreeSpaceProcess, which came from the first document and has
  // no such member. The second one, which has it, is not searched, so the default 5 comes back.
  EXPECT_EQ (m.child (u8 ("EasyFreeSpaceProcess")).child (u8 ("mFileWriterBufferSize")).value<__int64> (5), 5);
  EXPECT_EQ (m.child (u8 ("FinalFreeSpaceProcess")).child (u8 ("mFileWriterBufferSize")).value<__int64> (5), 5);
}

// Two empty slots and a document without "_Morlane" still give a root that exists, only without
// members. Callers can therefore chain child calls and get their defaults without testing for the
// files first.
TEST (XmlMerge, NoSourceExists) {
  HeapBalance balance;
  const XmlParser merged = merge ({"", "<other/>", ""});
  ASSERT_TRUE (merged.exist ());
  EXPECT_EQ (Probe::describe (merged), "()");
  EXPECT_FALSE (merged.child (u8 ("_Morlane")).exist ());
  EXPECT_FALSE (merged.child (u8 ("_Morlane")).child (u8 ("SkyboxProcess")).exist ());
  EXPECT_EQ (merged.child (u8 ("_Morlane")).child (u8 ("x")).value<double> (1.5), 1.5);
  EXPECT_EQ (merged.child (u8 ("_Morlane")).child (u8 ("x")).value<__int64> (3), 3);
  const XmlParser without_sources = XmlParser (Array<XmlParser, ARGC<-2>> (0));
  EXPECT_EQ (Probe::describe (without_sources), "()");
}

// The rules apply within a single document too. Under the object, the two k elements join: v stays
// 1 from the first, w and z are both kept, and the members x and y end up side by side. Under the
// table and the final element, both k elements remain.
TEST (XmlMerge, OneDocumentAlone) {
  const XmlParser merged = merge ({
      "<_Morlane type=\"object\">"
      "<t><k v=\"1\"/><k v=\"2\"/></t>"
      "<f type=\"final\"><k v=\"1\"/><k v=\"2\"/></f>"
      "<o type=\"object\"><k v=\"1\" w=\"a\"><x v=\"3\"/></k><k v=\"2\" z=\"b\"><y v=\"4\"/></k></o>"
      "</_Morlane>",
  });
  EXPECT_EQ (Probe::describe (merged),
             "(){_Morlane(type=object){"
             "t(){k(v=1);k(v=2)};"
             "f(type=final){k(v=1);k(v=2)};"
             "o(type=object){k(v=1,w=a,z=b){x(v=3);y(v=4)}}}}");
  // Siblings that follow the named element take part as well.
  const XmlParser with_sibling = merge ({"<_Morlane><a v=\"1\"/></_Morlane><next v=\"2\"/>"});
  EXPECT_EQ (Probe::describe (with_sibling), "(){_Morlane(){a(v=1)};next(v=2)}");
  EXPECT_EQ (with_sibling.child (u8 ("next")).value<__int64> (0), 2);
}

// The missing first slot is passed over, so the second text counts as the earliest. For p that
// gives a=1, not 9, while c=3 is new and goes after the attributes already there.
TEST (XmlMerge, EarliestDocumentWinsUnderObjects) {
  const XmlParser merged = merge ({
      "",
      "<_Morlane type=\"object\"><p type=\"object\" a=\"1\" b=\"2\"/></_Morlane>",
      "<_Morlane type=\"object\"><p type=\"object\" c=\"3\" a=\"9\"/><q v=\"5\"/></_Morlane>",
  });
  EXPECT_EQ (Probe::describe (merged), "(){_Morlane(type=object){p(type=object,a=1,b=2,c=3);q(v=5)}}");
}

// The two t elements still join, because their parent is an object; only their members are kept
// apart. One has the type "table" and the other none, which does not count as a conflict.
TEST (XmlMerge, TableMembersStayApart) {
  const XmlParser merged = merge ({
      "<_Morlane type=\"object\"><t type=\"table\"><k v=\"1\"/></t></_Morlane>",
      "<_Morlane type=\"object\"><t><k v=\"2\"/><j v=\"3\"/></t></_Morlane>",
  });
  EXPECT_EQ (Probe::describe (merged), "(){_Morlane(type=object){t(type=table){k(v=1);k(v=2);j(v=3)}}}");
  const XmlParser t = merged.child (u8 ("_Morlane")).child (u8 ("t"));
  EXPECT_EQ (t.child (u8 ("k")).value<__int64> (0), 1);
  EXPECT_EQ (t.child (u8 ("j")).value<__int64> (0), 3);
}

// A final element may not meet a second one of its name where the names are joined. Under the
// table t nothing is joined, so the two g elements never meet.
TEST (XmlMerge, FinalOnceUnderObjectsAndFreelyUnderTables) {
  const XmlParser merged = merge ({
      "<_Morlane type=\"object\"><f type=\"final\"><k v=\"1\"/></f><t><g type=\"final\"/></t></_Morlane>",
      "<_Morlane type=\"object\"><t><g type=\"final\"/></t></_Morlane>",
  });
  EXPECT_EQ (Probe::describe (merged),
             "(){_Morlane(type=object){f(type=final){k(v=1)};t(){g(type=final);g(type=final)}}}");
}

// Items of the later document follow those of the earlier one, giving 1, 2, 3, and they bring
// their own members along. The array e has no items in either text, so it ends up without members.
TEST (XmlMerge, ArraysConcatenate) {
  const XmlParser merged = merge ({
      "<_Morlane type=\"object\"><a type=\"array\"><i v=\"1\"/><i v=\"2\"/></a><e type=\"array\"/></_Morlane>",
      "<_Morlane type=\"object\"><a type=\"array\"><i v=\"3\"><x v=\"4\"/></i></a><e type=\"array\"></e></_Morlane>",
  });
  EXPECT_EQ (Probe::describe (merged),
             "(){_Morlane(type=object){a(type=array){i(v=1);i(v=2);i(v=3){x(v=4)}};e(type=array)}}");
  // A final first item is allowed.
  const XmlParser final_items = merge ({"<_Morlane><a type=\"array\"><i type=\"final\"/><i/></a></_Morlane>"});
  EXPECT_EQ (Probe::describe (final_items), "(){_Morlane(){a(type=array){i(type=final);i()}}}");
}

// An element written with an end tag has a member set with room when it is parsed, and value ()
// refuses it. The merge gives a set only to elements that have members, so <k v="7"></k> can be
// read as 7 afterwards.
TEST (XmlMerge, ResultElementsWithoutMembersReadAsValues) {
  const XmlParser merged = merge ({"<_Morlane><k v=\"7\"></k><n/></_Morlane>"});
  const XmlParser k = merged.child (u8 ("_Morlane")).child (u8 ("k"));
  EXPECT_FALSE (Probe::has_member_set (k));
  EXPECT_EQ (value_of (k), "7");
  EXPECT_FALSE (Probe::has_member_set (merged.child (u8 ("_Morlane")).child (u8 ("n"))));
  // A setting that carries a type besides its value has two attributes.
  const XmlParser table = merge ({"<_Morlane><k type=\"table\" v=\"7\"/></_Morlane>"});
  const XmlParser k2 = table.child (u8 ("_Morlane")).child (u8 ("k"));
  EXPECT_FAILS ("mHeap.to ()[mIndex].mAttributeMappingSet.length () == 1", k2.value ());
  // The typed reads turn the same refusal into the caller's default, so a setting with an extra
  // type attribute reads as if it were absent.
  EXPECT_EQ (k2.value<double> (0.5), 0.5);
  EXPECT_EQ (k2.value<__int64> (4), 4);
}

// Type words are matched exactly, so "Object" and "list" are both refused. The other rows cover
// one name with two different types, a final element met again, and array items whose names
// differ, within one document and across two.
TEST (XmlMerge, Conflicts) {
  const struct {
    std::vector<std::string> texts;
    const char *condition;
  } cases[] = {
      {{"<_Morlane type=\"Object\"/>"}, "r1x.empty ()"},
      {{"<_Morlane><a type=\"list\"/></_Morlane>"}, "r1x.empty ()"},
      {{"<_Morlane type=\"object\"/>", "<_Morlane type=\"table\"/>"}, "mFoundNode[ix].mClazz == r2x"},
      {{"<_Morlane type=\"final\"/>", "<_Morlane type=\"final\"/>"}, "r2x != NODE_CLAZZ_FINAL"},
      {{"<_Morlane type=\"object\"><a type=\"table\"/></_Morlane>", "<_Morlane type=\"object\"><a type=\"object\"/></_Morlane>"},
       "mFoundNode[ix].mClazz == r2x"},
      {{"<_Morlane type=\"object\"><a type=\"final\"/><a type=\"final\"/></_Morlane>"}, "r2x != NODE_CLAZZ_FINAL"},
      {{"<_Morlane><a type=\"array\"><i/><j/></a></_Morlane>"}, "mFoundNode[ix].mName == r1x"},
      {{"<_Morlane type=\"object\"><a type=\"array\"><i/></a></_Morlane>",
        "<_Morlane type=\"object\"><a type=\"array\"><j/></a></_Morlane>"},
       "mFoundNode[ix].mName == r1x"},
      {{"<_Morlane><a type=\"array\"><i/><i type=\"final\"/></a></_Morlane>"}, "r2x != NODE_CLAZZ_FINAL"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.condition);
    // Parsed before the balance starts, so only the memory of the merge itself is measured.
    const auto parsed = sources (c.texts);
    HeapBalance balance;
    // The cast keeps this an expression. As a statement of its own, XmlParser (parsed) would
    // declare a new variable called parsed and merge nothing.
    EXPECT_FAILS (c.condition, static_cast<void> (XmlParser (parsed)));
  }
  // Table and untyped are one type.
  const XmlParser merged = merge ({"<_Morlane type=\"table\"/>", "<_Morlane/>"});
  EXPECT_EQ (Probe::describe (merged), "(){_Morlane(type=table)}");
}

TEST (XmlMerge, ResultOutlivesItsSources) {
  HeapBalance balance;
  XmlParser merged;
  {
    const auto parsed = sources ({DOCUMENT_A, DOCUMENT_B});
    merged = XmlParser (parsed);
  }
  EXPECT_EQ (merged.child (u8 ("_Morlane"))
                 .child (u8 ("EasyFreeSpaceProcess"))
                 .child (u8 ("mThreadConcurrency"))
                 .value<__int64> (0),
             8);
}

TEST (XmlMerge, AllocationFailureLeavesNothing) {
  const auto parsed = sources ({DOCUMENT_A, DOCUMENT_B});
  LENGTH failed = 0;
  // Each round lets a later allocation fail, until n is larger than the number the merge needs and
  // the constructor succeeds. The sources are parsed outside the loop, so their allocations are
  // not counted.
  for (LENGTH n = 1; n < 1000; n++) {
    HeapBalance balance;
    bool done = false;
    {
      // Lives in the inner block, so the fault has ended before the balance of this round is
      // checked.
      HeapFault fault (n);
      try {
        const XmlParser merged (parsed);
        done = true;
      } catch (const Kovo::Exception &e) {
        const std::string condition = kovo_test::condition_of (e.what ());
        EXPECT_TRUE (condition == "r1x != nullptr" || condition == "r2x != nullptr") << condition;
        failed++;
      }
    }
    if (done)
      break;
  }
  // Guards the test itself: if the fault never took effect, the first round would succeed and the
  // loop would have shown nothing.
  EXPECT_GT (failed, 10);
}

}  // namespace
