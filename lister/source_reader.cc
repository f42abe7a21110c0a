#include "lister/source_reader.hh"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dos_error.hh"

namespace {
constexpr int EndOfFileMark = 26;

bool AtEndByte(int b) { return b < 0 || b == EndOfFileMark; }

bool IsLineEndByte(char c) { return c == '\n' || c == '\r' || c == EndOfFileMark; }

// True when one of the eight bytes of `w` is below 27, the only bytes that
// can end a line: source text is nearly all printable, so most words of a
// line are passed over whole.
bool HasByteBelow27(uint64_t w) {
    constexpr uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
    return ((w - 27 * Ones) & ~w & Highs) != 0;
}

// The first CR, LF or end-of-file mark in `bytes`, or its size when there is
// none.
size_t LineEnd(std::string_view bytes) {
    size_t i = 0, size = bytes.size();
    for (;;) {
        for (uint64_t w; i + 8 <= size; i += 8) {
            std::memcpy(&w, bytes.data() + i, 8);
            if (HasByteBelow27(w))
                break;
        }
        // Byte by byte through the word that may hold one (a tab, say, or
        // the mark itself), or through the last few bytes.
        for (size_t stop = std::min(i + 8, size); i < stop; ++i)
            if (IsLineEndByte(bytes[i]))
                return i;
        if (i == size)
            return size;
    }
}
}  // namespace

namespace {
std::string_view KeywordPrefixOf(std::string_view text) {
    if (text.substr(0, 3) == "  :") {
        size_t p = 3;
        while (p < text.size() && text[p] == ' ')
            ++p;
        return text.substr(p, 3);
    }
    return text.substr(0, 3);
}
}  // namespace

bool SourceAtEnd(InputFile& file) { return AtEndByte(file.peek()); }

SourceLineRead ReadSourceLine(InputFile& file) {
    SourceLineRead r;
    ReadSourceLine(file, r);
    return r;
}

void ReadSourceLine(InputFile& file, SourceLineRead& r) {
    // The line's bytes as far as the file has them at hand, then on.
    std::string_view ahead = file.ahead();
    if (ahead.empty() || ahead[0] == EndOfFileMark)
        throw DosError(dos::InputPastEnd);
    r.text.clear();
    for (;;) {
        size_t n = LineEnd(ahead);
        r.text.append(ahead.data(), n);
        if (n == ahead.size()) {
            file.take(n);
            ahead = file.ahead();
            if (ahead.empty())
                break;
            continue;
        }
        char end = ahead[n];
        if (end == '\r' && n + 1 < ahead.size() && ahead[n + 1] == '\n') {
            file.take(n + 2);  // CR LF at hand: both at once
            break;
        }
        file.take(n + 1);
        if (end == EndOfFileMark) {
            // Nothing behind the mark counts: leave the file at its end.
            while (file.get() >= 0) {
            }
        } else if (end == '\r' && file.peek() == '\n') {
            file.get();
        }
        break;
    }
    r.atEnd = SourceAtEnd(file);
}

SourceLine SplitLineNumber(std::string_view line) {
    SourceLine s;
    SplitLineNumber(line, s);
    return s;
}

void SplitLineNumber(std::string_view line, SourceLine& s) {
    size_t d = 0;
    while (d < line.size() && line[d] >= '0' && line[d] <= '9')
        ++d;
    std::string_view digits = line.substr(0, d < 5 ? d : 5);
    s.lineNumberField.resize(5);
    std::fill_n(s.lineNumberField.begin(), 5 - digits.size(), ' ');
    std::copy(digits.begin(), digits.end(), s.lineNumberField.end() - digits.size());
    size_t p = d;
    while (p < line.size() && line[p] == ' ')
        ++p;
    s.lineText = line.substr(p);
    s.keywordPrefix = s.lineText.substr(0, 3);
    s.firstChar = s.lineText.substr(0, 1);
}

bool IsRemarkLine(const SourceLine& line) {
    return line.keywordPrefix == "REM" || line.firstChar == "'";
}

QuoteTable BuildQuoteTable(std::string_view text) {
    QuoteTable t{};
    BuildQuoteTable(text, t);
    return t;
}

