// Fuzz target of the JSON parser. A refusal must be a Kovo::Exception; an
// accepted document is read in full (every node through every reader), its
// links are checked, and it is written back through the text repeater: that
// text must parse again into the same tree.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kovo/array/soft_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/core/exception.h"
#include "kovo/core/safe_reference.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/serialization/text_repeater.h"
#include "kovo/stream/text_reader.h"
#include "kovo/stream/text_writer.h"
#include "fuzz/fuzz_check.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::AutoRef;
using Kovo::Buffer;
using Kovo::JsonParser;
using Kovo::LENGTH;
using Kovo::Plain;
using Kovo::ScopedGuard;
using Kovo::SoftSet;
using Kovo::String;
using Kovo::VAR_NONE;
using kovo_fuzz::expect;
using Repeater = Kovo::TextRepeater<unsigned char>;
using Writer = Kovo::TextWriter<unsigned char>;
using Names = SoftSet<String<unsigned char>>;
using Items = SoftSet<__int64>;

}  // namespace

// The parser's friend: the target walks every node, and the parser offers no
// way to list an object's members or to name a node by its index.
namespace Kovo::Private {

struct JsonParserProbe {
  static const JsonParser::HEAP &heap (const JsonParser &item) { return item.mHeap.to (); }

  static LENGTH index (const JsonParser &item) { return item.mIndex; }

  static JsonParser at (const JsonParser &item, const LENGTH &index_) { return JsonParser (item.mHeap, index_); }
};

}  // namespace Kovo::Private

namespace {

using Probe = Kovo::Private::JsonParserProbe;

const JsonParser::HEAP &heap_of (const JsonParser &item) { return Probe::heap (item); }

JsonParser at_index (const JsonParser &item, const LENGTH &index) { return Probe::at (item, index); }

const JsonParser::NODE_PACK &node_of (const JsonParser &item) { return heap_of (item)[Probe::index (item)]; }

LENGTH clazz_of (const JsonParser &item) { return node_of (item).mClazz; }

template <class T>
const T &held_of (const JsonParser &item) {
  return Kovo::SafeReference<const T> (node_of (item).mValue.reference ()).to ();
}

Buffer<unsigned char, ARGC<-4>> view_of (const unsigned char *data, const std::size_t &size) {
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (data),
                                          LENGTH (size));
}

constexpr unsigned char kName[] = "name";

// An integer written as text reads back as itself. A double is written with
// 13 significant digits, but below 1 with at most 13 digits after the point,
// the rest cut off: it reads back within those digits and the reader's own
// accuracy.
void check_numbers (const JsonParser &item) {
  static constexpr LENGTH kRoom = 256;
  unsigned char r1x[kRoom] = {};
  const __int64 r2x = item.value<__int64> (0);
  const __int64 r3x = item.value<__int64> (1);
  if (r2x == r3x) {
    Writer r4x (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (r1x), kRoom));
    r4x.write (r2x);
    Kovo::TextReader<unsigned char> r5x (r4x.raw ());
    __int64 r6x = 0;
    r5x.read (r6x);
    expect (r6x == r2x, "an integer reads back as written");
  }
  const double r7x = item.value<double> (std::numeric_limits<double>::quiet_NaN ());
  if (std::isnan (r7x))
    return;
  Writer r8x (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (r1x), kRoom));
  r8x.write (r7x);
  r8x.write ((unsigned char) (' '));
  r8x.write (float (r7x));
  const double r9x = std::fabs (r7x);
  if (!(r9x > 1e-280 && r9x < 1e280))
    return;
  Writer r10x (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (r1x), kRoom));
  r10x.write (r7x);
  Kovo::TextReader<unsigned char> r11x (r10x.raw ());
  double r12x = 0;
  r11x.read (r12x);
  expect (std::fabs (r12x - r7x) <= 1e-11 * r9x + 1.1e-13, "a double reads back within its written digits");
}

