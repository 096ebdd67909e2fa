#pragma once
// StringProc: conversions between the three kinds of text: String<char> in
// the locale's narrow encoding (paths, messages), String<char16_t> in UTF-16
// and String<unsigned char> in UTF-8 (document text). A conversion is exact
// or it fails with Kovo::Exception: malformed or unrepresentable text never
// turns into an empty or a different text, which could name another file.
// Each output is allocated once, at the most the input can need.

#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/stream/locale_static_proc.h"

namespace Kovo {

class StringProc {
 public:
  // Narrow text of the current locale to UTF-16.
  static String<char16_t> cvt_as_ws (const String<char> &text) {
    switch (LocaleStaticProc::static_locale_kind ()) {
      case LocaleStaticProc::NARROW_KIND::UTF8:
        return cvt_u8s_u16s (narrow_as_u8s (text));
      case LocaleStaticProc::NARROW_KIND::GBK:
        return cvt_gbks_ws (text);
      default:
        return LocaleStaticProc::static_locale_cvt_lastows (text);
    }
  }

  // UTF-16 to narrow text of the current locale.
  static String<char> cvt_ws_as (const String<char16_t> &text) {
    switch (LocaleStaticProc::static_locale_kind ()) {
      case LocaleStaticProc::NARROW_KIND::UTF8:
        return u8s_as_narrow (cvt_u16s_u8s (text));
      case LocaleStaticProc::NARROW_KIND::GBK:
        return cvt_ws_gbks (text);
      default:
        return LocaleStaticProc::static_locale_cvt_wstolas (text);
    }
  }

  // ASCII narrow text as UTF-8; a byte above 0x7F fails.
  static String<unsigned char> cvt_uas_u8s (const String<char> &text) {
    for (const unsigned char i : text)
      dynamic_assert (i <= STRUA (0X7F));
    return narrow_as_u8s (text);
  }

  static String<unsigned char> cvt_as_u8s (const String<char> &text) { return cvt_u16s_u8s (cvt_as_ws (text)); }

  static String<char> cvt_u8s_as (const String<unsigned char> &text) { return cvt_ws_as (cvt_u8s_u16s (text)); }

  // Well-formed UTF-8 only: no overlong forms, no surrogate code points,
  // nothing above U+10FFFF, no sequence cut off by the end of the text.
  static String<char16_t> cvt_u8s_u16s (const String<unsigned char> &text) {
    const LENGTH n = text.length ();
    if (n == 0)
      return String<char16_t> ();
    const auto r1x = text.raw ();
    const unsigned char (&src)[] = r1x.self ();
    // A unit per byte at most: a pair takes four bytes.
    String<char16_t> ret (n);
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n;) {
      const char32_t lead = src[i];
      if (lead < 0x80) {
        ret.get (iw++) = char16_t (lead);
        i++;
        continue;
      }
      LENGTH count = 0;
      char32_t least = 0;
      if (lead >= 0xC0 && lead <= 0xDF) {
        count = 1;
        least = 0x80;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        least = 0x800;
      } else if (lead >= 0xF0 && lead <= 0xF7) {
        count = 3;
        least = 0x10000;
      }
      dynamic_assert (count > 0);
      dynamic_assert (i + count < n);
      char32_t code = lead & (0x3F >> count);
      for (LENGTH k = 1; k <= count; k++) {
        const char32_t next = src[i + k];
        dynamic_assert ((next & 0xC0) == 0x80);
        code = (code << 6) | (next & 0x3F);
      }
      dynamic_assert (code >= least);
      dynamic_assert (code <= 0x10FFFF);
      dynamic_assert (code < 0xD800 || code > 0xDFFF);
      iw += Private::utf16_put (ret, iw, code);
      i += count + 1;
    }
    return ret;
  }

