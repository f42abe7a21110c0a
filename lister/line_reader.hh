#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // ReadProgramLine's copy of the text, with at least 8 zero bytes behind
    // it: a name's bytes may be read 8 at a time from it.
    std::string padded;
};

// Fills `into` (emptied first, its storage kept) from `text`, in one pass
// that makes no tokens: the cross-reference reads every line listed.
void ReadProgramLine(std::string_view text, LineReading& into);
// The same read through LineScanner's tokens, plainly: what
// ReadProgramLine must agree with.
void ReadProgramLineByTokens(std::string_view text, LineReading& into);
