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

// Gives the target the heap and the index behind an item. Both are handed out without a check, so
// the callers below must stay on nodes that exist.
struct JsonParserProbe {
  static const JsonParser::HEAP &heap (const JsonParser &item) { return item.mHeap.to (); }

  static LENGTH index (const JsonParser &item) { return item.mIndex; }

  // Pairs the item's own heap with another position. An index therefore means something just
  // within the tree it was taken from, from 0 up to the heap's size less one.
  static JsonParser at (const JsonParser &item, const LENGTH &position) { return JsonParser (item.mHeap, position); }
};

}  // namespace Kovo::Private

namespace {

using Probe = Kovo::Private::JsonParserProbe;

const JsonParser::HEAP &heap_of (const JsonParser &item) { return Probe::heap (item); }

JsonParser at_index (const JsonParser &item, const LENGTH &index) { return Probe::at (item, index); }

// The reference points into the heap's storage, so it is good no longer than that heap. The item
// must stand on a real node, because its index is used as it is.
const JsonParser::NODE_PACK &node_of (const JsonParser &item) { return heap_of (item)[Probe::index (item)]; }

LENGTH clazz_of (const JsonParser &item) { return node_of (item).mClazz; }

// T must match the node's kind: Items for an array, Names for an object. Nothing here compares the
// two, so callers look at mClazz first. The result is reached through temporaries and relies on
// the node in the heap to keep the set alive.
template <class T>
const T &held_of (const JsonParser &item) {
  return Kovo::SafeReference<const T> (node_of (item).mValue.reference ()).to ();
}

// The length travels beside the pointer, so the input needs no terminator and may contain zero
// bytes.
Buffer<unsigned char, ARGC<-4>> view_of (const unsigned char *data, const std::size_t &size) {
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (data),
                                          LENGTH (size));
}

constexpr unsigned char NAME[] = "name";

// An integer written as text reads back as itself. A double is written with
// 13 significant digits, but below 1 with at most 13 digits after the point,
// the rest cut off: it reads back within those digits and the reader's own
// accuracy.
void check_numbers (const JsonParser &item) {
  // One scratch array serves the three writers in turn. Each later writer starts on the same
  // bytes, so a text has to be read back before the next writer is used.
  static constexpr LENGTH ROOM = 256;
  unsigned char digits[ROOM] = {};
  // Two reads with different defaults tell a real integer from a fallback. The text "42" gives 42
  // twice and "0" gives 0 twice, while text that is no integer gives 0 and then 1. A single read
  // with default 0 could not tell "0" from a refusal.
  const __int64 as_zero = item.value<__int64> (0);
  const __int64 as_one = item.value<__int64> (1);
  if (as_zero == as_one) {
    Writer integer_writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (digits), ROOM));
    integer_writer.write (as_zero);
    Kovo::TextReader<unsigned char> integer_reader (integer_writer.raw ());
    __int64 integer = 0;
    integer_reader.read (integer);
    expect (integer == as_zero, "an integer reads back as written");
  }
  // NaN as the default marks text that is no number. Text that itself reads as NaN leaves here
  // too, as it could not be compared below.
  const double number = item.value<double> (std::numeric_limits<double>::quiet_NaN ());
  if (std::isnan (number))
    return;
  // Nothing reads this text back; the calls run the double and float writers one after the other
  // in one buffer. They stand before the magnitude test so that zero, which that test turns away,
  // is written as well.
  Writer both_writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (digits), ROOM));
  both_writer.write (number);
  both_writer.write ((unsigned char) (' '));
  both_writer.write (float (number));
  const double magnitude = std::fabs (number);
  // Zero and infinity return here too, since both bounds are strict.
  if (!(magnitude > 1e-280 && magnitude < 1e280))
    return;
  Writer number_writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (digits), ROOM));
  number_writer.write (number);
  Kovo::TextReader<unsigned char> number_reader (number_writer.raw ());
  double read_back = 0;
  number_reader.read (read_back);
  // The relative part covers the significant digits, the fixed part those cut off after the point.
  // For 1000 the allowance is about 1e-8. For 1e-20 the fixed 1.1e-13 decides, so reading back 0
  // passes.
  expect (std::fabs (read_back - number) <= 1e-11 * magnitude + 1.1e-13,
          "a double reads back within its written digits");
}

