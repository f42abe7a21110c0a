// Placeholder until the terminal front end lands.
#include "platform/terminal_ui.hh"

#include <stdexcept>

struct TerminalUI::Impl {};
TerminalUI::TerminalUI(Screen&) { throw std::runtime_error("no terminal front end yet"); }
TerminalUI::~TerminalUI() = default;
std::optional<Key> TerminalUI::poll() { return std::nullopt; }
Key TerminalUI::wait() { return Key{}; }
void TerminalUI::present(bool) {}
void TerminalUI::beep(int, double) {}
void TerminalUI::restore() {}
