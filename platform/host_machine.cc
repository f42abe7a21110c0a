// Placeholder until the host devices land.
#include "platform/host_machine.hh"

#include <stdexcept>

HostConfig ParseHostFlags(int argc, char** argv, std::vector<std::string>& rest) {
    for (int i = 1; i < argc; ++i)
        rest.emplace_back(argv[i]);
    return {};
}
std::string HostFlagsHelp() { return {}; }
int RunInTerminal(const HostConfig&, const std::function<void(Machine&)>&) { return 0; }
