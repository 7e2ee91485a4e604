#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a UTF-8 tagline file for the benchmarks.

Usage: make_utf8_corpus.py LINES OUTPUT [--seed N] [--repeats PERCENT]
                           [--line-ends crlf|lf]

The taglines are short sayings put together from phrase lists in several
scripts: English with accented words, French, German, Spanish, Polish,
Greek, Russian, and some Japanese and Chinese, with typographic quotes and
dashes. About PERCENT of the lines (default 12) come back later, exactly or
with another letter case (also of the accented, Greek and Cyrillic letters),
other blanks or punctuation, or cut short, so a de-dupe finds work. Lines end
in CR LF, or in LF with --line-ends lf; the same arguments give the same bytes
on every machine (the generator is the script's own, not Python's).
"""
import argparse
import os
import sys

# The generator, variants and repeats of the Windows-1252 corpus, so both
# are made alike.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import write_corpus  # noqa: E402

SAYINGS = [
    # (openings, subjects, verbs, objects)
    (["My", "Your", "Every", "No", "The last", "Never trust a", "Behind every"],
     ["tagline", "modem", "sysop", "café", "résumé", "piñata", "façade", "fiancée",
      "über-geek", "smörgåsbord", "naïveté", "Ångström", "Œuvre"],
     ["ate", "crashed", "deleted", "loves", "hates", "fixed", "dreams of", "outlived"],
     ["my homework", "the mainframe", "the € sign", "the £ key", "a ½-baked idea",
      "“everything”", "the crème brûlée", "Zoë’s laptop"]),
    (["Mon", "Ton", "Chaque", "Le dernier", "Jamais un"],
     ["éléphant", "ordinateur", "été", "garçon", "cœur", "Œil", "hôpital", "Élève"],
     ["mange", "déteste", "préfère", "a oublié", "répare"],
     ["la fenêtre", "le café crème", "l’été dernier", "ça", "le théâtre"]),
    (["Der", "Kein", "Jeder", "Unser"],
     ["Bär", "Müller", "Straße", "Übermensch", "Österreicher", "Fußball"],
     ["isst", "hasst", "vergisst", "repariert"],
     ["die Brötchen", "den Käse", "das Gemüse", "alles Süße"]),
    (["El", "Ningún", "Cada", "Mi"],
     ["niño", "pingüino", "corazón", "Ángel", "señor"],
     ["come", "odia", "olvidó", "arregló"],
     ["la piñata", "el jalapeño", "mañana", "la canción"]),
    (["Każdy", "Mój", "Żaden"],
     ["żółw", "Łódź", "źrebak", "ćma", "Świat"],
     ["je", "zna", "lubi"],
     ["pączki", "żurek", "gęś"]),
    (["Ο", "Κάθε", "Κανένας"],
     ["Σωκράτης", "φιλόσοφος", "ΔΙΑΚΟΜΙΣΤΗΣ", "γάτος", "Ωκεανός"],
     ["τρώει", "μισεί", "ξέχασε", "αγαπά"],
     ["το ψωμί", "την ΑΛΗΘΕΙΑ", "τον κόσμο", "όλα"]),
    (["Мой", "Каждый", "Ни один", "Этот"],
     ["программист", "кот", "Сервер", "ЁЖИК", "медведь", "Дятел"],
     ["съел", "сломал", "любит", "забыл"],
     ["всё", "мою ДИСКЕТУ", "борщ", "Москву", "ёлку"]),
    (["私の", "すべての", "この"],
     ["猫", "コンピュータ", "先生", "東京"],
     ["は食べた", "が好き", "を忘れた"],
     ["寿司", "すべて", "宿題"]),
    (["我的", "每个", "这个"],
     ["猫", "电脑", "老师", "北京"],
     ["吃了", "喜欢", "忘了"],
     ["饺子", "一切", "作业"]),
]
ENDINGS = [".", ".", "!", "?", "…", "...", "", " :-)", " — again.", " 😀"]


def saying(gen):
    # English half the time, the other languages share the rest.
    lang = SAYINGS[0] if gen.below(2) == 0 else gen.pick(SAYINGS[1:])
    openings, subjects, verbs, objects = lang
    text = "%s %s %s %s" % (gen.pick(openings), gen.pick(subjects), gen.pick(verbs),
                            gen.pick(objects))
    if gen.below(4) == 0:
        text = "If the %s %s %s" % (gen.pick(SAYINGS[0][1]), gen.pick(verbs), gen.pick(objects))
    return text + gen.pick(ENDINGS)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("lines", type=int)
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--repeats", type=float, default=12.0)
    ap.add_argument("--line-ends", choices=["crlf", "lf"], default="crlf")
    args = ap.parse_args()
    if args.lines < 0:
        sys.exit("LINES must not be negative")
    end = b"\r\n" if args.line_ends == "crlf" else b"\n"
    write_corpus(args.output, args.lines, args.seed, args.repeats, saying, "utf-8", end)


if __name__ == "__main__":
    main()
