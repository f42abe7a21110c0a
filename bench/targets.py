#!/usr/bin/env python3
"""The speed and memory targets, each measured side by side in one run.

usage: targets.py          (BUILD=dir picks another build folder,
                            QRV_CORPUS_DIR another corpus of programs)

Commands that are compared run in turn, in a new random order in every
round, so that the machine's drift falls on all of them alike. A figure is
the median of the per-round ratios, with the ratio of the fastest runs
beside it. Times are CPU times (user + system) of the whole process and
its children, from wait4: steadier than wall time on a busy machine.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, os.environ.get("BUILD", "build"), "bin")
QRVLIST = os.path.join(BIN, "qrvlist")
CORPUS = os.environ.get("QRV_CORPUS_DIR", os.path.join(ROOT, "..", "shared", "corpus"))
BENCH = os.path.join(ROOT, "bench")


def run(argv, stdout=os.devnull, cwd=None, stderr=os.devnull):
    """CPU seconds of one run of argv. stderr TERMINAL: a pseudo-terminal, as
    a user's run in a terminal has it."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    master = slave = None
    if stderr is TERMINAL:
        master, slave = os.openpty()
        actions += [(os.POSIX_SPAWN_DUP2, slave, 2), (os.POSIX_SPAWN_CLOSE, master)]
    else:
        actions += [(os.POSIX_SPAWN_OPEN, 2, stderr, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                     0o644)]
    old = os.getcwd()
    if cwd:
        os.chdir(cwd)
    try:
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    finally:
        os.chdir(old)
    if master is not None:
        # What it shows is read as a terminal would, until it closes.
        os.close(slave)
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
        os.close(master)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit("targets.py: %s ended with %d" % (" ".join(argv), code))
    return usage.ru_utime + usage.ru_stime


PEAK = None  # the peak program, built by main
TERMINAL = object()


def peak_kib(argv, work):
    """Peak memory of one run of argv (KiB)."""
    report = os.path.join(work, "peak.txt")
    run([PEAK, *argv], stderr=report)
    return int(open(report).read().split()[-1])


class Command:
    def __init__(self, name, argv, stdout=os.devnull, before=None, cwd=None, stderr=os.devnull):
        self.name, self.argv, self.stdout, self.before, self.cwd = name, argv, stdout, before, cwd
        self.stderr = stderr
        self.times = []

    def once(self):
        if self.before:
            self.before()
        self.times.append(run(self.argv, self.stdout, self.cwd, self.stderr))


def rounds(commands, count, warmup=1):
    """Runs every command `count` times, in a shuffled order per round."""
    for c in commands:
        for _ in range(warmup):
            c.once()
        c.times.clear()
    for _ in range(count):
        order = list(commands)
        random.shuffle(order)
        for c in order:
            c.once()


def ratio(a, b):
    """Median of the per-round ratios a/b, and the ratio of the fastest runs."""
    return statistics.median(x / y for x, y in zip(a.times, b.times)), min(a.times) / min(b.times)


def ms(c):
    return "%s %.2f ms (fastest %.2f)" % (c.name, statistics.median(c.times) * 1e3,
                                          min(c.times) * 1e3)


results = []


def target(text, figure, fastest, limit, at_most):
    met = figure <= limit if at_most else figure >= limit
    line = "TARGET %s: %.2f (fastest runs %.2f), %s %g: %s" % (
        text, figure, fastest, "at most" if at_most else "at least", limit,
        "met" if met else "not met")
    results.append(line)
    print(line, flush=True)


def remove(*paths):
    def go():
        for p in paths:
            if os.path.exists(p):
                os.remove(p)
    return go


def listing_bytes(files, work):
    out = os.path.join(work, "size.prn")
    remove(out)()
    run([QRVLIST, "--list", *files, "--printer", out])
    size = os.path.getsize(out)
    os.remove(out)
    return size


