// The page printers' targets with the marks a listing sends: outline and
// links of the PDF (read back with qpdf), the web page (loaded in headless
// Chromium) and the text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/cp437.hh"
#include "platform/dos_error.hh"
#include "printout/pdf_printer.hh"
#include "printout/text_printer.hh"
#include "printout_fixture.hh"
#include "shell_word.hh"
#include "signal_ready.hh"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, got);
    pclose(p);
    return out;
}

bool Have(const std::string& tool) {
    return system(("command -v " + tool + " >/dev/null").c_str()) == 0;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a listing of two programs sends: A.BAS (title Alpha) jumps forward
// to line 100 on the next page and to the missing line 99, and has a line
// in condensed print; B.BAS jumps back to its line 5 and to line 100,
// which is A's.
using Step = std::variant<std::string, PrintMark>;
const int AListed[] = {10, 20, 30, 100};
const int BListed[] = {5, 7};
const std::vector<Step> Stream = {
    PrintMark(PrintMark::Program, 0, "A.BAS"),
    PrintMark(PrintMark::ListedLines, 0, {}, AListed, 4),
    std::string("Program: A.BAS\r\n"),
    PrintMark(PrintMark::Title, 0, "Alpha"),
    std::string("\r\n"),
    PrintMark(PrintMark::Line, 10),
    std::string("   10 GOTO "),
    PrintMark(PrintMark::ReferenceStart, 100),
    std::string("100"),
    PrintMark(PrintMark::ReferenceEnd),
    std::string("\r\n"),
    PrintMark(PrintMark::Line, 20),
    std::string("   20 GOTO "),
    PrintMark(PrintMark::ReferenceStart, 99),
    std::string("99"),
    PrintMark(PrintMark::ReferenceEnd),
    std::string("\r\n"),
    PrintMark(PrintMark::Line, 30),
    std::string("\x0f   30 PRINT \"<small> & \xc4\xc4\"\x12\r\n"),
    std::string("\f\r\n"),
    PrintMark(PrintMark::Line, 100),
    std::string("  100 END\r\n\f"),
    PrintMark(PrintMark::Program, 0, "B.BAS"),
    PrintMark(PrintMark::ListedLines, 0, {}, BListed, 2),
    std::string("\r\n"),
    PrintMark(PrintMark::Line, 5),
    std::string("    5 REM\r\n"),
    PrintMark(PrintMark::Line, 7),
    std::string("    7 GOTO "),
    PrintMark(PrintMark::ReferenceStart, 5),
    std::string("5"),
    PrintMark(PrintMark::ReferenceEnd),
    std::string(": GOSUB "),
    PrintMark(PrintMark::ReferenceStart, 100),
    std::string("100"),
    PrintMark(PrintMark::ReferenceEnd),
    std::string("\r\n\f"),
};

const std::string StreamText =
    "Program: A.BAS\n"
    "\n"
    "   10 GOTO 100\n"
    "   20 GOTO 99\n"
    "   30 PRINT \"<small> & \u2500\u2500\"\n"
    "\f\n"
    "  100 END\n"
    "\f\n"
    "    5 REM\n"
    "    7 GOTO 5: GOSUB 100\n";

class PageTargets : public PrintoutTest {
protected:
    void Print(Printer& printer, bool withMarks = true) {
        for (const Step& step : Stream) {
            if (const auto* bytes = std::get_if<std::string>(&step)) {
                for (char c : *bytes)
                    ASSERT_EQ(printer.send(uint8_t(c)), 0);
            } else if (withMarks) {
                ASSERT_TRUE(printer.takesMarks());
                printer.mark(std::get<PrintMark>(step));
            }
        }
        printer.close();
    }
};

TEST_F(PageTargets, TextIsThePagesInUtf8) {
    PdfOptions options;
    auto printer = OpenTextPrinter((dir / "out.txt").string(), options);
    EXPECT_FALSE(printer->takesMarks());
    Print(*printer, false);
    EXPECT_EQ(ReadFile(dir / "out.txt"), StreamText);

    // An existing file is kept, as for a PDF.
    std::vector<std::string> notices;
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    Print(*OpenTextPrinter((dir / "out.txt").string(), options), false);
    EXPECT_EQ(ReadFile(dir / "out-2.txt"), StreamText);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("out-2.txt"), std::string::npos);
}

