#pragma once
#include "platform/terminal_ui.hh"

// The contract between a program and its terminal front end, which lives in
// a module of its own (qrvterm.so) so that a batch run starts without
// loading ncursesw. The module's entry point fills in the functions.

struct TerminalModule {
    // A new front end on `screen`; throws as the TerminalUI constructor does.
    TerminalUI* (*open)(Screen& screen);
    void (*restore)(TerminalUI& ui);
    void (*handOver)(TerminalUI& ui);
    void (*close)(TerminalUI* ui);
};

using TerminalModuleFn = void (*)(TerminalModule* functions);
constexpr const char* TerminalModuleEntry = "QrvTerminalModule";
