#include "lister/statement_layout.hh"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kit/basic_number.hh"
#include "lister/line_reader.hh"
#include "platform/control_bytes.hh"

void SetLineWidth(ListingLayout& l, int width) {
    l.lineWidth = width;
    l.remarkCentre = static_cast<int>(RoundHalfAway(width * 0.5 + 1));
    l.starCount = static_cast<int>(RoundHalfAway(width * 0.5 - 4));
}

namespace {
// `Out` is the printer stream, or lines written straight into its room
// that act as it does (RoomLines).
template <class Out>
void PrintStarLineTo(ListingLayout& l, Out& p) {
    p.tab(7);
    // Kept from frame to frame: it changes only with the star count.
    std::string& stars = l.starLine;
    if (stars.size() != 2 * static_cast<size_t>(std::max(l.starCount, 0))) {
        stars.assign(2 * std::max(l.starCount, 0), ' ');
        for (size_t i = 0; i < stars.size(); i += 2)
            stars[i] = '*';
    }
    p.print(stars);
    p.newLine();
}

// A remark line's own printed line, inside its frame.
template <class Out>
void PrintRemarkText(ListingLayout& l, Out& p, const SourceLine& line) {
    bool apostrophe = line.firstChar == "'";
    std::string_view label = apostrophe ? " '" : " REM";
    std::string_view remark = line.lineText.substr(apostrophe ? 1 : 3);
    p.print(line.lineNumberField);
    p.print(label);
    p.tab(static_cast<int>(RoundHalfAway(l.remarkCentre - remark.size() * 0.5)));
    p.print(remark);
    p.newLine();
}
}  // namespace

void PrintStarLine(ListingLayout& l) { PrintStarLineTo(l, l.printer); }

void CloseRemarkFrame(ListingLayout& l, bool beforeCode) {
    PrintStarLine(l);
    if (beforeCode) {
        l.printer.newLine();
        ++l.lineCount;
    }
}

namespace {
// FindAfterBlank(line.lineText, "FOR ") != 0 || FindAfterBlank(..., "WHILE ")
// != 0, from the letters the line's marks hold.
bool HasLoopWord(const SourceLine& line) {
    for (int at : line.marks.loopLetters) {
        std::string_view rest = line.lineText.substr(at - 1);
        if (rest.starts_with("FOR ") || rest.starts_with("WHILE "))
            return true;
    }
    return false;
}
}  // namespace

namespace {
// StartCodeLine once the loop words are looked for; inline, since it runs
// for every code line and mostly does nothing.
[[gnu::always_inline]] inline void OpenCodeLine(ListingLayout& l, const SourceLine& line) {
    if (l.remarkFrameOpen)
        CloseRemarkFrame(l, true);
    if (line.keywordPrefix == "FOR" || line.keywordPrefix == "WHI") {
        l.printer.newLine();
        ++l.lineCount;
    }
    l.remarkFrameOpen = false;
}
}  // namespace

void StartCodeLine(ListingLayout& l, const SourceLine& line) {
    // Every statement's text is a piece of the line's, so a line without
    // the words has no statement with them.
    l.loopWordsInLine = HasLoopWord(line);
    if (l.marks)
        FindReferences(line.lineText, l.lineReferences);
    OpenCodeLine(l, line);
}

namespace {
int LoopsClosedAmongLiterals(std::string_view text) {
    QuoteTable t;
    BuildQuoteTable(text, t);
    int loops = 1;
    for (int c = FindOutsideLiterals(text, 1, ',', t); c != 0;
         c = FindOutsideLiterals(text, c + 1, ',', t))
        ++loops;
    return loops;
}
}  // namespace

int LoopsClosedByNext(std::string_view text) {
    // Most have no literal: their commas are counted in one pass.
    int loops = 1;
    for (char c : text) {
        if (c == '"')
            return LoopsClosedAmongLiterals(text);
        loops += c == ',';
    }
    return loops;
}

