/*
 * Splits the command line into host settings and remaining arguments, then lets the first
 * remaining argument pick one mode. Help, version and the listing of a drive are answered here,
 * while --list and the dialogue are handed on with the same settings. Each mode returns straight
 * from main, so none falls through into the next. What is returned is the exit status and has to
 * agree with the statuses listed in the help text.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lister/lister.hh"
#include "platform/escaped_name.hh"
#include "platform/host_drives.hh"
#include "platform/standard_files.hh"
#include "platform/stop_request.hh"

namespace {

// The blank line at the end parts this text from that of HostFlagsHelp, which main prints right
// after it.
const char Help[] =
    "usage: qrvlist [machine flags]\n"
    "       qrvlist --list [machine flags] [--options FILE] [--name NAME]\n"
    "               PATH[:FROM-TO] ...\n"
    "       qrvlist [--drive X=FOLDER] --dir X:\n"
    "       qrvlist --help | --version\n"
    "\n"
    "The Quorvel Lister prints programs in line-numbered BASIC as structured\n"
    "listings on the printer LPT1: (see --printer).\n"
    "\n"
    "Without --list it runs its dialogue on the terminal (80x24 or larger): the\n"
    "options, the drive, then up to 26 programs with their first and last lines.\n"
    "Its options are saved in QRVOPT where it was found; once installed, drive\n"
    "C: is a folder of your own, qrvlist under $XDG_DATA_HOME (by default\n"
    "~/.local/share).\n"
    "\n"
    "With --list it lists host files without the dialogue, for scripts; the\n"
    "printed bytes are those the dialogue prints for the same programs:\n"
    "  PATH[:FROM-TO]      a program and the lines to list (100-, -500 also work;\n"
    "                      default: the options' first and last lines); - reads\n"
    "                      the program from standard input\n"
    "  --options FILE      the options file (default: QRVOPT on the first of the\n"
    "                      drives A: to D: that has it)\n"
    "  --name NAME         the name printed for a program read from standard input\n"
    "                      (default stdin)\n"
    "\n"
    "  --dir X:            the files of drive X:, each as its DOS name and its\n"
    "                      host name\n"
    "  -h, --help          this text\n"
    "  --version           the version\n"
    "\n"
    "Exit status in the dialogue: 0 ended, 1 stopped (STOP) or QRVOPT on no\n"
    "drive, 2 stopped by the error report or could not start; with --list: 0\n"
    "listed, 1 a program was not found, 2 a usage or unexpected error; 128+N\n"
    "ended by signal N (SIGHUP, SIGINT, SIGTERM).\n"
    "\n";

// qrvlist --dir X: the DOS name and the host name of each entry of a drive.
int ListDrive(const HostConfig& config, const std::vector<std::string>& rest) {
    // Both spellings end up as the bare drive: "--dir=C:" is cut after its six-character prefix,
    // and "--dir C:" takes the second argument. Anything else, such as "--dir=" alone or an extra
    // argument, leaves an empty string, which the test below refuses.
    std::string drive = rest[0].size() > 6 && rest.size() == 1 ? rest[0].substr(6)
                        : rest.size() == 2 && rest[0] == "--dir" ? rest[1] : "";
    char letter = drive.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    // An empty drive gives letter 0 and fails here too. "c", "C" and "c:" pass, "C:\" does not.
    // Past this test the letter is A to D, which keeps the index into driveFolders within 0 to 3.
    if (letter < 'A' || letter > 'D' || (drive.size() > 1 && drive != std::string(1, drive[0]) + ":")) {
        std::fprintf(stderr, "qrvlist: --dir wants one drive, A: to D: (as in --dir C:)\n");
        return 2;
    }
    const std::string& folder = config.driveFolders[letter - 'A'];
    if (folder.empty()) {
        std::fprintf(stderr, "qrvlist: --dir %c: no folder is mapped to drive %c:\n", letter, letter);
        return 2;
    }
    int error = 0;
    std::vector<DosEntry> entries = DosEntriesOf(folder, &error);
    if (error) {
        std::fprintf(stderr, "qrvlist: --dir %c: %s: %s\n", letter,
                     EscapedName(folder, Backslash::Escaped).c_str(), std::strerror(error));
        return 2;
    }
    // Entries without a DOS name are left out silently. The width of 12 fits the longest DOS name:
    // 8 characters, the period and 3 more.
    for (const DosEntry& e : entries)
        if (!e.dosName.empty())
            std::printf("%-12s  %s\n", e.dosName.c_str(),
                        EscapedName(e.hostName, Backslash::Escaped).c_str());
    return StandardOutputWritten("qrvlist") ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardFiles();
    IgnoreFileSizeSignal();
    std::vector<std::string> rest;
    HostConfig config;
    try {
        config = ParseHostFlags(argc, argv, rest);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "qrvlist: %s\n", EscapedName(e.what()).c_str());
        return 2;
    }
    // Only the first remaining argument is looked at: "--help x" prints the help, while "x --help"
    // ends below as the unknown argument x.
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        std::fputs(Help, stdout);
        std::fputs(HostFlagsHelp().c_str(), stdout);
        return StandardOutputWritten("qrvlist") ? 0 : 2;
    }
    if (!rest.empty() && rest[0] == "--version") {
        std::fputs(VersionText("qrvlist").c_str(), stdout);
        return StandardOutputWritten("qrvlist") ? 0 : 2;
    }
    if (!rest.empty() && rest[0] == "--list")
        return RunBatchListing(config, rest);
    if (!rest.empty() && (rest[0] == "--dir" || rest[0].rfind("--dir=", 0) == 0))
        return ListDrive(config, rest);
    if (!rest.empty()) {
        std::fprintf(stderr, "qrvlist: %s: unknown argument (qrvlist --help tells them)\n",
                     EscapedName(rest[0]).c_str());
        return 2;
    }
    // The lambda holds config by reference, which works because config belongs to main and
    // outlives this call.
    return RunInTerminal(config, [&config](Machine& m) { RunLister(m, config.crossReference); });
}