// Every reader on one node; the typed reads must agree with the node's kind.
void read_node (const JsonParser &item) {
  const LENGTH r1x = clazz_of (item);
  expect (item.exist () == (r1x != JsonParser::NODE_CLAZZ_NULL), "exist follows the kind");
  expect (item.string_type () == (r1x == JsonParser::NODE_CLAZZ_STRING), "string_type follows the kind");
  const String<unsigned char> r2x = Plain<unsigned char> (kName);
  const JsonParser r3x = item.child (r2x);
  expect (r1x == JsonParser::NODE_CLAZZ_OBJECT || !r3x.exist (), "only an object has members");
  const auto r4x = item.child_array ();
  expect (r1x == JsonParser::NODE_CLAZZ_ARRAY || r4x.size () == 0, "only an array has elements");
  const String<char> r5x ("-");
  const String<char> r6x = item.value<String<char>> (r5x);
  const String<unsigned char> r7x = item.value<String<unsigned char>> (r2x);
  static_cast<void> (item.value<bool> (false));
  if (r1x != JsonParser::NODE_CLAZZ_STRING) {
    expect (r7x.equal (r2x) && r6x.equal (r5x), "a node without text reads as the default");
    return;
  }
  expect (r7x.equal (item.value ()), "the text reads as itself");
  check_numbers (item);
}

// The parse order is pre-order: parents first, elements in document order,
// the brother chain agreeing with the container's set.
void check_links (const JsonParser &root) {
  const auto &heap = heap_of (root);
  const LENGTH n = heap.size ();
  expect (n > 0 && heap[0].mParent == VAR_NONE && heap[0].mBrother == VAR_NONE, "the root comes first");
  for (LENGTH i = 0; i < n; i++) {
    const auto &r1x = heap[i];
    read_node (at_index (root, i));
    if (i > 0)
      expect (r1x.mParent >= 0 && r1x.mParent < i, "a parent comes before its items");
    std::vector<LENGTH> chain;
    for (LENGTH k = r1x.mChild; k != VAR_NONE; k = heap[k].mBrother) {
      expect (k > i && k < n && heap[k].mParent == i, "an item names its container");
      expect (chain.empty () || k > chain.back (), "items in document order");
      chain.push_back (k);
    }
    if (r1x.mClazz == JsonParser::NODE_CLAZZ_ARRAY) {
      const auto &r2x = held_of<Items> (at_index (root, i));
      expect (r2x.length () == LENGTH (chain.size ()), "every element in the chain");
      for (LENGTH k = 0; k < r2x.length (); k++)
        expect (r2x.map (k) == chain[std::size_t (k)], "the element set in document order");
    } else if (r1x.mClazz == JsonParser::NODE_CLAZZ_OBJECT) {
      const auto &r3x = held_of<Names> (at_index (root, i));
      expect (r3x.length () <= LENGTH (chain.size ()), "every member in the chain");
    } else {
      expect (chain.empty (), "a scalar has no items");
    }
  }
}

// The strings of a document this parser read: write_string writes them, but
// for a vertical tab, whose \u000b the parser does not read; a raw one it does.
void write_text (Writer &writer, const String<unsigned char> &text) {
  bool r1x = false;
  for (LENGTH i = 0; i < text.length (); i++)
    r1x = r1x || text.get (i) == (unsigned char) ('\v');
  if (!r1x) {
    Repeater::write_string (writer, text);
    return;
  }
  writer.write ((unsigned char) ('\"'));
  for (LENGTH i = 0; i < text.length (); i++) {
    const unsigned char r2x = text.get (i);
    if (r2x == (unsigned char) ('\"') || r2x == (unsigned char) ('\\'))
      writer.write ((unsigned char) ('\\'));
    writer.write (r2x);
  }
  writer.write ((unsigned char) ('\"'));
}

