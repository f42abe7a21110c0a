#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "lister/source_reader.hh"
#include "platform/dos_error.hh"
#include "platform/fakes.hh"
#include "platform/memory_file.hh"

namespace {

std::unique_ptr<InputFile> FileOf(std::string bytes) {
    static MemoryDrives drives;
    drives.put("A:SRC", std::move(bytes));
    return drives.openRead("A:SRC");
}

// Every line of a file, "|" marking the one read with atEnd set.
std::vector<std::string> ReadAll(std::string bytes) {
    auto file = FileOf(std::move(bytes));
    std::vector<std::string> lines;
    while (!SourceAtEnd(*file)) {
        SourceLineRead r = ReadSourceLine(*file);
        lines.push_back(r.text + (r.atEnd ? "|" : ""));
        if (r.atEnd)
            break;
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ReadSourceLine, LineEndsAndTheEndOfFileMark) {
    struct Case { std::string bytes; Lines lines; };
    const Case cases[] = {
        {"10 A\r\n20 B\r\n", {"10 A", "20 B|"}},
        {"10 A\n20 B\n", {"10 A", "20 B|"}},
        {"10 A\r20 B\r", {"10 A", "20 B|"}},
        {"10 A\r\n20 B\n30 C\r40 D", {"10 A", "20 B", "30 C", "40 D|"}},
        {"10 A\r\n\x1a", {"10 A|"}},
        {"10 A\x1a" "20 B\r\n", {"10 A|"}},
        {"\r\n10 A\r\n\r\n", {"", "10 A", "|"}},
        {"10 A\n\r20 B", {"10 A", "", "20 B|"}},
        {"10 \x9a\t\xff\r\n", {"10 \x9a\t\xff|"}},
        {"", {}},
        {"\x1a", {}},
        {std::string(600, 'a') + "\rb\n", {std::string(600, 'a'), "b|"}},
        {std::string(511, 'a') + "\x1a\n", {std::string(511, 'a') + "|"}},
        // Other control codes in front of the line end, in the first 64
        // bytes and behind them.
        {"10 A\tB\x01" "C\r\n" + std::string(100, 'x') + "\n",
         {"10 A\tB\x01" "C", std::string(100, 'x') + "|"}},
        {std::string(70, 'a') + "\t" + std::string(30, 'b') + "\r\n20 C\r\n" + std::string(64, 'd'),
         {std::string(70, 'a') + "\t" + std::string(30, 'b'), "20 C", std::string(64, 'd') + "|"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.bytes), c.lines) << "bytes: " << c.bytes;
}

TEST(ReadSourceLine, LongLineIsReadWholeAndReadingPastTheEndIsError62) {
    std::string longLine = "10 PRINT \"" + std::string(400, 'x') + "\"";
    auto file = FileOf(longLine + "\r\n");
    EXPECT_EQ(ReadSourceLine(*file).text, longLine);
    try {
        ReadSourceLine(*file);
        FAIL() << "no error past the end";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), dos::InputPastEnd);
    }
}

TEST(ReadSourceLine, ALineUpToTheBoundIsReadWholeALongerOneIsError23) {
    std::string atBound(MaxSourceLine, ':');
    auto file = FileOf(atBound + "\r\n" + atBound + ":\r\n");
    EXPECT_EQ(ReadSourceLine(*file).text.size(), MaxSourceLine);
    try {
        ReadSourceLine(*file);
        FAIL() << "a line past the bound was read";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), dos::LineBufferOverflow);
    }
}

// A file read through a buffer of `piece` bytes: its lines straddle the
// buffer's ends wherever they fall.
class PiecesFile : public InputFile {
public:
    PiecesFile(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    int get() override { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_++]) : -1; }
    int peek() override { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_]) : -1; }
    std::string_view ahead() override {
        size_t end = std::min(bytes_.size(), (pos_ / piece_ + 1) * piece_);
        return std::string_view(bytes_).substr(pos_, end - pos_);
    }
    void take(size_t n) override { pos_ += n; }

