#include "lister/line_reader.hh"

#include <array>
#include <climits>
#include <cstring>

#include "lister/basic_tokens.hh"

namespace {

enum : uint8_t { Letter = 1, Digit = 2, Blank = 4, NameChar = 8 };

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> c{};
    for (int i = 'A'; i <= 'Z'; ++i)
        c[size_t(i)] = c[size_t(i + 32)] = Letter | NameChar;
    for (int i = '0'; i <= '9'; ++i)
        c[size_t(i)] = Digit | NameChar;
    c['.'] = NameChar;
    c[' '] = c['\t'] = Blank;
    return c;
}
constexpr std::array<uint8_t, 256> Classes = MakeClasses();

bool Is(char c, uint8_t what) { return Classes[uint8_t(c)] & what; }
bool IsLetter(char c) { return Is(c, Letter); }
bool IsDigit(char c) { return Is(c, Digit); }
bool IsBlank(char c) { return Is(c, Blank); }
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

bool StartsNumber(std::string_view text, size_t pos) {
    char c = text[pos];
    size_t n = text.size();
    return IsDigit(c) || (c == '.' && pos + 1 < n && IsDigit(text[pos + 1])) ||
           (c == '&' && pos + 1 < n &&
            (IsOctalDigit(text[pos + 1]) || text[pos + 1] == 'H' || text[pos + 1] == 'h' ||
             text[pos + 1] == 'O' || text[pos + 1] == 'o'));
}

// The end of the DATA items that begin at `pos`: the next colon outside
// literals.
size_t DataEnd(std::string_view text, size_t pos) {
    size_t colon = text.find(':', pos);
    if (text.substr(pos, colon - pos).find('"') == std::string_view::npos)
        return colon == std::string_view::npos ? text.size() : colon;
    bool inString = false;
    size_t end = pos;
    for (; end < text.size() && (inString || text[end] != ':'); ++end)
        inString ^= text[end] == '"';
    return end;
}

// The end of the name that begins at `pos`, its type suffix included.
size_t NameEnd(std::string_view text, size_t pos) {
    size_t n = text.size();
    ++pos;
    while (pos < n && Is(text[pos], NameChar))
        ++pos;
    if (pos < n) {
        char s = text[pos];
        if (s == '%' || s == '!' || s == '#' || s == '$')
            ++pos;
    }
    return pos;
}

// A name that ends at `pos` is an array's.
bool ArrayFollows(std::string_view text, size_t pos) {
    size_t n = text.size();
    while (pos < n && IsBlank(text[pos]))
        ++pos;
    return pos < n && (text[pos] == '(' || text[pos] == '[');
}

// The end of the number that begins at `pos` (StartsNumber).
size_t NumberEnd(std::string_view text, size_t pos) {
    size_t n = text.size();
    if (text[pos] == '&') {
        ++pos;
        bool hex = pos < n && (text[pos] == 'H' || text[pos] == 'h');
        if (pos < n && (hex || text[pos] == 'O' || text[pos] == 'o'))
            ++pos;
        while (pos < n && (hex ? IsHexDigit(text[pos]) : IsOctalDigit(text[pos])))
            ++pos;
        return pos;
    }
    while (pos < n && IsDigit(text[pos]))
        ++pos;
    if (pos < n && text[pos] == '.') {
        ++pos;
        while (pos < n && IsDigit(text[pos]))
            ++pos;
    }
    // An exponent only where digits follow: 1ELSE is 1 and ELSE.
    if (pos < n && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' ||
                    text[pos] == 'd')) {
        size_t d = pos + 1;
        if (d < n && (text[d] == '+' || text[d] == '-'))
            ++d;
        if (d < n && IsDigit(text[d])) {
            pos = d;
            while (pos < n && IsDigit(text[pos]))
                ++pos;
        }
    }
    if (pos < n && (text[pos] == '%' || text[pos] == '!' || text[pos] == '#'))
        ++pos;
    return pos;
}

// The digits from `pos` to `end` as a line number (LONG_MAX when too long).
long LineNumberValue(std::string_view text, size_t pos, size_t& end) {
    end = pos;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    long value = 0;
    for (size_t i = pos; i < end; ++i)
        value = i - pos < 18 || value <= (LONG_MAX - 9) / 10 ? value * 10 + (text[i] - '0')
                                                            : LONG_MAX;
    return value;
}

