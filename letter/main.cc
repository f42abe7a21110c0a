#include <cstdio>
#include <stdexcept>

#include "letter/letter.hh"
#include "platform/host_machine.hh"

int main(int argc, char** argv) {
    std::vector<std::string> rest;
    HostConfig config;
    try {
        config = ParseHostFlags(argc, argv, rest);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "QRVMAIL: %s\n", e.what());
        return 2;
    }
    if (!rest.empty()) {
        std::fprintf(stderr, "QRVMAIL: unknown argument '%s'\n%s", rest[0].c_str(),
                     HostFlagsHelp().c_str());
        return 2;
    }
    return RunInTerminal(config, RunLetter);
}
