/*
 * Lists programs on a fake machine and compares the printed bytes, the screen text and the exit
 * status with what is expected. The expected bytes come from stored golden printouts, from a
 * listing made under plainer conditions, or from text built in the test. A test puts sources on
 * drive A, selects them in print order, sets options or device failures, and then runs the
 * listing. That order matters because the run reads the selection and options from the fixture's
 * context. The run ends by throwing its exit status: 0 for a finished listing, 1 after Ctrl-C, 2
 * after an error report.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

#include "lister/source_reader.hh"
#include "listing_fixture.hh"

namespace {

// The expected bytes of a golden fixture; `Program` drops the run's last
// form feed, leaving what belongs to the program itself.
std::string GoldenBytes(const std::string& name) { return ReadWholeFile(GoldenDir() + name + ".prn"); }
// Several of these can be joined into the expected printout of one run, with a single form feed
// added at the end. The .prn file must hold at least one byte, since pop_back on an empty string
// is undefined.
std::string GoldenProgram(const std::string& name) {
    std::string bytes = GoldenBytes(name);
    bytes.pop_back();
    return bytes;
}

// Adds the golden sources to the fixture. A source is stored under its lower-case name but
// selected in upper case, so these tests rely on fake drives that match names regardless of case.
struct Listing : ListingFixture {
    void put(const std::string& name) {
        fake.drives.put("A:" + name + ".BAS", ReadWholeFile(GoldenDir() + name + ".bas"));
    }
    // Takes `upper` by value because it is changed in place. The run prints programs in the order
    // of these calls, as each select takes the next entry of the list.
    void putAndSelect(const std::string& name, std::string upper) {
        put(name);
        for (char& c : upper)
            c = static_cast<char>(toupper(c));
        select(upper);
    }
};

class GoldenListing : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenListing, PrintsTheExpectedBytes) {
    Listing t;
    t.putAndSelect(GetParam(), GetParam());
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.fake.printer.bytes, GoldenBytes(GetParam()));
}

// Each name stands for a pair of files in the golden directory, the source .bas and its expected
// printout .prn.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenListing,
                         ::testing::Values("statements", "remarks", "loops", "wrapping", "titled",
                                           "pages"));

// Programs of the lines that stretch the one-pass printing: literals with
// colons and apostrophes, literals never closed, loops opened and closed,
// jumps, pieces of 50 and more, deep loops, lines of 256 bytes and beyond,
// control codes, a hundred quotes and more, remarks in every place.
std::string RandomProgram(unsigned seed, int lines) {
    static const char* const pieces[] = {
        "PRINT \"A:B\"",   "FOR I=1 TO 9",  "NEXT I,J",  "NEXT",        "WHILE X<3",
        "WEND",             "GOTO 10",       "ON X GOSUB 1,2", "RETURN", "END",
        "X=\"OPEN",         " 'IT'S",        "'",         "REM X:Y",     "A$=\"'\":B=1",
        "IF A THEN FOR K=1 TO 2", "OPEN \"F\" FOR INPUT AS 1", " WHILE Z", "\t",
        "Y=1",              "",              "\"\"",     "STOP",        "PRINT\x01",
    };
    // A fixed seed gives the same program again in each run of the same build, so the program
    // index in a failure message is enough to repeat the case.
    std::mt19937 random(seed);
    std::string program;
    for (int n = 1; n <= lines; ++n) {
        std::string line = std::to_string(n * 10) + " ";
        // The loop below runs to `statements` inclusive, so a line holds one to six pieces joined
        // by colons.
        int statements = static_cast<int>(random() % 6);
        for (int i = 0; i <= statements; ++i) {
            if (i > 0)
                line += ":";
            line += pieces[random() % std::size(pieces)];
            // About one piece in nine is followed by up to 299 copies of one character. This is
            // what takes lines past 256 bytes and, when the character is the quote, gives long
            // runs of quotes.
            if (random() % 9 == 0)
                line += std::string(random() % 300, "AB C\""[random() % 5]);
        }
        if (random() % 7 == 0)
            line += " 'a remark: \"here\"";
        program += line + "\r\n";
    }
    return program;
}

// Remark lines in runs of one to five, short and long (past the line's
// end), a few with a control code, between code lines.
std::string RandomRemarks(unsigned seed, int lines) {
    std::mt19937 random(seed);
    std::string program;
    for (int n = 1; n <= lines; ++n) {
        std::string line = std::to_string(n * 10) + (random() % 2 ? " REM" : " '");
        // Three remarks in four stay under 40 characters of text, the others may reach 299. The
        // inner random call picks the limit, the outer one the length below it.
        line += std::string(random() % (random() % 4 ? 40 : 300), "AB *"[random() % 4]);
        if (random() % 15 == 0)
            line += "\x01";
        program += line + "\r\n";
        // The extra code line is numbered between its neighbours, 15 between 10 and 20, so the
        // numbers keep rising while the run of remarks is broken.
        if (random() % 3 == 0)
            program += std::to_string(n * 10 + 5) + " X=1\r\n";
    }
    return program;
}

// Room 0 sends every text through the stream's calls and is the reference for the other sizes.
// Sizes from 1 byte to 65536 move the point where the room runs out to different places in a line.
// In a failure message, programs 0 to 5 are the golden sources, 6 to 11 the random programs and 12
// to 13 the remarks.
TEST(ListingRun, ListingsIntoThePrintersRoomPrintTheSameBytes) {
    std::vector<std::string> programs;
    for (const char* name : {"statements", "remarks", "loops", "wrapping", "titled", "pages"})
        programs.push_back(ReadWholeFile(GoldenDir() + name + ".bas"));
    for (unsigned seed = 1; seed <= 6; ++seed)
        programs.push_back(RandomProgram(seed, 400));
    for (unsigned seed = 1; seed <= 2; ++seed)
        programs.push_back(RandomRemarks(seed, 300));
    for (size_t k = 0; k < programs.size(); ++k) {
        for (int set = 0; set < ShapeOptionSets; ++set) {
            std::string plain = ListedBytes(programs[k], set, 0);
            for (size_t room : {1, 23, 97, 300, 1 << 16})
                ASSERT_EQ(ListedBytes(programs[k], set, room), plain)
                    << "program " << k << " set " << set << " room " << room;
        }
    }
}

// A heading copied into the room is the one the stream prints, with its
// page number on the line, filling it, or on a line of its own: headings
// that end nearer the line's end as the time's text grows.
TEST(ListingRun, HeadingsIntoThePrintersRoomPrintTheSameBytes) {
    std::string program;
    for (int n = 1; n <= 6000; ++n)
        program += std::to_string(n) + " X=1\r\n";
    // The time texts are 8, 10, 11 and 12 characters long, which shifts the end of the heading by
    // a few columns. Set 0 prints on 80 columns, set 2 on 30.
    for (const char* time : {"10:00:00", "10:00:00 A", "10:00:00 AB", "10:00:00 ABC"}) {
        for (int set : {0, 2}) {
            std::string bytes[2];
            for (int k = 0; k < 2; ++k) {
                ListingFixture t;
                ShapeOptions(t.ctx.options, set);
                t.fake.clock.timeText = time;
                t.fake.printer.offerRoomOf(k == 0 ? 0 : 1 << 16);
                t.fake.drives.put("A:F.BAS", program);
                t.select("F");
                EXPECT_EQ(t.run(), 0);
                bytes[k] = t.fake.printer.bytes;
            }
            ASSERT_EQ(bytes[1], bytes[0]) << "time " << time << " set " << set;
            size_t pages = 0;
            // Each search starts one byte behind the last match, otherwise the same heading would
            // be found without end.
            for (size_t at = 0; (at = bytes[0].find("Page ", at)) != std::string::npos; ++at)
                ++pages;
            // Guards the test's own reach: with 100 pages or more, page numbers of one, two and
            // three digits have been compared.
            ASSERT_GE(pages, 100u);
        }
    }
}

// A program that is not found does not stop the run or change its exit status. Its report takes a
// page of its own, and the next program starts as if it had been printed alone.
TEST(ListingRun, MissingProgramBetweenTwoPresentOnes) {
    Listing t;
    t.putAndSelect("statements", "statements");
    t.select("MISSING");
    t.putAndSelect("remarks", "remarks");
    EXPECT_EQ(t.run(), 0);
    std::string bang(79, '!');
    std::string report;
    for (int i = 0; i < 20; ++i)
        report += "\r\n";
    report += bang + "\r\nProgram = MISSING.BAS Not Found\r\n" + bang + "\r\n\x0c\r\n";
    EXPECT_EQ(t.fake.printer.bytes,
              GoldenProgram("statements") + report + GoldenProgram("remarks") + "\x0c");
}

// With 20 columns neither pair of items fits on one line: "Program = " has 10 characters and
// NOTHERE.BAS 11, which makes 21, and " Not Found" adds 10 to those 11, again 21. The break comes
// before an item, never inside one.
TEST(ListingRun, NotFoundLineBreaksBetweenItsItemsOnANarrowPrinter) {
    Listing t;
    t.ctx.options.maxLineStandard = "20";
    t.ctx.options.integer.maxLineStandard = 20;
    t.select("NOTHERE");
    EXPECT_EQ(t.run(), 0);
    EXPECT_NE(t.fake.printer.bytes.find("Program = \r\nNOTHERE.BAS\r\n Not Found\r\n"),
              std::string::npos);
}

// Where in the pages fixture's bytes the first page break's form feed and
// the heading behind it stand.
size_t PageBreakAt() { return GoldenProgram("pages").find('\x0c'); }

TEST(ListingRun, PrinterTimeOutsAtThePlacesThatRecover) {
    const std::string pages = GoldenBytes("pages");
    // The page break is three bytes, form feed, carriage return and line feed, so the heading
    // starts 3 behind it. It ends after the blank line that follows it.
    const size_t heading = PageBreakAt() + 3;
    const size_t headingEnd = pages.find("\r\n\r\n", heading) + 4;
    struct Case { const char* what; size_t at; int times; std::string expected; };
    // Time-outs recover in different ways. Box lines and form feeds are tried again until they
    // print. A time-out at the page break's line feed repeats the whole break, so a second form
    // feed is printed. A heading that times out is left out with its blank line. The run's last
    // form feed is given up, and the status is still 0.
    const Case cases[] = {
        {"first box line", 0, 7, pages},
        {"page break form feed", PageBreakAt(), 3, pages},
        {"line feed of the page break", PageBreakAt() + 2, 1,
         pages.substr(0, PageBreakAt() + 2) + "\x0c\r\n" + pages.substr(PageBreakAt() + 3)},
        {"heading line", heading, 1, pages.substr(0, heading) + pages.substr(headingEnd)},
        {"form feed ending the program", pages.size() - 4, 2, pages},
        {"form feed ending the run", pages.size() - 1, -1, pages.substr(0, pages.size() - 1)},
    };
    for (const Case& c : cases) {
        Listing t;
        t.putAndSelect("pages", "pages");
        t.fake.printer.failAt(c.at, dos::DeviceTimeout, c.times);
        EXPECT_EQ(t.run(), 0) << c.what;
        EXPECT_EQ(t.fake.printer.bytes, c.expected) << c.what;
    }
}

TEST(ListingRun, OtherPrinterFailuresEndInTheReport) {
    const std::string pages = GoldenBytes("pages");
    struct Case { const char* what; size_t at; int code; int place; };
    // A time-out in a side line or a statement is not retried, unlike one in a box line. Faults
    // and lack of paper end the run even at places where a time-out recovers. Offset 5 behind the
    // page break lies inside the heading, which starts at 3.
    const Case cases[] = {
        {"time-out in a side line", pages.find("* *   "), dos::DeviceTimeout,
         runplace::SideLine},
        {"time-out in a statement", pages.find("   10    A=1"), dos::DeviceTimeout,
         runplace::Statement},
        {"fault in a box line", 0, dos::DeviceFault, runplace::BoxLine},
        {"out of paper at a page break", PageBreakAt(), dos::OutOfPaper, runplace::PageFormFeed},
        {"fault in the heading", PageBreakAt() + 5, dos::DeviceFault, runplace::Heading},
        {"fault at the run's end", pages.size() - 1, dos::DeviceFault, runplace::RunFormFeed},
    };
    for (const Case& c : cases) {
        Listing t;
        t.putAndSelect("pages", "pages");
        t.fake.printer.failAt(c.at, c.code);
        EXPECT_EQ(t.run(), 2) << c.what;
        // Nothing is sent to the printer after the failure, not even a closing form feed, so the
        // printout is exactly the bytes before it.
        EXPECT_EQ(t.fake.printer.bytes, pages.substr(0, c.at)) << c.what;
        std::string report = "ERR=  " + std::to_string(c.code) + "   ERL=  " +
                             std::to_string(c.place) + " ";
        EXPECT_NE(t.screenText().find(report), std::string::npos) << c.what << "\n"
                                                                  << t.screenText();
        EXPECT_NE(LastStopNotice().find("LPT1:"), std::string::npos) << LastStopNotice();
    }
}

// Drives on which every file is there but cannot be read.
struct BrokenDrives : MemoryDrives {
    // Any code but "not found" will do here: the run must stop with the error report instead of
    // printing the Not Found page and going on. The name given to the error comes back in the stop
    // notice.
    std::unique_ptr<InputFile> openRead(std::string_view name) override {
        throw DosError(dos::DiskNotReady, std::string(name));
    }
};

TEST(ListingRun, ErrorOpeningASourceFileOtherThanNotFoundEndsInTheReport) {
    Listing t;
    BrokenDrives broken;
    FakeMachine& f = t.fake;
    // Shares the fixture's fake devices except the drives, so t.screenText() still shows what this
    // run writes.
    Machine m{f.screen, f.keyboard, f.display, f.tone, f.printer, broken, f.clock, f.sleeper,
              f.chainer};
    ListerContext ctx{m};
    KitStartUp(ctx.kit);
    ctx.options = t.ctx.options;
    // The list is filled by hand because select() writes to the fixture's own context. Entries
    // count from 1, and the name "99" ends the list.
    ctx.programs.entry[1] = {"PROG", "    1", "65529"};
    ctx.programs.entry[2] = {"99", "", ""};
    EXPECT_THROW(ListingRun(ctx), ProgramExit);
    EXPECT_NE(t.screenText().find("ERR=  71   ERL=  210"), std::string::npos) << t.screenText();
    EXPECT_EQ(LastStopNotice(),
              "The lister stopped while opening a program file: the drive is not ready (no "
              "folder is mapped to it) - A:PROG.BAS.");
    // The notice is wrapped between words.
    std::string shown;
    for (int row = 1; row <= Screen::Rows; ++row) {
        std::string text = t.fake.screen.rowText(row);
        // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        // Collects from the notice's first row downwards and joins the rows with a bar. Any other
        // text below the notice would be collected too and fail the comparison.
        if (text.rfind("The lister", 0) == 0 || (!shown.empty() && !text.empty()))
            shown += (shown.empty() ? "" : "|") + text;
    }
    EXPECT_EQ(shown, "The lister stopped while opening a program file: the drive is not ready (no|"
                     "folder is mapped to it) - A:PROG.BAS.");
}

TEST(ListingRun, ALineBeyondTheBoundStopsTheRunAfterTheLinesBeforeIt) {
    // "40 A=1" has 6 characters, so the line is MaxSourceLine + 1 long, one more than the bound.
    std::string huge = "40 A=1" + std::string(MaxSourceLine - 5, ':');
    // Behind the title scan, which ends at line 30, and within it.
    for (std::string before : {"10 A=1\r\n20 B=2\r\n30 C=3\r\n", "10 A=1\r\n"}) {
        Listing t;
        t.fake.drives.put("A:HUGE.BAS", before + huge + "\r\n25 END\r\n");
        t.select("HUGE");
        EXPECT_EQ(t.run(), 2);
        const std::string& printed = t.fake.printer.bytes;
        EXPECT_NE(printed.find("   10    A=1\r\n"), std::string::npos);
        EXPECT_EQ(printed.find("   40 "), std::string::npos);
        EXPECT_EQ(printed.find("Program Exit"), std::string::npos);
        EXPECT_NE(t.screenText().find("ERR=  23   ERL=  240"), std::string::npos);
        // The notice counts lines of the file, not program line numbers: three lines of 8 bytes
        // stand before the long one in the first source, one in the second.
        std::string line = before.size() > 10 ? "4" : "2";
        EXPECT_EQ(LastStopNotice(),
                  "The lister stopped while reading a program file: a line is longer than 16 MB "
                  "(line buffer overflow) - HUGE.BAS, line " + line + ".");
    }
}

TEST(ListingRun, CondensedSequence) {
    struct Case { std::string print, sequence; std::string start; int status; };
    // The sequence is read in groups of three characters, so "027015" sends codes 27 and 15. A
    // blank group ends it. A line end follows the shorter sequences but not the one of five codes.
    // The group 300 is no character code: 27 has already been sent when the run stops with error
    // 5.
    const Case cases[] = {
        {"ON", "027015", "\x1b\x0f\r\n* * ", 0},
        {"ON", "027015018020021", "\x1b\x0f\x12\x14\x15* * ", 0},
        {"ON", "027   015", "\x1b\r\n* * ", 0},
        {"OFF", "027015", "* * ", 0},
        {"on", " 65", "A\r\n", 0},  // any text but OFF sends it; 65 is printable
        {"ON", "027300", "\x1b", 2},
    };
    for (const Case& c : cases) {
        Listing t;
        t.ctx.options.condensedPrint = c.print;
        t.ctx.options.condensedSequence = c.sequence;
        t.putAndSelect("statements", "statements");
        EXPECT_EQ(t.run(), c.status) << c.sequence;
        EXPECT_EQ(t.fake.printer.bytes.substr(0, c.start.size()), c.start) << c.sequence;
        if (c.status == 2) {
            EXPECT_NE(t.screenText().find("ERR=  5   ERL=  200"), std::string::npos);
        }
    }
    Listing wide;
    wide.ctx.options.condensedPrint = "ON";
    wide.putAndSelect("statements", "statements");
    wide.run();
    // The search starts at 4, behind the two codes and their line end, and so measures the first
    // box line: 65 pairs, 130 bytes, for the condensed width of 132.
    EXPECT_EQ(wide.fake.printer.bytes.find("\r\n", 4) - 4, 2u * (62 + 3));
}

TEST(ListingRun, LineWidthOutsideOneTo255ListsWithoutBreaks) {
    for (int16_t w : {0, 300}) {
        Listing t;
        // Only the integer is changed and the text option stays "80", so the box width measured
        // below follows the integer.
        t.ctx.options.integer.maxLineStandard = w;
        t.putAndSelect("wrapping", "wrapping");
        EXPECT_EQ(t.run(), 0) << w;
        // Box lines of 255 columns: 124 + 3 pairs.
        EXPECT_EQ(t.fake.printer.bytes.find("\r\n"), 2u * 127) << w;
    }
}

TEST(ListingRun, CtrlCBetweenLinesStopsWithoutAFormFeed) {
    Listing t;
    t.putAndSelect("statements", "statements");
    // One key is taken for each line read: the x lets the first line through, and the Ctrl-C stops
    // the run at the second.
    t.fake.keyboard.type("x\x03");
    EXPECT_EQ(t.run(), 1);
    const std::string& bytes = t.fake.printer.bytes;
    EXPECT_EQ(bytes.find('\x0c'), std::string::npos);
    // The title block and the first line, read before the Ctrl-C.
    EXPECT_EQ(bytes, GoldenProgram("statements").substr(0, bytes.size()));
    EXPECT_NE(bytes.find("PRINT \"A:B\""), std::string::npos);
    // "PRINT 2" and its line end are 9 bytes, so this statement is the last thing printed.
    EXPECT_EQ(bytes.find("PRINT 2"), bytes.size() - 9);
}

TEST(ListingRun, SourcesWithoutLinesGetTheTitleBlockOnly) {
    std::string empty = GoldenProgram("statements");
    empty = empty.substr(0, empty.find("   10 ")) + "\x0c\r\n\x0c";
    // The byte 0x1A ends the text, so the line behind it is not listed. Its literal is split
    // because the digits 10 would otherwise be read as part of the hex escape.
    for (std::string bytes : {"", "\x1a", "\r\n", "\x1a" "10 PRINT"}) {
        Listing t;
        t.fake.drives.put("A:STATEMENTS.BAS", bytes);
        t.select("STATEMENTS");
        EXPECT_EQ(t.run(), 0);
        EXPECT_EQ(t.fake.printer.bytes, empty);
    }
}

TEST(ListingRun, RangeOfLines) {
    struct Case { std::string from, to; std::vector<std::string> printed; };
    const Case cases[] = {
        {"   20", "   30", {"   20 ", "   30 "}},
        {"   15", "   20", {"   20 "}},
        {"   40", "65529", {"   40 "}},
        {"   50", "65529", {}},
        {"    1", "    5", {}},
    };
    const std::string all[] = {"   10 ", "   20 ", "   30 ", "   40 "};
    for (const Case& c : cases) {
        Listing t;
        t.put("statements");
        t.select("STATEMENTS", c.from, c.to);
        EXPECT_EQ(t.run(), 0);
        for (const std::string& line : all) {
            bool expected = std::find(c.printed.begin(), c.printed.end(), line) != c.printed.end();
            // The line end in front ties the match to the number column, so the same digits inside
            // a statement do not count.
            EXPECT_EQ(t.fake.printer.bytes.find("\n" + line) != std::string::npos, expected)
                << c.from << "-" << c.to << " line " << line;
        }
    }
}

TEST(ListingRun, TitleScan) {
    struct Case { std::string source; std::vector<std::string> lines; };
    const Case cases[] = {
        {"10 ZTITLE$=\"AB\"\r\n25 END\r\n",
         {"* *" + std::string(35, ' ') + "AB" + std::string(34, ' ') + "* *", "Program Exit = END"}},
        // A quote in the last place leaves no title; a line 25 that neither
        // ends nor chains gives no exit line.
        {"10 ZTITLE$=\"\r\n25 PRINT\r\n", {"* *" + std::string(71, ' ') + "* *\r\n* *"}},
        {"30 ZTITLE$=\"LATE\"\r\n", {}},
        {"\r\n5 ZTITLE$=\"X\" \r\n\r\n20 ZTITLE$=\"Y\"\r\n", {"X\"", "Y"}},
    };
    for (const Case& c : cases) {
        Listing t;
        t.fake.drives.put("A:T.BAS", c.source);
        t.select("T");
        EXPECT_EQ(t.run(), 0);
        std::string title = t.fake.printer.bytes.substr(0, t.fake.printer.bytes.find("10:20:30"));
        for (const std::string& line : c.lines)
            EXPECT_NE(t.fake.printer.bytes.find(line), std::string::npos) << c.source << line << "\n" << t.fake.printer.bytes;
        if (c.lines.empty()) {
            EXPECT_EQ(title.find("LATE"), std::string::npos);
        }
        EXPECT_EQ(t.fake.printer.bytes.find("Program Exit") != std::string::npos,
                  c.source.find("END") != std::string::npos);
    }
}

// The progress message is written only when a frame is due: every frame
// shows the line being listed (or read, before the range), and the run
// ends with the screen and printout of a run that wrote it for every line.
TEST(ListingRun, ProgressMessageOfTheLineBeingListedWhenAFrameIsDrawn) {
    // Over three pages, each line's page shown with it.
    std::string source;
    for (int n = 10; n <= 1400; n += 10)
        source += std::to_string(n) + " PRINT " + std::to_string(n) + "\r\n";
    struct Run { std::string screen, bytes; };
    // Lists the source with a frame due at every `dueEvery`th question, or never for 0, and
    // returns the final screen and printout. With `stop`, 25 keys are typed before a Ctrl-C.
    auto list = [&](int dueEvery, bool stop) {
        std::vector<std::string> printingRows;
        Listing t;
        if (stop)
            t.fake.keyboard.type(std::string(25, 'x') + "\x03");
        t.fake.drives.put("A:P.BAS", source);
        t.select("P", "  100", "65529");
        int calls = 0, frames = 0;
        if (dueEvery > 0)
            t.fake.display.due = [&] { return ++calls % dueEvery == 0; };
        else
            t.fake.display.due = [] { return false; };
        // Runs at each frame drawn and compares the message with the printout at that moment.
        // Frames without "Line No." in row 11 are passed over.
        t.fake.display.onPresent = [&] {
            std::string row = t.fake.screen.rowText(11);
            size_t at = row.find("Line No.");
            if (at == std::string::npos)
                return;
            ++frames;
            std::string field = row.substr(at + 9, 5);
            int n = std::stoi(field);
            bool reading = row.find("Reading") != std::string::npos;
            EXPECT_EQ(reading, n < 100) << row;
            if (!reading)
                printingRows.push_back(row);
            const std::string& printed = t.fake.printer.bytes;
            // Shown before its line is printed, after the one before it.
            EXPECT_EQ(printed.find("\n" + field + " "), std::string::npos) << row;
            if (n > 100) {
                std::string before = std::to_string(n - 10);
                EXPECT_NE(printed.find("\n" + std::string(5 - before.size(), ' ') + before + " "),
                          std::string::npos)
                    << row;
            }
        };
        ListingFixture& f = t;
        EXPECT_EQ(f.run(), stop ? 1 : 0);
        if (dueEvery > 0) {
            // 25 lines are read even in the stopped run, and half the frames due for them is the
            // lower bound: more than 12 for every question, more than 4 for every third, more than
            // 1 for every seventh.
            EXPECT_GT(frames, 25 / dueEvery / 2);
        }
        const std::string& printed = t.fake.printer.bytes;
        std::set<int> pages;
        for (const std::string& row : printingRows) {
            size_t at = row.find("Page No.");
            EXPECT_NE(at, std::string::npos) << row;
            if (at == std::string::npos)
                continue;
            int page = std::stoi(row.substr(at + 8));
            size_t line = printed.find("\n" + row.substr(row.find("Line No.") + 9, 5) + " ");
            if (line == std::string::npos)
                continue;  // stopped before it was printed
            // The page shown must be one more than the form feeds printed before the line, so a
            // line behind two of them is on page 3.
            EXPECT_EQ(page, 1 + std::count(printed.begin(), printed.begin() + line, '\x0c')) << row;
            pages.insert(page);
        }
        if (dueEvery == 1 && !stop) {
            EXPECT_EQ(pages.size(), 3u);
        }
        return Run{t.screenText(), t.fake.printer.bytes};
    };
    for (bool stop : {false, true}) {
        Run always = list(1, stop);
        if (stop) {
            EXPECT_NE(always.screen.find("Line No.   250"), std::string::npos) << always.screen;
        }
        for (int every : {3, 7, 0}) {
            Run r = list(every, stop);
            EXPECT_EQ(r.screen, always.screen) << "a frame due every " << every;
            EXPECT_EQ(r.bytes, always.bytes);
        }
    }
}

// A printer that does not answer at a page break: while the run waits for
// it, the screen shows the line listed last, though no frame was due.
TEST(ListingRun, ProgressMessageWhileThePrinterDoesNotAnswer) {
    std::string source;
    for (int n = 1; n <= 80; ++n)
        source += std::to_string(n) + " PRINT " + std::to_string(n) + "\r\n";
    // A first run without failures finds the offset of the page break and the number of the line
    // printed last before it. 80 lines are enough to reach a second page.
    Listing t;
    t.fake.drives.put("A:P.BAS", source);
    t.select("P");
    t.fake.display.due = [] { return false; };
    ListingFixture& plain = t;
    ASSERT_EQ(plain.run(), 0);
    const std::string listing = t.fake.printer.bytes;
    size_t formFeed = listing.find('\x0c');
    ASSERT_NE(formFeed, std::string::npos);
    // Numbers up to 80 are printed with at least three blanks in front, so this finds the start of
    // the last numbered line before the form feed. The 2 skips the line end.
    size_t lastLine = listing.rfind("\r\n   ", formFeed);
    std::string field = listing.substr(lastLine + 2, 5);

    Listing w;
    w.fake.drives.put("A:P.BAS", source);
    w.select("P");
    w.fake.display.due = [] { return false; };
    std::vector<std::string> shown;
    w.fake.printer.onRefusal = [&] { shown.push_back(w.fake.screen.rowText(11)); };
    w.fake.printer.failAt(formFeed, dos::DeviceTimeout, 3);
    ListingFixture& waiting = w;
    ASSERT_EQ(waiting.run(), 0);
    ASSERT_EQ(shown.size(), 3u);
    // The first refusal is left out, because the message is brought up to date only once the
    // printer has refused. The later ones must show it.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i].find("Line No. " + field), std::string::npos) << shown[i];
    EXPECT_EQ(w.fake.printer.bytes, listing);
}

TEST(ListingRun, NoLimitOnTheNumberOfLines) {
    // 33000 is more than a signed 16-bit number can hold (32767), both as a count and as a line
    // number. These lines end in a line feed alone.
    std::string source;
    for (int i = 1; i <= 33000; ++i)
        source += std::to_string(i) + " A=1\n";
    Listing t;
    t.fake.drives.put("A:BIG.BAS", source);
    t.select("BIG");
    EXPECT_EQ(t.run(), 0);
    EXPECT_NE(t.fake.printer.bytes.find("33000    A=1\r\n"), std::string::npos);
}

// The extension option, .BAS here, is added only to a name without a period. With it added,
// PROG.TXT would not be found.
TEST(ListingRun, ProgramNameWithAPeriodIsOpenedAsItIs) {
    Listing t;
    t.fake.drives.put("A:PROG.TXT", "10 END\r\n");
    t.select("PROG.TXT");
    EXPECT_EQ(t.run(), 0);
    EXPECT_NE(t.fake.printer.bytes.find("Program: PROG.TXT "), std::string::npos);
}

}  // namespace