// What a keyword takes a line number for.
LineScanner::Expect ExpectedAfter(unsigned kw) {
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

}  // namespace

bool LineScanner::next(Token& t) {
    t = Token{};
    size_t n = text_.size();
    if (after_ == After::Rem || after_ == After::Data) {
        bool data = after_ == After::Data;
        after_ = After::Code;
        size_t end = data ? DataEnd(text_, pos_) : n;
        if (end > pos_) {
            t.kind = data ? TokenKind::Data : TokenKind::Remark;
            t.offset = pos_;
            t.length = end - pos_;
            pos_ = end;
            return true;
        }
    }
    while (pos_ < n && IsBlank(text_[pos_]))
        ++pos_;
    if (pos_ >= n)
        return false;
    bool behindFn = after_ == After::Fn;
    after_ = After::Code;
    t.offset = pos_;
    char c = text_[pos_];
    if (c == '"') {
        size_t close = text_.find('"', pos_ + 1);
        pos_ = close == std::string_view::npos ? n : close + 1;
        t.kind = TokenKind::String;
        expect_ = Expect::Nothing;
    } else if (c == '\'') {
        pos_ = n;
        t.kind = TokenKind::Remark;
        expect_ = Expect::Nothing;
    } else if (IsLetter(c)) {
        KeywordAt kw = behindFn ? KeywordAt{} : LongestKeywordAt(text_.substr(pos_));
        if (kw.length) {
            keyword(t, kw.token, kw.length);
        } else {
            name(t);
            if (behindFn)
                t.nameKind = NameKind::Function;
        }
    } else if (StartsNumber(text_, pos_)) {
        if (!(IsDigit(c) && lineNumber(t)))
            number(t);
    } else {
        ++pos_;
        t.kind = TokenKind::Symbol;
        if (c == ',' && (expect_ == Expect::LineList || expect_ == Expect::RenumFirst)) {
            if (expect_ == Expect::RenumFirst)
                expect_ = Expect::OneLine;
            separated_ = true;
        } else if (c == '-' && expect_ == Expect::LineRange) {
            separated_ = true;
        } else {
            expect_ = Expect::Nothing;
        }
        if (c == ':')
            inOn_ = false;
    }
    t.length = pos_ - t.offset;
    return true;
}

void LineScanner::keyword(Token& t, unsigned kw, size_t length) {
    pos_ += length;
    t.kind = TokenKind::Keyword;
    t.keyword = kw;
    separated_ = true;
    // ON ERROR GOTO 0, ON KEY(1) GOSUB 0 and the like turn a trap off.
    inOn_ = inOn_ || kw == token::On;
    zeroIsNoLine_ = kw == token::Resume || ((kw == token::Goto || kw == token::Gosub) && inOn_);
    expect_ = ExpectedAfter(kw);
    if (kw == token::Rem)
        after_ = After::Rem;
    else if (kw == token::Data)
        after_ = After::Data;
    else if (kw == token::Fn)
        after_ = After::Fn;
}

void LineScanner::name(Token& t) {
    pos_ = NameEnd(text_, pos_);
    t.kind = TokenKind::Name;
    if (ArrayFollows(text_, pos_))
        t.nameKind = NameKind::Array;
    expect_ = Expect::Nothing;
}

void LineScanner::number(Token& t) {
    t.kind = TokenKind::Number;
    if (expect_ != Expect::RenumFirst)
        expect_ = Expect::Nothing;
    pos_ = NumberEnd(text_, pos_);
}

bool LineScanner::lineNumber(Token& t) {
    if (expect_ == Expect::Nothing || expect_ == Expect::RenumFirst || !separated_)
        return false;
    size_t end;
    long value = LineNumberValue(text_, pos_, end);
    if (value == 0 && zeroIsNoLine_)
        return false;
    pos_ = end;
    t.kind = TokenKind::LineNumber;
    t.target = value;
    if (expect_ == Expect::OneLine)
        expect_ = Expect::Nothing;
    separated_ = false;
    return true;
}

void ReadProgramLineByTokens(std::string_view text, LineReading& into) {
    into.references.clear();
    into.names.clear();
    into.statements = 0;
    LineScanner scanner(text);
    Token t;
    while (scanner.next(t)) {
        if (into.statements == 0)
            into.statements = 1;
        switch (t.kind) {
        case TokenKind::LineNumber:
            into.references.push_back({t.offset, t.length, t.target});
            break;
        case TokenKind::Name: into.names.push_back({t.offset, t.length, t.nameKind}); break;
        case TokenKind::Symbol:
            if (text[t.offset] == ':')
                ++into.statements;
            break;
        default: break;
        }
    }
}

