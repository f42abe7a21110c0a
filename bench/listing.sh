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

# Without a shell in between (-N): its start-up would be counted in every
# run of each command. hyperfine sends what the commands write to
# /dev/null, so cat needs no redirection.
hyperfine -N --warmup 5 --min-runs 40 --export-json "$WORK/times.json" \
    -n qrvlist "$QRVLIST --list $BIG --printer /dev/null" \
    -n enscript "enscript -q -p /dev/null $BIG" \
    -n cat "cat $BIG"

# Means, medians and the fastest runs: the last two are steadier on a busy
# machine.
python3 - "$WORK/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for stat in ("mean", "median", "min"):
    q, e, c = (runs[n][stat] for n in ("qrvlist", "enscript", "cat"))
    print("%-6s qrvlist %.1f ms, enscript %.1f ms, cat %.1f ms: enscript/qrvlist %.2f "
          "(target 3 or more), qrvlist/cat %.1f (aim 10 or less)"
          % (stat, q * 1e3, e * 1e3, c * 1e3, e / q, q / c))
PY

for n in 6000 60000 240000; do
    python3 bench/make_big_program.py "$WORK/P.BAS" $n
    kb=$(/usr/bin/time -f %M "$QRVLIST" --list "$WORK/P.BAS" --printer /dev/null 2>&1 >/dev/null | tail -1)
    echo "peak memory, $n lines: $kb KB (target under 8192 KB)"
done
