// Fuzz target of the XML parser. A refusal must be a Kovo::Exception; an
// accepted document is read in full (every element through every reader) and
// its links are checked; then its top-level elements are merged as the
// settings loader merges its files, and the merged tree is read the same way.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/exception.h"
#include "kovo/serialization/xml_parser.h"
#include "fuzz/fuzz_check.h"

namespace Kovo::Private {

// The walk over every node, through the heap and through the public readers.
struct XmlParserProbe {
  static LENGTH size (const XmlParser &root) { return root.mHeap.to ().size (); }

  static XmlParser at (const XmlParser &root, const LENGTH &index) { return XmlParser (root.mHeap, index); }

  // The first members of a node, in order.
  static std::vector<XmlParser> members (const XmlParser &node, const LENGTH &most) {
    const auto &heap = node.mHeap.to ();
    std::vector<XmlParser> ret;
    for (LENGTH k = heap[node.mIndex].mChild; k != VAR_NONE && LENGTH (ret.size ()) < most; k = heap[k].mBrother)
      ret.push_back (at (node, k));
    return ret;
  }

  static void read_node (const XmlParser &root, const LENGTH &index) {
    using kovo_fuzz::expect;
    const auto &heap = root.mHeap.to ();
    const auto &r1x = heap[index];
    const XmlParser r2x = at (root, index);
    expect (r2x.exist () && r2x.name ().equal (r1x.mName), "the name reads as stored");
    LENGTH r3x = 0;
    for (const auto &i : r1x.mAttributeMappingSet) {
      const LENGTH ix = r1x.mAttributeMappingSet.map (i);
      expect (&r2x.attribute (i) == &r1x.mAttributeSet.get (ix), "an attribute reads as stored");
      r3x++;
    }
    expect (r3x == r1x.mAttributeSet.length (), "one index entry per attribute");
    bool r4x = false;
    try {
      static_cast<void> (r2x.value ());
      r4x = true;
    } catch (const Exception &) {
    }
    const double r5x = r2x.value<double> (std::numeric_limits<double>::quiet_NaN ());
    const __int64 r6x = r2x.value<__int64> (0);
    expect (r4x || (std::isnan (r5x) && r6x == 0), "a typed read of no value gives the default");
    std::vector<LENGTH> chain;
    for (LENGTH k = r1x.mChild; k != VAR_NONE; k = heap[k].mBrother) {
      expect (k > index && k < heap.size () && heap[k].mParent == index, "a member names its parent");
      expect (chain.empty () || k > chain.back (), "members in document order");
      chain.push_back (k);
      // A name finds its first member.
      const XmlParser r7x = r2x.child (heap[k].mName);
      expect (r7x.exist () && r7x.mIndex <= k && heap[r7x.mIndex].mName.equal (heap[k].mName),
              "a name finds the first member of that name");
    }
    expect (r1x.mMemberSet.length () == LENGTH (chain.size ()), "every member in the chain");
    for (LENGTH k = 0; k < LENGTH (chain.size ()); k++)
      expect (r1x.mMemberSet.map (k) == chain[std::size_t (k)], "the member set in document order");
  }

  static void read_tree (const XmlParser &root) {
    const LENGTH n = size (root);
    kovo_fuzz::expect (n > 0, "a document has its document node");
    for (LENGTH i = 0; i < n; i++)
      read_node (root, i);
  }
};

}  // namespace Kovo::Private

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Array;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::XmlParser;
using Probe = Kovo::Private::XmlParserProbe;

// At most this many top-level elements go into the merge.
constexpr LENGTH kMergeSources = 4;

// Each top-level element stands for one file's settings element, and an
// empty slot for a missing file.
void merge_top_level (const XmlParser &root) {
  const std::vector<XmlParser> r1x = Probe::members (root, kMergeSources);
  if (r1x.empty ())
    return;
  Array<XmlParser, ARGC<-2>> r2x (LENGTH (r1x.size ()) + 1);
  for (std::size_t i = 0; i < r1x.size (); i++)
    r2x[LENGTH (i)] = r1x[i];
  XmlParser r3x;
  try {
    r3x = XmlParser (r2x);
  } catch (const Kovo::Exception &) {
    return;
  }
  Probe::read_tree (r3x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size) {
  XmlParser r1x;
  try {
    r1x = XmlParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (data),
                                                      LENGTH (size)));
  } catch (const Kovo::Exception &) {
    return 0;
  }
  Probe::read_tree (r1x);
  merge_top_level (r1x);
  return 0;
}
