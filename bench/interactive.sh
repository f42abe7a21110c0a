#!/bin/sh
# The interactive run through a real terminal (tmux) against the batch run,
# on the same 60,000-line program: CPU time (user + system) of the whole
# process, the median of several runs each. Both are given also less the
# same run of a one-line program, which leaves what the listing itself
# costs: the interactive run adds the dialogue's screens and the terminal.
set -eu
cd "$(dirname "$0")/.."
QRVLIST="$(pwd)/${BUILD:-build}/bin/qrvlist"
[ -x "$QRVLIST" ] || { echo "interactive.sh: build first ($QRVLIST is missing)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "interactive.sh: tmux is needed" >&2; exit 1; }
RUNS=${RUNS:-5}
WORK=$(mktemp -d)
SESSION="qrvbench$$"
trap 'tmux kill-session -t "$SESSION" 2>/dev/null || true; rm -rf "$WORK"' EXIT
python3 bench/make_big_program.py "$WORK/BIG.BAS" 60000

printf '1 PRINT 1\r\n' > "$WORK/ONE.BAS"

# Waits until the pane shows `text` (a fixed string), for up to 30 s.
wait_for() {
    i=0
    until tmux capture-pane -p -t "$SESSION" 2>/dev/null | grep -qF "$1"; do
        i=$((i + 1))
        [ $i -lt 3000 ] || { echo "interactive.sh: no '$1' on the screen" >&2; exit 1; }
        sleep 0.01
    done
}

# interactive NAME: lists A:NAME through the dialogue.
interactive() {
    rm -f "$WORK/cpu.txt"
    tmux new-session -d -s "$SESSION" -x 80 -y 25 \
        "python3 bench/cputime.py $WORK/cpu.txt $QRVLIST --drive A=$WORK --printer /dev/null --pause-scale 0; sleep 30"
    wait_for "for Maillist/Donation assistance"
    tmux send-keys -t "$SESSION" Enter
    wait_for "Change any Options?"
    tmux send-keys -t "$SESSION" Enter
    wait_for "Enter Address of Drive"
    tmux send-keys -t "$SESSION" a Enter
    wait_for "Enter Source Program Name No. 1"
    tmux send-keys -t "$SESSION" "$1" Enter
    wait_for "Enter Beginning Line No."
    tmux send-keys -t "$SESSION" Enter
    wait_for "Enter Ending Line No."
    tmux send-keys -t "$SESSION" Enter
    wait_for "Enter Source Program Name No. 2"
    tmux send-keys -t "$SESSION" Enter
    i=0
    until [ -f "$WORK/cpu.txt" ]; do
        i=$((i + 1))
        [ $i -lt 3000 ] || { echo "interactive.sh: the run did not end" >&2; exit 1; }
        sleep 0.01
    done
    tmux kill-session -t "$SESSION"
    cat "$WORK/cpu.txt"
}

# batch FILE
batch() {
    python3 bench/cputime.py "$WORK/cpu.txt" "$QRVLIST" --list "$1" --printer /dev/null
    cat "$WORK/cpu.txt"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

b=$(for i in $(seq "$RUNS"); do batch "$WORK/BIG.BAS"; done | median)
b1=$(for i in $(seq "$RUNS"); do batch "$WORK/ONE.BAS"; done | median)
t=$(for i in $(seq "$RUNS"); do interactive big; done | median)
t1=$(for i in $(seq "$RUNS"); do interactive one; done | median)
python3 - "$RUNS" "$b" "$b1" "$t" "$t1" <<'PY'
import sys
runs, b, b1, t, t1 = sys.argv[1], *map(float, sys.argv[2:])
print("CPU ms, median of %s runs: batch %.1f (one line %.1f), interactive %.1f (one line %.1f)"
      % (runs, b * 1e3, b1 * 1e3, t * 1e3, t1 * 1e3))
print("interactive/batch: whole runs %.2f, the listing alone %.2f (target 1.2 or less)"
      % (t / b, (t - t1) / (b - b1)))
PY
