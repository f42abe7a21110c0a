// The lister in a real terminal: from the intro through the options and the
// program selection to the printed listing of a sample program and the End
// Program box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.hh"
#include "tmux_session.hh"
#include "tmux_steps.hh"

namespace {

namespace fs = std::filesystem;

}  // namespace

// Walks through the whole dialogue with the defaults where it can. No folder is given for drive C,
// yet the sample program and the options file are found, so both come from the delivered folder.
// Each key waits for its prompt, so a failure shows the screen at which the dialogue stuck.
TEST(ListerSession, ListsASampleProgramFromTheDeliveredFolder) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-lister");
    const fs::path printed = dir.path / "out.PRN";
    TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/qrvlist") + " --drive A=" +
                      ShellWord(dir.path) + " --printer " + ShellWord(printed) + " --pause-scale 0",
                  80, 25, dir.path.string());

    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    EXPECT_NE(s.screen().find("Quorveled Lister Options"), std::string::npos);
    EXPECT_NE(s.screen().find(".BAS"), std::string::npos) << "options from the delivered file";
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Address of Drive containing Programs")) << s.screen();
    s.sendText("c");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Source Program Name No. 1")) << s.screen();
    // The name goes without an extension and in small letters; the lister's table shows it as
    // TABLES.
    s.sendText("tables");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Beginning Line No. [1....]")) << s.screen();
    // Enter alone takes the number offered in the brackets, here 1 and then 65529, which selects
    // the whole program.
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Ending Line No. [65529]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Source Program Name No. 2")) << s.screen();
    EXPECT_NE(s.row(7).find("TABLES"), std::string::npos) << s.screen();
    // An empty second name ends the selection and starts the printing.
    s.sendKeys({"Enter"});

    ASSERT_TRUE(s.waitFor("End Program", TmuxSession::Duration(15000))) << s.screen();
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);

    // The printer file is read after the program has exited, when its output is complete.
    std::string listing = ReadFile(printed);
    EXPECT_NE(listing.find("Multiplication Tables"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Program Exit = END"), std::string::npos) << listing;
    EXPECT_NE(listing.find("FOR K = 1 TO 4"), std::string::npos) << listing;
    // The sample joins statements with colons; the listing puts the later one on a line that
    // begins with its colon.
    EXPECT_NE(listing.find(": NEXT J"), std::string::npos) << "one statement a line";
    // The last page is ended too, so the printout closes with a form feed.
    EXPECT_EQ(listing.back(), '\f');
}

TEST(ListerSession, AProgramLinkedFromOutsideTheDriveIsABadFileName) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-lister");
    fs::create_directories(dir.path / "drive");
    std::ofstream(dir.path / "SECRET.BAS") << "10 REM secret\r\n";
    // The target is taken from the link's own folder, so it is the SECRET.BAS above the folder
    // that is mapped as drive A.
    fs::create_symlink("../SECRET.BAS", dir.path / "drive" / "LINK.BAS");
    const fs::path printed = dir.path / "out.PRN";
    TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/qrvlist") + " --drive A=" +
                      ShellWord(dir.path / "drive") + " --printer " + ShellWord(printed) +
                      " --pause-scale 0",
                  80, 25, dir.path.string());

    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "a"));
    ASSERT_NO_FATAL_FAILURE(ListOneProgram(s, "link"));

    // 64 is BASIC's error number for a bad file name. It appears when the program is opened, after
    // the name itself was taken in the dialogue.
    ASSERT_TRUE(s.waitFor("ERR=  64", TmuxSession::Duration(15000))) << s.screen();
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    EXPECT_EQ(s.exitStatus(), 2);
    // The search is for the small letters of the REM text, which the file's name in capitals
    // cannot match. If there is no printer file, ReadFile gives an empty text and this holds as
    // well.
    EXPECT_EQ(ReadFile(printed).find("secret"), std::string::npos);
}

// A FIFO on a drive gives its bytes once, but the run reads a program more
// than once (its title, then its lines): written once, its whole program
// is listed, and the run does not wait for a second writer.
TEST(ListerSession, AProgramFromAFifoIsListedWhole) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-lister");
    const fs::path fifo = dir.path / "PIPED.BAS";
    // mkfifo fails on file systems without FIFOs, which says nothing about the lister, so the test
    // is skipped.
    if (std::system(("mkfifo " + ShellWord(fifo)).c_str()) != 0)
        GTEST_SKIP() << "no FIFO can be made here";
    std::string program = "10 ZTITLE$=\"FROM A PIPE\"\r\n25 END\r\n";
    for (int line = 30; line <= 3000; line += 10)
        program += std::to_string(line) + " PRINT \"LINE " + std::to_string(line) + "\"\r\n";
    std::ofstream(dir.path / "source") << program;
    // A writer that gives up when nobody reads, so that a failed run leaves none behind.
    std::system(("(timeout 30 sh -c " +
                 ShellWord("cat " + ShellWord(dir.path / "source") + " >" + ShellWord(fifo)) +
                 " &)").c_str());
    const fs::path printed = dir.path / "out.PRN";
    // The writer is already running in the background, but opening a FIFO for writing waits for a
    // reader, so its bytes go out when the lister opens the program.
    TmuxSession s("exec " + ShellWord(std::string(QRV_BIN_DIR) + "/qrvlist") + " --drive A=" +
                      ShellWord(dir.path) + " --printer " + ShellWord(printed) + " --pause-scale 0",
                  80, 25, dir.path.string());

    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "a"));
    ASSERT_NO_FATAL_FAILURE(ListOneProgram(s, "piped"));

    // A lister that opened the FIFO a second time would wait for another writer, and the time
    // limit here would run out.
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
    std::string listing = ReadFile(printed);
    EXPECT_NE(listing.find("FROM A PIPE"), std::string::npos);
    EXPECT_NE(listing.find("Program Exit = END"), std::string::npos);
    EXPECT_NE(listing.find(" 3000    PRINT \"LINE 3000\"\r\n"), std::string::npos);
}
