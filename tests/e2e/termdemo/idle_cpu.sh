#!/bin/sh
# Prints the CPU time a program uses while it waits at its first screen for
# 10 seconds in a tmux terminal: utime+stime from /proc (clock ticks) and the
# scheduler's run time (nanoseconds).
#   tests/e2e/termdemo/idle_cpu.sh build/bin/qrvlist
#   tests/e2e/termdemo/idle_cpu.sh build/bin/termdemo
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
sock="idlecpu-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
prog=$(realpath "$1"); shift
cmd="exec '$prog'"
for a in "$@"; do cmd="$cmd '$a'"; done
(cd "$work" && tmux -u -f /dev/null -L "$sock" start-server \; set -g status off \; \
    new-session -d -s idle -x 80 -y 25 "$cmd")
sleep 2
pid=$(tmux -L "$sock" display-message -p -t idle '#{pane_pid}')
t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
r0=$(awk '{print $1}' "/proc/$pid/schedstat")
sleep 10
t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
r1=$(awk '{print $1}' "/proc/$pid/schedstat")
hz=$(getconf CLK_TCK)
echo "CPU over 10 s: $(( t1 - t0 )) ticks of 1/$hz s; run time $(( (r1 - r0) / 1000 )) us"
