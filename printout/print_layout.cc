/*
 * Turns a stream of printer bytes into pages of positioned characters, one PrintLayout holding all
 * state between calls, so input may be split anywhere. PrintByte decides in a fixed order: data
 * bytes being skipped, then an open escape sequence, then a character, then a control code.
 * PrintBytes gives the same result but adds runs of characters in one go and falls back to the
 * single-byte path for the rest. Whatever moves the paper past the form goes through EndPage,
 * which hands the page to pageDone and empties it. FinishPrintout has to come last, or a partly
 * filled page is never handed out.
 */
#include "printout/print_layout.hh"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>

#include "platform/control_bytes.hh"

namespace {

using namespace print_units;

constexpr uint8_t Esc = 27;

void EndPage(PrintLayout& l) {
    if (l.pageDone)
        l.pageDone(l.page);
    // Counted after the callback, so pageDone still sees the number of pages before this one;
    // PlainText relies on that to put a form feed between pages only. The head position is left
    // alone: callers set y themselves.
    ++l.pages;
    l.page.chars.clear();
    l.pageUsed = false;
}

// Drops the repeats of characters printed again in the same place, keeping
// the first of each, in order: they add no ink that shows.
void DropRepeats(std::vector<PrintedChar>& chars) {
    // The index comes last in the key, so equal characters sort next to each other with the
    // earliest printed first.
    auto key = [&chars](uint32_t i) {
        const PrintedChar& c = chars[i];
        return std::tuple(c.y, c.x, c.width, c.code, c.style, i);
    };
    std::vector<uint32_t> order(chars.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    std::vector<bool> repeat(chars.size());
    for (size_t k = 1; k < order.size(); ++k) {
        auto a = key(order[k - 1]), b = key(order[k]);
        // With the index blanked, the comparison asks only whether place, width, code and style
        // agree. The later one of the pair is marked, so the first printed survives.
        std::get<5>(a) = std::get<5>(b) = 0;
        repeat[order[k]] = a == b;
    }
    size_t kept = 0;
    // Compacts in the original order, as the order of printing must be kept for overprinting.
    for (size_t i = 0; i < chars.size(); ++i)
        if (!repeat[i])
            chars[kept++] = chars[i];
    chars.resize(kept);
}

// A full page keeps only what shows; still half full after that, it goes.
void MakeRoom(PrintLayout& l) {
    DropRepeats(l.page.chars);
    // The half limit leaves room for at least 65536 more characters before the next sort;
    // otherwise a nearly full page would be sorted again after every few characters. When the page
    // is ejected here, x and y stay, and printing goes on at the same place on the next one.
    if (l.page.chars.size() > PrintedPage::MaxPageChars / 2)
        EndPage(l);
}

void CarriageReturn(PrintLayout& l) { l.x = l.leftMargin; }

// Continuous paper: moving past the end of the form goes on to the next one,
// and the sheet that was left comes out whether anything is on it or not.
void Feed(PrintLayout& l, int amount) {
    // For example y 2340 plus a line of 36 makes 2376, the form length: the page ends and y
    // becomes 0. Any excess carries over to the next form.
    l.y += amount;
    while (l.y >= FormLength) {
        EndPage(l);
        l.y -= FormLength;
    }
}

void LineFeed(PrintLayout& l) {
    CarriageReturn(l);
    l.doubleWidthLine = false;
    Feed(l, l.lineSpacing);
}

void FormFeed(PrintLayout& l) {
    // Not conditional on pageUsed, so a form feed on a blank sheet still counts as a page.
    EndPage(l);
    l.y = 0;
    CarriageReturn(l);
    l.doubleWidthLine = false;
}

void Reset(PrintLayout& l) {
    l.lineSpacing = LineSpacing;
    l.leftMargin = 0;
    l.rightMargin = LineWidth;
    l.tabStops.clear();
    l.basePitch = Pica;
    l.condensed = l.doubleWidth = l.doubleWidthLine = false;
    l.emphasized = l.doubleStrike = l.italic = l.underline = false;
    l.x = std::clamp(l.x, l.leftMargin, l.rightMargin);
}

// The advance before doubling. Margins and tab stops are measured with it, so double width doesn't
// move them.
int PitchWithoutWidth(const PrintLayout& l) {
    if (!l.condensed)
        return l.basePitch;
    if (l.basePitch == Pica)
        return Condensed;
    if (l.basePitch == 10)
        return 6;  // condensed elite: 20 cpi
    return l.basePitch;  // 15 cpi has no condensed form
}

uint8_t CurrentStyle(const PrintLayout& l) {
    uint8_t style = 0;
    // Two separate flags give the same bold: switching one off leaves the text bold while the
    // other is on.
    if (l.emphasized || l.doubleStrike)
        style |= StyleBold;
    if (l.italic)
        style |= StyleItalic;
    if (l.underline)
        style |= StyleUnderline;
    return style;
}

// The characters a run of bytes prints, made as the page's vector takes
// them in: one pass, with no check for room at each.
struct RunChars {
    using iterator_category = std::forward_iterator_tag;
    using value_type = PrintedChar;
    using difference_type = std::ptrdiff_t;
    using pointer = const PrintedChar*;
    using reference = PrintedChar;

    const uint8_t* byte;
    uint64_t next;  // the next character as a word, but for its code
    uint64_t width;

    PrintedChar operator*() const {
        PrintedChar c;
        uint64_t word = next | uint64_t(*byte) << CodeShift;
        std::memcpy(&c, &word, sizeof c);
        return c;
    }
    RunChars& operator++() {
        ++byte;
        // x is the low 16 bits of the word, so adding the width moves the character right. The
        // line is at most 960 units long, so nothing carries into y.
        next += width;
        return *this;
    }
    RunChars operator++(int) {
        RunChars was = *this;
        ++*this;
        return was;
    }
    // Only the byte pointer counts, which lets the end of a run be built without a position or
    // width.
    bool operator==(const RunChars& o) const { return byte == o.byte; }
};

void Print(PrintLayout& l, uint8_t code) {
    int width = CharWidth(l);
    // At 12 units a character, the 80th ends exactly at 960 and fits, the 81st wraps. At the left
    // margin a character prints even if it is too wide, as a new line would give it no more room.
    if (l.x + width > l.rightMargin && l.x > l.leftMargin)
        LineFeed(l);
    // Checked after the wrap, since the line feed may have ended the page and emptied it.
    if (l.page.chars.size() >= PrintedPage::MaxPageChars)
        MakeRoom(l);
    l.page.chars.push_back({int16_t(l.x), int16_t(l.y), uint8_t(width), code, CurrentStyle(l), 0});
    l.pageUsed = true;
    l.x += width;
}

void Tab(PrintLayout& l) {
    int next = -1;
    if (l.tabStops.empty()) {
        int step = 8 * CharWidth(l);
        // Default stops count from the left margin in the current width: with margin 0, width 12
        // and x 100, the step is 96 and the next stop 192.
        next = l.leftMargin + ((l.x - l.leftMargin) / step + 1) * step;
    } else {
        for (int stop : l.tabStops)
            if (stop > l.x) {
                next = stop;
                break;
            }
    }
    // With no stop left before the right margin, the head stays where it is.
    if (next >= 0 && next < l.rightMargin)
        l.x = next;
}

bool On(uint8_t n) { return n == 1 || n == '1'; }
// Low byte first: 44, 1 is 300.
int Word(const uint8_t* a) { return a[0] + 256 * a[1]; }

// --- escape sequences ---------------------------------------------------

// How many data bytes follow the fixed arguments.
using DataLength = long (*)(const uint8_t* args);
using Action = void (*)(PrintLayout&, const uint8_t* args);

// A row with neither act nor data only consumes its arguments. The argument count must be right
// even for ignored commands, or their leftover bytes would print as text.
struct EscapeCommand {
    uint8_t code;
    uint8_t args;
    Action act = nullptr;
    DataLength data = nullptr;
    bool untilNul = false;  // then a list of bytes ended by 0
};

long BitImage(const uint8_t* a) { return Word(a); }
// The mode byte sets the bytes per column: mode 33 with 100 columns is followed by 300 bytes.
long SelectBitImage(const uint8_t* a) {
    long columns = Word(a + 1);
    uint8_t m = a[0];
    if (m >= 70)
        return columns * 6;
    if (m >= 32)
        return columns * 3;
    return columns;
}
long NinePinImage(const uint8_t* a) { return 2L * Word(a + 1); }
long Extended(const uint8_t* a) { return Word(a + 1); }
long PageLengthInches(const uint8_t* a) { return a[0] == 0 ? 1 : 0; }
// The range includes both ends: 65 to 67 is three characters, 36 bytes. A reversed range gives 0,
// so skip never goes negative.
long UserCharacters(const uint8_t* a) { return a[2] >= a[1] ? 12L * (a[2] - a[1] + 1) : 0; }

// Replaces all these modes at once, as a clear bit switches its mode off: 9 selects pitch 10 and
// emphasized, and ends the rest.
void MasterSelect(PrintLayout& l, const uint8_t* a) {
    uint8_t n = a[0];
    l.basePitch = (n & 1) ? 10 : Pica;
    l.condensed = n & 4;
    l.emphasized = n & 8;
    l.doubleStrike = n & 16;
    l.doubleWidth = n & 32;
    l.italic = n & 64;
    l.underline = n & 128;
}

// The column is converted at the pitch in force now and doesn't follow later pitch changes: column
// 10 is 120 in pica, 70 in condensed. A margin that would meet or cross the other is ignored,
// which keeps left below right.
void Margin(PrintLayout& l, int column, bool left) {
    int at = std::clamp(column * PitchWithoutWidth(l), 0, LineWidth);
    if (left && at < l.rightMargin)
        l.leftMargin = at;
    if (!left && at > l.leftMargin)
        l.rightMargin = at;
    l.x = std::clamp(l.x, l.leftMargin, l.rightMargin);
}

void TabStops(PrintLayout& l, const uint8_t* list) {
    l.tabStops.clear();
    int pitch = PitchWithoutWidth(l);
    // The list must end with 0. Stops have to rise, since Tab takes the first one beyond x: 8, 16,
    // 4 in pica gives 96 and 192, and the 4 ends the list. An empty list brings back the default
    // stops.
    for (const uint8_t* p = list; *p; ++p) {
        int at = *p * pitch;
        if (!l.tabStops.empty() && at <= l.tabStops.back())
            break;
        l.tabStops.push_back(at);
    }
}

const EscapeCommand Commands[] = {
    {'@', 0, [](PrintLayout& l, const uint8_t*) { Reset(l); }},
    {'E', 0, [](PrintLayout& l, const uint8_t*) { l.emphasized = true; }},
    {'F', 0, [](PrintLayout& l, const uint8_t*) { l.emphasized = false; }},
    {'G', 0, [](PrintLayout& l, const uint8_t*) { l.doubleStrike = true; }},
    {'H', 0, [](PrintLayout& l, const uint8_t*) { l.doubleStrike = false; }},
    {'4', 0, [](PrintLayout& l, const uint8_t*) { l.italic = true; }},
    {'5', 0, [](PrintLayout& l, const uint8_t*) { l.italic = false; }},
    {'-', 1, [](PrintLayout& l, const uint8_t* a) { l.underline = On(a[0]); }},
    {'W', 1, [](PrintLayout& l, const uint8_t* a) { l.doubleWidth = On(a[0]); }},
    {15, 0, [](PrintLayout& l, const uint8_t*) { l.condensed = true; }},
    {14, 0, [](PrintLayout& l, const uint8_t*) { l.doubleWidthLine = true; }},
    {'P', 0, [](PrintLayout& l, const uint8_t*) { l.basePitch = Pica; }},
    {'M', 0, [](PrintLayout& l, const uint8_t*) { l.basePitch = 10; }},
    {'g', 0, [](PrintLayout& l, const uint8_t*) { l.basePitch = 8; }},
    {'!', 1, MasterSelect},
    {'0', 0, [](PrintLayout& l, const uint8_t*) { l.lineSpacing = PerInchY / 8; }},
    {'1', 0, [](PrintLayout& l, const uint8_t*) { l.lineSpacing = 7 * PerInchY / 72; }},
    {'2', 0, [](PrintLayout& l, const uint8_t*) { l.lineSpacing = LineSpacing; }},
    {'3', 1, [](PrintLayout& l, const uint8_t* a) { l.lineSpacing = a[0]; }},
    {'A', 1, [](PrintLayout& l, const uint8_t* a) { l.lineSpacing = a[0] * PerInchY / 72; }},
    {'+', 1, [](PrintLayout& l, const uint8_t* a) { l.lineSpacing = a[0] * PerInchY / 360; }},
    {'J', 1, [](PrintLayout& l, const uint8_t* a) { Feed(l, a[0]); }},
    {'j', 1, [](PrintLayout& l, const uint8_t* a) { l.y = std::max(0, l.y - a[0]); }},
    {'l', 1, [](PrintLayout& l, const uint8_t* a) { Margin(l, a[0], true); }},
    {'Q', 1, [](PrintLayout& l, const uint8_t* a) { Margin(l, a[0], false); }},
    {'$', 2, [](PrintLayout& l, const uint8_t* a) {
         // The argument counts in 1/60 inch, two units each, from the left margin.
         l.x = std::min(l.leftMargin + 2 * Word(a), l.rightMargin);
     }},
    {'\\', 2, [](PrintLayout& l, const uint8_t* a) {
         // The cast makes the distance signed: 246, 255 is 65526, read as -10, a move to the left.
         l.x = std::clamp(l.x + int16_t(Word(a)), l.leftMargin, l.rightMargin);
     }},
    {'D', 0, nullptr, nullptr, true},
    {'B', 0, nullptr, nullptr, true},
    {'b', 1, nullptr, nullptr, true},
    {'K', 2, nullptr, BitImage},
    {'L', 2, nullptr, BitImage},
    {'Y', 2, nullptr, BitImage},
    {'Z', 2, nullptr, BitImage},
    {'*', 3, nullptr, SelectBitImage},
    {'^', 3, nullptr, NinePinImage},
    {'(', 3, nullptr, Extended},
    {'&', 3, nullptr, UserCharacters},
    {'C', 1, nullptr, PageLengthInches},
    {':', 3},
    {'?', 2},
    {'e', 2},
    {'f', 2},
    {'c', 2},
    {'X', 3},
    {'.', 6},
    // Consumed only: page length, skip perforation, margins of the paper,
    // character sets and tables, quality, proportional, super/subscript,
    // double height, speed, direction, colour, justification, spacing.
    {'N', 1}, {'O', 0}, {'S', 1}, {'T', 0}, {'x', 1}, {'k', 1}, {'p', 1},
    {'R', 1}, {'t', 1}, {'U', 1}, {'s', 1}, {'a', 1}, {' ', 1}, {'/', 1},
    {'i', 1}, {'r', 1}, {'m', 1}, {'I', 1}, {'%', 1}, {'q', 1}, {'w', 1},
    {'h', 1}, {25, 1}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'<', 0},
    {'#', 0}, {'=', 0}, {'>', 0},
};

const EscapeCommand* FindCommand(uint8_t code) {
    for (const EscapeCommand& c : Commands)
        if (c.code == code)
            return &c;
    return nullptr;
}

// Takes the next byte of an escape sequence; clears `escape` once the
// sequence is complete.
void EscapeByte(PrintLayout& l, uint8_t byte) {
    l.escape.push_back(byte);
    // PrintByte has already stored the ESC, so index 1 is the command code and arguments start at
    // 2.
    const EscapeCommand* c = FindCommand(l.escape[1]);
    // An unknown code is dropped together with its ESC; the bytes after it are treated as ordinary
    // input.
    if (!c) {
        l.escape.clear();
        return;
    }
    if (l.escape.size() < size_t(2 + c->args))
        return;
    if (c->untilNul) {
        size_t fixed = 2 + c->args;
        // The byte just taken is the code or a fixed argument, which may itself be 0 and must not
        // end the list.
        if (l.escape.size() == fixed)
            return;
        // A list is cut at 64 bytes so that the buffer stays bounded; the 0 is then added for
        // TabStops, which reads up to it.
        if (byte != 0 && l.escape.size() < fixed + 64)
            return;
        if (byte != 0)
            l.escape.push_back(0);
        if (c->code == 'D')
            TabStops(l, l.escape.data() + 2);
        l.escape.clear();
        return;
    }
    const uint8_t* args = l.escape.data() + 2;
    if (c->act)
        c->act(l, args);
    // Data bytes are counted down by PrintByte instead of being stored, so an image of any length
    // costs no memory.
    if (c->data)
        l.skip = c->data(args);
    l.escape.clear();
}

}  // namespace