namespace {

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
constexpr std::array<Start, 256> Starts = MakeStarts();

// Bytes of zeros behind the copy of a line: a keyword is looked for eight
// bytes at a time, and no keyword holds a zero byte.
constexpr size_t Padding = 8;

}  // namespace

// LineScanner's reading with the tokens left out and their states kept in
// locals: next, keyword, name, number and lineNumber in one loop, over a
// copy of the line with zeros behind it so that eight bytes can be read
// from any place in it.
void ReadProgramLine(std::string_view line, LineReading& into) {
    using Expect = LineScanner::Expect;
    into.references.clear();
    into.names.clear();
    into.statements = 0;
    const size_t n = line.size();
    if (into.padded.size() < n + Padding)
        into.padded.resize(n + Padding);
    std::memcpy(into.padded.data(), line.data(), n);
    std::memset(into.padded.data() + n, 0, Padding);
    const std::string_view text(into.padded.data(), n);
    const char* s = into.padded.data();
    size_t pos = 0;
    while (pos < n && IsBlank(s[pos]))
        ++pos;
    if (pos >= n)
        return;
    // Every byte that is not a blank starts a token, and the first one the
    // first statement.
    int statements = 1;
    Expect expect = Expect::Nothing;
    bool inOn = false, separated = false, zeroIsNoLine = false, behindFn = false;
    while (pos < n) {
        size_t start = pos;
        char c = s[pos];
        bool fn = behindFn;
        switch (Starts[uint8_t(c)]) {
        case Start::Blank: ++pos; continue;
        case Start::Letter: {
            KeywordAt kw = fn ? KeywordAt{} : QuickLongestKeywordAt({s + pos, n + Padding - pos});
            behindFn = false;
            if (!kw.length) {
                pos = NameEnd(text, pos);
                NameKind kind = fn                       ? NameKind::Function
                                : ArrayFollows(text, pos) ? NameKind::Array
                                                          : NameKind::Plain;
                into.names.push_back({start, pos - start, kind});
                expect = Expect::Nothing;
                continue;
            }
            pos += kw.length;
            unsigned k = kw.token;
            separated = true;
            zeroIsNoLine = false;
            expect = ExpectedAfter(k);
            switch (k) {
            case token::On: inOn = true; break;
            case token::Goto:
            case token::Gosub: zeroIsNoLine = inOn; break;
            case token::Resume: zeroIsNoLine = true; break;
            case token::Rem: pos = n; break;
            case token::Data: pos = DataEnd(text, pos); break;
            case token::Fn: behindFn = true; break;
            default: break;
            }
            continue;
        }
        case Start::Quote: {
            const void* close = std::memchr(s + pos + 1, '"', n - pos - 1);
            pos = close ? size_t(static_cast<const char*>(close) - s) + 1 : n;
            expect = Expect::Nothing;
            break;
        }
        case Start::Apostrophe: pos = n; break;
        case Start::Digit:
            if (expect != Expect::Nothing && expect != Expect::RenumFirst && separated) {
                size_t end;
                long value = LineNumberValue(text, pos, end);
                if (value != 0 || !zeroIsNoLine) {
                    into.references.push_back({pos, end - pos, value});
                    pos = end;
                    if (expect == Expect::OneLine)
                        expect = Expect::Nothing;
                    separated = false;
                    break;
                }
            }
            [[fallthrough]];
        case Start::Period:
        case Start::Ampersand:
            if (StartsNumber(text, pos)) {
                if (expect != Expect::RenumFirst)
                    expect = Expect::Nothing;
                pos = NumberEnd(text, pos);
                break;
            }
            [[fallthrough]];
        default:
            ++pos;
            if (c == ',' && (expect == Expect::LineList || expect == Expect::RenumFirst)) {
                if (expect == Expect::RenumFirst)
                    expect = Expect::OneLine;
                separated = true;
            } else if (c == '-' && expect == Expect::LineRange) {
                separated = true;
            } else {
                expect = Expect::Nothing;
            }
            if (c == ':') {
                inOn = false;
                ++statements;
            }
            break;
        }
        behindFn = false;
    }
    into.statements = statements;
}