// Every code that prints is its code page 437 character, 127 (a house)
// too; control codes in a program's name and title are characters of
// their own as in the PDF's outline, never raw in the web page.
TEST_F(PageTargets, EveryCodeIsItsCharacterInTextAndWebPage) {
    std::string bytes, text;
    for (int code = 32; code < 256; ++code) {
        bytes += char(code);
        AppendUtf8(text, Cp437ToUnicode(uint8_t(code)));
        if (code % 32 == 31) {
            bytes += "\r\n";
            text += "\n";
        }
    }
    const char name[] = "\x01<&\"\x1b\x7f\x82.BAS";
    const std::string shown = "\u263a&lt;&amp;&quot;\u2190\u2302\u00e9.BAS</a> \u263bT\u2302";
    for (const char* out : {"out.txt", "out.html"}) {
        auto printer = OpenTextPrinter((dir / out).string(), {});
        if (printer->takesMarks()) {
            printer->mark(PrintMark(PrintMark::Program, 0, name));
            printer->mark(PrintMark(PrintMark::Title, 0, "\x02T\x7f"));
        }
        for (char c : bytes)
            ASSERT_EQ(printer->send(uint8_t(c)), 0);
        printer->close();
    }
    EXPECT_EQ(ReadFile(dir / "out.txt"), text);
    std::string html = ReadFile(dir / "out.html");
    std::string escaped = std::regex_replace(
        std::regex_replace(std::regex_replace(std::regex_replace(text, std::regex("&"), "&amp;"),
                                              std::regex("<"), "&lt;"),
                           std::regex(">"), "&gt;"),
        std::regex("\""), "&quot;");
    EXPECT_NE(html.find(escaped), std::string::npos) << html;
    EXPECT_NE(html.find(shown), std::string::npos) << html;
    for (char c : html)
        EXPECT_TRUE((uint8_t(c) >= 32 && c != 0x7f) || c == '\n') << int(c);
}

// A listing stopped before the line a link leads to: the link leads to
// the end of the page, not to an anchor that is not there.
TEST_F(PageTargets, AWebPagesLinksToLinesNotReachedLeadToItsEnd) {
    auto printer = OpenTextPrinter((dir / "out.html").string(), {});
    const int listed[] = {10, 20};
    printer->mark(PrintMark(PrintMark::Program, 0, "A.BAS"));
    printer->mark(PrintMark(PrintMark::ListedLines, 0, {}, listed, 2));
    printer->mark(PrintMark(PrintMark::Line, 10));
    for (char c : std::string("10 GOTO "))
        printer->send(uint8_t(c));
    printer->mark(PrintMark(PrintMark::ReferenceStart, 20));
    for (char c : std::string("20"))
        printer->send(uint8_t(c));
    printer->mark(PrintMark(PrintMark::ReferenceEnd));
    printer->close();
    std::string html = ReadFile(dir / "out.html");
    EXPECT_NE(html.find("<a href=\"#A.BAS-20\">20</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("</section>\n<a id=\"A.BAS-20\"></a>\n</body>"), std::string::npos) << html;
}

// A program named "page" has anchors of its own, not the pages' ids.
TEST_F(PageTargets, EveryIdOfTheWebPageIsUnique) {
    auto printer = OpenTextPrinter((dir / "out.html").string(), {});
    const int listed[] = {1, 2};
    printer->mark(PrintMark(PrintMark::Program, 0, "page"));
    printer->mark(PrintMark(PrintMark::ListedLines, 0, {}, listed, 2));
    for (const char* text : {"\f", "\f"})
        for (char c : std::string(text))
            printer->send(uint8_t(c));
    for (int line : {1, 2}) {
        printer->mark(PrintMark(PrintMark::Line, line));
        for (char c : std::to_string(line) + " GOTO 1\r\n")
            printer->send(uint8_t(c));
    }
    printer->close();
    std::string html = ReadFile(dir / "out.html");
    std::regex id("id=\"([^\"]+)\"");
    std::multiset<std::string> ids;
    for (auto i = std::sregex_iterator(html.begin(), html.end(), id); i != std::sregex_iterator(); ++i)
        ids.insert((*i)[1]);
    EXPECT_EQ(ids.size(), 6u) << html;  // 3 pages, the program, its 2 lines
    for (const std::string& i : ids)
        EXPECT_EQ(ids.count(i), 1u) << i;
}