void BuildQuoteTable(std::string_view text, QuoteTable& t) {
    int n = 0;
    t.quotePos[0] = 0;
    for (size_t i = text.find('"'); i != std::string_view::npos && n < QuoteTable::Size;
         i = text.find('"', i + 1))
        t.quotePos[++n] = static_cast<int>(i) + 1;
    for (int k = n + 1; k <= n + 2 && k <= QuoteTable::Size + 1; ++k)
        t.quotePos[k] = 0;
    t.hasQuotes = n > 0;
}

namespace {
int FindFrom(std::string_view text, int start, char mark) {
    if (start < 1)
        start = 1;
    if (static_cast<size_t>(start) > text.size())
        return 0;
    size_t at = text.find(mark, start - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
}  // namespace

int FindOutsideLiterals(std::string_view text, int start, char mark, const QuoteTable& table) {
    int c = FindFrom(text, start, mark);
    if (c == 0 || !table.hasQuotes)
        return c;
    // The literals come in order, so the search goes on from the one that
    // held the mark.
    for (int k = 1; k < QuoteTable::Size; k += 2) {
        int open = table.quotePos[k], close = table.quotePos[k + 1];
        if (open == 0 || open >= c)
            return c;
        if (close > c) {
            // Inside this literal: look again behind its closing quote.
            c = FindFrom(text, close + 1, mark);
            if (c == 0)
                return 0;
        }
    }
    return c;
}

std::string_view StatementKeywordPrefix(std::string_view text) { return KeywordPrefixOf(text); }

void SplitTrailingRemark(Statement& s) {
    if (s.statementText.find('\'') == std::string_view::npos)
        return;
    QuoteTable t;
    BuildQuoteTable(s.statementText, t);
    int a = FindOutsideLiterals(s.statementText, 1, '\'', t);
    if (a == 0)
        return;
    s.trailingRemark = s.statementText.substr(a - 1);
    s.statementText = s.statementText.substr(0, a >= 2 ? a - 2 : 0);
}

StatementCutter::StatementCutter(const SourceLine& l, std::string& storage)
    : line(l), later(storage) {
    BuildQuoteTable(line.lineText, table);
    // At most one statement per character and a colon, each with "  :".
    later.clear();
    later.reserve(4 * line.lineText.size() + 3);
}

Statement NextStatement(StatementCutter& cutter) {
    Statement s;
    NextStatement(cutter, s);
    return s;
}

namespace {
// FindOutsideLiterals(text, nextStart, ':', table) for the line being cut.
// Statements and literals both come in order, so the literals the last
// statement passed are not looked at again.
int NextColon(StatementCutter& cutter) {
    std::string_view text = cutter.line.lineText;
    const auto& quotes = cutter.table.quotePos;
    int& k = cutter.literal;
    size_t from = static_cast<size_t>(cutter.nextStart) - 1;
    for (;;) {
        size_t at = text.find(':', from);
        if (at == std::string_view::npos)
            return 0;
        int c = static_cast<int>(at) + 1;
        while (k < QuoteTable::Size && quotes[k] != 0 && quotes[k] < c && quotes[k + 1] <= c)
            k += 2;  // before the colon, or never closed
        if (k >= QuoteTable::Size || quotes[k] == 0 || quotes[k] > c)
            return c;
        // Inside this literal: look again behind its closing quote.
        from = static_cast<size_t>(quotes[k + 1]);
        k += 2;
    }
}
}  // namespace

void NextStatement(StatementCutter& cutter, Statement& s) {
    std::string_view text = cutter.line.lineText;
    int p = cutter.nextStart;
    int c = NextColon(cutter);
    s.trailingRemark = {};
    s.isLast = false;
    std::string_view piece = text.substr(std::min<size_t>(p - 1, text.size()));
    if (c != 0)
        piece = piece.substr(0, c - p);
    if (p == 1) {
        s.lineNumberField = cutter.line.lineNumberField;
        s.statementText = piece;
    } else {
        s.lineNumberField = " ";
        size_t at = cutter.later.size();
        cutter.later.append("  :").append(piece);
        s.statementText = std::string_view(cutter.later).substr(at);
    }
    if (c == 0) {
        s.isLast = true;
        cutter.nextStart = static_cast<int>(text.size()) + 1;
        SplitTrailingRemark(s);
    } else {
        cutter.nextStart = c + 1;
    }
    s.keywordPrefix = KeywordPrefixOf(s.statementText);
}