private:
    std::string bytes_;
    size_t piece_, pos_ = 0;
};

std::string Described(const SourceLine& l) {
    auto list = [](const Positions& p) {
        std::string s;
        for (int at : p)
            s += std::to_string(at) + ",";
        return s;
    };
    return l.lineNumberField + "|" + std::string(l.lineText) + "|" + list(l.marks.quotes) + "|" +
           list(l.marks.colons) + "|" + list(l.marks.loopLetters) + "|" +
           std::to_string(l.marks.lastApostrophe);
}

// The lines, ends and errors the plain reader reads from `bytes`, and the
// line split with the plain marks.
std::vector<std::string> ReadPlain(const std::string& bytes) {
    MemoryFile file(bytes);
    std::vector<std::string> lines;
    try {
        for (;;) {
            SourceLineRead r = ReadSourceLine(file);
            lines.push_back(Described(SplitLineNumber(r.text)) + (r.atEnd ? "|end" : ""));
        }
    } catch (const DosError& e) {
        lines.push_back("error " + std::to_string(e.code()));
    }
    return lines;
}

std::vector<std::string> ReadViews(InputFile& file) {
    std::vector<std::string> lines;
    SourceLineView r;
    SourceLine line;
    try {
        for (;;) {
            ReadSourceLine(file, r);
            EXPECT_GE(r.readable, r.line.size());
            if (r.plain) {
                EXPECT_TRUE(std::all_of(r.line.begin(), r.line.end(),
                                        [](char c) { return static_cast<uint8_t>(c) >= 32; }))
                    << r.line;
            }
            SplitLineNumber(r.line, r.readable, line);
            // The field as the first five digits, right-justified.
            size_t digits = 0;
            while (digits < r.line.size() && digits < 5 && r.line[digits] >= '0' &&
                   r.line[digits] <= '9')
                ++digits;
            EXPECT_EQ(line.lineNumberField,
                      std::string(5 - digits, ' ') + std::string(r.line.substr(0, digits)));
            lines.push_back(Described(line) + (r.atEnd ? "|end" : ""));
        }
    } catch (const DosError& e) {
        lines.push_back("error " + std::to_string(e.code()));
    }
    return lines;
}

// The reader that views the file's bytes reads what the plain reader
// reads, wherever the file's buffer ends.
void ExpectViewsAsPlain(const std::string& name, const std::string& bytes) {
    std::vector<std::string> plain = ReadPlain(bytes);
    MemoryFile whole(bytes);
    ASSERT_EQ(ReadViews(whole), plain) << name;
    for (size_t piece : {1, 2, 3, 31, 64, 4096}) {
        PiecesFile file(bytes, piece);
        ASSERT_EQ(ReadViews(file), plain) << name << " in pieces of " << piece;
    }
}

