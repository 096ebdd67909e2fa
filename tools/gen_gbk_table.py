#!/usr/bin/env python3
"""Writes kovo/stream/gbk_table.h, the built-in GBK (code page 936) table.

The pairs come from public mapping data only: Python's own `gbk` codec for the
character set, Unicode's decompositions (the `unicodedata` module) for the
best-fit pairs, and the layout of the code page's user-defined areas for the
Private Use Area. Run it from the repository root:

    python3 tools/gen_gbk_table.py > kovo/stream/gbk_table.h
"""

import sys
import unicodedata


def charset_pairs():
    """{unit: code} of the GBK character set, ASCII 0x01 to 0x7F included."""
    ret = {}
    for b in range(0x01, 0x80):
        ret[b] = b
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            try:
                text = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            assert len(text) == 1
            ret[ord(text)] = lead * 256 + trail
    return ret


def user_defined_codes():
    """The user-defined codes in the order the Private Use Area takes them."""
    ret = []
    for lead in range(0xAA, 0xB0):
        ret += [lead * 256 + t for t in range(0xA1, 0xFF)]
    for lead in range(0xF8, 0xFF):
        ret += [lead * 256 + t for t in range(0xA1, 0xFF)]
    for lead in range(0xA1, 0xA8):
        ret += [lead * 256 + t for t in range(0x40, 0xA1) if t != 0x7F]
    return ret


# Codes the character set leaves unassigned, given Private Use units after the user-defined ones.
UNASSIGNED_RANGES = [
    (0xA2AB, 0xA2B0), (0xA2E3, 0xA2E4), (0xA2EF, 0xA2F0), (0xA2FD, 0xA2FE), (0xA4F4, 0xA4FE),
    (0xA5F7, 0xA5FE), (0xA6B9, 0xA6C0), (0xA6D9, 0xA6DF), (0xA6EC, 0xA6ED), (0xA6F3, 0xA6F3),
    (0xA6F6, 0xA6FE), (0xA7C2, 0xA7D0), (0xA7F2, 0xA7FE), (0xA896, 0xA8A0), (0xA8BC, 0xA8BC),
    (0xA8BF, 0xA8BF), (0xA8C1, 0xA8C4), (0xA8EA, 0xA8FE), (0xA958, 0xA958), (0xA95B, 0xA95B),
    (0xA95D, 0xA95F), (0xA989, 0xA995), (0xA997, 0xA9A3), (0xA9F0, 0xA9FE), (0xD7FA, 0xD7FE),
    (0xFE50, 0xFE7E), (0xFE80, 0xFEA0),
]

# Latin letters and signs without a code of their own, with the code of a look-alike.
LATIN_BEST_FIT = {
    0x00A2: 0xA1E9, 0x00A3: 0xA1EA, 0x00A5: 0xA3A4, 0x00A6: 0x7C, 0x00AA: 0x61, 0x00AD: 0x2D,
    0x00AF: 0xA1A5, 0x00B2: 0x32, 0x00B3: 0x33, 0x00B4: 0xA1E4, 0x00B5: 0xA6CC, 0x00B9: 0x31,
    0x00BA: 0x6F, 0x00C0: 0xA8A4, 0x00C1: 0xA8A2, 0x00C8: 0xA8A8, 0x00C9: 0xA8A6, 0x00CA: 0xA8BA,
    0x00CC: 0xA8AC, 0x00CD: 0xA8AA, 0x00D0: 0x44, 0x00D2: 0xA8B0, 0x00D3: 0xA8AE, 0x00D9: 0xA8B4,
    0x00DA: 0xA8B2, 0x00DC: 0xA8B9, 0x00DD: 0x59, 0x00DE: 0x54, 0x00E2: 0x61, 0x00F0: 0x65,
    0x00FD: 0x79, 0x00FE: 0x74, 0x0100: 0xA8A1, 0x0112: 0xA8A5, 0x011A: 0xA8A7, 0x012A: 0xA8A9,
    0x014C: 0xA8AD, 0x016A: 0xA8B1, 0x01C1: 0xA1CE, 0x01CD: 0xA8A3, 0x01CF: 0xA8AB, 0x01D1: 0xA8AF,
    0x01D3: 0xA8B3, 0x01D5: 0xA8B5, 0x01D7: 0xA8B6, 0x01D9: 0xA8B7, 0x01DB: 0xA8B8, 0x203E: 0xA3FE,
    0x2218: 0xA1E3, 0x223C: 0xA1AB,
}