void write_value (Writer &writer, Repeater &repeater, const JsonParser &item) {
  static constexpr unsigned char kNull[] = "null";
  static constexpr unsigned char kColon[] = ": ";
  const LENGTH r1x = clazz_of (item);
  if (r1x == JsonParser::NODE_CLAZZ_NULL) {
    writer << Plain<unsigned char> (kNull);
    return;
  }
  if (r1x == JsonParser::NODE_CLAZZ_STRING) {
    write_text (writer, item.value ());
    return;
  }
  const bool r2x = r1x == JsonParser::NODE_CLAZZ_ARRAY;
  writer.write ((unsigned char) (r2x ? '[' : '{'));
  {
    ScopedGuard<Repeater> r3x (repeater);
    if (r2x) {
      const auto r4x = item.child_array ();
      for (LENGTH i = 0; i < r4x.size (); i++) {
        writer << repeater;
        write_value (writer, repeater, r4x[i]);
      }
    } else {
      for (const auto &i : held_of<Names> (item)) {
        writer << repeater;
        write_text (writer, i);
        writer << Plain<unsigned char> (kColon);
        write_value (writer, repeater, item.child (i));
      }
    }
  }
  writer << repeater;
  writer.write ((unsigned char) (r2x ? ']' : '}'));
}

void expect_same (const JsonParser &a, const JsonParser &b) {
  const LENGTH r1x = clazz_of (a);
  expect (r1x == clazz_of (b), "the same kind after the round trip");
  if (r1x == JsonParser::NODE_CLAZZ_STRING) {
    expect (a.value ().equal (b.value ()), "the same text after the round trip");
  } else if (r1x == JsonParser::NODE_CLAZZ_ARRAY) {
    const auto r2x = a.child_array ();
    const auto r3x = b.child_array ();
    expect (r2x.size () == r3x.size (), "the same elements after the round trip");
    for (LENGTH i = 0; i < r2x.size (); i++)
      expect_same (r2x[i], r3x[i]);
  } else if (r1x == JsonParser::NODE_CLAZZ_OBJECT) {
    const auto &r4x = held_of<Names> (a);
    const auto &r5x = held_of<Names> (b);
    expect (r4x.length () == r5x.length (), "the same members after the round trip");
    auto r6x = r5x.begin ();
    for (const auto &i : r4x) {
      expect ((*r6x).equal (i), "the same member names in order after the round trip");
      expect_same (a.child (i), b.child (i));
      ++r6x;
    }
  }
}

void round_trip (const JsonParser &root, const std::size_t &size) {
  // Per node at most a line with its separator and 128 tabs, twice for a
  // container; the texts at most double with their escapes.
  const std::size_t r1x = std::size_t (heap_of (root).size () + 1) * 280 + size * 4 + 4096;
  std::vector<unsigned char> r2x (r1x);
  Writer r3x (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (r2x.data ()),
                                               LENGTH (r2x.size ())));
  static constexpr unsigned char kTab[] = "\t";
  static constexpr unsigned char kComma[] = ",";
  auto r4x = AutoRef<Repeater>::make (Plain<unsigned char> (kTab), Plain<unsigned char> (kComma));
  write_value (r3x, r4x.to (), root);
  const auto r5x = r3x.raw ();
  JsonParser r6x;
  try {
    r6x = JsonParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, &r5x.self (), r5x.size ()));
  } catch (const Kovo::Exception &e) {
    std::fprintf (stderr, "written back: %.*s\nrefused: %s\n", int (r5x.size ()),
                  reinterpret_cast<const char *> (&r5x.self ()[0]), e.what ());
    expect (false, "the written document parses again");
  }
  expect_same (root, r6x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size) {
  JsonParser r1x;
  try {
    r1x = JsonParser (view_of (data, size));
  } catch (const Kovo::Exception &) {
    return 0;
  }
  check_links (r1x);
  round_trip (r1x, size);
  return 0;
}