TEST(ReadSourceLine, ViewsReadAsThePlainReader) {
    const std::string cases[] = {
        "10 A\r\n20 B\r\n", "10 A\n20 B\n", "10 A\r20 B\r", "10 A\r\n20 B\n30 C\r40 D",
        "10 A\r\n\x1a", "10 A\x1a" "20 B\r\n", "\r\n10 A\r\n\r\n", "10 A\n\r20 B", "", "\x1a",
        "\r", "\n\n\x1a\x1a", "10 X=1:Y=2 'A:B\r\n20 PRINT \"A:B\";C:FOR I=1 TO 2\r\n",
        "30 IF A THEN WHILE B: WEND' \"\r\n" + std::string(40, ' ') + "F:W\"x\"'\r\n",
        std::string(600, 'a') + "\rb\n", std::string(511, 'a') + "\x1a\n",
        "10 " + std::string(70, ':') + "\"" + std::string(33, '"') + "\r\n",
        "1234567890 A\r\n99999999\r\n12345\r\n007 B\r\n65529\xff\x8a" "9\r\n\x8a" "1234567\r\n",
        "10 A\tB\x01" "C\r\n" + std::string(70, 'a') + "\t" + std::string(30, 'b') + "\r\n20 C\r\n",
    };
    for (const std::string& bytes : cases)
        ExpectViewsAsPlain("bytes " + bytes, bytes);
    // Lines of every length up to 130, their ends and a tab now and then in
    // every place of a block of 64.
    std::string lengths;
    for (int n = 0; n < 130; ++n)
        lengths += std::to_string(n) + " " + std::string(n, n % 7 ? 'x' : '\t') + (n % 3 ? "\r\n" : "\n");
    ExpectViewsAsPlain("lines of every length", lengths);
    // Without its marks (millions of them): the line at the bound whole, the
    // longer one error 23.
    std::string atBound(MaxSourceLine, ':');
    MemoryFile file(atBound + "\r\n" + atBound + ":\r\n");
    SourceLineView r;
    ReadSourceLine(file, r);
    EXPECT_EQ(r.line.size(), MaxSourceLine);
    try {
        ReadSourceLine(file, r);
        FAIL() << "a line past the bound was read";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), dos::LineBufferOverflow);
    }
}

// The name and bytes of every file in the corpus's `folders`.
std::vector<std::pair<std::string, std::string>> CorpusFiles(
    std::initializer_list<const char*> folders) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (const char* folder : folders)
        for (const auto& e : fs::directory_iterator(fs::path(QRV_CORPUS_DIR) / folder, ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            files.emplace_back(e.path().string(), std::string{std::istreambuf_iterator<char>(in), {}});
        }
    return files;
}

TEST(ReadSourceLine, ViewsReadTheCorpusAsThePlainReader) {
    auto files = CorpusFiles({"ascii", "tokenized"});
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << QRV_CORPUS_DIR;
    for (const auto& [name, bytes] : files)
        ExpectViewsAsPlain(name, bytes);
}

TEST(SplitLineNumber, FieldTextPrefixAndFirstChar) {
    struct Case { std::string line, field, text, prefix, first; };
    const Case cases[] = {
        {"10 PRINT X", "   10", "PRINT X", "PRI", "P"},
        {"100FOR I=1", "  100", "FOR I=1", "FOR", "F"},
        {"12345   A", "12345", "A", "A", "A"},
        {"123456 X", "12345", "X", "X", "X"},
        {"  10 PRINT", "     ", "10 PRINT", "10 ", "1"},
        {"PRINT", "     ", "PRINT", "PRI", "P"},
        {"100   ", "  100", "", "", ""},
        {"100", "  100", "", "", ""},  // digits alone: a number without text
        {"20\tREM x", "   20", "\tREM x", "\tRE", "\t"},
        {"30 REMARK=1", "   30", "REMARK=1", "REM", "R"},
    };
    for (const Case& c : cases) {
        SourceLine s = SplitLineNumber(c.line);
        EXPECT_EQ(s.lineNumberField, c.field) << c.line;
        EXPECT_EQ(s.lineText, c.text) << c.line;
        EXPECT_EQ(s.keywordPrefix, c.prefix) << c.line;
        EXPECT_EQ(s.firstChar, c.first) << c.line;
    }
    EXPECT_TRUE(IsRemarkLine(SplitLineNumber("30 REMARK=1")));
    EXPECT_TRUE(IsRemarkLine(SplitLineNumber("40 ' note")));
    EXPECT_FALSE(IsRemarkLine(SplitLineNumber("50 PRINT 'x")));
}

