/*
 * Feeds strings of printer bytes through PrintLayout and checks the pages that come out: their
 * text, character positions, styles, line spacing and size bound. The helpers gather pages through
 * the pageDone callback, one byte at a time, and turn them into plain strings, so that most
 * expectations can be written as the text a reader would see. The last test uses that byte-by-byte
 * result as the reference for PrintBytes and for the direct form of AppendTextPage.
 */
#include "printout/print_layout.hh"
#include "printout/text_pages.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace print_units;
using namespace std::string_literals;

// The callback must be in place before the first byte, since a page can be ejected in the middle
// of the stream. Each page is copied as it is handed over, so the result outlives the layout.
std::vector<PrintedPage> LayOut(const std::string& bytes) {
    std::vector<PrintedPage> pages;
    PrintLayout layout;
    layout.pageDone = [&](const PrintedPage& page) { pages.push_back(page); };
    for (char c : bytes)
        PrintByte(layout, uint8_t(c));
    // Input that ends without a form feed still has its last page open; this call brings it out.
    // "AB\r\nCD" gives its one page this way.
    FinishPrintout(layout);
    return pages;
}

// A page as text: line by line, each character in the column its own pitch
// gives it; trailing blanks and blank lines dropped.
std::string Text(const PrintedPage& page) {
    std::vector<std::string> lines;
    for (const PrintedChar& c : page.chars) {
        size_t line = c.y / LineSpacing;
        // Dividing by the character's own width works while a line keeps one pitch: x 24 at width
        // 12 is column 2. After a change of pitch columns can collide: in "A\x0fBC\x12D", C at x
        // 19 with width 7 and D at x 26 with width 12 both land on column 2. Mixed pitches are
        // therefore compared by x in the pitch test, not through this text.
        size_t column = c.x / c.width;
        if (lines.size() <= line)
            lines.resize(line + 1);
        if (lines[line].size() <= column)
            lines[line].resize(column + 1, ' ');
        // Characters are taken in the order they were printed, so an overprint replaces what stood
        // there: "ABC\rX" reads "XBC".
        lines[line][column] = char(c.code);
    }
    std::string text;
    // The break goes before each line but the first, so an empty line above the text survives as a
    // leading "\n", as in "\nB", and there is no break at the end.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

std::vector<std::string> PageTexts(const std::string& bytes) {
    std::vector<std::string> texts;
    for (const PrintedPage& page : LayOut(bytes))
        texts.push_back(Text(page));
    return texts;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// An empty string in `pages` stands for a page that came out blank, while an empty vector means
// that no page came out at all.
struct LayoutCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> pages;
};

TEST(PrintLayout, BytesBecomePagesOfLines) {
    const std::string Line = "x\r\n";
    // Literals holding \x00 need the s suffix, or the string would stop at the zero. Literals are
    // split after \x1b when the next letter is a hex digit, since "\x1bE" would be read as one
    // long hex escape. Widths and heights follow from the units: 80 characters of 12 make 960, 137
    // condensed ones of 7 make 959, and a 138th would reach 966 and wraps. Likewise 66 lines of 36
    // and 88 lines of 27 both make a page of 2376.
    const LayoutCase cases[] = {
        {"lines", "AB\r\nCD", {"AB\nCD"}},
        {"carriage return overprints", "ABC\rX", {"XBC"}},
        {"line feed starts at the left", "AB\nCD", {"AB\nCD"}},
        {"vertical tab feeds a line", "A\vB", {"A\nB"}},
        {"form feed ends the page", "A\f", {"A"}},
        {"line end after the form feed is on the next page", "A\f\r\nB", {"A", "\nB"}},
        {"form feed on an empty page ejects it", "A\f\r\n\f", {"A", ""}},
        {"form feed alone", "\f", {""}},
        {"movement alone prints no page", "A\f\r\n\r\n", {"A"}},
        {"nothing", "", {}},
        {"66 lines fill a page", Repeat(Line, 66), {Repeat("x\n", 65) + "x"}},
        {"line 67 is the first of the next page", Repeat(Line, 66) + "y",
         {Repeat("x\n", 65) + "x", "y"}},
        {"blank forms fed through come out", Repeat("\r\n", 132) + "z", {"", "", "z"}},
        {"81st character goes on the next line", Repeat("0123456789", 8) + "Z",
         {Repeat("0123456789", 8) + "\nZ"}},
        {"condensed by SI fits 132 and wraps after 137",
         "\x0f" + Repeat("c", 137) + "W", {Repeat("c", 137) + "\nW"}},
        {"controls print nothing", "\x01\x02\x07\x00\x11\x13\x18\x1f" "A"s, {"A"}},
        {"tab stops every 8", "\tA\tB", {"        A       B"}},
        {"backspace overprints", "AB\bC", {"AC"}},
        {"tab stops set by ESC D", "\x1b" "D\x05\x0a\x00\tA\tB"s,
         {"     A    B"}},
        {"reset", "\x1b@A", {"A"}},
        {"bold on and off", "\x1b" "EB\x1b" "Fb", {"Bb"}},
        {"underline n as a number", "\x1b-\x01U\x1b-\x00u"s, {"Uu"}},
        {"underline n as a digit", "\x1b-1U\x1b-0u", {"Uu"}},
        {"one argument consumed", "\x1bx\x01Q", {"Q"}},
        {"two arguments consumed", "\x1b$\x1e\x00Q"s, {"     Q"}},
        {"bit image data passed over", "\x1bK\x03\x00" "abcZ"s, {"Z"}},
        {"graphics of ESC * passed over", "\x1b*\x21\x02\x00" "abcdefZ"s,
         {"Z"}},
        {"extended command passed over", "\x1b(U\x01\x00\x0aZ"s, {"Z"}},
        {"page length in inches", "\x1b" "C\x00\x0bZ"s, {"Z"}},
        {"unknown escape consumes itself and its letter", "\x1bvAB", {"AB"}},
        {"escape before a control code", "\x1b\x0dZ", {"Z"}},
        {"1/8 inch spacing gives 88 lines a page", "\x1b" "0A" + Repeat("\r\n", 88) + "B",
         {"A", "B"}},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(PageTexts(c.bytes), c.pages) << c.name;
}

TEST(PrintLayout, PitchesPlaceCharactersOnTheLine) {
    // `x` lists the left edges of the characters in printing order. A character's width shows only
    // in where the next one starts: in the SI case A takes 12, B and C take 7 each, so D starts at
    // 26.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> x;
    } cases[] = {
        {"10 cpi", "ABC", {0, 12, 24}},
        {"SI condensed and DC2 back", "A\x0f" "BC\x12" "D", {0, 12, 19, 26}},
        {"ESC SI condensed", "\x1b\x0f" "AB", {0, 7}},
        {"reset ends condensed", "\x0f" "A\x1b@B", {0, 7}},
        {"double width for the line", "\x0e" "AB\r\nC", {0, 24, 0}},
        {"double width by ESC W", "\x1bW1AB\x1bW0C", {0, 24, 48}},
        {"12 cpi", "\x1bMAB", {0, 10}},
        {"master select condensed", "\x1b!\x04" "AB", {0, 7}},
    };
    for (const Case& c : cases) {
        std::vector<int> x;
        for (const PrintedPage& page : LayOut(c.bytes))
            for (const PrintedChar& ch : page.chars)
                x.push_back(ch.x);
        EXPECT_EQ(x, c.x) << c.name;
    }
    // 132 condensed columns fit within the 8-inch line.
    EXPECT_LE(132 * Condensed, LineWidth);
}

TEST(PrintLayout, StylesFollowTheirSwitches) {
    // Gives one character per printed character, '0' plus its style bits, so plain text reads '0'
    // and combined styles show as the sum of their bits.
    auto styles = [](const std::string& bytes) {
        std::string s;
        for (const PrintedPage& page : LayOut(bytes))
            for (const PrintedChar& c : page.chars)
                s += char('0' + c.style);
        return s;
    };
    const int B = StyleBold, I = StyleItalic, U = StyleUnderline;
    EXPECT_EQ(styles("a\x1b" "Eb\x1b" "Fc"), std::string({'0', char('0' + B), '0'}));
    EXPECT_EQ(styles("\x1bGa\x1bHb"), std::string({char('0' + B), '0'}));
    EXPECT_EQ(styles("\x1b-1a\x1b-0b"), std::string({char('0' + U), '0'}));
    EXPECT_EQ(styles("\x1b" "4a\x1b" "5b"), std::string({char('0' + I), '0'}));
    // The reset has to clear all three styles at once, though none of them is switched off by its
    // own code.
    EXPECT_EQ(styles("\x1b" "E\x1b-1\x1b" "4a\x1b@b"), std::string({char('0' + (B | U | I)), '0'}));
    EXPECT_EQ(styles("\x1b!\xc8" "a"), std::string({char('0' + (B | U | I))}));
}

TEST(PrintLayout, LinesAreSixToTheInch) {
    auto pages = LayOut("A\r\nB\r\n\x1b" "3\x48" "C\r\nD");
    ASSERT_EQ(pages.size(), 1u);
    std::vector<int> y;
    for (const PrintedChar& c : pages[0].chars)
        y.push_back(c.y);
    // A new spacing moves nothing by itself and counts from the next line feed: C still prints at
    // 72, and the feed after it adds 0x48, that is 72, which puts D at 144.
    EXPECT_EQ(y, (std::vector<int>{0, 36, 72, 72 + 0x48}));
}

}  // namespace

