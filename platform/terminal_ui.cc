#include "platform/terminal_ui.hh"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.hh"
#include "platform/dos_error.hh"
#include "platform/key_decoder.hh"
#include "platform/monotonic_clock.hh"
#include "platform/stop_request.hh"

namespace {

constexpr int MinRows = 24;
constexpr int MinCols = 80;
constexpr int64_t FrameNs = 33'000'000;      // at most ~30 refreshes a second
constexpr int64_t InputCheckNs = 4'000'000;  // how often poll() looks at the terminal
// poll() reads the clock at one call in this many: it is called between
// every two lines of a listing, well under a microsecond apart.
constexpr int PollsPerReading = 8;
constexpr int64_t EscapeNs = EscapeTimeoutMs * 1'000'000LL;

// Set by the signal handlers; the self-pipe wakes a blocked wait().
volatile sig_atomic_t gSignal = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
int gWakeFd = -1;

void Wake() {
    int saved = errno;
    if (gWakeFd >= 0) {
        ssize_t n = write(gWakeFd, "x", 1);
        (void)n;
    }
    errno = saved;
}

void OnEndSignal(int sig) {
    if (!gSignal)
        gSignal = sig;
    RequestStop(sig);
    Wake();
}

void OnResize(int) {
    gResized = 1;
    Wake();
}

// After a SIGSTOP, which curses cannot see, the shell has had the terminal:
// its modes and its text are on it now.
void OnContinue(int) {
    gContinued = 1;
    Wake();
}

// SIGTSTP (kill -TSTP: Ctrl-Z is a key here) stops the program as SIGSTOP
// does, and it goes on the same way (OnContinue). Curses' own handler would
// draw from inside the signal, over drawing it broke into.
void OnTerminalStop(int sig);
void CatchTerminalStop() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnTerminalStop;
    // Reset to the default on entry and not blocked in the handler, so that
    // raising it there stops the process the default way.
    sa.sa_flags = SA_RESTART | SA_RESETHAND | SA_NODEFER;
    sigaction(SIGTSTP, &sa, nullptr);
}
void OnTerminalStop(int sig) {
    int saved = errno;
    raise(sig);
    CatchTerminalStop();
    errno = saved;
}

int64_t NowNs() { return MonotonicNs(); }
// poll() and present(false) read it between every two lines of long work.
int64_t NowCoarseNs() { return CoarseMonotonicNs(); }

// putp() goes through stdio, which curses' own drawing does not flush.
void SendNow(const std::string& sequence) {
    putp(sequence.c_str());
    fflush(stdout);
}

// A string capability of the terminal, or "" when it has none.
std::string Capability(const char* name) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1))
        return {};
    return s;
}

// PC colour numbers (blue = 1, red = 4) to curses ones (red = 1, blue = 4).
constexpr short CursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Signals that end the program as they are (SIGQUIT with a core, SIGABRT
// of an uncaught exception, SIGUSR1...): the shell gets its terminal back
// first, and the program still dies by the signal.
constexpr int FatalSignals[] = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                                SIGSEGV, SIGSYS,  SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGSTKFLT, SIGPWR,  SIGIO};
constexpr int FatalSignalCount = sizeof FatalSignals / sizeof FatalSignals[0];

// What the fatal-signal handler gives back, made ready while the screen is
// up: only write() and tcsetattr() are safe there.
termios gShellModes{};
volatile sig_atomic_t gTaken = 0;  // the terminal is in the program's modes
char gGiveBack[256];
volatile sig_atomic_t gGiveBackLength = 0;
volatile sig_atomic_t gShaped = 0;  // the cursor's shape was changed
char gResetShape[32];
sig_atomic_t gResetShapeLength = 0;

void OnFatalSignal(int sig) {
    if (gTaken) {
        int length = gGiveBackLength;
        if (gShaped && gResetShapeLength > 0)
            (void)!write(STDOUT_FILENO, gResetShape, static_cast<size_t>(gResetShapeLength));
        if (length > 0)
            (void)!write(STDOUT_FILENO, gGiveBack, static_cast<size_t>(length));
        tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
    }
    // SA_RESETHAND | SA_NODEFER: this raise() ends the program by the default.
    raise(sig);
}

}  // namespace

