// Details of the dialogue as a user meets them in a real terminal: refused
// line numbers, STOP, the end of a run without options, the letter
// program's way back to the lister, the stop notice and long option values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.hh"
#include "tmux_session.hh"
#include "tmux_steps.hh"

namespace {

namespace fs = std::filesystem;

const std::string BinDir = QRV_BIN_DIR;

#define SKIP_WITHOUT_TMUX()            \
    if (!TmuxSession::Available())     \
        GTEST_SKIP() << "tmux is not installed"

std::string Lister(const TempFolder& dir, const std::string& more = "") {
    return "exec " + ShellWord(BinDir + "/qrvlist") + " --drive A=" + ShellWord(dir.path) +
           " --printer " + ShellWord(dir.path / "out.PRN") + " --pause-scale 0 " + more;
}

}  // namespace

TEST(DialogueDetails, ANegativeLineNumberIsRefusedAndCtrlCStopsOnALineOfItsOwn) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    // Pauses of their real length, so that the error text can be read.
    TmuxSession s(Lister(dir, "--pause-scale 1"), 80, 25, dir.path.string());
    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "c"));
    s.sendText("tables");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [1....]"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [.....]"));
    s.sendText("-20");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(RowBecomes(s, 24, Centred("-20 Is Invalid")));
    // Asked again, with the default offered again and its hint.
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [1....]"));
    ASSERT_TRUE(RowBecomes(s, 24, Centred("(Press ESC key to change)")));

    s.sendKeys({"C-c"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 1);
    // STOP took the hint's row, which scrolled up, and nothing else is on it.
    EXPECT_EQ(s.row(22), "Enter Beginning Line No. [1....]");
    EXPECT_EQ(s.row(23), "STOP");
}

TEST(DialogueDetails, WithoutOptionsTheShellGoesOnAtRow15) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    // With an alternate screen, on which the last screen is printed anew
    // afterwards, and without one.
    for (std::string term : {"", "TERM=vt100 "}) {
        SCOPED_TRACE(term);
        TmuxSession s(term + Lister(dir, "--drive C="), 80, 25, dir.path.string());
        ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        EXPECT_EQ(s.exitStatus(), 1);
        EXPECT_EQ(s.row(24), Centred("QRVOPT File not found on Drive A B C or D"));
        EXPECT_EQ(s.cursorRow(), 15);
        EXPECT_EQ(s.cursorCol(), 1);
    }
}

TEST(DialogueDetails, TheLettersEndBoxStaysWhileTheListerStartsAndTheListerIsFoundFromDriveB) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    // The lister alone in its folder, the letter program alone on drive B:,
    // each with the terminal module it needs beside it.
    fs::create_directories(dir.path / "bin");
    fs::create_directories(dir.path / "floppy");
    fs::copy_file(BinDir + "/qrvlist", dir.path / "bin/qrvlist");
    fs::copy_file(BinDir + "/qrvterm.so", dir.path / "bin/qrvterm.so");
    fs::copy_file(BinDir + "/QRVMAIL", dir.path / "floppy/QRVMAIL");
    fs::copy_file(BinDir + "/qrvterm.so", dir.path / "floppy/qrvterm.so");
    TmuxSession s("exec " + ShellWord(dir.path / "bin/qrvlist") + " --drive A=" +
                      ShellWord(dir.path) + " --drive B=" + ShellWord(dir.path / "floppy") +
                      " --drive C=" + ShellWord(BinDir + "/data") + " --pause-scale 0 --printer " +
                      ShellWord(dir.path / "out.PRN"),
                  80, 25, dir.path.string());
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Space", "Enter"});
    ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("Press END key again")) << s.screen();
    s.sendKeys({"End"});
    // The lister comes back from its own folder ...
    ASSERT_TRUE(s.waitUntil([](const std::string& screen) {
        return screen.find("Quorvel Lister") != std::string::npos &&
               screen.find("for Maillist/Donation assistance [.]") != std::string::npos;
    })) << s.screen();
    EXPECT_FALSE(s.exited());
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("Press END key again")) << s.screen();
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
    // ... and the letter program's End Program box reached the terminal and
    // stayed there, above the lister's own.
    std::string all = s.tmux({"capture-pane", "-p", "-S", "-", "-t", "qrv"});
    size_t letter = all.find("Maillist/Donation Assistance");
    size_t box = all.find("End Program", letter);
    ASSERT_NE(letter, std::string::npos) << all;
    ASSERT_NE(box, std::string::npos) << all;
    EXPECT_NE(all.find("End Program", box + 1), std::string::npos) << all;
}

