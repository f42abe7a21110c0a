#include <cstdio>
#include <stdexcept>

#include "lister/lister.hh"

int main(int argc, char** argv) {
    std::vector<std::string> rest;
    HostConfig config;
    try {
        config = ParseHostFlags(argc, argv, rest);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "qrvlist: %s\n", e.what());
        return 2;
    }
    if (!rest.empty() && rest[0] == "--list")
        return RunBatchListing(config, rest);
    if (!rest.empty()) {
        std::fprintf(stderr, "qrvlist: unknown argument '%s'\n%s", rest[0].c_str(),
                     HostFlagsHelp().c_str());
        return 2;
    }
    return RunInTerminal(config, [&config](Machine& m) { RunLister(m, config.crossReference); });
}
