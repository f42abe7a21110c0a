#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.hh"

// Turns a source file into the units the listing prints: lines, the line
// number field and line text, and the statements of a line cut at the
// colons outside string literals. Positions count from 1; 0 means none.

struct SourceLineRead {
    std::string text;    // without its line end
    bool atEnd = false;  // nothing but at most the end-of-file mark follows
};

// The longest line read: memory for a line is bounded whatever the file
// holds (an endless device, a file without line ends).
constexpr size_t MaxSourceLine = 16 << 20;

// A line ends at CR, LF or CR LF; byte 26 ends the file. A line of up to
// MaxSourceLine bytes is read whole; a longer one is DosError 23 (line
// buffer overflow). Reading when nothing is left is DosError 62.
SourceLineRead ReadSourceLine(InputFile& file);
// The same into `into`, whose storage serves again: a listing reads all its
// lines through one.
void ReadSourceLine(InputFile& file, SourceLineRead& into);

// A line read as ReadSourceLine reads it, but not copied where the file
// has the whole line and the byte behind it at hand: `line` then views the
// file's bytes, valid until the file is read again. Any other line is read
// into `copy` (whose storage serves again) and viewed there. `readable` is
// how many bytes from line.data() on may be read, at least line.size(),
// for searches that read whole blocks.
struct SourceLineView {
    std::string_view line;
    size_t readable = 0;
    bool atEnd = false;
    // The line holds no byte below 32: found, for most lines, as its end
    // is looked for (false tells nothing).
    bool plain = false;
    SourceLineRead copy;
};
void ReadSourceLine(InputFile& file, SourceLineView& into);
// True when the file holds nothing (before the end-of-file mark) any more.
bool SourceAtEnd(InputFile& file);

// Positions in order, in storage that only grows: once the lines with the
// most marks have been seen, marking a line neither allocates nor clears
// anything. Adding checks no room: it goes into room made beforehand.
class Positions {
public:
    void clear() { size_ = 0; }
    void makeRoom(size_t more) {
        if (room_ - size_ < more)
            grow(more);
    }
    void add(int position) { store_[size_++] = position; }
    size_t size() const { return size_; }
    int operator[](size_t i) const { return store_[i]; }
    const int* begin() const { return store_.data(); }
    const int* end() const { return store_.data() + size_; }

private:
    void grow(size_t more);
    std::vector<int> store_;
    size_t room_ = 0;  // store_.size(), at hand for the test on every block
    size_t size_ = 0;
};

// Where the first QuoteTable::Size quotes (all that count) and the colons
// of a line text stand, and its letters F and
// W just behind a blank (where " FOR " and " WHILE " may begin); and its
// last apostrophe (0 when none). Found in one pass over the line as it is
// split, 32 bytes at a time, so that cutting it and laying out its
// statements need not search the text again.
struct LineMarks {
    Positions quotes;
    Positions colons;
    Positions loopLetters;
    int lastApostrophe = 0;
};

// The texts are views into the line split: it must outlive them. Made by
// SplitLineNumber only: the cutter and the layout go by its marks.
struct SourceLine {
    std::string lineNumberField;   // exactly 5 characters, right-justified
    std::string_view lineText;     // after the digits, leading spaces removed
    std::string_view keywordPrefix;  // first 3 characters of lineText
    std::string_view firstChar;      // first character of lineText
    LineMarks marks;                 // of lineText
};

// For a line that does not start with a digit the field is five spaces;
// a line of digits alone has an empty line text.
SourceLine SplitLineNumber(std::string_view line);
void SplitLineNumber(std::string_view line, SourceLine& into);
// The same for a line of which `readable` bytes (at least its size) may be
// read: its marks are then found without copying its last block.
void SplitLineNumber(std::string_view line, size_t readable, SourceLine& into);
// SplitLineNumber without the marks, which are left as they were: for a
// line that needs none (a remark line, a line outside the range), or whose
// marks are found as bits (LineBits). MarkLineText then finds them.
void SplitLineNumberField(std::string_view line, size_t readable, SourceLine& into);
void MarkLineText(SourceLine& line, size_t readable);
// REM (so also REMARK=1) or an apostrophe in front.
inline bool IsRemarkLine(const SourceLine& line) {
    return line.keywordPrefix == "REM" || line.firstChar == "'";
}

