// Type names: the qualified name of a type, exactly its length, and the frames it is written in.

#include "tests/support/failure.h"
#include "tests/support/text.h"

#include <string>
#include <type_traits>

#include "kovo/core/type_name.h"

namespace kovo_names {

// These types are empty because only their spelling is tested; renaming one means changing the
// expected literals below too.
template <class T>
class Singleton {};
class Console {};
// Declared with struct where Console uses class, so the expected names also show that the keyword
// is not part of the name.
struct Logger {};

}  // namespace kovo_names

namespace {

using Kovo::LENGTH;
using Kovo::TextWriter;
using Kovo::TypeNameInvokeProc;
using Str = Kovo::String<char>;

using kovo_test::text_of;

template <class T>
std::string name_of () {
  return text_of (TypeNameInvokeProc::typeid_name_from_func<T> ());
}

using KeyFunction = Kovo::Function<void (TextWriter<char> &)>;

template <class INSTANCE, class ARGUMENT>
std::string key_of () {
  // Passes the function that the wrapper holds, not the wrapper itself, to make, which runs it to
  // produce the text.
  const KeyFunction writer = TypeNameInvokeProc::template_key_writer<INSTANCE, ARGUMENT> ();
  return text_of (Str::make (writer.to ()));
}

TEST (TypeName, IsTheQualifiedNameOfTheType) {
  // GCC and clang spell these alike.
  EXPECT_EQ (name_of<kovo_names::Console> (), "kovo_names::Console");
  EXPECT_EQ (name_of<kovo_names::Logger> (), "kovo_names::Logger");
  // The template argument keeps its own namespace inside the brackets.
  EXPECT_EQ (name_of<kovo_names::Singleton<kovo_names::Console>> (), "kovo_names::Singleton<kovo_names::Console>");
  EXPECT_EQ (name_of<int> (), "int");
  EXPECT_EQ (name_of<TypeNameInvokeProc> (), "Kovo::TypeNameInvokeProc");
}

TEST (TypeName, IsAStringOfExactlyItsLength) {
  const TypeNameInvokeProc::TYPENAME name = TypeNameInvokeProc::typeid_name_from_func<kovo_names::Console> ();
  static_assert (std::is_convertible_v<const TypeNameInvokeProc::TYPENAME &, const Str &>);
  const Str &text = name;
  // Size is the room and length the text in it, so equality means no spare room, unlike the key
  // made below.
  EXPECT_EQ (text.size (), text.length ());
  EXPECT_TRUE (text.equal ("kovo_names::Console"));
}

TEST (TypeName, SameForOneTypeDifferentBetweenTypes) {
  EXPECT_EQ (name_of<kovo_names::Console> (), name_of<kovo_names::Console> ());
  EXPECT_NE (name_of<kovo_names::Console> (), name_of<kovo_names::Logger> ());
  EXPECT_NE (name_of<kovo_names::Singleton<kovo_names::Console>> (), name_of<kovo_names::Singleton<kovo_names::Logger>> ());
  // Qualifiers and pointers count as part of the type, so stripping them before naming would break
  // these two.
  EXPECT_NE (name_of<const int> (), name_of<int> ());
  EXPECT_NE (name_of<int *> (), name_of<int> ());
}

TEST (TemplateKey, WritesBothNamesInTheirFrame) {
  using kovo_names::Console;
  using kovo_names::Singleton;
  const std::string n1 = name_of<Singleton<Console>> ();
  const std::string n2 = name_of<Console> ();
  const std::string key = key_of<Singleton<Console>, Console> ();
  EXPECT_EQ (key, "template '" + n1 + "'<class '" + n2 + "'>");
  // The literal pins the key independently of name_of, which the line above relies on.
  EXPECT_EQ (key, "template 'kovo_names::Singleton<kovo_names::Console>'<class 'kovo_names::Console'>");
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template arguments.
  EXPECT_NE (key, (key_of<Singleton<kovo_names::Logger>, kovo_names::Logger> ()));
}

TEST (TemplateKey, IsAPlainFunctionOfTheWriter) {
  using Instance = kovo_names::Singleton<kovo_names::Console>;
  const KeyFunction writer = TypeNameInvokeProc::template_key_writer<Instance, kovo_names::Console> ();
  ASSERT_TRUE (writer.exist ());
  ASSERT_NE (writer.to (), nullptr);
  const Str key = Str::make (writer.to ());
  // This is the room that make gives, not the length of the key, which is only 82 characters.
  EXPECT_EQ (key.size (), 8195);
  EXPECT_TRUE (Str::make (writer).equal (key));
  // A room too small for the key fails in the writer.
  Str small (LENGTH (12));
  TextWriter<char> into (small.raw ());
  // Twelve characters fill the room, so the thirteenth finds mWrite at 12, no longer below the
  // size, and the check fails.
  EXPECT_FAILS ("mWrite < mStream.size ()", writer.invoke (into));
  // What was written before the failure stays: the ten characters of "template '" and the first
  // two of the name.
  EXPECT_EQ (text_of (small), "template 'ko");
}

}  // namespace
