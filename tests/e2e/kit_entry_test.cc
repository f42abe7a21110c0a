// Field entry as a user meets it: kitdemo in a real pseudo-terminal, with
// the editing keys typed through tmux.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "e2e_support.hh"
#include "tmux_session.hh"
#include "tmux_steps.hh"

namespace {

// With exec the shell that runs the command line becomes kitdemo, so the session ends when the
// program does and its exit status is the program's own. A test may put an assignment such as
// TERM=screen in front of it.
const std::string KitDemo = "exec " + ShellWord(std::string(QRV_BIN_DIR) + "/kitdemo");

std::string Result(const std::string& text) { return Centred(text); }

}  // namespace

TEST(KitEntry, EditingKeysFromTheTerminal) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession s(KitDemo);
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
    EXPECT_NE(s.row(3).find("Kit Demo"), std::string::npos);
    // Columns count from 1: "Enter Name [" takes 12, so the field's first position is column 13.
    EXPECT_EQ(s.cursorCol(), 13);

    s.sendText("ABCDE");
    // After ABCDE the cursor stands on position 6; two Lefts put it on D, and Ins makes the X push
    // D and E along instead of replacing D.
    s.sendKeys({"Left", "Left", "IC"});
    s.sendText("X");
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [ABCXDE......]"));
    // The cursor is on D again, now at position 5: 12 + 5 = 17.
    EXPECT_EQ(s.cursorCol(), 17);

    // Back Tab goes to the start of the field, Del takes the A away, Right steps from B to C, and
    // Ctrl-End clears from there on, which leaves B.
    s.sendKeys({"BTab", "DC", "Right", "C-End", "Enter"});
    ASSERT_TRUE(RowBecomes(s, 21, Result("Field 1 outcome 1 value 0 key 13 reply [B]")));
    // The form's top row is 9, so field 1 has that row, and its accepted value stands at the end
    // of it.
    EXPECT_EQ(s.row(9).substr(s.row(9).size() - 2), " B");

    s.sendKeys({"F1"});
    // kitdemo has no case for outcome 4, so it goes to the error text and asks field 2 again. The
    // result on row 21 is written before that error, so once row 24 is right, row 21 can be
    // checked without waiting.
    ASSERT_TRUE(RowBecomes(s, 24, Result("Function Key = F1 Not Available at this Point")));
    EXPECT_EQ(s.row(21), Result("Field 2 outcome 4 value 59 key 59 reply [ ]"));
    // The error text leaves its row after a pause; the next value is typed when it has gone.
    ASSERT_TRUE(RowBecomes(s, 24, ""));

    s.sendText("12.5");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(RowBecomes(s, 21, Result("Field 2 outcome 1 value 12.5 key 13 reply [12.5]")));
    // The same text that the amount field took is refused by the count field, whose type is 2. The
    // kit asks again by itself, with the field empty, and kitdemo gets no outcome for the refused
    // entry.
    s.sendText("12.5");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(RowBecomes(s, 24, Result("12.5 Is Not an Integer Number")));
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Count [.....]"));

    // A lone ESC starts the entry over; Up backs up to the previous field.
    s.sendText("77");
    s.sendKeys({"Escape"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Count [.....]"));
    // The count is field 3; backing up takes kitdemo's field number to 2, so the amount is asked
    // again, with an empty field.
    s.sendKeys({"Up"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Amount [........]"));

    s.sendKeys({"End"});
    ASSERT_TRUE(RowBecomes(s, 23, "Press END key again to End, space bar to continue [.]"));
    // The question up to and including its bracket is 51 characters long, so the reply goes in
    // column 52.
    EXPECT_EQ(s.cursorCol(), 52);
    s.sendKeys({"Space"});
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Amount [........]"));
    // Both keys go out together: the second must still be there when the question is asked.
    s.sendKeys({"End", "End"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_NE(s.screen().find("│   End Program   │"), std::string::npos) << s.screen();
}

// Shift held with a cursor key (typing capitals) changes nothing, as on
// the PC.
TEST(KitEntry, ShiftedCursorKeysAreTheKeys) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession s(KitDemo);
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
    s.sendText("ABC");
    // From position 4 two Lefts reach the B, Del leaves AC, Home goes to the A, and one more Left
    // stays there. The X then overwrites the A, giving XC.
    s.sendKeys({"S-Left", "S-Left", "S-DC", "S-Home", "S-Left"});
    s.sendText("X");
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [XC..........]"));
    s.sendKeys({"S-End"});
    ASSERT_TRUE(RowBecomes(s, 23, "Press END key again to End, space bar to continue [.]"));
    s.sendKeys({"S-End"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);
}

TEST(KitEntry, CtrlCStops) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession s(KitDemo);
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
    s.sendText("AB");
    s.sendKeys({"C-c"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 1);
    // The line feed in the search text makes STOP begin a row, not follow the half-typed entry.
    EXPECT_NE(s.screen().find("\nSTOP"), std::string::npos) << s.screen();
}

TEST(KitEntry, CtrlJIsAControlKeyNotEnter) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TmuxSession s(KitDemo);
    // The prompt must be up first: before the program sets its own terminal modes, a line feed
    // cannot be told from an Enter typed at the shell.
    ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
    s.sendText("AB");
    s.sendKeys({"C-j"});
    // Ctrl-J comes as code 10 where Enter gives 13, and the entry is left with an empty reply
    // instead of AB.
    ASSERT_TRUE(RowBecomes(s, 21, Result("Field 1 outcome 4 value 10 key 10 reply [ ]")));
    ASSERT_TRUE(RowBecomes(s, 24, Result("Function Key = Control J Not Available at this Point")));
}

// The bytes the program sends to the terminal, from the moment this is made.
struct TerminalOutput {
    TmuxSession& session;
    std::string file;
    TerminalOutput(TmuxSession& s, const std::string& path) : session(s), file(path) {
        // The pipe takes the bytes as the program wrote them; a captured screen would show just
        // their effect, without the cursor shape sequences. The path stands between single quotes,
        // so it must contain none.
        s.tmux({"pipe-pane", "-O", "-t", "qrv", "cat > '" + file + "'"});
    }
    // cat writes the file on its own time, so the bytes are looked for up to 250 times, 20 ms
    // apart, about 5 seconds in all, before this gives false.
    bool waitFor(const std::string& bytes) {
        for (int i = 0; i < 250; ++i) {
            if (text().find(bytes) != std::string::npos)
                return true;
            usleep(20000);
        }
        return false;
    }
    std::string text() const { return ReadFile(file); }
};

TEST(KitEntry, UnderlineCursorToOverwriteBlockToInsert) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    TempFolder dir("qrv-cursor");
    // The terminal's cursor style sequences: 4 is a steady underline, 2 a steady block and 0 the
    // terminal's default.
    const std::string underline = "\033[4 q", block = "\033[2 q", own = "\033[0 q";
    {
        TmuxSession s("TERM=xterm-256color " + KitDemo);
        ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
        TerminalOutput out(s, (dir.path / "xterm").string());
        s.sendText("AB");
        s.sendKeys({"Left", "IC"});
        ASSERT_TRUE(out.waitFor(block)) << out.text();
        s.sendKeys({"Left"});  // insert mode ends
        s.sendKeys({"End"});
        ASSERT_TRUE(RowBecomes(s, 23, "Press END key again to End, space bar to continue [.]"));
        s.sendKeys({"End"});
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        // At the end the terminal gets its own shape back.
        ASSERT_TRUE(out.waitFor(own)) << out.text();
        std::string bytes = out.text();
        // Each search starts where the one before it matched, so this holds only if block,
        // underline and the default came in that order. A failed search gives npos, and searching
        // from there fails too.
        size_t b = bytes.find(block), u = bytes.find(underline, b), o = bytes.find(own, u);
        EXPECT_TRUE(b != std::string::npos && u != std::string::npos && o != std::string::npos)
            << bytes;
    }
    {
        // A terminal that does not say it can change the shape gets no such bytes.
        TmuxSession s("TERM=screen " + KitDemo);
        ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [............]"));
        TerminalOutput out(s, (dir.path / "screen").string());
        // Ins is pressed here as well, since that is what brings the block shape on the other
        // terminal.
        s.sendKeys({"IC"});
        s.sendText("Z");
        ASSERT_TRUE(RowBecomes(s, 23, "Enter Name [Z...........]"));
        s.sendKeys({"End", "End"});
        ASSERT_TRUE(s.waitForExit()) << s.screen();
        // The three shape sequences all end in a space and a q, so one search covers them.
        EXPECT_EQ(out.text().find(" q"), std::string::npos) << out.text();
    }
}
