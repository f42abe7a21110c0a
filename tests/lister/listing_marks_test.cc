#include <gtest/gtest.h>

#include "listing_fixture.hh"

namespace {

using Mark = FakePrinter::Mark;

std::vector<Mark> OfKind(const std::vector<Mark>& marks, PrintMark::Kind kind) {
    std::vector<Mark> found;
    for (const Mark& m : marks)
        if (m.kind == kind)
            found.push_back(m);
    return found;
}

// The printed characters between two byte offsets, line ends and blanks
// left out.
std::string PrintedBetween(const std::string& bytes, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != ' ')
            s += bytes[i];
    return s;
}

// The targets of the references in order, each checked to enclose
// exactly its digits.
std::vector<int> ReferenceTargets(const std::string& bytes, const std::vector<Mark>& marks) {
    std::vector<int> targets;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].kind != PrintMark::ReferenceStart)
            continue;
        if (i + 1 == marks.size() || marks[i + 1].kind != PrintMark::ReferenceEnd) {
            ADD_FAILURE() << "reference " << targets.size() << " not ended";
            break;
        }
        EXPECT_EQ(PrintedBetween(bytes, marks[i].at, marks[i + 1].at),
                  std::to_string(marks[i].number));
        targets.push_back(marks[i].number);
    }
    return targets;
}

TEST(ListingMarks, SayWhereProgramsLinesAndReferencesArePrinted) {
    ListingFixture t;
    t.fake.printer.takeMarks = true;
    // Line 40's reference 12345 is cut by the end of the statement's first
    // piece of 50 characters.
    t.fake.drives.put("A:JUMPS.BAS",
                      "10 ZTITLE$=\"Jumps\"\r\n"
                      "20 GOTO 40\r\n"
                      "30 IF X THEN 1250 ELSE 40 ' GOTO 99 is a remark\r\n"
                      "40 IF A THEN PRINT \"xxxxxxxxxxxxxxxxxxxxxxxx\" ELSE 12345:ON X GOSUB 20,30\r\n"
                      "50 PRINT \"GOTO 10\"\r\n"
                      "60 END\r\n");
    t.fake.drives.put("A:OTHER.BAS", "5 GOTO 5\r\n");
    t.select("JUMPS", "   20", "   50");
    t.select("OTHER");
    t.select("MISSING");
    EXPECT_EQ(t.run(), 0);
    const std::string& bytes = t.fake.printer.bytes;
    const auto& marks = t.fake.printer.marks;

    auto programs = OfKind(marks, PrintMark::Program);
    ASSERT_EQ(programs.size(), 3u);
    EXPECT_EQ(programs[0].name, "JUMPS.BAS");
    EXPECT_EQ(programs[1].name, "OTHER.BAS");
    // A program not found has its report.
    EXPECT_EQ(programs[2].name, "MISSING.BAS");
    EXPECT_NE(bytes.find("Program = MISSING.BAS Not Found", programs[2].at), std::string::npos);
    // Before the program's title block.
    EXPECT_EQ(bytes.find("Program: JUMPS.BAS"), bytes.find("Program: ", programs[0].at));
    auto titles = OfKind(marks, PrintMark::Title);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].name, "Jumps");
    auto listed = OfKind(marks, PrintMark::ListedLines);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].lines, (std::vector<int>{20, 30, 40, 50}));
    EXPECT_EQ(listed[1].lines, std::vector<int>{5});

    // Each line mark stands where the line's number is printed.
    std::vector<int> lines;
    for (const Mark& m : OfKind(marks, PrintMark::Line)) {
        lines.push_back(m.number);
        std::string field = std::to_string(m.number);
        EXPECT_EQ(bytes.substr(m.at, 5), std::string(5 - field.size(), ' ') + field);
    }
    EXPECT_EQ(lines, (std::vector<int>{20, 30, 40, 50, 5}));

    // Remarks and literals hold no references.
    EXPECT_EQ(ReferenceTargets(bytes, marks), (std::vector<int>{40, 1250, 40, 12345, 20, 30, 5}));
    size_t cut = OfKind(marks, PrintMark::ReferenceStart)[3].at;
    EXPECT_NE(bytes.substr(cut, 20).find("\r\n"), std::string::npos) << "not cut by a piece end";
}

// A line is read whole for its references, as for the cross-reference:
// the listing cuts a statement at every colon outside closed literals, but
// a remark (behind an apostrophe or REM) and a literal left open run to the
// line's end, and a GOTO the listing prints as a statement of its own
// there is no reference.
TEST(ListingMarks, ReferencesAreThoseOfTheWholeLine) {
    ListingFixture t;
    t.fake.printer.takeMarks = true;
    t.fake.drives.put("A:CUT.BAS",
                      "10 IF A THEN 20 ' X:GOTO 20\r\n"
                      "20 PRINT \"abc:GOTO 10\r\n"
                      "30 X=1 REM a:GOTO 10\r\n"
                      "40 PRINT \"a:b\":GOSUB 30:GOTO 10\r\n"
                      "50 DATA 1,'x:GOTO 40\r\n");
    t.select("CUT");
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(ReferenceTargets(t.fake.printer.bytes, t.fake.printer.marks),
              (std::vector<int>{20, 30, 10, 40}));
}

class MarkedGoldenListing : public ::testing::TestWithParam<const char*> {};

// A printer that takes marks gets the very bytes of one that does not.
TEST_P(MarkedGoldenListing, PrintsTheSameBytes) {
    ListingFixture t;
    t.fake.printer.takeMarks = true;
    std::string name = GetParam();
    t.fake.drives.put("A:" + name + ".BAS", ReadWholeFile(GoldenDir() + name + ".bas"));
    for (char& c : name)
        c = static_cast<char>(toupper(c));
    t.select(name);
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.fake.printer.bytes, ReadWholeFile(GoldenDir() + GetParam() + ".prn"));
    EXPECT_FALSE(t.fake.printer.marks.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MarkedGoldenListing,
                         ::testing::Values("statements", "remarks", "loops", "wrapping", "titled",
                                           "pages"));

}  // namespace

namespace {

TEST(ListingMarks, CrossReferenceNumbersReferToTheirLines) {
    ListingFixture t;
    t.fake.printer.takeMarks = true;
    t.ctx.crossReference = true;
    t.fake.drives.put("A:XR.BAS", "10 GOTO 30\r\n20 A1=1\r\n30 GOTO 10\r\n");
    t.select("XR");
    EXPECT_EQ(t.run(), 0);
    const std::string& bytes = t.fake.printer.bytes;
    const auto& marks = t.fake.printer.marks;
    auto start = std::find_if(marks.begin(), marks.end(),
                              [](const Mark& m) { return m.kind == PrintMark::CrossReference; });
    ASSERT_NE(start, marks.end());
    EXPECT_EQ(bytes.find("Line references"), start->at);
    // The targets and referring lines of "Line references", then the lines
    // of the variable A1, whose digits are its name's.
    std::vector<int> targets;
    for (auto m = start; m != marks.end(); ++m)
        if (m->kind == PrintMark::ReferenceStart) {
            ASSERT_EQ((m + 1)->kind, PrintMark::ReferenceEnd);
            EXPECT_EQ(PrintedBetween(bytes, m->at, (m + 1)->at), std::to_string(m->number));
            targets.push_back(m->number);
        }
    EXPECT_EQ(targets, (std::vector<int>{10, 30, 30, 10, 20}));
}

}  // namespace
