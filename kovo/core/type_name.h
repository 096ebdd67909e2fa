#pragma once
// Type names that mean the same in every module of a process: the name a
// compiler writes for T inside the signature text of a function made for T.
// Type records (an address inside one module) cannot serve across modules.

#include <utility>

#include "kovo/array/string.h"
#include "kovo/core/exception.h"
#include "kovo/stream/text_writer.h"

namespace Kovo {

namespace Private {

// Where the type's name lies in the signature text: the characters before it
// and after it. Both parts are fixed for every T; they are found in the text
// itself, so no offset of one compiler is built in. GCC writes
// "... typeid_name_from_func() [with T = NAME]", clang "... typeid_name_from_func() [T = NAME]".
struct SIGNATURE_CUT {
  LENGTH mPrefix;
  LENGTH mSuffix;
};

// Not constexpr: reaching it while cutting at compile time stops the build.
inline void signature_of_unknown_form () {}

template <LENGTH N>
constexpr LENGTH find_text (const char (&text)[N], const char *item, const LENGTH &from) {
  LENGTH len = 0;
  while (item[len] != 0)
    len++;
  for (LENGTH i = from; i + len < N; i++) {
    LENGTH ix = 0;
    while (ix < len && text[i + ix] == item[ix])
      ix++;
    if (ix == len)
      return i;
  }
  return VAR_NONE;
}

template <LENGTH N>
consteval SIGNATURE_CUT signature_cut (const char (&text)[N]) {
  const LENGTH r1x = find_text (text, "typeid_name_from_func", 0);
  const LENGTH r2x = r1x == VAR_NONE ? VAR_NONE : find_text (text, "T = ", r1x);
  // The signature ends with the bracket that closes the template arguments.
  if (r2x == VAR_NONE || N < 2 || text[N - 2] != ']')
    signature_of_unknown_form ();
  return {r2x + 4, 1};
}

}  // namespace Private

class TypeNameInvokeProc {
 public:
  // A name text, read wherever a String<char> is read; owned by the caller.
  struct TYPENAME : public String<char> {
    TYPENAME () = default;
    explicit TYPENAME (String<char> &&that) : String<char> (std::move (that)) {}
  };

  TypeNameInvokeProc () = delete;

  // T's name, cut out of this function's own signature text.
  template <class T>
  static TYPENAME typeid_name_from_func () {
    static constexpr Private::SIGNATURE_CUT kCut = Private::signature_cut (__PRETTY_FUNCTION__);
    TYPENAME ret = TYPENAME (String<char> (__PRETTY_FUNCTION__));
    const LENGTH lb = kCut.mPrefix;
    const LENGTH rb = ret.length () - 1 - kCut.mSuffix;
    ret = TYPENAME (ret.segment (lb, rb));
    return ret;
  }

  // The registry key of a class template instance over one class argument:
  // "template '" INSTANCE "'<" "class '" ARGUMENT "'" ">". A lambda without
  // captures, so the Function made from it keeps a plain function.
  template <class INSTANCE, class ARGUMENT>
  static auto template_key_writer () {
    return [] (TextWriter<char> &writer) {
      const auto r1x = typeid_name_from_func<INSTANCE> ();
      writer << "template '";
      writer.write (r1x);
      writer << "'<";
      {
        const auto r2x = typeid_name_from_func<ARGUMENT> ();
        writer << "class '";
        writer.write (r2x);
        writer << "'";
      }
      writer << ">";
    };
  }
};

}  // namespace Kovo
