#pragma once
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Runs a program in a real pseudo-terminal: a detached tmux session on a tmux
// server of its own (its own socket, no user configuration), so that tests
// can type keys at the program and read its screen back as a user sees it.
//
//   if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
//   TmuxSession s("exec " + std::string(QRV_BIN_DIR) + "/qrvlist");
//   ASSERT_TRUE(s.waitFor("Quorvel Lister")) << s.screen();
//   s.sendKeys({"Up", "F1", "C-End", "Escape", "Enter"});   // key names
//   s.sendText("PROG.BAS");                                 // literal text
//   EXPECT_EQ(s.row(23).substr(0, 9), "Enter Beg");
//
// Key names are tmux's: Up Down Left Right Home End PageUp PageDown IC (Ins)
// DC (Del) F1..F12 Enter Escape Tab BTab (Shift-Tab) BSpace, C-x for Ctrl
// (C-c, C-End), M-x for Alt. tmux sends them as xterm does.
//
// Keys of one call reach the program together, as fast typing does. The
// program takes ESC followed at once by a letter or digit as Alt with that
// key, so send a lone "Escape" in a call of its own (or before a key that is
// itself an escape sequence or a control key, such as "Escape" "Escape").
// To be sure a key was handled before the next, wait for its effect on the
// screen (waitFor) between the calls.
//
// HOME and XDG_DATA_HOME point into the session's own temporary folder.
//
// The pane stays open after the program has ended, with the program's last
// screen as it left it; exited() and exitStatus() tell how it ended.
// The destructor kills the tmux server with everything in it.
class TmuxSession {
public:
    using Duration = std::chrono::milliseconds;

    // Whether tmux can be run at all; tests GTEST_SKIP without it.
    static bool Available();

    // Starts `command` (a shell command line, run by /bin/sh in `workDir`,
    // empty = an empty folder of the session's own) in a terminal of cols x rows. Begin the
    // command with "exec " so that pid() is the program's own. Throws
    // std::runtime_error when tmux cannot start the session.
    explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25,
                         const std::string& workDir = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Presses keys by name, in order, as one burst of input.
    void sendKeys(std::initializer_list<std::string> names);
    // Types text literally (no key names), as one burst of input.
    void sendText(const std::string& text);

    // The screen as text: `rows` lines joined with '\n', trailing blanks cut,
    // UTF-8 (box characters come back as their Unicode glyphs). With
    // `attributes`, SGR escape sequences for colours and video attributes are
    // included (capture-pane -e).
    std::string screen(bool attributes = false);
    // One row of the screen, counted from 1, trailing blanks cut.
    std::string row(int n);

    // Polls the screen until it contains `text` (or `ready` says yes); false
    // when `timeout` passes first.
    bool waitFor(const std::string& text, Duration timeout = Duration(5000));
    bool waitUntil(const std::function<bool(const std::string& screen)>& ready,
                   Duration timeout = Duration(5000));

    // Whether the command has ended, and with which exit status (for a
    // signal, 128 + its number, as a shell reports it; -1 while it runs);
    // waitForExit polls.
    bool exited();
    int exitStatus();
    bool waitForExit(Duration timeout = Duration(5000));

    // The process id of the pane's command (the program after "exec ").
    int pid();
    // Cursor position (column and row counted from 1) and visibility.
    int cursorRow();
    int cursorCol();
    bool cursorVisible();

    // Changes the terminal size, as a user resizing the window does.
    void resize(int cols, int rows);

    // Runs any tmux command on this session's server; returns its output.
    std::string tmux(const std::vector<std::string>& args);

private:
    std::string query(const std::string& format);

    std::string socket_;
    std::string dir_;  // the pane's notes: pid, status
    int rows_;
};
