#pragma once
// Test support: a JSON file read into the framework's parser, and the member
// found down a path of names (past a missing one, every step gives a parser
// that does not exist).

#include <filesystem>
#include <initializer_list>
#include <string>

#include "kovo/basic/buffer.h"
#include "kovo/serialization/json_parser.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace kovo_test {

inline Kovo::JsonParser parse_file (const std::filesystem::path &path) {
  const std::string text = read_file (path);
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (text.data ());
  return Kovo::JsonParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (Kovo::ARGVP0, bytes, Kovo::LENGTH (text.size ())));
}

inline Kovo::JsonParser at (const Kovo::JsonParser &node, std::initializer_list<const char *> path) {
  Kovo::JsonParser ret = node;
  for (const char *name : path)
    ret = ret.child (json_key (name));
  return ret;
}

}  // namespace kovo_test