namespace {

TEST(PrintLayout, APageHoldsABoundedNumberOfCharactersAndLosesNoneThatShows) {
    const size_t max = PrintedPage::MaxPageChars;
    // Below the bound every overprint is kept, as always.
    std::vector<PrintedPage> below = LayOut(Repeat("X\r", int(max)));
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].chars.size(), max);

    // Past it the same text again and again, by CR, BS or no line spacing,
    // stays on one page.
    for (const std::string& unit : {"X\r"s, "X\b"s, "AB\b\bAB\r\n"s}) {
        // With line spacing 0 the "\r\n" in the third unit returns to the same line, so its
        // repeats also pile up in one place. The zero is added as a char because a plain literal
        // would end at it.
        std::string bytes = "\x1b" "3"s + '\0' + Repeat(unit, int(3 * max));
        std::vector<PrintedPage> pages = LayOut(bytes);
        ASSERT_EQ(pages.size(), 1u) << unit;
        EXPECT_LE(pages[0].chars.size(), max) << unit;
        EXPECT_EQ(Text(pages[0]), unit[0] == 'X' ? "X" : "AB") << unit;
    }

    // Characters that all show: full pages are ejected, none is lost.
    std::string distinct = "\x1b" "3"s + '\0';
    // Five more than two full pages hold, so at least three pages are needed when none may exceed
    // the bound.
    const size_t count = 2 * max + 5;
    for (size_t n = 0; n < count; ++n) {
        // x changes fastest, then the code, then the style, so no two characters agree in all
        // three until 400 * 224 * 4 = 358400 have been made; `count` must stay within that. A
        // repeat could count as an overprint that doesn't show, and the total would no longer have
        // to match.
        int x = int(n % 400), style = int(n / (400 * 224)) % 4;
        // ESC $ takes the low byte first: 300 goes out as 44 and 1. Setting the position for each
        // character also keeps the line from wrapping.
        distinct += "\x1b$"s + char(x % 256) + char(x / 256);
        // Both switches are sent for each character, on or off, because a style stays in force
        // until it is changed.
        distinct += style & 1 ? "\x1b" "E" : "\x1b" "F";
        distinct += style & 2 ? "\x1b" "4" : "\x1b" "5";
        distinct += char(32 + n / 400 % 224);
    }
    std::vector<PrintedPage> pages = LayOut(distinct);
    size_t total = 0;
    for (const PrintedPage& page : pages) {
        EXPECT_LE(page.chars.size(), max);
        total += page.chars.size();
    }
    EXPECT_GE(pages.size(), 3u);
    EXPECT_EQ(total, count);
}


