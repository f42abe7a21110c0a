// The real programs against printers that fail, stall or are shared, and
// against signals and a file-size limit: every failure reported, nothing
// left behind, a stop taking effect at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hh"
#include "signal_ready.hh"
#include "tmux_session.hh"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string BinDir = QRV_BIN_DIR;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A program started in a folder of its own, its standard error in a file.
struct Started {
    pid_t pid = -1;
    fs::path errFile;

    int status = -1;    // the exit status; 128 + signal when killed
    bool killed = false;  // ended by a signal rather than by exit()
    double seconds = 0;   // from wait() being called to the end

    struct Options {
        rlim_t fileLimit = RLIM_INFINITY;
        bool closeStdout = false;
        bool stdinPipe = false;  // standard input a pipe nobody writes to
        bool hangupIgnored = false;  // SIGHUP ignored, as nohup starts it
    };

    Started(const fs::path& dir, const std::vector<std::string>& argv, Options o) {
        errFile = dir / ("stderr." + std::to_string(++count));
        int in[2] = {-1, -1};
        if (o.stdinPipe && pipe(in) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(120);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            int null = open("/dev/null", O_RDWR);
            dup2(o.stdinPipe ? in[0] : null, 0);
            if (o.closeStdout)
                close(1);
            else
                dup2(null, 1);
            if (o.hangupIgnored)
                signal(SIGHUP, SIG_IGN);
            rlimit r{o.fileLimit, o.fileLimit};
            setrlimit(RLIMIT_FSIZE, &r);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(121);
        }
        if (o.stdinPipe) {
            close(in[0]);
            stdinWrite = in[1];
        }
    }
    ~Started() {
        if (stdinWrite >= 0)
            close(stdinWrite);
    }
    int stdinWrite = -1;

