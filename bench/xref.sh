#!/bin/sh
# What --xref costs: the batch listing of a 60,000-line program with its
# cross-reference against the same listing without (target: at most 1.5
# times), and the peak memory with it (target under 8 MB).
set -eu
cd "$(dirname "$0")/.."
QRVLIST="${BUILD:-build}/bin/qrvlist"
[ -x "$QRVLIST" ] || { echo "xref.sh: build first ($QRVLIST is missing)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BIG="$WORK/BIG.BAS"
python3 bench/make_big_program.py "$BIG" 60000
echo "program: $(wc -l < "$BIG") lines, $(wc -c < "$BIG") bytes"

# The jumps to missing lines go to stderr, which hyperfine discards.
hyperfine -N --warmup 3 --min-runs 20 --export-json "$WORK/times.json" \
    -n plain "$QRVLIST --list $BIG --printer /dev/null" \
    -n xref "$QRVLIST --list --xref $BIG --printer /dev/null"

python3 - "$WORK/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for stat in ("mean", "median", "min"):
    p, x = runs["plain"][stat], runs["xref"][stat]
    print("%-6s without %.1f ms, with --xref %.1f ms: %.2f times (target 1.5 or less)"
          % (stat, p * 1e3, x * 1e3, x / p))
PY

for n in 60000 240000; do
    python3 bench/make_big_program.py "$WORK/P.BAS" $n
    /usr/bin/time -o "$WORK/peak" -f %M "$QRVLIST" --list --xref "$WORK/P.BAS" \
        --printer /dev/null 2>/dev/null
    kb=$(tail -1 "$WORK/peak")
    echo "peak memory with --xref, $n lines: $kb KB (target under 8192 KB)"
done
