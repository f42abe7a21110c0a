/*
 * Checks text output to a printer and to the screen, and the reading and writing of BASIC numbers.
 * The printer tests put a stream over a printer that records its bytes, then compare those bytes
 * and the stream's column with what width, tabs and control codes should give. Where the right
 * answer is long, two runs are compared instead: a plain one and one with stops, a buffer or a
 * refused byte. The screen tests for printPadded work the same way on two screens. Columns given
 * to tab count from 1, while column() counts from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/basic_number.hh"
#include "kit/text_stream.hh"
#include "kit_test_support.hh"
#include "platform/fakes.hh"

namespace {

// No width is set, so 80 applies: tab(71) sends 70 blanks, and 70 + 15 = 85 is past it. The text
// moves whole to the next line instead of being split.
TEST(PrinterStream, TextThatDoesNotFitStartsANewLineFirst) {
    FakePrinter p;
    PrinterStream s(p);
    s.tab(71);
    s.print(std::string(15, 'x'));
    EXPECT_EQ(p.bytes, std::string(70, ' ') + "\r\n" + std::string(15, 'x'));
}

TEST(PrinterStream, LineEndsByItselfAtTheWidth) {
    FakePrinter p;
    PrinterStream s(p);
    s.tab(71);
    s.print(std::string(10, 'x'));
    EXPECT_EQ(p.bytes, std::string(70, ' ') + std::string(10, 'x') + "\r\n");
    EXPECT_EQ(s.column(), 0);
}

// tab(25) wants 24 characters before the next one, but 30 are already out, so the target is
// reached on a new line.
TEST(PrinterStream, TabBehindTheColumnStartsANewLine) {
    FakePrinter p;
    PrinterStream s(p);
    s.print(std::string(30, 'a'));
    s.tab(25);
    EXPECT_EQ(p.bytes, std::string(30, 'a') + "\r\n" + std::string(24, ' '));
}

TEST(PrinterStream, WidthOf255NeverBreaks) {
    FakePrinter p;
    PrinterStream s(p);
    s.setWidth(255);
    s.print(std::string(200, 'a'));
    s.print(std::string(200, 'b'));
    EXPECT_EQ(p.bytes, std::string(200, 'a') + std::string(200, 'b'));
}

TEST(PrinterStream, ControlCodesDoNotMoveTheColumn) {
    FakePrinter p;
    PrinterStream s(p);
    s.print("\x0c\x1b\x0f");
    s.print("ab");
    EXPECT_EQ(s.column(), 2);
}

TEST(PrinterStream, NumbersHaveSignPositionAndTrailingSpace) {
    FakePrinter p;
    PrinterStream s(p);
    s.printNumber(7);
    s.printNumber(-7);
    EXPECT_EQ(p.bytes, " 7 -7 ");
    // Whole numbers go their own way: the same text as any other number's.
    for (double v : {0.0, 1.0, 9.0, 10.0, 99.0, 100.0, 65529.0, 9999999.0, 1e7, 12345678.0, 2.5,
                     -3.0, 0.1, 1e-9}) {
        FakePrinter q;
        PrinterStream t(q);
        t.printNumber(v);
        EXPECT_EQ(q.bytes, NumberText(v) + " ") << v;
    }
}

// Stops in a text change none of its bytes, wherever the line ends fall,
// and each comes between the bytes before and after its offset.
TEST(PrinterStream, StopsInATextLeaveItsBytesAsTheyAre) {
    struct Case {
        int width, column;
        std::string text;
    };
    const std::string text = "IF A THEN PRINT \"xxxxxxxxxxxxxxxxxxxxxxxx\" ELSE 12345";
    // The text is longer than 40 characters, so it moves to a new line from column 40 of 80,
    // breaks within itself at width 40 and runs on at 255. The literal is split after \x1b because
    // C and D are hex digits and would join the escape.
    for (const Case& c : {Case{80, 0, text}, {80, 40, text}, {40, 0, text}, {40, 30, text},
                          {20, 5, text}, {255, 70, text}, {30, 0, "AB\x1b" "CD" + text}}) {
        FakePrinter plain, stopped;
        PrinterStream a(plain), b(stopped);
        for (PrinterStream* s : {&a, &b}) {
            s->setWidth(c.width);
            s->tab(c.column + 1);
        }
        a.print(c.text);
        const size_t stops[] = {0, 3, 3, 25, c.text.size() - 5, c.text.size()};
        std::vector<size_t> sentAt;
        // Stop i records how many bytes the printer has by then. The size check demands that the
        // stops come in order, none left out, the doubled offset 3 reported twice.
        b.print(c.text, stops, std::size(stops), [&](size_t i) {
            EXPECT_EQ(sentAt.size(), i);
            sentAt.push_back(stopped.bytes.size());
        });
        EXPECT_EQ(stopped.bytes, plain.bytes) << c.width << " " << c.column;
        EXPECT_EQ(b.column(), a.column());
        ASSERT_EQ(sentAt.size(), std::size(stops));
        // The bytes between two stops are the text's, line ends apart.
        std::string between;
        // Stops 3 and 4 stand at offsets 25 and size - 5, so size - 30 characters lie between
        // them. Line ends are taken out because the text has none of its own.
        for (char ch : stopped.bytes.substr(sentAt[3], sentAt[4] - sentAt[3]))
            if (ch != '\r' && ch != '\n')
                between += ch;
        EXPECT_EQ(between, c.text.substr(25, c.text.size() - 30));
    }
}

TEST(PrinterStream, RefusedByteRaisesThePrinterStatus) {
    FakePrinter p;
    PrinterStream s(p);
    p.failAt(2, 27);
    try {
        s.print("abcd");
        FAIL();
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), 27);
    }
    EXPECT_EQ(p.bytes, "ab");
    EXPECT_EQ(s.column(), 2);
}

// A printer refusal at any byte leaves exactly the bytes before it on the
// printer and the column at the printable characters since the last line end.
TEST(PrinterStream, ARefusalAnywhereKeepsBytesAndColumnExact) {
    auto script = [](PrinterStream& s) {
        s.setWidth(12);
        // Width 12 takes ab and ten c's, then twelve, and the last eight stay on an open line. The
        // two control codes take no place.
        s.print("ab\x1b\x0f" + std::string(30, 'c'));  // breaks by itself twice
        s.tab(5);
        s.print("de\x0c");
        s.tab(11);
        s.print("fghij");  // does not fit: a new line first
        s.newLine();
        s.print(std::string(10, 'k'));
        s.setWidth(6);
        s.print("l\x0fm");  // past the new width: a new line first
    };
    FakePrinter whole;
    PrinterStream ws(whole);
    script(ws);
    for (size_t k = 0; k < whole.bytes.size(); ++k) {
        FakePrinter p;
        p.failAt(k, 24);
        PrinterStream s(p);
        try {
            script(s);
            FAIL() << "no refusal at byte " << k;
        } catch (const DosError& e) {
            EXPECT_EQ(e.code(), 24);
        }
        std::string sent = whole.bytes.substr(0, k);
        ASSERT_EQ(p.bytes, sent) << "refused at byte " << k;
        // The count restarts at the carriage return, not the line feed: if only the \r went out,
        // the column is already 0. Neither byte of a line end reaches 32, so starting on the \r
        // adds nothing.
        size_t lineStart = sent.rfind('\r');
        int col = 0;
        for (size_t i = lineStart == std::string::npos ? 0 : lineStart; i < sent.size(); ++i)
            col += static_cast<uint8_t>(sent[i]) >= 32;
        EXPECT_EQ(s.column(), col) << "refused at byte " << k;
    }
    EXPECT_EQ(whole.bytes, "ab\x1b\x0f" + std::string(10, 'c') + "\r\n" + std::string(12, 'c') +
                               "\r\n" + std::string(8, 'c') + "\r\n    de\x0c    \r\nfghij\r\n" +
                               std::string(10, 'k') + "\r\nl\x0fm");
}

// A printer that gathers bytes in a buffer and offers its free part as room,
// as the host printer does; a block that does not fit goes byte by byte.
class BufferingPrinter : public Printer {
public:
    explicit BufferingPrinter(size_t size) : buf_(size) { offerAll(); }
    // Flushes first, because the bytes waiting in the room are older than this one and would
    // otherwise land behind it.
    int send(uint8_t byte) override {
        flush();
        bytes.push_back(static_cast<char>(byte));
        return 0;
    }
    // room() has moved past what the stream wrote, so its distance from the start of the buffer is
    // the number of bytes waiting. Without offering the whole buffer again, the next flush would
    // append the same bytes a second time.
    void flush() override {
        bytes.append(reinterpret_cast<const char*>(buf_.data()), room() - buf_.data());
        offerAll();
    }
    std::string bytes;  // what was sent, up to the last flush

private:
    void offerAll() { offerRoom(buf_.data(), buf_.data() + buf_.size()); }
    // Never resized after construction, as the printer's room points into it.
    std::vector<uint8_t> buf_;
};

// Texts written straight into the printer's room, whole or in part, give the
// bytes and columns that sending them byte by byte gives.
TEST(PrinterStream, ThePrintersRoomTakesTheSameBytesAndColumns) {
    // Every length up to 70, without a control code and with one at each
    // place; the characters around 32, 127 and the top half count as printable.
    const std::string chars = " !~\x7f\x80\x9f\xa0\xdf\xe0\xff" "Az";
    // The length is given because the first code is a zero byte, at which a plain C string would
    // end.
    const std::string controls = std::string("\0\x1f\x0c\x1b", 4);
    std::vector<std::string> texts;
    // Gives 71 texts without a control code and 0 + 1 + ... + 70 = 2485 with one.
    for (size_t n = 0; n <= 70; ++n) {
        std::string plain;
        for (size_t i = 0; i < n; ++i)
            plain += chars[(n + i) % chars.size()];
        texts.push_back(plain);
        for (size_t at = 0; at < n; ++at) {
            std::string t = plain;
            t[at] = controls[(n + at) % controls.size()];
            texts.push_back(t);
        }
    }
    for (int width : {80, 255, 30}) {
        // Room 0 takes no text, 6 and 33 take the short ones, and even 65536 runs out: the texts
        // alone come to 119280 bytes.
        for (size_t room : {0, 6, 33, 64 << 10}) {
            FakePrinter plain;
            BufferingPrinter buffered(room);
            PrinterStream a(plain), b(buffered);
            a.setWidth(width), b.setWidth(width);
            for (size_t i = 0; i < texts.size(); ++i) {
                a.print(texts[i]), b.print(texts[i]);
                ASSERT_EQ(b.column(), a.column()) << width << " " << room << " text " << i;
                // Targets run from 0 to 49, so some lie behind the column, some past a width of
                // 30, and 0 is below the first column.
                int to = static_cast<int>(i % 50);
                a.tab(to), b.tab(to);
                ASSERT_EQ(b.column(), a.column()) << width << " " << room << " tab " << i;
                if (i % 7 == 0)
                    a.newLine(), b.newLine();
            }
            buffered.flush();
            EXPECT_EQ(buffered.bytes, plain.bytes) << width << " " << room;
        }
    }
}

TEST(ScreenStream, TabTo79BlanksTheRow) {
    Screen screen;
    for (int c = 1; c <= 80; ++c)
        screen.put(5, c, 'x', NormalAttr);
    ScreenStream s(screen);
    s.locate(5, 1);
    // Writes blanks over columns 1 to 78 and stops there, so the x's in 79 and 80 stay.
    s.tab(79);
    s.print("");
    s.newLine();
    EXPECT_EQ(screen.rowText(5), std::string(78, ' ') + "xx");
    EXPECT_EQ(screen.cursorRow(), 6);
}

// The rows move up by one, so row 2 shows on row 1 and row 24 on row 23, while the cursor stays on
// 24.
TEST(ScreenStream, NewLineOnRow24Scrolls) {
    Screen screen;
    ScreenStream s(screen);
    s.locate(2, 1);
    s.print("second");
    s.locate(24, 1);
    s.print("last");
    s.newLine();
    EXPECT_EQ(screen.rowText(1).substr(0, 6), "second");
    EXPECT_EQ(screen.rowText(23).substr(0, 4), "last");
    EXPECT_EQ(screen.cursorRow(), 24);
}

// printPadded against the steps it stands for, on two screens alike: also
// when it repeats itself and when something changes the screen between.
TEST(ScreenStream, PrintPaddedLeavesWhatItsStepsWould) {
    Screen one, other;
    ScreenStream padded(one), stepped(other);
    auto both = [&](auto&& change) {
        change(one, padded);
        change(other, stepped);
    };
    auto dirty = [](Screen& screen, ScreenStream&) {
        for (int r = 1; r <= Screen::Rows; ++r)
            screen.putText(r, 1, std::string(80, static_cast<char>('a' + r)), MakeAttr(14, 1));
    };
    auto check = [&](int row, const std::string& text, int at, int end) {
        padded.printPadded(row, text, at, end);
        stepped.locate(row, 1);
        stepped.tab(at);
        stepped.print(text);
        stepped.tab(end + 1);
        for (int r = 1; r <= Screen::Rows; ++r)
            for (int c = 1; c <= Screen::Cols; ++c)
                ASSERT_EQ(one.at(r, c), other.at(r, c)) << text << " at " << r << "," << c;
        EXPECT_CURSOR_AT(one, other.cursorRow(), other.cursorCol());
        EXPECT_EQ(padded.column(), stepped.column()) << text;
    };
    both(dirty);
    check(11, "Line 1", 38, 78);
    check(11, "Line 2", 38, 78);
    // Written to the screen behind the stream's back, in a column the last call had blanked. The
    // next call must blank it again, though its row and columns are the same.
    both([](Screen& screen, ScreenStream&) { screen.put(11, 5, 'y', NormalAttr); });
    check(11, "Line 3", 38, 78);
    both([](Screen&, ScreenStream& s) {
        s.locate(3, 3);
        s.print("zz");
    });
    check(11, "Line 4", 38, 78);
    both([](Screen&, ScreenStream& s) { s.color(1); });
    check(11, "Line 5", 38, 78);
    both([](Screen&, ScreenStream& s) { s.color(7, 0); });
    check(11, "Line 6", 38, 78);
    check(11, "A longer line", 35, 78);
    check(11, "A longer line", 35, 60);
    check(12, "A longer line", 35, 60);
    // Moves the row printed last up to row 11, so row 12 no longer holds what was put there.
    both([](Screen& screen, ScreenStream&) { screen.scrollUp(1, 24); });
    check(12, "A longer line", 35, 60);
    both([](Screen& screen, ScreenStream&) { screen.setCursorVisible(true); });
    check(12, "", 40, 78);
    // 78 characters from column 1 leave nothing to blank on either side. The x after it covers one
    // column, and the w's from column 2 on must stay.
    check(25, std::string(78, 'w'), 1, 78);
    check(25, "x", 1, 1);
    EXPECT_EQ(one.cursorVisible(), other.cursorVisible());
}

// 0.5 and -2.5 tell this from rounding to even, which gives 0 and -2; -2.5 also tells it from
// adding a half and rounding down.
TEST(BasicNumber, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(RoundHalfAway(33.5), 34);
    EXPECT_EQ(RoundHalfAway(0.5), 1);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.4), 2);
}

TEST(BasicNumber, NumberTextLikeStr) {
    // The leading blank stands in the sign's place, and the zero before a point is dropped. Seven
    // digits are written out, as in 9999999; the next whole number, 1e7, takes the E form.
    struct { double v; const char* text; } cases[] = {
        {5, " 5"}, {-7, "-7"}, {0, " 0"}, {2.5, " 2.5"}, {0.25, " .25"},
        {301, " 301"}, {65529, " 65529"}, {1e8, " 1E+08"}, {-1.5e-9, "-1.5E-09"},
        {9999999, " 9999999"}, {1e7, " 1E+07"}, {-1234.5, "-1234.5"},
        {1.234567e-6, " 1.234567E-06"}, {0.0001, " .0001"},
    };
    for (auto& c : cases)
        EXPECT_EQ(NumberText(c.v), c.text) << c.v;
}

TEST(BasicNumber, ReadsNumbersAsFieldEntryDoes) {
    // Blanks are skipped, and reading stops at the first character that cannot go on the number,
    // so 1.5.5 gives 1.5; with no digits the result is 0 and no overflow. Hex values are 16-bit
    // and signed: FFFF is -1 and 10000 overflows. 16777217 needs 25 bits, one more than a single
    // holds, and comes out as 16777216.
    struct { const char* text; double value; bool overflow; } cases[] = {
        {"12", 12, false},     {"1 2", 12, false},    {"7x", 7, false},
        {"  -5", -5, false},   {"2.5", 2.5, false},   {"1E3", 1000, false},
        {"1d2", 100, false},   {"&H10", 16, false},   {"&hFFFF", -1, false},
        {"&O17", 15, false},   {"&17", 15, false},    {"12%", 12, false},
        {"abc", 0, false},     {"", 0, false},        {"1.5.5", 1.5, false},
        {"&H10000", 0, true},  {"1E39", 0, true},     {"5,2", 5, false},
        {"+7", 7, false},      {"16777217", 16777216, false},
        {"123456789012345678901", 1.23456789e20, false},
    };
    for (auto& c : cases) {
        NumberReading r = ReadNumber(c.text);
        EXPECT_EQ(r.overflow, c.overflow) << c.text;
        // The 0 in the overflow rows is a filler: the value is not looked at there.
        if (!c.overflow) {
            EXPECT_FLOAT_EQ(r.value, c.value) << c.text;
        }
    }
}

}  // namespace
