/*
 * Checks the options from the reading of QRVOPT through the form, the change question and the edit
 * by number to the save question. Phases are called alone or in pairs for single replies, and
 * through RunAll where the way back and forth between them matters. When the keys run out the
 * result is "waiting", and the prompt still on the screen tells where the dialogue stands. The
 * context carries the options' text, their integer copy and the mark that something was changed
 * from phase to phase, so a test's calls depend on their order.
 */
#include "dialogue_fixture.hh"
#include "lister/options.hh"

namespace {

using OptionsTest = Dialogue;

const std::string NumberPrompt =
    "Enter Number of Lister Option to Change ... " + EnterLabel + "=No more changes  [.]";
const std::string SavePrompt = "Save these options? Y or N ... " + EnterLabel + " = N [.]";

TEST_F(OptionsTest, LoadShowsTheFormAndAsks) {
    // Empty drives replace the fixture's, which hold the file on C:, so that the search has to go
    // as far as D:.
    fake.drives = MemoryDrives();
    fake.drives.put("D:QRVOPT", StandardOptions);
    EXPECT_EQ(Run([&] { return OptionsLoad(ctx); }), Phase(ListerPhase::OptionsScreen));
    EXPECT_EQ(ctx.drive, "D:");
    EXPECT_EQ(ctx.options.condensedSequence, "027015");
    EXPECT_EQ(ctx.kit.call.formValue[1], ".BAS");
    EXPECT_EQ(ctx.kit.call.formValue[9], "027015");

    EXPECT_EQ(Run([&] { return OptionsScreen(ctx); }), "waiting");
    EXPECT_EQ(Trimmed(7), "Quorveled Lister Options");
    const char* labels[] = {"Prog Name Extension",          "Beg Prog Line No",
                            "Ending Prog Line No",          "Cond Print",
                            "Max Line Length - Std Print",  "Max Line Length - Cond Print",
                            "No of Spaces to Indent/Level", "No of Spaces to Indent/Multi-Line",
                            "Cond Print ASCII Seq"};
    // Option n stands on row 8 + n, so option 1 is on row 9 and option 9 on row 17.
    for (int n = 1; n <= 9; ++n) {
        EXPECT_NE(Row(8 + n).find(labels[n - 1]), std::string::npos) << n;
        EXPECT_NE(Row(8 + n).find(ctx.options.text(n)), std::string::npos) << n;
    }
    EXPECT_EQ(Row(23), "Change any Options? Y or N ... " + EnterLabel + "=N  [.]");
}

TEST_F(OptionsTest, FileNowhereEndsWithoutTheEndScreen) {
    fake.drives = MemoryDrives();
    EXPECT_EQ(Run([&] { return OptionsLoad(ctx); }), "exit 1");
    EXPECT_EQ(sleeper.seen, std::vector<std::string>{"QRVOPT File not found on Drive A B C or D"});
    EXPECT_FALSE(EndScreenShown());
    EXPECT_EQ(fake.screen.cursorRow(), 15);
    EXPECT_EQ(fake.screen.cursorCol(), 1);
    EXPECT_FALSE(fake.screen.cursorVisible());
}

TEST_F(OptionsTest, BadFileGoesToTheReport) {
    // The first file stops after five of the nine values. The second has all nine, but its fifth,
    // a line length kept as an integer too, is 99999 and overflows; the 65529 in third place does
    // no harm, as the standard file has it as well.
    const std::pair<std::string, std::string> cases[] = {
        {".BAS,1,65529,OFF,80\r\n\x1a", "ERR=  62 "},
        {".BAS,1,65529,OFF,99999,1,1,1,1\r\n", "ERR=  6 "},
    };
    for (const auto& [bytes, error] : cases) {
        FakeMachine m;
        m.drives.put("B:QRVOPT", bytes);
        ListerContext fresh(m.machine);
        KitStartUp(fresh.kit);
        EXPECT_EQ(Run([&] { return OptionsLoad(fresh); }).substr(0, 4), "exit");
        // ScreenHas reads the fixture's screen, so the rows of this case's own machine are joined
        // here, again so that a wrapped text is found.
        std::string screen;
        for (int r = 1; r <= 25; ++r)
            screen += m.screen.rowText(r);
        EXPECT_NE(screen.find(error), std::string::npos) << bytes;
        EXPECT_NE(screen.find("ERL=  120"), std::string::npos) << bytes;
        EXPECT_NE(screen.find("B:QRVOPT"), std::string::npos) << bytes;
    }
}

TEST_F(OptionsTest, ChangeQuestion) {
    struct Case {
        std::string keys;
        ListerPhase next;
        std::vector<std::string> messages;
    };
    // After the refused Q, the ? and \x01 bring no message and do not spoil the y that follows.
    // The + acts at once, without Enter, and goes back to the intro.
    const std::vector<Case> cases = {
        {"\r", ListerPhase::DriveSelect, {}},
        {"n\r", ListerPhase::DriveSelect, {}},
        {"Y\r", ListerPhase::OptionEdit, {}},
        {"Q\r?\x01y\r", ListerPhase::OptionEdit, {"Q Is Invalid"}},
        {"+", ListerPhase::Intro, {}},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's sleeper, so the messages of the case before must go first.
        sleeper.seen.clear();
        keys().type(c.keys);
        EXPECT_EQ(Run([&] { return ChangeQuestion(ctx); }), Phase(c.next)) << c.keys;
        EXPECT_EQ(sleeper.seen, c.messages) << c.keys;
        // A key left over would mean that the question ended too early, and it would be read by
        // the next case.
        EXPECT_TRUE(keys().empty()) << c.keys;
    }
}

TEST_F(OptionsTest, EditsEachOption) {
    struct Case {
        std::string keys;  // after the option number
        int option;
        std::string text;
        std::vector<std::string> messages;
    };
    const std::string Esc = "\x1b";
    // An empty reply stores a blank for option 1 and the defaults 1 and 65529 for options 2 and 3,
    // but options 8 and 9 ask again without a message. Numbers are kept by value, so 0100 becomes
    // 100. Option 2 drops a minus sign silently, while option 5 refuses -1. Option 4 has no keys
    // because choosing it already turns OFF into ON.
    const std::vector<Case> cases = {
        {".s\r", 1, ".S", {}},
        {"\r", 1, " ", {}},
        {"\"X\r.X\r", 1, ".X", {"\"X Is Invalid"}},
        {"0100\r", 2, "100", {}},
        {"-5\r", 2, "5", {}},
        {"\r", 2, "1", {}},
        {"\r", 3, "65529", {}},
        {"", 4, "ON", {}},
        {"301\r-1\r300\r", 5, "300", {"301 Is Invalid", "-1 Is Invalid"}},
        {"0\r", 6, "0", {}},
        {"26\r25\r", 7, "25", {"26 Is Invalid"}},
        {"11\r\r10\r", 8, "10", {"11 Is Invalid"}},
        {"\r027015\r", 9, "027015", {}},
        {"027,015\r", 9, "027,015", {}},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        MessageSleeper seen(m.screen);
        Machine mc{m.screen, m.keyboard, m.display, m.tone,   m.printer,
                   m.drives, m.clock,    seen,      m.chainer};
        m.drives.put("C:QRVOPT", StandardOptions);
        ListerContext fresh(mc);
        KitStartUp(fresh.kit);
        KitCallFunction(fresh.kit, kitfn::UpperCaseOn);
        LoadOptions(fresh);
        // Y opens the edit, then come the option's number and its new value; the closing Ctrl-X at
        // the number prompt returns to the options screen, so the save question is never reached.
        m.keyboard.type("Y\r" + std::to_string(c.option) + "\r" + c.keys + "\x18");
        EXPECT_EQ(Run([&] {
                      EXPECT_EQ(OptionsScreen(fresh), ListerPhase::OptionEdit);
                      return OptionEdit(fresh);
                  }),
                  Phase(ListerPhase::OptionsScreen))
            << c.option << " " << c.keys;
        EXPECT_EQ(fresh.options.text(c.option), c.text) << c.option << " " << c.keys;
        // The form keeps its own copy of each value, which has to change along with the option or
        // the screen would show the old one.
        EXPECT_EQ(fresh.kit.call.formValue[c.option], c.text);
        EXPECT_EQ(seen.seen, c.messages) << c.option << " " << c.keys;
        EXPECT_TRUE(fresh.optionsChanged);
    }
}

TEST_F(OptionsTest, IntegerCopyFollowsTheText) {
    LoadOptions(ctx);
    // After the Y the replies go in pairs of number and value: 5 gets 120, 6 gets 0, 7 gets 4 and
    // 8 gets 9. Ctrl-X then leaves the number prompt.
    keys().type("Y\r5\r120\r6\r0\r7\r4\r8\r9\r\x18");
    Run([&] {
        OptionsScreen(ctx);
        return OptionEdit(ctx);
    });
    EXPECT_EQ(ctx.options.integer.maxLineStandard, 120);
    EXPECT_EQ(ctx.options.integer.maxLineCondensed, 0);
    EXPECT_EQ(ctx.options.integer.indentPerLevel, 4);
    EXPECT_EQ(ctx.options.integer.indentMultiLine, 9);
}

TEST_F(OptionsTest, ToggleOfCondensedPrint) {
    LoadOptions(ctx);
    // This Enter only answers the change question, so that the form has been shown once before
    // OptionEdit is called by itself.
    keys().type("\r");
    Run([&] { return OptionsScreen(ctx); });
    struct Case {
        std::string from, once, twice;
    };
    // Only ON in capitals turns to OFF. The small "on" counts as not being ON, so the first toggle
    // gives ON and the second OFF.
    for (const Case& c : {Case{"ON", "OFF", "ON"}, {"OFF", "ON", "OFF"}, {"on", "ON", "OFF"}}) {
        ctx.options.condensedPrint = c.from;
        keys().type("4\r\x18");
        Run([&] { return OptionEdit(ctx); });
        EXPECT_EQ(ctx.options.condensedPrint, c.once);
        keys().type("4\r\x18");
        Run([&] { return OptionEdit(ctx); });
        EXPECT_EQ(ctx.options.condensedPrint, c.twice);
    }
}

TEST_F(OptionsTest, NumberOutOfRangeStillLeadsToTheSaveQuestion) {
    LoadOptions(ctx);
    // The 0 changes no option, yet the mark for a change is set, so the Enter typed further down
    // brings the save question instead of the drive prompt.
    keys().type("Y\r0\r");
    EXPECT_EQ(Run([&] {
                  OptionsScreen(ctx);
                  return OptionEdit(ctx);
              }),
              "waiting");
    EXPECT_EQ(sleeper.seen,
              std::vector<std::string>{"0 is not a number between 1 and 9 - please re-enter"});
    // The message is already gone from the screen; only the sleeper has kept it.
    EXPECT_EQ(Row(24), "");
    EXPECT_TRUE(ctx.optionsChanged);
    keys().type("\r");
    EXPECT_EQ(Run([&] { return OptionEdit(ctx); }), "waiting");
    EXPECT_EQ(Row(23), SavePrompt);
}

TEST_F(OptionsTest, NoChangeGoesStraightOn) {
    // Nothing was chosen before, so the mark for a change is not set and Enter skips the save
    // question.
    keys().type("\r");
    EXPECT_EQ(Run([&] { return OptionEdit(ctx); }), Phase(ListerPhase::DriveSelect));
}

TEST_F(OptionsTest, SaveQuestion) {
    struct Case {
        std::string keys;
        std::string result;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"y\r", Phase(ListerPhase::DriveSelect), true},
        {"N\r", Phase(ListerPhase::DriveSelect), false},
        {"\r", Phase(ListerPhase::DriveSelect), false},
        {"X\r\x01?Y\r", Phase(ListerPhase::DriveSelect), true},
        {"\x18", "waiting", false},  // back at the option-number prompt
    };
    for (const Case& c : cases) {
        // An earlier case may have saved .Q, so the file is put back and read again before each
        // one.
        fake.drives.put("C:QRVOPT", StandardOptions);
        LoadOptions(ctx);
        // Y opens the edit, option 1 becomes .Q, and the lone Enter means no more changes; the
        // case's keys then answer the save question.
        keys().type("Y\r1\r.Q\r\r" + c.keys);
        EXPECT_EQ(Run([&] {
                      OptionsScreen(ctx);
                      return OptionEdit(ctx);
                  }),
                  c.result)
            << c.keys;
        EXPECT_EQ(fake.drives.get("C:QRVOPT"),
                  c.saved ? ".Q,1,65529,OFF,80,132,3,2,027015\r\n\x1a" : StandardOptions)
            << c.keys;
        if (c.result == "waiting") {
            EXPECT_EQ(Row(23), NumberPrompt);
        }
    }
}