def listing(title, files, work, floor, count, targets):
    """qrvlist against enscript and the floor program, to /dev/null and to a file."""
    size = listing_bytes(files, work)
    lines = sum(open(f, "rb").read().count(b"\n") for f in files)
    print("-- %s: %d lines in %d file(s), listing %d bytes" % (title, lines, len(files), size))
    out_q, out_f = os.path.join(work, "q.prn"), os.path.join(work, "f.prn")
    q_null = Command("qrvlist", [QRVLIST, "--list", *files, "--printer", "/dev/null"])
    f_null = Command("floor", [floor, "/dev/null", str(size), *files])
    q_file = Command("qrvlist to a file",
                     [QRVLIST, "--list", *files, "--printer", out_q], before=remove(out_q))
    f_file = Command("floor to a file", [floor, out_f, str(size), *files], before=remove(out_f))
    enscript = Command("enscript", ["enscript", "-q", "-p", "/dev/null", *files])
    commands = [q_null, f_null, q_file, f_file, enscript]
    if targets:
        # As a user runs it in a terminal: progress and the summary shown.
        q_tty = Command("qrvlist, standard error on a terminal", q_null.argv, stderr=TERMINAL)
        commands.append(q_tty)
    rounds(commands, count)
    for c in commands:
        print("   " + ms(c))
    if targets:
        print("   on a terminal, times the same run redirected: %.2f (fastest runs %.2f)"
              % ratio(q_tty, q_null))
    print("   peak memory of qrvlist: %d KiB" % peak_kib(q_null.argv, work))
    figures = [("faster than enscript", ratio(enscript, q_null), 6, False),
               ("times the floor, both to a file", ratio(q_file, f_file), 4, True),
               ("times the floor, both to /dev/null", ratio(q_null, f_null), 6, True)]
    for what, (median, fastest), limit, at_most in figures:
        if targets:
            target("listing, %s, %s" % (title, what), median, fastest, limit, at_most)
        else:
            print("   %s: %.2f (fastest runs %.2f)" % (what, median, fastest))


def one_line_program(work):
    one = os.path.join(work, "ONE.BAS")
    with open(one, "wb") as f:
        f.write(b"1 PRINT 1\r\n")
    return one


def start_up(work):
    one = one_line_program(work)
    q = Command("qrvlist", [QRVLIST, "--list", one, "--printer", "/dev/null"], cwd=work)
    c = Command("cat", ["cat", one], cwd=work)
    print("-- start-up: a one-line program")
    rounds([q, c], 60, warmup=3)
    print("   " + ms(q) + ", " + ms(c))
    target("start-up, times cat of the same file", *ratio(q, c), 1.5, True)


def pdf(big, small, work):
    out_q, out_e = os.path.join(work, "q.pdf"), os.path.join(work, "e.pdf")
    q = Command("qrvlist to PDF", [QRVLIST, "--list", big, "--printer", out_q],
                before=remove(out_q))
    e = Command("enscript | ps2pdf",
                ["sh", "-c", 'enscript -q -p - "$1" | ps2pdf - "$2"', "sh", big, out_e],
                before=remove(out_e))
    print("-- PDF: the 60,000-line generated program")
    rounds([q, e], 5, warmup=0)
    print("   " + ms(q) + ", " + ms(e))
    target("PDF, faster than enscript | ps2pdf", *ratio(e, q), 5, False)
    out_s = os.path.join(work, "s.pdf")
    remove(out_s, out_q)()
    small_kb = peak_kib([QRVLIST, "--list", small, "--printer", out_s], work)
    big_kb = peak_kib(q.argv, work)
    print("   peak memory: %d KiB for 6,000 lines, %d KiB for 60,000" % (small_kb, big_kb))
    flat = big_kb < 16384 and big_kb <= small_kb + 2048
    line = "TARGET PDF, peak memory flat under 16 MB: %.1f MB (6,000 lines %.1f MB): %s" % (
        big_kb / 1024, small_kb / 1024, "met" if flat else "not met")
    results.append(line)
    print(line, flush=True)


