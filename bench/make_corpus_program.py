#!/usr/bin/env python3
"""Builds a long program out of the corpus of real programs for the benchmarks.

usage: make_corpus_program.py CORPUS_DIR OUTPUT LINES

The corpus's text programs are taken in order (over again when they run
out) and renumbered 1, 2, 3, ...; the loops a program leaves open at its
end are closed there with NEXT lines, so that every program starts at the
left margin and is indented as it is when listed alone. Lines not starting
with a line number are left out. Lines end in CR LF, with Ctrl-Z last.
"""
import glob
import os
import re
import sys

LINE = re.compile(rb"^(\d+)(.*)$")


def statements(text):
    """The statements of a line, cut at the colons outside string literals,
    the trailing ' remark of the last left off."""
    parts, piece, inside = [], bytearray(), False
    for c in text:
        if c == 0x22:
            inside = not inside
        elif not inside and c == 0x3A:
            parts.append(bytes(piece))
            piece = bytearray()
            continue
        elif not inside and c == 0x27:
            break
        piece.append(c)
    parts.append(bytes(piece))
    return [p.strip(b" ") for p in parts]


def outside_literals(text, word):
    inside = False
    for i, c in enumerate(text):
        if c == 0x22:
            inside = not inside
        elif not inside and text.startswith(word, i):
            return True
    return False


def depth_after(depth, text):
    """The loop depth after a line, by the rules the lister indents by."""
    text = text.lstrip(b" ")
    if text.startswith(b"REM") or text.startswith(b"'"):
        return depth
    for s in statements(text):
        if s.startswith(b"NEX"):
            depth = max(0, depth - 1 - s.count(b","))
        elif s.startswith(b"WEN"):
            depth = max(0, depth - 1)
        if s.startswith(b"FOR") or s.startswith(b"WHI"):
            depth += 1
        elif (outside_literals(s, b" FOR ") and b"OPEN " not in s[:12]) or \
                outside_literals(s, b" WHILE "):
            depth += 1
    return depth


def program_lines(path):
    data = open(path, "rb").read().split(b"\x1a")[0]
    for raw in re.split(rb"\r\n|\r|\n", data):
        m = LINE.match(raw)
        if m:
            yield m.group(2)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    corpus, output, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    files = sorted(glob.glob(os.path.join(corpus, "ascii", "*.bas")))
    if not files:
        sys.exit("make_corpus_program.py: no programs in %s" % corpus)
    out, n, f = [], 0, 0
    while n < count:
        depth = 0
        for text in program_lines(files[f % len(files)]):
            if n == count:
                break
            n += 1
            out.append(b"%d%s\r\n" % (n, text))
            depth = depth_after(depth, text)
        for _ in range(depth):
            if n == count:
                break
            n += 1
            out.append(b"%d NEXT\r\n" % n)
        f += 1
    with open(output, "wb") as o:
        o.write(b"".join(out) + b"\x1a")


if __name__ == "__main__":
    main()
