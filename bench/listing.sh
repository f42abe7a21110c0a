#!/bin/sh
# Speed and memory of a batch listing of a 60,000-line program, against
# enscript (a general listing printer) and cat (the I/O floor).
set -eu
cd "$(dirname "$0")/.."
QRVLIST="${BUILD:-build}/bin/qrvlist"
[ -x "$QRVLIST" ] || { echo "listing.sh: build first ($QRVLIST is missing)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BIG="$WORK/BIG.BAS"
python3 bench/make_big_program.py "$BIG" 60000
echo "program: $(wc -l < "$BIG") lines, $(wc -c < "$BIG") bytes"

hyperfine --warmup 2 --min-runs 10 --export-json "$WORK/times.json" \
    -n qrvlist "$QRVLIST --list $BIG --printer /dev/null" \
    -n enscript "enscript -q -p /dev/null $BIG" \
    -n cat "cat $BIG > /dev/null"

python3 - "$WORK/times.json" <<'PY'
import json, sys
t = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
q = t["qrvlist"]
print("qrvlist %.1f ms, enscript %.1f ms, cat %.1f ms" % (q * 1e3, t["enscript"] * 1e3, t["cat"] * 1e3))
print("enscript / qrvlist = %.2f (target 3 or more)" % (t["enscript"] / q))
print("qrvlist / cat      = %.1f (aim: 10 or less)" % (q / t["cat"]))
PY

for n in 6000 60000 240000; do
    python3 bench/make_big_program.py "$WORK/P.BAS" $n
    kb=$(/usr/bin/time -f %M "$QRVLIST" --list "$WORK/P.BAS" --printer /dev/null 2>&1 >/dev/null | tail -1)
    echo "peak memory, $n lines: $kb KB (target under 8192 KB)"
done
