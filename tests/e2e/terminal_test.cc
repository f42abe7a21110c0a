// The terminal front end as a user meets it: termdemo in a real
// pseudo-terminal, keys typed through tmux, the screen read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_support.hh"
#include "tmux_session.hh"

namespace {

const std::string Demo = "exec " + ShellWord(std::string(QRV_BIN_DIR) + "/termdemo");

#define SKIP_WITHOUT_TMUX()                                 \
    if (!TmuxSession::Available())                          \
        GTEST_SKIP() << "tmux is not installed";

void ExpectDemoFrame(const std::string& screen) {
    EXPECT_NE(screen.find("║ Terminal demo"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Glyphs: ◄►↑↓█░▒▓─│☺⌂éßπ"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╚══════"), std::string::npos) << screen;
}

}  // namespace

TEST(Terminal, KeysArriveAsDosCodes) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s(Demo);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    EXPECT_EQ(s.row(1).substr(0, 9), "╔══");
    ExpectDemoFrame(s.screen());

    struct Case {
        const char* key;
        const char* code;
    } cases[] = {
        {"Up", "0 72"},     {"Down", "0 80"},   {"Left", "0 75"},     {"Right", "0 77"},
        {"F1", "0 59"},     {"F10", "0 68"},    {"IC", "0 82"},       {"DC", "0 83"},
        {"C-End", "0 117"}, {"Home", "0 71"},   {"End", "0 79"},      {"PageUp", "0 73"},
        {"PageDown", "0 81"}, {"BTab", "0 15"}, {"Escape", "27"},     {"BSpace", "8"},
        {"C-c", "3"},       {"C-x", "24"},      {"C-s", "19"},        {"C-q", "17"},
        {"C-z", "26"},      {"Enter", "13"},    {"Tab", "9"},         {"C-j", "10"},
    };
    int n = 0;
    for (const auto& c : cases) {
        s.sendKeys({c.key});
        std::string expected = "Key #" + std::to_string(++n) + ": " + c.code + "\n";
        ASSERT_TRUE(s.waitFor(expected)) << c.key << "\n" << s.screen();
    }
    s.sendText("é");
    ASSERT_TRUE(s.waitFor("Key #" + std::to_string(++n) + ": 130\n")) << s.screen();

    // Two ESC in a row end the demo; its last screen stays in the terminal.
    s.sendKeys({"Escape", "Escape"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
    std::string last = s.screen();
    EXPECT_EQ(s.row(1).substr(0, 9), "╔══");
    ExpectDemoFrame(last);
    EXPECT_NE(last.find(",27,27"), std::string::npos) << last;
    EXPECT_NE(last.find("Bye"), std::string::npos) << last;
}

TEST(Terminal, AttributesInColourAndOnAMonochromeTerminal) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* env;  // empty: tmux's own terminal, with colours
        const char* frame;  // bright white on blue
        const char* inverse;  // black on grey
        const char* underlined;  // blue
    } cases[] = {
        {"", "44m", "47m", "34m"},
        {"TERM=screen", "44m", "47m", "34m"},  // 8 colours, 64 pairs
        {"TERM=vt100", "[1m", "7m", "[4m"},
        // Asked for no colours: drawn as on a monochrome adapter.
        {"NO_COLOR=1", "[1m", "7m", "[4m"},
        {"NO_COLOR=", "44m", "47m", "34m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        std::string env = *c.env ? "exec env " + std::string(c.env) + " " : "exec ";
        TmuxSession s(env + ShellWord(std::string(QRV_BIN_DIR) + "/termdemo"));
        ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
        std::string screen = s.screen(true);
        // The escape sequences in front of a word on its row.
        auto before = [&](const std::string& word) {
            size_t at = screen.find(word);
            size_t from = screen.rfind('\n', at);
            from = from == std::string::npos ? 0 : from;
            return at == std::string::npos ? std::string("missing") : screen.substr(from, at - from);
        };
        EXPECT_NE(before("╔").find(c.frame), std::string::npos) << before("╔");
        EXPECT_NE(before("INVERSE").find(c.inverse), std::string::npos) << before("INVERSE");
        EXPECT_NE(before("BLINK").find("5m"), std::string::npos) << before("BLINK");
        EXPECT_NE(before("UNDERLINED").find(c.underlined), std::string::npos)
            << before("UNDERLINED");

        EXPECT_TRUE(s.cursorVisible());
        EXPECT_EQ(s.cursorRow(), 12);
        EXPECT_EQ(s.cursorCol(), 5);
    }
}

