#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>

#include "lister/line_reader.hh"
#include "lister/source_reader.hh"
#include "lister/statement_layout.hh"
#include "lister/tokenized_source.hh"
#include "listing_fixture.hh"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles(const char* folder = "ascii") {
    std::vector<fs::path> files;
    fs::path dir = fs::path(QRV_CORPUS_DIR) / folder;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".bas")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    return text;
}

// The statements of a line put together again: later statements lose their
// "  :" for the colon, and a trailing remark gets back the character that
// stood in front of its apostrophe (whatever it was: even that colon).
std::string Rejoined(const SourceLine& line, const std::vector<Statement>& statements) {
    std::string text;
    for (const Statement& s : statements) {
        std::string whole(s.statementText);
        size_t dropped = std::string::npos;
        if (!s.trailingRemark.empty()) {
            dropped = whole.size();
            whole += '?';
            whole += s.trailingRemark;
        }
        size_t at = text.size();
        if (&s != &statements.front()) {
            // "  :" and the piece behind the colon; the colon itself may be
            // the character dropped.
            if (whole.rfind("  ", 0) != 0)
                return "no prefix: " + whole;
            whole.erase(0, 2);
            dropped -= 2;
        }
        if (s.trailingRemark.size() && at + dropped < line.lineText.size())
            whole[dropped] = line.lineText[at + dropped];
        text += whole;
    }
    return text;
}

// Every line of a file, cut and printed on its own: the cut gives back the
// line text and the printed bytes hold every character of it, in order.
void ExpectNothingLost(const std::string& name, const std::string& bytes) {
    MemoryDrives drives;
    drives.put("A:F", bytes);
    auto file = drives.openRead("A:F");
    while (!SourceAtEnd(*file)) {
        SourceLineRead r = ReadSourceLine(*file);
        if (r.text.empty())
            continue;
        SourceLine line = SplitLineNumber(r.text);
        FakePrinter printer;
        PrinterStream stream(printer);
        ListingLayout layout(stream, [] {});
        layout.indent = 9;
        if (IsRemarkLine(line)) {
            PrintRemarkLine(layout, line);
            std::string printed = WithoutBlanks(printer.bytes);
            std::string remark = WithoutBlanks(line.lineNumberField + std::string(line.lineText));
            ASSERT_NE(printed.find(remark), std::string::npos) << name << ": " << r.text;
            continue;
        }
        StatementCutter cutter(line);
        std::vector<Statement> statements;
        std::string expected;
        do {
            statements.push_back(NextStatement(cutter));
            const Statement& s = statements.back();
            PrintStatement(layout, s);
            expected.append(s.lineNumberField).append(s.statementText).append(s.trailingRemark);
        } while (!statements.back().isLast);
        ASSERT_EQ(Rejoined(line, statements), line.lineText) << name << ": " << r.text;
        ASSERT_EQ(WithoutBlanks(printer.bytes), WithoutBlanks(expected)) << name << ": " << r.text;
    }
}

// Pages of the run's output: each after the first begins with its heading,
// numbered on from 2, and none holds more than `mostLines` lines.
void ExpectPages(const std::string& name, const std::string& printed, long mostLines) {
    ASSERT_EQ(printed.substr(printed.size() - 4), "\x0c\r\n\x0c") << name;
    std::string body = printed.substr(0, printed.size() - 1);
    int pageNo = 0;
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find("\x0c\r\n", start);
        ASSERT_NE(end, std::string::npos) << name;
        std::string page = body.substr(start, end - start);
        ++pageNo;
        if (pageNo == 1) {
            EXPECT_EQ(page.rfind("* * * ", 0), 0u) << name;
        } else {
            std::string heading = page.substr(0, page.find("\r\n"));
            std::string number = "  Page  " + std::to_string(pageNo) + " ";
            EXPECT_EQ(heading.rfind("F.BAS", 0), 0u) << name << " page " << pageNo;
            EXPECT_EQ(heading.substr(heading.size() - number.size()), number) << name;
        }
        long lines = std::count(page.begin(), page.end(), '\n');
        EXPECT_LE(lines, mostLines) << name << " page " << pageNo;
        start = end + 3;
    }
}

