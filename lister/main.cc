#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "lister/lister.hh"
#include "platform/host_drives.hh"
#include "platform/stop_request.hh"

namespace {

// qrvlist --dir X: the DOS name and the host name of each entry of a drive.
int ListDrive(const HostConfig& config, const std::vector<std::string>& rest) {
    std::string drive = rest[0].size() > 6 && rest.size() == 1 ? rest[0].substr(6)
                        : rest.size() == 2 && rest[0] == "--dir" ? rest[1] : "";
    char letter = drive.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    if (letter < 'A' || letter > 'D' || (drive.size() > 1 && drive != std::string(1, drive[0]) + ":")) {
        std::fprintf(stderr, "qrvlist: --dir wants one drive, A: to D: (as in --dir C:)\n");
        return 2;
    }
    const std::string& folder = config.driveFolders[letter - 'A'];
    if (folder.empty()) {
        std::fprintf(stderr, "qrvlist: --dir %c: no folder is mapped to drive %c:\n", letter, letter);
        return 2;
    }
    for (const DosEntry& e : DosEntriesOf(folder))
        if (!e.dosName.empty())
            std::printf("%-12s  %s\n", e.dosName.c_str(), e.hostName.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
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
    if (!rest.empty() && (rest[0] == "--dir" || rest[0].rfind("--dir=", 0) == 0))
        return ListDrive(config, rest);
    if (!rest.empty()) {
        std::fprintf(stderr, "qrvlist: unknown argument '%s'\n%s", rest[0].c_str(),
                     HostFlagsHelp().c_str());
        return 2;
    }
    return RunInTerminal(config, RunLister);
}
