#!/usr/bin/env python3
"""Writes data/VELOR.DAT, the font database shipped with velor.

    scripts/make-velor-dat.py [DATA_DIR [OUTPUT]]

DATA_DIR holds geos-font-ids.tsv (identifier, the platform's symbolic name)
and truetype-font-ids.tsv (identifier, font name); it defaults to
../shared/data beside the checkout. OUTPUT defaults to data/VELOR.DAT.
Run by hand when the lists change; the output is committed, the build only
copies it. The script checks what it wrote and fails loudly otherwise.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NAME_WIDTH = 16       # columns 6-21 of an entry line
FACE_WIDTH = 13       # leaves room for a " PS" or " BT" maker suffix

# Outline makers that share face names; the suffix tells them apart. The
# Nimbus Q fonts are the platform's own and keep the plain face name.
MAKERS = {'1': ('FID_DTC_', ''), '2': ('FID_PS_', ' PS'),
          '3': ('FID_BITSTREAM_', ' BT')}

# Entries are written in this order of the identifier's top digit, so that
# the fonts documents use most come first and the last ones (Bitstream) are
# those lost when the list outgrows the table.
GROUP_ORDER = '015CDE4F236789AB'
GROUP_TITLES = {
    '0': 'Bitmap fonts', '1': 'Nimbus Q (DTC) outline fonts',
    '2': 'Adobe outline fonts (names end in PS)',
    '3': 'Bitstream outline fonts (names end in BT)', '4': 'Agfa fonts',
    '5': 'TrueType fonts', 'C': 'Public domain fonts', 'D': 'Atech fonts',
    'E': 'Micrologic fonts', 'F': 'Printer fonts'}

# Words of the symbolic names that are not shown simply capitalised:
# abbreviations, run-together words and misspellings of the face names.
WORDS = {
    'URW': 'URW', 'OCR': 'OCR', 'LCD': 'LCD', 'MICR': 'MICR', 'VAG': 'VAG',
    'LED': 'LED', 'NEC': 'NEC', 'PCV': 'PCV', 'SJIS': 'SJIS', 'GB': 'GB',
    'JSYS': 'JSYS', 'PMSYSTEM': 'PM System', 'SYMBOLPS': 'SymbolPS',
    'PADDINGTION': 'Paddington', 'GOTILCH': 'Gotisch', 'WEIFZ': 'Weiss',
    'RUNDGOTIFCH': 'Rundgotisch', 'ULTE': 'Alte', 'NUPITAL': 'Nuptial'}

# Face names too long for FACE_WIDTH even with the blanks taken out.
SHORT = {
    'Akzidenz Grotesk': 'Akzidenz Grot',
    'Akzidenz Grotesk Buch': 'Akz Grot Buch',
    # A second identifier of its own, spelt so in the platform's list; the
    # spelling keeps it apart from Akzidenz Grotesk.
    'Akzindenz Grotesk': 'Akzindenz Grt',
    'Alternate Gothic': 'Alt Gothic',
    'Alte Schwabacher': 'Alte Schwab',
    'American Typewriter': 'Amer Typewr',
    'American Uncial': 'Amer Uncial',
    'Anzeigen Grotesk': 'Anzeigen Grot',
    'Avante Garde Condensed': 'AvanteGardeCd',
    'Baskerville Handcut': 'Baskerv Hand',
    'Benguiat Gothic': 'Benguiat Goth',
    'Berkeley Old Style': 'Berkeley OS',
    'Berliner Grotesk': 'Berliner Grot',
    'Bernhard Antique': 'Bernhard Ant',
    'Century Old Style': 'Century OS',
    'Century Schoolbook': 'CenturySchlbk',
    'Churchward Brush': 'Churchw Brush',
    'Clearface Gothic': 'Clearf Gothic',
    'Commercial Script': 'Commerc Scr',
    'Englische Schreibschrift': 'Engl Schreib',
    'Fette Engschrift': 'Fette Engschr',
    'Fette Midschrift': 'Fette Midschr',
    'Franklin Gothic': 'Franklin Goth',
    'Freestyle Script': 'Freestyle Scr',
    'Galliard Roman Italic': 'Galliard R/It',
    'Goudy Heavyface': 'Goudy Heavy',
    'Goudy Old Style': 'Goudy OS',
    'Helvetica Inserat': 'Helv Inserat',
    'Jenson Old Style': 'Jenson OS',
    'Kanji Hon Mincho': 'Kanji Hon Min',
    'Kanji Square Gothic': 'Kanji Sq Goth',
    'Kunstlerschreibschrift': 'Kunstlerschr',
    'Neuzeit Grotesk': 'Neuzeit Grot',
    'Phyllis Initials': 'Phyllis Init',
    'Stempel Schneidler': 'Stemp Schneid',
    'University Roman': 'Univ Roman',
    'VAG Rundschrift': 'VAG Rundschr',
    'Vladimir Script': 'Vladimir Scr',
    'Weiss Rundgotisch': 'Weiss Rundgot',
    'Worcester Round': 'Worcester Rd',
    'Zapf International': 'Zapf Intl',
}

# Names given outright, by identifier.
FIXED = {'0000': '(invalid)', 'F000': 'Printer Serif', 'F200': 'Printer Sans'}

# Font names of the TrueType list that do not fit NAME_WIDTH.
TRUETYPE_SHORT = {'StandardSymbolsPS': 'StdSymbolsPS'}

HEADER = """\
VELOR.DAT - names of GeoWorks fonts for VELOR
VELOR names a font that a document uses and that is not installed in
GeoWorks from this file, and marks the name with "*". Keep the file in the
directory of the program.

