// Registry keys of types written by two separately built modules: one type gives one key in every module.

#include "tests/support/failure.h"

#include <string>

#include "type_name_fixture.h"

namespace {

using KeyProc = __int64 (*) (__int64, char *, __int64);

std::string key_from (KeyProc proc, __int64 which) {
  char out[512] = {};
  const __int64 len = proc (which, out, __int64 (sizeof (out)));
  EXPECT_GT (len, 0);
  EXPECT_LT (len, __int64 (sizeof (out)));
  return std::string (out, std::size_t (len));
}

// Each module writes the key with its own copy of the name and key code.
TEST (TypeNameModules, OneTypeGivesOneKeyInEveryModule) {
  const std::string a = key_from (type_name_lib_a_key, 0);
  EXPECT_EQ (a, key_from (type_name_lib_b_key, 0));
  EXPECT_EQ (a, key_from (kovo_fixture::copy_key, 0));
  EXPECT_EQ (key_from (type_name_lib_a_key, 1), key_from (type_name_lib_b_key, 1));
}

TEST (TypeNameModules, TwoTypesGiveTwoKeys) {
  EXPECT_NE (key_from (type_name_lib_a_key, 0), key_from (type_name_lib_b_key, 1));
  EXPECT_NE (key_from (type_name_lib_a_key, 1), key_from (type_name_lib_b_key, 0));
}

}  // namespace