TEST(DialogueDetails, TheStopNoticeWrapsBetweenWords) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    fs::path floppy = dir.path / "floppy";
    fs::create_directories(floppy);
    TmuxSession s(Lister(dir, "--drive B=" + ShellWord(floppy)), 80, 25, dir.path.string());
    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "b"));
    fs::remove_all(floppy);  // the disk is taken out
    ASSERT_NO_FATAL_FAILURE(ListOneProgram(s, "prog"));
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    EXPECT_EQ(s.exitStatus(), 2);
    std::istringstream rows(s.screen());
    std::string row, notice;
    while (std::getline(rows, row))
        if (row.rfind("The lister stopped", 0) == 0 || (!notice.empty() && !row.empty()))
            notice += (notice.empty() ? "" : "|") + row;
    EXPECT_EQ(notice, "The lister stopped while opening a program file: the drive is not ready (no|"
                      "folder is mapped to it) - B:PROG.BAS.")
        << s.screen();
}

TEST(DialogueDetails, ALongOptionValueShowsWhatFitsOnItsRow) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    std::ofstream(dir.path / "QRVOPT", std::ios::binary)
        << ".BAS,1,65529,OFF,80,132,3,2," << std::string(255, '0') << "\r\n";
    TmuxSession s(Lister(dir), 80, 25, dir.path.string());
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    // The value fills its row up to the form's edge; the next rows are the
    // other options, as always.
    EXPECT_EQ(s.row(16), std::string(16, ' ') + "8. No of Spaces to Indent/Multi-Line" +
                             std::string(10, ' ') + "2");
    EXPECT_EQ(s.row(17), std::string(16, ' ') + "9. Cond Print ASCII Seq" + std::string(24, '0'));
    for (int row = 18; row <= 22; ++row)
        EXPECT_EQ(s.row(row), "") << s.screen();
}

// A keypad that another program left in application mode sends escape
// sequences; its keys still type what they bear.
TEST(DialogueDetails, TheKeypadTypesInApplicationMode) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    TmuxSession s("printf '\\033='; " + Lister(dir), 80, 25, dir.path.string());
    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "c"));
    ASSERT_EQ(s.tmux({"display", "-p", "-t", "qrv", "#{keypad_flag}"}), "1\n");
    s.sendText("tables");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [1....]"));
    s.sendKeys({"Escape"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [.....]"));
    s.sendKeys({"KP1", "KP2", "KP0", "KP.", "KP5"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [120.5]"));
    s.sendKeys({"BSpace", "BSpace", "KPEnter"});
    ASSERT_TRUE(s.waitFor("Enter Ending Line No.")) << s.screen();
    EXPECT_NE(s.screen().find("Beginning Line No. =          120\n"), std::string::npos)
        << s.screen();
    // + from the keypad backs up, as the other +.
    s.sendKeys({"Escape"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Ending Line No. [.....]"));
    s.sendKeys({"KP+"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Beginning Line No. [1....]"));
}

// Enter typed while the program starts (pressed twice at the shell) came in
// under the shell's terminal modes, which make it a line feed; it is Enter.
TEST(DialogueDetails, EnterTypedWhileTheProgramStartsIsEnter) {
    SKIP_WITHOUT_TMUX();
    TempFolder dir("qrv-details");
    TmuxSession s("sleep 1; " + Lister(dir), 80, 25, dir.path.string());
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    EXPECT_FALSE(s.exited());
}