TEST(SplitLineNumber, MarksStandWhereTheirBytesAre) {
    // Texts across the block boundaries, with NUL and bytes above 127; one
    // line split serves for all, long ones and short ones by turns, behind
    // line number fields short and long (the blanks of the field do not
    // stand in front of the text's first letter).
    std::mt19937 random(1983);
    const std::string alphabet("\":' FWx\0\xff\t", 10);
    const std::string fields[] = {"10 ", "7", "65529" + std::string(40, ' ')};
    SourceLine line;
    for (int n = 0; n < 3000; ++n) {
        std::string text(1, "AF\":W"[random() % 5]);
        // Now and then a line of more quotes than are recorded.
        int size = static_cast<int>(random() % (n % 2 ? 12 : n % 10 ? 130 : 1500));
        for (int i = 0; i < size; ++i)
            text += alphabet[random() % alphabet.size()];
        std::string whole = fields[n % 3] + text;
        SplitLineNumber(whole, line);
        ASSERT_EQ(line.lineText, text);
        std::vector<int> quotes, colons, loopLetters;
        int lastApostrophe = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int at = static_cast<int>(i) + 1;
            if (text[i] == '"' && quotes.size() < QuoteTable::Size)
                quotes.push_back(at);
            if (text[i] == ':')
                colons.push_back(at);
            if (text[i] == '\'')
                lastApostrophe = at;
            if ((text[i] == 'F' || text[i] == 'W') && i > 0 && text[i - 1] == ' ')
                loopLetters.push_back(at);
        }
        auto list = [](const Positions& p) { return std::vector<int>(p.begin(), p.end()); };
        ASSERT_EQ(list(line.marks.quotes), quotes) << text;
        ASSERT_EQ(list(line.marks.colons), colons) << text;
        ASSERT_EQ(list(line.marks.loopLetters), loopLetters) << text;
        ASSERT_EQ(line.marks.lastApostrophe, lastApostrophe) << text;

        // The same as bits (every quote), for a text that has them.
        LineBits bits;
        ASSERT_EQ(MarkLineBits(line.lineText, line.lineText.size(), bits),
                  text.size() <= LineBits::MaxText);
        if (text.size() > LineBits::MaxText)
            continue;
        auto positions = [&](const uint64_t* words) {
            std::vector<int> at;
            for (size_t i = 0; i < bits.words * 64; ++i)
                if (words[i / 64] >> (i % 64) & 1)
                    at.push_back(static_cast<int>(i) + 1);
            return at;
        };
        std::vector<int> allQuotes, apostrophes;
        bool controls = false;
        for (size_t i = 0; i < text.size(); ++i) {
            int at = static_cast<int>(i) + 1;
            if (text[i] == '"')
                allQuotes.push_back(at);
            if (text[i] == '\'')
                apostrophes.push_back(at);
            controls |= static_cast<uint8_t>(text[i]) < 32;
        }
        ASSERT_EQ(bits.words, (text.size() + 63) / 64);
        ASSERT_EQ(positions(bits.quotes), allQuotes) << text;
        ASSERT_EQ(positions(bits.colons), colons) << text;
        ASSERT_EQ(positions(bits.loopLetters), loopLetters) << text;
        ASSERT_EQ(positions(bits.apostrophes), apostrophes) << text;
        ASSERT_EQ(bits.hasControls, controls) << text;
        // The narrow steps and the wide ones (where the machine has them)
        // find the same, the line's bytes read where they lie too, in front
        // of bytes that would be marks.
        std::string held = text;
        for (int i = 0; i < 16; ++i)
            held += " F\":'\x01W";
        for (bool wide : {false, true}) {
            if (wide && !WideMarks())
                continue;
            for (size_t readable : {text.size(), held.size()}) {
                LineBits other;
                ASSERT_TRUE(MarkLineBitsAs(wide, std::string_view(held.data(), text.size()), readable,
                                           other, !controls && n % 2));
                ASSERT_EQ(other.words, bits.words);
                for (size_t w = 0; w < bits.words; ++w)
                    ASSERT_TRUE(other.quotes[w] == bits.quotes[w] && other.colons[w] == bits.colons[w] &&
                                other.apostrophes[w] == bits.apostrophes[w] &&
                                other.loopLetters[w] == bits.loopLetters[w])
                        << wide << " " << readable << " " << text;
                ASSERT_EQ(other.hasControls, controls) << wide << " " << readable << " " << text;
            }
        }
        // Told that it has no control codes, it finds the same.
        if (!controls) {
            LineBits plain;
            ASSERT_TRUE(MarkLineBits(line.lineText, line.lineText.size(), plain, true));
            for (size_t w = 0; w < bits.words; ++w)
                ASSERT_TRUE(plain.quotes[w] == bits.quotes[w] && plain.colons[w] == bits.colons[w] &&
                            plain.apostrophes[w] == bits.apostrophes[w] &&
                            plain.loopLetters[w] == bits.loopLetters[w])
                    << text;
            ASSERT_EQ(plain.words, bits.words);
            ASSERT_FALSE(plain.hasControls);
        }
    }
}

