#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/devices.hh"

// Turns a source file into the units the listing prints: lines, the line
// number field and line text, and the statements of a line cut at the
// colons outside string literals. Positions count from 1; 0 means none.

struct SourceLineRead {
    std::string text;    // without its line end
    bool atEnd = false;  // nothing but at most the end-of-file mark follows
};

// A line ends at CR, LF or CR LF; byte 26 ends the file. A line of any
// length is read whole. Reading when nothing is left is DosError 62.
SourceLineRead ReadSourceLine(InputFile& file);
// The same into `into`, whose storage serves again: a listing reads all its
// lines through one.
void ReadSourceLine(InputFile& file, SourceLineRead& into);
// True when the file holds nothing (before the end-of-file mark) any more.
bool SourceAtEnd(InputFile& file);

struct SourceLine {
    std::string lineNumberField;  // exactly 5 characters, right-justified
    std::string lineText;         // after the digits, leading spaces removed
    std::string keywordPrefix;    // first 3 characters of lineText
    std::string firstChar;        // first character of lineText
};

// For a line that does not start with a digit the field is five spaces;
// a line of digits alone has an empty line text.
SourceLine SplitLineNumber(std::string_view line);
void SplitLineNumber(std::string_view line, SourceLine& into);
// REM (so also REMARK=1) or an apostrophe in front.
bool IsRemarkLine(const SourceLine& line);

// The first 100 double quotes of a text; entries 1,2 / 3,4 / ... pair up as
// the opening and closing quote of a literal, 0 when absent. Quotes beyond
// the 100th are not recorded, so marks behind them count as outside.
struct QuoteTable {
    static constexpr int Size = 100;
    std::array<int, Size + 2> quotePos{};  // entries 1..100; 101 stays 0
    bool hasQuotes = false;
};

QuoteTable BuildQuoteTable(std::string_view text);
// The first `mark` at or after `start` outside the literals of `table`. A
// literal without its closing quote protects nothing.
int FindOutsideLiterals(std::string_view text, int start, char mark, const QuoteTable& table);

struct Statement {
    std::string lineNumberField;  // the line's field for the first, " " for later ones
    std::string statementText;    // later statements begin with "  :"
    std::string trailingRemark;   // "" or from the apostrophe on
    std::string keywordPrefix;
    bool isLast = false;
};

// The cutting state of one line: its quote table and where the next
// statement begins.
struct StatementCutter {
    explicit StatementCutter(const SourceLine& l)
        : line(l), table(BuildQuoteTable(l.lineText)) {}
    const SourceLine& line;
    QuoteTable table;
    int nextStart = 1;
};

Statement NextStatement(StatementCutter& cutter);
void NextStatement(StatementCutter& cutter, Statement& into);
// Splits an apostrophe remark off a line's last statement; the character
// in front of the apostrophe is dropped.
void SplitTrailingRemark(Statement& statement);
std::string StatementKeywordPrefix(std::string_view statementText);
