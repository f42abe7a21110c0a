#include "printout/plain_text.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "printout/page_text.hh"
#include "printout/print_layout.hh"
#include "printout/text_pages.hh"

namespace {

using namespace std::string_literals;

struct Text {
    std::string text;
    int pages = 0;
    bool operator==(const Text&) const = default;
};

// Every byte through the page model, every page laid out as text.
Text ThroughThePageModel(const std::string& bytes) {
    Text t;
    PrintLayout layout;
    PageText work;
    layout.pageDone = [&](const PrintedPage& page) {
        if (layout.pages > 0)
            t.text += '\f';
        LayOutText(page, work);
        AppendTextPage(work, t.text);
    };
    for (char c : bytes)
        PrintByte(layout, uint8_t(c));
    FinishPrintout(layout);
    t.pages = layout.pages;
    return t;
}

Text StraightFromTheBytes(const std::string& bytes, size_t piece) {
    Text t;
    PlainText text([&](std::string_view page) { t.text += page; });
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += piece)
        text.bytes(data + at, std::min(piece, bytes.size() - at));
    text.finish();
    t.pages = text.pages();
    return t;
}

// Lines as the lister prints them: numbered, indented, some with blanks at
// their ends, some box characters, a few blank lines, one exactly a line
// long and one longer; a form feed every `perPage` lines (0: none).
std::string Listing(int lines, int perPage) {
    std::string s;
    for (int n = 0; n < lines; ++n) {
        if (perPage && n > 0 && n % perPage == 0)
            s += '\f';
        if (n % 9 == 4) {
            s += "\r\n";
            continue;
        }
        s += std::to_string(n * 10) + std::string(n % 5, ' ') + " PRINT \"A\xb3\xc4\xc4 LINE\"" +
             std::string(n % 7, ' ');
        if (n % 23 == 5)
            s += std::string(80 - 20, '=');
        if (n % 31 == 7)
            s += std::string(170, '-');
        s += "\r\n";
    }
    return s;
}

struct StreamCase {
    const char* name;
    std::string bytes;
};

// The text made straight from the bytes must be what the page model gives,
// whatever the stream holds and however it is cut into pieces: on pages
// that go straight through, on pages handed over to the page model part
// way, and after the way back.
TEST(PlainText, GivesThePageModelsText) {
    const std::string listing = Listing(200, 60);
    std::string allCodes;
    for (int c = 32; c < 256; ++c)
        allCodes += char(c);
    const StreamCase cases[] = {
        {"listing", listing},
        {"condensed, as the lister starts it", "\x1b\x0f\r\n" + listing + "\x12"},
        {"more than 66 lines without a form feed", Listing(300, 0)},
        {"every code", allCodes + "\r\n" + allCodes + allCodes + "\r\n"},
        {"overprinting by CR and BS",
         Listing(10, 0) + "HELLO\rWORLD\r\nAB\b\b__\r\nlast   \r\n" + listing},
        {"CR without LF", "ABC\rDEF\r\f" + Listing(5, 0) + "GHI\r"},
        {"CR on an empty line, and LF alone", "\rA\n\rB\r\r\nC\n\n\nD"},
        {"escape codes on a page", Listing(8, 0) + "\x1b" "E bold\x1b" "F \x1bW1wide\x1bW0 "
                                   "\x0eSO\r\nx\x1b" "D\x05\x0a\x00\ty\r\n"s + listing},
        {"margins", "\x1bl\x05" + Listing(70, 0) + "\x1bl\x00\x1bQ\x28"s + Listing(70, 30)},
        {"bit image holding LF and FF", Listing(3, 0) + "\x1bK\x06\x00\n\f\r\n\r\f"s + "xy\r\n" +
                                            listing},
        {"reverse feed over plain lines",
         Listing(10, 0) + "    \r\n\r\n\x1bj\x48XXXXXXXXXX\r\n\x1bj\x24  ZZZ\r\n" + Listing(80, 0)},
        {"line spacing and feeds", "\x1bJ\x24\r\nA\r\n\x1b" "3\x12half\r\nB\r\n\x1b" "2" +
                                       Listing(70, 0) + "\x1bJ\x10" + Listing(70, 0) +
                                       "\f\x1b" "3\x12\r\n\r\n" + Listing(50, 0)},
        {"pages with nothing on them", "\f\f\fA\f\f" + Listing(3, 0) + "\f"},
        {"nothing but line ends", "\r\n\r\n\n\r"},
        {"nothing", ""},
        {"tabs and codes that print nothing", "A\tB\x00\x07" "C\x1a\r\n"s + listing},
        {"reset, double width, condensed elite",
         "\x1bW1" + Listing(70, 0) + "\x1b@" + Listing(20, 0) + "\x1bM\x0f" + Listing(80, 40)},
        {"bold from the start", "\x1b" "E" + Listing(100, 0) + "\x1b" "F" + Listing(100, 0)},
        {"a page past its bound", Listing(5, 0) + [] {
             std::string s;
             for (int i = 0; i < 140000; ++i)
                 s += "XY\r";
             return s;
         }() + "\r\n" + listing},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Text modelled = ThroughThePageModel(c.bytes);
        for (size_t piece : {size_t(1), size_t(7), size_t(37), std::max<size_t>(1, c.bytes.size())})
            EXPECT_EQ(StraightFromTheBytes(c.bytes, piece), modelled) << "in pieces of " << piece;
    }
}

}  // namespace
