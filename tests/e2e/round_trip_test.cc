// The two programs starting each other in a real terminal: the lister's
// space-and-Enter starts QRVMAIL, the letter is printed, and the lister
// comes back with its intro screen.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hh"
#include "tmux_session.hh"
#include "tmux_steps.hh"

namespace {

namespace fs = std::filesystem;

const std::string BinDir = QRV_BIN_DIR;

std::string Flags(const TempFolder& dir) {
    return " --drive A=" + ShellWord(dir.path) + " --printer " + ShellWord(dir.path / "out.PRN") +
           " --pause-scale 0";
}

const std::string Col20(19, ' ');

// From the ready prompt: the four fields, then Y at the print question.
void FillAndPrint(TmuxSession& s) {
    ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
    s.sendKeys({"Enter"});
    const char* fields[][2] = {{"Name Line [", "Jane Doe"},
                               {"Address Line 1 [", "12 Elm Street"},
                               {"Address Line 2 [", "Springfield"},
                               {"Address Line 3 [", ""}};
    for (auto& f : fields) {
        ASSERT_TRUE(s.waitFor(f[0])) << s.screen();
        if (*f[1])
            s.sendText(f[1]);
        s.sendKeys({"Enter"});
    }
    ASSERT_TRUE(s.waitFor("Ready to Print Letter? Y or N [.]")) << s.screen();
    s.sendText("y");
    s.sendKeys({"Enter"});
}

// End, and End again at the question it asks: the program ends.
void EndTwice(TmuxSession& s) {
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("Press END key again")) << s.screen();
    s.sendKeys({"End"});
}

}  // namespace

TEST(RoundTrip, ListerStartsTheLetterWhichPrintsAndStartsTheListerAgain) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-roundtrip");
    TmuxSession s("exec " + ShellWord(BinDir + "/qrvlist") + Flags(dir), 80, 25, dir.path.string());
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Space", "Enter"});
    ASSERT_TRUE(s.waitFor("Maillist/Donation Assistance")) << s.screen();
    ASSERT_NO_FATAL_FAILURE(FillAndPrint(s));

    // The lister begins afresh: its title and intro prompt are back.
    ASSERT_TRUE(s.waitUntil([](const std::string& screen) {
        return screen.find("Quorvel Lister") != std::string::npos &&
               screen.find("for Maillist/Donation assistance [.]") != std::string::npos;
    })) << s.screen();
    EXPECT_FALSE(s.exited());

    std::string printed = ReadFile(dir.path / "out.PRN");
    EXPECT_TRUE(std::regex_search(printed, std::regex("^(\r\n){5}[A-Z][a-z]+ [0-9]{2}, [0-9]{4}\r\n")))
        << printed;
    EXPECT_NE(printed.find("Dear Sirs,\r\n"), std::string::npos) << printed;
    std::string block = Col20 + "Jane Doe\r\n" + Col20 + "12 Elm Street\r\n" + Col20 +
                        "Springfield\r\n\r\n __ \r\n";
    EXPECT_NE(printed.find(block), std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.size() - 6), "\f\r\n\f\r\n");

    // And the lister still takes keys: End twice ends it.
    ASSERT_NO_FATAL_FAILURE(EndTwice(s));
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
}

TEST(RoundTrip, LetterWithoutAListerBesideItEndsQuietly) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-roundtrip");
    // A copy of QRVMAIL and its terminal module alone in a folder: there is
    // no qrvlist to start.
    fs::copy_file(BinDir + "/QRVMAIL", dir.path / "QRVMAIL");
    fs::copy_file(BinDir + "/qrvterm.so", dir.path / "qrvterm.so");
    std::string letter = ShellWord(dir.path / "QRVMAIL");
    TmuxSession s(letter + Flags(dir) + "; echo \"shell again, status $?\"", 80, 25,
                  dir.path.string());
    ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
    ASSERT_NO_FATAL_FAILURE(EndTwice(s));
    // The terminal is back in the shell's hands, which writes after it.
    ASSERT_TRUE(s.waitFor("shell again, status 1")) << s.screen();
    EXPECT_TRUE(s.waitForExit()) << s.screen();
    // Nothing on the screen: it keeps the end box, and the reason follows
    // it on the shell's lines.
    std::string last = s.screen();
    EXPECT_NE(last.find("End Program"), std::string::npos) << last;
    EXPECT_LT(last.find("End Program"), last.find("QRVMAIL: cannot start qrvlist")) << last;
}

