/*
 * Builds tokenized BASIC programs in memory and checks that reading them yields the text of their
 * lines. B() turns a readable notation into bytes, Image() wraps records into a whole program, and
 * Open() passes it through DecodeIfTokenized, where the first byte picks the way: 0xFF tokenized,
 * 0xFE protected, other files unchanged. Listed() drains the result, so most expectations are
 * plain strings ending in byte 26. The corpus tests do the same with real files and are skipped
 * when these are absent; the last tests call the number and keyword functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lister/basic_tokens.hh"
#include "lister/mbf_number.hh"
#include "lister/protected_program.hh"
#include "lister/source_reader.hh"
#include "lister/tokenized_source.hh"
#include "platform/dos_error.hh"
#include "platform/fakes.hh"

namespace {

namespace fs = std::filesystem;

// Fixture bytes: plain text, with "<hh hh ...>" standing for the bytes in hex.
std::string B(std::string_view notation) {
    std::string out;
    for (size_t i = 0; i < notation.size(); ++i) {
        // A '<' opens a hex group wherever it stands, so a literal one has to be written <3C>, and
        // the closing '>' must follow. A '>' outside a group is copied as it is.
        if (notation[i] != '<') {
            out += notation[i];
            continue;
        }
        size_t end = notation.find('>', i);
        std::istringstream hex(std::string(notation.substr(i + 1, end - i - 1)));
        // Values are parted by blanks and each gives one byte, so <0F 41> adds two. A value above
        // FF would lose its upper bits in the char.
        for (unsigned v; hex >> std::hex >> v;)
            out += char(v);
        i = end;
    }
    return out;
}

// The number is stored in two bytes, so 65535 is the largest that Image() can write unchanged.
struct Record {
    unsigned number;
    std::string statements;  // tokenized, without the 0 that ends them
};

// A program image as the interpreter saves it: each record links to the
// address of the next, then the end mark 0 0 and byte 26.
std::string Image(const std::vector<Record>& records, unsigned base = 0x126D) {
    std::string img = "\xFF";
    for (const Record& r : records) {
        // base is the address of the leading 0xFF, so base + img.size() is where this record
        // starts. Add 4 bytes for link and number, the statements, and 1 for the closing 0: a
        // first record with 3 statement bytes links to 0x126D + 1 + 4 + 3 + 1 = 0x1276.
        unsigned next = base + unsigned(img.size()) + 4 + unsigned(r.statements.size()) + 1;
        img += char(next & 0xFF);
        img += char(next >> 8);
        img += char(r.number & 0xFF);
        img += char(r.number >> 8);
        img += r.statements;
        img += '\0';
    }
    // The length 3 is needed because the end mark starts with zeros; without it the string would
    // be taken as empty and the mark lost.
    return img + std::string("\0\0\x1A", 3);
}

std::unique_ptr<InputFile> Open(const std::string& bytes) {
    // Static, so the drive outlives the reader handed back. The calls share one drive and one file
    // name, so a test finishes reading one program before it opens the next.
    static MemoryDrives drives;
    drives.put("A:PROG.BAS", bytes);
    return DecodeIfTokenized(drives.openRead("A:PROG.BAS"));
}

// Everything the decoded file yields, up to its end.
std::string Listed(const std::string& bytes) {
    auto file = Open(bytes);
    std::string out;
    // get() returns a negative value at the end, so 0xFF and 0 come through as ordinary bytes. The
    // 26 that closes a decoded program is kept in the result.
    for (int b; (b = file->get()) >= 0;)
        out += char(b);
    return out;
}

std::string FileBytes(const fs::path& path) {
    // Binary mode keeps CR LF pairs and byte 26 as they are on platforms that would translate
    // them. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// shown holds just the text of the statements; the loop puts the line number in front and the line
// end behind it.
struct LineCase {
    const char* what;
    std::string statements;
    std::string shown;
};

TEST(TokenizedSource, LineShowsWhatListShows) {
    // Numbers are stored low byte first, so <1C FF 7F> is 0x7FFF = 32767 and <1C 00 01> is 256.
    // The 0 inside the latter is why the end of a line cannot be found by searching for the next
    // 0: the decoder has to step over each number whole. Literals, remarks and DATA go the other
    // way, as token bytes in them are plain characters.
    const LineCase cases[] = {
        {"one-byte keywords and operators", B("<91> \"HI\";<D3> A <EE> B:<81>"),
         "PRINT \"HI\";NOT A AND B:END"},
        {"prefixed keywords", B("A$<E7><FF 96>(<0F 41>)<E9><FD 84>(<12>):<FE 93> \"C\""),
         "A$=CHR$(65)+MKI$(1):PLAY \"C\""},
        {"integers: 0 to 10, one byte, two bytes (holding a 0)",
         B("<11>,<1B>,<0F 0B>,<0F FF>,<1C 00 01>,<1C FF 7F>"), "0,10,11,255,256,32767"},
        {"hex and octal", B("A<E7><0C FF FF><E9><0B 08 00><E9><0C 00 00>"), "A=&HFFFF+&O10+&H0"},
        {"single and double precision", B("<1D 00 00 40 81>,<1D 00 40 1C 90>,<1F 00 00 00 00 00 00 00 81>"),
         "1.5,40000!,1#"},
        {"line numbers after jumps", B("<8B> A <CD> <0E E8 03>:<89> <0E FF FF>:<8D> <0E 0A 00>"),
         "IF A THEN 1000:GOTO 65535:GOSUB 10"},
        {"ELSE hides its colon", B("<8B> A <CD> <0E 0A 00> :<A1> <0E 14 00>"), "IF A THEN 10 ELSE 20"},
        {"apostrophe remark, kept as it is typed", B("<91> :<8F D9> note:<91> \"x"),
         B("PRINT ' note:<91> \"x")},
        {"REM text is not decoded", B("<8F> <91><1C 41>"), B("REM <91><1C>A")},
        {"string literal bytes are not decoded", B("<91> \"<91>:<8F><11>\";<11>"),
         B("PRINT \"<91>:<8F><11>\";0")},
        {"DATA kept as typed up to a colon outside quotes", B("<84> <82>,\"a:<91>\":<91>"),
         B("DATA <82>,\"a:<91>\":PRINT")},
        {"WHILE hides the marker stored behind it", B("<B1 E9> A<E8><12>:<B2>"), "WHILE A<1:WEND"},
        {"unused token bytes are shown as they are", B("<80><FD 80>"), B("<80><FD 80>")},
        {"a prefix byte before the line end stands alone", B("A<FF>"), B("A<FF>")},
        {"line-end bytes in a string become spaces", B("<91> \"a<0A>b<1A>\""), "PRINT \"a b \""},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(Listed(Image({{10, c.statements}})), "10 " + c.shown + "\r\n\x1A") << c.what;
}

TEST(TokenizedSource, ProgramBecomesTextLinesInStoredOrder) {
    std::string img = Image({{10, B("<91> 1")}, {5, ""}, {65535, B("<81>")}});
    EXPECT_EQ(Listed(img), "10 PRINT 1\r\n5 \r\n65535 END\r\n\x1A");
    // The links are not followed: nonsense in them changes nothing.
    img[1] = img[2] = char(0xFF);
    EXPECT_EQ(Listed(img), "10 PRINT 1\r\n5 \r\n65535 END\r\n\x1A");
    // Nothing behind the end mark is read.
    EXPECT_EQ(Listed(img + "garbage"), "10 PRINT 1\r\n5 \r\n65535 END\r\n\x1A");
    // A file that stops right behind its first byte is an empty program, not a damaged one; the
    // error needs at least part of a line header.
    EXPECT_EQ(Listed("\xFF"), "\x1A");
}

TEST(TokenizedSource, LinePointerShowsTheNumberOfItsLine) {
    // After RUN a jump holds the address of the byte in front of its target line.
    const unsigned base = 0x126D;
    std::string img = Image({{10, B("<91>")}, {20, B("<89> <0D 6D 12>")}}, base);
    EXPECT_EQ(Listed(img), "10 PRINT\r\n20 GOTO 10\r\n\x1A");
}

TEST(TokenizedSource, TextFilesAreHandedBackUntouched) {
    // The samples sit close to the marks: 0xFD is one below the protected mark, and the last one
    // has its 0xFF in second place. No byte 26 is added to any of them, not even to the empty
    // file.
    for (const std::string& text :
         std::vector<std::string>{"10 PRINT\r\n", "", "\xFD\x01", std::string("\0\xFF", 2)})
        EXPECT_EQ(Listed(text), text);
}

TEST(TokenizedSource, ProtectedProgramDecodesToTheSameLines) {
    std::string img = Image({{10, B("<91> \"A\":<89> <0E 0A 00>")}, {20, B("<8F> x")}});
    std::string plain = Listed(img);
    std::string scrambled = img;
    ProtectProgram(scrambled);
    ASSERT_EQ(uint8_t(scrambled[0]), 0xFE);
    // Makes sure the body really changed; otherwise the equal listing below would prove nothing
    // about the decoding.
    EXPECT_NE(scrambled.substr(1), img.substr(1));
    EXPECT_EQ(Listed(scrambled), plain);
    // Works in place and also restores the first byte to 0xFF, so the whole image can be compared.
    UnprotectProgram(scrambled);
    EXPECT_EQ(scrambled, img);
}

// problem is the error text without its common beginning, which the test puts in front.
struct DamageCase {
    const char* what;
    std::string bytes;
    std::string goodLines;
    std::string problem;
};

TEST(TokenizedSource, DamagedProgramYieldsItsGoodLinesThenTheError) {
    std::string two = Image({{10, B("<81>")}, {20, B("<91> <1D 00 00 40 81>")}});
    const size_t secondLine = 7;  // FF, then 4 header bytes, END and its 0
    const DamageCase cases[] = {
        {"line without its 0", two.substr(0, two.size() - 4), "10 END\r\n",
         "line 20 runs past the end of the file"},
        {"number cut off", two.substr(0, two.size() - 6), "10 END\r\n",
         "line 20 runs past the end of the file"},
        {"header cut off", two.substr(0, secondLine + 3), "10 END\r\n",
         "the line after line 10 is cut off by the end of the file"},
        {"first header cut off", "\xFF\x10\x12", "", "the first line is cut off by the end of the file"},
    };
    for (const DamageCase& c : cases) {
        auto file = Open(c.bytes);
        std::string got;
        try {
            // Collected byte by byte, so what came out before the throw is still there to compare.
            for (int b; (b = file->get()) >= 0;)
                got += char(b);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const DosError& e) {
            EXPECT_EQ(e.code(), dos::DeviceIoError) << c.what;
            EXPECT_EQ(e.subject(), "damaged BASIC program: " + c.problem) << c.what;
        }
        EXPECT_EQ(got, c.goodLines) << c.what;
        // The error stays; peeking never throws.
        EXPECT_EQ(file->peek(), ' ') << c.what;
        EXPECT_THROW(file->get(), DosError) << c.what;
    }
}

// A binary file whose record never ends (all bytes 0xFF, as an erased
// flash dump holds) is read no further than the longest line: the reader
// stops there, and memory does not follow the size of the file.
TEST(TokenizedSource, ARecordWithoutItsEndIsReadNoFurtherThanALine) {
    // Acts as a 64 MB file without storing one. taken counts the bytes handed out by get(); peek()
    // leaves it alone, so looking ahead does not count as reading.
    class Erased : public InputFile {
    public:
        size_t taken = 0, size = 64 << 20;
        int get() override { return taken < size ? (++taken, 0xFF) : -1; }
        int peek() override { return taken < size ? 0xFF : -1; }
    };
    auto erased = std::make_unique<Erased>();
    // Taken before the move, so that the counter can still be read while the decoded file owns the
    // object. It must not be used after file is gone.
    Erased& bytes = *erased;
    auto file = DecodeIfTokenized(std::move(erased));
    try {
        ReadSourceLine(*file);
        ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
        // The line limit has to strike before the decoder reaches the end of the file, which would
        // give a different error.
        EXPECT_EQ(e.code(), dos::LineBufferOverflow);
    }
    // The 4096 leave room for bytes fetched ahead of the line, while staying far below the 64 MB
    // on offer.
    EXPECT_LT(bytes.taken, MaxSourceLine + 4096);
}

// The program-line counts of the corpus's table of binary files ("-" where none).
std::map<std::string, int> KnownLineCounts(const fs::path& dir) {
    std::map<std::string, int> counts;
    std::ifstream in(dir / "SOURCES.md");
    // Takes the first cell as the file name and the third as the count: "| A.bas | x | 120 |"
    // gives 120 for A.bas. A row with "-" there does not match and so gets no entry.
    std::regex row(R"(^\|\s*(\S+\.bas)\s*\|[^|]*\|\s*(\d+)\s*\|)", std::regex::icase);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, row))
            counts[m[1]] = std::stoi(m[2]);
    return counts;
}

// The lines of a listed file, read the way the listing reads its source.
std::vector<std::string> ReadAllLines(InputFile& file) {
    std::vector<std::string> lines;
    // Stops in front of byte 26 without taking it, which lets the corpus test read that byte
    // afterwards as proof that the program was decoded to its end.
    while (!SourceAtEnd(file))
        lines.push_back(ReadSourceLine(file).text);
    return lines;
}

TEST(TokenizedSource, CorpusProgramsDecodeWhole) {
    const fs::path dir = fs::path(QRV_CORPUS_DIR) / "tokenized";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    std::map<std::string, int> counts = KnownLineCounts(dir);
    // A missing or reworded table would leave the map empty, and the line counts below would then
    // be skipped unnoticed.
    EXPECT_FALSE(counts.empty());
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".bas")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        std::string bytes = FileBytes(entry.path());
        auto file = Open(bytes);
        std::vector<std::string> lines;
        ASSERT_NO_THROW(lines = ReadAllLines(*file)) << name;
        EXPECT_EQ(file->get(), 26) << name;
        for (const std::string& line : lines)
            EXPECT_TRUE(!line.empty() && isdigit(uint8_t(line[0]))) << name << ": " << line;
        // A program without a known count is still checked for decoding without an error and for a
        // digit at the start of each line.
        if (auto it = counts.find(name); it != counts.end()) {
            EXPECT_EQ(int(lines.size()), it->second) << name;
        }
        if (uint8_t(bytes[0]) == 0xFE) {
            // A wrong key would scramble the line numbers.
            for (size_t i = 1; i < lines.size(); ++i)
                EXPECT_LT(std::stoul(lines[i - 1]), std::stoul(lines[i])) << name << ": " << lines[i];
        }
    }
    // Without this a folder holding no .bas file would pass with nothing tested.
    EXPECT_GT(files, 0);
}

TEST(TokenizedSource, TruncatedCorpusProgramListsItsFirstLinesThenTheError) {
    const fs::path path = fs::path(QRV_CORPUS_DIR) / "tokenized" / "T14-transmat.bas";
    if (!fs::exists(path))
        GTEST_SKIP() << "no corpus file " << path;
    std::string bytes = FileBytes(path);
    auto whole = Open(bytes);
    std::vector<std::string> all = ReadAllLines(*whole);

    // Half of the file is expected to end inside a line, past the first ten; the checks below
    // depend on that.
    auto cut = Open(bytes.substr(0, bytes.size() / 2));
    std::vector<std::string> lines;
    try {
        while (!SourceAtEnd(*cut))
            lines.push_back(ReadSourceLine(*cut).text);
        FAIL() << "no error";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), dos::DeviceIoError);
        ASSERT_GT(lines.size(), 10u);
        // Has to be an ASSERT: the next statement uses lines.size() as an index into all.
        ASSERT_LT(lines.size(), all.size());
        std::string next = all[lines.size()];
        // The line that fails is the one behind the last good one, so its number is taken from the
        // full listing, up to the first blank.
        EXPECT_EQ(e.subject(), "damaged BASIC program: line " + next.substr(0, next.find(' ')) +
                                   " runs past the end of the file");
    }
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], all[i]);
}

struct NumberCase {
    std::string mbf;
    const char* listed;
};

TEST(MbfNumber, ConstantsListAsTheyReadBack) {
    // The last byte is the exponent plus 128, and the top bit of the byte before it is the sign,
    // standing where the mantissa's leading 1 belongs. <00 00 40 81> has the mantissa C0 / 256 =
    // .75, times 2 to the power 1, giving 1.5; in <00 00 90 82> the sign bit is set and .5625
    // times 4 gives -2.25.
    const NumberCase cases[] = {
        {B("<00 00 40 81>"), "1.5"},         {B("<00 00 00 80>"), ".5"},
        {B("<00 00 90 82>"), "-2.25"},       {B("<00 40 1C 90>"), "40000!"},
        {B("<38 B4 16 95>"), "1234567!"},    {B("<80 96 18 98>"), "1E+07"},
        {B("<95 BF 56 69>"), ".0000001"},    {B("<77 CC 2B 66>"), "1E-08"},
        {B("<EC 78 2D C3>"), "1E+20"},       {B("<00 00 00 00>"), "0!"},
        {B("<00 00 00 00 00 00 00 81>"), "1#"},
        {B("<CD CC CC CC CC CC 4C 7D>"), ".1#"},
        {B("<BE 68 21 A2 DA 0F 49 82>"), "3.141592653589793#"},
        {B("<00 00 00 00 4E 61 3C 98>"), "12345678#"},
        {B("<00 00 04 BF C9 1B 0E B6>"), "1D+16"},
        {B("<E1 4D C4 BE 94 95 66 4B>"), ".0000000000000001#"},
        {B("<B4 A4 36 32 AA 77 38 48>"), "1D-17"},
    };
    for (const NumberCase& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.mbf.data());
        // The length alone tells the two forms apart: 4 bytes are single, 8 double precision.
        const bool isDouble = c.mbf.size() == 8;
        EXPECT_EQ(ListedConstant(MbfValue(bytes, int(c.mbf.size())), isDouble), c.listed);
    }
}

TEST(MbfNumber, EveryExponentScalesTheMantissaExactly) {
    // Exponent 0 is left out because it stands for the value zero whatever the mantissa holds, so
    // the formula below does not apply to it.
    for (int size : {4, 8})
        for (int exponent = 1; exponent < 256; ++exponent)
            for (uint8_t top : {0x00, 0x55, 0xff}) {
                uint8_t bytes[8];
                std::memset(bytes, 0xa5, sizeof bytes);
                bytes[size - 2] = top;
                bytes[size - 1] = static_cast<uint8_t>(exponent);
                // Puts back the leading 1 that the sign bit displaces, so tops 0x00 and 0x55 give
                // positive values and 0xff a negative one.
                uint64_t mantissa = bytes[size - 2] | 0x80u;
                for (int i = size - 3; i >= 0; --i)
                    mantissa = mantissa << 8 | bytes[i];
                // The mantissa is built as a whole number of 24 or 56 bits, so the exponent is
                // lowered by that many. A double holds 53 bits and would round the longer form,
                // hence long double.
                long double v = std::ldexp(static_cast<long double>(mantissa), exponent - 128 - (size - 1) * 8);
                EXPECT_EQ(MbfValue(bytes, size), top & 0x80 ? -v : v) << size << " " << exponent;
            }
}

TEST(BasicTokens, TablesLineUpWithTheirBytes) {
    const std::pair<int, const char*> oneByte[] = {
        {0x81, "END"}, {0x99, "CONT"}, {0x9C, "OUT"}, {0xA0, "WIDTH"}, {0xB7, "WRITE"},
        {0xCA, "LOCATE"}, {0xCC, "TO"}, {0xD9, "'"}, {0xDE, "INKEY$"}, {0xE6, ">"},
        {0xF4, "\\"}};
    for (auto [b, kw] : oneByte)
        EXPECT_STREQ(KeywordOfToken(uint8_t(b)), kw) << std::hex << b;
    // Bytes without a keyword, among them the three prefixes 0xFD to 0xFF, which mean something
    // only together with the byte behind them.
    for (int b : {0x80, 0x9A, 0xB4, 0xCB, 0xDF, 0xE5, 0xF5, 0xFD, 0xFE, 0xFF})
        EXPECT_EQ(KeywordOfToken(uint8_t(b)), nullptr) << std::hex << b;
    EXPECT_STREQ(KeywordOfPrefixedToken(0xFD, 0x8B), "EXTERR");
    EXPECT_STREQ(KeywordOfPrefixedToken(0xFE, 0xA8), "UNLOCK");
    EXPECT_STREQ(KeywordOfPrefixedToken(0xFF, 0xA5), "LOF");
    // 0xA6 comes right behind the code of LOF, and 0x80 below is under the range in use, so a
    // table shifted by one would show here.
    EXPECT_EQ(KeywordOfPrefixedToken(0xFF, 0xA6), nullptr);
    EXPECT_EQ(KeywordOfPrefixedToken(0xFE, 0x80), nullptr);
}

}  // namespace