TEST(Terminal, SignalEndsTheProgramAndRestoresTheTerminal) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s(Demo);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 128 + SIGTERM);
    ExpectDemoFrame(s.screen());
}

namespace {

// Whether process `pid` is stopped, as /proc tells it.
bool Stopped(int pid) {
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        size_t paren = text.rfind(')');
        if (paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// SIGSTOP cannot be caught: the shell that takes the terminal meanwhile
// leaves it in its own modes and with its own text on the screen.
TEST(Terminal, ContinuedAfterAStopTakesTheTerminalBack) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s(Demo);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
    ASSERT_TRUE(Stopped(s.pid()));

    std::string tty = "/proc/" + std::to_string(s.pid()) + "/fd/0";
    int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios modes;
    ASSERT_EQ(tcgetattr(fd, &modes), 0);
    modes.c_iflag |= ICRNL | IXON;
    modes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &modes), 0);
    const char shell[] = "\033[H\033[2J$ ";
    ASSERT_EQ(write(fd, shell, sizeof shell - 1), ssize_t(sizeof shell - 1));
    close(fd);
    ASSERT_TRUE(s.waitUntil([](const std::string& screen) { return screen.find("$") == 0; }));

    ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    ExpectDemoFrame(s.screen());
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Key #1: 13\n")) << s.screen();
    s.sendKeys({"C-c"});
    EXPECT_TRUE(s.waitFor("Key #2: 3\n")) << s.screen();
}

// Stopped by SIGSTOP, which no program can catch, while something else
// took the terminal (a shell sets its own modes and writes on it): when it
// goes on (SIGCONT) the program takes its modes and its screen back.
TEST(Terminal, AProgramThatGoesOnAfterAStopTakesItsTerminalBack) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/QRVMAIL") + " --printer /dev/null");
    ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Name Line [")) << s.screen();
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
    std::string tty = s.tmux({"display", "-p", "#{pane_tty}"});
    tty.erase(tty.find_last_not_of('\n') + 1);
    // The screen cleared as clear(1) does, without the test's own TERM (CI may have none).
    ASSERT_EQ(std::system(("stty sane <" + tty + " && printf '\\033[H\\033[2J' >" + tty).c_str()), 0);
    ASSERT_TRUE(s.waitUntil([](const std::string& screen) {
        return screen.find("Name Line [") == std::string::npos;
    })) << s.screen();
    ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
    ASSERT_TRUE(s.waitFor("Name Line [")) << s.screen();
    s.sendText("ab");
    EXPECT_TRUE(s.waitFor("Name Line [ab....")) << s.screen();
    s.sendKeys({"C-c"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 1);
}

TEST(Terminal, TooSmallTerminalWaitsUntilResized) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s(Demo, 70, 20);
    ASSERT_TRUE(s.waitFor("at least 80 columns and 24 rows")) << s.screen();
    EXPECT_EQ(s.screen().find("Terminal demo"), std::string::npos);
    s.resize(80, 24);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    EXPECT_EQ(s.screen().find("at least"), std::string::npos) << s.screen();
    s.sendKeys({"F1"});
    EXPECT_TRUE(s.waitFor("Key #1: 0 59\n")) << s.screen();
}

// SIGTSTP (kill -TSTP) and going on, again and again, while the window
// changes its size: the program stops and goes on as after SIGSTOP, and
// nothing is drawn from inside a signal, over drawing it broke into.
TEST(Terminal, StopsAndResizesInARowLeaveTheProgramWhole) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s(Demo);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; std::chrono::steady_clock::now() < until && !s.exited(); ++round) {
        s.resize(round % 2 ? 100 : 80, round % 2 ? 30 : 25);
        // Into the drawing of the new size.
        for (int i = 0; i < 20; ++i) {
            kill(s.pid(), SIGTSTP);
            kill(s.pid(), SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ASSERT_FALSE(s.exited()) << s.screen();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    s.sendKeys({"Escape"});
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
}

// A window that cannot be made larger (a fixed console) still lets the user
// stop the program with Ctrl-C.
TEST(Terminal, CtrlCStopsTheProgramWhileTheTerminalIsTooSmall) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir;
    for (const char* program : {"qrvlist", "QRVMAIL"}) {
        SCOPED_TRACE(program);
        TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/" + program) + " --printer " +
                          ShellWord(dir.path / "out.prn"),
                      70, 20);
        ASSERT_TRUE(s.waitFor("at least 80 columns and 24 rows")) << s.screen();
        s.sendKeys({"C-c"});
        ASSERT_TRUE(s.waitForExit(std::chrono::milliseconds(3000))) << s.screen();
        EXPECT_EQ(s.exitStatus(), 1);
    }
}

