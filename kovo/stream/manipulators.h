#pragma once
// The stream manipulators: empty tag functions that a reader or a writer takes
// by reference, never calls; the variant number in the parameter type picks the
// overload. GAP ends a line (CR LF in text, two zero bytes in bytes), EOS is the
// end of text (the character 0), BOM a UTF-8 byte-order mark.

#include "kovo/core/tags.h"

namespace Kovo {

inline void GAP (const ARGV<ARGVP<ARGC<3>>> &) {}
inline void EOS (const ARGV<ARGVP<ARGC<4>>> &) {}
inline void BOM (const ARGV<ARGVP<ARGC<5>>> &) {}

}  // namespace Kovo
