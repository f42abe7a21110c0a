#pragma once
#include <memory>

#include "platform/devices.hh"
#include "platform/screen.hh"

// The terminal front end: draws the screen buffer in the terminal with
// ncursesw and decodes terminal input into DOS keys. The only code that
// knows about the terminal. The constructor sets the terminal up (raw mode,
// no echo); the destructor restores it and leaves the last screen visible.
// SIGTERM, SIGHUP and SIGINT make the next poll() or wait() (a blocked wait()
// wakes up) throw ProgramExit{128 + signal}, so that the program unwinds and
// the terminal is restored on the way out.
class TerminalUI : public Keyboard, public Display, public Tone {
public:
    // Throws std::runtime_error when standard input/output is not a terminal.
    explicit TerminalUI(Screen& screen);
    ~TerminalUI() override;
    TerminalUI(const TerminalUI&) = delete;
    TerminalUI& operator=(const TerminalUI&) = delete;

    std::optional<Key> poll() override;
    Key wait() override;
    void present(bool now) override;
    bool frameDue() override;
    void beep(int hertz, double seconds) override;

    // Whether `key` has been typed and waits to be read, the terminal looked
    // at first: for a wait in which the program cannot read its keys.
    bool typed(Key key);

    // Restores the terminal now (before a program is started in our place);
    // safe to call more than once, and from the destructor afterwards.
    // The last screen is printed into the terminal so that it stays visible.
    void restore();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