// LINES and COLUMNS left in the environment from another window do not
// count: the terminal's own size does.
TEST(Terminal, TheTerminalsSizeWinsOverStaleLinesAndColumns) {
    SKIP_WITHOUT_TMUX();
    TmuxSession s("exec env LINES=20 COLUMNS=70 " + ShellWord(std::string(QRV_BIN_DIR) + "/termdemo"));
    ASSERT_TRUE(s.waitFor("ESC twice ends")) << s.screen();
    EXPECT_EQ(s.screen().find("at least"), std::string::npos) << s.screen();
}

TEST(Terminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
    SKIP_WITHOUT_TMUX();
    for (const char* program : {"/qrvlist", "/QRVMAIL"}) {
        TmuxSession s("exec env TERM=dumb " + ShellWord(std::string(QRV_BIN_DIR) + program));
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        EXPECT_EQ(s.exitStatus(), 2);
        EXPECT_NE(s.screen().find(std::string(program + 1) +
                                  ": TERM=dumb: the terminal cannot place the cursor"), std::string::npos)
            << s.screen();
    }
}

// A terminal the system has no description of is named in the refusal.
TEST(Terminal, AnUnknownTerminalIsRefusedByItsName) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* env;
        std::string says;
    } cases[] = {
        {"TERM=nosuch-term", ": TERM=nosuch-term: no description of this terminal is installed"},
        {"-u TERM", ": TERM is not set: the kind of terminal is not known"},
    };
    for (const char* program : {"qrvlist", "QRVMAIL"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.env);
            TmuxSession s("exec env " + std::string(c.env) + " " + ShellWord(std::string(QRV_BIN_DIR) + "/" + program));
            ASSERT_TRUE(s.waitForExit()) << s.screen();
            EXPECT_EQ(s.exitStatus(), 2);
            EXPECT_NE(s.screen().find(program + c.says), std::string::npos) << s.screen();
        }
}

// The screen's own terminal as the printer would print over the screen,
// whichever name it goes by; another terminal is a printer like any device.
TEST(Terminal, APrinterThatIsTheScreensTerminalIsRefused) {
    SKIP_WITHOUT_TMUX();
    for (const char* program : {"qrvlist", "QRVMAIL"})
        for (const char* target : {"-", "/dev/tty", "/dev/stdout", "/proc/self/fd/1"}) {
            SCOPED_TRACE(std::string(program) + " " + target);
            TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/" + program) + " --printer " +
                          target);
            ASSERT_TRUE(s.waitForExit()) << s.screen();
            EXPECT_EQ(s.exitStatus(), 2);
            EXPECT_NE(s.screen().find(std::string(program) + ": --printer " + target +
                                      ": would print over the screen"),
                      std::string::npos)
                << s.screen();
        }
}

// A signal that ends the program as it is (SIGQUIT, with its core where
// cores are kept) gives the shell its terminal back first: its own modes,
// the cursor shown. The program still dies by the signal.
TEST(Terminal, ASignalThatEndsTheProgramGivesTheTerminalBack) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        const char* program;
        const char* shows;
        int signal;
    } cases[] = {
        {"qrvlist", "to continue or space", SIGQUIT},
        {"QRVMAIL", "when ready [.]", SIGQUIT},
        {"qrvlist", "to continue or space", SIGUSR1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + strsignal(c.signal));
        TmuxSession s("ulimit -c 0; exec " + ShellWord(std::string(QRV_BIN_DIR) + "/" + c.program) +
                      " --printer /dev/null");
        ASSERT_TRUE(s.waitFor(c.shows)) << s.screen();
        std::string tty = s.tmux({"display", "-p", "#{pane_tty}"});
        tty.erase(tty.find_last_not_of('\n') + 1);
        ASSERT_EQ(kill(s.pid(), c.signal), 0);
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        EXPECT_EQ(s.exitStatus(), 128 + c.signal);

        int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY);
        ASSERT_GE(fd, 0) << tty;
        termios modes;
        ASSERT_EQ(tcgetattr(fd, &modes), 0);
        close(fd);
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_lflag & ISIG);
        EXPECT_TRUE(modes.c_iflag & ICRNL);
        EXPECT_TRUE(s.cursorVisible());
    }
}
