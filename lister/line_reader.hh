#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lister/basic_tokens.hh"

// One program line's text (what follows its line number) read as the BASIC
// interpreter reads a line it stores: outside string literals, a letter
// that does not continue a name starts the longest keyword that begins
// there (FORI=1TO10 is FOR I = 1 TO 10); inside a name no keyword is looked
// for (SCORE is one name). REM and ' end the code, DATA runs to the next
// colon outside literals. Line numbers follow GOTO, GOSUB (also in lists
// of ON ... GOTO/GOSUB), THEN, ELSE, RESTORE, RESUME, RUN, RETURN, EDIT,
// AUTO, the ranges of LIST, LLIST and DELETE, and the old line of RENUM;
// the 0 of ON ERROR GOTO 0, ON KEY(n) GOSUB 0 (any ON statement) and
// RESUME 0 is no line. Offsets count bytes from the text's first, from 0.

enum class TokenKind : uint8_t {
    Keyword,     // `keyword` holds its token
    Name,        // a variable, an array or an FN function's name
    Number,      // also &H, &O, exponents and type suffixes
    LineNumber,  // `target` holds its value
    String,      // with its quotes (the closing one may be missing)
    Remark,      // the text behind REM or from the apostrophe on
    Data,        // the items behind DATA, up to the colon
    Symbol,      // one byte: operators, punctuation, the colon
};

enum class NameKind : uint8_t { Plain, Array, Function };

struct Token {
    TokenKind kind = TokenKind::Symbol;
    size_t offset = 0, length = 0;
    unsigned keyword = 0;
    long target = 0;
    // For a name: a following "(" or "[" makes it an array; a name behind
    // FN is a function (offset and length cover the name without FN).
    NameKind nameKind = NameKind::Plain;
};

// The tokens of one text, one at a time; blanks between them are passed.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}
    // False when the text is used up.
    bool next(Token& token);

    // What the line read so far takes a number for.
    enum class Expect : uint8_t { Nothing, OneLine, LineList, LineRange, RenumFirst };

private:
    enum class After : uint8_t { Code, Rem, Data, Fn };
    void name(Token& t);
    void number(Token& t);
    void keyword(Token& t, unsigned kw, size_t length);
    bool lineNumber(Token& t);

    std::string_view text_;
    size_t pos_ = 0;
    Expect expect_ = Expect::Nothing;
    After after_ = After::Code;
    bool inOn_ = false;         // in an ON statement
    bool separated_ = false;    // a list's comma or a range's dash since its last line
    bool zeroIsNoLine_ = false;
};

// What the cross-reference takes from a line: where its line-number
// references stand and what they name, where its names stand, and how
// many statements it holds.
struct LineReference {
    size_t offset, length;
    long target;
};
struct NameUse {
    size_t offset, length;  // the name with its type suffix
    NameKind kind;
};
struct LineReading {
    std::vector<LineReference> references;
    std::vector<NameUse> names;
    int statements = 0;  // the colons in code divide them; 0 for a blank text
    // ReadProgramLine's copy of a text with fewer than 8 bytes readable
    // behind it, with zeros behind.
    std::string padded;
};

// Fills `into` (emptied first, its storage kept) from `text`, in one pass
// that makes no tokens (ReadLineUses below). `readable` bytes from
// text.data() on may be read (as SourceLineView has them); where that
// leaves 8 behind the text, it is read where it is.
void ReadProgramLine(std::string_view text, size_t readable, LineReading& into);
void ReadProgramLine(std::string_view text, LineReading& into);
// The same read through LineScanner's tokens, plainly: what
// ReadProgramLine must agree with.
void ReadProgramLineByTokens(std::string_view text, LineReading& into);

// The reading of ReadProgramLine handed on as it goes, for a reader that
// takes each name and line reference at once (the cross-reference, which
// reads every line listed): uses.name(text, offset, length, kind) and
// uses.reference(text, offset, length, target) in the order of the line,
// `text` the bytes the offsets count in, from any place of which 8 bytes
// may be read. Returns the line's statements. `copy` holds the text where
// fewer than 8 bytes may be read behind it.
template <class Uses>
int ReadLineUses(std::string_view line, size_t readable, std::string& copy, Uses& uses);