struct TerminalUI::Impl {
    Screen& screen;
    int in = STDIN_FILENO;
    SCREEN* term = nullptr;
    bool active = false;
    termios shellModes{};
    int wakeRead = -1;
    struct sigaction oldEnd[3]{};
    struct sigaction oldFatal[FatalSignalCount]{};
    bool fatalCaught[FatalSignalCount]{};
    struct sigaction oldWinch{};
    struct sigaction oldCont{};
    struct sigaction oldStop{};
    bool stopCaught = false;

    KeyDecoder decoder;
    std::deque<Key> keys;
    // Bytes typed before the program took the terminal came in under the
    // modes it had then; with ICRNL an Enter among them is a line feed.
    size_t typedAhead = 0;
    bool typedAheadCrIsLf = false;
    int64_t lastByteNs = 0;
    int64_t lastCheckNs = 0;
    int64_t lastDrawNs = 0;
    // The clock as poll() last read it, until frameDue() takes it: long
    // work calls the two one after the other for every line, and one
    // reading of the clock serves both.
    int64_t polledNs = 0;
    bool polledFresh = false;
    int pollsUntilReading = 0;
    uint64_t drawnGeneration = 0;
    bool dirty = true;  // the terminal needs drawing whatever the generation says
    std::array<Cell, Screen::Rows * Screen::Cols> drawnCells{};  // as the last frame drew them
    bool tooSmall = false;
    int cursorState = -1;
    // DECSCUSR shapes where the terminal describes them (terminfo Ss):
    // underline for overwrite, block for insert.
    std::string setShape, resetShape;
    int shapeState = -1;  // the DECSCUSR number last sent; -1: the terminal's own
    std::string cursorUp;  // cuu1, for leaving the cursor where the program did

    bool alternateScreen = false;  // curses draws on a screen of its own
    bool colors = false;
    bool brightPairs = false;  // 16 foreground colours in the pairs, else bold for bright
    // Colour pair of each background and foreground; 0 where the terminal
    // has too few pairs (only same-colour ones, drawn as blanks).
    short pairOf[8][16]{};

    explicit Impl(Screen& s) : screen(s) {}

    void start();
    void stop(bool showLastScreen);
    void checkSignal();
    void readInput(int timeoutMs);
    void takeBytes(const uint8_t* bytes, size_t n);
    void noteTypedAhead(const termios& before);
    void expireEscape(int64_t now);
    void handleResize();
    void takeTerminalBack();
    void draw();
    void showTooSmall();
    void waitUntilLargeEnough();
    void present(bool now);
    void setCursor(int state);
    void prepareGiveBack();
    attr_t cellAttributes(uint8_t attr, short& pair, bool& blank) const;
};

