#!/usr/bin/env python3
"""Writes russian_bigrams.h: how likely each Russian letter is after each other
one (and at the start and end of a word), counted without regard to case, from
Russian prose given as UTF-8 files.

    recoding/run/russian_bigrams.py /usr/share/games/fortunes/ru/*.u8 > recoding/run/russian_bigrams.h

(the texts of Debian's fortunes-ru package were used for the table in the tree).
"""
import math
import sys

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюя"  # ё counts as е
SYMBOLS = 33  # 0 is anything but a letter; 1..32 the letters


def index(ch):
    ch = ch.lower().replace("ё", "е")
    i = LETTERS.find(ch)
    return i + 1 if i >= 0 and len(ch) == 1 else 0


counts = [[0] * SYMBOLS for _ in range(SYMBOLS)]
for path in sys.argv[1:]:
    with open(path, encoding="utf-8", errors="replace") as f:
        previous = 0
        for ch in f.read():
            current = index(ch)
            if current or previous:
                counts[previous][current] += 1
            previous = current

# Quarter-bits of log2(P(next | previous) * 33): how much more likely than chance.
rows = []
for previous in range(SYMBOLS):
    total = sum(counts[previous]) + 0.5 * SYMBOLS
    rows.append([max(-128, min(127, round(4 * math.log2((counts[previous][n] + 0.5) / total * SYMBOLS))))
                 for n in range(SYMBOLS)])

print("// Made by russian_bigrams.py from Russian prose: do not edit by hand.")
print("//")
print("// kRussianBigrams[a][b]: how much likelier letter b follows a in Russian text")
print("// than chance, in quarter bits (log2(P(b | a) * 33) * 4). 0 stands for anything")
print("// but a letter (a word's start or end), 1..32 for а..я (ё as е), either case.")
print("#pragma once")
print()
print("#include <cstdint>")
print()
print("namespace sumpleks::cli {")
print()
print("inline constexpr int kBigramSymbols = 33;")
print("inline constexpr std::int8_t kRussianBigrams[kBigramSymbols][kBigramSymbols] = {")
for previous, row in enumerate(rows):
    name = "-" if previous == 0 else LETTERS[previous - 1]
    print("    {" + ", ".join(str(v) for v in row) + "},  // " + name)
print("};")
print()
print("}  // namespace sumpleks::cli")
