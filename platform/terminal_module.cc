// The terminal front end as a module of its own: ncursesw and the
// terminal's description are loaded only by a run that shows the screen.
#include "platform/terminal_module.hh"

extern "C" [[gnu::visibility("default")]] void QrvTerminalModule(TerminalModule* m) {
    m->open = [](Screen& screen) { return new TerminalUI(screen); };
    m->restore = [](TerminalUI& ui) { ui.restore(); };
    m->handOver = [](TerminalUI& ui) { ui.handOver(); };
    m->close = [](TerminalUI* ui) { delete ui; };
}