void TerminalUI::Impl::start() {
    if (!isatty(in) || !isatty(STDOUT_FILENO))
        throw std::runtime_error("standard input and output must be a terminal");
    if (tcgetattr(in, &shellModes) != 0)
        throw std::runtime_error(std::string("cannot read the terminal modes: ") +
                                 std::strerror(errno));

    // Only the character type: number formatting elsewhere stays as it is.
    setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create a pipe");
    wakeRead = fds[0];
    gWakeFd = fds[1];
    gSignal = 0;
    gResized = 0;
    gContinued = 0;
    ClearStopRequest();

    // Ours are installed first, so that curses leaves these signals alone.
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnEndSignal;
    for (int i = 0; i < 3; ++i)
        sigaction(EndSignals[i], &sa, &oldEnd[i]);
    sa.sa_handler = OnResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &oldWinch);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, &oldCont);
    // One that was ignored when the program started stays so.
    sigaction(SIGTSTP, nullptr, &oldStop);
    stopCaught = oldStop.sa_handler == SIG_DFL;
    if (stopCaught)
        CatchTerminalStop();

    // The size the terminal reports, not LINES and COLUMNS that may be
    // left in the environment from another window.
    use_tioctl(TRUE);
    term = newterm(nullptr, stdout, stdin);
    if (!term) {
        stop(false);
        const char* name = std::getenv("TERM");
        if (!name || !*name)
            throw std::runtime_error("TERM is not set: the kind of terminal is not known; set "
                                     "it (such as TERM=xterm)");
        throw std::runtime_error("TERM=" + std::string(name) +
                                 ": no description of this terminal is installed (terminfo); "
                                 "set TERM to one that is (such as TERM=xterm)");
    }
    active = true;
    if (Capability("cup").empty()) {
        // Only the first row could be drawn, and the user would type blind.
        const char* name = std::getenv("TERM");
        std::string which = name && *name ? "TERM=" + std::string(name) : "this terminal";
        endwin();
        delscreen(term);
        term = nullptr;
        active = false;
        stop(false);
        throw std::runtime_error(which + ": the terminal cannot place the cursor; run it in "
                                         "a full-screen terminal (such as TERM=xterm)");
    }
    alternateScreen = !Capability("smcup").empty();
    setShape = Capability("Ss");
    // A plain DECSCUSR terminal goes back to the shape its user chose with
    // 0; Se often names one fixed shape instead.
    resetShape = setShape == "\033[%p1%d q" ? "\033[0 q" : Capability("Se");
    cursorUp = Capability("cuu1");
    gShellModes = shellModes;
    gShaped = 0;
    prepareGiveBack();
    gTaken = 1;
    sa.sa_handler = OnFatalSignal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int i = 0; i < FatalSignalCount; ++i) {
        // One ignored or caught by whoever started the program stays so.
        struct sigaction before{};
        sigaction(FatalSignals[i], nullptr, &before);
        if (before.sa_handler != SIG_DFL)
            continue;
        fatalCaught[i] = sigaction(FatalSignals[i], &sa, &oldFatal[i]) == 0;
    }
    raw();
    noecho();
    nonl();
    typeahead(-1);  // keys waiting must not hold back drawing

    // Input is read here, byte by byte: no signals, no flow control, no CR
    // translation, so that Ctrl-C, Ctrl-S and Ctrl-Q arrive as keys.
    termios modes;
    tcgetattr(in, &modes);
    modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    modes.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(in, TCSANOW, &modes);
    def_prog_mode();
    noteTypedAhead(shellModes);

    // NO_COLOR asks for no colours: the monochrome adapter's look.
    const char* noColor = std::getenv("NO_COLOR");
    bool colorWanted = !(noColor && *noColor);
    if (colorWanted && has_colors() && start_color() == OK && COLOR_PAIRS > 8) {
        colors = true;
        brightPairs = COLORS >= 16 && COLOR_PAIRS > 8 * 16;
        int fgs = brightPairs ? 16 : 8;
        // Many terminals have exactly 64 pairs, one too few for 8 x 8 beside
        // pair 0: text in its own background colour, invisible anyway, goes
        // last.
        short next = 1;
        for (int same = 0; same < 2; ++same)
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < fgs; ++fg) {
                    if ((fg == bg) != (same == 1) || next >= COLOR_PAIRS)
                        continue;
                    init_pair(next, static_cast<short>(CursesColor[fg & 7] + (fg & 8)),
                              CursesColor[bg]);
                    pairOf[bg][fg] = next++;
                }
    }
    setCursor(0);
    tooSmall = LINES < MinRows || COLS < MinCols;
    dirty = true;
    lastCheckNs = NowNs();
}

