/*
 * Checks how a line of BASIC is split into tokens and what is drawn from it: references to line
 * numbers, names and the count of statements. There are two readers, a quick one and a plain one
 * built on the tokens, and they must agree on fixed lines, on lines cut short and on random ones.
 * LineScanner is tested first through a text form of its tokens, which makes the tables readable.
 * The keyword table under both readers is checked last, from token to spelling and back.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "lister/basic_tokens.hh"
#include "lister/line_reader.hh"

namespace {

// Keywords as LIST spells them; names v: (a: array, f: behind FN), numbers
// n:, line numbers L:, remarks r:, DATA items d:; literals and symbols as
// they stand.
std::string Tokens(std::string_view text) {
    std::string out;
    LineScanner scanner(text);
    Token t;
    while (scanner.next(t)) {
        std::string_view s = text.substr(t.offset, t.length);
        std::string item;
        switch (t.kind) {
        case TokenKind::Keyword:
            // A keyword value above 0xFF holds two bytes, the prefix in the high one and the token
            // in the low one, and each kind has its own lookup.
            item = t.keyword > 0xFF ? KeywordOfPrefixedToken(t.keyword >> 8, t.keyword & 0xFF)
                                    : KeywordOfToken(t.keyword);
            break;
        case TokenKind::Name:
            item = (t.nameKind == NameKind::Array      ? "a:"
                    : t.nameKind == NameKind::Function ? "f:"
                                                       : "v:") +
                   std::string(s);
            break;
        case TokenKind::Number: item = "n:" + std::string(s); break;
        case TokenKind::LineNumber:
            item = "L:" + std::to_string(t.target);
            // The target must match the digits as written, so lines in the table below cannot use
            // leading zeros in a line number.
            EXPECT_EQ(std::to_string(t.target), s);
            break;
        case TokenKind::Remark: item = "r:" + std::string(s); break;
        case TokenKind::Data: item = "d:" + std::string(s); break;
        default: item = s;
        }
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// A keyword is cut off the front of a word but not out of its middle: TOTAL gives TO and the name
// TAL, while ATOB stays one name. Colons inside strings, remarks and quoted DATA items end no
// statement. A name is an array if a bracket follows, even after a blank.
TEST(LineReader, ReadsLinesAsTheInterpreterDoes) {
    // A number is a line reference only where the statement takes one. THEN 100 refers to a line
    // and THEN PRINT 100 does not; in GOTO 10 20 the missing comma makes 20 a plain number. RENUM
    // refers to a line only in its second place. The 0 after ON ERROR GOTO, ON TIMER GOSUB and
    // RESUME is a plain number, but after a simple GOSUB it is a line.
    const struct {
        const char* line;
        const char* tokens;
    } cases[] = {
        // Keywords at the start of a word, none inside a name.
        {"FORI=1TO10", "FOR v:I = n:1 TO n:10"},
        {"IFX>0THEN100", "IF v:X > n:0 THEN L:100"},
        {"SCORE=SCORE+1", "v:SCORE = v:SCORE + n:1"},
        {"TOTAL=ATOB", "TO v:TAL = v:ATOB"},
        {"PRINTX;Y.2", "PRINT v:X ; v:Y.2"},
        {"x$=inkey$:if x$=\"\" then 40", "v:x$ = INKEY$ : IF v:x$ = \"\" THEN L:40"},
        {"LINE INPUT A$:A=LEFT$(A$,1)", "LINE INPUT v:A$ : v:A = LEFT$ ( v:A$ , n:1 )"},
        // Literals, remarks and DATA.
        {"PRINT \"A:B GOTO 5\":GOTO 10", "PRINT \"A:B GOTO 5\" : GOTO L:10"},
        {"PRINT \"OPEN", "PRINT \"OPEN"},
        {"X=1 ' note: GOTO 50", "v:X = n:1 r:' note: GOTO 50"},
        {"REM GOTO 100:X=1", "REM r: GOTO 100:X=1"},
        {"DATA 1,\"A:B\",GOTO 5:GOTO 60", "DATA d: 1,\"A:B\",GOTO 5 : GOTO L:60"},
        // Line numbers.
        {"ON X GOTO 10,20,,30", "ON v:X GOTO L:10 , L:20 , , L:30"},
        {"ON KEY(1) GOSUB 500:ON TIMER GOSUB 0:GOSUB 0",
         "ON KEY ( n:1 ) GOSUB L:500 : ON TIMER GOSUB n:0 : GOSUB L:0"},
        {"IF A THEN 100 ELSE 200", "IF v:A THEN L:100 ELSE L:200"},
        {"IF A THEN PRINT 100:GOTO 10 20", "IF v:A THEN PRINT n:100 : GOTO L:10 n:20"},
        {"RETURN 500", "RETURN L:500"},
        {"RETURN:RESUME NEXT", "RETURN : RESUME NEXT"},
        {"ON ERROR GOTO 0:RESUME 0", "ON ERROR GOTO n:0 : RESUME n:0"},
        {"ON ERROR GOTO 900", "ON ERROR GOTO L:900"},
        {"RESTORE 1000:RUN 10", "RESTORE L:1000 : RUN L:10"},
        {"LIST 100-200:LLIST -50:DELETE 300-",
         "LIST L:100 - L:200 : LLIST - L:50 : DELETE L:300 -"},
        {"RENUM 1000,100,10:EDIT 40:AUTO 10,5",
         "RENUM n:1000 , L:100 , n:10 : EDIT L:40 : AUTO L:10 , n:5"},
        // Numbers.
        {"X=&HFF+&O17+&777-&HZ", "v:X = n:&HFF + n:&O17 + n:&777 - n:&H v:Z"},
        {"Y=1E+10*.5#-2D-3+1ELSE", "v:Y = n:1E+10 * n:.5# - n:2D-3 + n:1 ELSE"},
        {"Z%=3%+2!", "v:Z% = n:3% + n:2!"},
        // Names: arrays apart, FN functions.
        {"A$(3)=A$+B (1)+C[2]", "a:A$ ( n:3 ) = v:A$ + a:B ( n:1 ) + a:C [ n:2 ]"},
        {"DEF FNA(X)=X*2:Y=FN B2(3)", "DEF FN f:A ( v:X ) = v:X * n:2 : v:Y = FN f:B2 ( n:3 )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

// Both readings: the quick one the cross-reference uses and the plain one
// from the tokens.
class LineReaderReading : public testing::TestWithParam<void (*)(std::string_view, LineReading&)> {};

TEST_P(LineReaderReading, GivesReferencesNamesAndStatements) {
    // The local name hides the function of the same name, so the calls below run whichever reader
    // the parameter holds.
    auto ReadProgramLine = GetParam();
    // One reading serves all the lines of this test, so the reader has to empty it at each call;
    // references left from the line before would upset the counts.
    LineReading r;
    ReadProgramLine("IFX>0THEN100 ELSE 20:A(1)=FNB", r);
    ASSERT_EQ(r.references.size(), 2u);
    EXPECT_EQ(r.references[0].offset, 9u);
    EXPECT_EQ(r.references[0].length, 3u);
    EXPECT_EQ(r.references[0].target, 100);
    EXPECT_EQ(r.references[1].offset, 18u);
    EXPECT_EQ(r.references[1].target, 20);
    ASSERT_EQ(r.names.size(), 3u);
    EXPECT_EQ(r.names[0].offset, 2u);
    EXPECT_EQ(r.names[1].offset, 21u);
    EXPECT_EQ(r.names[1].kind, NameKind::Array);
    // A function's name starts behind FN: FN is at 26 and 27, so B is at 28.
    EXPECT_EQ(r.names[2].offset, 28u);
    EXPECT_EQ(r.names[2].kind, NameKind::Function);
    // Only the colon parts statements here; the ELSE branch does not count as one of its own.
    EXPECT_EQ(r.statements, 2);

    // A blank line has no statement, but two bare colons make three empty ones. A remark behind a
    // statement adds nothing, and colons within remarks or strings do not count.
    const struct {
        const char* line;
        int statements;
    } counts[] = {
        {"", 0}, {"  ", 0}, {"REM a:b", 1}, {"A=1:B=2 'x:y", 2}, {"PRINT \"a:b\"", 1},
        {"DATA 1:PRINT", 2}, {"::", 3},
    };
    for (const auto& c : counts) {
        ReadProgramLine(c.line, r);
        EXPECT_EQ(r.statements, c.statements) << c.line;
    }
    // Line numbers of every length up to the quick reader's eight digits
    // at a time and beyond.
    const struct {
        const char* line;
        long target;
        size_t length;
    } targets[] = {{"GOTO 7", 7, 1},
                   {"GOTO 00012:X=1", 12, 5},
                   {"GOTO 1234567,", 1234567, 7},
                   {"GOTO 12345678", 12345678, 8},
                   {"GOTO 123456789 ", 123456789, 9},
                   {"GOTO 9876543210123", 9876543210123, 13}};
    for (const auto& t : targets) {
        ReadProgramLine(t.line, r);
        ASSERT_EQ(r.references.size(), 1u) << t.line;
        EXPECT_EQ(r.references[0].target, t.target) << t.line;
        // The length counts the digits as written, so 00012 has length 5 and target 12.
        EXPECT_EQ(r.references[0].length, t.length) << t.line;
    }
    ReadProgramLine("GOTO 99999999999999999999999", r);
    ASSERT_EQ(r.references.size(), 1u);
    // So many digits do not fit in 64 bits. The exact target is left open, but it must not wrap
    // round to something that looks like a real line number.
    EXPECT_GT(r.references[0].target, 99999);
}
// The quick reader also has a form with a size, so a lambda picks the one with two arguments; the
// + turns it into the plain function pointer the parameter needs.
INSTANTIATE_TEST_SUITE_P(QuickAndPlain, LineReaderReading,
                         testing::Values(+[](std::string_view t, LineReading& r) { ReadProgramLine(t, r); },
                                         &ReadProgramLineByTokens),
                         [](const auto& info) { return info.index == 0 ? "Quick" : "Tokens"; });

// A text cut short inside a word, with the rest of the line behind it
// readable (as the listing hands lines over): no keyword reaches past the
// cut, and the reading is that of the text alone.
TEST(LineReader, ReadsATextCutShortAsItselfAlone) {
    for (std::string_view line : {"X=1 OR Y AND Z:GOTO 100", "IF A THEN RETURN 50 ELSE STOP",
                                  "FOR I=1 TO N:ON I GOSUB 10,20:NEXT"}) {
        // The cut moves through every place in the line, from the empty text to the whole of it.
        for (size_t end = 0; end <= line.size(); ++end) {
            LineReading quick, plain;
            // The quick reader is told how many bytes can be read, not just how long the text is.
            // Cut after "X=1 O", it may see the R behind, yet it has to report a name O and not
            // the keyword OR.
            ReadProgramLine(line.substr(0, end), line.size(), quick);
            ReadProgramLineByTokens(line.substr(0, end), plain);
            std::string_view text = line.substr(0, end);
            EXPECT_EQ(quick.statements, plain.statements) << text;
            // The sizes are asserted before the loop, as unequal ones would make it read past the
            // end of the shorter list.
            ASSERT_EQ(quick.names.size(), plain.names.size()) << text;
            for (size_t i = 0; i < quick.names.size(); ++i) {
                EXPECT_EQ(quick.names[i].offset, plain.names[i].offset) << text;
                EXPECT_EQ(quick.names[i].length, plain.names[i].length) << text;
            }
            ASSERT_EQ(quick.references.size(), plain.references.size()) << text;
            for (size_t i = 0; i < quick.references.size(); ++i)
                EXPECT_EQ(quick.references[i].target, plain.references[i].target) << text;
        }
    }
}

// The quick reading against the tokens' on lines made of keywords glued
// together and to names, numbers of every form, literals left open,
// remarks, DATA, and bytes no program should hold (NUL, Ctrl-Z, CR, high
// bytes), read from a copy and in place with more letters and digits
// behind.
TEST(LineReader, QuickReadingAgreesOnOddLines) {
    // The NUL needs the string constructor with a count, because a literal would end at it and
    // give an empty piece.
    std::vector<std::string> pieces = {
        " ", "  ", "\t", ":", ",", "-", "\"", "'", "(", ")", "[", "=", ".", "&", "&H", "&o",
        "&h1F", "0", "00", "7", "100", "12345678", "9999999999999", "E", "e+", "D-", "%", "!",
        "#", "$", "A", "b1", "X.Y", "Z$", "FNA", "FN ", "ON ERROR GOTO ", "ON X GOSUB ",
        "RESUME ", "LIST ", "RENUM ", "DATA ", "REM", "then", std::string(1, '\0'), "\x1a",
        "\r", "\xe9", "\xff", "\x80"};
    // Prefix 0 stands for the tokens of a single byte. Bytes without a keyword give a null pointer
    // and are left out.
    for (unsigned prefix : {0u, 0xFDu, 0xFEu, 0xFFu})
        for (unsigned b = 0x81; b <= 0xFF; ++b)
            if (const char* kw = prefix ? KeywordOfPrefixedToken(uint8_t(prefix), uint8_t(b))
                                        : KeywordOfToken(uint8_t(b)))
                pieces.push_back(kw);
    // The counts are compared first, which keeps the indexes of both loops within the second
    // reading.
    auto same = [](const LineReading& a, const LineReading& b) {
        if (a.statements != b.statements || a.references.size() != b.references.size() ||
            a.names.size() != b.names.size())
            return false;
        for (size_t i = 0; i < a.references.size(); ++i)
            if (a.references[i].offset != b.references[i].offset ||
                a.references[i].length != b.references[i].length ||
                a.references[i].target != b.references[i].target)
                return false;
        for (size_t i = 0; i < a.names.size(); ++i)
            if (a.names[i].offset != b.names[i].offset ||
                a.names[i].length != b.names[i].length || a.names[i].kind != b.names[i].kind)
                return false;
        return true;
    };
    // The fixed seed gives the same lines on every run, so a line that fails will fail again.
    std::mt19937 random(23);
    LineReading quick, inPlace, plain;
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        // About one line in five has up to 299 pieces and the others up to 14. A count of 0 is
        // possible and tests the empty line.
        size_t count = random() % 5 == 0 ? random() % 300 : random() % 15;
        for (size_t k = 0; k < count; ++k)
            line += pieces[random() % pieces.size()];
        // The tail tempts a reader to run on past the end: a line ending in A would become the
        // name ATOSUB12345678, and an array at that because of the bracket.
        std::string behind = line + "TOSUB12345678(ERRORX";
        ReadProgramLine(line, quick);
        // The view points into the longer string and is as long as the line, while the size passed
        // with it covers the tail as well.
        ReadProgramLine(std::string_view(behind).substr(0, line.size()), behind.size(), inPlace);
        ReadProgramLineByTokens(line, plain);
        ASSERT_TRUE(same(quick, plain)) << line;
        ASSERT_TRUE(same(inPlace, plain)) << line << " in place";
    }
}

// The keyword table read both ways gives every keyword its own token back.
TEST(LineReader, KeywordTableServesBothDirections) {
    int found = 0;
    for (unsigned prefix : {0u, 0xFDu, 0xFEu, 0xFFu})
        for (unsigned b = 0x81; b <= 0xFF; ++b) {
            const char* kw = prefix ? KeywordOfPrefixedToken(uint8_t(prefix), uint8_t(b))
                                    : KeywordOfToken(uint8_t(b));
            // Tokens spelled with symbols are left out, as only words are looked up in this way.
            if (!kw || kw[0] < 'A' || kw[0] > 'Z')
                continue;
            ++found;
            KeywordAt at = LongestKeywordAt(kw);
            // The prefix goes into the high byte: 0xFF and 0x81 make 0xFF81, and with prefix 0 the
            // token is the byte itself. Two tokens with one spelling would fail here, since a
            // search can return only one of them.
            EXPECT_EQ(at.token, prefix * 256 + b) << kw;
            EXPECT_EQ(at.length, std::string(kw).size()) << kw;
            // The quick search too, in small letters, and with a name behind.
            std::string lower = kw;
            for (char& c : lower)
                c = char(std::tolower(uint8_t(c)));
            // The X1 behind the word must not change the result: a keyword is found even when more
            // letters follow it directly.
            for (const std::string& text : {std::string(kw), lower, lower + "X1"}) {
                KeywordAt quick = QuickLongestKeywordAt(text);
                EXPECT_EQ(quick.token, at.token) << text;
                EXPECT_EQ(quick.length, at.length) << text;
            }
            // Cut short, the two searches find the same shorter keyword or none.
            for (size_t n = 0; n < lower.size(); ++n) {
                KeywordAt plain = LongestKeywordAt(lower.substr(0, n));
                KeywordAt quick = QuickLongestKeywordAt(lower.substr(0, n));
                EXPECT_EQ(quick.token, plain.token) << lower.substr(0, n);
                EXPECT_EQ(quick.length, plain.length) << lower.substr(0, n);
            }
        }
    // Without this count the test would pass even if the table gave no keywords, because the loop
    // would skip every byte.
    EXPECT_GT(found, 150);
    EXPECT_STREQ(KeywordOfToken(token::Goto), "GOTO");
    EXPECT_STREQ(KeywordOfToken(token::Then), "THEN");
    EXPECT_STREQ(KeywordOfToken(token::Renum), "RENUM");
    EXPECT_STREQ(KeywordOfToken(token::Fn), "FN");
    // The keyword ends after ERROR although an X follows; a length of 0, as in the next check,
    // means that none was found.
    EXPECT_EQ(LongestKeywordAt("ERRORX").length, 5u);
    EXPECT_EQ(LongestKeywordAt("X").length, 0u);

}

}  // namespace