namespace line_reading {

// NumberTail: what may go on a number behind its first digits; Suffix: a
// name's type; Opening: what makes a name an array.
enum : uint8_t {
    Letter = 1,
    Digit = 2,
    Blank = 4,
    NameChar = 8,
    NumberTail = 16,
    Suffix = 32,
    Opening = 64
};

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> c{};
    for (int i = 'A'; i <= 'Z'; ++i)
        c[size_t(i)] = c[size_t(i + 32)] = Letter | NameChar;
    for (int i = '0'; i <= '9'; ++i)
        c[size_t(i)] = Digit | NameChar;
    c['.'] = NameChar;
    c[' '] = c['\t'] = Blank;
    for (char tail : {'.', 'E', 'e', 'D', 'd', '%', '!', '#'})
        c[uint8_t(tail)] |= NumberTail;
    for (char suffix : {'%', '!', '#', '$'})
        c[uint8_t(suffix)] |= Suffix;
    c['('] = c['['] = Opening;
    return c;
}
inline constexpr std::array<uint8_t, 256> Classes = MakeClasses();

inline bool Is(char c, uint8_t what) { return Classes[uint8_t(c)] & what; }
inline bool IsLetter(char c) { return Is(c, Letter); }
inline bool IsDigit(char c) { return Is(c, Digit); }
inline bool IsBlank(char c) { return Is(c, Blank); }

inline bool StartsNumber(std::string_view text, size_t pos) {
    char c = text[pos];
    size_t n = text.size();
    return IsDigit(c) || (c == '.' && pos + 1 < n && IsDigit(text[pos + 1])) ||
           (c == '&' && pos + 1 < n &&
            ((text[pos + 1] >= '0' && text[pos + 1] <= '7') || text[pos + 1] == 'H' ||
             text[pos + 1] == 'h' || text[pos + 1] == 'O' || text[pos + 1] == 'o'));
}
// The end of the DATA items that begin at `pos`: the next colon outside
// literals.
size_t DataEnd(std::string_view text, size_t pos);
// The end of the number that begins at `pos` (StartsNumber).
size_t NumberEnd(std::string_view text, size_t pos);
// The digits from `pos` to `end` as a line number (LONG_MAX when too long).
long LineNumberValue(std::string_view text, size_t pos, size_t& end);

// What a symbol does to the line number awaited: a list's comma and a
// range's dash separate its numbers (the first comma of RENUM leads to its
// one line), any other symbol ends the wait.
inline LineScanner::Expect ExpectedAfterSymbol(char c, LineScanner::Expect expect,
                                               bool& separated) {
    using Expect = LineScanner::Expect;
    if (c == ',' && (expect == Expect::LineList || expect == Expect::RenumFirst)) {
        separated = true;
        return expect == Expect::RenumFirst ? Expect::OneLine : expect;
    }
    if (c == '-' && expect == Expect::LineRange) {
        separated = true;
        return expect;
    }
    return Expect::Nothing;
}

// What a keyword takes a line number for.
constexpr LineScanner::Expect ExpectedAfter(unsigned kw) {
    using Expect = LineScanner::Expect;
    switch (kw) {
    case token::Goto:
    case token::Gosub: return Expect::LineList;
    case token::Then:
    case token::Else:
    case token::Restore:
    case token::Resume:
    case token::Run:
    case token::Return:
    case token::Edit:
    case token::Auto: return Expect::OneLine;
    case token::List:
    case token::Llist:
    case token::Delete: return Expect::LineRange;
    case token::Renum: return Expect::RenumFirst;
    default: return Expect::Nothing;
    }
}

// What a byte starts, for the loop below.
enum class Start : uint8_t { Other, Blank, Letter, Digit, Quote, Apostrophe, Period, Ampersand };

constexpr std::array<Start, 256> MakeStarts() {
    std::array<Start, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = Classes[size_t(i)] & Blank    ? Start::Blank
                       : Classes[size_t(i)] & Letter ? Start::Letter
                       : Classes[size_t(i)] & Digit  ? Start::Digit
                                                     : Start::Other;
    s['"'] = Start::Quote;
    s['\''] = Start::Apostrophe;
    s['.'] = Start::Period;
    s['&'] = Start::Ampersand;
    return s;
}
inline constexpr std::array<Start, 256> Starts = MakeStarts();

