// The lister's own printed output, as a printer file and as a PDF: the PDF
// has the listing's pages, with the same text on each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.hh"
#include "shell_word.hh"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string output;
};

Outcome Shell(const std::string& command) {
    Outcome run{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t got;
    while (p && (got = fread(buffer, 1, sizeof buffer, p)) > 0)
        run.output.append(buffer, got);
    int status = p ? pclose(p) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The characters of a text in order, without its spacing (which text
// extraction can only guess, as in condensed "* * *") and with the times of
// day masked (the two runs need not print in the same second).
std::string Words(const std::string& text) {
    std::string chars;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r')
            chars += c;
    return std::regex_replace(chars, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "hh:mm:ss");
}

// The printed text of each page of a printer file: split at the form
// feeds, escape sequences and control codes taken out, drawn in CP437.
std::vector<std::string> CapturePages(const std::string& bytes) {
    std::vector<std::string> pages(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = bytes[i];
        if (c == 27) {
            ++i;  // the lister's only escape is ESC SI
        } else if (c == 12) {
            pages.emplace_back();
        } else if (c == 10) {
            pages.back() += '\n';
        } else if (c >= 32) {
            pages.back() += Cp437ToUtf8(std::string(1, char(c)));
        }
    }
    if (Words(pages.back()).empty())
        pages.pop_back();
    for (std::string& page : pages)
        page = Words(page);
    return pages;
}

std::vector<std::string> PdfPages(const fs::path& pdf) {
    std::vector<std::string> pages;
    std::istringstream in(Shell("pdftotext -layout " + ShellWord(pdf) + " -").output);
    std::string page;
    while (std::getline(in, page, '\f'))
        pages.push_back(Words(page));
    return pages;
}

class PdfListingTest : public ::testing::TestWithParam<const char*> {};

// A folder of the test's own, gone afterwards however the test ends.
struct OwnFolder {
    fs::path path;
    OwnFolder() {
        std::string name = (fs::temp_directory_path() / "qrv-listing-XXXXXX").string();
        if (!mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    ~OwnFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST_P(PdfListingTest, PdfHasTheListingsPagesAndText) {
    fs::path program = fs::path(QRV_CORPUS_DIR) / "ascii" / "211-ibmcs.bas";
    if (!fs::exists(program))
        GTEST_SKIP() << "corpus not found";
    if (Shell("command -v pdftotext").status != 0)
        GTEST_SKIP() << "pdftotext not installed";
    OwnFolder folder;
    const fs::path& dir = folder.path;
    std::ofstream(dir / "QRVOPT") << GetParam() << "\r\n";
    auto list = [&](const std::string& target) {
        return Shell(ShellWord(QRV_BIN_DIR "/qrvlist") + " --drive A=" + ShellWord(dir) +
                     " --printer " + ShellWord(dir / target) + " --list --options " +
                     ShellWord(dir / "QRVOPT") + " " + ShellWord(program));
    };
    Outcome prn = list("LPT1.PRN");
    if (prn.status == 2 && prn.output.empty()) {
        GTEST_SKIP() << "qrvlist --list is not there yet";
    }
    Outcome pdf = list("listing.pdf");
    ASSERT_EQ(prn.status, 0) << prn.output;
    ASSERT_EQ(pdf.status, 0) << pdf.output;

    std::vector<std::string> expected = CapturePages(Read(dir / "LPT1.PRN"));
    std::vector<std::string> pages = PdfPages(dir / "listing.pdf");
    EXPECT_GT(expected.size(), 2u);
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], expected[i]) << "page " << i + 1;
}

// The PDF module's failure reaches the program as an error it reports:
// module and program each carry a C++ library of their own.
TEST(PdfListing, AFolderThatIsMissingIsReportedByTheProgram) {
    OwnFolder folder;
    const fs::path& dir = folder.path;
    std::ofstream(dir / "ONE.BAS") << "10 PRINT 1\r\n";
    Outcome run = Shell(ShellWord(QRV_BIN_DIR "/qrvlist") + " --list " + ShellWord(dir / "ONE.BAS") +
                        " --printer " + ShellWord(dir / "missing" / "out.pdf"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("cannot write the printer output"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(StandardAndCondensed, PdfListingTest,
                         ::testing::Values(".BAS,1,65529,OFF,80,132,3,2,027015",
                                           ".BAS,1,65529,ON,80,132,3,2,027015"));

}  // namespace
