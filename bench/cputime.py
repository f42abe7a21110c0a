#!/usr/bin/env python3
"""Runs a command and writes its CPU time (user + system, seconds) to a file:
cputime.py OUT CMD [ARG ...]. Finer than /usr/bin/time's hundredths. The
command's process id goes to OUT.pid as it starts."""
import os
import sys

out, cmd = sys.argv[1], sys.argv[2:]
pid = os.fork()
if pid == 0:
    try:
        os.execvp(cmd[0], cmd)
    finally:
        os._exit(127)
with open(out + ".pid", "w") as f:
    f.write("%d\n" % pid)
_, status, usage = os.wait4(pid, 0)
with open(out + ".part", "w") as f:
    f.write("%.6f\n" % (usage.ru_utime + usage.ru_stime))
os.rename(out + ".part", out)
sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)