// A cut statement as "field|text|remark|prefix".
std::vector<std::string> Cut(const std::string& line) {
    SourceLine s = SplitLineNumber(line);
    StatementCutter cutter(s);
    std::vector<std::string> out;
    for (int guard = 0; guard < 1000; ++guard) {
        Statement st = NextStatement(cutter);
        out.push_back(std::string(st.lineNumberField) + "|" + std::string(st.statementText) + "|" +
                      std::string(st.trailingRemark) + "|" + std::string(st.keywordPrefix));
        if (st.isLast)
            return out;
    }
    ADD_FAILURE() << "no last statement: " << line;
    return out;
}

TEST(NextStatement, CutsAtColonsOutsideLiteralsAndSplitsTheTrailingRemark) {
    struct Case { std::string line; Lines statements; };
    const Case cases[] = {
        {"100 FOR I=1 TO 10: PRINT I: NEXT I",
         {"  100|FOR I=1 TO 10||FOR", " |  : PRINT I||PRI", " |  : NEXT I||NEX"}},
        {"10 PRINT \"A:B\": PRINT 2", {"   10|PRINT \"A:B\"||PRI", " |  : PRINT 2||PRI"}},
        {"20 A$=\"IT'S\" 'note", {"   20|A$=\"IT'S\"|'note|A$="}},
        {"25 A$=\"IT'S\"", {"   25|A$=\"IT'S\"||A$="}},
        // An unclosed literal protects nothing behind it.
        {"30 PRINT \"A:B", {"   30|PRINT \"A||PRI", " |  :B||B"}},
        // A colon in a trailing remark cuts the line there.
        {"40 X=1 ' a:b", {"   40|X=1 ' a||X=1", " |  :b||b"}},
        {"50 A=1:", {"   50|A=1||A=1", " |  :||"}},
        {"60 A=1'X", {"   60|A=|'X|A="}},
        {"70 A=1::B=2", {"   70|A=1||A=1", " |  :||", " |  :B=2||B=2"}},
        {"80 :PRINT", {"   80|||", " |  :PRINT||PRI"}},
        {"90 PRINT \"a\";\"b:c\";\"d\": X=1 'r: s",
         {"   90|PRINT \"a\";\"b:c\";\"d\"||PRI", " |  : X=1 'r||X=1", " |  : s||s"}},
        {"95 IF A THEN B=1: ' end", {"   95|IF A THEN B=1||IF ", " |  :|' end|"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cut(c.line), c.statements) << c.line;
}

// `count` lines of the characters `chars`, the last hundred up to 400 long
// (with more than 100 quotes, where `chars` has quotes), the others up to 40.
std::vector<std::string> RandomLines(unsigned seed, std::string_view chars, int count) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        std::string text;
        int size = static_cast<int>(random() % (n < count - 100 ? 40 : 400));
        for (int i = 0; i < size; ++i)
            text += chars[random() % chars.size()];
        lines.push_back(text);
    }
    return lines;
}