// Every reader on one node; the typed reads must agree with the node's kind.
void read_node (const JsonParser &item) {
  const LENGTH clazz = clazz_of (item);
  expect (item.exist () == (clazz != JsonParser::NODE_CLAZZ_NULL), "exist follows the kind");
  expect (item.string_type () == (clazz == JsonParser::NODE_CLAZZ_STRING), "string_type follows the kind");
  // The same text serves twice: as the member name looked up here and as the default of the byte
  // read further down.
  const String<unsigned char> name = Plain<unsigned char> (NAME);
  const JsonParser member = item.child (name);
  // The check runs one way, because an object need not have a member called "name".
  expect (clazz == JsonParser::NODE_CLAZZ_OBJECT || !member.exist (), "only an object has members");
  const auto elements = item.child_array ();
  expect (clazz == JsonParser::NODE_CLAZZ_ARRAY || elements.size () == 0, "only an array has elements");
  const String<char> dash ("-");
  const String<char> as_chars = item.value<String<char>> (dash);
  const String<unsigned char> as_bytes = item.value<String<unsigned char>> (name);
  // There is no expected answer to hold this against; the call is made so that the bool reader
  // runs on the node.
  static_cast<void> (item.value<bool> (false));
  if (clazz != JsonParser::NODE_CLAZZ_STRING) {
    expect (as_bytes.equal (name) && as_chars.equal (dash), "a node without text reads as the default");
    return;
  }
  expect (as_bytes.equal (item.value ()), "the text reads as itself");
  check_numbers (item);
}

// The parse order is pre-order: parents first, elements in document order,
// the brother chain agreeing with the container's set.
void check_links (const JsonParser &root) {
  const auto &heap = heap_of (root);
  const LENGTH n = heap.size ();
  // The size is tested first, so an empty heap fails the check without heap[0] being read.
  expect (n > 0 && heap[0].mParent == VAR_NONE && heap[0].mBrother == VAR_NONE, "the root comes first");
  for (LENGTH i = 0; i < n; i++) {
    const auto &node = heap[i];
    read_node (at_index (root, i));
    if (i > 0)
      expect (node.mParent >= 0 && node.mParent < i, "a parent comes before its items");
    std::vector<LENGTH> chain;
    // Within the check, k < n is tested before heap[k] is read. Indices that must keep rising also
    // rule out a loop in the brother chain.
    for (LENGTH k = node.mChild; k != VAR_NONE; k = heap[k].mBrother) {
      expect (k > i && k < n && heap[k].mParent == i, "an item names its container");
      expect (chain.empty () || k > chain.back (), "items in document order");
      chain.push_back (k);
    }
    if (node.mClazz == JsonParser::NODE_CLAZZ_ARRAY) {
      const auto &elements = held_of<Items> (at_index (root, i));
      // For an array the set and the chain must match one to one, both in count and, below, in
      // order.
      expect (elements.length () == LENGTH (chain.size ()), "every element in the chain");
      for (LENGTH k = 0; k < elements.length (); k++)
        expect (elements.map (k) == chain[std::size_t (k)], "the element set in document order");
    } else if (node.mClazz == JsonParser::NODE_CLAZZ_OBJECT) {
      const auto &members = held_of<Names> (at_index (root, i));
      // The bound is one-sided, unlike the array's, because a set holds a repeated name once: two
      // chain items called "a" would stand against a single name.
      expect (members.length () <= LENGTH (chain.size ()), "every member in the chain");
    } else {
      expect (chain.empty (), "a scalar has no items");
    }
  }
}

// The strings of a document this parser read: write_string writes them, but
// for a vertical tab, whose \u000b the parser does not read; a raw one it does.
void write_text (Writer &writer, const String<unsigned char> &text) {
  // The whole text is scanned before anything is written, since the choice of writer applies to
  // the full string, quotes included.
  bool has_vertical_tab = false;
  for (LENGTH i = 0; i < text.length (); i++)
    has_vertical_tab = has_vertical_tab || text.get (i) == (unsigned char) ('\v');
  if (!has_vertical_tab) {
    Repeater::write_string (writer, text);
    return;
  }
  // Here just the quote and the backslash get an escape and other bytes go out raw. The three
  // bytes a, vertical tab, quote become six: quote, a, vertical tab, backslash, quote, quote.
  writer.write ((unsigned char) ('\"'));
  for (LENGTH i = 0; i < text.length (); i++) {
    const unsigned char byte = text.get (i);
    if (byte == (unsigned char) ('\"') || byte == (unsigned char) ('\\'))
      writer.write ((unsigned char) ('\\'));
    writer.write (byte);
  }
  writer.write ((unsigned char) ('\"'));
}

