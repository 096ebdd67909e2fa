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
    const auto &stored = heap[index];
    const XmlParser element = at (root, index);
    expect (element.exist () && element.name ().equal (stored.mName), "the name reads as stored");
    LENGTH attributes = 0;
    for (const auto &i : stored.mAttributeMappingSet) {
      const LENGTH position = stored.mAttributeMappingSet.map (i);
      expect (&element.attribute (i) == &stored.mAttributeSet.get (position), "an attribute reads as stored");
      attributes++;
    }
    expect (attributes == stored.mAttributeSet.length (), "one index entry per attribute");
    bool has_value = false;
    try {
      static_cast<void> (element.value ());
      has_value = true;
    } catch (const Exception &) {
    }
    const double as_double = element.value<double> (std::numeric_limits<double>::quiet_NaN ());
    const __int64 as_integer = element.value<__int64> (0);
    expect (has_value || (std::isnan (as_double) && as_integer == 0), "a typed read of no value gives the default");
    std::vector<LENGTH> chain;
    for (LENGTH k = stored.mChild; k != VAR_NONE; k = heap[k].mBrother) {
      expect (k > index && k < heap.size () && heap[k].mParent == index, "a member names its parent");
      expect (chain.empty () || k > chain.back (), "members in document order");
      chain.push_back (k);
      // A name finds its first member.
      const XmlParser first = element.child (heap[k].mName);
      expect (first.exist () && first.mIndex <= k && heap[first.mIndex].mName.equal (heap[k].mName),
              "a name finds the first member of that name");
    }
    expect (stored.mMemberSet.length () == LENGTH (chain.size ()), "every member in the chain");
    for (LENGTH k = 0; k < LENGTH (chain.size ()); k++)
      expect (stored.mMemberSet.map (k) == chain[std::size_t (k)], "the member set in document order");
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
constexpr LENGTH MERGE_SOURCES = 4;

// Each top-level element stands for one file's settings element, and an
// empty slot for a missing file.
void merge_top_level (const XmlParser &root) {
  const std::vector<XmlParser> sources = Probe::members (root, MERGE_SOURCES);
  if (sources.empty ())
    return;
  Array<XmlParser, ARGC<-2>> files (LENGTH (sources.size ()) + 1);
  for (std::size_t i = 0; i < sources.size (); i++)
    files[LENGTH (i)] = sources[i];
  XmlParser merged;
  try {
    merged = XmlParser (files);
  } catch (const Kovo::Exception &) {
    return;
  }
  Probe::read_tree (merged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size) {
  XmlParser root;
  try {
    root = XmlParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (data),
                                                       LENGTH (size)));
  } catch (const Kovo::Exception &) {
    return 0;
  }
  Probe::read_tree (root);
  merge_top_level (root);
  return 0;
}
