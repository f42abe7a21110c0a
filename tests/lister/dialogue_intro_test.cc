/*
 * Drives the intro phase and the start of the letter program on a fake machine and compares the
 * outcome that Run reports with the one expected. Intro and StartLetterProgram are first called
 * alone; the last two tests go through RunAll, where the phase one step returns decides the next.
 * The chainer's list of results makes starts fail, and the sleeper keeps messages of row 24 for
 * checks made later. The tests with a table build a new machine and context per case, so that no
 * key, screen or attempt carries over.
 */
#include "dialogue_fixture.hh"
#include "kit/publisher.hh"
#include "lister/intro.hh"

namespace {

// The text starts at column (80 - size + 1) / 2: 20 characters give 61 / 2 = 30, so 29 blanks go
// in front. The sum is unsigned, so the text may have at most 79 characters, where the blanks
// reach 0.
std::string Centred(const std::string& text) {
    return std::string((80 - text.size() + 1) / 2 - 1, ' ') + text;
}

const std::string IntroPromptText = "Press " + EnterLabel + " to continue or space & " +
                                    EnterLabel + " for Maillist/Donation assistance [.]";

using IntroTest = Dialogue;

TEST_F(IntroTest, ShowsThePublisherAndAsks) {
    // The fixture has already turned upper case on; clearing it here lets the last check prove
    // that Intro sets it.
    ctx.kit.call.upperCase = 0;
    EXPECT_EQ(Run([&] { return Intro(ctx); }), "waiting");
    EXPECT_EQ(Row(7), Centred(publisher::VersionLine));
    EXPECT_EQ(Row(12), Centred(publisher::Name));
    EXPECT_EQ(Row(13), Centred(publisher::PostBox));
    EXPECT_EQ(Row(14), Centred(publisher::City));
    for (int r : {8, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 22, 24})
        EXPECT_EQ(Row(r), "") << "row " << r;
    EXPECT_EQ(Row(23), IntroPromptText);
    EXPECT_EQ(ctx.kit.call.upperCase, 1);
}

TEST_F(IntroTest, BranchesOnTheReply) {
    struct Case {
        std::vector<Key> keys;
        std::string result;
    };
    const Key Space = Key::character(' '), Enter = keys::Enter;
    const std::vector<Case> cases = {
        {{Enter}, Phase(ListerPhase::OptionsLoad)},
        {{Space, Enter}, Phase(ListerPhase::LetterStart)},
        {{Key::character('+')}, "exit 0"},
        {{Key::character('?')}, "exit 0"},
        {{keys::Up}, "exit 0"},
        {{keys::CtrlX}, "exit 0"},
        {{keys::F(1)}, "exit 0"},
        {{keys::F(10)}, "exit 0"},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        ListerContext fresh(m.machine);
        KitStartUp(fresh.kit);
        for (Key k : c.keys)
            m.keyboard.press(k);
        std::string result = Run([&] { return Intro(fresh); });
        EXPECT_EQ(result, c.result) << "key " << int(c.keys[0].ch) << "/" << int(c.keys[0].scan);
        if (c.result == "exit 0") {
            EXPECT_NE(m.screen.rowText(11).find("   End Program   "), std::string::npos);
        }
    }
}

TEST_F(IntroTest, OtherCharacterIsInvalidAndAskedAgain) {
    // The first Enter sends the x, which is refused as a capital X; the second answers the
    // repeated prompt with its default.
    keys().type("x\r\r");
    EXPECT_EQ(Run([&] { return Intro(ctx); }), Phase(ListerPhase::OptionsLoad));
    EXPECT_EQ(sleeper.seen, std::vector<std::string>{"X Is Invalid"});
    EXPECT_EQ(Row(12), Centred(publisher::Name));
}

TEST_F(IntroTest, LetterProgramStart) {
    struct Case {
        std::vector<int> results;  // per attempt: 0 started, else the error
        std::string outcome;
        std::vector<std::string> attempts;
        std::string message;
    };
    // A 53 on the plain name leads to a second try on B:. There another 53 gives the message and
    // the intro again, while 71 goes on to the options without a message. A 70 on the first try
    // ends the program with no second attempt.
    const std::vector<Case> cases = {
        {{0}, "chained QRVMAIL", {"QRVMAIL"}, ""},
        {{53, 0}, "chained B:QRVMAIL", {"QRVMAIL", "B:QRVMAIL"}, ""},
        {{53, 53}, Phase(ListerPhase::Intro), {"QRVMAIL", "B:QRVMAIL"},
         "QRVMAIL program not available on system"},
        {{53, 71}, Phase(ListerPhase::OptionsLoad), {"QRVMAIL", "B:QRVMAIL"}, ""},
        {{70}, "exit", {"QRVMAIL"}, ""},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        MessageSleeper seen(m.screen);
        ScriptedChainer chain;
        chain.results = c.results;
        Machine mc{m.screen, m.keyboard, m.display, m.tone, m.printer,
                   m.drives, m.clock,    seen,      chain};
        ListerContext fresh(mc);
        KitStartUp(fresh.kit);
        std::string result = Run([&] { return StartLetterProgram(fresh); });
        EXPECT_EQ(result.substr(0, c.outcome.size()), c.outcome);
        EXPECT_EQ(chain.attempts, c.attempts);
        if (c.outcome != "exit") {
            EXPECT_EQ(Trim(m.screen.rowText(24)), c.message) << c.outcome;
        }
    }
}

TEST_F(IntroTest, LetterNowhereThenOptionsStillFound) {
    // Two visits to the letter start use two attempts each, hence four failures; the last Enter
    // then loads the options.
    chainer.results = {53, 53, 53, 53};
    keys().type(" \r \r\r");
    EXPECT_EQ(RunAll(), "waiting");
    EXPECT_EQ(chainer.attempts.size(), 4u);
    EXPECT_EQ(ctx.drive, "C:");
    EXPECT_EQ(Trimmed(7), "Quorveled Lister Options");
    EXPECT_EQ(Row(23).substr(0, 19), "Change any Options?");
}

TEST_F(IntroTest, LetterStartErrorGoesToTheReport) {
    chainer.results = {70};
    keys().type(" \r");
    EXPECT_EQ(RunAll().substr(0, 4), "exit");
    EXPECT_TRUE(ScreenHas("ERL=")) << "no error report";
    EXPECT_TRUE(ScreenHas("ERL=  110"));
}

}  // namespace
