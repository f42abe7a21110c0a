// What a user reads: the manual pages as groff renders them and the
// programs' --help texts on an 80-column terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "shell_word.hh"

namespace {

// Standard output (and standard error, where the command says so) of `command`.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, got);
        ::pclose(p);
    }
    return out;
}

TEST(ManualPages, RenderWithoutWarnings) {
    if (std::system("groff -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "groff is not installed";
    bool mandoc = std::system("command -v mandoc >/dev/null 2>&1") == 0;
    for (const char* page : {"qrvlist", "QRVMAIL", "qrvprint"}) {
        std::string file = std::string(QRV_BUILD_DIR "/man/") + page + ".1";
        EXPECT_EQ(Output("groff -man -Tutf8 -wall -z " + ShellWord(file) + " 2>&1"), "") << page;
        if (mandoc) {
            EXPECT_EQ(Output("mandoc -Tlint -W warning " + ShellWord(file) + " 2>&1"), "") << page;
        }
    }
}

// A line of 80 characters wraps on some terminals and leaves a blank line.
TEST(HelpTexts, FitAnEightyColumnTerminal) {
    for (const char* command : {"qrvlist --help", "qrvlist --list --help", "QRVMAIL --help",
                                "qrvprint --help"}) {
        std::istringstream text(Output(ShellWord(QRV_BIN_DIR "/") + command));
        int lines = 0;
        for (std::string line; std::getline(text, line); ++lines)
            EXPECT_LT(line.size(), 80u) << command << ":\n" << line;
        EXPECT_GT(lines, 5) << command;
    }
}

}  // namespace