// What the loop does behind a keyword of one byte's token, beside taking
// the line number that ExpectedAfter says (in the low three bits): flags it
// takes without a branch (which keyword comes is hard to foretell), and
// one for the rarer keywords it branches for, told apart by their tokens.
enum : uint8_t {
    StartsOn = 8,           // ON
    ZeroIsNoLine = 16,      // RESUME
    ZeroIsNoLineInOn = 32,  // GOTO and GOSUB: StartsOn << 2
    Special = 64,           // REM, DATA and FN
};

constexpr std::array<uint8_t, 256> MakeAfterKeyword() {
    std::array<uint8_t, 256> a{};
    for (unsigned k = 0; k < 256; ++k) {
        uint8_t flags = k == token::On                          ? StartsOn
                        : k == token::Goto || k == token::Gosub ? ZeroIsNoLineInOn
                        : k == token::Resume                    ? ZeroIsNoLine
                        : k == token::Rem || k == token::Data || k == token::Fn ? Special
                                                                                : 0;
        a[k] = uint8_t(flags | uint8_t(ExpectedAfter(k)));
    }
    return a;
}
inline constexpr std::array<uint8_t, 256> AfterKeyword = MakeAfterKeyword();

// Bytes that may be read behind a line's last: a keyword is looked for
// eight bytes at a time.
constexpr size_t Padding = 8;

// The eight bytes from `p` on, the first lowest.
inline uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// How many of the eight bytes of `w` (the first lowest) are digits before
// the first that is not (8: all), and `w` turned into their values.
inline size_t DigitsAt(uint64_t& w) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    w ^= Ones * '0';
    // The high bit of a byte that is no digit: its value 10 or above. The
    // low seven bits are added apart, so that no carry reaches the next.
    uint64_t other = (w | ((w & Ones * 0x7F) + Ones * (0x80 - 10))) & Ones * 0x80;
    return other ? size_t(std::countr_zero(other)) / 8 : 8;
}

// The number that the first `count` (1 to 8) values of `w` spell, in
// three steps that each join neighbours.
inline uint64_t DigitsValue(uint64_t w, size_t count) {
    w <<= 8 * (8 - count);
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    return (w * 10000 + (w >> 32)) & 0xFFFFFFFFull;
}

}  // namespace line_reading