namespace {
constexpr size_t PieceLength = 50;

// `Out` is the printer stream, or lines written straight into its room
// that act as it does (RoomLines).
template <class Out>
void PrintTrailingRemark(ListingLayout& l, Out& p, std::string_view remark) {
    if (remark.empty()) {
        p.newLine();
        return;
    }
    int w = l.lineWidth, r = static_cast<int>(remark.size());
    if (static_cast<int>(l.lastPieceLength) + l.indent + 10 > w - r + 1) {
        p.newLine();
        ++l.lineCount;
    }
    p.tab(w - r - 2);
    p.print(remark);
    p.newLine();
}

bool LiteralHolds(std::string_view text, int k) {
    QuoteTable t;
    BuildQuoteTable(text, t);
    for (int j = 1; j < QuoteTable::Size; j += 2) {
        int open = t.quotePos[j], close = t.quotePos[j + 1];
        if (open == 0 || open >= k)
            return false;
        if (close <= k + 3)
            continue;
        return true;
    }
    return false;
}

// A keyword prefix as one number, for a switch.
constexpr uint32_t Key3(std::string_view k) {
    return k.size() != 3 ? 0
                         : uint32_t(uint8_t(k[0])) << 16 | uint32_t(uint8_t(k[1])) << 8 |
                               uint8_t(k[2]);
}

int Find(std::string_view text, std::string_view what) {
    size_t at = text.find(what);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Find(text, " " + word), looked for by the word's first letter (memchr),
// which is much rarer in a statement than the blank in front of it.
int FindAfterBlank(std::string_view text, std::string_view word) {
    for (size_t at = text.find(word[0], 1); at != std::string_view::npos;
         at = text.find(word[0], at + 1)) {
        if (text[at - 1] != ' ' || text.size() - at < word.size())
            continue;
        // The words are a few letters: compared here rather than by a call.
        size_t i = 1;
        while (i < word.size() && text[at + i] == word[i])
            ++i;
        if (i == word.size())
            return static_cast<int>(at);
    }
    return 0;
}

// What a statement's keyword does to the layout, by its Key3, for the
// one-pass printing (as BlankLineBehind, LoopsClosed and StartOfLoop have it).
enum KeyEffect : uint8_t {
    BlankBehind = 1,  // a jump or a loop's end
    ClosesNext = 2,   // a NEXT: a loop for each variable it names
    ClosesWend = 4,
    OpensLoop = 8,
};
struct KeyedEffect {
    uint32_t key;
    uint8_t effect;
};
constexpr KeyedEffect KeyEffects[] = {
    {Key3("GOT"), BlankBehind},          {Key3("ON "), BlankBehind},
    {Key3("RET"), BlankBehind},          {Key3("STO"), BlankBehind},
    {Key3("END"), BlankBehind},          {Key3("NEX"), BlankBehind | ClosesNext},
    {Key3("WEN"), BlankBehind | ClosesWend}, {Key3("FOR"), OpensLoop},
    {Key3("WHI"), OpensLoop},
};
// The keys in a table of 16 by a multiplicative hash that gives each a
// slot of its own: one look a statement in place of a chain of tests that
// the program's statements make hard to foretell.
constexpr unsigned EffectSlot(uint32_t key) { return (key * 0xc9e9c617u) >> 28; }
struct EffectTable {
    uint32_t key[16];
    uint8_t effect[16];
};
constexpr EffectTable MakeEffectTable() {
    EffectTable t{};
    for (uint32_t& k : t.key)
        k = ~uint32_t{0};  // no Key3
    for (KeyedEffect e : KeyEffects)
        t.key[EffectSlot(e.key)] = e.key, t.effect[EffectSlot(e.key)] = e.effect;
    return t;
}
constexpr EffectTable Effects = MakeEffectTable();
constexpr bool SlotsApart() {
    for (KeyedEffect e : KeyEffects)
        if (Effects.key[EffectSlot(e.key)] != e.key)
            return false;
    return true;
}
static_assert(SlotsApart());
uint8_t EffectOf(uint32_t key) {
    unsigned slot = EffectSlot(key);
    // As a mask: whether a statement has an effect is as hard to foretell
    // as its keyword.
    return Effects.effect[slot] & static_cast<uint8_t>(-static_cast<int>(Effects.key[slot] == key));
}

// A jump or a loop's end, by its Key3: a blank line follows it.
bool BlankLineBehind(uint32_t key) {
    switch (key) {
    case Key3("GOT"):
    case Key3("ON "):
    case Key3("RET"):
    case Key3("STO"):
    case Key3("END"):
    case Key3("NEX"):
    case Key3("WEN"):
        return true;
    }
    return false;
}

// The loops a statement closes, by its Key3: one for a WEND, one for each
// variable of a NEXT (`text()` gives its text).
template <class TextFn>
int LoopsClosed(uint32_t key, TextFn&& text) {
    if (key == Key3("NEX"))
        return LoopsClosedByNext(text());
    return key == Key3("WEN") ? 1 : 0;
}

// `k` is Key3(s.keywordPrefix).
void StartOfLoop(ListingLayout& l, const Statement& s, uint32_t k) {
    std::string_view text = s.statementText;
    if (k == Key3("FOR") || k == Key3("WHI")) {
        l.indent += l.indentPerLevel;
        return;
    }
    if (!l.loopWordsInLine)
        return;
    int f = FindAfterBlank(text, "FOR "), w = FindAfterBlank(text, "WHILE ");
    if (f != 0) {
        int open = Find(text, "OPEN ");
        if (open >= 1 && open <= 9)
            f = 0;
    }
    if (f == 0 && w == 0)
        return;
    if (!LiteralHolds(text, f != 0 ? f : w))
        l.indent += l.indentPerLevel;
}
}  // namespace

int LineNumberOf(std::string_view field) {
    size_t at = field.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return -1;
    int n = 0;
    for (char c : field.substr(at)) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

void FindReferences(std::string_view text, std::vector<ListingLayout::Reference>& into) {
    into.clear();
    LineScanner scanner(text);
    for (Token t; scanner.next(t);)
        if (t.kind == TokenKind::LineNumber && t.target <= INT32_MAX)
            into.push_back({t.offset, t.offset + t.length, static_cast<int>(t.target)});
}

namespace {
void MarkLine(ListingLayout& l, std::string_view field) {
    int n = LineNumberOf(field);
    if (n >= 0)
        l.marks->mark({PrintMark::Line, n});
}

// Prints `piece`, the part of the statement's text from `at` on, with the
// marks of the references that begin or end in it: a reference cut by the
// end of a piece goes on in the next.
void PrintPieceMarked(ListingLayout& l, std::string_view piece, size_t at) {
    size_t end = at + piece.size();
    l.stops.clear();
    l.stopMarks.clear();
    for (const ListingLayout::Reference& r : l.references) {
        if (r.begin >= at && r.begin < end) {
            l.stops.push_back(r.begin - at);
            l.stopMarks.push_back({PrintMark::ReferenceStart, r.target});
        }
        if (r.end > at && r.end <= end) {
            l.stops.push_back(r.end - at);
            l.stopMarks.push_back({PrintMark::ReferenceEnd});
        }
    }
    l.printer.print(piece, l.stops.data(), l.stops.size(),
                    [&](size_t i) { l.marks->mark(l.stopMarks[i]); });
}

// A statement's text from where the tab put it, in pieces printed by
// `printPiece(piece, offset in the text)`, and its trailing remark.
template <class Out, class PrintPieceFn>
void PrintTextAndRemark(ListingLayout& l, Out& p, std::string_view text, std::string_view remark,
                        PrintPieceFn&& printPiece) {
    if (text.size() <= PieceLength) {
        printPiece(text, 0);
        l.lastPieceLength = text.size();
        ++l.lineCount;
    } else {
        // Pieces of 50 characters, except that the fifth takes up to 55;
        // anything beyond 255 characters goes on in pieces of 50 so that
        // nothing is lost.
        std::string_view rest = text;
        for (int i = 0; !rest.empty(); ++i) {
            std::string_view piece = rest.substr(0, i == 4 ? 55 : PieceLength);
            rest.remove_prefix(piece.size());
            if (i > 0) {
                p.newLine();
                p.tab(l.indent + l.indentMultiLine + 11);
            }
            printPiece(piece, static_cast<size_t>(piece.data() - text.data()));
            ++l.lineCount;
            l.lastPieceLength = piece.size();
        }
    }
    PrintTrailingRemark(l, p, remark);
}

void PrintPiece(ListingLayout& l, std::string_view piece, size_t at) {
    if (l.marks && !l.references.empty())
        PrintPieceMarked(l, piece, at);
    else
        l.printer.print(piece);
}
}  // namespace

void PrintStatement(ListingLayout& l, const Statement& s) {
    PrinterStream& p = l.printer;
    std::string_view text = s.statementText;
    if (l.marks) {
        // The line's references that lie in this statement, behind the
        // "  :" of a later one.
        bool first = s.lineNumberField.size() == 5;
        if (first)
            MarkLine(l, s.lineNumberField);
        size_t head = first ? 0 : 3;
        l.references.clear();
        for (const ListingLayout::Reference& r : l.lineReferences)
            if (r.begin >= s.lineOffset && r.end - s.lineOffset + head <= text.size())
                l.references.push_back({r.begin - s.lineOffset + head,
                                        r.end - s.lineOffset + head, r.target});
    }
    p.print(s.lineNumberField);
    p.tab(l.indent + 10);
    PrintTextAndRemark(l, p, text, s.trailingRemark,
                       [&](std::string_view piece, size_t at) { PrintPiece(l, piece, at); });

    uint32_t key = Key3(s.keywordPrefix);
    if (BlankLineBehind(key)) {
        p.newLine();
        ++l.lineCount;
    }
    if (int levels = LoopsClosed(key, [&] { return text; }))
        l.indent = std::max(l.indent - levels * l.indentPerLevel, 0);
    StartOfLoop(l, s, key);
}

void PrintRemarkLine(ListingLayout& l, const SourceLine& line) {
    PrinterStream& p = l.printer;
    if (!l.remarkFrameOpen) {
        if (l.lineCount >= 50)
            l.pageBreak();
        p.newLine();
        PrintStarLine(l);
        l.lineCount += 2;
    }
    if (l.marks)
        MarkLine(l, line.lineNumberField);
    PrintRemarkText(l, p, line);
    ++l.lineCount;
    l.remarkFrameOpen = true;
}

namespace {
// The line's colons and apostrophes outside literals, as bits: a literal
// runs from a quote that opens it to the one that closes it, found from
// the line's quote bits; one without its closing quote protects nothing.
// Whether there is any such apostrophe.
bool OutsideLiterals(const LineBits& b, uint64_t* colons, uint64_t* apostrophes) {
    uint64_t open = 0;  // all ones while a literal is open at a word's start
    uint64_t insides[LineBits::Words];
    uint64_t any = 0;
    // Without a branch on whether a word has quotes, which is as hard to
    // foretell as the lines.
    for (size_t w = 0; w < b.words; ++w) {
        // Each bit the parity of the quotes up to it.
        uint64_t x = b.quotes[w];
        x ^= x << 1, x ^= x << 2, x ^= x << 4, x ^= x << 8, x ^= x << 16, x ^= x << 32;
        uint64_t inside = insides[w] = x ^ open;
        open = static_cast<uint64_t>(-static_cast<int64_t>(inside >> 63));
        colons[w] = b.colons[w] & ~inside;
        apostrophes[w] = b.apostrophes[w] & ~inside;
        any |= apostrophes[w];
    }
    if (open != 0) {
        // The last literal is not closed: nothing from its quote on is in one.
        size_t lastWord = b.words - 1;
        while (b.quotes[lastWord] == 0)
            --lastWord;
        uint64_t lastQuote = uint64_t{1} << (63 - std::countl_zero(b.quotes[lastWord]));
        uint64_t inside = insides[lastWord] & (lastQuote - 1);
        colons[lastWord] = b.colons[lastWord] & ~inside;
        apostrophes[lastWord] = b.apostrophes[lastWord] & ~inside;
        any = 0;
        for (size_t w = 0; w < b.words; ++w) {
            if (w > lastWord)
                colons[w] = b.colons[w], apostrophes[w] = b.apostrophes[w];
            any |= apostrophes[w];
        }
    }
    return any != 0;
}

// The first bit at or after `from` in `bits`; -1 when none.
[[gnu::always_inline]] inline int NextBit(const uint64_t* bits, size_t words, int from) {
    size_t w = static_cast<size_t>(from) / 64;
    if (w >= words)
        return -1;
    uint64_t x = bits[w] & (~uint64_t{0} << (from % 64));
    while (x == 0) {
        if (++w >= words)
            return -1;
        x = bits[w];
    }
    return static_cast<int>(w * 64) + std::countr_zero(x);
}

// Copies `n` bytes: texts of a few dozen, copied inline in words that
// overlap rather than by a call or byte by byte.
void CopyText(const char* from, size_t n, uint8_t* to) {
    auto words = [&](auto word) {
        constexpr size_t Size = sizeof word;
        for (size_t i = 0; i + Size < n; i += Size) {
            std::memcpy(&word, from + i, Size);
            std::memcpy(to + i, &word, Size);
        }
        std::memcpy(&word, from + n - Size, Size);
        std::memcpy(to + n - Size, &word, Size);
    };
    struct Block {
        char bytes[16];
    };
    if (n >= 16)
        words(Block{});
    else if (n >= 8)
        words(uint64_t{});
    else if (n >= 4)
        words(uint32_t{});
    else
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<uint8_t>(from[i]);
}

constexpr char Blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Whole lines written into the printer's room exactly as the PrinterStream
// would send them from the start of a line, for texts without control
// codes, as long as the room lasts: `fits` turns false when it does not,
// and then nothing written counts. Blanks are stored 16 at a time, into
// the slack kept at the room's end, which also takes the blank line behind
// a statement and the whole blocks a statement's piece is copied in.
struct RoomLines {
    static constexpr int Slack = 64;
    uint8_t* at = nullptr;
    uint8_t* end = nullptr;  // the slack and one byte below the room's end, as roomFor keeps a block
    int width = 0;
    int col = 0;
    bool fits = true;

    void print(std::string_view text) {
        int n = static_cast<int>(text.size());
        if (width != PrinterStream::NoBreak && n >= width - col) {
            printFilling(text);
            return;
        }
        if (end - at < n) {
            fits = false;
            return;
        }
        copy(text);
    }
    // PrinterStream::printFilling: a text that reaches the end of the line
    // (a statement indented deep) starts a new line first, unless at the
    // start of one, and goes out in runs that each fill the line.
    [[gnu::noinline]] void printFilling(std::string_view text) {
        if (static_cast<int>(text.size()) > width - col && col != 0)
            newLine();
        while (!text.empty() && fits) {
            size_t room = static_cast<size_t>(width - col), n = std::min(text.size(), room);
            if (end - at < static_cast<ptrdiff_t>(n)) {
                fits = false;
                return;
            }
            copy(text.substr(0, n));
            text.remove_prefix(n);
            if (n == room)
                newLine();
        }
    }
    // Bytes that end a line, written at the start of one.
    void wholeLines(std::string_view bytes) {
        if (end - at < static_cast<ptrdiff_t>(bytes.size())) {
            fits = false;
            return;
        }
        std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    }
    void copy(std::string_view text) {
        CopyText(text.data(), text.size(), at);
        at += text.size();
        col += static_cast<int>(text.size());
    }
    void newLine() {
        if (end - at < 2) {
            fits = false;
            return;
        }
        at[0] = '\r', at[1] = '\n';
        at += 2;
        col = 0;
    }
    void tab(int n) {
        int t = TabColumn(n, width);
        if (t < col)
            newLine();
        int k = t - col;
        if (k <= 0)
            return;
        if (end - at < k) {
            fits = false;
            return;
        }
        for (int i = 0; i < k; i += 16)
            std::memcpy(at + i, Blanks, 16);
        at += k;
        col = t;
    }
};
}  // namespace

namespace {
// RoomLines from the room's start, at the start of a line; false where there
// is no room.
bool OpenRoom(ListingLayout& l, RoomLines& out) {
    Printer& printer = l.printer.device();
    if (l.printer.column() != 0 || printer.roomSize() < RoomLines::Slack + 2)
        return false;
    out.at = printer.roomStart();
    out.end = out.at + printer.roomSize() - RoomLines::Slack - 1;
    out.width = l.printer.width();
    return true;
}

// Takes what `out` wrote when all of it fit and it ended a line.
bool TakeRoom(ListingLayout& l, const RoomLines& out) {
    if (!out.fits || out.col != 0)
        return false;
    Printer& printer = l.printer.device();
    printer.filled(static_cast<size_t>(out.at - printer.roomStart()));
    return true;
}

// PrintStarLineTo(l, out) at the start of a line: the same bytes for the
// same width and star count, so made once and copied.
void StarLineInRoom(ListingLayout& l, RoomLines& out) {
    if (l.starLineBytes.width != out.width || l.starLineBytes.stars != l.starCount) {
        uint8_t made[4 * PrinterStream::NoBreak + 2 * RoomLines::Slack];
        RoomLines to{made, made + sizeof made - RoomLines::Slack - 1, out.width};
        PrintStarLineTo(l, to);
        if (!to.fits || to.col != 0) {
            PrintStarLineTo(l, out);
            return;
        }
        l.starLineBytes = {std::string(made, to.at), out.width, l.starCount};
    }
    out.wholeLines(l.starLineBytes.bytes);
}

// CloseRemarkFrame(l, true) into the room, where it fits; the frame then
// counts as closed.
void CloseRemarkFrameInRoom(ListingLayout& l) {
    RoomLines out{};
    if (!OpenRoom(l, out))
        return;
    StarLineInRoom(l, out);
    out.newLine();
    if (TakeRoom(l, out)) {
        ++l.lineCount;
        l.remarkFrameOpen = false;
    }
}
}  // namespace

bool PrintRemarkLineInRoom(ListingLayout& l, const SourceLine& line, bool plain) {
    // A frame that opens at the foot of the page goes the usual way, after
    // the page break.
    if (l.marks || (!l.remarkFrameOpen && l.lineCount >= 50))
        return false;
    if (!plain) {
        auto text = reinterpret_cast<const uint8_t*>(line.lineText.data());
        if (FirstControl(text, text + line.lineText.size()) != text + line.lineText.size())
            return false;
    }
    RoomLines out{};
    if (!OpenRoom(l, out))
        return false;
    if (!l.remarkFrameOpen) {
        out.newLine();
        StarLineInRoom(l, out);
    }
    PrintRemarkText(l, out, line);
    if (!TakeRoom(l, out))
        return false;
    l.lineCount += l.remarkFrameOpen ? 1 : 3;
    l.remarkFrameOpen = true;
    return true;
}

void PrintCodeLineInRoom(ListingLayout& l, const SourceLine& line, size_t readable, int pageLines,
                         CodeLineInRoom& done, bool plain) {
    done = {};
    std::string_view text = line.lineText;
    LineBits b;
    if (l.marks || l.printer.column() != 0 || !MarkLineBits(text, readable, b, plain))
        return;
    if (b.hasControls)
        return;
    // More quotes than the cutter records count otherwise.
    if (text.size() >= QuoteTable::Size) {
        // Counted in the word's bits, without a branch a quote: std::popcount
        // is a call into libgcc on the x86-64 baseline.
        int quotes = 0;
        for (size_t w = 0; w < b.words; ++w) {
            constexpr uint64_t Ones = ~uint64_t{0} / 255;
            uint64_t x = b.quotes[w];
            x -= x >> 1 & 0x55 * Ones;
            x = (x & 0x33 * Ones) + (x >> 2 & 0x33 * Ones);
            x = (x + (x >> 4)) & 0x0f * Ones;
            quotes += static_cast<int>(x * Ones >> 56);
        }
        if (quotes >= QuoteTable::Size)
            return;
    }
    // The cuts and the remark's apostrophe outside literals, and
    // StartCodeLine's look for the loop words, at the letters' bits.
    uint64_t cuts[LineBits::Words], remarks[LineBits::Words];
    // Most lines have no apostrophe outside literals.
    bool anyRemark = OutsideLiterals(b, cuts, remarks);
    l.loopWordsInLine = false;
    for (size_t w = 0; w < b.words; ++w) {
        for (uint64_t x = b.loopLetters[w]; x != 0 && !l.loopWordsInLine; x &= x - 1) {
            std::string_view rest = text.substr(w * 64 + std::countr_zero(x));
            l.loopWordsInLine = rest.starts_with("FOR ") || rest.starts_with("WHILE ");
        }
    }
    if (l.remarkFrameOpen)
        CloseRemarkFrameInRoom(l);
    OpenCodeLine(l, line);
    done.started = true;

    Printer& printer = l.printer.device();
    int width = l.printer.width();
    char later[3 + LineBits::MaxText];  // "  :" and the piece behind the colon
    std::memcpy(later, "  :", 3);
    int p = 0;  // where the statement begins, from 0
    // The cuts not yet passed, from the word that holds the next one.
    size_t cutWord = 0;
    uint64_t cutBits = b.words > 0 ? cuts[0] : 0;
    for (;;) {
        // A heading cut short by a printer that did not answer leaves the
        // stream in its line.
        if (printer.roomSize() < RoomLines::Slack + 2 || l.printer.column() != 0)
            return;
        uint8_t* at = printer.roomStart();
        uint8_t* end = at + printer.roomSize() - RoomLines::Slack - 1;
        while (cutBits == 0 && cutWord + 1 < b.words)
            cutBits = cuts[++cutWord];
        int c = cutBits != 0 ? static_cast<int>(cutWord * 64) + std::countr_zero(cutBits) : -1;
        bool last = c < 0;
        size_t from = static_cast<size_t>(p), to = last ? text.size() : static_cast<size_t>(c);
        // Its text: "  :" in front of a later statement's piece, and up to
        // the character in front of a trailing remark's apostrophe.
        size_t prefixSize = p > 0 ? 3 : 0, textSize = prefixSize + (to - from);
        std::string_view remark;
        if (last && anyRemark) {
            int a = NextBit(remarks, b.words, p);
            if (a >= 0) {
                remark = text.substr(static_cast<size_t>(a));
                size_t kept = prefixSize + (static_cast<size_t>(a) - from);
                textSize = kept > 0 ? kept - 1 : 0;
            }
        }
        // StatementKeywordPrefix: behind the blanks after the colon, up to
        // the piece's end (a remark just behind the colon leaves the text
        // "  ", without one).
        size_t pieceEnd = from + (textSize >= prefixSize ? textSize - prefixSize : 0);
        size_t k = from;
        if (p > 0 && from + 8 <= readable) {
            // The blanks in front counted in a word: how many there are is
            // as hard to foretell as the statements.
            uint64_t w;
            std::memcpy(&w, text.data() + from, 8);
            w ^= ~uint64_t{0} / 255 * ' ';
            size_t blanks = w == 0 ? 8 : static_cast<size_t>(std::countr_zero(w)) / 8;
            k = std::min(from + blanks, pieceEnd);
        }
        if (p > 0)
            while (k < pieceEnd && text[k] == ' ')
                ++k;
        uint32_t key = pieceEnd - k >= 3 ? uint32_t(uint8_t(text[k])) << 16 |
                                               uint32_t(uint8_t(text[k + 1])) << 8 |
                                               uint8_t(text[k + 2])
                                         : 0;
        uint8_t effect = EffectOf(key);
        // The text itself, for the rarer cases; the usual one writes the
        // colon and the piece where they go.
        auto statementText = [&] {
            if (p == 0)
                return text.substr(0, textSize);
            std::memcpy(later + 3, text.data() + from, to - from);
            return std::string_view(later, textSize);
        };

        // PrintStatement's lines, on the counts as they stand.
        int indent = l.indent, lineCount = l.lineCount, lineCountBefore = l.lineCount;
        size_t lastPieceLength = textSize;
        int column = indent + 9;  // where tab(indent + 10) puts the text
        // Behind the field, on its line: an indentation below 0 (from an
        // options file) the stream's TAB rule places.
        if (remark.empty() && textSize <= PieceLength && textSize >= prefixSize &&
            column >= 5 && column < width && (width == PrinterStream::NoBreak || column + static_cast<int>(textSize) < width) &&
            end - at >= column + static_cast<int>(textSize) + 4) {
            // The usual statement, on one printed line: blanks up to the
            // text (32 at once, more for a deep indent, into the slack),
            // the field over them.
            std::memcpy(at, Blanks, 16);
            std::memcpy(at + 16, Blanks, 16);
            for (int i = 32; i < column + 3; i += 16)
                std::memcpy(at + i, Blanks, 16);
            if (p == 0)
                std::memcpy(at, line.lineNumberField.data(), 5);
            else
                at[column + 2] = ':';
            // The piece (at most PieceLength) as 64 bytes where the line's
            // bytes behind it may be read too, whatever its length, which is
            // as hard to foretell as the statements: the bytes past it land
            // in the slack.
            size_t size = to - from;
            uint8_t* into = at + column + prefixSize;
            static_assert(PieceLength <= 64 && RoomLines::Slack >= 64);
            if (from + 64 <= readable) {
                std::memcpy(into, text.data() + from, 16);
                std::memcpy(into + 16, text.data() + from + 16, 16);
                std::memcpy(into + 32, text.data() + from + 32, 16);
                std::memcpy(into + 48, text.data() + from + 48, 16);
            } else
                CopyText(text.data() + from, size, into);
            at += column + textSize;
            at[0] = '\r', at[1] = '\n';
            at += 2;
            ++lineCount;
        } else {
            RoomLines out{at, end, width};
            out.print(p == 0 ? std::string_view(line.lineNumberField) : " ");
            out.tab(indent + 10);
            // On the layout's counts, which are put back below: they change
            // only once the statement is printed.
            size_t lastPieceBefore = l.lastPieceLength;
            PrintTextAndRemark(l, out, statementText(), remark,
                               [&](std::string_view piece, size_t) { out.print(piece); });
            lineCount = l.lineCount, lastPieceLength = l.lastPieceLength;
            l.lineCount = lineCountBefore, l.lastPieceLength = lastPieceBefore;
            if (!out.fits || out.col != 0)
                return;  // this statement the usual way, from p
            at = out.at;
        }
        {
            // The blank line into the slack, written for every statement
            // and kept for a jump or a loop's end, without a branch.
            unsigned blank = effect & BlankBehind;
            at[0] = '\r', at[1] = '\n';
            at += 2 * blank;
            lineCount += static_cast<int>(blank);
            if (effect & (ClosesNext | ClosesWend)) {
                int levels = effect & ClosesNext ? LoopsClosedByNext(statementText()) : 1;
                indent = std::max(indent - levels * l.indentPerLevel, 0);
            }
        }
        printer.filled(static_cast<size_t>(at - printer.roomStart()));
        l.indent = indent, l.lineCount = lineCount, l.lastPieceLength = lastPieceLength;
        if (effect & OpensLoop) {
            l.indent += l.indentPerLevel;
        } else if (l.loopWordsInLine) {
            Statement s;
            s.statementText = statementText();
            StartOfLoop(l, s, key);
        }
        cutBits &= cutBits - 1;
        p = last ? static_cast<int>(text.size()) : c + 1;
        done.nextStart = p + 1;
        if (last) {
            done.all = true;
            return;
        }
        if (l.lineCount >= pageLines)
            l.pageBreak();
    }
}