    // Waits for the end, at most `limit` seconds (then kills it).
    void wait(double limit = 30) {
        auto start = Clock::now();
        int ws = 0;
        for (;;) {
            if (waitpid(pid, &ws, WNOHANG) == pid)
                break;
            if (SecondsSince(start) > limit) {
                kill(pid, SIGKILL);
                waitpid(pid, &ws, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        seconds = SecondsSince(start);
        killed = WIFSIGNALED(ws);
        status = killed ? 128 + WTERMSIG(ws) : WEXITSTATUS(ws);
    }

    std::string err() const { return ReadFile(errFile); }

    static inline int count = 0;
};

int RunProgram(const fs::path& dir, const std::vector<std::string>& argv, std::string& err,
        Started::Options o = {}) {
    Started p(dir, argv, o);
    p.wait();
    err = p.err();
    return p.killed ? -p.status : p.status;
}

std::vector<std::string> Listing(const std::string& printer, const std::string& program) {
    return {BinDir + "/qrvlist", "--list", "--printer", printer, program};
}

// A program long enough to fill a pipe and the printer's buffer many times.
std::string WriteBigProgram(const fs::path& dir, int lines = 8000) {
    std::ofstream out(dir / "BIG.BAS", std::ios::binary);
    for (int n = 1; n <= lines; ++n)
        out << n << " PRINT \"LINE " << n << " OF A LONG PROGRAM\" : X = X + 1\r\n";
    return (dir / "BIG.BAS").string();
}

std::vector<std::string> Hidden(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.')
            names.push_back(e.path().filename().string());
    return names;
}

// Processes of process group `group` that are still alive (not zombies).
int LivingInGroup(pid_t group) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = ReadFile(e.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
            pgrp == group && state != 'Z')
            ++n;
    }
    return n;
}

uintmax_t FileSize(const fs::path& file) {
    std::error_code ec;
    uintmax_t n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

bool WaitFor(const std::function<bool()>& ready, double limit = 10) {
    auto start = Clock::now();
    while (!ready()) {
        if (SecondsSince(start) > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Another program printing to a printer file: it holds the file's lock until
// its job is done.
struct OtherJob {
    int fd;
    explicit OtherJob(const fs::path& file)
        : fd(open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    void finish() {
        EXPECT_EQ(write(fd, "first job\f", 10), 10);
        close(fd);
    }
    // The listing of LOAN.BAS came after the job, whole.
    static void expectAfterIt(const std::string& printed) {
        EXPECT_EQ(printed.substr(0, 12), "first job\f* ") << printed.substr(0, 40);
        EXPECT_NE(printed.find("Program: LOAN.BAS"), std::string::npos);
        EXPECT_EQ(printed.back(), '\f');
    }
};

std::string WithoutClock(const std::string& bytes) {
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|[0-9][0-9]/[0-9][0-9]/[0-9][0-9]");
    return std::regex_replace(bytes, clock, "<clock>");
}

// SIGTERM once the program catches it and sleeps in its wait: it ends at
// once, as a stop.
void StopWhileItWaits(Started& p) {
    ASSERT_TRUE(WaitUntilCatching(p.pid, SIGTERM, true));
    kill(p.pid, SIGTERM);
    p.wait(5);
    EXPECT_FALSE(p.killed);
    EXPECT_EQ(p.status, 128 + SIGTERM) << p.err();
    EXPECT_LT(p.seconds, 1.2);
}

}  // namespace

TEST(PrinterFailures, TheLastBlockOfABatchListingIsReportedWhenItCannotGoOut) {
    TempFolder dir("qrv-fail");
    fs::copy_file(BinDir + "/data/LOAN.BAS", dir.path / "LOAN.BAS");
    struct Case {
        const char* what;
        std::string printer;
        Started::Options options;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a command that fails", "|false", {}, 2, "fault"},
        {"a command that is not there", "|nosuchcmd", {}, 2, "status 127"},
        {"a command that reads it all and fails", "|cat >/dev/null; exit 3", {}, 2, "status 3"},
        {"standard output closed", "-", {RLIM_INFINITY, true}, 2, "standard output"},
        {"a full disk", "out.prn", {1024}, 2, "out of paper"},
        {"a PDF that cannot be written out", "out.pdf", {4096}, 2, "out of paper"},
        {"a command that takes it", "|cat > piped.prn", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(RunProgram(dir.path, Listing(c.printer, "LOAN.BAS"), err, c.options), c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(Hidden(dir.path), std::vector<std::string>{});
    }
    EXPECT_EQ(fs::file_size(dir.path / "out.prn"), 1024u);
    EXPECT_FALSE(fs::exists(dir.path / "out.pdf"));
    std::string piped = ReadFile(dir.path / "piped.prn");
    EXPECT_NE(piped.find("Program: LOAN.BAS"), std::string::npos);
    EXPECT_EQ(piped.back(), '\f');
}

TEST(PrinterFailures, AFileSizeLimitIsAFullDiskForTheConverterToo) {
    TempFolder dir("qrv-fail");
    std::ofstream(dir.path / "LPT1.PRN") << std::string(20000, 'x');
    std::string err;
    EXPECT_EQ(RunProgram(dir.path, {BinDir + "/qrvprint", "LPT1.PRN", "-o", "out.pdf"}, err, {4096}), 1)
        << err;
    EXPECT_NE(err.find("disk is full"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir.path / "out.pdf"));
    EXPECT_EQ(Hidden(dir.path), std::vector<std::string>{});
}

// A printer command that takes nothing: a stop signal ends the run at once,
// as a stop, and the command with all it started.
TEST(PrinterFailures, AStopSignalEndsABatchRunAtOnceWhateverThePrinterDoes) {
    TempFolder dir("qrv-stop");
    fs::copy_file(BinDir + "/data/LOAN.BAS", dir.path / "LOAN.BAS");
    WriteBigProgram(dir.path);
    struct Case { const char* what; const char* program; int signal; };
    const Case cases[] = {
        {"stuck in the middle, SIGTERM", "BIG.BAS", SIGTERM},
        {"stuck in the middle, SIGINT", "BIG.BAS", SIGINT},
        {"stuck on the last block, SIGTERM", "LOAN.BAS", SIGTERM},
        {"stuck on the last block, SIGHUP", "LOAN.BAS", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.path / "group");
        Started p(dir.path, Listing("|echo $$ > group; sleep 20", c.program), {});
        ASSERT_TRUE(WaitFor([&] { return FileSize(dir.path / "group") > 0; }, 5));
        pid_t group = std::stoi(ReadFile(dir.path / "group"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(p.pid, c.signal);
        p.wait();
        EXPECT_FALSE(p.killed);
        EXPECT_EQ(p.status, 128 + c.signal) << p.err();
        EXPECT_LT(p.seconds, 1.2);
        EXPECT_NE(p.err().find("stopped"), std::string::npos) << p.err();
        EXPECT_TRUE(WaitFor([&] { return LivingInGroup(group) == 0; }, 2));
    }
}

// A program from a pipe or a FIFO that gives no bytes: a stop signal ends
// the wait for them at once, as a stop.
TEST(PrinterFailures, AStopSignalEndsAWaitForAProgramFromAPipe) {
    TempFolder dir("qrv-stop-pipe");
    ASSERT_EQ(mkfifo((dir.path / "FIFO.BAS").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path / "HELD.BAS").c_str(), 0600), 0);
    // A writer that never writes: the program's open succeeds, its read waits.
    int held = open((dir.path / "HELD.BAS").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct Case { const char* what; const char* program; bool stdinPipe; };
    const Case cases[] = {
        {"standard input", "-", true},
        {"a FIFO nobody opens", "FIFO.BAS", false},
        {"a FIFO open for writing", "HELD.BAS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started p(dir.path, Listing("out.prn", c.program), {.stdinPipe = c.stdinPipe});
        ASSERT_NO_FATAL_FAILURE(StopWhileItWaits(p));
        EXPECT_NE(p.err().find("stopped"), std::string::npos) << p.err();
        EXPECT_EQ(p.err().find("BASIC"), std::string::npos) << p.err();
    }
    close(held);
}

// A page target that is a FIFO with no reader yet: a stop signal ends the
// wait for one at once, as a stop, not as a failure to open it.
TEST(PrinterFailures, AStopSignalEndsABatchWaitForAPageFifosReader) {
    TempFolder dir("qrv-stop-page-fifo");
    fs::copy_file(BinDir + "/data/LOAN.BAS", dir.path / "LOAN.BAS");
    ASSERT_EQ(mkfifo((dir.path / "out.pdf").c_str(), 0600), 0);
    Started p(dir.path, Listing("out.pdf", "LOAN.BAS"), {});
    ASSERT_NO_FATAL_FAILURE(StopWhileItWaits(p));
    EXPECT_EQ(p.err(), "qrvlist: stopped: nothing was printed\n");
}

// Started by nohup (SIGHUP ignored), a batch run goes on when the terminal
// closes.
TEST(PrinterFailures, ABatchRunStartedWithSigHupIgnoredGoesOn) {
    TempFolder dir("qrv-nohup");
    fs::copy_file(BinDir + "/data/LOAN.BAS", dir.path / "LOAN.BAS");
    Started p(dir.path, Listing("|sleep 1; cat >out.prn", "LOAN.BAS"), {.hangupIgnored = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGHUP);
    p.wait();
    EXPECT_EQ(p.status, 0) << p.err();
    EXPECT_NE(ReadFile(dir.path / "out.prn").find("LOAN.BAS"), std::string::npos);
}

TEST(PrinterFailures, QrvprintStartedWithSigHupIgnoredGoesOn) {
    TempFolder dir("qrv-nohup-print");
    ASSERT_EQ(mkfifo((dir.path / "in.prn").c_str(), 0600), 0);
    // It waits for a writer of its input meanwhile.
    Started p(dir.path, {BinDir + "/qrvprint", "in.prn", "-o", "out.pdf"}, {.hangupIgnored = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(p.pid, SIGHUP);
    {
        std::ofstream in(dir.path / "in.prn", std::ios::binary);
        in << "A LINE OF TEXT\r\n\f";
    }
    p.wait();
    EXPECT_EQ(p.status, 0) << p.err();
    EXPECT_GT(FileSize(dir.path / "out.pdf"), 0u);
}

TEST(PrinterFailures, SigHupInABatchRunKeepsWhatWasPrinted) {
    TempFolder dir("qrv-hup");
    WriteBigProgram(dir.path, 60000);
    Started p(dir.path, Listing("out.pdf", "BIG.BAS"), {});
    // Well into the listing: pages are out in the hidden file.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& name : Hidden(dir.path))
            if (FileSize(dir.path / name) > 100000)
                return true;
        return false;
    }));
    kill(p.pid, SIGHUP);
    p.wait();
    EXPECT_FALSE(p.killed);
    EXPECT_EQ(p.status, 129) << p.err();
    EXPECT_NE(p.err().find("stopped"), std::string::npos) << p.err();
    EXPECT_GT(FileSize(dir.path / "out.pdf"), 100000u);
    EXPECT_EQ(Hidden(dir.path), std::vector<std::string>{});
}

// Two listings into one printer file take turns, as jobs of a spooler do.
TEST(PrinterFailures, TwoRunsIntoOnePrinterFileDoNotMix) {
    TempFolder dir("qrv-lock");
    WriteBigProgram(dir.path, 20000);
    std::string alone;
    {
        std::string err;
        ASSERT_EQ(RunProgram(dir.path, Listing("alone.prn", "BIG.BAS"), err), 0) << err;
        alone = WithoutClock(ReadFile(dir.path / "alone.prn"));
    }
    Started a(dir.path, Listing("shared.prn", "BIG.BAS"), {});
    Started b(dir.path, Listing("shared.prn", "BIG.BAS"), {});
    a.wait();
    b.wait();
    EXPECT_EQ(a.status, 0) << a.err();
    EXPECT_EQ(b.status, 0) << b.err();
    EXPECT_TRUE(WithoutClock(ReadFile(dir.path / "shared.prn")) == alone + alone)
        << "the two listings are mixed";
}

TEST(PrinterFailures, ARunWaitsForAnotherProgramPrintingToTheFileAndSaysSo) {
    TempFolder dir("qrv-lock");
    fs::copy_file(BinDir + "/data/LOAN.BAS", dir.path / "LOAN.BAS");
    const fs::path file = dir.path / "shared.prn";
    OtherJob other(file);
    Started p(dir.path, Listing(file.string(), "LOAN.BAS"), {});
    ASSERT_TRUE(WaitFor([&] { return p.err().find("waiting for") != std::string::npos; }, 5));
    EXPECT_EQ(fs::file_size(file), 0u);
    other.finish();
    p.wait();
    EXPECT_EQ(p.status, 0) << p.err();
    OtherJob::expectAfterIt(ReadFile(file));
}

// Writes `bytes` into a FIFO once a reader opens it. It gives up after 30 s
// without one, so that a failed test neither waits for it for good nor
// ends with the thread still running.
struct FifoWriter {
    std::thread thread;
    FifoWriter(const fs::path& fifo, const std::string& bytes)
        : thread([fifo, bytes] {
              auto start = Clock::now();
              int fd;
              while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                     errno == ENXIO && SecondsSince(start) < 30)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (fd < 0)
                  return;
              fcntl(fd, F_SETFL, 0);
              EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
              close(fd);
          }) {}
    void join() {
        if (thread.joinable())
            thread.join();
    }
    ~FifoWriter() { join(); }
};

// The dialogue: the same reports, stops and waits on the terminal.
struct Dialogue {
    TempFolder dir{"qrv-dialogue"};
    std::unique_ptr<TmuxSession> s;

    void start(const std::string& printer, const std::string& more = "") {
        s = std::make_unique<TmuxSession>("exec " + ShellWord(BinDir + "/qrvlist") + " --drive A=" +
                                              ShellWord(dir.path) + " --printer " + ShellWord(printer) +
                                              more,
                                          80, 25, dir.path.string());
    }
    // From the intro to the listing of `program` on drive A.
    void list(const std::string& program) {
        ASSERT_TRUE(s->waitFor("for Maillist/Donation assistance [.]")) << s->screen();
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Change any Options?")) << s->screen();
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Enter Address of Drive containing Programs")) << s->screen();
        s->sendText("a");
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Enter Source Program Name No. 1")) << s->screen();
        s->sendText(program);
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Enter Beginning Line No.")) << s->screen();
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Enter Ending Line No.")) << s->screen();
        s->sendKeys({"Enter"});
        ASSERT_TRUE(s->waitFor("Enter Source Program Name No. 2")) << s->screen();
        s->sendKeys({"Enter"});
    }
    // SIGTERM while it waits: it ends at once, as a stop, without the error report.
    void stopsAtOnce() {
        ASSERT_FALSE(s->exited()) << s->screen();
        auto sent = Clock::now();
        kill(s->pid(), SIGTERM);
        ASSERT_TRUE(s->waitForExit(std::chrono::milliseconds(5000))) << s->screen();
        EXPECT_LT(SecondsSince(sent), 1.2);
        EXPECT_EQ(s->exitStatus(), 128 + SIGTERM);
        EXPECT_EQ(s->screen().find("ERR="), std::string::npos) << s->screen();
    }
};

TEST(PrinterFailures, TheDialogueReportsAPrinterCommandThatFailsAtTheEnd) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    fs::copy_file(BinDir + "/data/LOAN.BAS", d.dir.path / "LOAN.BAS");
    std::string options = ReadFile(BinDir + "/data/QRVOPT");
    std::ofstream(d.dir.path / "QRVOPT", std::ios::binary) << options;
    d.start("|cat >/dev/null; exit 3", " --pause-scale 0");
    ASSERT_NO_FATAL_FAILURE(d.list("loan"));
    ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(15000))) << d.s->screen();
    EXPECT_EQ(d.s->exitStatus(), 2);
    std::string screen = d.s->screen();
    EXPECT_NE(screen.find("ERR=  25"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("End Program"), std::string::npos) << screen;
}

// A page target that is a FIFO nobody reads is a printer that does not
// answer: the dialogue waits the printer's time-out for a reader, then
// says why it cannot start, rather than hanging before its first screen.
TEST(PrinterFailures, TheDialogueDoesNotStartOnAPageFifoNobodyReads) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    ASSERT_EQ(mkfifo((d.dir.path / "fifo.pdf").c_str(), 0600), 0);
    d.start("fifo.pdf");
    ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(8000))) << d.s->screen();
    EXPECT_EQ(d.s->exitStatus(), 2);
    EXPECT_NE(d.s->screen().find("qrvlist: cannot write the printer output fifo.pdf: nothing is "
                                 "reading from it"),
              std::string::npos)
        << d.s->screen();
}

// A stop signal while the dialogue waits for the page FIFO's reader ends it
// at once, as a stop, with nothing left behind.
TEST(PrinterFailures, AStopSignalEndsTheWaitForAPageFifosReader) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    ASSERT_EQ(mkfifo((d.dir.path / "fifo.pdf").c_str(), 0600), 0);
    d.start("fifo.pdf");
    ASSERT_TRUE(WaitUntilCatching(d.s->pid(), SIGTERM, true)) << d.s->screen();
    ASSERT_NO_FATAL_FAILURE(d.stopsAtOnce());
    EXPECT_EQ(d.s->screen().find("cannot write"), std::string::npos) << d.s->screen();
}

// The printer's own file named as a program: its reading would take in the
// listing appended to it, without end. LPT1: holds it: file already open.
TEST(PrinterFailures, TheDialogueDoesNotListThePrinterFileIntoItself) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    std::string program;
    for (int n = 1; n <= 3000; ++n)
        program += std::to_string(n * 10) + " PRINT " + std::to_string(n) + "\r\n";
    std::ofstream(d.dir.path / "LPT1.PRN", std::ios::binary) << program;
    std::ofstream(d.dir.path / "QRVOPT", std::ios::binary) << ReadFile(BinDir + "/data/QRVOPT");
    d.start("LPT1.PRN", " --pause-scale 0");
    ASSERT_NO_FATAL_FAILURE(d.list("lpt1.prn"));
    ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(8000))) << d.s->screen();
    EXPECT_EQ(d.s->exitStatus(), 2);
    EXPECT_NE(d.s->screen().find("ERR=  55"), std::string::npos) << d.s->screen();
    EXPECT_NE(d.s->screen().find("file already open - A:LPT1.PRN"), std::string::npos)
        << d.s->screen();
    EXPECT_EQ(ReadFile(d.dir.path / "LPT1.PRN"), program);
}