// The document as qpdf reads it: outline, and each page's links as the
// page and height they lead to (named destinations looked up).
struct PdfLink {
    int page;
    double x, width;
    int toPage;
    double toY;
    std::vector<double> widths;  // of each printed line's part
};

struct PdfRead {
    json outlines;
    std::vector<std::vector<PdfLink>> links;  // by page
};

PdfRead ReadPdf(const fs::path& pdf) {
    json d = json::parse(Output(
        "qpdf --json --json-key=qpdf --json-key=pages --json-key=outlines '" + pdf.string() + "'"));
    const json& objects = d["qpdf"][1];
    auto value = [&](const std::string& ref) -> const json& {
        return objects["obj:" + ref]["value"];
    };
    std::map<std::string, int> pageOf;
    for (const json& p : d["pages"])
        pageOf[p["object"]] = p["pageposfrom1"];
    std::map<std::string, json> named;
    for (const auto& [key, object] : objects.items()) {
        const json& v = object.contains("value") ? object["value"] : json();
        if (v.is_object() && v.contains("/Names") && v["/Names"].is_array())
            for (size_t i = 0; i + 1 < v["/Names"].size(); i += 2)
                named[v["/Names"][i].get<std::string>()] = v["/Names"][i + 1];
    }
    PdfRead read{d["outlines"], {}};
    for (const json& p : d["pages"]) {
        std::vector<PdfLink>& links = read.links.emplace_back();
        const json& page = value(p["object"]);
        if (!page.contains("/Annots"))
            continue;
        for (const json& ref : page["/Annots"]) {
            const json& a = value(ref);
            json dest = a["/Dest"];
            if (dest.is_string())
                dest = named[dest.get<std::string>()];
            const json& rect = a["/Rect"];
            std::vector<double> widths;
            for (size_t q = 0; q + 2 < a["/QuadPoints"].size(); q += 8)
                widths.push_back(a["/QuadPoints"][q + 2].get<double>() -
                                 a["/QuadPoints"][q].get<double>());
            links.push_back({p["pageposfrom1"], rect[0].get<double>(),
                             rect[2].get<double>() - rect[0].get<double>(),
                             dest.is_array() ? pageOf[dest[0]] : 0,
                             dest.is_array() ? dest[3].get<double>() : 0, widths});
        }
    }
    return read;
}