TEST(RoundTrip, LetterThatThePrinterCannotTakeEndsWithoutStartingTheLister) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-roundtrip");
    // qrvlist is beside QRVMAIL here: only the printer stands in the way, on
    // a disk where no file may grow.
    TmuxSession s("(ulimit -f 0; exec " + ShellWord(BinDir + "/QRVMAIL") + " --drive A=" +
                      ShellWord(dir.path) +
                      " --printer full.prn --pause-scale 0); echo \"shell again, status $?\"",
                  80, 25, dir.path.string());
    ASSERT_NO_FATAL_FAILURE(FillAndPrint(s));
    ASSERT_TRUE(s.waitFor("shell again, status 1")) << s.screen();
    std::string last = s.screen();
    EXPECT_NE(last.find("Printing Letter"), std::string::npos) << last;
    EXPECT_EQ(last.find("Quorvel Lister"), std::string::npos) << last;
}

// The letter program's quiet end keeps its screen, and then says on
// standard error, in one line, why the letter or the lister did not come.
TEST(RoundTrip, ALetterProgramThatEndsOnAFailureSaysWhyOnStandardError) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* printer;
        bool alone;  // no qrvlist beside QRVMAIL
        bool print;  // the letter is printed, else End twice
        std::string says;  // a regular expression
    };
    const std::vector<Case> cases = {
        {"'|cat >/dev/null; exit 4'", false, true,
         "QRVMAIL: the letter was not printed: error 25: the printer reports a fault \\(the "
         "printer command cat >/dev/null; exit 4 \\(it ended with status 4\\)\\)\n"},
        // Refused before the last line: the printer's close says it once.
        {"'|false'", false, true,
         "QRVMAIL: the letter was not printed: error 25: the printer reports a fault \\([0-9]+ "
         "bytes were not printed on the printer command false \\(it ended with status 1\\)\\)\n"},
        {"out.PRN", true, false,
         "QRVMAIL: cannot start qrvlist: error 53: file not found \\(qrvlist\\)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        TempFolder dir("qrv-roundtrip");
        std::string letter = ShellWord(BinDir + "/QRVMAIL");
        if (c.alone) {
            fs::copy_file(BinDir + "/QRVMAIL", dir.path / "QRVMAIL");
            fs::copy_file(BinDir + "/qrvterm.so", dir.path / "qrvterm.so");
            letter = ShellWord(dir.path / "QRVMAIL");
        }
        TmuxSession s(letter + " --drive A=" + ShellWord(dir.path) + " --printer " + c.printer +
                          " --pause-scale 0 2>err; echo \"shell again, status $?\"",
                      80, 25, dir.path.string());
        if (c.print) {
            ASSERT_NO_FATAL_FAILURE(FillAndPrint(s));
        } else {
            ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
            ASSERT_NO_FATAL_FAILURE(EndTwice(s));
        }
        ASSERT_TRUE(s.waitFor("shell again, status 1")) << s.screen();
        EXPECT_EQ(s.screen().find("Quorvel Lister"), std::string::npos) << s.screen();
        std::string said = ReadFile(dir.path / "err");
        EXPECT_TRUE(std::regex_match(said, std::regex(c.says))) << said;
    }
}

