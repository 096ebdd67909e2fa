#pragma once
// What the tiled Skybox layouts leave below results/, and two assertions for
// the run suites: sets of names that must be equal, and console marks that
// must come in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kovo_test {

// The files below results/ of one panorama: per face the tiles of each level,
// 4k (8 x 8, with four_kilo) and 2k (4 x 4) for the main device only, 1k
// (2 x 2), then the one 512 tile; then its high and low copies with copies.
inline std::set<std::string> pyramid_files (const std::string &uuid, const bool &main, const bool &four_kilo,
                                            const bool &copies) {
  std::vector<std::pair<std::string, int>> levels;
  if (main && four_kilo)
    levels.push_back ({"4k", 8});
  if (main)
    levels.push_back ({"2k", 4});
  levels.push_back ({"1k", 2});
  levels.push_back ({"512", 1});
  std::set<std::string> ret;
  for (int face = 0; face < 6; face++)
    for (const auto &[level, count] : levels)
      for (int x = 0; x < count; x++)
        for (int y = 0; y < count; y++)
          ret.insert ("tiles/" + uuid + "/" + level + "_face" + std::to_string (face) + "_" + std::to_string (x) +
                      "_" + std::to_string (y) + ".jpg");
  if (copies) {
    ret.insert ("high/" + uuid + ".jpg");
    ret.insert ("low/" + uuid + ".jpg");
  }
  return ret;
}

// The sets of names are equal; otherwise the first names that only one holds.
::testing::AssertionResult same_names (const std::set<std::string> &got, const std::set<std::string> &expected) {
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference (expected.begin (), expected.end (), got.begin (), got.end (), std::back_inserter (missing));
  std::set_difference (got.begin (), got.end (), expected.begin (), expected.end (), std::back_inserter (extra));
  if (missing.empty () && extra.empty ())
    return ::testing::AssertionSuccess ();
  ::testing::AssertionResult ret = ::testing::AssertionFailure ();
  ret << missing.size () << " missing, " << extra.size () << " extra";
  for (std::size_t i = 0; i < missing.size () && i < 10; i++)
    ret << "\n  missing " << missing[i];
  for (std::size_t i = 0; i < extra.size () && i < 10; i++)
    ret << "\n  extra " << extra[i];
  return ret;
}

// Each mark is in the text, after the one before it.
::testing::AssertionResult in_order (const std::string &text, const std::vector<std::string> &marks) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < marks.size (); i++) {
    const std::size_t at = text.find (marks[i]);
    if (at == std::string::npos)
      return ::testing::AssertionFailure () << "no \"" << marks[i] << "\" in:\n" << text;
    if (i > 0 && at < last)
      return ::testing::AssertionFailure () << "\"" << marks[i] << "\" before \"" << marks[i - 1] << "\" in:\n"
                                            << text;
    last = at;
  }
  return ::testing::AssertionSuccess ();
}

}  // namespace kovo_test