TEST_F(PageTargets, PdfHasAnOutlineAndLinks) {
    if (!Have("qpdf") || !Have("pdfinfo"))
        GTEST_SKIP() << "qpdf or poppler-utils not installed";
    fs::path pdf = dir / "out.pdf";
    Print(*OpenPdfPrinter(pdf.string(), "letter"));
    EXPECT_EQ(Output("qpdf --check '" + pdf.string() + "' 2>&1 | grep -ci warning"), "0\n");
    PdfRead read = ReadPdf(pdf);

    // The programs, each with its pages.
    const json& o = read.outlines;
    ASSERT_EQ(o.size(), 2u) << o.dump();
    EXPECT_EQ(o[0]["title"], "A.BAS: Alpha");
    EXPECT_EQ(o[0]["destpageposfrom1"], 1);
    ASSERT_EQ(o[0]["kids"].size(), 2u);
    EXPECT_EQ(o[0]["kids"][1]["title"], "Page 2");
    EXPECT_EQ(o[0]["kids"][1]["destpageposfrom1"], 2);
    EXPECT_EQ(o[1]["title"], "B.BAS");
    EXPECT_EQ(o[1]["destpageposfrom1"], 3);
    ASSERT_EQ(o[1]["kids"].size(), 1u);
    EXPECT_EQ(o[1]["kids"][0]["title"], "Page 1");

    // Letter paper: the 11-inch form scaled to 10.5 inches, a quarter inch
    // from the top. Line n of a page has its top at this height.
    const double scale = 756.0 / 792;
    auto lineTop = [&](int n) { return 792 - 18 - n * 12 * scale; };
    auto column = [&](int c) { return (612 - 576 * scale) / 2 + c * 7.2 * scale; };
    ASSERT_EQ(read.links.size(), 3u);
    // 100 of line 10 (the jump forward) leads to line 1 of page 2; the
    // missing 99 leads nowhere; nor does B's 100, which is A's.
    ASSERT_EQ(read.links[0].size(), 1u);
    // (cairo writes the rectangle in whole points, outward.)
    EXPECT_NEAR(read.links[0][0].x, column(11), 1);
    EXPECT_NEAR(read.links[0][0].width, 3 * 7.2 * scale, 2);
    EXPECT_EQ(read.links[0][0].toPage, 2);
    EXPECT_NEAR(read.links[0][0].toY, lineTop(1), 0.1);
    EXPECT_TRUE(read.links[1].empty());
    ASSERT_EQ(read.links[2].size(), 1u);
    EXPECT_EQ(read.links[2][0].toPage, 3);
    EXPECT_NEAR(read.links[2][0].toY, lineTop(1), 0.1);

    std::string info = Output("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Listing of 2 programs"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         qrvlist"), std::string::npos) << info;
    EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
}

// A reference that a listing goes on with on the next line, behind the
// indentation of its statement, is linked on each line over its digits
// alone: the indentation is no part of it, and neither is the text
// between the two pieces (a PDF link's area covers all its rectangles).
TEST_F(PageTargets, ReferenceOverTwoLinesIsLinkedOnItsDigitsAlone) {
    static const int listed[] = {10, 12345};
    auto send = [](Printer& printer) {
        printer.mark(PrintMark(PrintMark::Program, 0, "A.BAS"));
        printer.mark(PrintMark(PrintMark::ListedLines, 0, {}, listed, 2));
        auto text = [&](const std::string& bytes) {
            for (char c : bytes)
                ASSERT_EQ(printer.send(uint8_t(c)), 0);
        };
        printer.mark(PrintMark(PrintMark::Line, 10));
        text("   10    IF X THEN ");
        printer.mark(PrintMark(PrintMark::ReferenceStart, 12345));
        text("12\r\n            345");
        printer.mark(PrintMark(PrintMark::ReferenceEnd));
        text("\r\n");
        printer.mark(PrintMark(PrintMark::Line, 12345));
        text("12345    END\r\n\f");
        printer.close();
    };
    send(*OpenTextPrinter((dir / "out.html").string(), {}));
    std::string html = ReadFile(dir / "out.html");
    EXPECT_NE(html.find("IF X THEN <a href=\"#A.BAS-12345\">12</a>\n"
                        "            <a href=\"#A.BAS-12345\">345</a>\n"),
              std::string::npos)
        << html;

    if (!Have("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    fs::path pdf = dir / "out.pdf";
    send(*OpenPdfPrinter(pdf.string(), "letter"));
    PdfRead read = ReadPdf(pdf);
    const double scale = 756.0 / 792;
    auto column = [&](int c) { return (612 - 576 * scale) / 2 + c * 7.2 * scale; };
    ASSERT_EQ(read.links.size(), 1u);
    ASSERT_EQ(read.links[0].size(), 2u);
    EXPECT_NEAR(read.links[0][0].x, column(19), 1);
    EXPECT_NEAR(read.links[0][0].width, 2 * 7.2 * scale, 2);
    EXPECT_NEAR(read.links[0][1].x, column(12), 1);
    EXPECT_NEAR(read.links[0][1].width, 3 * 7.2 * scale, 2);
}

// Chromium's view of a page: the document after it is loaded, as HTML.
std::string DumpDom(const fs::path& html, const fs::path& profile) {
    std::string command =
        "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update"
        " --disable-sync --user-data-dir='" +
        profile.string() + "'";
    if (geteuid() == 0)
        command += " --no-sandbox";
    return Output(command + " --dump-dom 'file://" + html.string() + "' 2>/dev/null");
}

std::set<std::string> AllMatches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    std::regex re(pattern);
    for (auto i = std::sregex_iterator(text.begin(), text.end(), re); i != std::sregex_iterator();
         ++i)
        found.insert((*i)[1]);
    return found;
}

// The text of a page block: tags dropped, entities read. (The dump leaves
// out the line end that the parser drops behind <pre>.)
std::string PageText(const std::string& dom, int page) {
    std::string start = "<section class=\"page\" id=\"page-" + std::to_string(page) + "\"><pre>";
    size_t from = dom.find(start);
    if (from == std::string::npos)
        return "(no page " + std::to_string(page) + ")";
    from += start.size();
    std::string inner = dom.substr(from, dom.find("</pre>", from) - from);
    inner = std::regex_replace(inner, std::regex("<[^>]*>"), "");
    for (auto [entity, c] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        inner = std::regex_replace(inner, std::regex(entity), c);
    return inner;
}

TEST_F(PageTargets, WebPageWorksInABrowser) {
    fs::path html = dir / "out.html";
    Print(*OpenTextPrinter(html.string(), {}));
    std::string source = ReadFile(html);
    EXPECT_EQ(source.find("<script"), std::string::npos);
    EXPECT_NE(source.find("<span class=\"c\">   30 PRINT"), std::string::npos);
    if (!Have("chromium"))
        GTEST_SKIP() << "chromium not installed: the page was not loaded in a browser";
    std::string dom = DumpDom(html, dir / "profile");
    if (dom.find("<body") == std::string::npos)
        GTEST_SKIP() << "chromium did not run here";

    std::set<std::string> ids = AllMatches(dom, "id=\"([^\"]+)\"");
    std::set<std::string> targets = AllMatches(dom, "href=\"#([^\"]+)\"");
    EXPECT_EQ(targets, (std::set<std::string>{"A.BAS", "B.BAS", "A.BAS-100", "B.BAS-5"}));
    for (const std::string& t : targets)
        EXPECT_TRUE(ids.count(t)) << "no anchor " << t;
    for (const char* line : {"A.BAS-10", "A.BAS-20", "A.BAS-30", "B.BAS-7"})
        EXPECT_TRUE(ids.count(line)) << line;
    // The browser reads the links as they were written: none nested.
    size_t written = 0, read = 0;
    for (size_t at = 0; (at = source.find("<a ", at)) != std::string::npos; ++at)
        ++written;
    for (size_t at = 0; (at = dom.find("<a ", at)) != std::string::npos; ++at)
        ++read;
    EXPECT_EQ(read, written);

    // Each page's text is the text printer's.
    std::vector<std::string> pages;
    std::string text = StreamText;
    for (size_t from = 0;;) {
        size_t ff = text.find('\f', from);
        pages.push_back(text.substr(from, ff == std::string::npos ? ff : ff - from));
        if (ff == std::string::npos)
            break;
        from = ff + 1;
    }
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(PageText(dom, p), pages[p - 1]) << "page " << p;
}

TEST_F(PageTargets, QrvprintWritesWebPagesAndText) {
    std::string bytes;
    for (const Step& step : Stream)
        if (const auto* b = std::get_if<std::string>(&step))
            bytes += *b;
    std::ofstream(dir / "LPT1.PRN", std::ios::binary) << bytes;
    std::string qrvprint =
        "cd " + ShellWord(dir) + " && " + ShellWord(QRV_BIN_DIR "/qrvprint") + " LPT1.PRN -o ";
    ASSERT_EQ(system((qrvprint + "out.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), StreamText);
    ASSERT_EQ(system((qrvprint + "out.html").c_str()), 0);
    std::string html = ReadFile(dir / "out.html");
    EXPECT_EQ(AllMatches(html, "id=\"(page-[0-9]+)\"").size(), 3u);
    EXPECT_EQ(html.find("href="), std::string::npos);

    // Its title is the output's name, in UTF-8 whatever bytes the name has
    // (a Latin-1 letter, an escape sequence).
    ASSERT_EQ(system((qrvprint + "$(printf 'l\\351\\033[31m<&.html')").c_str()), 0);
    html = ReadFile(dir / "l\xe9\x1b[31m<&.html");
    EXPECT_NE(html.find("<title>l\uFFFD\u2190[31m&lt;&amp;.html</title>"), std::string::npos)
        << html.substr(0, 300);
}

}  // namespace

namespace {

// The real lister, 26 programs in one run with their cross-references:
// P01 jumps over pages to its line 200, on its last page of listing.
TEST_F(PageTargets, ListingOf26ProgramsHasAnOutlineAndWorkingLinks) {
    if (!Have("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    std::string args;
    for (int n = 1; n <= 26; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.BAS", n);
        std::string program = "10 ZTITLE$=\"Program " + std::to_string(n) +
                              "\"\r\n20 GOTO 200\r\n30 GOSUB 999\r\n";
        for (int line = 40; line < 200 && n == 1; line += 1)
            program += std::to_string(line) + " PRINT " + std::to_string(line) + "\r\n";
        program += "200 GOTO 30\r\n";
        std::ofstream(dir / name, std::ios::binary) << program;
        args += " " + ShellWord(dir / name);
    }
    std::string list =
        "cd " + ShellWord(dir) + " && " + ShellWord(QRV_BIN_DIR "/qrvlist") + " --list --xref --printer ";
    ASSERT_EQ(system((list + "out.pdf" + args + " 2>/dev/null").c_str()), 0);
    ASSERT_EQ(system((list + "out.html" + args + " 2>/dev/null").c_str()), 0);

    PdfRead read = ReadPdf(dir / "out.pdf");
    const json& o = read.outlines;
    ASSERT_EQ(o.size(), 26u);
    for (int n = 1; n <= 26; ++n) {
        char title[40];
        std::snprintf(title, sizeof title, "P%02d.BAS: Program %d", n, n);
        EXPECT_EQ(o[n - 1]["title"], title);
        const json& kids = o[n - 1]["kids"];
        ASSERT_FALSE(kids.empty());
        EXPECT_EQ(kids[0]["title"], "Page 1");
        EXPECT_EQ(kids.back()["title"], "Cross-reference");
    }
    // The first program's pages of listing, then its cross-reference.
    const json& first = o[0]["kids"];
    ASSERT_GE(first.size(), 4u) << first.dump();
    int xrefPage = first.back()["destpageposfrom1"];
    EXPECT_EQ(xrefPage, int(first.size()));
    size_t links = 0;
    for (const auto& page : read.links)
        for (const PdfLink& l : page) {
            ++links;
            EXPECT_GT(l.toPage, 0) << "a link on page " << l.page << " leads nowhere";
        }
    // Each program: GOTO 200 and GOTO 30 (not GOSUB 999); in its
    // cross-reference 30 and its referrer 200, 200 and 20, the 30 of 999
    // (not 999), and ZTITLE$'s line 10.
    EXPECT_EQ(links, 26u * 8);
    // P01's GOTO 200 on page 1 leads to the page before the
    // cross-reference, where line 200 is.
    ASSERT_FALSE(read.links[0].empty());
    EXPECT_EQ(read.links[0][0].toPage, xrefPage - 1);

    std::string html = ReadFile(dir / "out.html");
    std::set<std::string> ids = AllMatches(html, "id=\"([^\"]+)\"");
    std::set<std::string> targets = AllMatches(html, "href=\"#([^\"]+)\"");
    EXPECT_TRUE(targets.count("P26.BAS-200"));
    EXPECT_TRUE(targets.count("P26.BAS-xref"));
    EXPECT_FALSE(targets.count("P26.BAS-999"));
    for (const std::string& t : targets)
        EXPECT_TRUE(ids.count(t)) << "no anchor " << t;
}

// A link covers the digits of its number and nothing else: not the blanks
// in front of a number's wrapped part, nor the counts of the summary
// behind an empty section of the cross-reference.
TEST_F(PageTargets, LinksCoverTheNumbersOnly) {
    if (!Have("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    // The statement is cut behind the 1 of its 1000.
    std::ofstream(dir / "WRAP.BAS", std::ios::binary)
        << "10 ON N GOTO 20,100,100,100,100,100,100,100,100,100,1000\r\n"
           "20 GOTO 10\r\n100 END\r\n1000 END\r\n";
    // No variables: "3 lines listed, 3 statements, 2 references" ends it.
    std::ofstream(dir / "NOVARS.BAS", std::ios::binary) << "1 GOTO 3\r\n2 END\r\n3 GOTO 1\r\n";
    std::string list = "cd '" + dir.string() + "' && " QRV_BIN_DIR
                       "/qrvlist --list --xref WRAP.BAS NOVARS.BAS --printer ";
    ASSERT_EQ(system((list + "out.pdf").c_str()), 0);
    ASSERT_EQ(system((list + "out.html").c_str()), 0);

    std::string html = ReadFile(dir / "out.html");
    // Every link to a line is on digits.
    std::regex link("<a href=\"#[A-Z]+\\.BAS-[0-9]+\">([^<]*)</a>");
    for (auto i = std::sregex_iterator(html.begin(), html.end(), link);
         i != std::sregex_iterator(); ++i)
        EXPECT_TRUE(std::regex_match((*i)[1].str(), std::regex("[0-9]+"))) << (*i)[0];
    EXPECT_NE(html.find(">1</a>\n            <a href=\"#WRAP.BAS-1000\">000</a>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("3 lines listed, 3 statements, 2 references"), std::string::npos) << html;

    // Statements 12 (the wrapped 1000 a link on each of its lines) and 2,
    // cross-references 9 and 4.
    size_t links = 0;
    const double column = 7.2 * 756 / 792;
    for (const auto& page : ReadPdf(dir / "out.pdf").links)
        for (const PdfLink& l : page) {
            ++links;
            for (double w : l.widths)
                EXPECT_LT(w, 4.5 * column) << "a link on page " << l.page << " at " << l.x;
        }
    EXPECT_EQ(links, 28u);
}

// A listing stopped half way is kept: its jumps to lines it never reached
// still lead to a place in the document (where it ends), not to a name
// it never defined.
TEST_F(PageTargets, AStoppedListingsLinksAllLeadSomewhere) {
    if (!Have("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    std::string program;
    for (int line = 1; line <= 40000; ++line)
        program += std::to_string(line) + " GOTO " + std::to_string(line + 20000) + "\r\n";
    std::ofstream(dir / "BIG.BAS", std::ios::binary) << program;
    std::string options = QRV_BIN_DIR "/data/QRVOPT";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(QRV_BIN_DIR "/qrvlist", "qrvlist", "--list", "--options", options.c_str(),
              "--printer", "out.pdf", "BIG.BAS", nullptr);
        _exit(127);
    }
    // Well into the listing: pages are out in the hidden file.
    auto pagesOut = [&] {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".out.pdf.", 0) == 0 &&
                fs::file_size(e.path()) > 200000)
                return true;
        return false;
    };
    for (int i = 0; i < 300 && !pagesOut(); ++i)
        usleep(10000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;

    PdfRead read = ReadPdf(dir / "out.pdf");
    int pages = int(read.links.size()), nowhere = 0, forward = 0, toTheEnd = 0;
    ASSERT_LT(pages, 400) << "the listing ended before the stop";
    for (const auto& page : read.links)
        for (const PdfLink& l : page) {
            nowhere += l.toPage == 0;
            forward += l.toPage > l.page;
            toTheEnd += l.toPage == pages;
        }
    EXPECT_EQ(nowhere, 0);
    // Each jumps 20000 lines on, past the end of what was printed.
    EXPECT_GT(forward, 100);
    EXPECT_EQ(toTheEnd, forward);
}

}  // namespace

namespace {

// The text on a terminal that takes nothing (its output stopped with
// Ctrl-S): a stop signal still ends the listing within about a second.
TEST_F(PageTargets, AStopEndsTheTextOnATerminalThatTakesNothing) {
    std::string program;
    for (int line = 1; line <= 20000; ++line)
        program += std::to_string(line) + " PRINT " + std::to_string(line) + "\r\n";
    std::ofstream(dir / "BIG.BAS", std::ios::binary) << program;
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string options = QRV_BIN_DIR "/data/QRVOPT", big = (dir / "BIG.BAS").string();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(slave, 1);
        dup2(null, 2);
        close(master);
        execl(QRV_BIN_DIR "/qrvlist", "qrvlist", "--list", "--options", options.c_str(),
              "--printer", "-", big.c_str(), nullptr);
        _exit(127);
    }
    close(slave);
    ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM, true));  // the terminal's buffer is full
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 50 && ended == 0; ++i) {
        usleep(100000);
        ended = waitpid(pid, &status, WNOHANG);
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    EXPECT_NE(ended, 0) << "still running 5 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

TEST_F(PageTargets, FullDiskUnderTheTextIsOutOfPaper) {
    auto open = [](const std::string& path) { return OpenTextPrinter(path, {}); };
    EXPECT_EXIT(std::exit(PrintOntoFullDisk(open, dir / "full.txt")),
                ::testing::ExitedWithCode(dos::OutOfPaper), "");
}

}  // namespace