// Writes a node and, by recursion, what it contains. One repeater is passed down by reference, so
// nested containers share its state, and the commas between items come from it and not from this
// code.
void write_value (Writer &writer, Repeater &repeater, const JsonParser &item) {
  static constexpr unsigned char NULL_TEXT[] = "null";
  static constexpr unsigned char COLON[] = ": ";
  const LENGTH clazz = clazz_of (item);
  if (clazz == JsonParser::NODE_CLAZZ_NULL) {
    writer << Plain<unsigned char> (NULL_TEXT);
    return;
  }
  // Text goes out in quotes even if it reads as a number. The comparison afterwards looks at kind
  // and text, not at how the input spelled the value.
  if (clazz == JsonParser::NODE_CLAZZ_STRING) {
    write_text (writer, item.value ());
    return;
  }
  const bool is_array = clazz == JsonParser::NODE_CLAZZ_ARRAY;
  writer.write ((unsigned char) (is_array ? '[' : '{'));
  {
    // The guard's block ends before the repeater is written for the closing bracket, so that
    // bracket is laid out at the container's own level and not at that of its items.
    ScopedGuard<Repeater> indent (repeater);
    if (is_array) {
      const auto elements = item.child_array ();
      for (LENGTH i = 0; i < elements.size (); i++) {
        writer << repeater;
        write_value (writer, repeater, elements[i]);
      }
    } else {
      // Names come from the set and values from a lookup by name, so a repeated name would be
      // written once, with the value that child finds.
      for (const auto &i : held_of<Names> (item)) {
        writer << repeater;
        write_text (writer, i);
        writer << Plain<unsigned char> (COLON);
        write_value (writer, repeater, item.child (i));
      }
    }
  }
  writer << repeater;
  writer.write ((unsigned char) (is_array ? ']' : '}'));
}

// Walks both trees side by side. For a null node the kind is all there is to compare.
void expect_same (const JsonParser &a, const JsonParser &b) {
  const LENGTH clazz = clazz_of (a);
  expect (clazz == clazz_of (b), "the same kind after the round trip");
  if (clazz == JsonParser::NODE_CLAZZ_STRING) {
    expect (a.value ().equal (b.value ()), "the same text after the round trip");
  } else if (clazz == JsonParser::NODE_CLAZZ_ARRAY) {
    const auto elements_a = a.child_array ();
    const auto elements_b = b.child_array ();
    expect (elements_a.size () == elements_b.size (), "the same elements after the round trip");
    for (LENGTH i = 0; i < elements_a.size (); i++)
      expect_same (elements_a[i], elements_b[i]);
  } else if (clazz == JsonParser::NODE_CLAZZ_OBJECT) {
    const auto &members_a = held_of<Names> (a);
    const auto &members_b = held_of<Names> (b);
    expect (members_a.length () == members_b.length (), "the same members after the round trip");
    // This iterator has no end test of its own; the equal lengths checked just above keep it in
    // step with the loop over the first tree.
    auto member_b = members_b.begin ();
    for (const auto &i : members_a) {
      expect ((*member_b).equal (i), "the same member names in order after the round trip");
      expect_same (a.child (i), b.child (i));
      ++member_b;
    }
  }
}

void round_trip (const JsonParser &root, const std::size_t &size) {
  // Per node at most a line with its separator and 128 tabs, twice for a
  // container; the texts at most double with their escapes.
  const std::size_t room = std::size_t (heap_of (root).size () + 1) * 280 + size * 4 + 4096;
  // For one node and two input bytes the room is 2 * 280 + 2 * 4 + 4096 = 4664 bytes. The vector
  // is declared before the writer, so the storage outlives it and the text taken from it.
  std::vector<unsigned char> bytes (room);
  Writer writer (Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (bytes.data ()),
                                                  LENGTH (bytes.size ())));
  static constexpr unsigned char TAB[] = "\t";
  static constexpr unsigned char COMMA[] = ",";
  auto repeater = AutoRef<Repeater>::make (Plain<unsigned char> (TAB), Plain<unsigned char> (COMMA));
  write_value (writer, repeater.to (), root);
  const auto written = writer.raw ();
  JsonParser again;
  try {
    again = JsonParser (Buffer<unsigned char, ARGC<-4>> (ARGVP0, &written.self (), written.size ()));
  } catch (const Kovo::Exception &e) {
    // The written text is printed by its length, as it carries no terminator.
    std::fprintf (stderr, "written back: %.*s\nrefused: %s\n", int (written.size ()),
                  reinterpret_cast<const char *> (&written.self ()[0]), e.what ());
    // A refusal is an ordinary outcome for raw input but a failure here, since this text was
    // produced from an accepted tree.
    expect (false, "the written document parses again");
  }
  expect_same (root, again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size) {
  JsonParser root;
  try {
    // A Kovo::Exception alone counts as a refusal. Any other exception type leaves the function
    // and is reported by the fuzzer as a crash.
    root = JsonParser (view_of (data, size));
  } catch (const Kovo::Exception &) {
    return 0;
  }
  // The links are checked first because the round trip recurses along the same tree and reads its
  // sets by kind.
  check_links (root);
  round_trip (root, size);
  return 0;
}
