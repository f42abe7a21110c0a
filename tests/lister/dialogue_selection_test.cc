/*
 * Checks the choice of the drive and the entry of up to 26 programs, each with a name, a beginning
 * and an ending line. Most tests call ProgramSelect on a context made ready by hand, type the
 * replies and then look at the entries, the program number and the rows of the summary. Entries
 * count from 1, and the name "99" marks the end of a list that is not full. A last test goes all
 * the way from the intro to the end of the program.
 */
#include "dialogue_fixture.hh"
#include "lister/options.hh"
#include "lister/program_selection.hh"

namespace {

class SelectionTest : public Dialogue {
protected:
    // ProgramSelect relies on what earlier phases leave behind: the loaded options, whose line
    // numbers 1 and 65529 are its defaults, the drive, and the number of the program to ask for.
    SelectionTest() {
        LoadOptions(ctx);
        ctx.drive = "C:";
        ctx.programNo = 1;
    }

    std::string Select() {
        return Run([&] { return ProgramSelect(ctx); });
    }

    // Entry n as "NAME|begin|end".
    std::string Entry(int n) const {
        const SelectedProgram& p = ctx.programs.entry.at(n);
        return p.programName + "|" + p.beginningLine + "|" + p.endingLine;
    }
};

const std::string Esc = "\x1b";

TEST_F(SelectionTest, DrivePrompt) {
    struct Case {
        std::string keys;
        std::string result;
        std::string drive;
        std::vector<std::string> messages;
    };
    // The string is split after \x01 because a hex escape takes in every hex digit that follows,
    // and \x01c would be one character. The bare Enter, the ? and the \x01 are passed over without
    // a message.
    const std::vector<Case> cases = {
        {"a\r", Phase(ListerPhase::ProgramSelect), "A:", {}},
        {"D\r", Phase(ListerPhase::ProgramSelect), "D:", {}},
        {"E\r1\r[\r\r?\x01" "c\r", Phase(ListerPhase::ProgramSelect), "C:",
         {"E Is Invalid", "1 Is Invalid", "[ Is Invalid"}},
        {"+", Phase(ListerPhase::OptionsScreen), "-", {}},
    };
    for (const Case& c : cases) {
        sleeper.seen.clear();
        // Neither value is one a good reply leaves, so the test can tell a drive that was set from
        // one left alone, and see the program number go from 5 back to 1.
        ctx.drive = "-";
        ctx.programNo = 5;
        keys().type(c.keys);
        EXPECT_EQ(Run([&] { return DriveSelect(ctx); }), c.result) << c.keys;
        EXPECT_EQ(ctx.drive, c.drive) << c.keys;
        EXPECT_EQ(sleeper.seen, c.messages) << c.keys;
        if (c.drive != "-") {
            EXPECT_EQ(ctx.programNo, 1);
        }
    }
    EXPECT_EQ(Row(7), "");  // rows cleared on the way back to the options
}

TEST_F(SelectionTest, OneProgramWithTheDefaults) {
    // The first Enter ends the name, the next two take the default lines, and the fourth, at the
    // name of program 2, closes the list with the marker 99.
    keys().type("tables\r\r\r\r");
    EXPECT_EQ(Select(), Phase(ListerPhase::ListingRun));
    EXPECT_EQ(Entry(1), "TABLES|    1|65529");
    EXPECT_EQ(Entry(2), "99||");
    EXPECT_EQ(Entry(3), "||");
    EXPECT_EQ(Row(23), "");
    EXPECT_EQ(Row(24), "");
}

TEST_F(SelectionTest, PromptsAndSummary) {
    EXPECT_EQ(Select(), "waiting");
    EXPECT_EQ(Row(23), "Enter Source Program Name No. 1 - to End; Press " + EnterLabel +
                           " [............]");
    keys().type("LOAN\r");
    EXPECT_EQ(Select(), "waiting");
    EXPECT_EQ(Row(23), "Enter Beginning Line No. [1....]");
    EXPECT_EQ(Trimmed(24), "(Press ESC key to change)");
    // Behind the = sign come 13 columns, here 1 + 8 blanks and the 4 letters, and for the line
    // number 8 blanks and a field of 5, so both end in the same column.
    EXPECT_EQ(Row(7), std::string(24, ' ') + "Program No. 1" + std::string(6, ' ') + "= " +
                          std::string(8, ' ') + "LOAN");
    // The run before stopped inside entry 1 with its name stored; emptying the entries lets the
    // same program be typed again.
    ctx.programs = SelectedPrograms{};
    keys().type("LOAN\r" + Esc + "20\r");
    EXPECT_EQ(Select(), "waiting");
    EXPECT_EQ(Row(8), std::string(24, ' ') + "Beginning Line No. =" + std::string(8, ' ') +
                          "   20");
    EXPECT_EQ(Row(9), std::string(24, ' ') + "Ending Line No.    =");
    EXPECT_EQ(Row(23), "Enter Ending Line No. [65529]");
}

TEST_F(SelectionTest, LineNumbersStoredByValue) {
    // Each number is kept by value in five columns: 0100 becomes "  100", and 200x counts as 200.
    // After a refusal the default is offered again, so Esc is needed once more.
    keys().type("P\r" + Esc + "0100\r" + Esc + "200x\r");
    keys().type("Q\r" + Esc + "-5\r" + Esc + "5\r" + Esc + "-200\r" + Esc + "00200\r");
    keys().type("\r");
    EXPECT_EQ(Select(), Phase(ListerPhase::ListingRun));
    EXPECT_EQ(Entry(1), "P|  100|  200");
    EXPECT_EQ(Entry(2), "Q|    5|  200");
    // A minus sign is refused, and the same prompt comes back.
    EXPECT_EQ(sleeper.seen, (std::vector<std::string>{"-5 Is Invalid", "-200 Is Invalid"}));
}

TEST_F(SelectionTest, EndingBelowBeginningIsAskedAgain) {
    // An ending line of 100 below 500 throws the whole entry back to its name, which is why P1 is
    // typed twice; both rounds fill entry 1.
    keys().type("P1\r" + Esc + "500\r" + Esc + "100\r");  // refused
    keys().type("P1\r" + Esc + "500\r" + Esc + "500\r");  // equal is fine
    keys().type("\r");
    EXPECT_EQ(Select(), Phase(ListerPhase::ListingRun));
    const std::string message = "Ending Line No. is less than Beginning Line No - please re-enter";
    EXPECT_EQ(sleeper.seen, std::vector<std::string>{message});
    EXPECT_EQ(Entry(1), "P1|  500|  500");
    EXPECT_EQ(Entry(2), "99||");
}

TEST_F(SelectionTest, BackUps) {
    struct Case {
        const char* what;
        std::string keys;
        std::vector<std::string> entries;  // 1 to 3 when the keys run out
        int programNo;
    };
    // A step back at a name clears the program before it, and at the beginning line it clears the
    // name just given, but at the ending line it keeps the name. In the last case P2 is dropped
    // for Q2, its beginning line is taken as 1, then reopened and set to 9, and program 3 comes
    // next.
    const std::vector<Case> cases = {
        {"at the name of program 3", "P1\r\r\rP2\r\r\r\x18", {"P1|    1|65529", "||", "||"}, 2},
        {"at the beginning line", "P1\r\x18", {"||", "||", "||"}, 1},
        {"at the ending line", "P1\r" + Esc + "20\r\x18", {"P1||", "||", "||"}, 1},
        {"then on", "P1\r\r\rP2\r\r\r\x18Q2\r\r\x18" + Esc + "9\r\r",
         {"P1|    1|65529", "Q2|    9|65529", "||"}, 3},
    };
    for (const Case& c : cases) {
        ctx.programs = SelectedPrograms{};
        ctx.programNo = 1;
        ctx.kit.call.defaultText.clear();  // left by the entry the keys ran out in
        keys().type(c.keys);
        EXPECT_EQ(Select(), "waiting") << c.what;
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(Entry(n), c.entries[n - 1]) << c.what << " entry " << n;
        EXPECT_EQ(ctx.programNo, c.programNo) << c.what;
    }
}

TEST_F(SelectionTest, BackUpAtProgram3ShowsTheClearedEntry) {
    keys().type("P1\r\r\rP2\r\r\r");
    keys().press(keys::Up);
    EXPECT_EQ(Select(), "waiting");
    EXPECT_EQ(Row(7), std::string(24, ' ') + "Program No. 2      =");
    EXPECT_EQ(Row(8), std::string(24, ' ') + "Beginning Line No. =");
    EXPECT_EQ(Row(9), std::string(24, ' ') + "Ending Line No.    =");
    EXPECT_EQ(Row(23).substr(0, 33), "Enter Source Program Name No. 2 -");
}

TEST_F(SelectionTest, BackUpAtTheFirstNameReturnsToTheDrive) {
    keys().type("P1\r\x18");   // beginning line: name cleared
    keys().press(keys::Up);   // first name prompt
    EXPECT_EQ(Select(), Phase(ListerPhase::DriveSelect));
    EXPECT_EQ(Entry(1), "||");
}

TEST_F(SelectionTest, EnterAtTheFirstNameEnds) {
    // With no program chosen, Enter ends the run instead of writing the marker 99 into entry 1.
    keys().type("\r");
    EXPECT_EQ(Select(), "exit 0");
    EXPECT_TRUE(EndScreenShown());
    EXPECT_EQ(fake.printer.bytes, "");
    EXPECT_EQ(Entry(1), "||");
}

TEST_F(SelectionTest, TwentySixProgramsEndWithoutMarker) {
    // No closing Enter is typed: the 26th program fills the list, and the listing run follows
    // without another name prompt.
    for (int n = 1; n <= 26; ++n)
        keys().type("P" + std::to_string(n) + "\r\r\r");
    EXPECT_EQ(Select(), Phase(ListerPhase::ListingRun));
    EXPECT_TRUE(keys().empty());
    for (int n = 1; n <= 26; ++n)
        EXPECT_EQ(Entry(n), "P" + std::to_string(n) + "|    1|65529");
    EXPECT_EQ(Row(23), "");
}

TEST(LineNumberField, ByValueRightJustified) {
    EXPECT_EQ(LineNumberField(100), "  100");
    EXPECT_EQ(LineNumberField(0), "    0");
    EXPECT_EQ(LineNumberField(65529), "65529");
    // A value too wide for the five columns is held at 99999.
    EXPECT_EQ(LineNumberField(1e6f), "99999");
}

// The whole road from the intro to the listing run.
TEST_F(Dialogue, FromTheIntroToTheListingRun) {
    // The Enters pass the intro and the change question, c picks the drive, and TABLES is taken
    // with both default lines before the last Enter closes the list.
    keys().type("\r\rc\rTABLES\r\r\r\r");
    std::string result = RunAll();
    EXPECT_TRUE(result == "exit 0") << result;
    EXPECT_EQ(ctx.drive, "C:");
    EXPECT_EQ(ctx.programs.entry[1].programName, "TABLES");
    EXPECT_EQ(ctx.programs.entry[2].programName, "99");
    EXPECT_TRUE(EndScreenShown());
}

}  // namespace
