#pragma once
#include "platform/terminal_ui.hh"

// The contract between a program and its terminal front end, which lives in
// a module of its own (qrvterm.so) so that a batch run starts without
// loading ncursesw. The module's entry point fills in the functions.

struct TerminalModule {
    // Given by the program: the machine's stop request (stop_request.hh),
    // which the front end's signal handlers note. The module has no copy of
    // its own, so that the printer and the pauses see the stop.
    void (*requestStop)(int signal);
    void (*clearStopRequest)();
    // Filled in by the module:
    // A new front end on `screen`; throws as the TerminalUI constructor does.
    TerminalUI* (*open)(Screen& screen);
    void (*restore)(TerminalUI& ui);
    bool (*keyTyped)(TerminalUI& ui, Key key);
    void (*close)(TerminalUI* ui);
};

using TerminalModuleFn = void (*)(TerminalModule* functions);
constexpr const char* TerminalModuleEntry = "QrvTerminalModule";
