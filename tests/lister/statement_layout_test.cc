/*
 * Runs source lines through the statement layout into a fake printer and compares the printed
 * bytes with the expected lines. The Layout fixture joins printer, stream and layout, and its
 * list() sends a source line either to the remark printing or through the statement cutter. Apart
 * from the paper, the tests check the layout's counters: indent carries from one statement to the
 * next, and lineCount is compared with the foot of the page. Some tests set these fields by hand
 * first, to start in the middle of a page or inside a loop.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lister/statement_layout.hh"
#include "platform/fakes.hh"

namespace {

using Lines = std::vector<std::string>;

// The printed bytes as lines; a last line without its CR LF ends in "<open>".
Lines PrintedLines(const std::string& bytes) {
    // "a\r\nb" gives "a" and "b<open>", while bytes that end in CR LF add no empty last line. An
    // empty entry in the result is therefore a blank line on the paper.
    Lines lines;
    size_t start = 0;
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start) + "<open>");
    return lines;
}

std::string Spaces(int n) { return std::string(n, ' '); }

// The order of the members matters: stream refers to printer and layout to stream, so each must be
// built before the next. The page callback holds this, so a copied Layout would still act on the
// original object.
struct Layout {
    FakePrinter printer;
    PrinterStream stream{printer};
    int pageBreaks = 0;
    // The callback prints one line but sets lineCount to 3, a value chosen here so that a test can
    // tell a count restarted by a new page from one that ran on.
    ListingLayout layout{stream, [this] {
                             ++pageBreaks;
                             stream.print("<page>");
                             stream.newLine();
                             layout.lineCount = 3;
                         }};

    // Prints source lines as the listing does: remark lines whole, code
    // lines statement by statement.
    Lines list(const Lines& source) {
        for (const std::string& text : source) {
            SourceLine line = SplitLineNumber(text);
            if (IsRemarkLine(line)) {
                PrintRemarkLine(layout, line);
                continue;
            }
            StartCodeLine(layout, line);
            StatementCutter cutter(line);
            // The end is tested after printing, so the last statement still reaches the paper, and
            // so does the single statement of a line without colons.
            for (;;) {
                Statement s = NextStatement(cutter);
                PrintStatement(layout, s);
                if (s.isLast)
                    break;
            }
        }
        // The printer is not emptied between calls, so a second list() on the same Layout also
        // returns the lines of the first.
        return PrintedLines(printer.bytes);
    }
};

TEST(StatementLayout, LoopOnOneLineThenEnd) {
    Layout t;
    Lines printed = t.list({"100 FOR I=1 TO 10: PRINT I: NEXT I", "110 END"});
    EXPECT_EQ(printed, (Lines{
                           "",
                           "  100    FOR I=1 TO 10",
                           " " + Spaces(11) + "  : PRINT I",
                           " " + Spaces(11) + "  : NEXT I",
                           "",
                           "  110    END",
                           "",
                       }));
    // FOR moved the indent from 0 to 3 and NEXT took it back. The 7 lines counted below include
    // the three blank ones.
    EXPECT_EQ(t.layout.indent, 0);
    EXPECT_EQ(t.layout.lineCount, 7);
}

TEST(StatementLayout, LongStatementsArePrintedInPieces) {
    struct Case { int length; std::vector<int> pieces; };
    // Pieces are 50 long until 200 characters are out, then 55 fill up the 255. For 370 the
    // pattern starts again with the 115 left over: 50, 50 and 15.
    const Case cases[] = {
        {50, {50}},
        {51, {50, 1}},
        {255, {50, 50, 50, 50, 55}},
        {370, {50, 50, 50, 50, 55, 50, 50, 15}},  // nothing beyond 255 is lost
    };
    for (const Case& c : cases) {
        Layout t;
        t.layout.lineWidth = 255;
        t.stream.setWidth(255);
        std::string text;
        for (int i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        Lines printed = t.list({"10 " + text});
        ASSERT_EQ(printed.size(), c.pieces.size()) << c.length;
        // The running offset ties the pieces together: a character lost or printed twice would
        // shift the later slices, and the cycling alphabet makes such a shift visible.
        size_t at = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            std::string lead = i == 0 ? "   10" + Spaces(4) : Spaces(12);
            EXPECT_EQ(printed[i], lead + text.substr(at, c.pieces[i])) << c.length << " " << i;
            at += c.pieces[i];
        }
        EXPECT_EQ(t.layout.lineCount, static_cast<int>(c.pieces.size()));
    }
}

TEST(StatementLayout, TrailingRemarkEndsInColumnWMinus3) {
    Layout t;
    std::string remark = "'123456789";  // 10 characters: columns 68 to 77
    std::string longer(45, 'X');
    Lines printed = t.list({"10 X=1 " + remark, "20 " + longer + " '" + std::string(29, 'r')});
    // A remark ends in column 80 - 3 = 77. Ten characters therefore start in column 68, behind 67
    // others, and the 30 characters of the second remark start in column 48, behind 47.
    EXPECT_EQ(printed, (Lines{
                           "   10    X=1" + Spaces(67 - 12) + remark,
                           // 45 + 10 > 80 - 30 + 1: the remark gets a line of its own.
                           "   20    " + longer,
                           Spaces(47) + "'" + std::string(29, 'r'),
                       }));
    EXPECT_EQ(t.layout.lineCount, 3);
}

TEST(StatementLayout, RemarkThatPassesTheFitTestButOverlapsStartsAnUncountedLine) {
    Layout t;
    // The indent puts 21 characters in front of the text, so its 48 characters end in column 69.
    // The fit test leaves the indent out: 48 + 10 is not more than 80 - 10 + 1, so the remark is
    // still taken to fit.
    t.layout.indent = 12;
    std::string text(48, 'Y');  // ends in column 69, the remark starts in 68
    Lines printed = t.list({"10 " + text + " '123456789"});
    EXPECT_EQ(printed, (Lines{"   10" + Spaces(16) + text, Spaces(67) + "'123456789"}));
    // Two lines stand on the paper but the count moves by 1, because the overlap is found after
    // the fit test has passed.
    EXPECT_EQ(t.layout.lineCount, 1);
}

TEST(StatementLayout, IndentationAfterEachStatement) {
    struct Case { int before; std::string text; int after; bool blankLine; };
    // The rows pin rules that are easy to upset. FORMAT=1 indents like FOR, as the match does not
    // need a whole word; the same OPEN ... FOR indents behind IF ... THEN but not on its own; and
    // NEXT I,J,K from indent 3 stops at 0 instead of going to -6.
    const Case cases[] = {
        {0, "FOR I=1 TO 3", 3, false},
        {0, "FORMAT=1", 3, false},
        {0, "WHILE X", 3, false},
        {0, "IF X THEN FOR I=1 TO 3", 3, false},
        {0, "IF X THEN WHILE Y: Z=1", 3, false},
        {0, "PRINT \"GO FOR IT\"", 0, false},
        {0, "OPEN \"F\" FOR INPUT AS 1", 0, false},
        {0, "X=1: OPEN \"F\" FOR INPUT AS 1", 0, false},
        {0, "IF X THEN OPEN \"F\" FOR INPUT AS 1", 3, false},
        {0, "PRINT \"A\" FOR", 0, false},
        {6, "NEXT I", 3, true},
        {6, "NEXT", 3, true},
        {6, "NEXT I,J", 0, true},
        {9, "NEXT I,J", 3, true},
        {3, "NEXT I,J,K", 0, true},
        {0, "NEXT I", 0, true},
        {3, "WEND", 0, true},
        {0, "GOTO 10", 0, true},
        {0, "ON X GOTO 10,20", 0, true},
        {0, "RETURN", 0, true},
        {0, "STOP", 0, true},
        {0, "END", 0, true},
        {0, "GOSUB 100", 0, false},
    };
    for (const Case& c : cases) {
        Layout t;
        t.layout.indent = c.before;
        t.list({"10 " + c.text});
        EXPECT_EQ(t.layout.indent, c.after) << c.text;
        // A blank line shows as two CR LF pairs at the very end. The size test comes first because
        // size() - 4 would wrap around on shorter output and make compare throw.
        bool blank = t.printer.bytes.size() >= 4 &&
                     t.printer.bytes.compare(t.printer.bytes.size() - 4, 4, "\r\n\r\n") == 0;
        EXPECT_EQ(blank, c.blankLine) << c.text;
    }
}

TEST(StatementLayout, RemarkFrames) {
    Layout t;
    std::string stars = Spaces(6);
    for (int i = 0; i < 36; ++i)
        stars += "* ";
    Lines printed = t.list({"10 REM HELLO", "20 ' WORLD!", "30 X=1"});
    EXPECT_EQ(printed, (Lines{
                           "",
                           stars,
                           // " HELLO" is 6 long: from column 41 - 3 = 38.
                           "   10 REM" + Spaces(28) + " HELLO",
                           // " WORLD!" is 7 long: 41 - 3.5 = 37.5, rounded to 38.
                           "   20 '" + Spaces(30) + " WORLD!",
                           stars,
                           "",
                           "   30    X=1",
                       }));
    // The sum is 6 although seven lines are printed: one line of the frame goes uncounted.
    EXPECT_EQ(t.layout.lineCount, 2 + 2 + 1 + 1);
    EXPECT_FALSE(t.layout.remarkFrameOpen);
}

TEST(StatementLayout, RemarkFrameNearTheFootStartsANewPage) {
    Layout t;
    // 49 is the last count at which a frame may still open on this page; at 50 it moves to the
    // next.
    t.layout.lineCount = 49;
    t.list({"10 REM A", "20 REM B"});
    EXPECT_EQ(t.pageBreaks, 0);
    t.layout.lineCount = 50;  // frame still open: no new page
    t.list({"30 REM C"});
    EXPECT_EQ(t.pageBreaks, 0);
    // A code line closes the frame, so the remark after it has to open a new one and meets the
    // foot test again.
    t.list({"40 X=1"});
    t.layout.lineCount = 50;
    t.list({"50 REM D"});
    EXPECT_EQ(t.pageBreaks, 1);
    // 3 comes from the callback, 2 from the top of the frame and 1 from the remark, so the page
    // break precedes the frame.
    EXPECT_EQ(t.layout.lineCount, 3 + 2 + 1);
}

TEST(StatementLayout, NextClosesALoopForEachVariableOutsideLiterals) {
    // The count is one more than the commas outside literals: NEXT I,"A,B",J has two of them and
    // closes 3 loops. Without its closing quote the comma inside the literal counts too.
    const std::pair<std::string, int> cases[] = {
        {"", 1}, {"NEXT", 1}, {"NEXT I,J", 2}, {"  :NEXT I , J , K", 3},
        {"NEXT I,\"A,B\",J", 3},
        {"NEXT I,\"A,B", 3},  // a literal never closed protects nothing
    };
    for (const auto& [text, loops] : cases)
        EXPECT_EQ(LoopsClosedByNext(text), loops) << text;
}

TEST(StatementLayout, LineWidthGivesRemarkCentreAndStarCount) {
    FakePrinter p;
    PrinterStream s(p);
    ListingLayout l(s, [] {});
    // The centre is half the width plus 1, and the stars are half of the width less 8: 80 gives 41
    // and 36, 132 gives 67 and 62.
    SetLineWidth(l, 80);
    EXPECT_EQ(l.remarkCentre, 41);
    EXPECT_EQ(l.starCount, 36);
    SetLineWidth(l, 132);
    EXPECT_EQ(l.remarkCentre, 67);
    EXPECT_EQ(l.starCount, 62);
    SetLineWidth(l, 81);  // 41.5 and 36.5, halves away from zero
    EXPECT_EQ(l.remarkCentre, 42);
    EXPECT_EQ(l.starCount, 37);
}

}  // namespace
