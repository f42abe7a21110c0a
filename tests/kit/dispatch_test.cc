/*
 * Tests of how the kit's functions are reached and how they take their arguments. A test fills
 * fields of k, the call block of the fixture's kit, then runs a function by its number in
 * k.function through KitDispatch or through the fixture's Call, and reads the results from k, the
 * fake screen and the sleeper. k keeps its contents between calls, so the steps inside a test
 * depend on their order: SplitNext, for one, carries on where the split before it stopped.
 */
#include "kit_fixture.hh"

namespace {

class Dispatch : public KitTest {};

TEST_F(Dispatch, StartUpBuildsTheConstantsAndDrawsTheTitle) {
    fake.clock.dateText = "01-05-1983";
    // The fixture has already started this kit once; the second start picks up the date set above.
    KitStartUp(kit);
    EXPECT_EQ(k.todayText, "01/05/83");
    EXPECT_EQ(k.programTitle, "Maillist/Donation Assistance");
    EXPECT_EQ(k.delayFactor, 425);
    EXPECT_EQ(k.formWidth, 78);
    EXPECT_EQ(k.enterKeyLabel, "(\x11\xc4\xd9)");
    EXPECT_EQ(k.formFeed, "\x0c");
    EXPECT_EQ(k.blockBar, std::string(79, '\xdb'));
    EXPECT_EQ(k.notAvailableText, " Not Available at this Point");
    EXPECT_SCREEN_AT(screen, 3, 27, "Maillist/Donation Assistance");
    EXPECT_TRUE(ScreenBlank(screen, 6));
    EXPECT_CURSOR_AT(screen, 7, 1);
}

TEST_F(Dispatch, CodesWithoutAFunctionOnlyHideTheCursor) {
    // 29.5 and -0.4 are here for the rounding: they become 30 and 0, which have no function
    // either.
    for (float code : {0.0f, 30.0f, 29.5f, 255.0f, -0.4f}) {
        std::string before = screen.rowText(23);
        screen.setCursorVisible(true);
        k.function = code;
        KitDispatch(kit);
        EXPECT_FALSE(screen.cursorVisible()) << code;
        EXPECT_EQ(screen.rowText(23), before);
    }
}

TEST_F(Dispatch, CodesOutsideTheByteRangeAreIllegalFunctionCalls) {
    // -0.5 rounds to -1 and 255.5 to 256, the first codes outside 0 to 255.
    for (float code : {-1.0f, -0.5f, 255.5f, 1e30f}) {
        k.function = code;
        try {
            KitDispatch(kit);
            // Reached when nothing was thrown; unlike FAIL, this lets the remaining codes run.
            ADD_FAILURE() << code;
        } catch (const DosError& e) {
            EXPECT_EQ(e.code(), 5);
        }
    }
}

TEST_F(Dispatch, HalfCodesRoundAwayFromZero) {
    k.function = 12.5f;  // 13: UpperCaseOn
    KitDispatch(kit);
    EXPECT_EQ(k.upperCase, 1);
    keyboard.press(keys::Enter);
    k.requestText = "Name,5,1";
    k.function = 0.5f;  // 1: EnterField
    KitDispatch(kit);
    EXPECT_EQ(k.outcome, outcome::Empty);
}

TEST_F(Dispatch, SplitWalksTheRequestText) {
    k.requestText = "Enter Beginning Line No.,5,2";
    Call(kitfn::SplitFirst);
    EXPECT_EQ(k.firstField, "Enter Beginning Line No.");
    // Positions count from 1: the prompt has 24 characters, so its comma is the 25th and the one
    // after "5" the 27th. SplitNext moves nextCommaPos and leaves commaPos alone.
    EXPECT_EQ(k.commaPos, 25);
    Call(kitfn::SplitNext);
    EXPECT_EQ(k.nextField, "5");
    EXPECT_EQ(k.nextCommaPos, 27);
    EXPECT_EQ(k.commaPos, 25);

    k.requestText = ",x,";
    Call(kitfn::SplitFirst);
    EXPECT_EQ(k.firstField, "");
    EXPECT_EQ(k.commaPos, 1);
    Call(kitfn::SplitNext);
    EXPECT_EQ(k.nextField, "x");
    EXPECT_EQ(k.nextCommaPos, 3);
}

// The field held from an earlier split must never leak into the next one.
TEST_F(Dispatch, SplitFirstTakesTheFieldBeforeTheFirstCommaWhateverWasHeld) {
    struct Case { std::string held, request, field; int16_t commaPos; } cases[] = {
        {"11", "11,x", "11", 3}, {"11", "12,x", "12", 3}, {"1", "11,x", "11", 3},
        {"11", "1,x", "1", 2},   {"1,", "1,,x", "1", 2},  {"a,b", "a,b,c", "a", 2},
        {"ab", "abc,", "abc", 4}, {"x", ",x", "", 1},     {"", "7,", "7", 2},
    };
    for (auto& c : cases) {
        k.firstField = c.held;
        k.requestText = c.request;
        Call(kitfn::SplitFirst);
        EXPECT_EQ(k.firstField, c.field) << c.held << " " << c.request;
        EXPECT_EQ(k.commaPos, c.commaPos) << c.held << " " << c.request;
    }
    // The held field equals the whole request here, yet without a comma the split must still fail.
    k.firstField = "ab";
    k.requestText = "ab";
    EXPECT_THROW(Call(kitfn::SplitFirst), DosError);
}

TEST_F(Dispatch, MissingCommasAreOrderlyErrors) {
    k.requestText = "no comma";
    EXPECT_THROW(Call(kitfn::SplitFirst), DosError);
    k.requestText = "16,";
    Call(kitfn::SplitFirst);
    EXPECT_THROW(Call(kitfn::SplitNext), DosError);
    k.requestText = "Prompt,5";
    EXPECT_THROW(Call(kitfn::EnterField), DosError);
    k.requestText = "12 no comma";
    EXPECT_THROW(Call(kitfn::ShowMessage), DosError);
    k.requestText = "26,off the screen";
    EXPECT_THROW(Call(kitfn::ShowMessage), DosError);
}

TEST_F(Dispatch, PauseSleepsUnitsTimesDelayFactorSteps) {
    k.pauseUnits = 0;
    Call(kitfn::Pause);
    EXPECT_EQ(sleeper.sleeps, 0);
    k.pauseUnits = 2;
    Call(kitfn::Pause);
    EXPECT_EQ(sleeper.sleeps, 1);
    // 2 units times a delay factor of 425 make 850 steps of 0.001 seconds, slept in one go.
    EXPECT_NEAR(sleeper.total, 850 * 0.001, 1e-9);
    EXPECT_GT(fake.display.presents, 0);
}

}  // namespace