int CharWidth(const PrintLayout& l) {
    int pitch = PitchWithoutWidth(l);
    return l.doubleWidth || l.doubleWidthLine ? 2 * pitch : pitch;
}

std::optional<PlainLines> PrintsPlainLines(const PrintLayout& l) {
    // The left margin must be 0 and y on a whole line, as PlainText works out positions from row
    // and column numbers alone. SO is refused because it ends with the line, while lasting double
    // width is fine. Characters already on the page are not looked at; the caller checks that.
    if (!l.escape.empty() || l.skip > 0 || l.leftMargin != 0 || l.x != l.leftMargin ||
        l.lineSpacing != LineSpacing || l.y % LineSpacing != 0 || l.doubleWidthLine)
        return std::nullopt;
    int width = CharWidth(l);
    // As Print wraps: the first of a line always prints.
    int columns = std::max(1, (l.rightMargin - l.leftMargin) / width);
    return PlainLines{width, columns, CurrentStyle(l)};
}

void PrintByte(PrintLayout& l, uint8_t byte) {
    // Comes before everything else, since image data may contain any value, ESC and form feed
    // included.
    if (l.skip > 0) {
        --l.skip;
        return;
    }
    if (!l.escape.empty()) {
        EscapeByte(l, byte);
        return;
    }
    if (byte >= 32) {
        Print(l, byte);
        return;
    }
    switch (byte) {
    case Esc: l.escape.push_back(byte); break;
    // Moves back by the current width, not that of the character printed last, and stops at the
    // left margin.
    case 8: l.x = std::max(l.leftMargin, l.x - CharWidth(l)); break;
    case 9: Tab(l); break;
    case 10:
    case 11: LineFeed(l); break;
    case 12: FormFeed(l); break;
    case 13: CarriageReturn(l); break;
    case 14: l.doubleWidthLine = true; break;
    case 15: l.condensed = true; break;
    case 18: l.condensed = false; break;
    case 20: l.doubleWidth = l.doubleWidthLine = false; break;
    default: break;  // NUL, BEL, DC1, DC3, CAN and the rest print nothing
    }
}