def interactive(big, work):
    """The same listing through the dialogue in a tmux terminal and in batch.
    The target is on the listing itself: the interactive run's CPU time from
    the last key of the dialogue on (read from /proc when the key is sent),
    against the batch run's; each less the same for a one-line program,
    which leaves out start-up, the dialogue's screens and the end."""
    if not shutil.which("tmux"):
        print("-- interactive: skipped, tmux is missing")
        return
    session = "qrvbench%d" % os.getpid()
    # A server of its own: the default one is shared with whatever else
    # runs tmux on the machine, and may go away under the benchmark. Its
    # socket in the work folder: tmux leaves it behind when the server ends.
    tmux = ["tmux", "-S", os.path.join(work, "tmux")]
    cpu = os.path.join(work, "cpu.txt")
    shutil.copy(big, os.path.join(work, "BIG.BAS"))
    one = one_line_program(work)

    def screen():
        return subprocess.run([*tmux, "capture-pane", "-p", "-t", session],
                              capture_output=True, text=True).stdout

    def wait_for(text):
        end = time.monotonic() + 30
        while text not in screen():
            if time.monotonic() > end:
                sys.exit("targets.py: no '%s' on the screen" % text)
            time.sleep(0.01)

    def keys(*k):
        subprocess.run([*tmux, "send-keys", "-t", session, *k], check=True)

    def cpu_so_far(pid):
        """Seconds the process has run (user + system) so far."""
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9

    class Dialogue(Command):
        def __init__(self, name, program):
            super().__init__(name, None)
            self.program = program
            self.after_dialogue = []  # CPU time from the last key on

        def once(self):
            remove(cpu, cpu + ".pid")()
            subprocess.run([*tmux, "new-session", "-d", "-s", session, "-x", "80", "-y", "25",
                            "python3 %s/cputime.py %s %s --drive A=%s --printer /dev/null "
                            "--pause-scale 0; sleep 30" % (BENCH, cpu, QRVLIST, work)],
                           check=True)
            try:
                for wait, typed in (("for Maillist/Donation assistance", ["Enter"]),
                                    ("Change any Options?", ["Enter"]),
                                    ("Enter Address of Drive", ["a", "Enter"]),
                                    ("Enter Source Program Name No. 1", [self.program, "Enter"]),
                                    ("Enter Beginning Line No.", ["Enter"]),
                                    ("Enter Ending Line No.", ["Enter"]),
                                    ("Enter Source Program Name No. 2", [])):
                    wait_for(wait)
                    if typed:
                        keys(*typed)
                pid = int(open(cpu + ".pid").read())
                before = cpu_so_far(pid)
                keys("Enter")
                end = time.monotonic() + 60
                while not os.path.exists(cpu):
                    if time.monotonic() > end:
                        sys.exit("targets.py: the interactive run did not end")
                    time.sleep(0.01)
            finally:
                subprocess.run([*tmux, "kill-session", "-t", session], capture_output=True)
            self.times.append(float(open(cpu).read()))
            self.after_dialogue.append(self.times[-1] - before)

    t = Dialogue("interactive", "BIG")
    t1 = Dialogue("interactive, one line", "ONE")
    b = Command("batch", [QRVLIST, "--list", big, "--printer", "/dev/null"])
    b1 = Command("batch, one line", [QRVLIST, "--list", one, "--printer", "/dev/null"])
    print("-- interactive: the 60,000-line generated program through the dialogue")
    rounds([t, t1, b, b1], 31, warmup=0)
    for c in (t, t1, b, b1):
        print("   " + ms(c))
    median, fastest = ratio(t, b)
    print("   whole runs, interactive/batch: %.2f (fastest runs %.2f)" % (median, fastest))
    ta, t1a = t.after_dialogue, t1.after_dialogue
    print("   interactive from the last key on: %.2f ms (fastest %.2f), one line %.2f ms"
          % (statistics.median(ta) * 1e3, min(ta) * 1e3, statistics.median(t1a) * 1e3))
    alone = statistics.median((x - x1) / (y - y1)
                              for x, x1, y, y1 in zip(ta, t1a, b.times, b1.times))
    fastest = (min(ta) - min(t1a)) / (min(b.times) - min(b1.times))
    target("interactive, the listing's CPU time, times the batch run's", alone, fastest, 1.1,
           True)


def flat_target(text, small_kb, big_kb, small_lines, big_lines, under_kb=None):
    """Peak memory flat in the number of pages: the big run at most 2 MB over
    the small one (and under `under_kb` where given)."""
    flat = big_kb <= small_kb + 2048 and (under_kb is None or big_kb < under_kb)
    line = "TARGET %s: %.1f MB for %s lines (%s lines %.1f MB): %s" % (
        text, big_kb / 1024, big_lines, small_lines, small_kb / 1024, "met" if flat else "not met")
    results.append(line)
    print(line, flush=True)


def xref(big, corpus_big, work):
    """--xref against the same listing without it, and its peak memory."""
    plain = Command("without --xref", [QRVLIST, "--list", big, "--printer", "/dev/null"])
    with_x = Command("with --xref", [QRVLIST, "--list", "--xref", big, "--printer", "/dev/null"])
    print("-- cross-reference: the 60,000-line generated program")
    rounds([plain, with_x], 31)
    print("   " + ms(plain) + ", " + ms(with_x))
    target("cross-reference, --xref times the listing without it", *ratio(with_x, plain), 1.5,
           True)
    peaks = [(name, peak_kib(with_x.argv[:3] + [p, "--printer", "/dev/null"], work))
             for name, p in (("generated", big), ("corpus-built", corpus_big)) if p]
    worst = max(kb for _, kb in peaks)
    line = "TARGET cross-reference, peak memory with --xref under 8 MB: %.1f MB (%s): %s" % (
        worst / 1024, ", ".join("%s %.1f MB" % (n, kb / 1024) for n, kb in peaks),
        "met" if worst < 8192 else "not met")
    results.append(line)
    print(line, flush=True)


