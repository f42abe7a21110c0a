#include "printout/pdf_printer.hh"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hh"
#include "platform/dos_error.hh"
#include "printout/text_printer.hh"
#include "printout_fixture.hh"
#include "signal_ready.hh"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

bool HavePoppler() { return Shell("command -v pdftotext && command -v pdfinfo").status == 0; }

std::string Quote(const fs::path& p) { return ShellWord(p); }

std::string PdfInfo(const fs::path& pdf, const std::string& field) {
    std::istringstream in(Shell("pdfinfo " + Quote(pdf)).output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) {
            size_t start = line.find_first_not_of(' ', field.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "";
}

// The text of one page, columns kept: 10 cpi on the letter sheet, whose
// form is scaled to leave a quarter inch above and below. The page margin
// is taken off, as are trailing blanks and blank lines.
std::vector<std::string> PageLines(const fs::path& pdf, int page) {
    std::string text = Shell("pdftotext -layout -fixed " + std::to_string(7.2 * 756 / 792) +
                             " -f " + std::to_string(page) + " -l " + std::to_string(page) +
                             " " + Quote(pdf) + " -")
                           .output;
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(line.find_last_not_of(" \f") + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    size_t margin = std::string::npos;
    for (const std::string& l : lines)
        if (!l.empty())
            margin = std::min(margin, l.find_first_not_of(' '));
    for (std::string& l : lines)
        l = l.empty() ? l : l.substr(margin);
    return lines;
}

class PdfPrinterTest : public PrintoutTest {
protected:
    void Print(const fs::path& pdf, const std::string& bytes, PdfOptions options = {}) {
        auto printer = OpenPdfPrinter(pdf.string(), options);
        for (char c : bytes)
            ASSERT_EQ(printer->send(uint8_t(c)), 0);
        printer->close();
    }
};

std::string Digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('0' + i % 10);
    return s;
}

// Two pages: plain, bold, underlined, a CP437 box and blocks, and a
// condensed part of 132 columns, as the lister sends them.
const std::string Sample =
    "Quorvel Lister   Page 1\r\n"
    "\r\n"
    "\x1b" "EBold heading\x1b" "F and \x1b-1underlined\x1b-0 words\r\n"
    "\xc9\xcd\xcd\xcd\xcd\xbb\r\n"
    "\xba\xb0\xb1\xb2\xdb\xba\r\n"
    "\xc8\xcd\xcd\xcd\xcd\xbc\r\n"s +
    Digits(80) + "\r\n" +
    "\x1b\x0f" + Digits(132) + "\r\n" +
    "10 FOR I=1 TO 10" + std::string(105, ' ') + "' loop\r\n" +
    "\x12" "back to 10 cpi\r\n"
    "\f\r\n"
    "Quorvel Lister   Page 2\r\n"
    "\f";

TEST_F(PdfPrinterTest, SampleStreamGivesTwoPagesOfRealText) {
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    fs::path pdf = dir / "sample.pdf";
    Print(pdf, Sample);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
    EXPECT_EQ(PdfInfo(pdf, "Page size"), "612 x 792 pts (letter)");

    std::vector<std::string> page1 = PageLines(pdf, 1);
    std::vector<std::string> expected = {
        "Quorvel Lister   Page 1",
        "",
        "Bold heading and underlined words",
        "╔════╗",
        "║░▒▓█║",
        "╚════╝",
        Digits(80),
    };
    ASSERT_GE(page1.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(page1.begin(), page1.begin() + expected.size()), expected);
    // The condensed lines come back whole, each on one line.
    EXPECT_EQ(page1[7], Digits(132));
    EXPECT_EQ(page1[8].substr(0, 16), "10 FOR I=1 TO 10");
    EXPECT_EQ(page1[8].substr(page1[8].size() - 6), "' loop");
    EXPECT_EQ(page1[9], "back to 10 cpi");
    std::vector<std::string> page2 = PageLines(pdf, 2);
    EXPECT_EQ(page2, std::vector<std::string>{"Quorvel Lister   Page 2"});

    EXPECT_NE(Shell("pdffonts " + Quote(pdf)).output.find("DejaVuSansMono-Bold"),
              std::string::npos);
}

TEST_F(PdfPrinterTest, CondensedLineStaysInsideTheSheet) {
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    fs::path pdf = dir / "wide.pdf";
    Print(pdf, "\x0f" + std::string(132, 'W') + "\r\n");
    std::string boxes = Shell("pdftotext -bbox " + Quote(pdf) + " -").output;
    size_t at = boxes.find("xMax=\"");
    ASSERT_NE(at, std::string::npos) << boxes;
    double xMax = std::atof(boxes.c_str() + at + 6);
    EXPECT_LT(xMax, 612 - 18);
    EXPECT_GT(xMax, 612 / 2.0);
}

TEST_F(PdfPrinterTest, A4KeepsTheFormOnTheSheet) {
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    fs::path pdf = dir / "a4.pdf";
    PdfOptions a4;
    a4.paper = "A4";
    std::string lines;
    for (int i = 1; i <= 66; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    Print(pdf, lines, a4);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
    EXPECT_NE(PdfInfo(pdf, "Page size").find("(A4)"), std::string::npos);
    std::string text = Shell("pdftotext -layout " + Quote(pdf) + " -").output;
    EXPECT_NE(text.find("line 1\n"), std::string::npos);
    EXPECT_NE(text.find("line 66\n"), std::string::npos);
}

TEST_F(PdfPrinterTest, ExistingFileIsKeptAndPagesGoToTheNextFreeName) {
    fs::path pdf = dir / "listing.pdf";
    std::ofstream(pdf) << "earlier";
    std::vector<std::string> notices;
    PdfOptions options;
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    Print(pdf, "first\f", options);
    Print(pdf, "second\f", options);
    std::ifstream in(pdf);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    EXPECT_TRUE(fs::exists(dir / "listing-2.pdf"));
    EXPECT_TRUE(fs::exists(dir / "listing-3.pdf"));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[1].find("listing-3.pdf"), std::string::npos) << notices[1];

    // A printout of no page leaves no file; replacing is asked for.
    Print(dir / "empty.pdf", "\r\n\x1b@");
    EXPECT_FALSE(fs::exists(dir / "empty.pdf"));
    options.replace = true;
    Print(pdf, "replaced\f", options);
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_GT(fs::file_size(pdf), 100u);
    // Nothing is left behind but the PDFs.
    int files = 0;
    for (auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 3);
}

TEST_F(PdfPrinterTest, TargetThatCannotBeCreatedIsRefusedAtOpening) {
    auto refused = [&](const fs::path& target, const std::string& paper = "letter") {
        try {
            OpenPdfPrinter(target.string(), paper);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(refused(dir / "missing" / "out.pdf").find("missing/out.pdf"), std::string::npos);
    fs::create_directory(dir / "folder.pdf");
    EXPECT_NE(refused(dir / "folder.pdf"), "");
    EXPECT_NE(refused(dir / "out.pdf", "legal").find("legal"), std::string::npos);
    if (geteuid() != 0) {
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(refused(dir / "locked" / "out.pdf"), "");
    }
}

// A disk that fills up while the pages are written: out of paper at once
// and for good, and no broken file is left.
TEST_F(PdfPrinterTest, FullDiskIsOutOfPaper) {
    fs::path pdf = dir / "full.pdf";
    auto open = [](const std::string& path) { return OpenPdfPrinter(path, "letter"); };
    EXPECT_EXIT(std::exit(PrintOntoFullDisk(open, pdf)),
                ::testing::ExitedWithCode(dos::OutOfPaper), "");
}

class QrvprintTest : public PdfPrinterTest {
protected:
    Outcome qrvprint(const std::string& args) {
        return Shell("cd " + Quote(dir) + " && " + ShellWord(QRV_BIN_DIR "/qrvprint") + " " + args);
    }
};

TEST_F(QrvprintTest, ConvertsACapture) {
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils not installed";
    std::ofstream(dir / "LPT1.PRN", std::ios::binary) << Sample;
    Outcome run = qrvprint("-o out.pdf");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(PdfInfo(dir / "out.pdf", "Pages"), "2");
    EXPECT_EQ(PageLines(dir / "out.pdf", 2), std::vector<std::string>{"Quorvel Lister   Page 2"});

    // The default output is the input's name with .pdf; an output named on
    // purpose is replaced.
    EXPECT_EQ(qrvprint("LPT1.PRN --paper=a4").status, 0);
    EXPECT_NE(PdfInfo(dir / "LPT1.pdf", "Page size").find("(A4)"), std::string::npos);
    EXPECT_EQ(qrvprint("LPT1.PRN --paper letter").status, 0);
    EXPECT_NE(PdfInfo(dir / "LPT1.pdf", "Page size").find("letter"), std::string::npos);
    EXPECT_EQ(qrvprint("- -o stdin.pdf < LPT1.PRN").status, 0);
    EXPECT_EQ(PdfInfo(dir / "stdin.pdf", "Pages"), "2");
}

TEST_F(QrvprintTest, ErrorsAreToldAndGiveTheirStatus) {
    std::ofstream(dir / "in.prn") << "text\f";
    std::ofstream(dir / "empty.prn");
    std::ofstream(dir / "reset.prn") << "\x1b@\x1b";
    std::ofstream(dir / "old.txt") << "old";
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--help", 0, "usage: qrvprint"},
        {"-h", 0, "--version"},
        {"--version", 0, "qrvprint " QRV_VERSION "\n"},
        {"-o out.pdf", 1, "cannot read LPT1.PRN: No such file or directory"},
        {"nothere.prn", 1, "cannot read nothere.prn"},
        {".", 1, "cannot read .: it is a folder"},
        {"in.prn -o nofolder/out.pdf", 1, "cannot write the printer output nofolder/out.pdf"},
        {"in.prn --paper legal", 2, "unknown paper size \"legal\""},
        {"in.prn --color", 2, "qrvprint: --color: unknown option"},
        {"in.prn -o", 2, "-o needs a value"},
        {"in.prn other.prn", 2, "only one input file"},
        {"-", 2, "needs -o"},
        {"in.prn -o ./in.prn", 2, "qrvprint: ./in.prn: the output would replace the input"},
        // An empty name is no name: not the default one instead.
        {"in.prn -o ''", 2, "qrvprint: -o '': no file name"},
        {"in.prn --output=", 2, "qrvprint: --output '': no file name"},
        {"'' -o out.pdf", 2, "qrvprint: '': no file name"},
        // No page, no file: an old one must not pass for the result.
        {"empty.prn", 1, "qrvprint: empty.prn has nothing to print: empty.pdf is not written"},
        {"reset.prn -o old.txt", 1, "reset.prn has nothing to print: old.txt is not written"},
        {"- -o - < empty.prn", 1, "- has nothing to print: standard output is not written"},
    };
    for (const Case& c : cases) {
        Outcome run = qrvprint(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
    }
    EXPECT_FALSE(fs::exists(dir / "in.pdf"));
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(dir / "empty.pdf"));
    EXPECT_EQ(fs::file_size(dir / "old.txt"), 3u);
    // Nor a blank page on standard output (or a device, or a FIFO's reader).
    for (const char* out : {"-o -", "-o /dev/stdout"}) {
        Outcome none = qrvprint("- "s + out + " < empty.prn >none.pdf 2>none.err; exit $?");
        EXPECT_EQ(none.status, 1) << out;
        EXPECT_EQ(fs::file_size(dir / "none.pdf"), 0u) << out;
    }

    // The input as standard input is kept as well: not replaced, and not
    // given its own pages behind it.
    for (const char* args : {"- -o in.prn < in.prn", "- -o - < in.prn >> in.prn"}) {
        Outcome run = qrvprint(args + " 2>err.txt; echo status=$?; cat err.txt"s);
        EXPECT_NE(run.output.find("status=2"), std::string::npos) << args << ": " << run.output;
        EXPECT_NE(run.output.find("the output would replace the input"), std::string::npos)
            << args << ": " << run.output;
        EXPECT_EQ(fs::file_size(dir / "in.prn"), 5u) << args;
    }

    // After -- a name that begins with - is a file's.
    std::ofstream(dir / "-in.prn") << "text\f";
    Outcome dashed = qrvprint("-o out.txt -- -in.prn");
    EXPECT_EQ(dashed.status, 0) << dashed.output;
    EXPECT_TRUE(fs::exists(dir / "out.txt"));

    // A folder that cannot be: the input file stands where it would be.
    Outcome full = qrvprint("in.prn -o in.prn/out.pdf");
    EXPECT_EQ(full.status, 1) << full.output;
}

TEST_F(QrvprintTest, AStopLeavesNothingInPlace) {
    // The input is a pipe that has given a page and then waits.
    std::ofstream(dir / "out.pdf") << "the old file";
    Outcome run = Shell("cd " + Quote(dir) + " && mkfifo in.fifo && (" +
                        ShellWord(QRV_BIN_DIR "/qrvprint") +
                        " in.fifo -o out.pdf & p=$!; exec 3>in.fifo; printf 'page\\f' >&3; " +
                        ShellWaitUntilCatching("p", SIGTERM) +
                        "sleep 0.5; kill -TERM $p; wait $p; echo status=$?)");
    EXPECT_NE(run.output.find("status=143"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("qrvprint: stopped"), std::string::npos) << run.output;
    std::ifstream old(dir / "out.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the old file");
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // An input FIFO that nobody writes, or an output FIFO that nobody reads,
    // holds up the opening: a stop there is a stop too, for qrvprint and
    // for the lister's page targets.
    std::ofstream(dir / "in.prn") << "page\f";
    std::string data = ShellWord(QRV_BIN_DIR "/data") + "/";
    Outcome streamed = Shell("cd " + Quote(dir) + " && (timeout 20 " +
                             ShellWord(QRV_BIN_DIR "/qrvprint") +
                             " in.fifo -o - > streamed.pdf & p=$!; exec 3>in.fifo; "
                             "printf 'page\\f' >&3; " + ShellWaitUntilCatching("p", SIGTERM) +
                             "sleep 0.5; kill -TERM $p; wait $p; echo status=$?)");
    EXPECT_NE(streamed.output.find("status=143"), std::string::npos) << streamed.output;
    EXPECT_NE(streamed.output.find("qrvprint: stopped: the PDF on standard output is cut short"),
              std::string::npos) << streamed.output;
    Outcome waiting = Shell("cd " + Quote(dir) + " && (timeout 20 " +
                            ShellWord(QRV_BIN_DIR "/qrvprint") +
                            " in.fifo -o out.pdf & p=$!; " + ShellWaitUntilCatching("p", SIGINT) +
                            "sleep 0.5; kill -INT $p; "
                            "wait $p; echo status=$?)");
    EXPECT_NE(waiting.output.find("status=130"), std::string::npos) << waiting.output;
    EXPECT_NE(waiting.output.find("qrvprint: stopped"), std::string::npos) << waiting.output;

    // A reader that takes nothing holds the writing of the pages up.
    std::string pages;
    for (int n = 0; n < 20000; ++n)
        pages += "A line of the page " + std::to_string(n) + "\r\n";
    std::ofstream(dir / "big.prn") << pages;
    ASSERT_EQ(mkfifo((dir / "stuck.pdf").c_str(), 0644), 0);
    std::string program;
    for (int n = 1; n <= 20000; ++n)
        program += std::to_string(n) + " PRINT " + std::to_string(n) + "\r\n";
    std::ofstream(dir / "BIG.BAS") << program;
    for (std::string command :
         {ShellWord(QRV_BIN_DIR "/qrvprint") + " big.prn -o stuck.pdf"s,
          ShellWord(QRV_BIN_DIR "/qrvlist") + " --list --options " + data +
              "QRVOPT --printer stuck.pdf BIG.BAS"}) {
        Outcome stuck = Shell("cd " + Quote(dir) + " && (sleep 5 < stuck.pdf & r=$!; timeout 20 " +
                              command + " & p=$!; " + ShellWaitUntilCatching("p", SIGTERM) +
                              "sleep 0.5; kill -TERM $p; wait $p; "
                              "echo status=$?; kill $r)");
        EXPECT_NE(stuck.output.find("status=143"), std::string::npos) << stuck.output;
        EXPECT_NE(stuck.output.find(": stopped"), std::string::npos) << stuck.output;
        // The write the stop broke off is no printer fault.
        EXPECT_EQ(stuck.output.find("printer"), std::string::npos) << stuck.output;
    }
    for (const char* out : {"out.fifo.pdf", "out.fifo.txt"}) {
        ASSERT_EQ(mkfifo((dir / out).c_str(), 0644), 0);
        for (std::string command :
             {ShellWord(QRV_BIN_DIR "/qrvprint") + " in.prn -o "s + out,
              ShellWord(QRV_BIN_DIR "/qrvlist") + " --list --options " + data +
                  "QRVOPT --printer " + out + " " + data + "LOAN.BAS"}) {
            Outcome stop = Shell("cd " + Quote(dir) + " && (timeout 20 " + command +
                                 " & p=$!; " + ShellWaitUntilCatching("p", SIGINT) +
                                 "sleep 0.5; kill -INT $p; wait $p; echo status=$?)");
            EXPECT_NE(stop.output.find("status=130"), std::string::npos) << command << stop.output;
            EXPECT_NE(stop.output.find(": stopped"), std::string::npos) << command << stop.output;
        }
    }
}

// Whether `file` holds a whole PDF.
bool IsPdf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
}

// Names of the hidden files in `folder`, which a finished run leaves none of.
std::string HiddenFiles(const fs::path& folder) {
    std::string names;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.')
            names += e.path().filename().string() + " ";
    return names;
}

// The file written in a replaced one's place is a new file: it keeps the
// old one's owner and group (root writing over a user's pages), as a saved
// drive file does, and its mode.
TEST_F(QrvprintTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    std::ofstream(dir / "in.prn") << "text\f";
    for (const char* out : {"user.pdf", "user.txt", "user.html"}) {
        std::ofstream(dir / out) << "old";
        ASSERT_EQ(chown((dir / out).c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod((dir / out).c_str(), 0640), 0);
        Outcome run = qrvprint("in.prn -o "s + out);
        EXPECT_EQ(run.status, 0) << out << ": " << run.output;
        struct stat st {};
        ASSERT_EQ(stat((dir / out).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << out;
        EXPECT_EQ(st.st_gid, 65534u) << out;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << out;
        EXPECT_GT(st.st_size, 3) << out;
    }
}

TEST_F(QrvprintTest, ALinksTargetIsReplacedAndTheLinkStays) {
    std::ofstream(dir / "in.prn") << "text\f";
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "old.pdf") << "old";
    fs::create_symlink("real/old.pdf", dir / "link.pdf");
    fs::create_symlink("link.pdf", dir / "chain.pdf");
    fs::create_symlink(dir / "real" / "new.pdf", dir / "dangling.pdf");
    struct Case { const char* name; const char* target; } cases[] = {
        {"link.pdf", "real/old.pdf"}, {"chain.pdf", "real/old.pdf"},
        {"dangling.pdf", "real/new.pdf"}};
    for (const Case& c : cases) {
        fs::remove(dir / "real" / "old.pdf");
        std::ofstream(dir / "real" / "old.pdf") << "old";
        fs::permissions(dir / "real" / "old.pdf", fs::perms::owner_read | fs::perms::owner_write);
        Outcome run = qrvprint("in.prn -o "s + c.name);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_TRUE(fs::is_symlink(dir / c.name)) << c.name;
        EXPECT_TRUE(IsPdf(dir / c.target)) << c.name;
        // A file replaced keeps who may read it.
        if (c.target == "real/old.pdf"s) {
            EXPECT_EQ(fs::status(dir / c.target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write)
                << c.name;
        }
    }
    EXPECT_EQ(HiddenFiles(dir) + HiddenFiles(dir / "real"), "");

    // Input that fails to be read replaces nothing, link or target.
    fs::remove(dir / "real" / "old.pdf");
    std::ofstream(dir / "real" / "old.pdf") << "old";
    EXPECT_EQ(qrvprint("- -o link.pdf < real").status, 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(fs::file_size(dir / "real" / "old.pdf"), 3u);
    EXPECT_EQ(HiddenFiles(dir) + HiddenFiles(dir / "real"), "");
}

// A FIFO page target is a printer that answers only with a reader: one that
// comes within the wait gets the pages; with none the opening fails after
// the wait, saying so, rather than holding the program for ever.
TEST_F(PdfPrinterTest, AFifoIsWaitedForAReaderForAWhile) {
    using Open = std::unique_ptr<Printer> (*)(const std::string&, const PdfOptions&);
    for (Open open : {static_cast<Open>(OpenPdfPrinter), static_cast<Open>(OpenTextPrinter)}) {
        fs::path fifo = dir / "fifo.txt";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        PdfOptions options;
        options.readerWaitMs = 400;
        auto start = std::chrono::steady_clock::now();
        try {
            open(fifo.string(), options);
            ADD_FAILURE() << "opened without a reader";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fifo.string() + ": nothing is reading from it"),
                      std::string::npos)
                << e.what();
        }
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, 0.35);
        EXPECT_LT(waited, 1.5);

        // A reader that comes late.
        pid_t reader = fork();
        if (reader == 0) {
            usleep(150'000);
            execl("/bin/sh", "sh", "-c", ("cat " + Quote(fifo) + " > " + Quote(dir / "read")).c_str(),
                  nullptr);
            _exit(127);
        }
        {
            auto printer = open(fifo.string(), options);
            for (char c : std::string("text\f"))
                ASSERT_EQ(printer->send(uint8_t(c)), 0);
            printer->close();
        }
        int status = 0;
        waitpid(reader, &status, 0);
        EXPECT_GT(fs::file_size(dir / "read"), 4u);
        fs::remove(fifo);
    }
}

TEST_F(QrvprintTest, AFifoOrStandardOutputIsWrittenToNeverReplaced) {
    std::ofstream(dir / "in.prn") << "text\f";
    ASSERT_EQ(mkfifo((dir / "fifo.pdf").c_str(), 0644), 0);
    // The reader in the test's folder too: only the first command runs there.
    Outcome fifo = qrvprint("in.prn -o fifo.pdf & timeout 20 cat " + Quote(dir / "fifo.pdf") +
                            " > " + Quote(dir / "from-fifo.pdf") + "; wait $!");
    EXPECT_EQ(fifo.status, 0) << fifo.output;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.pdf"));
    EXPECT_TRUE(IsPdf(dir / "from-fifo.pdf"));

    // A device node of the test's own (the null device, where it may be made).
    if (mknod((dir / "null.pdf").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        Outcome device = qrvprint("in.prn -o null.pdf");
        EXPECT_EQ(device.status, 0) << device.output;
        EXPECT_TRUE(fs::is_character_file(dir / "null.pdf"));
    }

    // Standard output as -, as a descriptor of the process, and through a
    // link to one (as /dev/stdout is), into a pipe and into a file.
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    for (const char* out : {"-", "/dev/fd/1", "stdout"}) {
        fs::remove(dir / "piped.pdf");
        fs::remove(dir / "redirected.pdf");
        Outcome piped = qrvprint("in.prn -o "s + out + " | cat > piped.pdf");
        Outcome redirected = qrvprint("in.prn -o "s + out + " > redirected.pdf");
        EXPECT_EQ(piped.output + redirected.output, "") << out;
        EXPECT_TRUE(IsPdf(dir / "piped.pdf")) << out;
        EXPECT_TRUE(IsPdf(dir / "redirected.pdf")) << out;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_EQ(HiddenFiles(dir), "");

    // Standard output shared with the commands around: written where they
    // write, not over what they write after it.
    Outcome shared = Shell("cd " + Quote(dir) + " && { echo head; " +
                           ShellWord(QRV_BIN_DIR "/qrvprint") +
                           " in.prn -o -; echo tail; } > shared.pdf");
    EXPECT_EQ(shared.status, 0) << shared.output;
    std::ifstream sharedFile(dir / "shared.pdf", std::ios::binary);
    std::string both(std::istreambuf_iterator<char>(sharedFile), {});
    EXPECT_EQ(both.rfind("head\n%PDF-", 0), 0u) << both.substr(0, 20);
    EXPECT_EQ(both.substr(both.size() - 5), "tail\n");

    // Standard output a socket, which cannot be opened again by its name.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::string in = (dir / "in.prn").string();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 1);
        close(ends[0]);
        execl(QRV_BIN_DIR "/qrvprint", "qrvprint", in.c_str(), "-o", "-", nullptr);
        _exit(127);
    }
    close(ends[1]);
    std::string pdf;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        pdf.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

// A printer file that a program is printing to (and holds locked) is read
// once that program is done: its listing whole, not its first part.
TEST_F(QrvprintTest, APrinterFileIsReadWhenThePrintingIsDone) {
    if (std::system("command -v flock >/dev/null") != 0)
        GTEST_SKIP() << "flock (util-linux) not installed";
    Outcome run = Shell("cd " + Quote(dir) +
                        " && { ( flock -x 9; printf 'page one\\f' >&9; sleep 1;"
                        " printf 'page two\\f' >&9 ) 9>>in.prn & sleep 0.3; " +
                        ShellWord(QRV_BIN_DIR "/qrvprint") +
                        " in.prn -o out.txt; echo status=$?; cat out.txt; wait; }");
    EXPECT_NE(run.output.find("qrvprint: waiting for in.prn, which another program is printing to"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status=0\npage one\n\fpage two\n"), std::string::npos)
        << run.output;
}

// A PDF's bytes on a terminal are no pages, and some of them are the
// terminal's control sequences.
TEST_F(QrvprintTest, APdfIsNotWrittenOntoATerminal) {
    if (std::system("script -qec true /dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) cannot open a pseudo-terminal here";
    std::ofstream(dir / "in.prn") << "text\f";
    Outcome run = Shell("cd " + Quote(dir) + " && script -qec " +
                        ShellWord(ShellWord(QRV_BIN_DIR "/qrvprint") +
                                  " in.prn -o -; echo status=$?") +
                        " /dev/null");
    EXPECT_NE(run.output.find("status=2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("qrvprint: -o -: standard output is a terminal"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("%PDF"), std::string::npos);
}

// A standard file the program is started without is no number for the
// files it opens: its input, its output or its messages would land there.
TEST_F(QrvprintTest, AClosedStandardFileTakesNoneOfTheFiles) {
    std::ofstream(dir / "in.prn") << "text\f";
    auto size = fs::file_size(dir / "in.prn");
    // Closed standard output: the input would take its number and get the PDF.
    Outcome out = qrvprint("in.prn -o - >&- 2>err.txt; echo status=$?; cat err.txt");
    EXPECT_NE(out.output.find("status=1"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("qrvprint: cannot write standard output"), std::string::npos)
        << out.output;
    EXPECT_EQ(fs::file_size(dir / "in.prn"), size);
    Outcome in = qrvprint("- -o out.pdf <&-");
    EXPECT_EQ(in.status, 1) << in.output;
    EXPECT_NE(in.output.find("cannot read -"), std::string::npos) << in.output;
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));

    // Closed standard error: the lister's messages would go into its pages.
    std::string data = ShellWord(QRV_BIN_DIR "/data") + "/";
    for (const char* target : {"out.txt", "out.html"}) {
        Outcome list = Shell("cd " + Quote(dir) + " && " + ShellWord(QRV_BIN_DIR "/qrvlist") +
                             " --list --options " + data + "QRVOPT --printer " + target + " NOPE.BAS " + data +
                             "LOAN.BAS 2>&-");
        EXPECT_EQ(list.status, 1) << target;
        std::ifstream text(dir / target, std::ios::binary);
        std::string pages(std::istreambuf_iterator<char>(text), {});
        EXPECT_NE(pages.find("LOAN.BAS"), std::string::npos) << target;
        EXPECT_EQ(pages.find("qrvlist:"), std::string::npos) << target;
    }
}

TEST_F(PdfPrinterTest, APrinterLinkGetsItsTargetWrittenButNeverReplaced) {
    fs::create_directory(dir / "real");
    fs::create_symlink("real/new.pdf", dir / "out.pdf");
    std::vector<std::string> notices;
    PdfOptions options;
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    Print(dir / "out.pdf", "first\f", options);
    EXPECT_TRUE(notices.empty());
    auto size = fs::file_size(dir / "real" / "new.pdf");
    Print(dir / "out.pdf", "second page\f", options);
    EXPECT_TRUE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_EQ(fs::file_size(dir / "real" / "new.pdf"), size);
    EXPECT_TRUE(IsPdf(dir / "real" / "new-2.pdf"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("real/new-2.pdf"), std::string::npos) << notices[0];
    EXPECT_EQ(HiddenFiles(dir) + HiddenFiles(dir / "real"), "");
}

TEST_F(QrvprintTest, TheListersPdfTargetMayBeALinkAFifoOrANameAtTheLimit) {
    std::string data = ShellWord(QRV_BIN_DIR "/data") + "/";
    auto list = [&](const std::string& target, const std::string& more = "") {
        return Shell("cd " + Quote(dir) + " && " + ShellWord(QRV_BIN_DIR "/qrvlist") +
                     " --list --options " + data + "QRVOPT --printer " + target + " " + data + "LOAN.BAS" + more);
    };
    fs::create_directory(dir / "real");
    fs::create_symlink("real/loan.pdf", dir / "out.pdf");
    Outcome linked = list("out.pdf");
    EXPECT_EQ(linked.status, 0) << linked.output;
    EXPECT_TRUE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_TRUE(IsPdf(dir / "real" / "loan.pdf"));

    ASSERT_EQ(mkfifo((dir / "fifo.pdf").c_str(), 0644), 0);
    Outcome fifo = list("fifo.pdf", " & timeout 20 cat " + Quote(dir / "fifo.pdf") + " > " +
                                        Quote(dir / "from-fifo.pdf") + "; wait $!");
    EXPECT_EQ(fifo.status, 0) << fifo.output;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.pdf"));
    EXPECT_TRUE(IsPdf(dir / "from-fifo.pdf"));

    std::string longName = std::string(251, 'L') + ".pdf";
    Outcome named = list(longName);
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_TRUE(IsPdf(dir / longName));
    EXPECT_EQ(HiddenFiles(dir) + HiddenFiles(dir / "real"), "");
}

// A name in another character set than UTF-8 (Latin-1 here) is a name all
// the same; the document's title, which is made from it, must be UTF-8.
TEST_F(PdfPrinterTest, ANameThatIsNotUtf8IsWritten) {
    fs::path pdf = dir / "\xe9t\xe9.pdf";
    Print(pdf, "text\f");
    EXPECT_TRUE(IsPdf(pdf));
    if (HavePoppler()) {
        EXPECT_EQ(PdfInfo(pdf, "Title"), "\ufffdt\ufffd.pdf");
    }
}

TEST_F(PdfPrinterTest, ANameAtTheLengthLimitIsWritten) {
    for (size_t length : {248, 251, 255}) {
        fs::path pdf = dir / (std::string(length - 4, 'n') + ".pdf");
        Print(pdf, "text\f");
        EXPECT_TRUE(IsPdf(pdf)) << length;
        PdfOptions replace;
        replace.replace = true;
        Print(pdf, "again\f", replace);
        EXPECT_TRUE(IsPdf(pdf)) << length;
        // Not replaced: the next free name, cut to fit.
        Print(pdf, "third\f");
        std::string numbered = std::string(std::min<size_t>(length - 4, 255 - 6), 'n') + "-2.pdf";
        EXPECT_TRUE(IsPdf(dir / numbered)) << length;
    }
    EXPECT_EQ(HiddenFiles(dir), "");
}

}  // namespace
