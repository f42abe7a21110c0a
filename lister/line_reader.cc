#include "lister/line_reader.hh"

#include <array>
#include <climits>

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

}  // namespace

bool LineScanner::next(Token& t) {
    t = Token{};
    size_t n = text_.size();
    if (after_ == After::Rem || after_ == After::Data) {
        bool data = after_ == After::Data;
        after_ = After::Code;
        size_t end = n;
        if (data) {
            bool inString = false;
            for (end = pos_; end < n && (inString || text_[end] != ':'); ++end)
                inString ^= text_[end] == '"';
        }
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
    } else if (IsDigit(c) || (c == '.' && pos_ + 1 < n && IsDigit(text_[pos_ + 1])) ||
               (c == '&' && pos_ + 1 < n &&
                (IsOctalDigit(text_[pos_ + 1]) || text_[pos_ + 1] == 'H' ||
                 text_[pos_ + 1] == 'h' || text_[pos_ + 1] == 'O' || text_[pos_ + 1] == 'o'))) {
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
    switch (kw) {
    case token::Goto:
    case token::Gosub: expect_ = Expect::LineList; break;
    case token::Then:
    case token::Else:
    case token::Restore:
    case token::Resume:
    case token::Run:
    case token::Return:
    case token::Edit:
    case token::Auto: expect_ = Expect::OneLine; break;
    case token::List:
    case token::Llist:
    case token::Delete: expect_ = Expect::LineRange; break;
    case token::Renum: expect_ = Expect::RenumFirst; break;
    default: expect_ = Expect::Nothing; break;
    }
    if (kw == token::Rem)
        after_ = After::Rem;
    else if (kw == token::Data)
        after_ = After::Data;
    else if (kw == token::Fn)
        after_ = After::Fn;
}

void LineScanner::name(Token& t) {
    size_t n = text_.size();
    ++pos_;
    while (pos_ < n && Is(text_[pos_], NameChar))
        ++pos_;
    if (pos_ < n) {
        char s = text_[pos_];
        if (s == '%' || s == '!' || s == '#' || s == '$')
            ++pos_;
    }
    t.kind = TokenKind::Name;
    size_t j = pos_;
    while (j < n && IsBlank(text_[j]))
        ++j;
    if (j < n && (text_[j] == '(' || text_[j] == '['))
        t.nameKind = NameKind::Array;
    expect_ = Expect::Nothing;
}

void LineScanner::number(Token& t) {
    size_t n = text_.size();
    t.kind = TokenKind::Number;
    if (expect_ != Expect::RenumFirst)
        expect_ = Expect::Nothing;
    if (text_[pos_] == '&') {
        ++pos_;
        bool hex = pos_ < n && (text_[pos_] == 'H' || text_[pos_] == 'h');
        if (pos_ < n && (hex || text_[pos_] == 'O' || text_[pos_] == 'o'))
            ++pos_;
        while (pos_ < n && (hex ? IsHexDigit(text_[pos_]) : IsOctalDigit(text_[pos_])))
            ++pos_;
        return;
    }
    while (pos_ < n && IsDigit(text_[pos_]))
        ++pos_;
    if (pos_ < n && text_[pos_] == '.') {
        ++pos_;
        while (pos_ < n && IsDigit(text_[pos_]))
            ++pos_;
    }
    // An exponent only where digits follow: 1ELSE is 1 and ELSE.
    if (pos_ < n && (text_[pos_] == 'E' || text_[pos_] == 'e' || text_[pos_] == 'D' ||
                     text_[pos_] == 'd')) {
        size_t d = pos_ + 1;
        if (d < n && (text_[d] == '+' || text_[d] == '-'))
            ++d;
        if (d < n && IsDigit(text_[d])) {
            pos_ = d;
            while (pos_ < n && IsDigit(text_[pos_]))
                ++pos_;
        }
    }
    if (pos_ < n && (text_[pos_] == '%' || text_[pos_] == '!' || text_[pos_] == '#'))
        ++pos_;
}

bool LineScanner::lineNumber(Token& t) {
    if (expect_ == Expect::Nothing || expect_ == Expect::RenumFirst || !separated_)
        return false;
    size_t n = text_.size(), end = pos_;
    long value = 0;
    for (; end < n && IsDigit(text_[end]); ++end)
        value = value > (LONG_MAX - 9) / 10 ? LONG_MAX : value * 10 + (text_[end] - '0');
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

void ReadProgramLine(std::string_view text, LineReading& into) {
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
