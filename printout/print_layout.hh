#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The bytes sent to LPT1: laid out as a dot-matrix printer (Epson style) on
// continuous 11-inch forms would print them. Knows nothing of PDF: it hands
// out finished pages of positioned characters.
//
// Positions: x in 1/120 inch from the left end of the print line (8 inches,
// 80 columns at 10 characters per inch), y in 1/216 inch from the top of the
// form (66 lines at 6 lines per inch).

namespace print_units {
constexpr int PerInchX = 120;
constexpr int PerInchY = 216;
constexpr int LineWidth = 8 * PerInchX;
constexpr int FormLength = 11 * PerInchY;
constexpr int LineSpacing = PerInchY / 6;
constexpr int Pica = PerInchX / 10;  // character advance at 10 cpi
constexpr int Condensed = 7;         // about 17.1 cpi: 137 columns on the line
}  // namespace print_units

enum PrintStyle : uint8_t {
    StyleBold = 1,
    StyleItalic = 2,
    StyleUnderline = 4,
};

// Eight bytes: a page holds thousands, and a long printout goes through
// millions. Trivial and without padding, so that a run of them can be made
// and read a word at a time (CharWord).
struct PrintedChar {
    int16_t x;
    int16_t y;      // top of the character's line
    uint8_t width;  // advance: the pitch, doubled for double width
    uint8_t code;   // code page 437
    uint8_t style;  // PrintStyle bits
    uint8_t unused;  // 0
};

// A PrintedChar as the word it is in memory, for the code that makes or
// reads a run of them a word at a time: x in the low 16 bits, then y,
// width, code (from bit CodeShift) and style.
constexpr int CodeShift = 40;
constexpr uint64_t CharWord(int x, int y, int width, uint8_t code, uint8_t style) {
    return uint64_t(uint16_t(x)) | uint64_t(uint16_t(y)) << 16 | uint64_t(uint8_t(width)) << 32 |
           uint64_t(code) << CodeShift | uint64_t(style) << 48;
}
static_assert(std::endian::native == std::endian::little && sizeof(PrintedChar) == 8 &&
              offsetof(PrintedChar, y) == 2 && offsetof(PrintedChar, width) == 4 &&
              offsetof(PrintedChar, code) == 5 && offsetof(PrintedChar, style) == 6);

// Characters in the order they were printed (overprinting keeps both).
// A page holds at most MaxPageChars, so that its memory stays bounded
// whatever is sent: past that, a character printed again where the same one
// already is (CR or BS and the same text over and over) is dropped, and when
// the page is still that full, it is ejected as the paper would be.
struct PrintedPage {
    static constexpr size_t MaxPageChars = 1 << 17;  // 14 full condensed pages
    std::vector<PrintedChar> chars;
};

struct PrintLayout {
    // Called with every finished page, in order; the page is cleared after.
    std::function<void(const PrintedPage&)> pageDone;

    PrintedPage page;
    bool pageUsed = false;  // something was printed, or a form feed ejects it
    int pages = 0;          // finished so far

    int x = 0;
    int y = 0;
    int lineSpacing = print_units::LineSpacing;
    int leftMargin = 0;
    int rightMargin = print_units::LineWidth;
    std::vector<int> tabStops;  // empty: every 8 characters

    // Print modes.
    int basePitch = print_units::Pica;  // 10, 12 or 15 cpi
    bool condensed = false;
    bool doubleWidth = false;
    bool doubleWidthLine = false;  // SO: until the line ends
    bool emphasized = false;
    bool doubleStrike = false;
    bool italic = false;
    bool underline = false;

    // The escape sequence being read.
    std::vector<uint8_t> escape;
    long skip = 0;            // data bytes still to pass over (bit images)
    bool skipToNul = false;   // tab lists end with a 0
};

// Acts on one byte.
void PrintByte(PrintLayout& layout, uint8_t byte);
// Acts on `count` bytes in order, as PrintByte on each would; a run of
// characters in one mode goes faster.
void PrintBytes(PrintLayout& layout, const uint8_t* bytes, size_t count);
// Ends the printout: a page with something on it is finished.
void FinishPrintout(PrintLayout& layout);

// The advance of a character in the current modes.
int CharWidth(const PrintLayout& layout);

// How the page goes on while it prints as a listing does: line after line
// from the left end, 6 lines to the inch, each character `width` on from
// the one before, `columns` to a line (the next goes on the next line), all
// in `style`. None when the modes or the place on the page are other than
// that, or a sequence or a bit image is being read.
struct PlainLines {
    int width;
    int columns;
    uint8_t style;
};
std::optional<PlainLines> PrintsPlainLines(const PrintLayout& layout);