Line format: columns 1-4 the font identifier as four hexadecimal digits,
column 5 a blank, columns 6-21 the name (16 characters; a longer name is
cut). A line with ";" in columns 1 to 6 is a comment; a line that does not
begin with four hexadecimal digits is passed over.

To add a font, add a line anywhere. To name a listed font differently, put
your line above the list: the first line for an identifier wins.

The top digit of an identifier names the maker: 0 bitmap, 1 Nimbus Q (DTC),
2 Adobe, 3 Bitstream, 4 Agfa, 5 TrueType, C public domain, D Atech,
E Micrologic, F printer fonts. Faces that several makers offer carry
" PS" (Adobe) or " BT" (Bitstream) behind the name; Nimbus Q has none.
The list was made by scripts/make-velor-dat.py from the identifiers that
the GeoWorks platform assigns."""


def read_tsv(path):
    """Returns {identifier: text} of a tab-separated list of facts."""
    facts = {}
    for line in path.read_text(encoding='ascii').splitlines():
        if not line or line.startswith('#') or line == 'id\tname':
            continue
        ident, text = line.split('\t')
        ident = ident.upper()
        assert re.fullmatch('[0-9A-F]{4}', ident), line
        assert ident not in facts, 'identifier twice: ' + line
        facts[ident] = text
    return facts


def words(symbol):
    return ' '.join(WORDS.get(w, w.capitalize()) for w in symbol.split('_'))


def geos_name(ident, symbol):
    if ident in FIXED:
        return FIXED[ident]
    if ident[0] in MAKERS:
        prefix, suffix = MAKERS[ident[0]]
        assert symbol.startswith(prefix), symbol
        face = words(symbol[len(prefix):])
        if len(face) > FACE_WIDTH:
            face = SHORT.get(face, face.replace(' ', ''))
        assert len(face) <= FACE_WIDTH, (symbol, face)
        return face + suffix
    assert symbol.startswith('FID_'), symbol
    return words(symbol[len('FID_'):])


def build(data_dir):
    geos = read_tsv(data_dir / 'geos-font-ids.tsv')
    truetype = read_tsv(data_dir / 'truetype-font-ids.tsv')
    names = {i: geos_name(i, s) for i, s in geos.items()}
    # An identifier in both lists keeps its TrueType font name, the name of
    # the font that is actually installed under it.
    both = sorted(set(geos) & set(truetype))
    for ident, font in truetype.items():
        names[ident] = TRUETYPE_SHORT.get(font, font)
    order = sorted(names, key=lambda i: (GROUP_ORDER.index(i[0]), i))
    lines = [('; ' + t).rstrip() for t in HEADER.split('\n')]
    lines.append(';')
    group = None
    for ident in order:
        if ident[0] != group:
            group = ident[0]
            lines.append('; --- %s, %sxxx' % (GROUP_TITLES[group], group))
        lines.append(ident + ' ' + names[ident])
    return lines, set(geos) | set(truetype), both


def check(path, expected_ids):
    """Reads the written file back the way velor does and checks it."""
    data = path.read_bytes()
    assert data.endswith(b'\r\n') and b'\x00' not in data and b'\x1a' not in data
    lines = data[:-2].split(b'\r\n')
    assert not any(b'\r' in l or b'\n' in l for l in lines), 'bare CR or LF'
    seen, names = [], set()
    for raw in lines:
        line = raw.decode('cp437')
        if ';' in line[:6]:
            assert line.startswith(';'), line
            continue
        m = re.fullmatch(r'([0-9A-F]{4}) (\S(?:.*\S)?)', line)
        assert m, 'not an entry: %r' % line
        ident, name = m.groups()
        assert len(name) <= NAME_WIDTH, 'name too long: ' + line
        assert name.casefold() not in names, 'name twice: ' + line
        names.add(name.casefold())
        seen.append(ident)
    assert len(seen) == len(set(seen)), 'identifier twice'
    assert set(seen) == expected_ids, 'identifiers differ from the lists'
    return len(seen)


def main(argv):
    data_dir = Path(argv[1]) if len(argv) > 1 else ROOT.parent / 'shared' / 'data'
    out = Path(argv[2]) if len(argv) > 2 else ROOT / 'data' / 'VELOR.DAT'
    lines, ids, both = build(data_dir)
    out.write_bytes(''.join(l + '\r\n' for l in lines).encode('cp437'))
    count = check(out, ids)
    print('%s: %d entries' % (out, count))
    if both:
        print('in both lists, TrueType name kept:', ' '.join(both))


if __name__ == '__main__':
    main(sys.argv)
