#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a tagline file for the benchmarks.

Usage: make_corpus.py LINES OUTPUT [--seed N] [--repeats PERCENT]

The taglines are short sayings put together from phrase lists, in the
Windows-1252 code page (some accented letters, dashes and ellipses), each
ending in CR LF. About PERCENT of the lines (default 12) come back later,
exactly or with another letter case, other blanks or punctuation, or cut
short, so a de-dupe finds work. The same arguments give the same bytes on
every machine: the generator is the script's own, not Python's.
"""
import argparse
import sys

OPENINGS = [
    "My", "Your", "The", "Every", "No", "This", "That", "A good", "An old", "Our",
    "Never trust a", "Always feed the", "Don't ask the", "Behind every", "Beware the",
    "Real programmers' ", "The last", "One more", "Half a", "Nobody's",
]
SUBJECTS = [
    "tagline", "modem", "sysop", "keyboard", "mouse", "floppy", "cat", "dog", "coffee",
    "printer", "compiler", "bug", "manual", "disk", "byte", "BBS", "user", "boss",
    "caf\u00e9", "r\u00e9sum\u00e9", "pi\u00f1ata", "fa\u00e7ade", "d\u00e9j\u00e0 vu",
    "fianc\u00e9e", "na\u00efvet\u00e9", "\u00fcber-geek", "sm\u00f6rg\u00e5sbord", "ma\u00f1ana",
]
VERBS = [
    "ate", "crashed", "deleted", "found", "needs", "loves", "hates", "stole", "fixed",
    "is smarter than", "never forgets", "runs faster than", "borrowed", "reformatted",
    "was written by", "dreams of", "apologizes to", "outlived",
]
OBJECTS = [
    "my homework", "the mainframe", "your tagline", "a 2400 baud modem", "the last byte",
    "the manual", "everything", "nothing at all", "the FAT", "my sanity", "the cat",
    "Tuesday", "the sysop's lunch", "drive C:", "page 42", "the \u00a3 key",
    "the \u20ac sign", "a \u00bd-baked idea",
]
ENDINGS = [".", ".", ".", "!", "?", "\u2026", "...", "!!", "", " :-)", " \u2014 again."]
SIGNATURES = ["Murphy", "Anonymous", "A. Sysop", "Fran\u00e7ois", "Bj\u00f6rn", "Zo\u00eb"]


class Generator:
    """A 64-bit xorshift* generator; numbers in [0, n) by multiply-and-shift."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 0x632BE59BD9B4E019) & (2**64 - 1) or 1

    def next(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & (2**64 - 1)
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & (2**64 - 1)

    def below(self, n):
        return (self.next() >> 32) * n >> 32

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(10000) < percent * 100


def saying(gen):
    kind = gen.below(5)
    if kind == 0:
        text = "If the %s %s %s, the %s %s %s" % (
            gen.pick(SUBJECTS), gen.pick(VERBS), gen.pick(OBJECTS),
            gen.pick(SUBJECTS), gen.pick(VERBS), gen.pick(OBJECTS))
    elif kind == 1:
        text = "%s %s %s" % (gen.pick(OPENINGS), gen.pick(SUBJECTS), gen.pick(VERBS))
    elif kind == 2:
        text = '"%s %s %s" -- %s' % (gen.pick(OPENINGS), gen.pick(SUBJECTS),
                                     gen.pick(VERBS), gen.pick(SIGNATURES))
        return text
    else:
        text = "%s %s %s %s" % (gen.pick(OPENINGS), gen.pick(SUBJECTS), gen.pick(VERBS),
                                gen.pick(OBJECTS))
    text = text.replace("' ", "'").strip()
    return text[0].upper() + text[1:] + gen.pick(ENDINGS)


def variant(gen, line):
    """A line the de-dupe takes for the same one, or one much like it."""
    kind = gen.below(6)
    if kind == 0:
        return line
    if kind == 1:
        return line.upper()
    if kind == 2:
        return line.lower()
    if kind == 3:
        return line.replace(" ", "  ", 1).rstrip(".!?") + "!"
    if kind == 4:
        return "(" + line.rstrip(".") + ")"
    words = line.split(" ")
    return " ".join(words[: max(1, len(words) - 2)])


def write_corpus(path, count, seed, repeats, make_saying, encoding, end):
    """Writes count lines: new sayings, and about repeats percent of lines
    that come back from the last 4096 new ones, exactly or as a variant."""
    gen = Generator(seed)
    recent = []  # the lines a repeat is taken from, the last 4096 new ones
    with open(path, "wb") as out:
        for _ in range(count):
            if recent and gen.chance(repeats):
                line = variant(gen, gen.pick(recent))
            else:
                line = make_saying(gen)
                if len(recent) < 4096:
                    recent.append(line)
                else:
                    recent[gen.below(4096)] = line
            out.write(line.encode(encoding) + end)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("lines", type=int)
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--repeats", type=float, default=12.0)
    args = ap.parse_args()
    if args.lines < 0:
        sys.exit("LINES must not be negative")
    write_corpus(args.output, args.lines, args.seed, args.repeats, saying, "cp1252", b"\r\n")


if __name__ == "__main__":
    main()
