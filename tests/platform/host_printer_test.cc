#include "platform/host_printer.hh"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "host_temp_dir.hh"
#include "platform/dos_error.hh"
#include "platform/stop_request.hh"

namespace {

// Sends `text`; the status of the first refused byte, or 0.
int Send(Printer& p, std::string_view text) {
    for (char c : text)
        if (int s = p.send(static_cast<uint8_t>(c)))
            return s;
    return 0;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Sends lines until one byte is refused; its status, or 0 after `limit` bytes.
int SendUntilRefused(Printer& p, size_t limit = 4 << 20) {
    for (size_t i = 0; i < limit; ++i)
        if (int s = p.send(i % 80 == 79 ? '\n' : 'x'))
            return s;
    return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A disk that is full for this process: no file may grow while it lasts.
struct FullDisk {
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        oldSignal = signal(SIGXFSZ, SIG_IGN);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldSignal);
    }
    rlimit old{};
    sighandler_t oldSignal;
};

std::string OpenError(const std::string& target) {
    try {
        OpenHostPrinter(target, "letter");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PrinterStatusFromErrno, FullDiskIsOutOfPaperAndTheRestDeviceFaults) {
    struct Case { int err; int status; } cases[] = {
        {ENOSPC, 27}, {EDQUOT, 27}, {EPIPE, 25}, {EIO, 25}, {EBADF, 25},
    };
    for (auto c : cases)
        EXPECT_EQ(PrinterStatusFromErrno(c.err), c.status) << "errno " << c.err;
}

TEST(HostPrinter, AFileTargetIsAppendedTo) {
    TempDir tmp;
    std::string file = tmp.write("LPT1.PRN", "earlier\r\n");
    for (const char* text : {"first\r\n\f", "second"}) {
        auto p = OpenHostPrinter(file, "letter");
        EXPECT_EQ(Send(*p, text), 0);
        p->close();
    }
    EXPECT_EQ(ReadWhole(file), "earlier\r\nfirst\r\n\fsecond");
}

TEST(HostPrinter, EverythingAcceptedIsOnTheTargetWhenThePrinterGoes) {
    TempDir tmp;
    std::string big(100000, 'y');
    {
        auto p = OpenHostPrinter(tmp / "out.prn", "letter");
        size_t accepted = 0;
        EXPECT_EQ(p->sendBlock(Bytes(big), big.size(), accepted), 0);
        EXPECT_EQ(accepted, big.size());
        EXPECT_EQ(Send(*p, "tail"), 0);
    }
    EXPECT_EQ(ReadWhole(tmp / "out.prn"), big + "tail");
}

TEST(HostPrinter, TheFileAppearsWithTheFirstBytePrinted) {
    TempDir tmp;
    OpenHostPrinter(tmp / "LPT1.PRN", "letter")->close();
    EXPECT_FALSE(std::filesystem::exists(tmp / "LPT1.PRN"));
    auto p = OpenHostPrinter(tmp / "LPT1.PRN", "letter");
    EXPECT_EQ(Send(*p, "x"), 0);
    p->close();
    EXPECT_EQ(ReadWhole(tmp / "LPT1.PRN"), "x");
}

TEST(HostPrinter, TargetsThatCannotBeOpenedSayWhy) {
    TempDir tmp;
    EXPECT_NE(OpenError(tmp / "nosuch/LPT1.PRN").find("folder does not exist"), std::string::npos);
    EXPECT_NE(OpenError(tmp.path()).find("is a folder"), std::string::npos);
    EXPECT_NE(OpenError(tmp / "nosuch/LPT1.PRN").find(tmp / "nosuch/LPT1.PRN"), std::string::npos);
    // A link to a file still to be made: the file's folder is the one that counts.
    ASSERT_EQ(symlink("nosuch/LPT1.PRN", (tmp / "LOST.PRN").c_str()), 0);
    EXPECT_NE(OpenError(tmp / "LOST.PRN").find("folder does not exist"), std::string::npos);
    ASSERT_EQ(mkdir((tmp / "there").c_str(), 0755), 0);
    ASSERT_EQ(symlink("there/LPT1.PRN", (tmp / "NEW.PRN").c_str()), 0);
    EXPECT_EQ(OpenError(tmp / "NEW.PRN"), "");
    if (geteuid() != 0) {
        chmod(tmp.path().c_str(), 0555);
        EXPECT_NE(OpenError(tmp / "LPT1.PRN").find("no permission"), std::string::npos);
    }
}

TEST(HostPrinter, AFullDiskIsOutOfPaperAtTheByteThatFindsTheBufferFull) {
    TempDir tmp;
    FullDisk full;
    auto p = OpenHostPrinter(tmp / "LPT1.PRN", "letter");
    std::string block(64 * 1024 + 10, 'x');
    size_t accepted = 0;
    EXPECT_EQ(p->sendBlock(Bytes(block), block.size(), accepted), 27);
    EXPECT_EQ(accepted, 64u * 1024);
    // The bytes stay queued; the next byte tries again.
    EXPECT_EQ(p->send('b'), 27);
    EXPECT_THROW(p->close(), std::runtime_error);
}

TEST(HostPrinter, AFailureInFlushIsTheStatusOfTheNextByte) {
    TempDir tmp;
    FullDisk full;
    auto p = OpenHostPrinter(tmp / "LPT1.PRN", "letter");
    EXPECT_EQ(Send(*p, "ab\n"), 0);
    p->flush();
    EXPECT_EQ(p->send('c'), 27);
    EXPECT_EQ(Send(*p, "d\n"), 0);
    p->flush();
    EXPECT_EQ(p->send('e'), 27);
    EXPECT_THROW(p->close(), std::runtime_error);
}

TEST(HostPrinter, APipeTakesTheBytesToTheCommand) {
    TempDir tmp;
    auto p = OpenHostPrinter("|cat > '" + (tmp / "piped") + "'", "letter");
    std::string text = std::string(20000, 'z') + "\r\nend";
    EXPECT_EQ(Send(*p, text), 0);
    p->close();
    EXPECT_EQ(ReadWhole(tmp / "piped"), text);
}

// As a print spooler's job: a run that prints nothing starts no command,
// and so no empty job that lp refuses with a non-zero status.
TEST(HostPrinter, ACommandStartsWithTheFirstBytePrinted) {
    TempDir tmp;
    const std::string command = "|echo started >> '" + (tmp / "runs") + "'; cat >/dev/null; exit 1";
    OpenHostPrinter(command, "letter")->close();
    EXPECT_FALSE(std::filesystem::exists(tmp / "runs"));
    auto p = OpenHostPrinter(command, "letter");
    EXPECT_EQ(Send(*p, "x"), 0);
    EXPECT_THROW(p->close(), DosError);
    EXPECT_EQ(ReadWhole(tmp / "runs"), "started\n");
}

// Writes are tried before any wait: a reader that starts late, behind a
// full pipe, still gets every byte in order, and the printer waits for it
// rather than trying again and again.
TEST(HostPrinter, AReaderBehindAFullPipeGetsEveryByte) {
    TempDir tmp;
    auto p = OpenHostPrinter("|sleep 0.5; cat > '" + (tmp / "piped") + "'", "letter", 5);
    std::string text;
    for (int i = 0; text.size() < (400 << 10); ++i)
        text += std::to_string(i) + "\r\n";
    std::clock_t cpu = std::clock();
    EXPECT_EQ(Send(*p, text), 0);
    p->close();
    EXPECT_LT(double(std::clock() - cpu) / CLOCKS_PER_SEC, 0.25);
    EXPECT_EQ(ReadWhole(tmp / "piped"), text);
}

TEST(HostPrinter, APipeWhoseReaderIsGoneIsADeviceFault) {
    auto p = OpenHostPrinter("|exit 0", "letter");
    EXPECT_EQ(SendUntilRefused(*p), 25);
    EXPECT_THROW(p->close(), std::runtime_error);
}

// Once a time-out has been reported, closing does not wait for the
// target again: the time-out is the one time, not one per step.
TEST(HostPrinter, APipeNobodyReadsTimesOut) {
    auto p = OpenHostPrinter("|exec sleep 20", "letter", 0.5);
    EXPECT_EQ(SendUntilRefused(*p), 24);
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(p->close(), DosError);
    EXPECT_LT(SecondsSince(start), 0.3);
}

TEST(HostPrinter, AFailingCommandIsReportedAtClose) {
    auto p = OpenHostPrinter("|cat >/dev/null; exit 3", "letter");
    EXPECT_EQ(Send(*p, "text\r\n"), 0);
    try {
        p->close();
        FAIL() << "no complaint";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("status 3"), std::string::npos) << e.what();
    }
}

// Whether process `pid` still runs (a zombie does not).
bool Running(pid_t pid) {
    std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A command that does not read what it was given is a time-out when the
// printer is closed, once, and it is ended with everything it started.
TEST(HostPrinter, ACommandThatReadsNothingTimesOutAtCloseAndIsEnded) {
    TempDir tmp;
    auto p = OpenHostPrinter("|sleep 20 & echo $! > '" + (tmp / "pid") + "'; wait", "letter",
                             0.4);
    EXPECT_EQ(Send(*p, "a few bytes\r\n"), 0);
    auto start = std::chrono::steady_clock::now();
    try {
        p->close();
        FAIL() << "no complaint";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), 24);
        EXPECT_NE(std::string(e.what()).find("13 bytes were not printed"), std::string::npos)
            << e.what();
    }
    EXPECT_LT(SecondsSince(start), 0.7) << "one time-out, not several";
    pid_t sleeper = std::stoi(ReadWhole(tmp / "pid"));
    for (int i = 0; i < 100 && Running(sleeper); ++i)
        usleep(10000);
    EXPECT_FALSE(Running(sleeper));
}

// A stop signal while the printer waits for a target that takes nothing
// ends the wait at once, in the middle and at close.
TEST(HostPrinter, AStopEndsAWaitForTheTargetAtOnce) {
    auto p = OpenHostPrinter("|exec sleep 20", "letter", 5);
    std::thread stop([] {
        usleep(200000);
        RequestStop(SIGTERM);
    });
    auto start = std::chrono::steady_clock::now();
    try {
        SendUntilRefused(*p);
        ADD_FAILURE() << "the printer never waited";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 128 + SIGTERM);
    }
    stop.join();
    EXPECT_LT(SecondsSince(start), 0.6);
    start = std::chrono::steady_clock::now();
    EXPECT_THROW(p->close(), ProgramExit);
    EXPECT_LT(SecondsSince(start), 0.5);
    ClearStopRequest();
}

}  // namespace
