#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "lister/cross_reference.hh"
#include "lister/source_reader.hh"
#include "listing_fixture.hh"

namespace {

// Lines 10 and 500 lie outside the range listed (20 to 130): they count
// as targets that exist, but their own references and names do not count.
const char Program[] =
    "10 REM FIXTURE\r\n"
    "20 ON ERROR GOTO 0:DIM A(5):A=1:A$=\"GOTO 999\"\r\n"
    "30 FOR I=1 TO 5:A(I)=FNSQ(I):NEXT I\r\n"
    "40 IF A>3 THEN 90 ELSE 2000\r\n"
    "50 ON I GOTO 10,20,,40\r\n"
    "60 GOSUB 500:' GOTO 777\r\n"
    "70 counter.all=Counter.All+1:GOTO 40\r\n"
    "80 DEF FNSQ(X)=X*X\r\n"
    "90 PRINT A;COUNTER.ALL:RETURN\r\n"
    "100 GOTO 40\r\n"
    "110 GOTO 40\r\n"
    "120 GOTO 40\r\n"
    "130 GOTO 40\r\n"
    "500 RETURN 9999\r\n"
    "\x1a";

// Worked out by hand for lines of 40 columns: five numbers to a line.
const char* const Expected[] = {
    "Line references",
    "",
    "   10     50",
    "   20     50",
    "   40     50    70   100   110   120",
    "         130",
    "   90     40",
    "  500     60",
    " 2000?    40",
    "",
    "Variables",
    "",
    "A           20    40    90",
    "A$          20",
    "A(          20    30",
    "COUNTER.ALL    70    90",
    "FNSQ        30    80",
    "I           30    50",
    "X           80",
    "",
    "12 lines listed, 20 statements,",
    "11 references, 1 missing target,",
    "7 variables",
};

struct XrefListing : ListingFixture {
    explicit XrefListing(const std::string& program, int width = 80) {
        ctx.options.integer.maxLineStandard = int16_t(width);
        fake.drives.put("A:XREF.BAS", program);
    }
    std::string list(bool crossReference, const std::string& from = "    1",
                     const std::string& to = "65529") {
        ctx.crossReference = crossReference;
        ctx.programs = {};
        selected = 0;
        select("XREF", from, to);
        fake.printer.bytes.clear();
        EXPECT_EQ(run(), 0) << screenText();
        return fake.printer.bytes;
    }
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\r\n";
    return all;
}

TEST(CrossReference, FollowsTheListingOnAPageOfItsOwn) {
    XrefListing t(Program, 40);
    std::string plain = t.list(false, "   20", "  130");
    std::vector<std::string> missing;
    t.ctx.missingTarget = [&](const std::string& file, int line, long target) {
        missing.push_back(file + " " + std::to_string(line) + " " + std::to_string(target));
    };
    std::string withXref = t.list(true, "   20", "  130");
    // The listing as it was, up to the program's form feed; then a page
    // with the usual heading; then the program's and the run's form feeds.
    ASSERT_EQ(plain.substr(plain.size() - 4), "\x0c\r\n\x0c");
    std::string listing = plain.substr(0, plain.size() - 4);
    EXPECT_EQ(withXref, listing + "\x0c\r\nXREF.BAS 03/05/83  10:20:30  Page  2 \r\n\r\n" +
                            Lines({std::begin(Expected), std::end(Expected)}) +
                            "\x0c\r\n\x0c");
    EXPECT_EQ(missing, (std::vector<std::string>{"XREF.BAS 40 2000"}));
}

TEST(CrossReference, LongOneGoesOnOverPagesWithHeadings) {
    std::string program;
    for (int n = 1; n <= 150; ++n)
        program += std::to_string(n * 10) + " GOSUB " + std::to_string(n * 10 + 5) + "\r\n";
    XrefListing t(program);
    std::string printed = t.list(true);
    size_t start = printed.find("\x0c\r\nXREF.BAS");
    ASSERT_NE(start, std::string::npos);
    std::string xref = printed.substr(start + 3, printed.size() - 4 - (start + 3));
    int pageNo = int(std::count(printed.begin(), printed.begin() + long(start), '\x0c')) + 2;
    int entries = 0;
    for (size_t at = 0; at < xref.size(); ++pageNo) {
        size_t end = std::min(xref.find("\x0c\r\n", at), xref.size());
        std::string page = xref.substr(at, end - at);
        std::string heading = page.substr(0, page.find("\r\n"));
        EXPECT_EQ(heading.rfind("XREF.BAS", 0), 0u);
        std::string number = "  Page  " + std::to_string(pageNo) + " ";
        EXPECT_EQ(heading.substr(heading.size() - number.size()), number);
        EXPECT_LE(std::count(page.begin(), page.end(), '\n'), 54) << "page " << pageNo;
        for (size_t p = page.find('?'); p != std::string::npos; p = page.find('?', p + 1))
            ++entries;
        at = end + 3;
    }
    EXPECT_EQ(entries, 150);
    EXPECT_NE(xref.find("  155?   150\r\n"), std::string::npos);
    EXPECT_NE(xref.find("\r\n150 lines listed, 150 statements, 150 references, "
                        "150 missing targets,\r\n0 variables\r\n"),
              std::string::npos);
}

// A name as long as the line (or longer) is ended by the printer too: its
// entry takes two printed lines, which the page counts.
TEST(CrossReference, NamesLongerThanTheLineFitThePage) {
    std::string program;
    for (int n = 1; n <= 80; ++n)
        program += std::to_string(n * 10) + " N" + std::to_string(n) + std::string(84, 'X') +
                   "=1\r\n";
    XrefListing t(program);
    std::string printed = t.list(true);
    size_t start = printed.find("\r\nVariables\r\n");
    ASSERT_NE(start, std::string::npos);
    start = printed.rfind("\x0c", start);
    int pages = 0;
    for (size_t at = start + 1; at < printed.size(); ++pages) {
        size_t end = std::min(printed.find('\x0c', at), printed.size());
        EXPECT_LE(std::count(printed.begin() + long(at), printed.begin() + long(end), '\n'), 55)
            << "page " << pages;
        at = end + 1;
    }
    EXPECT_GE(pages, 4);
}

// Behind the range the lines are read only to tell the targets there: a
// line too long for the reader there (which the listing never reaches)
// ends that look, not the run.
TEST(CrossReference, ALineTooLongBehindTheRangeEndsOnlyTheLookForTargets) {
    XrefListing t("10 GOTO 30\r\n20 GOTO 50\r\n30 END\r\n40 REM " + std::string(17 << 20, 'A') +
                  "\r\n50 END\r\n");
    std::string printed = t.list(true, "   10", "   20");
    EXPECT_NE(printed.find("\r\n   30     10\r\n   50?    20\r\n"), std::string::npos);
    EXPECT_NE(printed.find("2 lines listed, 2 statements, 2 references, 1 missing target"),
              std::string::npos);
}

TEST(CrossReference, LinesOutOfOrderAndRepeatedAreCitedInOrderOnce) {
    XrefListing t("30 GOTO 10\r\n20 a=1:GOTO 10\r\n10 A=2:GOTO 123456\r\n20 A=3\r\n");
    std::string printed = t.list(true);
    size_t at = printed.find("Line references");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(printed.substr(at), Lines({"Line references", "", "   10     20    30",
                                         "123456?    10", "", "Variables", "",
                                         "A           10    20", "",
                                         "4 lines listed, 6 statements, 3 references, "
                                         "1 missing target, 1 variable"}) +
                                      "\x0c\r\n\x0c");
}

// An entry as the cross-reference prints it, for lines of 80 columns.
std::string Entry(std::string head, const std::set<int>& lines) {
    std::string out, line = std::move(head);
    size_t onLine = 0;
    for (int n : lines) {
        if (onLine > 0 && line.size() + 6 >= 80) {
            out += line + "\r\n";
            line = "      ";
            onLine = 0;
        }
        std::string digits = std::to_string(n);
        line += std::string(6 - digits.size(), ' ') + digits;
        ++onLine;
    }
    return out + line + "\r\n";
}

// Thousands of lines in no order, many of them naming one target and
// one name, each line's second reference to its target dropped.
TEST(CrossReference, ManyLinesInNoOrderAreSortedOnce) {
    std::vector<int> numbers;
    for (int n = 10; n <= 30000; n += 10)
        numbers.push_back(n);
    std::mt19937 random(14);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::map<int, std::set<int>> from;
    std::set<int> usesOfX, all(numbers.begin(), numbers.end());
    std::string program;
    for (size_t i = 0; i < numbers.size(); ++i) {
        int n = numbers[i];
        int target = i % 3 == 0 ? 5000 : int(random() % 40000);
        program += std::to_string(n) + " GOTO " + std::to_string(target);
        from[target].insert(n);
        if (i % 7 == 0)
            program += ":GOSUB " + std::to_string(target);
        if (i % 2 == 0) {
            program += ":X=1";
            usesOfX.insert(n);
        }
        program += "\r\n";
    }
    XrefListing t(program);
    std::string printed = t.list(true);
    std::string expected = "Line references\r\n\r\n";
    for (const auto& [target, lines] : from) {
        std::string head = std::to_string(target);
        head = std::string(5 - head.size(), ' ') + head + (all.count(target) ? " " : "?");
        expected += Entry(head, lines);
    }
    expected += "\r\nVariables\r\n\r\n" + Entry("X       ", usesOfX) + "\r\n";
    // Without the page breaks and headings between.
    std::string xref;
    size_t at = printed.find("Line references");
    for (bool first = true; at < printed.size(); first = false) {
        size_t end = std::min(printed.find("\x0c\r\n", at), printed.size());
        size_t from = first ? at : printed.find("\r\n\r\n", at) + 4;
        xref += printed.substr(from, end - from);
        at = end + 3;
    }
    EXPECT_EQ(xref.substr(0, expected.size()), expected);
}

// More names than the first table of names holds, one of them spelt in
// small letters too once the table has grown.
TEST(CrossReference, ManyNamesEachWithItsLines) {
    std::string program;
    for (int n = 0; n < 300; ++n)
        program += std::to_string(n + 1) + " N" + std::to_string(n) + "=N" +
                   std::to_string((n + 1) % 300) + "\r\n";
    program += "301 n5=1\r\n";
    XrefListing t(program);
    std::string printed = t.list(true);
    EXPECT_NE(printed.find("\r\nN0           1   300\r\n"), std::string::npos);
    EXPECT_NE(printed.find("\r\nN5           5     6   301\r\n"), std::string::npos);
    EXPECT_NE(printed.find("\r\nN299       299   300\r\n"), std::string::npos);
    EXPECT_NE(printed.find("300 variables\r\n"), std::string::npos);
}

// Lines written into the printer's room print the bytes the printer stream
// prints, in a room that holds a few lines and in one that holds pages;
// the line of a name longer than the width is ended by the printer.
TEST(CrossReference, LinesIntoThePrintersRoomPrintTheSameBytes) {
    std::string longName(45, 'L');
    std::string program;
    for (int n = 1; n <= 200; ++n)
        program += std::to_string(n * 10) + " GOSUB " + std::to_string(n % 7 * 10 + 10) + ":" +
                   (n % 50 ? "X" : longName) + "=1\r\n";
    XrefListing t(program, 40);
    std::string plain = t.list(true);
    EXPECT_NE(plain.find("\r\n" + std::string(40, 'L') + "\r\n" + std::string(5, 'L') +
                         "   500\r\n        1000  1500  2000\r\n"),
              std::string::npos);
    for (size_t room : {97, 1 << 16}) {
        t.fake.printer.offerRoomOf(room);
        EXPECT_EQ(t.list(true), plain) << "room " << room;
    }
}

// Line numbers of every size, in the entries' heads and behind them.
TEST(CrossReference, NumbersOfEverySizeStandRightJustified) {
    const int numbers[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 99999};
    std::string program;
    for (size_t i = 0; i < std::size(numbers); ++i)
        program += std::to_string(numbers[i]) + " X=1:GOTO " +
                   std::to_string(numbers[(i + 1) % std::size(numbers)]) + "\r\n";
    XrefListing t(program);
    std::string printed = t.list(true, "    0", "99999");
    size_t at = printed.find("Line references");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(printed.substr(at, printed.find("\r\nVariables") - at),
              Lines({"Line references", "", "    0  99999", "    9      0", "   10      9",
                     "   99     10", "  100     99", "  999    100", " 1000    999",
                     " 9999   1000", "10000   9999", "99999  10000"}));
    EXPECT_NE(printed.find("\r\nX            0     9    10    99   100   999  1000  9999"
                           " 10000 99999\r\n"),
              std::string::npos);
}

// The listing's line number field read as a field and as text.
TEST(CrossReference, FieldGivesTheLineNumberOfItsText) {
    const struct {
        const char* line;
        int number;
    } cases[] = {{"10 PRINT", 10},   {"0 END", 0},          {"00012 X=1", 12},
                 {"99999 END", 99999}, {"123456 END", 12345}, {"7", 7},
                 {"PRINT", -1},      {"", -1},              {"  40 GOTO 40", -1}};
    for (const auto& c : cases) {
        std::string field = SplitLineNumber(c.line).lineNumberField;
        EXPECT_EQ(FieldLineNumber(field), c.number) << c.line;
        EXPECT_EQ(LeadingLineNumber(field), c.number) << c.line;
    }
}

TEST(CrossReference, CondensedLinesTakeMoreNumbers) {
    std::string program;
    for (int n = 1; n <= 30; ++n)
        program += std::to_string(n) + " GOTO 100\r\n";
    program += "100 END\r\n";
    XrefListing t(program);
    t.ctx.options.condensedPrint = "ON";
    std::string printed = t.list(true);
    // 132 columns: 20 numbers behind the first six, the line shorter than 132.
    std::string first = "  100 ";
    for (int n = 1; n <= 20; ++n)
        first += std::string(6 - std::to_string(n).size(), ' ') + std::to_string(n);
    EXPECT_NE(printed.find("\r\n" + first + "\r\n          21    22"), std::string::npos);
}

}  // namespace
