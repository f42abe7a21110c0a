/*
 * Reads the text of a BASIC line for its line references, names and statement count, in two ways
 * that must agree. LineScanner cuts it into tokens and carries its state from one to the next: how
 * the coming bytes are read, whether a number is a line number, and whether 0 counts as one.
 * ReadProgramLineByTokens collects from those tokens, while ReadProgramLine has ReadLineUses
 * report straight into the vectors. A change to the scanner's rules therefore has to be made in
 * ReadLineUses too.
 */
#include "lister/line_reader.hh"

#include <array>
#include <climits>
#include <cstring>

#include "lister/basic_tokens.hh"

namespace {

using line_reading::Is;
using line_reading::IsBlank;
using line_reading::IsDigit;
using line_reading::IsLetter;
using line_reading::NameChar;
using line_reading::StartsNumber;

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The end of the name that begins at `pos`, its type suffix included.
size_t NameEnd(std::string_view text, size_t pos) {
    size_t n = text.size();
    // The first byte is passed unchecked: the caller has found a letter there.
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
    // Blanks may stand between, so A (1) is an array as A(1) is.
    size_t n = text.size();
    while (pos < n && IsBlank(text[pos]))
        ++pos;
    return pos < n && (text[pos] == '(' || text[pos] == '[');
}

using line_reading::DataEnd;
using line_reading::ExpectedAfter;
using line_reading::LineNumberValue;
using line_reading::NumberEnd;

}  // namespace

namespace line_reading {

size_t DataEnd(std::string_view text, size_t pos) {
    // The quick way: with no quote before the first colon, that colon is the end. Without a colon
    // the whole rest is searched for a quote.
    size_t colon = text.find(':', pos);
    if (text.substr(pos, colon - pos).find('"') == std::string_view::npos)
        return colon == std::string_view::npos ? text.size() : colon;
    // In "A:B",C:PRINT the first colon is inside the literal, so the walk ends at the second,
    // offset 7. A literal left open runs to the end of the text.
    bool inString = false;
    size_t end = pos;
    for (; end < text.size() && (inString || text[end] != ':'); ++end)
        inString ^= text[end] == '"';
    return end;
}

size_t NumberEnd(std::string_view text, size_t pos) {
    size_t n = text.size();
    // Octal unless an H follows: &17 is read whole, &18 ends before the 8. Neither exponent nor
    // type suffix is taken here.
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
        // A position apart, so that 1E+X still ends behind the 1 when no digit follows the sign.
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

long LineNumberValue(std::string_view text, size_t pos, size_t& end) {
    end = pos;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    long value = 0;
    // Past 18 digits each step is checked first; once the value is LONG_MAX it stays there, while
    // `end` still passes all the digits.
    for (size_t i = pos; i < end; ++i)
        value = i - pos < 18 || value <= (LONG_MAX - 9) / 10 ? value * 10 + (text[i] - '0')
                                                            : LONG_MAX;
    return value;
}

}  // namespace line_reading

bool LineScanner::next(Token& t) {
    t = Token{};
    size_t n = text_.size();
    // Done before blanks are passed, so those behind REM or DATA belong to the token. Where
    // nothing follows, as in DATA: with its colon next, no empty token is given and the colon is
    // read as code.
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
    // Kept before the reset, since FN governs just the one token behind it.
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
        // Behind FN no keyword is looked for, so a function's name may begin with one.
        KeywordAt kw = behindFn ? KeywordAt{} : LongestKeywordAt(text_.substr(pos_));
        if (kw.length) {
            keyword(t, kw.token, kw.length);
        } else {
            name(t);
            // Set after name(), which takes FNA(1) for an array because of its parenthesis.
            if (behindFn)
                t.nameKind = NameKind::Function;
        }
    } else if (StartsNumber(text_, pos_)) {
        // lineNumber leaves pos_ alone when it refuses, so number starts at the same digit.
        if (!(IsDigit(c) && lineNumber(t)))
            number(t);
    } else {
        ++pos_;
        t.kind = TokenKind::Symbol;
        expect_ = line_reading::ExpectedAfterSymbol(c, expect_, separated_);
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
    // The keyword itself separates: the first number of GOTO 100 needs no comma before it.
    separated_ = true;
    // ON ERROR GOTO 0, ON KEY(1) GOSUB 0 and the like turn a trap off.
    inOn_ = inOn_ || kw == token::On;
    // Set afresh by each keyword: the 0 of a plain GOTO 0 is still a line reference, in an ON
    // statement it is not.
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
    // In RENUM 100,50 the 100 is a plain number and must leave the wait standing; the comma then
    // turns it into OneLine, and 50 is the reference.
    if (expect_ != Expect::RenumFirst)
        expect_ = Expect::Nothing;
    pos_ = NumberEnd(text_, pos_);
}

bool LineScanner::lineNumber(Token& t) {
    // In GOTO 100 200 the second number has no comma before it, so it is an ordinary number and
    // ends the list.
    if (expect_ == Expect::Nothing || expect_ == Expect::RenumFirst || !separated_)
        return false;
    size_t end;
    long value = LineNumberValue(text_, pos_, end);
    if (value == 0 && zeroIsNoLine_)
        return false;
    pos_ = end;
    t.kind = TokenKind::LineNumber;
    t.target = value;
    // Lists and ranges go on waiting: in GOTO 10,20 the comma sets separated_ again and 20 is
    // taken too.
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
        // The first token opens the first statement, so A=1:B=2 counts 2 and a blank text 0.
        if (into.statements == 0)
            into.statements = 1;
        switch (t.kind) {
        case TokenKind::LineNumber:
            into.references.push_back({t.offset, t.length, t.target});
            break;
        case TokenKind::Name: into.names.push_back({t.offset, t.length, t.nameKind}); break;
        case TokenKind::Symbol:
            // Colons in literals, remarks and DATA items lie inside other tokens and do not count.
            if (text[t.offset] == ':')
                ++into.statements;
            break;
        default: break;
        }
    }
}


namespace {

// ReadProgramLine's uses: into the vectors.
struct ReadingUses {
    LineReading& into;
    // The text pointer is not needed: offsets hold for the line as well as for its padded copy.
    void name(const char*, size_t offset, size_t length, NameKind kind) {
        into.names.push_back({offset, length, kind});
    }
    void reference(const char*, size_t offset, size_t length, long target) {
        into.references.push_back({offset, length, target});
    }
};

}  // namespace

void ReadProgramLine(std::string_view text, size_t readable, LineReading& into) {
    into.references.clear();
    into.names.clear();
    ReadingUses uses{into};
    into.statements = ReadLineUses(text, readable, into.padded, uses);
}

void ReadProgramLine(std::string_view text, LineReading& into) {
    // With nothing readable behind the text, this form reads from the copy in `padded`.
    ReadProgramLine(text, text.size(), into);
}
