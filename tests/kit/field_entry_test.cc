/*
 * Tests of entering one field on the prompt line, row 23. A request such as "F,5,1" gives the
 * prompt, the field width and the type of check; the keys are queued on the fake keyboard before
 * the call, and the entry takes them until one ends it. Reply, value, outcome and key code come
 * back in k, while the screen still shows the prompt line. The tables of Case rows go through
 * FieldEntry::Run on one kit, so state left behind by one row would reach the next.
 */
#include <vector>

#include "kit_fixture.hh"

namespace {

void Append(std::vector<Key>& v, const char* text) {
    // The cast keeps characters above 127 from turning negative where char is signed: \xe9 has to
    // arrive as 233.
    for (const char* p = text; *p; ++p)
        v.push_back(Key::character(static_cast<uint8_t>(*p)));
}
void Append(std::vector<Key>& v, Key key) { v.push_back(key); }
// Builds a key list from any mix of strings and single keys. The fold over the comma operator
// appends the arguments from left to right, and overloading picks the right Append for each, so
// Keys("AB", Enter) gives three keys.
template <class... A>
std::vector<Key> Keys(A... a) {
    std::vector<Key> v;
    (Append(v, a), ...);
    return v;
}

constexpr Key CtrlA = Key::character(1);
constexpr Key Enter = keys::Enter;
using keys::Backspace, keys::Left, keys::Right, keys::Ins, keys::Del, keys::CtrlEnd,
    keys::ShiftTab, keys::Tab, keys::Esc, keys::End;

// The tables fill this by position, so the order of the members is part of every row. beeps stands
// last with a default, which lets rows that expect no beep leave it out.
struct Case {
    const char* name;
    std::string request;
    std::string defaultText;
    std::vector<Key> keys;
    // In the tables this is a single blank, not an empty string, wherever the outcome is other
    // than 1.
    std::string reply;
    float value;
    int16_t outcome;
    std::string row23;  // the prompt line afterwards
    int beeps = 0;
};

class FieldEntry : public KitTest {
protected:
    // Plays one case and checks all that an entry leaves behind. Besides the results these are
    // things the next entry relies on: insert mode off, an underline cursor, no default left and
    // the request text unchanged.
    void Run(const Case& c) {
        for (Key key : c.keys)
            keyboard.press(key);
        k.defaultText = c.defaultText;
        // The tone's count runs on through the whole test, so a case is judged by the difference.
        int beeps = Beeps();
        RunEntry(c.request);
        EXPECT_EQ(k.reply, c.reply) << c.name;
        EXPECT_EQ(k.value, c.value) << c.name;
        EXPECT_EQ(k.outcome, c.outcome) << c.name;
        EXPECT_SCREEN_ROW(screen, 23, c.row23) << c.name;
        EXPECT_EQ(Beeps() - beeps, c.beeps) << c.name;
        // A default serves one entry. Left standing, it would fill the field of the next case.
        EXPECT_EQ(k.defaultText, "") << c.name;
        EXPECT_EQ(kit.insertMode, 0) << c.name;
        EXPECT_EQ(screen.cursorShape(), CursorShape::Underline) << c.name;
        // A key left in the queue would be taken as the first key of the next case.
        EXPECT_TRUE(keyboard.empty()) << c.name;
        EXPECT_EQ(k.requestText, c.request) << c.name;
    }
};

TEST_F(FieldEntry, EditingKeys) {
    // Dots in the expected row are the unused places of the field. A worked case is "insert in the
    // middle": after ABC two Lefts put the cursor on B, Ins turns insert on, and X pushes BC along
    // to give AXBC. In "insert refused one short of full" the four letters ABCD stand in five
    // places, and X replaces A instead of pushing it, with one beep.
    const Case cases[] = {
        {"typed text", "F,5,1", "", Keys("ABC", Enter), "ABC", 0, 1, "F [ABC..]"},
        {"default taken", "F,5,1", "ABC", Keys(Enter), "ABC", 0, 1, "F [ABC..]"},
        {"full field beeps", "F,5,1", "", Keys("ABCDEF", Enter), "ABCDE", 0, 1, "F [ABCDE]", 1},
        {"full field overwrites on a character", "F,5,1", "", Keys("ABCDE", Left, "X", Enter),
         "ABCDX", 0, 1, "F [ABCDX]"},
        {"insert in the middle", "F,5,1", "", Keys("ABC", Left, Left, Ins, "X", Enter), "AXBC",
         0, 1, "F [AXBC.]"},
        {"insert into a full field beeps", "F,3,1", "", Keys("ABC", Left, Ins, "X", Enter),
         "ABC", 0, 1, "F [ABC]", 1},
        {"insert refused one short of full", "F,5,1", "",
         Keys("ABCD", Ins, ShiftTab, "X", Enter), "XBCD", 0, 1, "F [XBCD.]", 1},
        {"backspace at the end", "F,5,1", "", Keys("ABCDE", Backspace, Enter), "ABCD", 0, 1,
         "F [ABCD.]"},
        {"backspace under the cursor", "F,5,1", "", Keys("ABCDE", ShiftTab, Right, Backspace,
         Enter), "ACDE", 0, 1, "F [ACDE.]"},
        {"backspace in an empty field", "F,5,1", "", Keys(Backspace, "A", Enter), "A", 0, 1,
         "F [A....]", 1},
        {"del under the cursor", "F,5,1", "", Keys("ABC", Left, Left, Del, Enter), "AC", 0, 1,
         "F [AC...]"},
        {"del after the end beeps", "F,5,1", "", Keys("AB", Del, Enter), "AB", 0, 1,
         "F [AB...]", 1},
        {"ctrl-end cuts at the cursor", "F,5,1", "",
         Keys("ABCDE", ShiftTab, Right, Right, CtrlEnd, Enter), "AB", 0, 1, "F [AB...]"},
        {"left at the start and right at the end beep", "F,5,1", "",
         Keys(Left, "AB", Right, Enter), "AB", 0, 1, "F [AB...]", 2},
        {"tab goes to the end", "F,5,1", "", Keys("ABC", ShiftTab, Tab, "D", Enter), "ABCD", 0,
         1, "F [ABCD.]"},
        {"home switches insert off", "F,5,1", "",
         Keys("ABC", ShiftTab, Ins, keys::Home, "X", Enter), "XBC", 0, 1, "F [XBC..]"},
        {"down, pgup, pgdn change nothing", "F,5,1", "",
         Keys("AB", keys::Down, keys::PgUp, keys::PgDn, Enter), "AB", 0, 1, "F [AB...]"},
        {"characters above 126 dropped", "F,5,1", "", Keys("A\xe9\x7f" "B", Enter), "AB", 0, 1,
         "F [AB...]"},
        {"esc drops text and default", "F,5,1", "XY", Keys("Z", Esc, Enter), " ", 0, 3,
         "F [.....]"},
        {"end then space offers the default again", "F,5,1", "XY", Keys("Z", End, " ", Enter),
         "XY", 0, 1, "F [XY...]"},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(FieldEntry, ConventionsAndLeavingKeys) {
    // The seventh column is the outcome: 1 text accepted, 2 back up, 3 nothing entered, 4 a
    // function or control key, 5 help. "?" and "+" end the entry at once, without Enter, but just
    // as the first character of an empty field outside insert mode; otherwise they are text. With
    // outcome 4 the value holds the key's code, so F1 gives 59, F10 gives 68 and Ctrl-A gives 1.
    const Case cases[] = {
        {"? in an empty field", "F,5,2", "", Keys("?"), " ", 0, 5, "F [?....]"},
        {"+ in an empty field", "F,5,2", "", Keys("+"), " ", 0, 2, "F [+....]"},
        {"? after text", "F,5,1", "", Keys("A?", Enter), "A?", 0, 1, "F [A?...]"},
        {"? in insert mode", "F,5,1", "", Keys(Ins, "?", Enter), "?", 0, 1, "F [?....]"},
        {"+ after a default erased", "F,5,1", "AB", Keys(Backspace, Backspace, "+"), " ", 0, 2,
         "F [+....]"},
        {"enter on empty", "F,5,2", "", Keys(Enter), " ", 0, 3, "F [.....]"},
        {"enter on an erased default", "F,5,1", "AB", Keys(Backspace, Backspace, Enter), " ", 0,
         3, "F [.....]"},
        {"ctrl-x", "F,5,1", "", Keys("AB", keys::CtrlX), " ", 0, 2, "F [AB...]"},
        {"up arrow", "F,5,1", "", Keys("AB", keys::Up), " ", 0, 2, "F [AB...]"},
        {"F1", "F,5,1", "", Keys("A", keys::F(1)), " ", 59, 4, "F [A....]"},
        {"F10", "F,5,1", "", Keys(keys::F(10)), " ", 68, 4, "F [.....]"},
        {"ctrl-a", "F,5,1", "", Keys(CtrlA), " ", 1, 4, "F [.....]"},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(FieldEntry, EnterChecksByType) {
    // The last part of the request is the type: 1 takes any text, 2 a whole number, 3 a number
    // with or without a fraction. A refused entry beeps and asks again, which is why those rows go
    // on with a second answer. Zero passes when typed as a plain "0", while "00", "-0" and "0.0"
    // are refused. Text behind the digits is ignored, so "7x" gives 7, and &H10000 is refused
    // because 65536 does not fit in 16 bits.
    const Case cases[] = {
        {"whole number", "N,5,2", "", Keys("12", Enter), "12", 12, 1, "N [12...]"},
        {"fraction refused", "N,5,2", "", Keys("12.5", Enter, "3", Enter), "3", 3, 1,
         "N [3....]", 1},
        {"letters refused", "N,5,2", "", Keys("abc", Enter, "3", Enter), "3", 3, 1, "N [3....]",
         1},
        {"zero", "N,5,2", "", Keys("0", Enter), "0", 0, 1, "N [0....]"},
        {"double zero refused", "N,5,2", "", Keys("00", Enter, "0", Enter), "0", 0, 1,
         "N [0....]", 1},
        {"minus zero refused", "N,5,3", "", Keys("-0", Enter, "0", Enter), "0", 0, 1,
         "N [0....]", 1},
        {"trailing text", "N,5,2", "", Keys("7x", Enter), "7x", 7, 1, "N [7x...]"},
        {"blanks skipped", "N,5,2", "", Keys("1 2", Enter), "1 2", 12, 1, "N [1 2..]"},
        {"blanks only as text", "N,5,1", "", Keys("  ", Enter), "  ", 0, 1, "N [  ...]"},
        {"blanks only as number", "N,5,2", "", Keys("  ", Enter, "1", Enter), "1", 1, 1,
         "N [1....]", 1},
        {"hex", "N,5,2", "", Keys("&H1F", Enter), "&H1F", 31, 1, "N [&H1F.]"},
        {"hex above 16 bits", "N,7,2", "", Keys("&H10000", Enter, "1", Enter), "1", 1, 1,
         "N [1......]", 1},
        {"decimal", "N,5,3", "", Keys("2.5", Enter), "2.5", 2.5f, 1, "N [2.5..]"},
        {"decimal zero refused", "N,5,3", "", Keys("0.0", Enter, "1", Enter), "1", 1, 1,
         "N [1....]", 1},
        {"beyond single precision", "N,5,3", "", Keys("1E39", Enter, "1", Enter), "1", 1, 1,
         "N [1....]", 1},
        {"refusal offers the default again", "N,5,2", "9", Keys(ShiftTab, "x", Enter, Enter), "9",
         9, 1, "N [9....]", 1},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(FieldEntry, PromptLineLayoutAndCursor) {
    // A leftover to the right of the prompt, which the entry has to clear away.
    screen.put(23, 70, 'x', NormalAttr);
    keyboard.press(Enter);
    RunEntry("Enter Beginning Line No.,5,2");
    EXPECT_SCREEN_ROW(screen, 23, "Enter Beginning Line No. [.....]");
    // The prompt takes columns 1 to 24, then come a blank and the bracket in column 26, so the
    // field starts in column 27.
    EXPECT_CURSOR_AT(screen, 23, 27);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(k.keyCode, 13);

    // With a default the cursor starts behind its last character: 27 + 3 is column 30.
    keyboard.press(Enter);
    k.defaultText = "ABC";
    RunEntry("Enter Beginning Line No.,5,1");
    EXPECT_CURSOR_AT(screen, 23, 30);
}

TEST_F(FieldEntry, KeyCodeTellsTheLastControlOrFunctionKey) {
    // The steps share one k and their order matters. Up sets no key code, so the second step still
    // finds the 59 left by F1. In the last step Esc sets 27 and the "?" that ends the entry leaves
    // it alone.
    struct Step { std::vector<Key> keys; int16_t keyCode; } steps[] = {
        {Keys(keys::F(1)), 59}, {Keys(keys::Up), 59},     {Keys("a", keys::CtrlX), 24},
        {Keys(CtrlA), 1},       {Keys("5", Enter), 13},   {Keys(Esc, "?"), 27},
    };
    for (auto& s : steps) {
        for (Key key : s.keys)
            keyboard.press(key);
        RunEntry("F,5,1");
        EXPECT_EQ(k.keyCode, s.keyCode);
    }
}

TEST_F(FieldEntry, APromptLineOfAll80ColumnsDoesNotScroll) {
    // 70 characters of prompt, a blank, two brackets and 7 places fill exactly 80 columns. Had
    // writing the last column scrolled the screen, the x on row 22 would have moved up.
    const std::string prompt(70, 'p');
    screen.put(22, 1, 'x', NormalAttr);
    keyboard.type("abc").press(ShiftTab).press(Ins).type("z").press(Enter);
    RunEntry(prompt + ",7,1");
    EXPECT_EQ(k.reply, "zabc");
    EXPECT_SCREEN_ROW(screen, 23, prompt + " [zabc...]");
    EXPECT_SCREEN_ROW(screen, 22, "x");
}

// Records where the cursor is and how it looks each time a key is taken.
struct CursorWatch : FakeKeyboard {
    Screen* screen = nullptr;
    std::vector<std::tuple<int, bool, CursorShape>> seen;
    Key wait() override {
        // Recorded before the key is handed over, so an entry shows the effect of the keys before
        // it. The screen pointer must be set before the first wait.
        seen.emplace_back(screen->cursorCol(), screen->cursorVisible(), screen->cursorShape());
        return FakeKeyboard::wait();
    }
};

TEST_F(FieldEntry, CursorFollowsPositionAndMode) {
    CursorWatch watch;
    watch.screen = &screen;
    Machine m{screen, watch, fake.display, fake.tone, fake.printer, fake.drives,
              fake.clock, fake.sleeper, fake.chainer};
    // The fixture's kit is tied to the plain fake keyboard, so a second kit is built around the
    // watching one. Its requests go into other.call, as k belongs to the first kit.
    Kit other(m, TestSettings());
    KitStartUp(other);
    watch.type("AB").press(Ins).press(Esc).type("C").press(Left).press(Right).press(Backspace);
    watch.press(keys::CtrlX);
    other.call.requestText = "F,5,1";
    KitCallFunction(other, kitfn::EnterField);
    using S = CursorShape;
    // One entry for each of the nine keys, the first taken before A is typed. Column 4 is the
    // first place of the field, behind "F [".
    std::vector<std::tuple<int, bool, CursorShape>> expected = {
        {4, true, S::Underline}, {5, true, S::Underline}, {6, true, S::Underline},
        {6, true, S::Block},      // Ins
        {4, true, S::Block},      // ESC: empty again, still inserting
        {5, true, S::Block},      // C inserted
        {4, true, S::Underline},  // Left switches insert off
        {5, true, S::Underline},  // Right
        {4, true, S::Underline},  // backspace after the C
    };
    EXPECT_EQ(watch.seen, expected);
}

TEST_F(FieldEntry, UpperCaseFoldsAppendedInsertedAndOverwritten) {
    Call(kitfn::UpperCaseOn);
    // "ya" becomes YA, the y typed after Left overwrites the A to give YY, and "y?" is then
    // inserted at the start, which makes Y?YY.
    keyboard.type("ya").press(Left).type("y").press(ShiftTab).press(Ins).type("y?").press(Enter);
    RunEntry("F,6,1");
    EXPECT_EQ(k.reply, "Y?YY");
    EXPECT_SCREEN_ROW(screen, 23, "F [Y?YY..]");
}

TEST_F(FieldEntry, RefusedNumberShowsTheMessageAndKeepsTheRequest) {
    // The Up key answers the second asking, which follows the refusal; without it the entry would
    // run out of keys.
    keyboard.type("12.5").press(Enter).press(keys::Up);
    k.requestText = "Line,5,2";
    k.row = 7;
    Call(kitfn::EnterField);
    // The message has 29 characters: (80 - 29) / 2 is 25.5, rounded to column 26, hence 25 blanks
    // before it.
    EXPECT_EQ(sleeper.shown, std::vector<std::string>{std::string(25, ' ') +
                                                       "12.5 Is Not an Integer Number"});
    EXPECT_EQ(screen.at(24, 26).attr, NormalAttr);
    EXPECT_EQ(k.requestText, "Line,5,2");
    EXPECT_TRUE(ScreenBlank(screen, 24));
    // Showing and clearing the message uses k.row, so a caller cannot count on it across an entry.
    EXPECT_NE(k.row, 7);
    EXPECT_EQ(k.outcome, outcome::BackUp);
}

TEST_F(FieldEntry, EndKeyQuestion) {
    keyboard.type("AB").press(End);
    k.requestText = "F,5,1";
    screen.put(24, 3, 'x', NormalAttr);
    // The empty key queue throws while the question waits for its answer, which freezes the screen
    // at that moment for the checks below.
    EXPECT_THROW(Call(kitfn::EnterField), KeyboardExhausted);
    EXPECT_SCREEN_ROW(screen, 23, "Press END key again to End, space bar to continue [.]");
    EXPECT_TRUE(ScreenBlank(screen, 24));
    EXPECT_CURSOR_AT(screen, 23, 52);
    EXPECT_TRUE(screen.cursorVisible());

    // The second End confirms. The program end draws its box and then calls the fixture's hook,
    // which throws ProgramChained.
    keyboard.press(End).press(End);
    EXPECT_THROW(RunEntry("F,5,1"), ProgramChained);
    EXPECT_SCREEN_ROW(screen, 11, std::string(31, ' ') + "\xb3   End Program   \xb3");
}

TEST_F(FieldEntry, CtrlCStopsOnALineOfItsOwn) {
    screen.put(24, 10, 'x', NormalAttr);  // a hint under the field
    keyboard.type("AB").press(Key::character(3));
    try {
        RunEntry("F,5,1");
        FAIL();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    // The new line after STOP scrolls the screen up by one.
    EXPECT_SCREEN_ROW(screen, 22, "F [AB...]");
    // The full 80 columns are compared, which also shows that STOP cleared the hint from its line
    // before the scroll carried it from row 24 to row 23.
    EXPECT_EQ(screen.rowText(23), "STOP" + std::string(76, ' '));
    EXPECT_TRUE(ScreenBlank(screen, 24));
}

TEST_F(FieldEntry, RequestsThatCannotBeLaidOutAreErrors) {
    // In turn: a field without places, a line of 70 + 1 + 10 = 81 columns, and a request that
    // lacks the comma before its type.
    for (std::string request : {std::string("F,0,1"), std::string(70, 'p') + ",8,1", std::string("F,5")}) {
        k.requestText = request;
        EXPECT_THROW(Call(kitfn::EnterField), DosError) << request;
    }
}

}  // namespace
