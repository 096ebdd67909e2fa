#pragma once
// LocaleStaticProc: what the narrow-text conversions know of the runtime's
// locale. Narrow text is UTF-8 unless the current character-type locale says
// otherwise: its codeset picks the built-in GBK table or the runtime's own
// multibyte conversion. The GBK indices and the user-default locale are
// made once, on first use, and only read afterwards.

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include "kovo/array/hash_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/stream/gbk_table.h"

namespace Kovo {

namespace Private {

// A checked UTF-16 step: the code point at i and the units it takes (1 or 2).
// Lone surrogates are refused in either order.
inline LENGTH utf16_next (const char16_t (&src)[], const LENGTH &n, const LENGTH &i, char32_t &code) {
  const char32_t unit = src[i];
  dynamic_assert (unit < 0xDC00 || unit > 0xDFFF);
  if (unit < 0xD800 || unit > 0xDBFF) {
    code = unit;
    return 1;
  }
  dynamic_assert (i + 1 < n);
  const char32_t next = src[i + 1];
  dynamic_assert (next >= 0xDC00 && next <= 0xDFFF);
  code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
  return 2;
}

// Writes a code point as one unit or a surrogate pair and returns the units written.
inline LENGTH utf16_put (String<char16_t> &ret, const LENGTH &iw, const char32_t &code) {
  if (code < 0x10000) {
    ret.get (iw) = char16_t (code);
    return 1;
  }
  const char32_t r1x = code - 0x10000;
  ret.get (iw) = char16_t (0xD800 + (r1x >> 10));
  ret.get (iw + 1) = char16_t (0xDC00 + (r1x & 0x3FF));
  return 2;
}

// The calling thread works in the given locale until the scope ends.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale (const locale_t &locale) : mPrevious (uselocale (locale)) {}
  ~ScopedThreadLocale () noexcept { uselocale (mPrevious); }
  ScopedThreadLocale (const ScopedThreadLocale &) = delete;
  ScopedThreadLocale &operator= (const ScopedThreadLocale &) = delete;

 private:
  locale_t mPrevious;
};

}  // namespace Private

class LocaleStaticProc {
 public:
  // How the narrow text of a locale is encoded.
  enum class NARROW_KIND { UTF8, GBK, RUNTIME };

  // One index over the GBK table: the pairs and, per key, the index of its pair.
  struct GBKS_PACK {
    // Keyed by the GBK code (decoding) or by the UTF-16 unit (encoding). The
    // decoding index leaves the best-fit pairs out: each of their codes
    // belongs to a character of its own, and decoding gives that character.
    explicit GBKS_PACK (const bool &by_code)
        : mTable (ARGVP0, reinterpret_cast<const char16_t (*)[][2]> (&GBK_TABLE), LENGTH (std::size (GBK_TABLE))),
          mIndex (LENGTH (std::size (GBK_TABLE))) {
      for (LENGTH i = 0; i < mTable.size (); i++) {
        const auto &r1x = mTable[i];
        if (!by_code) {
          mIndex.add (r1x[0], i);
          continue;
        }
        if (is_best_fit (r1x[0]))
          continue;
        mIndex.add (r1x[1], i);
      }
    }

    Buffer<char16_t[2], ARGC<-4>> mTable;
    HashSet<char16_t> mIndex;
  };

  static bool is_best_fit (const char16_t &unit) {
    const char16_t *const r1x = std::begin (GBK_BEST_FIT_UNITS);
    const char16_t *const r2x = std::end (GBK_BEST_FIT_UNITS);
    const char16_t *const r3x = std::lower_bound (r1x, r2x, unit);
    return r3x != r2x && *r3x == unit;
  }

  static const GBKS_PACK &static_gbks_decoder () {
    static const GBKS_PACK mInstance (true);
    return mInstance;
  }

  static const GBKS_PACK &static_gbks_encoder () {
    static const GBKS_PACK mInstance (false);
    return mInstance;
  }

  // The narrow kind of a locale, by its name and its codeset.
  static NARROW_KIND static_locale_kind_of (const char *name, const char *codeset) {
    if (std::strcmp (name, "C") == 0 || std::strcmp (name, "POSIX") == 0)
      return NARROW_KIND::UTF8;
    if (codeset == nullptr)
      return NARROW_KIND::RUNTIME;
    if (strcasecmp (codeset, "UTF-8") == 0 || strcasecmp (codeset, "UTF8") == 0)
      return NARROW_KIND::UTF8;
    for (const char *i : {"GBK", "GB2312", "GB18030", "CP936"})
      if (strcasecmp (codeset, i) == 0)
        return NARROW_KIND::GBK;
    return NARROW_KIND::RUNTIME;
  }

  // The narrow kind of the current character-type locale, read anew on every call.
  static NARROW_KIND static_locale_kind () {
    const char *const r1x = std::setlocale (LC_CTYPE, nullptr);
    dynamic_assert (r1x != nullptr);
    return static_locale_kind_of (r1x, nl_langinfo (CODESET));
  }

  // The character-type locale of the user's default settings, made once.
  static locale_t static_locale_page () {
    static const UniqueRef<locale_t> mInstance (
        [] (locale_t &me) {
          me = newlocale (LC_CTYPE_MASK, "", locale_t (0));
          dynamic_assert (me != nullptr);
        },
        [] (locale_t &me) { freelocale (me); });
    return mInstance.to ();
  }

  // Narrow text in the user-default locale to UTF-16; text it cannot read fails.
  static String<char16_t> static_locale_cvt_lastows (const String<char> &text) {
    const auto r1x = text.raw ();
    const LENGTH n = r1x.size ();
    // A byte gives at most one code point, a code point at most two units.
    String<char16_t> ret (2 * n);
    dynamic_assert (ret.size () < VAR32_MAX);
    const Private::ScopedThreadLocale r2x (static_locale_page ());
    std::mbstate_t r3x {};
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n;) {
      wchar_t r4x = 0;
      const LENGTH step = LENGTH (std::mbrtowc (&r4x, &r1x.self ()[i], std::size_t (n - i), &r3x));
      dynamic_assert (step > 0);
      const char32_t code = char32_t (r4x);
      dynamic_assert (code <= 0x10FFFF);
      dynamic_assert (code < 0xD800 || code > 0xDFFF);
      iw += Private::utf16_put (ret, iw, code);
      i += step;
    }
    return ret;
  }

  // UTF-16 to narrow text in the user-default locale; a character it cannot write fails.
  static String<char> static_locale_cvt_wstolas (const String<char16_t> &text) {
    const auto r1x = text.raw ();
    const LENGTH n = r1x.size ();
    const Private::ScopedThreadLocale r2x (static_locale_page ());
    // Every unit, even half of a pair, may take the longest character of the codeset.
    String<char> ret (n * LENGTH (MB_CUR_MAX));
    dynamic_assert (ret.size () < VAR32_MAX);
    std::mbstate_t r3x {};
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n;) {
      char32_t code = 0;
      i += Private::utf16_next (r1x.self (), n, i, code);
      char r4x[MB_LEN_MAX] = {};
      const LENGTH step = LENGTH (std::wcrtomb (r4x, wchar_t (code), &r3x));
      dynamic_assert (step > 0);
      for (LENGTH k = 0; k < step; k++)
        ret.get (iw + k) = r4x[k];
      iw += step;
    }
    return ret;
  }
};

}  // namespace Kovo
