#!/usr/bin/python3
"""Writes the small TrueType files the font inventory tests read.

Each file has two glyphs and the tables the inventory looks at, with the
name, OS/2 and maxp values a test needs. The files are committed with this
script, so that the tests need no Python; run it again after a change:

    /usr/bin/python3 scripts/make-test-fonts.py tests/data/fonts

It needs fontTools (Debian: python3-fonttools).
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_6
from fontTools.ttLib.tables.O_S_2f_2 import Panose

# A fixed date keeps the files the same from one run to the next.
FIXED_TIME = 3_000_000_000


def triangle():
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((250, 500))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def build(path, names, os2_version=4, family_class=0x0800, proportion=0,
          family_type=0, unicode_map=True, mac_names=True, max_points=None,
          windows_family=None):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    glyph = triangle()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names, mac=mac_names)
    panose = Panose()
    for field in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                  "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(panose, field, 0)
    panose.bFamilyType = family_type
    panose.bProportion = proportion
    fb.setupOS2(version=os2_version, sFamilyClass=family_class, panose=panose)
    fb.setupPost()
    font = fb.font
    if not unicode_map:
        # Only a Macintosh character map.
        mac = cmap_format_6(6)
        mac.platformID, mac.platEncID, mac.language = 1, 0, 0
        mac.cmap = {0x41: "A"}
        font["cmap"].tables = [mac]
    if windows_family is not None:
        font["name"].setName(windows_family, 1, 3, 1, 0x409)
    if max_points is not None:
        font.recalcBBoxes = False
        font["maxp"].recalc(font)
        font["maxp"].maxPoints = max_points
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False
    font.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/data/fonts"
    os.makedirs(out, exist_ok=True)

    def at(name):
        return os.path.join(out, name)

    # One family in two files; GEOS.INI [FontMapping] gives it 0x5200.
    build(at("NimbusSans-Regular.ttf"), {"familyName": "Nimbus Sans", "styleName": "Regular"})
    build(at("NimbusSans-Bold.ttf"), {"familyName": "Nimbus Sans", "styleName": "Bold"})
    # Not mapped: group sans serif (sFamilyClass 8) and the hash of "Gothic".
    build(at("Gothic.ttf"), {"familyName": "Gothic", "styleName": "Regular"})
    # A Windows name only, with a character above 0x7F; PANOSE proportion 9 (mono).
    build(at("Cafe.ttf"), {"familyName": "Caf\u00e9", "styleName": "Regular"}, proportion=9,
          mac_names=False)
    # The Macintosh record comes first in the name table and gives the name;
    # the Windows record says otherwise. sFamilyClass 1: serif.
    build(at("MacFirst.ttf"), {"familyName": "MacFirst", "styleName": "Regular"},
          family_class=0x0100, windows_family="WinSecond")
    # Refused by the system.
    build(at("OldOs2.ttf"), {"familyName": "Old Table", "styleName": "Regular"}, os2_version=1)
    build(at("MacMapOnly.ttf"), {"familyName": "Mac Map", "styleName": "Regular"},
          unicode_map=False)
    build(at("ManyPoints.ttf"), {"familyName": "Many Points", "styleName": "Regular"},
          max_points=751)
    build(at("NoStyle.ttf"), {"familyName": "No Style"})
    build(at("GermanOnly.ttf"), {"familyName": {"de": "Deutsch"}, "styleName": {"de": "Normal"}},
          mac_names=False)


if __name__ == "__main__":
    main()
