// RunInTerminal as a user meets it: in a pseudo-terminal, with a real
// printer file, ending in each of the ways a program can end.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/dos_error.hh"
#include "platform/host_machine.hh"
#include "host_temp_dir.hh"

namespace {

struct Outcome {
    int status = -1;
    std::string terminal;  // everything written to the terminal
    termios modesAfter{};
};

void Print(Machine& m, std::string_view text) {
    for (char c : text)
        m.printer.send(static_cast<uint8_t>(c));
}

// A child that runs `program` through RunInTerminal on a fresh
// pseudo-terminal, after `first` (in the child too).
struct OnPty {
    OnPty(const HostConfig& config, std::function<void(Machine&)> program,
          const std::function<void()>& first = {}) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            setenv("TERM", "xterm", 1);
            if (first)
                first();
            _exit(RunInTerminal(config, program));
        }
    }
    // Reads what the child writes to the terminal until it is gone (EIO
    // once it and its children are); its wait status.
    int end(std::string* terminal = nullptr, termios* modesAfter = nullptr) {
        char buf[4096];
        ssize_t n;
        for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 10000) > 0 && (n = read(master, buf, sizeof buf)) > 0;)
            if (terminal)
                terminal->append(buf, static_cast<size_t>(n));
        int ws = 0;
        waitpid(pid, &ws, 0);
        if (modesAfter)
            tcgetattr(master, modesAfter);
        close(master);
        return ws;
    }
    pid_t pid = -1;
    int master = -1;
};

Outcome RunOnPty(const HostConfig& config, std::function<void(Machine&)> program) {
    OnPty child(config, std::move(program));
    Outcome out;
    if (child.pid < 0)
        return out;
    int ws = child.end(&out.terminal, &out.modesAfter);
    out.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return out;
}

// A byte from the child when it reaches a point, for the parent to wait on.
struct Signpost {
    Signpost() {
        if (pipe(fds) != 0)
            fds[0] = fds[1] = -1;
    }
    void pass() {
        ssize_t n = write(fds[1], "x", 1);
        (void)n;
    }
    bool waitFor() {
        close(fds[1]);
        char c;
        bool passed = read(fds[0], &c, 1) == 1;
        close(fds[0]);
        return passed;
    }
    int fds[2];
};

bool Cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }

struct HostTerminalTest : ::testing::Test {
    TempDir tmp;
    HostConfig config;
    void SetUp() override {
        config.driveFolders = {tmp.path(), tmp.mkdir("b"), "", ""};
        config.printerTarget = tmp / "LPT1.PRN";
        config.pauseScale = 0;
        config.passOn = {"--printer", tmp / "LPT1.PRN", "--pause-scale=0"};
    }
};

TEST_F(HostTerminalTest, EveryWayOutRestoresTheTerminalAndKeepsThePrintedBytes) {
    struct Case {
        const char* what;
        std::function<void()> end;
        int status;
        const char* message;
    } cases[] = {
        {"return", [] {}, 0, ""},
        {"ProgramExit", [] { throw ProgramExit{5}; }, 5, ""},
        {"DosError", [] { throw DosError(57, "A:DATA"); }, 2, "input/output error (A:DATA)"},
        {"exception", [] { throw std::runtime_error("out of cheese"); }, 2, "out of cheese"},
    };
    for (auto& c : cases) {
        std::filesystem::remove(tmp / "LPT1.PRN");
        Outcome out = RunOnPty(config, [&](Machine& m) {
            Print(m, "line\r\nno line end");
            c.end();
        });
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_NE(out.terminal.find(c.message), std::string::npos) << c.what << ": " << out.terminal;
        EXPECT_TRUE(Cooked(out.modesAfter)) << c.what;
        EXPECT_EQ(ReadWhole(tmp / "LPT1.PRN"), "line\r\nno line end") << c.what;
    }
}

TEST_F(HostTerminalTest, ChainingHandsOverTheTerminalAndTheFlags) {
    tmp.write("b/NEXT",
              "#!/bin/sh\n"
              "stty -a | grep -q -- ' icanon' && echo COOKED\n"
              "echo \"ARGS $*\"\n",
              0755);
    Outcome out = RunOnPty(config, [&](Machine& m) {
        Print(m, "before the chain");
        m.chainer.chain("b:next");
        throw std::runtime_error("chain came back");
    });
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.terminal.find("COOKED"), std::string::npos) << out.terminal;
    EXPECT_NE(out.terminal.find("ARGS --printer " + (tmp / "LPT1.PRN") + " --pause-scale=0"),
              std::string::npos)
        << out.terminal;
    EXPECT_EQ(ReadWhole(tmp / "LPT1.PRN"), "before the chain");
}

// A stop signal in the first moments, while the printer and the terminal
// are being set up, is a stop like any other: the PDF's hidden temporary
// does not stay behind, as it did when the signal's default ended the
// program before it caught the signal.
TEST_F(HostTerminalTest, AStopWhileItStartsLeavesNoHiddenFile) {
    config.printerTarget = tmp / "out.pdf";
    unsigned delay = 1;
    for (int run = 0; run < 40; ++run) {
        Signpost started;
        OnPty child(
            config,
            [](Machine& m) {
                for (;;)
                    m.keyboard.wait();
            },
            [&] { started.pass(); });
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(started.waitFor());
        delay = delay * 1103515245 + 12345;
        usleep(delay % 20000);
        kill(child.pid, SIGTERM);
        int ws = child.end();
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            ASSERT_NE(e.path().filename().string().rfind(".out.pdf", 0), 0u)
                << "run " << run << ": " << e.path();
        if (WIFEXITED(ws)) {
            EXPECT_EQ(WEXITSTATUS(ws), 128 + SIGTERM) << "run " << run;
        }
    }
}

// Once the program has left the screen, the terminal takes Ctrl-C as
// SIGINT again, while the printer is finished: a printer command that has
// not taken the listing, a PDF being written out. A stop then is a stop:
// the command is ended and the status says so, as before the screen was
// left; the signal's default ended the program and left the command
// running (and a PDF's hidden temporary behind).
TEST_F(HostTerminalTest, AStopWhileThePrinterIsFinishedIsAStop) {
    config.printerTarget = "|sleep 1; cat > " + (tmp / "taken");
    Signpost printed;
    OnPty child(config, [&](Machine& m) {
        Print(m, "a listing\r\n");
        printed.pass();
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(printed.waitFor());
    usleep(300000);  // the command sleeps yet, the program waits for it
    kill(child.pid, SIGINT);
    int ws = child.end();
    ASSERT_TRUE(WIFEXITED(ws)) << "ended by signal " << WTERMSIG(ws);
    EXPECT_EQ(WEXITSTATUS(ws), 128 + SIGINT);
    usleep(1500000);
    EXPECT_FALSE(std::filesystem::exists(tmp / "taken")) << "the command went on";
}

}  // namespace