TEST(NextStatement, CutsWhereFindOutsideLiteralsFindsTheColons) {
    // Lines of colons, quotes and letters, some with more than 100 quotes:
    // the cutter must agree with a search from each statement's start.
    for (std::string text : RandomLines(1982, ":\"\"ab", 2000)) {
        text = "10 A" + text;
        SourceLine line = SplitLineNumber(text);
        QuoteTable table = BuildQuoteTable(line.lineText);
        std::vector<std::string> expected, cut;
        for (int p = 1;;) {
            int c = FindOutsideLiterals(line.lineText, p, ':', table);
            std::string_view rest = line.lineText.substr(p - 1);
            expected.emplace_back(c == 0 ? rest : rest.substr(0, c - p));
            if (c == 0)
                break;
            p = c + 1;
        }
        StatementCutter cutter(line);
        std::vector<int> starts;
        for (Statement st;;) {
            starts.push_back(cutter.nextStart);
            NextStatement(cutter, st);
            std::string_view piece = st.statementText;
            cut.emplace_back(cut.empty() ? piece : piece.substr(3));
            if (st.isLast)
                break;
        }
        ASSERT_EQ(cut, expected) << line.lineText;
        // A cutter made to go on from a later statement cuts the rest alike.
        for (size_t k = 1; k < starts.size(); k += 1 + k / 4) {
            StatementCutter resumed(line);
            ResumeCutterAt(resumed, starts[k]);
            for (size_t j = k; j < expected.size(); ++j) {
                Statement st = NextStatement(resumed);
                ASSERT_EQ(st.statementText.substr(3), expected[j]) << line.lineText << " from " << k;
                ASSERT_EQ(st.isLast, j + 1 == expected.size()) << line.lineText;
            }
        }
    }
}

// The last statement of the line `text`, cut, against the same statement
// uncut with SplitTrailingRemark applied to it.
void ExpectLastRemarkAsSplitTrailingRemark(const std::string& text) {
    SourceLine line = SplitLineNumber(text);
    StatementCutter cutter(line);
    int start = 1;
    Statement st;
    for (;;) {
        start = cutter.nextStart;
        NextStatement(cutter, st);
        if (st.isLast)
            break;
    }
    std::string whole = (start == 1 ? "" : "  :") + std::string(line.lineText.substr(start - 1));
    Statement plain;
    plain.statementText = whole;
    SplitTrailingRemark(plain);
    ASSERT_EQ(st.statementText, plain.statementText) << text;
    ASSERT_EQ(st.trailingRemark, plain.trailingRemark) << text;
}

TEST(NextStatement, SplitsTheLastRemarkAsSplitTrailingRemark) {
    // Lines of colons, quotes, apostrophes and letters, some with more than
    // 100 quotes; then every line of the corpus.
    for (const std::string& text : RandomLines(1983, ":\"\"''ab", 3000))
        ExpectLastRemarkAsSplitTrailingRemark("10 " + text);
    for (const auto& [name, bytes] : CorpusFiles({"ascii"})) {
        MemoryFile file(bytes);
        while (!SourceAtEnd(file))
            ExpectLastRemarkAsSplitTrailingRemark(ReadSourceLine(file).text);
    }
}

TEST(FindOutsideLiterals, MoreThanAHundredQuotes) {
    // 51 closed literals: the first 50 are recorded and protect their
    // colons; behind the 100th quote every colon counts as outside.
    std::string text;
    for (int i = 0; i < 51; ++i)
        text += "\"a:b\"";
    QuoteTable t = BuildQuoteTable(text);
    EXPECT_EQ(t.quotePos[100], 250);
    EXPECT_EQ(FindOutsideLiterals(text, 1, ':', t), 50 * 5 + 3);
    EXPECT_EQ(FindOutsideLiterals(text, 1, '\'', t), 0);
}

}  // namespace