// The other program there but not to be run (its execute permission taken
// away) is refused access, and the message says so: the lister's error
// report in the dialogue, the letter's quiet end with its line on
// standard error. The terminal is the shell's again.
TEST(RoundTrip, AProgramToStartThatMayNotBeRunIsSaidToBeSo) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* starts;
        const char* other;
    } cases[] = {{"qrvlist", "QRVMAIL"}, {"QRVMAIL", "qrvlist"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starts);
        TempFolder dir("qrv-roundtrip");
        for (const char* file : {"qrvlist", "QRVMAIL", "qrvterm.so"})
            fs::copy_file(BinDir + "/" + file, dir.path / file);
        fs::permissions(dir.path / c.other, fs::perms::owner_read | fs::perms::owner_write);
        TmuxSession s(ShellWord(dir.path / c.starts) + Flags(dir) +
                          " 2>err; echo \"shell again, status $?\"; stty -a",
                      80, 25, dir.path.string());
        if (c.starts == std::string("qrvlist")) {
            ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
            s.sendText(" ");
            s.sendKeys({"Enter"});
            ASSERT_TRUE(s.waitFor("shell again, status 2")) << s.screen();
            EXPECT_NE(s.screen().find("ERR=  75   ERL=  110"), std::string::npos) << s.screen();
            EXPECT_NE(s.screen().find("the letter program: the program may not be run\n(access "
                                      "denied) - QRVMAIL."),
                      std::string::npos)
                << s.screen();
        } else {
            ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
            ASSERT_NO_FATAL_FAILURE(EndTwice(s));
            ASSERT_TRUE(s.waitFor("shell again, status 1")) << s.screen();
            EXPECT_EQ(ReadFile(dir.path / "err"),
                      "QRVMAIL: cannot start qrvlist: error 75: the program may not be run "
                      "(access denied) (qrvlist)\n");
        }
        EXPECT_NE(s.screen().find(" icanon "), std::string::npos) << s.screen();
        EXPECT_NE(s.screen().find(" echo "), std::string::npos) << s.screen();
    }
}

// A page target that got no pages leaves no file, also when its program
// ends by starting the other (and so never runs its destructors).
TEST(RoundTrip, APageTargetWithNothingPrintedLeavesNoFileAcrossTheChain) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    for (const char* target : {"out.pdf", "out.txt", "out.html"}) {
        SCOPED_TRACE(target);
        TempFolder dir("qrv-roundtrip");
        TmuxSession s("exec " + ShellWord(BinDir + "/QRVMAIL") + " --drive A=" + ShellWord(dir.path) +
                          " --printer " + target + " --pause-scale 0",
                      80, 25, dir.path.string());
        ASSERT_TRUE(s.waitFor("when ready [.]")) << s.screen();
        ASSERT_NO_FATAL_FAILURE(EndTwice(s));
        ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
        ASSERT_NO_FATAL_FAILURE(EndTwice(s));
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        EXPECT_EQ(s.exitStatus(), 0);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << s.screen();
    }
}

// --xref goes through the letter program to the lister it starts again.
TEST(RoundTrip, CrossReferenceFlagIsPassedOnThroughTheLetter) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-roundtrip");
    TmuxSession s("exec " + ShellWord(BinDir + "/qrvlist") + " --xref" + Flags(dir), 80, 25, dir.path.string());
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Space", "Enter"});
    ASSERT_NO_FATAL_FAILURE(FillAndPrint(s));
    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "c"));
    ASSERT_NO_FATAL_FAILURE(ListOneProgram(s, "tables"));
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);

    std::string printed = ReadFile(dir.path / "out.PRN");
    size_t listing = printed.find("Program: TABLES.BAS");
    size_t xref = printed.find("\r\nLine references\r\n");
    ASSERT_NE(listing, std::string::npos) << printed;
    ASSERT_NE(xref, std::string::npos) << printed;
    EXPECT_LT(listing, xref);
    EXPECT_NE(printed.find("\r\nVariables\r\n", xref), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - 4), "\f\r\n\f");
}