TEST(Corpus, EveryProgramListsWholeAndInPages) {
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR << "/ascii";
    for (const fs::path& path : files) {
        std::string bytes = ReadWholeFile(path.string());
        std::string name = path.filename().string();
        ExpectNothingLost(name, bytes);
        ListingFixture t;
        t.fake.drives.put("A:F.BAS", bytes);
        t.select("F");
        ASSERT_EQ(t.run(), 0) << name << "\n" << t.screenText();
        ExpectPages(name, t.fake.printer.bytes, 200);
        // On lines of 255 columns without indentation the printer adds no
        // lines of its own: the lines counted are the lines printed.
        ListingFixture wide;
        wide.ctx.options.integer.maxLineStandard = 255;
        wide.ctx.options.integer.indentPerLevel = 0;
        wide.fake.drives.put("A:F.BAS", bytes);
        wide.select("F");
        ASSERT_EQ(wide.run(), 0) << name;
        ExpectPages(name, wide.fake.printer.bytes, 55 + 12);
    }
}

// The targets the cross-reference in `printed` lists: the numbers in front
// of its entries (continuation lines begin with blanks).
std::set<long> CrossReferenceTargets(const std::string& printed) {
    std::set<long> targets;
    size_t at = printed.rfind("\r\nLine references\r\n");
    size_t end = printed.find("\r\nVariables\r\n", at);
    if (at == std::string::npos || end == std::string::npos)
        return targets;
    std::istringstream lines(printed.substr(at, end - at));
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 6 && line[4] != ' ' && line.find_first_not_of(" 0123456789?") > 5)
            targets.insert(std::stol(line.substr(0, 5)));
    return targets;
}

// The numbers behind GOTO and GOSUB (and in their lists) in the code of the
// lines listed, found with a pattern: literals blanked, remarks cut off.
std::vector<std::pair<std::string, long>> JumpsInText(InputFile& file) {
    static const std::regex jump("GO(TO|SUB)\\s*([0-9][0-9, ]*)");
    static const std::regex onStatement("(^|THEN|ELSE)\\s*ON");
    static const std::regex remark("(^|:)\\s*REM.*");
    std::vector<std::pair<std::string, long>> jumps;
    while (!SourceAtEnd(file)) {
        SourceLineRead r = ReadSourceLine(file);
        SourceLine line = SplitLineNumber(r.text);
        if (line.lineNumberField < "    1" || line.lineNumberField > "65529")
            continue;
        std::string code;
        bool inString = false;
        for (char c : line.lineText) {
            if (c == '"')
                inString = !inString;
            else if (c == '\'' && !inString)
                break;
            code += inString ? ' ' : char(toupper(static_cast<unsigned char>(c)));
        }
        std::istringstream statements(std::regex_replace(code, remark, ""));
        for (std::string st; std::getline(statements, st, ':');) {
            // ON ERROR GOTO 0, ON TIMER GOSUB 0: a trap turned off.
            bool on = std::regex_search(st, onStatement);
            for (std::sregex_iterator m(st.begin(), st.end(), jump), e; m != e; ++m) {
                std::istringstream list((*m)[2].str());
                for (std::string n; std::getline(list, n, ',');) {
                    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
                    if (!n.empty() && !(on && n == "0"))
                        jumps.emplace_back(r.text, std::stol(n));
                }
            }
        }
    }
    return jumps;
}

TEST(Corpus, EveryProgramListsWithItsCrossReference) {
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR;
    auto tokenized = CorpusFiles("tokenized");
    files.insert(files.end(), tokenized.begin(), tokenized.end());
    int lacking = 0;
    size_t jumps = 0;
    for (const fs::path& path : files) {
        std::string bytes = ReadWholeFile(path.string());
        std::string name = path.filename().string();
        ListingFixture t;
        t.ctx.crossReference = true;
        bool missing = false;
        t.ctx.missingTarget = [&](const std::string&, int, long) { missing = true; };
        t.fake.drives.put("A:F.BAS", bytes);
        t.select("F");
        ASSERT_EQ(t.run(), 0) << name << "\n" << t.screenText();
        ExpectPages(name, t.fake.printer.bytes, 200);
        lacking += missing;
        std::set<long> targets = CrossReferenceTargets(t.fake.printer.bytes);
        auto file = DecodeIfTokenized(t.fake.drives.openRead("A:F.BAS"));
        for (const auto& [text, target] : JumpsInText(*file)) {
            ++jumps;
            EXPECT_TRUE(targets.count(target)) << name << ": " << target << " in " << text;
        }
    }
    EXPECT_GT(jumps, 10000u);
    std::cout << lacking << " of " << files.size()
              << " corpus programs refer to lines they do not have\n";
}

