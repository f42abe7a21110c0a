#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/text_stream.hh"
#include "lister/source_reader.hh"

// The body of a listing: one printed line per statement, indented by loop
// depth, long statements in pieces, trailing remarks at the right margin,
// whole-line remarks centred in a frame of stars, blank lines after jumps
// and loop ends. Keeps the count of printed lines the page breaks go by.
struct ListingLayout {
    ListingLayout(PrinterStream& p, std::function<void()> pageBreakFn)
        : printer(p), pageBreak(std::move(pageBreakFn)) {}

    PrinterStream& printer;
    // Ends the page and prints the next heading (sets lineCount to 3).
    std::function<void()> pageBreak;

    int lineWidth = 80;
    int remarkCentre = 41;
    int starCount = 36;
    int indentPerLevel = 3;
    int indentMultiLine = 2;

    int indent = 0;
    bool remarkFrameOpen = false;
    size_t lastPieceLength = 0;  // of the statement printed last, for the remark fit
    int lineCount = 0;
    // False when the code line StartCodeLine began has no " FOR " or
    // " WHILE " at all, so that its statements need not be searched.
    bool loopWordsInLine = true;
    std::string starLine;  // the stars and blanks of a frame line, as last printed
    // The bytes of a frame line printed from the start of a line, for the
    // width and star count they were made for.
    struct MadeLine {
        std::string bytes;
        int width = 0, stars = -1;
    } starLineBytes;

    // The printer device when it takes marks: the layout then says where
    // each BASIC line and each line-number reference is printed.
    Printer* marks = nullptr;
    // Of the statement being printed, when there are marks: where its
    // references start and end in its text, and their targets.
    struct Reference {
        size_t begin, end;
        int target;
    };
    std::vector<Reference> references;
    // The same of the code line being printed, in the line's text: a line
    // is read whole (a remark or a literal left open runs to its end, over
    // the colons its statements are cut at).
    std::vector<Reference> lineReferences;
    // Where in a piece its marks go, and the marks.
    std::vector<size_t> stops;
    std::vector<PrintMark> stopMarks;
};

// The number a line-number field stands for; -1 for a field without one.
int LineNumberOf(std::string_view field);
// The line-number references in a line's text, in order, into `into`.
void FindReferences(std::string_view lineText, std::vector<ListingLayout::Reference>& into);

// Sets W and the remark centre and star count that follow from it.
void SetLineWidth(ListingLayout& layout, int width);

void StartCodeLine(ListingLayout& layout, const SourceLine& line);
void PrintStatement(ListingLayout& layout, const Statement& statement);
void PrintRemarkLine(ListingLayout& layout, const SourceLine& line);

// What a listing does with a code line, StartCodeLine and then each
// statement cut (NextStatement) and printed (PrintStatement) with a page
// break in front of the next when the page holds `pageLines`, done in one
// pass straight into the printer's room: the line's marks found as bits,
// each statement's lines written at once. For the usual line (up to
// LineBits::MaxText bytes, no control codes, fewer than QuoteTable::Size
// quotes) printed without marks, and as far as the room lasts and no text
// reaches the end of a printed line; the line's marks need not be found.
// The rest is then for the caller to print the usual way: from the start
// when not `started`, else from the statement at `nextStart` (from 1). A
// `plain` line is known to hold no control codes (SourceLineView).
struct CodeLineInRoom {
    bool started = false;  // StartCodeLine's part is done
    bool all = false;      // and every statement
    int nextStart = 1;
};
void PrintCodeLineInRoom(ListingLayout& layout, const SourceLine& line, size_t readable,
                         int pageLines, CodeLineInRoom& done, bool plain = false);
// PrintRemarkLine straight into the printer's room, for a line printed
// without marks and without a page break in front, where it has room and
// the line no control codes (none in a `plain` one); false, with nothing
// printed, where it is for PrintRemarkLine.
bool PrintRemarkLineInRoom(ListingLayout& layout, const SourceLine& line, bool plain);
void CloseRemarkFrame(ListingLayout& layout, bool beforeCode);
void PrintStarLine(ListingLayout& layout);

// How many loops a NEXT statement closes: one per variable it names.
int LoopsClosedByNext(std::string_view statementText);