TEST(PrinterFailures, AStopSignalEndsTheDialogueAtOnceWhileThePrinterIsStuck) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    WriteBigProgram(d.dir.path);
    std::ofstream(d.dir.path / "QRVOPT", std::ios::binary) << ReadFile(BinDir + "/data/QRVOPT");
    d.start("|echo $$ > group; sleep 20", " --pause-scale 0");
    ASSERT_NO_FATAL_FAILURE(d.list("big"));
    // The listing fills the pipe at once, and the printer is stuck from then on.
    ASSERT_TRUE(WaitFor([&] { return FileSize(d.dir.path / "group") > 0; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_NO_FATAL_FAILURE(d.stopsAtOnce());
    pid_t group = std::stoi(ReadFile(d.dir.path / "group"));
    EXPECT_TRUE(WaitFor([&] { return LivingInGroup(group) == 0; }, 2));
}

TEST(PrinterFailures, AStopSignalEndsTheDialogueAtOnceWhileAProgramGivesNoBytes) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    ASSERT_EQ(mkfifo((d.dir.path / "FIFO.BAS").c_str(), 0600), 0);
    std::ofstream(d.dir.path / "QRVOPT", std::ios::binary) << ReadFile(BinDir + "/data/QRVOPT");
    d.start("out.prn", " --pause-scale 0");
    ASSERT_NO_FATAL_FAILURE(d.list("fifo"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(d.stopsAtOnce());
}

// QRVOPT a FIFO: the options come from a writer, and the save waits for a
// reader that never comes.
TEST(PrinterFailures, AStopSignalEndsAnOptionsSaveThatWaits) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    const fs::path options = d.dir.path / "QRVOPT";
    ASSERT_EQ(mkfifo(options.c_str(), 0600), 0);
    FifoWriter writer(options, ReadFile(BinDir + "/data/QRVOPT"));
    d.start("out.prn", " --pause-scale 0");
    ASSERT_TRUE(d.s->waitFor("for Maillist/Donation assistance [.]")) << d.s->screen();
    d.s->sendKeys({"Enter"});
    ASSERT_TRUE(d.s->waitFor("Change any Options?")) << d.s->screen();
    writer.join();
    d.s->sendKeys({"y", "Enter"});
    ASSERT_TRUE(d.s->waitFor("Enter Number of Lister Option to Change")) << d.s->screen();
    d.s->sendKeys({"4", "Enter"});
    ASSERT_TRUE(d.s->waitUntil([&](const std::string&) {
        return d.s->row(12).find(" ON") != std::string::npos;
    })) << d.s->screen();
    d.s->sendKeys({"Enter"});
    ASSERT_TRUE(d.s->waitFor("Save these options?")) << d.s->screen();
    d.s->sendKeys({"y", "Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(d.stopsAtOnce());
}

TEST(PrinterFailures, AStopSignalEndsAPauseAtOnce) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    d.start("out.prn", " --pause-scale 30");
    ASSERT_TRUE(d.s->waitFor("for Maillist/Donation assistance [.]")) << d.s->screen();
    d.s->sendKeys({"End"});
    ASSERT_TRUE(d.s->waitFor("Press END key again")) << d.s->screen();
    d.s->sendKeys({"End"});
    // The end box stays for two pause units, 30 seconds at this scale.
    ASSERT_TRUE(d.s->waitFor("End Program")) << d.s->screen();
    auto sent = Clock::now();
    kill(d.s->pid(), SIGTERM);
    ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(5000))) << d.s->screen();
    EXPECT_LT(SecondsSince(sent), 1.0);
    EXPECT_EQ(d.s->exitStatus(), 128 + SIGTERM);
}

TEST(PrinterFailures, TheDialogueWaitsForAnotherProgramPrintingToTheFile) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Dialogue d;
    fs::copy_file(BinDir + "/data/LOAN.BAS", d.dir.path / "LOAN.BAS");
    std::ofstream(d.dir.path / "QRVOPT", std::ios::binary) << ReadFile(BinDir + "/data/QRVOPT");
    const fs::path file = d.dir.path / "shared.prn";
    OtherJob other(file);
    d.start(file.string(), " --pause-scale 0");
    ASSERT_NO_FATAL_FAILURE(d.list("loan"));
    ASSERT_TRUE(d.s->waitFor("Waiting: another program is printing to shared.prn")) << d.s->screen();
    EXPECT_NE(d.s->row(24).find("Waiting: another program"), std::string::npos)
        << d.s->screen();
    EXPECT_FALSE(d.s->exited());
    other.finish();
    ASSERT_TRUE(d.s->waitFor("End Program", std::chrono::milliseconds(10000))) << d.s->screen();
    ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(10000))) << d.s->screen();
    EXPECT_EQ(d.s->exitStatus(), 0);
    OtherJob::expectAfterIt(ReadFile(file));
}