def navigable(big, small, work):
    """The listing as UTF-8 text, as a web page and as a PDF with its outline
    and links, against the plain listing to a file and the PDF without them.
    qrvlist draws no PDF without its marks, so that one is the same listing
    as printer bytes through a pipe into qrvprint, which draws the same pages
    with no outline or links (its CPU time counts both processes)."""
    out = {ext: os.path.join(work, "nav." + ext) for ext in ("prn", "txt", "html", "pdf")}
    plain_pdf = os.path.join(work, "plain.pdf")

    def to(ext, name):
        return Command(name, [QRVLIST, "--list", big, "--printer", out[ext]],
                       before=remove(out[ext]))

    plain, text, html = to("prn", "plain listing"), to("txt", "text"), to("html", "HTML")
    pdf_marks = to("pdf", "PDF with outline and links")
    pdf_plain = Command("PDF without them",
                        ["sh", "-c", '"$1" --list "$2" --printer - | "$3" - -o "$4"', "sh",
                         QRVLIST, big, os.path.join(BIN, "qrvprint"), plain_pdf],
                        before=remove(plain_pdf))
    print("-- navigable output: the 60,000-line generated program")
    html_again = to("html", "HTML beside the PDFs")
    rounds([plain, text, html], 11)
    rounds([html_again, pdf_marks, pdf_plain], 5, warmup=0)
    for c in (plain, text, html, html_again, pdf_marks, pdf_plain):
        print("   " + ms(c))
    # What the text printer itself costs: the text's time less the plain
    # listing's, round by round (the rest of the run is the same listing).
    print("   the text printer's own cost: %.2f ms" %
          (statistics.median(t - p for t, p in zip(text.times, plain.times)) * 1e3))
    target("text output, times the plain listing", *ratio(text, plain), 2, True)
    target("HTML, faster than the PDF (the PDF's time over the HTML's)",
           *ratio(pdf_marks, html_again), 1, False)
    target("PDF with outline and links, times the PDF without", *ratio(pdf_marks, pdf_plain),
           1.3, True)
    for ext, name in (("txt", "text"), ("html", "HTML"), ("pdf", "PDF")):
        kb = []
        for program in (small, big):
            remove(out[ext])()
            kb.append(peak_kib([QRVLIST, "--list", program, "--printer", out[ext]], work))
        flat_target("%s, peak memory flat in the number of pages" % name, kb[0], kb[1],
                    "6,000", "60,000")


def main():
    for tool in ("enscript", "ps2pdf", "cc"):
        if not shutil.which(tool):
            sys.exit("targets.py: %s is missing (make bench installs it)" % tool)
    if not os.access(QRVLIST, os.X_OK):
        sys.exit("targets.py: build first (%s is missing)" % QRVLIST)
    random.seed()
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work:
        global PEAK
        floor, PEAK = os.path.join(work, "floor"), os.path.join(work, "peak")
        for exe in (floor, PEAK):
            subprocess.run(["cc", "-O2", "-o", exe, os.path.join(BENCH, os.path.basename(exe) + ".c")],
                           check=True)

        def generated(lines):
            path = os.path.join(work, "GEN%d.BAS" % lines)
            subprocess.run([sys.executable, os.path.join(BENCH, "make_big_program.py"), path,
                            str(lines)], check=True)
            return path

        def corpus_built(lines):
            path = os.path.join(work, "CORP%d.BAS" % lines)
            subprocess.run([sys.executable, os.path.join(BENCH, "make_corpus_program.py"),
                            CORPUS, path, str(lines)], check=True)
            return path

        programs = sorted(os.path.join(CORPUS, "ascii", f)
                          for f in os.listdir(os.path.join(CORPUS, "ascii"))) \
            if os.path.isdir(os.path.join(CORPUS, "ascii")) else []
        gen = {n: generated(n) for n in (1000, 6000, 10000, 60000)}
        start_up(work)
        for n, count in ((1000, 31), (10000, 31), (60000, 31)):
            listing("generated program, %d lines" % n, [gen[n]], work, floor, count,
                    n == 60000)
        if programs:
            corp = {n: corpus_built(n) for n in (1000, 10000, 60000)}
            for n, count in ((1000, 31), (10000, 31), (60000, 31)):
                listing("corpus-built program, %d lines" % n, [corp[n]], work, floor, count,
                        n == 60000)
            listing("26 corpus programs in one run", programs[:26], work, floor, 31, False)
            several = [gen[60000], corp[60000], gen[60000], corp[60000]]
        else:
            line = "TARGET listing, corpus-built program, 60000 lines: skipped, no corpus at %s" \
                % CORPUS
            results.append(line)
            print(line)
            several = [gen[60000]] * 4
        listing("four 60,000-line programs in one run", several, work, floor, 15, False)
        interactive(gen[60000], work)
        pdf(gen[60000], gen[6000], work)
        xref(gen[60000], corp[60000] if programs else None, work)
        navigable(gen[60000], gen[6000], work)
    print("-- summary (%.0f s)" % (time.monotonic() - started))
    for line in results:
        print(line)


if __name__ == "__main__":
    main()
