#pragma once
// How a parser gives up on a document: the failed check's own text, with the
// reason "not valid JSON (at byte 40)" naming the byte where reading stopped,
// for the layer that loaded the document to name its file.

#include <cstdio>

#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/stream/regular_reader.h"

namespace Kovo::Private {

// format is the document format's name, "JSON" or "XML". A failed scan or
// token read stopped inside its token; any other step where reading stands.
[[noreturn]] inline void raise_syntax_failure (const Exception &failure, const char *format, const RegularReader &reader) {
  const LENGTH at = reader.failed_at () != VAR_NONE ? reader.failed_at () : reader.position ();
  char reason[64];
  std::snprintf (reason, sizeof (reason), "not valid %s (at byte %lld)", format, static_cast<long long> (at));
  failure.with_reason (reason).raise ();
}

}  // namespace Kovo::Private