  // Lone surrogates fail: they have no UTF-8 form.
  static String<unsigned char> cvt_u16s_u8s (const String<char16_t> &text) {
    const LENGTH n = text.length ();
    if (n == 0)
      return String<unsigned char> ();
    const auto r1x = text.raw ();
    // Three bytes per unit at most: a pair of units takes four.
    String<unsigned char> ret (3 * n);
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n;) {
      char32_t code = 0;
      i += Private::utf16_next (r1x.self (), n, i, code);
      if (code < 0x80) {
        ret.get (iw++) = (unsigned char) (code);
      } else if (code < 0x800) {
        ret.get (iw++) = (unsigned char) (0xC0 | (code >> 6));
        ret.get (iw++) = (unsigned char) (0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        ret.get (iw++) = (unsigned char) (0xE0 | (code >> 12));
        ret.get (iw++) = (unsigned char) (0x80 | ((code >> 6) & 0x3F));
        ret.get (iw++) = (unsigned char) (0x80 | (code & 0x3F));
      } else {
        ret.get (iw++) = (unsigned char) (0xF0 | (code >> 18));
        ret.get (iw++) = (unsigned char) (0x80 | ((code >> 12) & 0x3F));
        ret.get (iw++) = (unsigned char) (0x80 | ((code >> 6) & 0x3F));
        ret.get (iw++) = (unsigned char) (0x80 | (code & 0x3F));
      }
    }
    return ret;
  }

  // GBK bytes to UTF-16; an undefined byte pair or a lead byte at the end fails.
  static String<char16_t> cvt_gbks_ws (const String<char> &text) {
    const LENGTH n = text.length ();
    if (n == 0)
      return String<char16_t> ();
    const auto r1x = text.raw ();
    const auto &r2x = LocaleStaticProc::static_gbks_decoder ();
    String<char16_t> ret (n);
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n;) {
      const char16_t lead = (unsigned char) (r1x.self ()[i]);
      LENGTH ix = r2x.mIndex.map (lead);
      if (ix != VAR_NONE) {
        i++;
      } else {
        dynamic_assert (i + 1 < n);
        const char16_t trail = (unsigned char) (r1x.self ()[i + 1]);
        ix = r2x.mIndex.map (char16_t (lead * 256 + trail));
        dynamic_assert (ix != VAR_NONE);
        i += 2;
      }
      ret.get (iw++) = r2x.mTable[ix][0];
    }
    return ret;
  }

  // UTF-16 to GBK bytes; a unit without a GBK code, a surrogate among them, fails.
  static String<char> cvt_ws_gbks (const String<char16_t> &text) {
    const LENGTH n = text.length ();
    if (n == 0)
      return String<char> ();
    const auto r1x = text.raw ();
    const auto &r2x = LocaleStaticProc::static_gbks_encoder ();
    String<char> ret (2 * n);
    LENGTH iw = 0;
    for (LENGTH i = 0; i < n; i++) {
      const LENGTH ix = r2x.mIndex.map (r1x.self ()[i]);
      dynamic_assert (ix != VAR_NONE);
      const char16_t code = r2x.mTable[ix][1];
      if (code > 0xFF)
        ret.get (iw++) = char (code >> 8);
      ret.get (iw++) = char (code & 0xFF);
    }
    return ret;
  }

 private:
  static constexpr char STRUA (const int &value) { return char (value); }

  // The same bytes, read as the other kind of text.
  static String<unsigned char> narrow_as_u8s (const String<char> &text) {
    const LENGTH n = text.length ();
    String<unsigned char> ret (n);
    for (LENGTH i = 0; i < n; i++)
      ret.get (i) = (unsigned char) (text.get (i));
    return ret;
  }

  static String<char> u8s_as_narrow (const String<unsigned char> &text) {
    const LENGTH n = text.length ();
    String<char> ret (n);
    for (LENGTH i = 0; i < n; i++)
      ret.get (i) = char (text.get (i));
    return ret;
  }
};

}  // namespace Kovo