# Annotation marks and enclosed ideographs: the ideograph they hold, except these simplified forms.
ENCLOSED_RANGES = [(0x3192, 0x319F), (0x322A, 0x3230), (0x3232, 0x3243), (0x3280, 0x329D),
                   (0x329F, 0x32A2), (0x32A9, 0x32B0)]
ENCLOSED_SIMPLIFIED = {
    0x3236: 0xB2C6, 0x3296: 0xB2C6, 0x3238: 0xC0CD, 0x3298: 0xC0CD, 0x323C: 0xBCE0, 0x32AC: 0xBCE0,
    0x323E: 0xD7CA, 0x32AE: 0xD7CA, 0x323F: 0xD0AD, 0x32AF: 0xD0AD, 0x329C: 0xCACA, 0x329D: 0xD3C5,
    0x32A0: 0xCFEE,
}

# The one compatibility ideograph that takes another code than its unified form's.
COMPATIBILITY_SPECIAL = {0xFA16: 0xD869}


def gbk_code(ch):
    data = ch.encode("gbk")
    return data[0] if len(data) == 1 else data[0] * 256 + data[1]


def enclosed_ideograph(unit):
    parts = unicodedata.decomposition(chr(unit)).split()
    names = [p for p in parts if not p.startswith("<")]
    ideographs = [chr(int(p, 16)) for p in names if int(p, 16) not in (0x28, 0x29)]
    assert len(ideographs) == 1, hex(unit)
    return ideographs[0]


def best_fit_pairs(charset):
    ret = dict(LATIN_BEST_FIT)
    for lo, hi in ENCLOSED_RANGES:
        for u in range(lo, hi + 1):
            ret[u] = ENCLOSED_SIMPLIFIED.get(u) or gbk_code(enclosed_ideograph(u))
    compatibility = 0
    for u in range(0xF900, 0xFA2E):
        if u in charset:
            continue
        compatibility += 1
        if u in COMPATIBILITY_SPECIAL:
            ret[u] = COMPATIBILITY_SPECIAL[u]
        else:
            ret[u] = gbk_code(unicodedata.normalize("NFD", chr(u)))
    assert compatibility == 281
    return ret


def build():
    charset = charset_pairs()
    assert len(charset) == 21918
    exact = dict(charset)
    exact[0x20AC] = 0x80
    exact[0xF8F5] = 0xFF
    private = user_defined_codes()
    for lo, hi in UNASSIGNED_RANGES:
        private += list(range(lo, hi + 1))
    assert len(private) == 2149
    for i, code in enumerate(private):
        assert 0xE000 + i not in exact
        exact[0xE000 + i] = code
    # Every exact pair is one of a kind in both directions.
    assert len(set(exact.values())) == len(exact)
    best_fit = best_fit_pairs(charset)
    assert len(best_fit) == 412
    codes = set(exact.values())
    for u, c in best_fit.items():
        assert u not in exact and c in codes, hex(u)
    table = dict(exact)
    table.update(best_fit)
    assert len(table) == 24481
    return table, sorted(best_fit)


def main():
    table, best_fit = build()
    out = sys.stdout
    out.write("#pragma once\n")
    out.write("// The built-in GBK (code page 936) table, written by tools/gen_gbk_table.py from\n")
    out.write("// Python's gbk codec and Unicode's decompositions; regenerate, do not edit.\n")
    out.write("// Pairs {UTF-16 unit, GBK code}, sorted by unit; a code above 0xFF is lead byte * 256 + trail byte.\n\n")
    out.write("namespace Kovo {\n\n")
    out.write("inline constexpr char16_t GBK_TABLE[%d][2] = {\n" % len(table))
    items = sorted(table.items())
    for i in range(0, len(items), 8):
        row = items[i:i + 8]
        out.write("    " + " ".join("{0x%04X, 0x%04X}," % p for p in row) + "\n")
    out.write("};\n\n")
    out.write("// The units of the best-fit pairs: look-alikes that encode, but never decode.\n")
    out.write("inline constexpr char16_t GBK_BEST_FIT_UNITS[%d] = {\n" % len(best_fit))
    for i in range(0, len(best_fit), 12):
        out.write("    " + " ".join("0x%04X," % u for u in best_fit[i:i + 12]) + "\n")
    out.write("};\n\n")
    out.write("}  // namespace Kovo\n")


if __name__ == "__main__":
    main()