// Runs of characters are laid out in bulk, and the text of a page printed
// down and along is written without laying it out as text first: both must
// give what the plain way gives, whatever the stream holds.
TEST(PrintLayoutFastPaths, AgreeWithThePlainWay) {
    std::string listing;
    for (int n = 0; n < 150; ++n)
        listing += std::to_string(n * 10) + "  PRINT \"A\xb3\xc4 LINE\"" + std::string(n % 7, ' ') +
                   "\r\n";
    const std::string streams[] = {
        listing,
        "\x0f" + listing + "\x12",
        "HELLO\rWORLD\r\nAB\b\b__\r\nlast   \r\n",
        "\x1b" "E bold\x1b" "F \x1bW1wide\x1bW0 \x0eSO\r\nx\x1b" "D\x05\x0a\x00\ty\r\n"s,
        std::string(300, 'X') + "\r\n" + std::string(200, '\xdb') + "\r\n",
        "page one\f\fpage three\r\n\x1b" "3\x10half\r\n\x1bj\x20up\r\n",
        "\x1bl\x05margin\r\n\x1b$\x10\x00" "abs\r\n\x1bK\x03\x00" "abcDone\r\n"s,
    };
    for (const std::string& bytes : streams) {
        SCOPED_TRACE(bytes.substr(0, 40));
        std::vector<PrintedPage> bulk;
        PrintLayout layout;
        layout.pageDone = [&](const PrintedPage& page) { bulk.push_back(page); };
        // Pieces of 37 bytes fall without regard to lines or escape sequences, so a run or a
        // command may be cut in two and has to carry on in the next call.
        for (size_t at = 0; at < bytes.size(); at += 37)
            PrintBytes(layout, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                       std::min<size_t>(37, bytes.size() - at));
        FinishPrintout(layout);
        std::vector<PrintedPage> plain = LayOut(bytes);
        // The loops below index both lists by the same numbers, so a difference in size must end
        // the test here; the check on `chars` does the same for the characters of a page.
        ASSERT_EQ(bulk.size(), plain.size());
        // One work area serves all pages of a stream and both ways of writing them, so text left
        // over from an earlier use would show as a difference.
        PageText work;
        for (size_t p = 0; p < plain.size(); ++p) {
            ASSERT_EQ(bulk[p].chars.size(), plain[p].chars.size());
            for (size_t i = 0; i < plain[p].chars.size(); ++i) {
                const PrintedChar &a = bulk[p].chars[i], &b = plain[p].chars[i];
                ASSERT_EQ(std::tuple(a.x, a.y, a.width, a.code, a.style),
                          std::tuple(b.x, b.y, b.width, b.code, b.style));
            }
            std::string direct, laidOut;
            AppendTextPage(plain[p], work, direct);
            LayOutText(plain[p], work);
            AppendTextPage(work, laidOut);
            EXPECT_EQ(direct, laidOut);
        }
    }
}

}  // namespace