TEST_F(OptionsTest, SaveFailureGoesToTheReport) {
    // Only writing fails, so the options can still be read from C: and the error first comes up at
    // the save.
    fake.drives.failWrites('C', dos::DiskFull);
    LoadOptions(ctx);
    keys().type("Y\r3\r9999\r\rY\r");
    EXPECT_EQ(Run([&] {
                  OptionsScreen(ctx);
                  return OptionEdit(ctx);
              }).substr(0, 4),
              "exit");
    EXPECT_TRUE(ScreenHas("ERL=")) << "no error report";
    // A failed save reports 130, where a failed load reports 120.
    EXPECT_TRUE(ScreenHas("ERL=  130"));
    EXPECT_TRUE(ScreenHas("C:QRVOPT"));
    // The failed save must leave the old file whole.
    EXPECT_EQ(fake.drives.get("C:QRVOPT"), StandardOptions);
}

// Options saved with a comma or a blank-only sequence come back whole at
// the next start.
TEST_F(OptionsTest, SavedOptionsWorkAtTheNextStart) {
    keys().type("\rY\r");                  // intro, change
    keys().type("1\r,B\r9\r   \r\rY\r");    // edit, save
    keys().press(keys::Up).press(keys::Up);  // drive prompt, change question
    keys().type("\r");                     // intro again: read anew
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(Row(23).substr(0, 19), "Change any Options?");
    // Written without protection, ",B" would come back as an empty extension with B as the
    // beginning line, so the value behind it is checked too.
    EXPECT_EQ(ctx.options.extension, ",B");
    EXPECT_EQ(ctx.options.beginningLineDefault, "1");
    EXPECT_EQ(ctx.options.condensedSequence, "   ");
}

