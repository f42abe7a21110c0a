#!/bin/sh
# Speed and memory of the navigable targets: the listing of a 60,000-line
# program as UTF-8 text, as a web page and as a PDF with its outline and
# links, against the plain listing and the PDF drawn without them.
set -eu
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
[ -x "$BIN/qrvlist" ] && [ -x "$BIN/qrvprint" ] ||
    { echo "navigable.sh: build first ($BIN/qrvlist or qrvprint is missing)" >&2; exit 1; }
for tool in hyperfine /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "navigable.sh: $tool is missing (make bench installs it)"; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BIG="$WORK/BIG.BAS"
python3 bench/make_big_program.py "$BIG" 60000
echo "program: $(wc -l < "$BIG") lines, $(wc -c < "$BIG") bytes"

# Each target file is removed before a run: an existing one would send the
# pages to NAME-2.ext. The PDF without marks is the same listing through a
# pipe into qrvprint, which draws the same pages with no outline or links.
L="$BIN/qrvlist --list $BIG --printer"
hyperfine --warmup 2 --min-runs 10 --export-json "$WORK/times.json" \
    -n plain "$L $WORK/big.prn" -p "rm -f $WORK/big.prn" \
    -n text "$L $WORK/big.txt" -p "rm -f $WORK/big.txt" \
    -n html "$L $WORK/big.html" -p "rm -f $WORK/big.html" \
    -n pdf "$L $WORK/big.pdf" -p "rm -f $WORK/big.pdf" \
    -n "pdf without marks" "$L - | $BIN/qrvprint - -o $WORK/plain.pdf" -p true

python3 - "$WORK/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for stat in ("mean", "median", "min"):
    t = {n: runs[n][stat] for n in runs}
    print("%-6s plain %.0f ms, text %.0f ms, html %.0f ms, pdf %.0f ms, pdf without marks %.0f ms:"
          " text/plain %.2f (target 2 or less), html/pdf %.2f (below 1),"
          " pdf/without %.2f (target 1.3 or less)"
          % (stat, *(1000 * t[n] for n in ("plain", "text", "html", "pdf", "pdf without marks")),
             t["text"] / t["plain"], t["html"] / t["pdf"], t["pdf"] / t["pdf without marks"]))
PY
for ext in html pdf; do
    rm -f "$WORK/big.$ext"
    $L "$WORK/big.$ext"
done
echo "sizes: text $(wc -c < "$WORK/big.txt"), html $(wc -c < "$WORK/big.html"), pdf $(wc -c < "$WORK/big.pdf") bytes"

# Peak memory in programs of a tenth, a half and the whole of that size
# (line numbers stop at five digits): the pages go out as they end.
for lines in 6000 30000 60000; do
    python3 bench/make_big_program.py "$WORK/M.BAS" $lines
    for ext in txt html pdf; do
        rm -f "$WORK/m.$ext"
        /usr/bin/time -f "$lines lines to .$ext: peak memory %M KiB, %e s" \
            "$BIN/qrvlist" --list "$WORK/M.BAS" --printer "$WORK/m.$ext"
    done
done