// LineScanner's reading with the tokens left out and their states kept in
// locals: next, keyword, name, number and lineNumber in one loop. The
// bytes behind the line are not the line's: a word read from it is cut at
// its end.
template <class Uses>
int ReadLineUses(std::string_view line, size_t readable, std::string& copy, Uses& uses) {
    using namespace line_reading;
    using Expect = LineScanner::Expect;
    const size_t n = line.size();
    const char* s = line.data();
    if (readable < n + Padding) {
        if (copy.size() < n + Padding)
            copy.resize(n + Padding);
        std::memcpy(copy.data(), line.data(), n);
        std::memset(copy.data() + n, 0, Padding);
        s = copy.data();
    }
    const char* p = s;
    const char* const end = s + n;
    while (p < end && IsBlank(*p))
        ++p;
    if (p >= end)
        return 0;
    const packed_keywords::PackedTable& keywords = packed_keywords::Table();
    // Every byte that is not a blank starts a token, and the first one the
    // first statement.
    int statements = 1;
    Expect expect = Expect::Nothing;
    bool separated = false, behindFn = false;
    uint8_t inOn = 0, zeroIsNoLine = 0;  // StartsOn, and the flags that say so
    // A byte that starts no other token.
    auto symbol = [&](char c) {
        ++p;
        expect = ExpectedAfterSymbol(c, expect, separated);
        if (c == ':') {
            inOn = 0;
            ++statements;
        }
        behindFn = false;
    };
    while (p < end) {
        const char* start = p;
        char c = *p;
        bool fn = behindFn;
        Start what = Starts[uint8_t(c)];
        if (what == Start::Letter) {
            behindFn = false;
            size_t left = size_t(end - p);
            // A keyword has two letters at least: most names are missed here.
            // A byte is a letter when, with its case folded, it is 0 to 25
            // above 'a'. Behind the line's last letter the byte read is
            // none of the line's, but the word searched with is cut there,
            // which no keyword matches.
            unsigned second = (unsigned(uint8_t(p[1])) | 0x20) - 'a';
            if (!fn && second <= 25) {
                uint64_t word;
                std::memcpy(&word, p, 8);
                if (left < 8)
                    word &= ~uint64_t{0} >> (64 - 8 * left);
                unsigned first = (unsigned(uint8_t(c)) | 0x20) - 'a';
                KeywordAt kw =
                    QuickLongestKeywordAt({p, left}, word, 26 * first + second, keywords);
                if (kw.length) {
                    p += kw.length;
                    // Mostly a blank follows: passed with the keyword.
                    if (p < end && *p == ' ')
                        ++p;
                    separated = true;
                    uint8_t after = kw.token < 256 ? AfterKeyword[kw.token] : 0;
                    expect = Expect(after & 7);
                    inOn |= after & StartsOn;
                    zeroIsNoLine = after & (ZeroIsNoLine | inOn << 2);
                    if (after & Special) [[unlikely]] {
                        if (kw.token == token::Rem)
                            p = end;
                        else if (kw.token == token::Data)
                            p = s + DataEnd({s, n}, size_t(p - s));
                        else
                            behindFn = true;
                    }
                    continue;
                }
            }
            ++p;
            while (p < end && Is(*p, NameChar))
                ++p;
            if (p < end && Is(*p, Suffix))
                ++p;
            NameKind kind = NameKind::Plain;
            const char* nameEnd = p;
            // The blanks behind (passed here rather than one by one by
            // the loop) tell an array.
            while (p < end && IsBlank(*p))
                ++p;
            if (fn)
                kind = NameKind::Function;
            else if (p < end && Is(*p, Opening))
                kind = NameKind::Array;
            uses.name(s, size_t(start - s), size_t(nameEnd - start), kind);
            expect = Expect::Nothing;
            // Mostly a symbol follows (= ) , ;): taken here, where what
            // follows a name is easier to foretell than at the loop's head.
            if (p < end && Starts[uint8_t(*p)] == Start::Other)
                symbol(*p);
            continue;
        }
        if (what == Start::Other) {
            symbol(c);
            continue;
        }
        switch (what) {
        case Start::Blank: ++p; continue;
        case Start::Letter:  // taken above, as Other is
            break;
        case Start::Quote: {
            const void* close = std::memchr(p + 1, '"', size_t(end - p - 1));
            p = close ? static_cast<const char*>(close) + 1 : end;
            expect = Expect::Nothing;
            if (p < end && Starts[uint8_t(*p)] == Start::Other)
                symbol(*p);
            break;
        }
        case Start::Apostrophe: p = end; break;
        case Start::Digit:
            if (expect != Expect::Nothing && expect != Expect::RenumFirst && separated) {
                // Eight digits at a time (unsigned: the value wraps only
                // past 18 digits, and those are counted again).
                uint64_t w = Word(p);
                size_t count = std::min(DigitsAt(w), size_t(end - p));
                const char* q = p + count;
                unsigned long digits = DigitsValue(w, count);
                if (count == 8)
                    for (; q < end && IsDigit(*q); ++q)
                        digits = digits * 10 + unsigned(*q - '0');
                long value = long(digits);
                if (q - p > 18) {
                    size_t to;
                    value = LineNumberValue({s, n}, size_t(p - s), to);
                }
                if (value != 0 || !zeroIsNoLine) {
                    uses.reference(s, size_t(p - s), size_t(q - p), value);
                    p = q;
                    if (p < end && *p == ' ')
                        ++p;
                    if (expect == Expect::OneLine)
                        expect = Expect::Nothing;
                    separated = false;
                    break;
                }
            }
            // Mostly digits alone: those need no NumberEnd.
            {
                const char* q = p + 1;
                while (q < end && IsDigit(*q))
                    ++q;
                if (q == end || !Is(*q, NumberTail)) {
                    if (expect != Expect::RenumFirst)
                        expect = Expect::Nothing;
                    p = q;
                    if (p < end && *p == ' ')
                        ++p;
                    if (p < end && Starts[uint8_t(*p)] == Start::Other)
                        symbol(*p);
                    break;
                }
            }
            [[fallthrough]];
        case Start::Period:
        case Start::Ampersand:
            if (StartsNumber({s, n}, size_t(p - s))) {
                if (expect != Expect::RenumFirst)
                    expect = Expect::Nothing;
                p = s + NumberEnd({s, n}, size_t(p - s));
                if (p < end && *p == ' ')
                    ++p;
                break;
            }
            [[fallthrough]];
        default: symbol(c); continue;
        }
        behindFn = false;
    }
    return statements;
}