void PrintBytes(PrintLayout& l, const uint8_t* bytes, size_t count) {
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        if (*bytes < 32 || l.skip > 0 || !l.escape.empty()) {
            PrintByte(l, *bytes++);
            continue;
        }
        // Characters up to the next control code: the same width and style
        // for all, until the line ends by itself (which may change the width).
        int width = CharWidth(l);
        uint8_t style = CurrentStyle(l);
        // As many as the line takes (the first always).
        size_t fit = l.x + width > l.rightMargin ? 0 : size_t((l.rightMargin - l.x) / width);
        // With x 900, width 12 and the right margin at 960, five characters fit. At x 960 the
        // count is 0, and Print below does the wrapping.
        fit = std::min(size_t(end - bytes), std::max<size_t>(fit, l.x > l.leftMargin ? 0 : 1));
        auto& chars = l.page.chars;
        // No further than the page has room for; Print makes more.
        fit = std::min(fit, PrintedPage::MaxPageChars - std::min(chars.size(), PrintedPage::MaxPageChars));
        int16_t x = int16_t(l.x), y = int16_t(l.y), w = int16_t(width);
        const uint8_t* stop = bytes + fit;
        const uint8_t* run = FirstControl(bytes, stop);
        chars.insert(chars.end(), RunChars{bytes, CharWord(x, y, w, 0, style), uint64_t(w)},
                     RunChars{run, 0, 0});
        x = int16_t(x + (run - bytes) * w);
        bytes = run;
        // x has moved only if the run was not empty, so a run of nothing doesn't mark the page as
        // used.
        l.pageUsed |= int16_t(l.x) != x;
        l.x = x;
        // The rest goes on on the next line.
        if (bytes < end && *bytes >= 32)
            Print(l, *bytes++);
    }
}

void FinishPrintout(PrintLayout& l) {
    // A sequence or image cut off by the end of input is dropped. After a final form feed pageUsed
    // is false, so no extra blank page follows.
    l.escape.clear();
    l.skip = 0;
    if (l.pageUsed)
        EndPage(l);
}
