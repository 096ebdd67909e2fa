/*
 * Checks the text and behaviour of a failed dynamic_assert, the Kovo::Exception it throws, and how
 * _CALL_TRY_ deals with it. Small helpers fail on demand, and the tests pick the condition,
 * signature, path and line out of the message. Since the line number is part of that text, moving
 * the check in Checker changes an expected value below.
 */
#include "support/failure.h"

#include <stdexcept>
#include <string>

#include "kovo/kovo_core.h"

namespace {

#define KOVO_TEST_TWICE(x) ((x) * 2)

template <class T>
struct Checker {
  void check (const __int64 &index) const & { dynamic_assert (index >= 0 && index < size ()); }
  __int64 size () const { return 4; }
};

void check_macro (int v) { dynamic_assert (KOVO_TEST_TWICE (v) == 4); }

// The text is returned after its exception is gone, so it has to outlive it; null means the check
// passed.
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
  EXPECT_NE (text.find (" in tests/core/dynamic_assert_test.cpp ,"), std::string::npos) << text;
  // Takes what follows the last " ,", the separator in front of the line number.
  const auto line = text.substr (text.rfind (" ,") + 2);
  EXPECT_EQ (line, "14");
}

// EXPECT_EQ on two char pointers compares addresses, not characters: -1 and 9 both fail the one
// check and must yield the same buffer.
TEST (DynamicAssert, SameCheckGivesSameStaticText) { EXPECT_EQ (failure_text_of (-1), failure_text_of (9)); }

TEST (DynamicAssert, MacrosInsideTheConditionAreExpanded) {
  // 3 doubles to 6 and fails, while 2 gives 4 and passes; the text shows the macro's body, not its
  // name.
  EXPECT_FAILS ("((v) * 2) == 4", check_macro (3));
  EXPECT_NO_THROW (check_macro (2));
}

TEST (Exception, IsNotAStandardException) {
  bool caught_as_std = false;
  bool caught_as_kovo = false;
  try {
    try {
      // The inner handler would take this first if the failure derived from std::exception.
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
    // kept is read only after this handler has ended, so the copy must not depend on e.
    kept = e;
  }
  EXPECT_EQ (kovo_test::condition_of (kept.what ()), "1 + 1 == 3");
}

TEST (Plain, SizeLeavesTheNulOut) {
  constexpr Kovo::Plain<char> view ("abc");
  static_assert (view.size () == 3);
  EXPECT_EQ (view.self ()[3], '\0');
}

TEST (CallTry, FallbackRunsOnlyOnKovoFailure) {
  int fallback = 0;
  Kovo::_CALL_TRY_ ([] () {}, [&] () { fallback++; });
  EXPECT_EQ (fallback, 0);
  Kovo::_CALL_TRY_ ([] () { dynamic_assert (false); }, [&] () { fallback++; });
  EXPECT_EQ (fallback, 1);
}

TEST (CallTry, ForeignExceptionBecomesFalseCheck) {
  int fallback = 0;
  EXPECT_FAILS ("false", Kovo::_CALL_TRY_ ([] () { throw std::runtime_error ("x"); }, [&] () { fallback++; }));
  EXPECT_EQ (fallback, 0);
}

TEST (CallTry, FallbackFailureLeaves) {
  EXPECT_FAILS ("2 < 1", Kovo::_CALL_TRY_ ([] () { dynamic_assert (false); }, [] () { dynamic_assert (2 < 1); }));
}

}  // namespace
