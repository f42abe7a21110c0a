// --printer - in batch mode: the printer's own bytes into a pipe or a file,
// UTF-8 text onto a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.hh"
#include "tmux_session.hh"

namespace {

const std::string Program = "10 ' \xc4\xc4 boxed \xc4\xc4\r\n20 GOTO 10\r\n";

TEST(PrinterText, StandardOutputGetsBytesInAFileAndTextOnATerminal) {
    TempFolder dir;
    std::ofstream(dir.path / "BOX.BAS", std::ios::binary) << Program;
    std::string list = ShellWord(std::string(QRV_BIN_DIR) + "/qrvlist") + " --list --printer - " +
                       ShellWord(dir.path / "BOX.BAS");
    ASSERT_EQ(system((list + " > " + ShellWord(dir.path / "out")).c_str()), 0);
    std::string bytes = ReadFile(dir.path / "out");
    EXPECT_NE(bytes.find("\xc4\xc4 boxed \xc4\xc4\r\n"), std::string::npos);
    EXPECT_EQ(bytes.back(), '\f');

    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession s("exec " + list, 80, 60);
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
    std::string screen = s.screen();
    EXPECT_NE(screen.find("\u2500\u2500 boxed \u2500\u2500\n"), std::string::npos) << screen;
    // No progress line in the way.
    EXPECT_EQ(screen.rfind("qrvlist", 0), std::string::npos) << screen;
    EXPECT_NE(screen.find("   20    GOTO 10"), std::string::npos) << screen;
}

}  // namespace