bool SameReading(const LineReading& a, const LineReading& b) {
    auto sameReference = [](const LineReference& x, const LineReference& y) {
        return x.offset == y.offset && x.length == y.length && x.target == y.target;
    };
    auto sameName = [](const NameUse& x, const NameUse& y) {
        return x.offset == y.offset && x.length == y.length && x.kind == y.kind;
    };
    return a.statements == b.statements &&
           std::equal(a.references.begin(), a.references.end(), b.references.begin(),
                      b.references.end(), sameReference) &&
           std::equal(a.names.begin(), a.names.end(), b.names.begin(), b.names.end(), sameName);
}

// The cross-reference's quick reading of a line against the tokens', on
// every line of every program (the tokenized ones as their text), whole
// and behind the line number, and on every end of each: read where it
// stands, with the rest of the line behind it, and from a copy.
TEST(Corpus, QuickLineReadingAgreesWithTheTokens) {
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR;
    auto tokenized = CorpusFiles("tokenized");
    files.insert(files.end(), tokenized.begin(), tokenized.end());
    LineReading quick, inPlace, plain;
    size_t lines = 0;
    for (const fs::path& path : files) {
        FakeMachine fake;
        fake.drives.put("A:F.BAS", ReadWholeFile(path.string()));
        auto file = DecodeIfTokenized(fake.drives.openRead("A:F.BAS"));
        while (!SourceAtEnd(*file)) {
            SourceLineRead r = ReadSourceLine(*file);
            SourceLine line = SplitLineNumber(r.text);
            ++lines;
            for (std::string_view text : {std::string_view(r.text), line.lineText})
                for (size_t end = 0; end <= text.size(); ++end) {
                    ReadProgramLine(text.substr(0, end), quick);
                    ReadProgramLine(text.substr(0, end), text.size(), inPlace);
                    ReadProgramLineByTokens(text.substr(0, end), plain);
                    ASSERT_TRUE(SameReading(quick, plain))
                        << path.filename() << ": " << text.substr(0, end);
                    ASSERT_TRUE(SameReading(inPlace, plain))
                        << path.filename() << ": " << text.substr(0, end) << " in place";
                }
        }
    }
    EXPECT_GT(lines, 10000u);
}

}  // namespace

namespace {

// Statements written straight into the printer's room print the bytes
// the printer stream prints, in rooms that hold a few statements (so that
// many lines are left to the stream halfway) or many lines.
TEST(Corpus, ListingsIntoThePrintersRoomPrintTheSameBytes) {
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR;
    for (const fs::path& path : files) {
        std::string bytes = ReadWholeFile(path.string());
        std::string name = path.filename().string();
        for (int set = 0; set < ShapeOptionSets; ++set) {
            std::string plain = ListedBytes(bytes, set, 0);
            for (size_t room : {97, 1 << 16})
                ASSERT_EQ(ListedBytes(bytes, set, room), plain) << name << " set " << set << " room " << room;
        }
    }
}

// Marks change no byte, on lines narrow enough for the printer to break
// the pieces too, and each reference encloses the digits of its target.
TEST(Corpus, MarksLeaveEveryListingAsItIs) {
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR;
    for (const fs::path& path : files) {
        std::string bytes = ReadWholeFile(path.string());
        std::string name = path.filename().string();
        std::string printed[2];
        for (int marked = 0; marked < 2; ++marked) {
            ListingFixture t;
            t.ctx.crossReference = true;
            t.ctx.options.integer.maxLineStandard = 60;
            t.fake.printer.takeMarks = marked;
            t.fake.drives.put("A:F.BAS", bytes);
            t.select("F");
            ASSERT_EQ(t.run(), 0) << name;
            printed[marked] = t.fake.printer.bytes;
            const auto& marks = t.fake.printer.marks;
            for (size_t i = 0; i + 1 < marks.size(); ++i) {
                if (marks[i].kind != PrintMark::ReferenceStart)
                    continue;
                std::string digits;
                for (char c : printed[marked].substr(marks[i].at, marks[i + 1].at - marks[i].at))
                    if (c != '\r' && c != '\n' && c != ' ')
                        digits += c;
                ASSERT_EQ(marks[i + 1].kind, PrintMark::ReferenceEnd) << name;
                EXPECT_EQ(std::stol(digits), marks[i].number) << name << " at " << marks[i].at;
            }
        }
        EXPECT_EQ(printed[1], printed[0]) << name;
    }
}

}  // namespace
