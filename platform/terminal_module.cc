// The terminal front end as a module of its own: ncursesw and the
// terminal's description are loaded only by a run that shows the screen.
#include "platform/terminal_module.hh"

#include "platform/stop_request.hh"

namespace {
void (*gRequestStop)(int) = nullptr;
void (*gClearStopRequest)() = nullptr;
}  // namespace

// The front end's notes of a stop go to the program's own stop request.
void RequestStop(int signal) {
    if (gRequestStop)
        gRequestStop(signal);
}
void ClearStopRequest() {
    if (gClearStopRequest)
        gClearStopRequest();
}

extern "C" [[gnu::visibility("default")]] void QrvTerminalModule(TerminalModule* m) {
    gRequestStop = m->requestStop;
    gClearStopRequest = m->clearStopRequest;
    m->open = [](Screen& screen) { return new TerminalUI(screen); };
    m->restore = [](TerminalUI& ui) { ui.restore(); };
    m->keyTyped = [](TerminalUI& ui, Key key) { return ui.typed(key); };
    m->close = [](TerminalUI* ui) { delete ui; };
}