// Ctrl-C while the dialogue waits for the file stops it as at a prompt,
// though its keys are not read while it waits: another program may hold
// the file for good (a job stopped with Ctrl-Z). The screen is kept up
// meanwhile. Also when the first byte waiting is the condensed sequence.
TEST(PrinterFailures, CtrlCStopsTheDialogueWhileItWaitsForTheFile) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    for (const char* condensed : {"OFF", "ON"}) {
        SCOPED_TRACE(condensed);
        Dialogue d;
        fs::copy_file(BinDir + "/data/LOAN.BAS", d.dir.path / "LOAN.BAS");
        std::ofstream(d.dir.path / "QRVOPT", std::ios::binary)
            << ".BAS,1,65529," << condensed << ",80,132,3,2,027015\r\n";
        const fs::path file = d.dir.path / "shared.prn";
        OtherJob other(file);
        d.start(file.string(), " --pause-scale 0");
        ASSERT_NO_FATAL_FAILURE(d.list("loan"));
        ASSERT_TRUE(d.s->waitFor("Waiting: another program is printing to shared.prn"))
            << d.s->screen();
        // The screen is kept up meanwhile.
        d.s->resize(70, 20);
        ASSERT_TRUE(d.s->waitFor("at least 80 columns")) << d.s->screen();
        d.s->resize(80, 25);
        ASSERT_TRUE(d.s->waitFor("Waiting: another program")) << d.s->screen();
        d.s->sendKeys({"C-c"});
        ASSERT_TRUE(d.s->waitForExit(std::chrono::milliseconds(3000))) << d.s->screen();
        EXPECT_EQ(d.s->exitStatus(), 1);
        std::string screen = d.s->screen() + "\n";
        EXPECT_NE(screen.find("\nSTOP\n"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Waiting:"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("ERR="), std::string::npos) << screen;
        other.finish();
        EXPECT_EQ(ReadFile(file), "first job\f");
    }
}

// Under a file-size limit the programs on the terminal see a full disk: the
// failure is handled as such, nothing hidden is left, the terminal is
// given back in order.
struct LimitedSession {
    TempFolder dir{"qrv-limit"};
    std::unique_ptr<TmuxSession> s;

    void start(const std::string& program) {
        s = std::make_unique<TmuxSession>(
            "sh -c " +
                ShellWord("ulimit -f 0; exec " + ShellWord(BinDir + "/" + program) + " --drive A=" +
                          ShellWord(dir.path) + " --printer out.prn --pause-scale 0") +
                "; echo \"shell again, status $?\"; "
                "stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon -e -echo -e echo",
            80, 25, dir.path.string());
    }
    void expectEnd(int status) {
        ASSERT_TRUE(s->waitFor("shell again, status " + std::to_string(status))) << s->screen();
        ASSERT_TRUE(s->waitForExit()) << s->screen();
        std::string screen = s->screen();
        EXPECT_NE(screen.find("\nicanon"), std::string::npos) << screen;
        EXPECT_NE(screen.find("\necho"), std::string::npos) << screen;
        EXPECT_EQ(Hidden(dir.path), std::vector<std::string>{});
    }
};

TEST(PrinterFailures, AFileSizeLimitIsAFailedOptionsSaveInTheDialogue) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    LimitedSession l;
    const std::string options = ReadFile(BinDir + "/data/QRVOPT");
    std::ofstream(l.dir.path / "QRVOPT", std::ios::binary) << options;
    l.start("qrvlist");
    TmuxSession& s = *l.s;
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    s.sendText("y");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Number of Lister Option to Change")) << s.screen();
    s.sendText("4");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Number of Lister Option to Change ...")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Save these options?")) << s.screen();
    s.sendText("y");
    s.sendKeys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(l.expectEnd(2));
    EXPECT_NE(s.screen().find("ERR="), std::string::npos) << s.screen();
    EXPECT_EQ(ReadFile(l.dir.path / "QRVOPT"), options);
}

TEST(PrinterFailures, AFileSizeLimitIsAPrinterOutOfPaperForTheLetter) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    LimitedSession l;
    l.start("QRVMAIL");
    TmuxSession& s = *l.s;
    ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
    s.sendKeys({"Enter"});
    for (const char* field : {"Name Line [", "Address Line 1 [", "Address Line 2 [", "Address Line 3 ["}) {
        ASSERT_TRUE(s.waitFor(field)) << s.screen();
        s.sendText("x");
        s.sendKeys({"Enter"});
    }
    ASSERT_TRUE(s.waitFor("Ready to Print Letter? Y or N [.]")) << s.screen();
    s.sendText("y");
    s.sendKeys({"Enter"});
    // The letter's rule for a printer failure: the program ends quietly.
    ASSERT_NO_FATAL_FAILURE(l.expectEnd(1));
    EXPECT_NE(s.screen().find("Printing Letter"), std::string::npos) << s.screen();
}
