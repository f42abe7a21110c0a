#!/usr/bin/env python3
"""Writes a large, realistic line-numbered BASIC program for the listing benchmark.

usage: make_big_program.py OUTPUT [LINES]   (60000 lines by default)

The lines mix the shapes real programs have: assignments and PRINTs with
string literals holding colons and apostrophes, several statements per
line, nested FOR/NEXT and WHILE/WEND loops, jumps, whole-line and trailing
remarks, and long DATA lines (some beyond 255 characters). The output is
the same on every run (fixed seed); lines end in CR LF, with Ctrl-Z last.
"""
import random
import sys

WORDS = ("TOTAL AMOUNT RATE COUNT INDEX NAME ITEM PRICE BALANCE SCORE LEVEL "
         "PLAYER TARGET RESULT VALUE").split()


def var(rnd):
    return rnd.choice("ABCDEFGHIJKLMNXYZ") + rnd.choice(["", "1", "2", "9"])


def text(rnd, n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


def simple(rnd):
    kind = rnd.randrange(10)
    if kind == 0:
        return 'PRINT "%s: ";%s' % (text(rnd, rnd.randint(1, 4)), var(rnd))
    if kind == 1:
        return "%s=%s*%d+%s" % (var(rnd), var(rnd), rnd.randint(2, 99), var(rnd))
    if kind == 2:
        return 'IF %s>%d THEN PRINT "IT\'S %s"' % (var(rnd), rnd.randint(1, 500), text(rnd, 2))
    if kind == 3:
        return "GOSUB %d" % rnd.randint(1, 60000)
    if kind == 4:
        return 'INPUT "%s";%s$' % (text(rnd, 2), var(rnd))
    if kind == 5:
        return "LOCATE %d,%d:COLOR %d" % (rnd.randint(1, 25), rnd.randint(1, 80), rnd.randint(0, 15))
    if kind == 6:
        return '%s$=LEFT$(%s$,%d)+":"+MID$(%s$,%d)' % (var(rnd), var(rnd), rnd.randint(1, 9),
                                                    var(rnd), rnd.randint(1, 9))
    if kind == 7:
        return "IF %s THEN GOTO %d ELSE %s=0" % (var(rnd), rnd.randint(1, 60000), var(rnd))
    if kind == 8:
        return "ON %s GOTO %s" % (var(rnd), ",".join(str(rnd.randint(1, 60000)) for _ in range(4)))
    return 'PRINT USING "###.##";%s' % var(rnd)


def line(rnd, depth):
    """One line's text and the loop depth after it."""
    kind = rnd.randrange(100)
    if kind < 6:
        return "REM " + text(rnd, rnd.randint(1, 8)), depth
    if kind < 9:
        return "' " + text(rnd, rnd.randint(1, 6)), depth
    if kind < 17 and depth < 4:
        return "FOR %s=1 TO %d%s" % (var(rnd), rnd.randint(2, 99),
                                    ":" + simple(rnd) if rnd.random() < 0.5 else ""), depth + 1
    if kind < 20 and depth < 4:
        return "WHILE %s<%d" % (var(rnd), rnd.randint(2, 99)), depth + 1
    if kind < 30 and depth > 0:
        return ("NEXT" if rnd.random() < 0.8 else "WEND"), depth - 1
    if kind < 35:
        many = rnd.randint(60, 70) if rnd.random() < 0.05 else rnd.randint(5, 25)
        items = ",".join(str(rnd.randint(0, 9999)) for _ in range(many))
        return "DATA " + items, depth
    if kind < 38:
        return "RETURN", depth
    statements = [simple(rnd) for _ in range(rnd.randint(1, 4))]
    body = ":".join(statements)
    if rnd.random() < 0.15:
        body += " '" + text(rnd, rnd.randint(1, 3)).lower()
    return body, depth


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 60000
    rnd = random.Random(1983)
    depth = 0
    with open(sys.argv[1], "w", newline="", encoding="latin-1") as out:
        out.write('1 ZTITLE$="BENCHMARK PROGRAM"\r\n')
        for n in range(2, count + 1):
            if n == 25:
                body = "END"
            else:
                body, depth = line(rnd, depth)
            out.write("%d %s\r\n" % (n, body))
        out.write("\x1a")


if __name__ == "__main__":
    main()
