#include "lister/statement_layout.hh"

#include <algorithm>
#include <cstdint>

#include "kit/basic_number.hh"
#include "lister/line_reader.hh"

void SetLineWidth(ListingLayout& l, int width) {
    l.lineWidth = width;
    l.remarkCentre = static_cast<int>(RoundHalfAway(width * 0.5 + 1));
    l.starCount = static_cast<int>(RoundHalfAway(width * 0.5 - 4));
}

void PrintStarLine(ListingLayout& l) {
    l.printer.tab(7);
    // Kept from frame to frame: it changes only with the star count.
    std::string& stars = l.starLine;
    if (stars.size() != 2 * static_cast<size_t>(std::max(l.starCount, 0))) {
        stars.assign(2 * std::max(l.starCount, 0), ' ');
        for (size_t i = 0; i < stars.size(); i += 2)
            stars[i] = '*';
    }
    l.printer.print(stars);
    l.printer.newLine();
}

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

void StartCodeLine(ListingLayout& l, const SourceLine& line) {
    // Every statement's text is a piece of the line's, so a line without
    // the words has no statement with them.
    l.loopWordsInLine = HasLoopWord(line);
    if (l.remarkFrameOpen)
        CloseRemarkFrame(l, true);
    if (line.keywordPrefix == "FOR" || line.keywordPrefix == "WHI") {
        l.printer.newLine();
        ++l.lineCount;
    }
    l.remarkFrameOpen = false;
}

int LoopsClosedByNext(std::string_view text) {
    QuoteTable t;
    BuildQuoteTable(text, t);
    int loops = 1;
    for (int c = FindOutsideLiterals(text, 1, ',', t); c != 0;
         c = FindOutsideLiterals(text, c + 1, ',', t))
        ++loops;
    return loops;
}

namespace {
constexpr size_t PieceLength = 50;

void PrintTrailingRemark(ListingLayout& l, std::string_view remark) {
    PrinterStream& p = l.printer;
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
        if (s.lineNumberField.size() == 5)
            MarkLine(l, s.lineNumberField);
        FindReferences(text, l.references);
    }
    p.print(s.lineNumberField);
    p.tab(l.indent + 10);
    if (text.size() <= PieceLength) {
        PrintPiece(l, text, 0);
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
            PrintPiece(l, piece, static_cast<size_t>(piece.data() - text.data()));
            ++l.lineCount;
            l.lastPieceLength = piece.size();
        }
    }
    PrintTrailingRemark(l, s.trailingRemark);

    uint32_t key = Key3(s.keywordPrefix);
    switch (key) {
    case Key3("GOT"):
    case Key3("ON "):
    case Key3("RET"):
    case Key3("STO"):
    case Key3("END"):
        p.newLine();
        ++l.lineCount;
        break;
    case Key3("NEX"):
    case Key3("WEN"): {
        p.newLine();
        ++l.lineCount;
        int levels = s.keywordPrefix == "NEX" ? LoopsClosedByNext(text) : 1;
        l.indent -= levels * l.indentPerLevel;
        if (l.indent < 0)
            l.indent = 0;
        break;
    }
    }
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
    bool apostrophe = line.firstChar == "'";
    std::string_view label = apostrophe ? " '" : " REM";
    std::string_view remark = line.lineText.substr(apostrophe ? 1 : 3);
    if (l.marks)
        MarkLine(l, line.lineNumberField);
    p.print(line.lineNumberField);
    p.print(label);
    p.tab(static_cast<int>(RoundHalfAway(l.remarkCentre - remark.size() * 0.5)));
    p.print(remark);
    p.newLine();
    ++l.lineCount;
    l.remarkFrameOpen = true;
}
