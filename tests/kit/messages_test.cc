/*
 * Tests of what the kit writes outside of forms and fields: centred messages in four styles, error
 * texts, the title box, the header line and the end of the program. A message request holds the
 * row, a comma and the text; the error functions build such a request themselves, show it on row
 * 24, beep, pause and clear it again. Checks look both at the fake screen's cells and at the kit's
 * own print state, since later output starts from the latter. What stands on row 24 during a pause
 * is read from the fixture's sleeper.
 */
#include "kit/basic_number.hh"
#include "kit_fixture.hh"

namespace {

class Messages : public KitTest {};

TEST_F(Messages, AreCentredWithHalvesRoundedAway) {
    // The column is half of the free space, with a half rounded up: 16 characters give (80 - 16) /
    // 2 = 32, and 17 give 31.5, which also becomes 32.
    struct Case { size_t length; int column; } cases[] = {{16, 32}, {17, 32}, {42, 19}, {78, 1}};
    for (auto c : cases) {
        std::string text(c.length, 'm');
        k.requestText = "24," + text;
        Call(kitfn::ShowMessage);
        EXPECT_SCREEN_ROW(screen, 24, std::string(c.column - 1, ' ') + text) << c.length;
        EXPECT_EQ(k.row, 24);
    }
    EXPECT_TRUE(ScreenBlank(screen, 23));  // nothing scrolled
}

TEST_F(Messages, KeepCommasAndOverwriteTheRowUpToColumn78) {
    screen.put(12, 79, 'x', NormalAttr);
    screen.put(12, 2, 'y', NormalAttr);
    // The row may have a leading blank, and just the first comma separates; the later ones belong
    // to the text.
    k.requestText = " 12,a,b,c";
    Call(kitfn::ShowMessage);
    // 37 blanks, 5 characters and 36 blanks make 78 columns. The y in column 2 is gone, while the
    // x in column 79 lies beyond them and stays.
    EXPECT_SCREEN_ROW(screen, 12, std::string(37, ' ') + "a,b,c" + std::string(36, ' ') + "x");
    // No text after the comma is a valid message too and shows as a blank row.
    k.requestText = "16,";
    Call(kitfn::ShowMessage);
    EXPECT_TRUE(ScreenBlank(screen, 16));
}

// A listing shows one message after another on one row; whatever happens
// on the screen in between, each leaves the row, the cursor and the print
// position as a first one would.
TEST_F(Messages, EachOfARunOfMessagesEndsAsAFirstOne) {
    // Shows one message and checks the whole state it leaves, whatever was there before. With
    // whole numbers (81 - size) / 2 equals the half rounded up: 11 characters give column 35, 12
    // give column 34.
    auto show = [&](const std::string& request, int row, const std::string& text) {
        k.requestText = request;
        Call(kitfn::ShowMessage);
        EXPECT_SCREEN_ROW(screen, row, std::string((81 - text.size()) / 2 - 1, ' ') + text)
            << request;
        for (int c = 1; c <= 78; ++c)
            EXPECT_EQ(screen.at(row, c).attr, NormalAttr) << request << " " << c;
        EXPECT_CURSOR_AT(screen, row, 79);
        EXPECT_FALSE(screen.cursorVisible());
        // The kit counts its print position apart from the screen's cursor, so both have to be
        // right: 78 columns written, cursor in column 79.
        EXPECT_EQ(kit.screen.column(), 78);
        EXPECT_EQ(k.row, row);
    };
    show("11,Line No. 10", 11, "Line No. 10");
    show("11,Line No. 20", 11, "Line No. 20");
    // A stray character in another colour, off the message itself; the next message must restore
    // both the blank and its normal attribute.
    screen.put(11, 2, 'x', MakeAttr(1, 0));
    show("11,Line No. 30", 11, "Line No. 30");
    screen.setCursorVisible(true);
    // Moves the print position away, so the next message has to find its row by itself.
    kit.screen.locate(20, 5);
    show("11,Line No. 40", 11, "Line No. 40");
    k.firstField = "1";  // the caller's own use of the field
    show("11,Line No. 50", 11, "Line No. 50");
    // One character more moves the text a column to the left, so nothing of the message before may
    // be left in column 35 on.
    show("11,Line No. 100", 11, "Line No. 100");
    show("12,Line No. 100", 12, "Line No. 100");
    EXPECT_SCREEN_ROW(screen, 11, std::string(33, ' ') + "Line No. 100");
}

TEST_F(Messages, StylesColourOnlyTheMessage) {
    // The expected colours are those of the message cells; the blanks around them stay normal in
    // all four styles.
    struct Case { int function; int fg; int bg; bool blink; } cases[] = {
        {kitfn::ShowMessage, 7, 0, false},
        {kitfn::ShowMessageInverse, 8, 7, false},
        {kitfn::ShowMessageBlink, 7, 0, true},
        {kitfn::ShowMessageUnderline, 1, 0, false},
    };
    for (auto c : cases) {
        k.requestText = "10,Hello";
        Call(c.function);
        uint8_t a = screen.at(10, 38).attr;  // "Hello" in columns 38 to 42
        EXPECT_EQ(AttrForeground(a), c.fg) << c.function;
        EXPECT_EQ(AttrBackground(a), c.bg) << c.function;
        EXPECT_EQ(AttrBlink(a), c.blink) << c.function;
        EXPECT_EQ(screen.at(10, 42).attr, a);
        EXPECT_EQ(screen.at(10, 37).attr, NormalAttr);
        EXPECT_EQ(screen.at(10, 43).attr, NormalAttr);
        EXPECT_FALSE(screen.cursorVisible());
    }
    // Text written afterwards is in normal colours.
    kit.screen.print("z");
    EXPECT_EQ(screen.at(10, 79).attr, NormalAttr);
}

TEST_F(Messages, ErrorTextsShowOnRow24ThenVanish) {
    // Key codes are turned into names: 59 is F1 and 68 is F10, so the number is the code less 58,
    // while 1 to 26 become Control A to Control Z.
    struct Case { int function; std::string reply; int16_t keyCode; std::string text; } cases[] = {
        {kitfn::ErrorInvalid, " 6", 0, " 6 Is Invalid"},
        {kitfn::ErrorNotInteger, "12.5", 0, "12.5 Is Not an Integer Number"},
        {kitfn::ErrorNotNumeric, "0.0", 0, "0.0 Is Not Numeric"},
        {kitfn::ErrorKeyNotAvailable, "", 59, "Function Key = F1 Not Available at this Point"},
        {kitfn::ErrorKeyNotAvailable, "", 68, "Function Key = F10 Not Available at this Point"},
        {kitfn::ErrorKeyNotAvailable, "", 1,
         "Function Key = Control A Not Available at this Point"},
        {kitfn::ErrorKeyNotAvailable, "", 26,
         "Function Key = Control Z Not Available at this Point"},
        {kitfn::ErrorEnterOnly, "", 0, "ENTER-Only Entry  Not Available at this Point"},
        {kitfn::ErrorBackupNotAvailable, "", 0, "Field Backup Entry  Not Available at this Point"},
        {kitfn::ErrorHelpNotAvailable, "", 0, "HELP  Not Available at this Point"},
    };
    for (auto& c : cases) {
        k.reply = c.reply;
        k.keyCode = c.keyCode;
        // Beeps and slept time add up over the cases, so both are noted first and compared as
        // differences.
        int beeps = Beeps();
        double slept = sleeper.total;
        Call(c.function);
        // The error functions overwrite requestText, and a caller that still needs its request has
        // to keep a copy.
        EXPECT_EQ(k.requestText, "24," + c.text);
        // The text is gone again when the call returns, so it is taken from the row recorded
        // during the pause. Dividing from 80.0 keeps the half: 13 characters give 33.5, then
        // column 34 and 33 blanks.
        EXPECT_EQ(sleeper.shown.back(),
                  std::string(RoundHalfAway((80.0 - c.text.size()) / 2) - 1, ' ') + c.text);
        EXPECT_TRUE(ScreenBlank(screen, 24, 1, 79));
        EXPECT_EQ(Beeps(), beeps + 1);
        // A pause of 2 units: 850 steps of 0.001 seconds, or 0.85 seconds.
        EXPECT_NEAR(sleeper.total - slept, 2 * 425 * 0.001, 1e-9);
        // The row counter is left one past the cleared row 24.
        EXPECT_EQ(k.row, 25);
    }
}

TEST_F(Messages, TitleBoxCentresTheTitle) {
    // The title starts one column further right than a message of the same length: 16 characters
    // stand in column 33 here, in column 32 there. Column 0 marks the case without a title.
    struct Case { std::string title; int column; } cases[] = {
        {std::string(14, 't'), 34}, {std::string(15, 't'), 34}, {std::string(16, 't'), 33},
        {std::string(28, 't'), 27}, {"", 0}};
    for (auto& c : cases) {
        screen.clear();
        kit.screen.locate(1, 1);
        k.programTitle = c.title;
        Call(kitfn::DrawTitleBox);
        // 5 frame characters on either side and 69 blanks between them make the 79 columns of the
        // box.
        std::string middle = "\xdb\xdb\xdb\xdd\xba" + std::string(69, ' ') + "\xba\xde\xdb\xdb\xdb";
        if (c.column)
            middle.replace(c.column - 1, c.title.size(), c.title);
        EXPECT_SCREEN_ROW(screen, 3, middle) << c.title;
        EXPECT_SCREEN_ROW(screen, 1, std::string(79, '\xdb'));
        EXPECT_SCREEN_ROW(screen, 2, "\xdb\xdb\xdb\xdd\xc9" + std::string(69, '\xcd') +
                                         "\xbb\xde\xdb\xdb\xdb");
        EXPECT_SCREEN_ROW(screen, 4, "\xdb\xdb\xdb\xdd\xc8" + std::string(69, '\xcd') +
                                         "\xbc\xde\xdb\xdb\xdb");
        EXPECT_SCREEN_ROW(screen, 5, std::string(79, '\xdb'));
        EXPECT_CURSOR_AT(screen, 7, 1);
    }
}

TEST_F(Messages, HeaderLineIsUnderlinedAcrossColumns1To79) {
    k.todayText = "12/31/82";
    Call(kitfn::ShowHeaderLine);
    // 28 characters of title, 43 blanks and 8 of date end exactly in column 79.
    EXPECT_SCREEN_ROW(screen, 1, "Maillist/Donation Assistance" + std::string(43, ' ') + "12/31/82");
    for (int c = 1; c <= 79; ++c)
        EXPECT_EQ(AttrForeground(screen.at(1, c).attr), 1) << c;
    // The underline must not carry over into what is printed next.
    EXPECT_EQ(kit.screen.foreground(), 7);
}

TEST_F(Messages, BeepAndUpperCase) {
    Call(kitfn::Beep);
    EXPECT_EQ(Beeps(), 1);
    Call(kitfn::UpperCaseOn);
    EXPECT_EQ(k.upperCase, 1);
    Call(kitfn::UpperCaseOff);
    EXPECT_EQ(k.upperCase, 0);
}

TEST_F(Messages, EndProgramDrawsItsBoxThenRunsTheHook) {
    screen.put(20, 5, 'x', NormalAttr);
    // The hook throws in place of starting another program, so the checks below see the screen as
    // it was when the hook ran.
    EXPECT_THROW(Call(kitfn::EndProgram), ProgramChained);
    EXPECT_TRUE(ScreenBlank(screen, 20));
    EXPECT_SCREEN_AT(screen, 3, 27, "Maillist/Donation Assistance");
    EXPECT_SCREEN_ROW(screen, 10, std::string(31, ' ') + "\xda" + std::string(17, '\xc4') + "\xbf");
    EXPECT_SCREEN_ROW(screen, 11, std::string(31, ' ') + "\xb3   End Program   \xb3");
    EXPECT_SCREEN_ROW(screen, 12, std::string(31, ' ') + "\xc0" + std::string(17, '\xc4') + "\xd9");
    EXPECT_CURSOR_AT(screen, 21, 1);
    EXPECT_FALSE(screen.cursorVisible());
    EXPECT_EQ(sleeper.sleeps, 0);  // no pause without end pause units
}

class ListerEnd : public KitTest {
protected:
    // Static, because its result is handed to the base class constructor before the derived object
    // exists.
    static KitSettings Lister() {
        KitSettings s = TestSettings();
        s.delayFactor = 5000;
        s.stepSeconds = 0.0001;
        s.endPauseUnits = 2;
        // Without a hook the end of the program throws ProgramExit instead of going on to another
        // program.
        s.programEndHook = nullptr;
        return s;
    }
    ListerEnd() : KitTest(Lister()) {}
};

TEST_F(ListerEnd, PausesThenEndsTheProgram) {
    try {
        Call(kitfn::EndProgram);
        // Reached if the call returns, which the end of the program must not do.
        FAIL();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    // 2 units times a delay factor of 5000 are 10000 steps of 0.0001 seconds, one second in all.
    EXPECT_NEAR(sleeper.total, 10000 * 0.0001, 1e-9);
}

}  // namespace
