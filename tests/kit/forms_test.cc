/*
 * Tests of the kit's numbered forms, its answer and range checks, the choice list and the final
 * yes or no question. A form is drawn by ShowForm from a request of label and length pairs, with
 * the values taken from k.formValue; ShowFieldValue then replaces the value of one line of the
 * form already on screen. The choice list and the question read their answers from the fake
 * keyboard, so those keys are queued before the call. Form lines and choices are numbered from 1,
 * and 15 of them are shown at most.
 */
#include "kit_fixture.hh"

namespace {

class Forms : public KitTest {
protected:
    // Draws three fields on rows 9 to 11. The width decides both edges, as the form is centred: at
    // 60 the number area starts in column 11 and values end in column 68, at 50 these are columns
    // 16 and 63.
    void ShowLetterForm(int width) {
        k.formTopRow = 9;
        k.formWidth = static_cast<int16_t>(width);
        k.requestText = "Name Line,30,Address Line 1,30,Short,3,";
        Call(kitfn::ShowForm);
    }
};

TEST_F(Forms, FormLinesAlignNumbersLabelsAndValues) {
    k.formValue[2] = "12 Main St";
    ShowLetterForm(60);
    EXPECT_SCREEN_ROW(screen, 9, std::string(11, ' ') + "1. Name Line" + std::string(13, ' ') +
                                     "[" + std::string(30, '.') + "]");
    // 30 places and two brackets make 32 columns, which end at column 68 and so begin at 37.
    EXPECT_SCREEN_AT(screen, 9, 37, "[");
    EXPECT_SCREEN_AT(screen, 10, 15, "Address Line 1");
    // A value that is already known replaces the brackets and dots and is set against the same
    // right edge: 10 characters ending in column 68 start in column 59.
    EXPECT_SCREEN_AT(screen, 10, 59, "12 Main St");
    EXPECT_TRUE(ScreenBlank(screen, 10, 69));
    EXPECT_SCREEN_AT(screen, 11, 64, "[...]");
    EXPECT_EQ(k.formFieldLength[1], 30);
    EXPECT_EQ(k.formFieldLength[3], 3);
    // The cursor is left at the start of the row below the last field.
    EXPECT_CURSOR_AT(screen, 12, 1);

    screen.clear();
    ShowLetterForm(50);
    EXPECT_SCREEN_AT(screen, 9, 16, " 1. Name Line");
    EXPECT_SCREEN_AT(screen, 9, 63, "]");
    EXPECT_TRUE(ScreenBlank(screen, 9, 64));
}

TEST_F(Forms, AValueTooLongForItsRoomShowsWhatFits) {
    k.formValue[1] = std::string(255, 'V');
    k.formValue[2] = std::string(40, 'W');  // exactly fills its room
    ShowLetterForm(60);
    // Columns 24 to 68: the room between "Name Line" and the form's edge.
    EXPECT_SCREEN_ROW(screen, 9, std::string(11, ' ') + "1. Name Line" + std::string(45, 'V'));
    EXPECT_SCREEN_ROW(screen, 10, std::string(11, ' ') + "2. Address Line 1" + std::string(40, 'W'));
    EXPECT_SCREEN_AT(screen, 11, 64, "[...]");
    // Cutting concerns the display alone; the stored value keeps its full length.
    EXPECT_EQ(k.formValue[1], std::string(255, 'V'));
}

TEST_F(Forms, FieldNumbersTenAndUpAreRightAligned) {
    k.formTopRow = 5;
    std::string request;
    for (int i = 1; i <= 16; ++i)
        request += "F" + std::to_string(i) + ",2,";
    k.requestText = request;
    Call(kitfn::ShowForm);
    // Field n stands on row 5 + n - 1, so field 9 is on row 13 and field 15 on row 19. The number
    // takes two places, which keeps the labels in line.
    EXPECT_SCREEN_AT(screen, 13, 1, "  9. F9");
    EXPECT_SCREEN_AT(screen, 14, 1, " 10. F10");
    EXPECT_SCREEN_AT(screen, 19, 1, " 15. F15");
    EXPECT_TRUE(ScreenBlank(screen, 20));  // the sixteenth pair is not shown
    EXPECT_EQ(k.formFieldLength[15], 2);
}

TEST_F(Forms, FieldValueReplacesThePlaceholderCompletely) {
    ShowLetterForm(60);
    // fieldNo picks the form line and reply gives the new text, which is also stored in formValue.
    k.fieldNo = 1;
    k.reply = std::string(20, 'L');
    Call(kitfn::ShowFieldValue);
    EXPECT_SCREEN_AT(screen, 9, 49, std::string(20, 'L'));
    k.reply = "Bob";
    Call(kitfn::ShowFieldValue);
    EXPECT_EQ(k.formValue[1], "Bob");
    // The 20 letters shown before reached from column 49 to 68. "Bob" covers just the last three,
    // so the rest has to be blanked.
    EXPECT_SCREEN_ROW(screen, 9, std::string(11, ' ') + "1. Name Line" + std::string(42, ' ') +
                                     "Bob");
    k.reply = " ";  // an empty entry shows as a blank, not the placeholder
    Call(kitfn::ShowFieldValue);
    EXPECT_SCREEN_ROW(screen, 9, std::string(11, ' ') + "1. Name Line");
}

TEST_F(Forms, FormIndicesOutside1To15AreOrderlyErrors) {
    ShowLetterForm(60);
    for (int16_t n : {0, 16, -1}) {
        k.fieldNo = n;
        EXPECT_THROW(Call(kitfn::ShowFieldValue), DosError) << n;
    }
}

TEST_F(Forms, ClearFormAreaEmptiesValuesAndLeavesRowAt16) {
    // The first and the last slot are filled, so that a loop stopping short at either end would be
    // noticed.
    k.formValue[1] = "a";
    k.formValue[15] = "b";
    Call(kitfn::ClearFormArea);
    for (int i = 1; i <= 15; ++i)
        EXPECT_EQ(k.formValue[i], "");
    EXPECT_EQ(k.row, 16);
}

TEST_F(Forms, ClassifyYesNoTakesOnlyASingleLetter) {
    // 1 stands for yes, 2 for no and 3 for anything else. The reply must be exactly one character,
    // so "Y " with its trailing blank counts as 3.
    struct Case { std::string reply; int answer; } cases[] = {
        {"Y", 1}, {"y", 1}, {"N", 2}, {"n", 2}, {"yes", 3}, {"Y ", 3}, {"", 3}, {" ", 3}};
    for (auto& c : cases) {
        k.reply = c.reply;
        Call(kitfn::ClassifyYesNo);
        EXPECT_EQ(k.answer, c.answer) << '"' << c.reply << '"';
    }
}

TEST_F(Forms, CheckRangeLaterRulesWin) {
    // The answer is 1 within the limits, which belong to the range, 2 below, 3 above and 4 for a
    // key instead of a number. With limits 5 and 3 the value 4 is both too low and too high, and
    // the later rule gives 3. Outcome 5 turns into 4 with key code 13 but stays 1 with key code 0.
    struct Case { float low, high, value; int16_t outcome, keyCode; int answer; } cases[] = {
        {1, 5, 1, 1, 13, 1},  {1, 5, 5, 1, 13, 1}, {1, 5, 0.5f, 1, 13, 2},
        {1, 5, 6, 1, 13, 3},  {5, 3, 4, 1, 13, 3}, {1, 5, 3, 4, 59, 4},
        {1, 5, 3, 5, 13, 4},  {1, 5, 3, 5, 0, 1},  {1, 5, 9, 3, 13, 3},
    };
    for (auto& c : cases) {
        k.lowLimit = c.low, k.highLimit = c.high, k.value = c.value;
        k.outcome = c.outcome, k.keyCode = c.keyCode;
        Call(kitfn::CheckRange);
        EXPECT_EQ(k.answer, c.answer) << c.low << " " << c.high << " " << c.value;
    }
}

TEST_F(Forms, ClearRowsFromBlanksColumns1To79) {
    for (int r = 20; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            screen.put(r, c, 'x', NormalAttr);
    k.row = 22;
    Call(kitfn::ClearRowsFrom);
    // The row counter ends one past the last cleared row, 24.
    EXPECT_EQ(k.row, 25);
    EXPECT_EQ(ScreenRow(screen, 21), std::string(80, 'x'));
    for (int r = 22; r <= 24; ++r) {
        EXPECT_TRUE(ScreenBlank(screen, r, 1, 79));
        EXPECT_EQ(screen.at(r, 80).ch, 'x');
    }
    EXPECT_EQ(ScreenRow(screen, 25), std::string(80, 'x'));
    // Starting at row 25 is allowed and clears nothing.
    k.row = 25;
    Call(kitfn::ClearRowsFrom);
    EXPECT_EQ(ScreenRow(screen, 25), std::string(80, 'x'));
    EXPECT_EQ(k.row, 25);
}

}  // namespace

namespace {

class ChoiceList : public KitTest {};

TEST_F(ChoiceList, RefusedNumberRedrawsTheListAndAsksAgain) {
    // Three answers are queued, as both 6 and 0 lie outside the three choices and lead to another
    // asking.
    keyboard.type("6").press(keys::Enter).type("0").press(keys::Enter);
    keyboard.type("2").press(keys::Enter);
    // The list begins with the row and column of the first choice; the choices follow, each closed
    // by a comma.
    const std::string list = "8,10,Alpha,Beta,Gamma,";
    k.requestText = list;
    Call(kitfn::SelectFromList);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(sleeper.shown, (std::vector<std::string>{std::string(33, ' ') + " 6 Is Invalid",
                                                        std::string(33, ' ') + " 0 Is Invalid"}));
    EXPECT_SCREEN_ROW(screen, 8, std::string(9, ' ') + "  1 - Alpha");
    EXPECT_SCREEN_ROW(screen, 10, std::string(9, ' ') + "  3 - Gamma");
    EXPECT_TRUE(ScreenBlank(screen, 11));
    EXPECT_SCREEN_ROW(screen, 23, "     Enter Selection [2]");
    EXPECT_EQ(k.outcome, outcome::Accepted);
    EXPECT_EQ(k.value, 2);
    EXPECT_EQ(k.reply, "2");
    // The question and the error texts pass through requestText as well, so after an accepted
    // choice the list has to be put back.
    EXPECT_EQ(k.requestText, list);
    EXPECT_EQ(k.highLimit, 3);
}

TEST_F(ChoiceList, TenChoicesTakeTwoDigitsAndASixteenthIsNotShown) {
    std::string list = "3,1,";
    for (int i = 1; i <= 16; ++i)
        list += "c" + std::to_string(i) + ",";
    // 16 is refused although the list names sixteen choices, since just 15 are shown; the second
    // answer is accepted.
    keyboard.type("16").press(keys::Enter).type("15").press(keys::Enter);
    k.requestText = list;
    Call(kitfn::SelectFromList);
    EXPECT_SCREEN_ROW(screen, 11, "  9 - c9");
    EXPECT_SCREEN_ROW(screen, 12, " 10 - c10");
    EXPECT_SCREEN_ROW(screen, 17, " 15 - c15");
    EXPECT_TRUE(ScreenBlank(screen, 18));
    EXPECT_EQ(sleeper.shown.size(), 1u);
    EXPECT_EQ(k.value, 15);
    EXPECT_SCREEN_ROW(screen, 23, "     Enter Selection [15]");
}

TEST_F(ChoiceList, OtherOutcomesReturnAtOnceWithThePromptRequest) {
    keyboard.press(keys::Up);
    k.requestText = "5,10,";  // no choices: width 1, nothing in range
    Call(kitfn::SelectFromList);
    EXPECT_EQ(k.outcome, outcome::BackUp);
    // When the entry ends without a number the list is not put back, so a caller that wants to ask
    // again must set it anew.
    EXPECT_EQ(k.requestText, "     Enter Selection,1,2");
}

class Confirm : public KitTest {};

TEST_F(Confirm, FoldsTheAnswerAndLeavesFoldingOff) {
    struct Case { std::vector<Key> keys; int answer; } cases[] = {
        {{Key::character('y'), keys::Enter}, 1},
        {{Key::character('n'), keys::Enter}, 2},
        {{Key::character('x'), keys::Enter}, 3},
        {{keys::Enter}, 3},
    };
    for (auto& c : cases) {
        for (Key key : c.keys)
            keyboard.press(key);
        // Folding is switched on first, so that finding it off afterwards shows the question's own
        // doing.
        Call(kitfn::UpperCaseOn);
        Call(kitfn::ConfirmAllOk);
        EXPECT_EQ(k.answer, c.answer);
        EXPECT_EQ(k.upperCase, 0);
    }
    EXPECT_SCREEN_ROW(screen, 23, "All ok? Y or N [.]");
    // Folding is off at this point, yet the small y comes back as "Y": the question switches it on
    // for itself.
    keyboard.type("y").press(keys::Enter);
    Call(kitfn::ConfirmAllOk);
    EXPECT_EQ(k.reply, "Y");
}

}  // namespace
