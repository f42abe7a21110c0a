/*
 * Checks how nine option texts are read from and saved to a QRVOPT file, mostly on in-memory
 * drives. Bytes go through Read, which turns a thrown DosError into its number, and the resulting
 * ListerOptions is compared as a list of strings or field by field. Going the other way, a list
 * becomes options and then file bytes, which some tests read back to close the loop. The last test
 * applies the same path to the file delivered in the source tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lister/options.hh"
#include "platform/dos_error.hh"
#include "platform/fakes.hh"

namespace {

std::vector<std::string> Texts(const ListerOptions& o) {
    std::vector<std::string> t;
    for (int n = 1; n <= 9; ++n)
        t.push_back(o.text(n));
    return t;
}

// `texts` must hold at least nine entries, as the index is not checked. Option numbers start at 1,
// so option n comes from texts[n - 1]. Only the texts are set here, not the integer copies.
ListerOptions Options(const std::vector<std::string>& texts) {
    ListerOptions o;
    for (int n = 1; n <= 9; ++n)
        o.text(n) = texts[n - 1];
    return o;
}

// Reads `bytes` as C:QRVOPT; the error number, or 0.
int Read(const std::string& bytes, ListerOptions& o) {
    MemoryDrives drives;
    drives.put("C:QRVOPT", bytes);
    try {
        EXPECT_EQ(ReadOptionsFromDrives(drives, o), "C:");
    } catch (const DosError& e) {
        EXPECT_EQ(e.subject(), "C:QRVOPT");
        return e.code();
    }
    return 0;
}

const std::vector<std::string> Standard = {".BAS", "1",   "65529", "OFF",   "80",
                                           "132",  "3",   "2",     "027015"};

TEST(OptionsFile, ReadingRules) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> texts;
    };
    // A line end separates values as a comma does, but directly after a comma it adds no empty
    // value: "2,\r\n027015" gives 2 and then 027015. The ninth value ends the reading, so the
    // unclosed quote behind X does no harm.
    const std::vector<Case> cases = {
        {"plain", ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a", Standard},
        {"no end byte", ".BAS,1,65529,OFF,80,132,3,2,027015", Standard},
        {"blanks in front skipped, inside and behind kept",
         "  .BAS,   1,65529,OFF,80,132,3,2,0 27 015  \r\n",
         {".BAS", "1", "65529", "OFF", "80", "132", "3", "2", "0 27 015  "}},
        {"quotes", "\".B,S\",1,65529,\"OFF\"  ,80,132,3,2,\"  ,  \"\r\n",
         {".B,S", "1", "65529", "OFF", "80", "132", "3", "2", "  ,  "}},
        {"spread over lines", ".BAS,1\r\n65529,OFF\n80,132,3,2,\r\n027015\r\n",
         Standard},
        {"nothing read after the ninth", ".BAS,1,65529,OFF,80,132,3,2,027015,X,\"Y\r\n",
         Standard},
        {"empty values", " ,1,65529,,80,132,3,2,027\r\n",
         {"", "1", "65529", "", "80", "132", "3", "2", "027"}},
    };
    for (const Case& c : cases) {
        ListerOptions o;
        EXPECT_EQ(Read(c.bytes, o), 0) << c.what;
        EXPECT_EQ(Texts(o), c.texts) << c.what;
    }
}

TEST(OptionsFile, ValueEndsAfter255Characters) {
    ListerOptions o;
    // Only eight values are written, but the first is cut at 255 and its other 45 characters
    // become the second. All later ones move up by one, so the 2 written eighth arrives as the
    // ninth.
    std::string bytes = std::string(300, 'X') + ",1,65529,OFF,80,132,3,2\r\n";
    EXPECT_EQ(Read(bytes, o), 0);
    EXPECT_EQ(o.extension, std::string(255, 'X'));
    EXPECT_EQ(o.beginningLineDefault, std::string(45, 'X'));
    EXPECT_EQ(o.condensedSequence, "2");
}

TEST(OptionsFile, IntegerCopies) {
    struct Case {
        std::string five, six, seven, eight;
        int error;
        int16_t a = 0, b = 0, c = 0, d = 0;
    };
    // Halves round away from zero (80.5 gives 81, -2.5 gives -3), blanks between digits are
    // dropped, and text without a leading number gives 0. Results outside -32768 to 32767 raise
    // Overflow; those rows leave out the expected integers, which are not compared.
    const std::vector<Case> cases = {
        {"80", "132", "3", "2", 0, 80, 132, 3, 2},
        {" 80.5", "1 3 2", "3X", "", 0, 81, 132, 3, 0},
        {"-2.5", "&H10", "ABC", "32767", 0, -3, 16, 0, 32767},
        {"32768", "132", "3", "2", dos::Overflow},
        {"80", "132", "3", "-32769", dos::Overflow},
        {"80", "1E30", "3", "2", dos::Overflow},
    };
    for (const Case& c : cases) {
        ListerOptions o;
        std::string bytes = ".BAS,1,65529,OFF," + c.five + "," + c.six + "," + c.seven + "," +
                            c.eight + ",027015\r\n\x1a";
        EXPECT_EQ(Read(bytes, o), c.error) << bytes;
        if (c.error)
            continue;
        EXPECT_EQ(o.integer.maxLineStandard, c.a) << bytes;
        EXPECT_EQ(o.integer.maxLineCondensed, c.b) << bytes;
        EXPECT_EQ(o.integer.indentPerLevel, c.c) << bytes;
        EXPECT_EQ(o.integer.indentMultiLine, c.d) << bytes;
    }
}

TEST(OptionsFile, FewerThanNineValues) {
    ListerOptions o;
    EXPECT_EQ(Read(".BAS,1,65529,OFF,80,132,3,2\r\n\x1a", o), dos::InputPastEnd);
    // The comma after the eighth value does not make an empty ninth one: the line end is passed
    // over and the end byte comes first.
    EXPECT_EQ(Read(".BAS,1,65529,OFF,80,132,3,2,\r\n\x1a", o), dos::InputPastEnd);
    EXPECT_EQ(Read("", o), dos::InputPastEnd);
}

TEST(OptionsFile, DriveSearchStartsAtA) {
    struct Case {
        std::vector<std::string> files;
        std::string drive;
    };
    const std::vector<Case> cases = {
        {{"D:QRVOPT"}, "D:"},
        {{"B:QRVOPT", "C:QRVOPT"}, "B:"},
        {{"A:QRVOPT", "D:QRVOPT"}, "A:"},
        {{"C:OTHER"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        MemoryDrives drives;
        // The drive letter is stored as the ninth value, so the test can tell which file was
        // really read, not just which drive was reported.
        for (const auto& f : c.files)
            drives.put(f, ".BAS,1,65529,OFF,80,132,3,2," + f.substr(0, 1) + "\r\n");
        ListerOptions o;
        EXPECT_EQ(ReadOptionsFromDrives(drives, o), c.drive);
        if (!c.drive.empty()) {
            EXPECT_EQ(o.condensedSequence, c.drive.substr(0, 1));
        }
    }
}

TEST(OptionsFile, SavedBytes) {
    EXPECT_EQ(OptionsFileBytes(Options(Standard)), ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a");
    // The blank extension goes out as the blank it is held as.
    auto blank = Standard;
    blank[0] = " ";
    EXPECT_EQ(OptionsFileBytes(Options(blank)), " ,1,65529,OFF,80,132,3,2,027015\r\n\x1a");
    // Read back it is empty, which needs no quotes either; only a last value does.
    auto empty = Standard;
    // Between commas an empty value is clear without quotes. As the ninth it would leave nothing
    // before the line end, and reading would fail with InputPastEnd.
    empty[0] = empty[3] = empty[8] = "";
    EXPECT_EQ(OptionsFileBytes(Options(empty)), ",1,65529,,80,132,3,2,\"\"\r\n\x1a");
}

// Whatever the editor lets through must come back the same from the file.
TEST(OptionsFile, SavedOptionsReadBackUnchanged) {
    // A bare comma would end the value and bare blanks in front would be skipped, so such texts
    // survive only in quotes. The quote inside A"B is harmless because it does not come first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".BAS", "027015"},  {".B,S", "027015"}, {".BAS", "027,015"}, {",", ","},
        {".BAS", "   "},     {".BAS", " 027015"}, {"A\"B", "0\"27"},   {" .S", "027015   "},
        {".BAS", ""},        {"", "027015"},
    };
    for (const auto& [extension, sequence] : cases) {
        auto texts = Standard;
        texts[0] = extension;
        texts[8] = sequence;
        ASSERT_TRUE(StorableOptionText(1, extension)) << extension;
        ASSERT_TRUE(StorableOptionText(9, sequence)) << sequence;
        ListerOptions back;
        EXPECT_EQ(Read(OptionsFileBytes(Options(texts)), back), 0) << extension << sequence;
        EXPECT_EQ(Texts(back), texts) << OptionsFileBytes(Options(texts));
    }
}

TEST(OptionsFile, TextsTheFileCannotHoldAreRefused) {
    // A quote in front would be taken as an opening one, and a text that needs quotes for its
    // comma or leading blanks cannot also contain one, since that would close it early.
    for (std::string text : {"\"A", "  \"A", "A,\"", "\",\""})
        EXPECT_FALSE(StorableOptionText(9, text)) << text;
    EXPECT_TRUE(StorableOptionText(1, "   "));  // reads back empty, which is harmless
}

TEST(OptionsFile, FailedSaveLeavesTheOldFile) {
    for (int code : {dos::DiskFull, dos::DiskWriteProtect}) {
        MemoryDrives drives;
        drives.put("C:QRVOPT", "OLD");
        drives.failWrites('C', code);
        try {
            WriteOptionsFile(drives, "C:", Options(Standard));
            // Without this, a save that silently did nothing would pass, since the old bytes would
            // still be there.
            ADD_FAILURE() << "no error";
        } catch (const DosError& e) {
            EXPECT_EQ(e.code(), code);
            EXPECT_EQ(e.subject(), "C:QRVOPT");
        }
        EXPECT_EQ(drives.get("C:QRVOPT"), "OLD");
    }
}

TEST(OptionsFile, DeliveredFileIsAsTheListerWritesIt) {
    // Binary mode keeps the CR LF pairs and the end byte as they are, which the byte comparison
    // below depends on.
    std::ifstream in(QRV_SOURCE_DIR "/data/QRVOPT", std::ios::binary);
    ASSERT_TRUE(in) << "data/QRVOPT missing";
    std::stringstream bytes;
    bytes << in.rdbuf();
    ListerOptions o;
    // Must stop the test on failure: std::stol below throws on a text without a number.
    ASSERT_EQ(Read(bytes.str(), o), 0);
    EXPECT_EQ(OptionsFileBytes(o), bytes.str());
    EXPECT_TRUE(o.condensedPrint == "ON" || o.condensedPrint == "OFF");
    EXPECT_LE(o.extension.size(), 4u);
    EXPECT_LE(o.condensedSequence.size(), 15u);
    EXPECT_LE(std::stol(o.beginningLineDefault), std::stol(o.endingLineDefault));
    EXPECT_GE(o.integer.maxLineStandard, 40);
    EXPECT_LE(o.integer.maxLineStandard, 300);
    EXPECT_GE(o.integer.maxLineCondensed, 40);
    EXPECT_LE(o.integer.maxLineCondensed, 300);
    EXPECT_LE(o.integer.indentPerLevel, 25);
    EXPECT_LE(o.integer.indentMultiLine, 10);
    // Holds only if the text is the plain decimal form; "80.5" would convert to 81 and fail here.
    EXPECT_EQ(o.maxLineStandard, std::to_string(o.integer.maxLineStandard));
}

}  // namespace