void TerminalUI::Impl::stop(bool showLastScreen) {
    if (active) {
        // The shell goes on where the program left its cursor: on its row,
        // or on the next one when it is not at the start of its row.
        int shellRow = screen.cursorRow() + (screen.cursorCol() == 1 ? 0 : 1);
        std::string placeShell;
        if (showLastScreen && !alternateScreen && !tooSmall) {
            draw();  // this is the screen that stays
            // endwin() leaves the cursor on the last row.
            std::string cup = Capability("cup");
            if (shellRow <= std::min(LINES, Screen::Rows))
                placeShell = tiparm(cup.c_str(), shellRow - 1, 0);
        }
        active = false;
        gTaken = 0;
        bool shaped = shapeState != -1;
        setShape.clear();
        setCursor(1);
        if (shaped && !resetShape.empty())
            SendNow(resetShape);
        endwin();
        if (!placeShell.empty())
            SendNow(placeShell);  // with the padding the terminal may need
        delscreen(term);
        term = nullptr;
        tcsetattr(in, TCSANOW, &shellModes);
        if (showLastScreen && alternateScreen) {
            // The screen the program ended with stays in the terminal, as on
            // DOS: on a terminal with an alternate screen it is printed anew.
            std::vector<std::string> rows;
            for (int r = 1; r <= Screen::Rows; ++r) {
                std::string row = screen.rowText(r);
                for (char& c : row)
                    if (c == 0 || c == '\xff')
                        c = ' ';
                row.erase(row.find_last_not_of(' ') + 1);
                rows.push_back(row);
            }
            size_t keep = static_cast<size_t>(shellRow - 1);
            while (rows.size() > keep && rows.back().empty())
                rows.pop_back();
            std::string text;
            for (const auto& row : rows)
                text += Cp437ToUtf8(row) + "\n";
            // Rows below the cursor stay on the screen above the shell's line.
            if (!cursorUp.empty())
                for (size_t r = keep; r < rows.size(); ++r)
                    text += cursorUp;
            fputs(text.c_str(), stdout);
            fflush(stdout);
        }
    }
    if (gWakeFd >= 0 || wakeRead >= 0) {
        for (int i = 0; i < 3; ++i)
            sigaction(EndSignals[i], &oldEnd[i], nullptr);
        for (int i = 0; i < FatalSignalCount; ++i)
            if (fatalCaught[i])
                sigaction(FatalSignals[i], &oldFatal[i], nullptr);
        sigaction(SIGWINCH, &oldWinch, nullptr);
        sigaction(SIGCONT, &oldCont, nullptr);
        if (stopCaught)
            sigaction(SIGTSTP, &oldStop, nullptr);
        int w = gWakeFd;
        gWakeFd = -1;
        close(w);
        close(wakeRead);
        wakeRead = -1;
    }
}

void TerminalUI::Impl::checkSignal() {
    if (gSignal)
        throw ProgramExit{128 + gSignal};
    if (gContinued && active)
        takeTerminalBack();
    if (gResized && active)
        handleResize();
}

// Going on after a stop that curses did not see (SIGSTOP): whoever had the
// terminal meanwhile (a shell) left its own modes and text on it.
void TerminalUI::Impl::takeTerminalBack() {
    gContinued = 0;
    // In the background the modes are not ours to set; the shell's fg sends
    // SIGCONT again.
    if (tcgetpgrp(in) != getpgrp())
        return;
    termios before;
    bool known = tcgetattr(in, &before) == 0;
    reset_prog_mode();
    if (known)
        noteTypedAhead(before);
    cursorState = -1;
    shapeState = -1;
    gResized = 1;  // the size may have changed too, and everything is drawn again
}

void TerminalUI::Impl::noteTypedAhead(const termios& before) {
    int n = 0;
    typedAhead = ioctl(in, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
    typedAheadCrIsLf = (before.c_iflag & ICRNL) && !(before.c_iflag & INLCR);
}

void TerminalUI::Impl::takeBytes(const uint8_t* bytes, size_t n) {
    std::vector<Key> out;
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte = bytes[i];
        if (typedAhead > 0) {
            --typedAhead;
            if (typedAheadCrIsLf && byte == '\n')
                byte = '\r';
        }
        FeedKeyByte(decoder, byte, out);
    }
    keys.insert(keys.end(), out.begin(), out.end());
    lastByteNs = NowNs();
}

void TerminalUI::Impl::expireEscape(int64_t now) {
    if (KeyDecoderWaiting(decoder) && now - lastByteNs >= EscapeNs) {
        std::vector<Key> out;
        KeyDecoderTimeout(decoder, out);
        keys.insert(keys.end(), out.begin(), out.end());
    }
}

