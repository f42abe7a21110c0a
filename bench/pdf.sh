#!/bin/sh
# Speed and memory of the PDF printer: the printed listing of a 60,000-line
# program turned into PDF pages by qrvprint, against enscript | ps2pdf on the
# program's source.
set -eu
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for tool in hyperfine enscript ps2pdf /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "pdf.sh: $tool is missing (make bench installs it)"; exit 1; }
done
[ -x "$BIN/qrvprint" ] || { echo "pdf.sh: build first ($BIN/qrvprint is missing)"; exit 1; }

if [ -f bench/make_big_program.py ]; then
    python3 bench/make_big_program.py "$WORK/BIG.BAS" 60000
else
    python3 - "$WORK/BIG.BAS" <<'PY'
import sys
with open(sys.argv[1], "w", newline="\r\n") as out:
    for n in range(1, 60001):
        k = n % 4
        if k == 0:
            out.write(f"{n} REM ----- section {n} -----\n")
        elif k == 1:
            out.write(f'{n} FOR I=1 TO 10: A$(I)="ITEM"+STR$(I): NEXT I \' fill\n')
        elif k == 2:
            out.write(f"{n} IF X>{n} THEN GOSUB 100: PRINT X, Y ELSE X=X+1\n")
        else:
            out.write(f'{n} PRINT "LINE {n}"; TAB(40); X*2: GOTO {n + 1}\n')
PY
fi
[ -s "$WORK/BIG.BAS" ] || { echo "pdf.sh: no benchmark program was made"; exit 1; }

# The printed listing: from the lister when it can list without the screen,
# otherwise a stand-in of the same shape (headed pages of 55 lines).
source="qrvlist --list"
rm -f "$WORK/BIG.PRN"
if ! "$BIN/qrvlist" --printer "$WORK/BIG.PRN" --list "$WORK/BIG.BAS" >/dev/null 2>&1 ||
   [ ! -s "$WORK/BIG.PRN" ]; then
    source="a stand-in listing (qrvlist --list did not print)"
    python3 - "$WORK/BIG.BAS" "$WORK/BIG.PRN" <<'PY'
import sys
lines = open(sys.argv[1], newline="").read().splitlines()
out = bytearray()
count, page = 55, 0
for line in lines:
    if count >= 55:
        if page:
            out += b"\x0c\r\n"
        page += 1
        out += f"BIG.BAS{'':48}Page {page:>4}\r\n\r\n".encode()
        count = 3
    number, _, text = line.partition(" ")
    for piece in text.split(": "):
        out += f"{number:>5}   {piece[:70]}\r\n".encode()
        number = ""
        count += 1
out += b"\x0c\r\n\x0c"
open(sys.argv[2], "wb").write(out)
PY
fi
echo "printed output from $source: $(wc -c < "$WORK/BIG.PRN") bytes"

# The PDF printer alone (qrvprint on the printed listing), the whole run of
# a listing straight to PDF, and the usual pipeline on the source.
hyperfine --warmup 1 --runs 5 \
    -p true -n qrvprint "$BIN/qrvprint $WORK/BIG.PRN -o $WORK/big.pdf" \
    -p "rm -f $WORK/direct.pdf" -n "qrvlist --printer .pdf" \
        "$BIN/qrvlist --list $WORK/BIG.BAS --printer $WORK/direct.pdf" \
    -p true -n "enscript | ps2pdf" "enscript -q -p - $WORK/BIG.BAS | ps2pdf - $WORK/enscript.pdf"
echo "pages: qrvprint $(pdfinfo "$WORK/big.pdf" | awk '/^Pages/ {print $2}')," \
     "enscript $(pdfinfo "$WORK/enscript.pdf" | awk '/^Pages/ {print $2}')"

# Peak memory for the whole listing and for a tenth of it: the pages are
# drawn as they come, so it should hardly differ.
head -c $(( $(wc -c < "$WORK/BIG.PRN") / 10 )) "$WORK/BIG.PRN" > "$WORK/TENTH.PRN"
for f in TENTH BIG; do
    /usr/bin/time -f "$f: peak memory %M KiB, %e s" "$BIN/qrvprint" "$WORK/$f.PRN" -o "$WORK/$f.pdf"
done
rm -f "$WORK/direct.pdf"
/usr/bin/time -f "qrvlist --list to PDF: peak memory %M KiB, %e s" \
    "$BIN/qrvlist" --list "$WORK/BIG.BAS" --printer "$WORK/direct.pdf"
