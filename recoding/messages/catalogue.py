#!/usr/bin/env python3
"""Builds the message catalogue into the program: each entry of ru.po (its
msgctxt the message's id, its msgid the English, its msgstr the Russian) as a
row of a C++ table sorted by id, so that no build needs gettext's files or
library beside it at run time.

usage: catalogue.py ru.po OUT.h [PREFIX...]

Ids beginning with a PREFIX given are left out (the page leaves out the
command line's help, which it never shows)."""
import sys

import polib


def literal(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\t':
            out.append('\\t')
        elif ord(ch) < 0x20:
            sys.exit(f'catalogue.py: a control character in {text!r}')
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'  # (UTF-8: the compilers' execution character set)


def main():
    po = polib.pofile(sys.argv[1])
    left_out = tuple(sys.argv[3:])
    rows, seen = [], set()
    for entry in po:
        if entry.obsolete or not entry.msgid:
            continue
        if left_out and entry.msgctxt and entry.msgctxt.startswith(left_out):
            continue
        if not entry.msgctxt:
            sys.exit(f'catalogue.py: {entry.msgid!r} has no id (msgctxt)')
        if entry.msgctxt in seen:
            sys.exit(f'catalogue.py: the id {entry.msgctxt} twice')
        seen.add(entry.msgctxt)
        if entry.msgid_plural:
            forms = [entry.msgstr_plural.get(i, '') for i in range(3)]
        else:
            forms = [entry.msgstr, '', '']
        if not all(forms[:3 if entry.msgid_plural else 1]) or 'fuzzy' in entry.flags:
            sys.exit(f'catalogue.py: {entry.msgctxt} has no Russian')
        rows.append((entry.msgctxt, entry.msgid, entry.msgid_plural, forms))
    rows.sort(key=lambda r: r[0].encode())
    with open(sys.argv[2], 'w', encoding='utf-8') as out:
        out.write('// Made by catalogue.py from ru.po: edit that instead.\n')
        out.write('constexpr CatalogueEntry kCatalogue[] = {\n')
        for id_, en, plural, forms in rows:
            ru = ', '.join(literal(f) for f in forms)
            out.write(f'    {{{literal(id_)}, {literal(en)}, {literal(plural)}, {{{ru}}}}},\n')
        out.write('};\n')


main()