// The marks of a line text of up to MaxText bytes as bits, bit i%64 of
// word i/64 for byte i (from 0): all its quotes, colons and apostrophes and
// its letters F and W just behind a blank (as LineMarks has them), and
// whether it holds a byte below 32. Found 16 bytes at a time for the
// one-pass printing of a code line, which then needs no lists.
struct LineBits {
    static constexpr size_t MaxText = 256, Words = MaxText / 64;
    uint64_t quotes[Words], colons[Words], apostrophes[Words], loopLetters[Words];
    size_t words = 0;  // in use: the text's size in 64s, rounded up
    bool hasControls = false;
};
// `readable` as for SplitLineNumber, from text.data() on. False, with
// nothing found, for a text longer than MaxText. A `plain` text is one
// known to hold no byte below 32, which are then not looked for.
bool MarkLineBits(std::string_view text, size_t readable, LineBits& into, bool plain = false);
// Whether MarkLineBits takes 32 bytes at a step on this machine (AVX2).
bool WideMarks();
// MarkLineBits at the step asked for; `wide` only where WideMarks().
bool MarkLineBitsAs(bool wide, std::string_view text, size_t readable, LineBits& into, bool plain);

// The first 100 double quotes of a text; entries 1,2 / 3,4 / ... pair up as
// the opening and closing quote of a literal, 0 when absent. Quotes beyond
// the 100th are not recorded, so marks behind them count as outside.
struct QuoteTable {
    static constexpr int Size = 100;
    // Entries 1..100. A table built in place holds only those up to two
    // past the last quote, which is as far as a search reads; the whole
    // table costs more to clear than most lines to search.
    std::array<int, Size + 2> quotePos;
    bool hasQuotes = false;
};

QuoteTable BuildQuoteTable(std::string_view text);
void BuildQuoteTable(std::string_view text, QuoteTable& into);
// The first `mark` at or after `start` outside the literals of `table`. A
// literal without its closing quote protects nothing.
int FindOutsideLiterals(std::string_view text, int start, char mark, const QuoteTable& table);

// Views into the line and into its cutter's storage, so valid while both
// live: a statement is cut for every statement listed, and copying its
// texts cost more than the rest of the cut.
struct Statement {
    std::string_view lineNumberField;  // the line's field for the first, " " for later ones
    std::string_view statementText;    // later statements begin with "  :"
    std::string_view trailingRemark;   // "" or from the apostrophe on
    std::string_view keywordPrefix;
    // Where the statement's own text (behind "  :" for a later one) begins
    // in the line's text.
    size_t lineOffset = 0;
    bool isLast = false;
};

// The cutting state of one line: where the next statement begins, the
// first of the line's colons and literals not yet passed, and the storage
// of the later statements' texts ("  :" and the piece behind the colon).
// That storage is made ready for the whole line at once, so that the texts
// of statements cut earlier stay where they are; a listing passes one
// `storage` for all its lines.
struct StatementCutter {
    StatementCutter(const SourceLine& l, std::string& storage);
    explicit StatementCutter(const SourceLine& l);
    std::unique_ptr<std::string> ownStorage;  // only where no storage is passed
    const SourceLine& line;
    std::string& later;
    size_t laterUsed = 0;  // the bytes of `later` the texts cut so far fill
    int nextStart = 1;
    size_t colon = 0;    // the first of line.marks.colons not yet passed
    size_t literal = 0;  // the first of its quotes that opens a literal not wholly passed
};

// Makes a cutter go on from the statement that begins at `nextStart` (from
// 1), just behind a colon it cuts at: for a line whose statements before
// it were cut another way.
void ResumeCutterAt(StatementCutter& cutter, int nextStart);

Statement NextStatement(StatementCutter& cutter);
void NextStatement(StatementCutter& cutter, Statement& into);
// Splits an apostrophe remark off a line's last statement; the character
// in front of the apostrophe is dropped.
void SplitTrailingRemark(Statement& statement);
std::string_view StatementKeywordPrefix(std::string_view statementText);
