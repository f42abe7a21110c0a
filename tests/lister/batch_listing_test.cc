/*
 * Runs the batch listing in-process through RunBatchListing and checks its exit status, its stderr
 * text and the bytes it leaves in a printer file. Each test builds a Batch, which sets up a
 * scratch folder holding an options file and points the printer at out.prn there; run() then does
 * the listing and printed() reads the result back. One test compares that output with a dialogue
 * run over the same programs, with times and dates masked first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "lister/lister.hh"
#include "listing_fixture.hh"

namespace {

namespace fs = std::filesystem;

const char Options[] = ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a";

// A scratch folder with a printer file, and the batch listing run in it.
struct Batch {
    Batch() {
        // The process id keeps parallel test processes apart, and the counter separates two Batch
        // objects alive in one test.
        dir = fs::temp_directory_path() /
              ("qrv-batch-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::create_directories(dir);
        config.printerTarget = (dir / "out.prn").string();
        write("QRVOPT", Options);
    }
    ~Batch() { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the CR LF pairs and the closing 0x1a as given. The temporary stream
        // closes at the end of this statement, so the bytes are written out before the path is
        // returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    // Taken by value, so putting --list in front leaves the caller's vector unchanged.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "--list");
        return RunBatchListing(config, args);
    }
    std::string printed() const { return ReadWholeFile((dir / "out.prn").string()); }

    static inline int count = 0;
    fs::path dir;
    HostConfig config;
};

std::string Golden(const std::string& name) { return GoldenDir() + name; }

// The time of day and the date, which the host clock gives.
std::string WithoutClock(const std::string& bytes) {
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|[0-9][0-9]/[0-9][0-9]/[0-9][0-9]");
    return std::regex_replace(bytes, clock, "<clock>");
}

TEST(BatchListing, PrintsWhatTheDialogueRunPrints) {
    Batch b;
    std::string options = (b.dir / "QRVOPT").string();
    EXPECT_EQ(b.run({"--options", options, Golden("statements.bas"), Golden("pages.bas:300-420"),
                     Golden("loops.bas:-30")}),
              0);

    ListingFixture dialogue;
    for (const char* name : {"statements.bas", "pages.bas", "loops.bas"})
        dialogue.fake.drives.put(std::string("A:") + name, ReadWholeFile(Golden(name)));
    dialogue.select("statements.bas");
    dialogue.select("pages.bas", "  300", "  420");
    dialogue.select("loops.bas", "    1", "   30");
    EXPECT_EQ(dialogue.run(), 0);
    EXPECT_EQ(WithoutClock(b.printed()), WithoutClock(dialogue.fake.printer.bytes));
}

TEST(BatchListing, LineRangeIsTakenByValue) {
    Batch plain, zeros;
    EXPECT_EQ(plain.run({"--options", (plain.dir / "QRVOPT").string(), Golden("pages.bas:300-420")}),
              0);
    EXPECT_EQ(zeros.run({"--options", (zeros.dir / "QRVOPT").string(),
                         Golden("pages.bas:0300-00420")}),
              0);
    EXPECT_NE(plain.printed().find("  300 "), std::string::npos);
    EXPECT_EQ(WithoutClock(zeros.printed()), WithoutClock(plain.printed()));
}

TEST(BatchListing, MissingProgramIsReportedAndGivesStatus1) {
    Batch b;
    b.config.driveFolders[2] = b.dir.string();  // QRVOPT found on C:
    EXPECT_EQ(b.run({Golden("remarks.bas"), (b.dir / "gone.bas").string()}), 1);
    EXPECT_NE(b.printed().find("Program = gone.bas Not Found\r\n"), std::string::npos);
    // The sum is 268, an exact byte offset from the start of the output, so one byte more or less
    // ahead of the heading fails the test.
    EXPECT_EQ(b.printed().find("Program: remarks.bas "), 2u * 80 + 79 + 29);
}

TEST(BatchListing, JumpsToMissingLinesAreToldOnStderrAndStatusStays0) {
    Batch b;
    b.config.crossReference = true;
    std::string prog = b.write("PROG.BAS", "10 GOTO 30\r\n20 GOSUB 1250:GOTO 10\r\n"
                                           "120 IF X THEN 1250 ELSE 20\r\n");
    testing::internal::CaptureStderr();
    int status = b.run({"--options", (b.dir / "QRVOPT").string(), prog});
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(told,
              "qrvlist: PROG.BAS: line 10 jumps to 30, which is not in the program\n"
              "qrvlist: PROG.BAS: line 20 jumps to 1250, which is not in the program\n"
              "qrvlist: PROG.BAS: line 120 jumps to 1250, which is not in the program\n");
    EXPECT_NE(b.printed().find("\r\n 1250?    20   120\r\n"), std::string::npos);
}

TEST(BatchListing, UsageAndOptionsErrorsGiveStatus2) {
    struct Case { std::vector<std::string> args; int status; };
    Batch b;
    std::string options = (b.dir / "QRVOPT").string();
    std::string shortOptions = b.write("SHORT", ".BAS,1,65529\r\n");
    const Case cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"--bogus", Golden("remarks.bas")}, 2},
        {{Golden("remarks.bas:30-10")}, 2},
        {{Golden("remarks.bas:123456-")}, 2},
        {{"--options"}, 2},
        {{"--options", shortOptions, Golden("remarks.bas")}, 2},
        {{"--options", (b.dir / "none").string(), Golden("remarks.bas")}, 2},
        // No --options, and no QRVOPT on any drive.
        {{Golden("remarks.bas")}, 2},
        {{"--options=" + options, Golden("remarks.bas:20-")}, 0},
    };
    // The cases share one Batch and check only the status. The second has no arguments, hence the
    // test for empty before args[0] is read.
    for (const Case& c : cases)
        EXPECT_EQ(b.run(c.args), c.status) << (c.args.empty() ? "" : c.args[0]);
}

}  // namespace