// Waits up to timeoutMs (-1: for ever) for terminal input or a signal.
void TerminalUI::Impl::readInput(int timeoutMs) {
    pollfd fds[2] = {{in, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    if (n <= 0)
        return;
    if (fds[1].revents) {
        char drain[64];
        while (read(wakeRead, drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        // Gone on in the background after a stop: the keys are the shell's
        // until it brings us back (fg), looked for every 100 ms, as a job
        // that runs already gets no SIGCONT.
        if (pid_t front = tcgetpgrp(in); front > 0 && front != getpgrp()) {
            gContinued = 1;
            ::poll(&fds[1], 1, 100);
            return;
        }
        uint8_t buf[256];
        ssize_t got = read(in, buf, sizeof buf);
        if (got > 0)
            takeBytes(buf, static_cast<size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            OnEndSignal(SIGHUP);  // the terminal is gone
    }
}

void TerminalUI::Impl::handleResize() {
    gResized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    tooSmall = LINES < MinRows || COLS < MinCols;
    dirty = true;
    clearok(curscr, TRUE);
    prepareGiveBack();
}

// What endwin() would send, short of drawing: the cursor on the last row,
// plain attributes, the cursor shown, the shell's screen back.
void TerminalUI::Impl::prepareGiveBack() {
    gGiveBackLength = 0;
    std::string text = Capability("sgr0");
    if (!alternateScreen) {
        std::string cup = Capability("cup");
        if (!cup.empty())
            text += tiparm(cup.c_str(), std::min(LINES, Screen::Rows) - 1, 0);
    }
    text += Capability("cnorm") + Capability("rmcup");
    if (text.size() <= sizeof gGiveBack && resetShape.size() <= sizeof gResetShape) {
        std::memcpy(gResetShape, resetShape.data(), resetShape.size());
        gResetShapeLength = static_cast<sig_atomic_t>(resetShape.size());
        std::memcpy(gGiveBack, text.data(), text.size());
        gGiveBackLength = static_cast<sig_atomic_t>(text.size());
    }
}

void TerminalUI::Impl::setCursor(int state) {
    if (state == cursorState)
        return;
    if (curs_set(state) == ERR && state == 2)
        curs_set(1);
    cursorState = state;
    // DECSCUSR 4 is a steady underline, 2 a steady block.
    int shape = state == 2 ? 2 : 4;
    if (state != 0 && shape != shapeState && !setShape.empty()) {
        SendNow(tiparm(setShape.c_str(), shape));
        shapeState = shape;
        gShaped = 1;
    }
}

attr_t TerminalUI::Impl::cellAttributes(uint8_t attr, short& pair, bool& blank) const {
    int fg = AttrForeground(attr);
    int bg = AttrBackground(attr);
    attr_t a = AttrBlink(attr) ? A_BLINK : A_NORMAL;
    blank = false;
    if (colors) {
        bool invisible = fg == bg;
        if (!brightPairs) {
            if (fg >= 8)
                a |= A_BOLD;
            fg &= 7;
        }
        pair = pairOf[bg][fg];
        if (!pair) {
            blank = invisible;
            pair = pairOf[bg][bg == 0 ? 7 : 0];
        }
        return a;
    }
    // The monochrome display's rules.
    pair = 0;
    if ((fg & 7) == 1)
        a |= A_UNDERLINE;
    if (bg == 7 && fg < 8)
        a |= A_REVERSE;
    if (fg >= 8)
        a |= A_BOLD;
    return a;
}

void TerminalUI::Impl::showTooSmall() {
    erase();
    setCursor(0);
    char text[160];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least %d columns and %d rows "
                  "(now %d x %d). Please make the window larger.",
                  MinCols, MinRows, COLS, LINES);
    mvaddstr(0, 0, text);
    refresh();
}

void TerminalUI::Impl::waitUntilLargeEnough() {
    while (tooSmall) {
        // Save Ctrl-C, the stop at once (typed now or before): a window
        // that cannot be made larger would leave no way out.
        if (std::find(keys.begin(), keys.end(), Key::character(3)) != keys.end())
            throw ProgramExit{1};
        showTooSmall();
        readInput(-1);  // keys typed meanwhile wait in the queue
        checkSignal();
    }
    erase();
}

void TerminalUI::Impl::draw() {
    if (tooSmall)
        waitUntilLargeEnough();
    int rows = std::min(LINES, Screen::Rows);
    // Only the rows that changed since the last frame go to curses (a
    // listing changes one a frame), unless the terminal needs all again.
    bool all = dirty;
    cchar_t line[Screen::Cols];
    for (int r = 1; r <= rows; ++r) {
        const Cell* row = &screen.at(r, 1);
        Cell* drawnRow = &drawnCells[(r - 1) * Screen::Cols];
        if (!all && std::equal(row, row + Screen::Cols, drawnRow))
            continue;
        std::copy(row, row + Screen::Cols, drawnRow);
        for (int c = 1; c <= Screen::Cols; ++c) {
            const Cell& cell = screen.at(r, c);
            wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
            if (glyph[0] == 0xA0)
                glyph[0] = ' ';
            short pair = 0;
            bool blank = false;
            attr_t a = cellAttributes(cell.attr, pair, blank);
            if (blank)
                glyph[0] = ' ';
            setcchar(&line[c - 1], glyph, a, pair, nullptr);
        }
        mvadd_wchnstr(r - 1, 0, line, Screen::Cols);
    }
    bool cursorShown = screen.cursorVisible() && screen.cursorRow() <= rows;
    if (cursorShown)
        move(screen.cursorRow() - 1, screen.cursorCol() - 1);
    setCursor(!cursorShown ? 0 : screen.cursorShape() == CursorShape::Block ? 2 : 1);
    refresh();
    drawnGeneration = screen.generation();
    dirty = false;
    lastDrawNs = NowNs();
}

void TerminalUI::Impl::present(bool now) {
    if (!active)
        return;
    if (gContinued)
        takeTerminalBack();
    if (gResized)
        handleResize();
    if (!dirty && screen.generation() == drawnGeneration)
        return;
    if (!now && NowCoarseNs() - lastDrawNs < FrameNs)
        return;
    draw();
}

bool TerminalUI::frameDue() {
    Impl& m = *impl_;
    if (!m.active)
        return false;
    // An earlier reading only ever makes a frame later, never early.
    int64_t now = m.polledFresh ? m.polledNs : NowCoarseNs();
    m.polledFresh = false;
    return now - m.lastDrawNs >= FrameNs;
}

TerminalUI::TerminalUI(Screen& screen) : impl_(std::make_unique<Impl>(screen)) {
    try {
        impl_->start();
    } catch (...) {
        impl_->stop(false);
        throw;
    }
}

TerminalUI::~TerminalUI() { impl_->stop(true); }

void TerminalUI::restore() { impl_->stop(true); }

std::optional<Key> TerminalUI::poll() {
    Impl& m = *impl_;
    m.checkSignal();
    if (m.keys.empty() && m.active) {
        // Called between every line of long work: look at the terminal only
        // every few milliseconds, and draw at most ~30 times a second. The
        // reading kept is a few lines old at most: it makes a frame later,
        // never early.
        if (m.pollsUntilReading > 0) {
            --m.pollsUntilReading;
            m.polledFresh = true;
            return std::nullopt;
        }
        m.pollsUntilReading = PollsPerReading - 1;
        int64_t now = NowCoarseNs();
        m.polledNs = now;
        m.polledFresh = true;
        if (now - m.lastCheckNs >= InputCheckNs) {
            m.lastCheckNs = now;
            m.readInput(0);
            m.expireEscape(now);
            m.checkSignal();
        }
        if ((m.dirty || m.screen.generation() != m.drawnGeneration) &&
            now - m.lastDrawNs >= FrameNs)
            m.draw();
    }
    if (m.keys.empty())
        return std::nullopt;
    Key k = m.keys.front();
    m.keys.pop_front();
    return k;
}

Key TerminalUI::wait() {
    Impl& m = *impl_;
    for (;;) {
        m.checkSignal();
        if (!m.keys.empty()) {
            Key k = m.keys.front();
            m.keys.pop_front();
            return k;
        }
        if (!m.active)
            throw ProgramExit{1};  // no terminal left to wait on
        m.present(true);
        int timeout = -1;
        if (KeyDecoderWaiting(m.decoder)) {
            int64_t left = EscapeNs - (NowNs() - m.lastByteNs);
            timeout = static_cast<int>(std::max<int64_t>(0, left / 1'000'000 + 1));
        }
        m.readInput(timeout);
        m.expireEscape(NowNs());
    }
}

void TerminalUI::present(bool now) { impl_->present(now); }

bool TerminalUI::typed(Key key) {
    Impl& m = *impl_;
    if (m.active) {
        m.readInput(0);
        m.expireEscape(NowNs());
    }
    return std::find(m.keys.begin(), m.keys.end(), key) != m.keys.end();
}

void TerminalUI::beep(int, double) {
    if (impl_->active)
        ::beep();
}
