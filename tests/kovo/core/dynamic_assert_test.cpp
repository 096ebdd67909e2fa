// dynamic_assert: the failure text of condition, signature, path and line, and the exception that carries it.

#include "tests/support/failure.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "kovo/core/dynamic_assert.h"

namespace {

#define KOVO_TEST_TWICE(x) ((x) * 2)

template <class T>
struct Checker {
  void check (const __int64 &index) const & { dynamic_assert (index >= 0 && index < size ()); }
  __int64 size () const { return 4; }
};

void check_macro (int v) { dynamic_assert (KOVO_TEST_TWICE (v) == 4); }

const char *failure_text_of (int v) {
  try {
    Checker<__int64> ().check (v);
  } catch (const Kovo::Exception &e) {
    return e.what ();
  }
  return nullptr;
}

TEST (DynamicAssert, PassingCheckDoesNothing) { EXPECT_NO_THROW (Checker<__int64> ().check (2)); }

TEST (DynamicAssert, TextHasConditionSignaturePathAndLine) {
  const std::string text = failure_text_of (7);
  EXPECT_EQ (kovo_test::condition_of (text.c_str ()), "index >= 0 && index < size ()");
  EXPECT_NE (text.find (" : at "), std::string::npos);
  EXPECT_NE (text.find ("Checker<T>::check(const __int64&) const &"), std::string::npos) << text;
  // The path is relative to the source root and the line has no leading zeros.
  EXPECT_NE (text.find (" in tests/kovo/core/dynamic_assert_test.cpp ,"), std::string::npos) << text;
  const auto line = text.substr (text.rfind (" ,") + 2);
  EXPECT_EQ (line, "17");
}

TEST (DynamicAssert, SameCheckGivesSameStaticText) { EXPECT_EQ (failure_text_of (-1), failure_text_of (9)); }

TEST (DynamicAssert, MacrosInsideTheConditionAreExpanded) {
  EXPECT_FAILS ("((v) * 2) == 4", check_macro (3));
  EXPECT_NO_THROW (check_macro (2));
}

TEST (Exception, IsNotAStandardException) {
  bool caught_as_std = false;
  bool caught_as_kovo = false;
  try {
    try {
      dynamic_assert (false);
    } catch (const std::exception &) {
      caught_as_std = true;
    }
  } catch (const Kovo::Exception &e) {
    caught_as_kovo = true;
    EXPECT_EQ (kovo_test::condition_of (e.what ()), "false");
  }
  EXPECT_FALSE (caught_as_std);
  EXPECT_TRUE (caught_as_kovo);
}

TEST (Exception, CopyOutlivesTheHandler) {
  Kovo::Exception kept (Kovo::Plain<char> ("x"));
  try {
    dynamic_assert (1 + 1 == 3);
  } catch (const Kovo::Exception &e) {
    kept = e;
  }
  EXPECT_EQ (kovo_test::condition_of (kept.what ()), "1 + 1 == 3");
}

TEST (Plain, SizeLeavesTheNulOut) {
  constexpr Kovo::Plain<char> view ("abc");
  static_assert (view.size () == 3);
  EXPECT_EQ (view.self ()[3], '\0');
}

// Two words, copied as they are. The exception made from one keeps its text
// pointer and a shared reference to the file fields, so copying it never fails.
static_assert (sizeof (Kovo::Plain<char>) == 2 * sizeof (void *));
static_assert (std::is_trivially_copyable_v<Kovo::Plain<char>> && std::is_trivially_destructible_v<Kovo::Plain<char>>);
static_assert (std::is_trivially_copyable_v<Kovo::Plain<unsigned char>>);
static_assert (std::is_nothrow_copy_constructible_v<Kovo::Exception> && std::is_nothrow_destructible_v<Kovo::Exception>);
static_assert (!std::is_polymorphic_v<Kovo::Exception>);

template <std::size_t N>
struct Literal {
  char mText[N + 1];
};

// A literal of n characters, 'a' to 'z' over and over, and its NUL.
template <std::size_t N>
constexpr Literal<N> literal_of () {
  Literal<N> ret {};
  for (std::size_t i = 0; i < N; i++)
    ret.mText[i] = char ('a' + i % 26);
  return ret;
}

TEST (Plain, SizeComesFromTheArrayNotFromAScan) {
  static constexpr auto LONG_LITERAL = literal_of<411> ();
  constexpr Kovo::Plain<char> view (LONG_LITERAL.mText);
  static_assert (view.size () == 411);
  EXPECT_EQ (std::strlen (view.self ()), 411u);
  EXPECT_EQ (view.self (), LONG_LITERAL.mText);
  // An inner NUL does not shorten the view.
  EXPECT_EQ (Kovo::Plain<char> ("ab\0cd").size (), 5);
  static constexpr unsigned char BYTES[] = {0x7b, 0x22, 0};
  EXPECT_EQ (Kovo::Plain<unsigned char> (BYTES).size (), 2);
}

TEST (Exception, KeepsTheViewsTextPointer) {
  static constexpr char FAILURE_TEXT[] = "dynamic_assert failed : false : at f() in x.cpp ,1";
  const Kovo::Plain<char> view (FAILURE_TEXT);
  const Kovo::Exception e (view);
  EXPECT_EQ (e.what (), FAILURE_TEXT);
  const Kovo::Exception copy = e;
  EXPECT_EQ (copy.what (), FAILURE_TEXT);
}

std::string expected_text;

void fail_at_known_place (int v) {
  expected_text = std::string ("dynamic_assert failed : v * 2 == 4 : at ") + __PRETTY_FUNCTION__ + " in " + __FILE__ +
                  " ," + std::to_string (__LINE__ + 1);
  dynamic_assert (v * 2 == 4);
}

TEST (DynamicAssert, TextIsExactlyTheJoinedLiterals) {
  try {
    fail_at_known_place (3);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    EXPECT_EQ (std::string (e.what ()), expected_text);
  }
}

// A check that ends a file operation: the same text as the plain check, and
// beside it the path and the reason errno held as the check failed.
void fail_on_file (const char *path, int error, bool failing) {
  errno = error;
  dynamic_assert_file (path, !failing);
}

void fail_plain (bool failing) { dynamic_assert (!failing); }

Kovo::Exception caught (void (*fn) (const char *, int, bool), const char *path, int error) {
  try {
    fn (path, error, true);
  } catch (const Kovo::Exception &e) {
    return e;
  }
  return Kovo::Exception (Kovo::Plain<char> ("did not fail"));
}

TEST (DynamicAssertFile, TextStaysTheChecksAndTheFileTravelsBeside) {
  EXPECT_NO_THROW (fail_on_file ("a", ENOENT, false));
  const struct {
    const char *mPath;
    int mError;
    const char *mReason;
  } CASES[] = {
      {"caches/split_data.json", ENOENT, "No such file or directory"},
      {"/tmp/pipe", Kovo::Private::NOT_A_FILE, "Not a regular file"},
      {"final.bin", Kovo::Private::FILE_TOO_SHORT, "File too short"},
      {"a.png", Kovo::Private::NOT_DECODED, "Cannot decode the file"},
      {"a.xyz", Kovo::Private::NOT_ENCODED, "Cannot encode the file's format"},
      {"b", 0, "Failed"},
  };
  for (const auto &c : CASES) {
    const Kovo::Exception e = caught (fail_on_file, c.mPath, c.mError);
    EXPECT_EQ (kovo_test::condition_of (e.what ()), "!failing");
    ASSERT_NE (e.path (), nullptr) << c.mPath;
    EXPECT_STREQ (e.path (), c.mPath);
    EXPECT_STREQ (e.reason (), c.mReason);
    // Copies carry the same fields, after the first is gone too.
    const auto first = std::make_unique<Kovo::Exception> (e);
    Kovo::Exception copy (Kovo::Plain<char> ("x"));
    copy = *first;
    EXPECT_EQ (copy.path (), e.path ());
  }
  // The text does not depend on the file: the signature and path in it are the check's own.
  const std::string text = caught (fail_on_file, "x", ENOENT).what ();
  EXPECT_NE (text.find ("void {anonymous}::fail_on_file(const char*, int, bool)"), std::string::npos) << text;
  EXPECT_EQ (text, caught (fail_on_file, "y", EACCES).what ());
}

TEST (DynamicAssertFile, AnEmptyPathAndAPlainCheckNameNoFile) {
  const Kovo::Exception failure = caught (fail_on_file, "", ENOENT);
  EXPECT_EQ (failure.path (), nullptr);
  EXPECT_EQ (failure.reason (), nullptr);
  try {
    fail_plain (true);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    EXPECT_EQ (e.path (), nullptr);
    EXPECT_EQ (e.reason (), nullptr);
  }
}

// A check on what an input holds: the text exactly as a plain check's, the
// path and the given reason beside it, errno left out of it.
void fail_on_input (const char *path, const char *reason, int v) {
  expected_text = std::string ("dynamic_assert failed : v * 2 == 4 : at ") + __PRETTY_FUNCTION__ + " in " + __FILE__ +
                  " ," + std::to_string (__LINE__ + 2);
  errno = ENOENT;
  dynamic_assert_input (path, reason, v * 2 == 4);
}

TEST (DynamicAssertInput, TextStaysTheChecksAndTheReasonIsTheGivenOne) {
  EXPECT_NO_THROW (fail_on_input ("a.png", "size differs", 2));
  try {
    fail_on_input ("caches/images/a.jpg", "size differs from the settings", 3);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    EXPECT_EQ (std::string (e.what ()), expected_text);
    ASSERT_NE (e.path (), nullptr);
    EXPECT_STREQ (e.path (), "caches/images/a.jpg");
    EXPECT_STREQ (e.reason (), "size differs from the settings");
  }
}

// A parser says why before anyone knows the file; the loader names it later,
// keeping the reason. A failure that already names a file keeps it.
TEST (DynamicAssertInput, AReasonWaitsForItsFile) {
  try {
    fail_plain (true);
    FAIL () << "did not fail";
  } catch (const Kovo::Exception &e) {
    const Kovo::Exception said = e.with_reason ("not valid JSON (at byte 40)");
    EXPECT_STREQ (said.what (), e.what ());
    EXPECT_EQ (said.path (), nullptr);
    EXPECT_STREQ (said.reason (), "not valid JSON (at byte 40)");
    const Kovo::Exception named = said.with_file ("caches/skybox.json", said.reason ());
    EXPECT_STREQ (named.what (), e.what ());
    EXPECT_STREQ (named.path (), "caches/skybox.json");
    EXPECT_STREQ (named.reason (), "not valid JSON (at byte 40)");
    const Kovo::Exception renamed = named.with_reason ("other");
    EXPECT_STREQ (renamed.path (), "caches/skybox.json");
    EXPECT_STREQ (renamed.reason (), "other");
  }
}

}  // namespace