TEST_F(OptionsTest, SaveGoesToTheProgramDrive) {
    fake.drives.mapDrive('A');
    // The options are read from C:, but choosing A: as the program drive moves the place of saving
    // there. Two backward steps, from the name to the drive prompt and on to the change question,
    // make an edit possible after that choice.
    keys().type("\r\rA\r");                  // intro, no change, drive A
    keys().press(keys::Up).press(keys::Up);  // name prompt, drive prompt
    keys().type("Y\r2\r10\r\rY\r");
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(fake.drives.get("A:QRVOPT"), ".BAS,10,65529,OFF,80,132,3,2,027015\r\n\x1a");
    EXPECT_EQ(fake.drives.get("C:QRVOPT"), StandardOptions);
    EXPECT_EQ(Trimmed(23).substr(0, 29), "Enter Address of Drive contai");
}

TEST_F(OptionsTest, UnsavedChangesKeptAtTheOptionsScreenLostAtTheIntro) {
    // Option 2 becomes 10 and the save is declined; Up at the drive prompt then shows the form
    // again with the value still in memory.
    keys().type("\rY\r2\r10\r\rN\r");  // changed, not saved
    keys().press(keys::Up);           // drive prompt: back to the options
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(ctx.options.beginningLineDefault, "10");
    EXPECT_NE(Row(10).find("10"), std::string::npos);
    // From here the phases are called by hand on the same context: the way back to the intro
    // clears the form, and the next load replaces the 10 with the 1 from the file.
    keys().press(keys::Up);  // change question: back to the intro
    EXPECT_EQ(Run([&] { return ChangeQuestion(ctx); }), Phase(ListerPhase::Intro));
    EXPECT_EQ(Row(7), "");
    EXPECT_EQ(Run([&] { return OptionsLoad(ctx); }), Phase(ListerPhase::OptionsScreen));
    EXPECT_EQ(ctx.options.beginningLineDefault, "1");
}

TEST_F(OptionsTest, BackUpFromTheNumberPromptAsksTheChangeQuestion) {
    // Leaving the number prompt by Up asks no save question and keeps the .Z, shown on row 9 for
    // option 1.
    keys().type("\rY\r1\r.Z\r");
    keys().press(keys::Up);
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(Row(23), "Change any Options? Y or N ... " + EnterLabel + "=N  [.]");
    EXPECT_NE(Row(9).find(".Z"), std::string::npos);
}

TEST_F(OptionsTest, AfterASaveTheSaveQuestionComesAgain) {
    // The mark for a change outlives the save. On the second visit Y and a bare Enter change
    // nothing, and still the save question comes up.
    keys().type("\rY\r1\r.Z\r\rY\r");  // change and save
    keys().press(keys::Up);                // drive prompt: back to the options
    keys().type("Y\r\r");                  // no change this time
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(Row(23), SavePrompt);
}

}  // namespace
