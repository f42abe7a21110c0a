// Listings of the lister with escape sequences, bit images, control codes
// and cuts spliced in, through the page model and the page printers in
// pieces of random sizes, and through the real qrvprint.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.hh"
#include "lister/lister.hh"
#include "platform/fakes.hh"
#include "platform/utf8.hh"
#include "printout/pdf_printer.hh"
#include "printout/plain_text.hh"
#include "printout/print_layout.hh"
#include "printout/text_pages.hh"
#include "printout/text_printer.hh"
#include "shell_word.hh"

namespace fs = std::filesystem;

namespace {

// Printer bytes with the marks the lister sent beside them.
struct Stream {
    std::string bytes;
    std::vector<FakePrinter::Mark> marks;  // `at`: offsets into bytes, ascending
};

// The lister's listings of the sample programs and of some of the corpus,
// plain, condensed and with cross-references, made by the dialogue.
const std::vector<Stream>& Listings() {
    static const std::vector<Stream> listings = [] {
        std::vector<fs::path> programs;
        for (const char* name : {"LOAN.BAS", "TABLES.BAS", "MENU.BAS"})
            programs.push_back(fs::path(QRV_SOURCE_DIR) / "data" / name);
        const char* corpusDir = std::getenv("QRV_CORPUS_DIR");
        fs::path corpus = fs::path(corpusDir && *corpusDir ? corpusDir : QRV_CORPUS_DIR);
        std::error_code ec;
        std::vector<fs::path> found;
        for (const char* folder : {"ascii", "tokenized"})
            for (auto& e : fs::directory_iterator(corpus / folder, ec))
                found.push_back(e.path());
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); i += 9)
            programs.push_back(found[i]);

        std::vector<Stream> out;
        for (size_t i = 0; i < programs.size(); ++i) {
            FakeMachine m;
            bool condensed = i % 3 == 1;
            m.drives.put("C:QRVOPT", condensed ? ".BAS,1,65529,ON,80,132,3,2,027015\r\n\x1a"
                                               : ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a");
            m.drives.put("A:PROG.BAS", fuzz::ReadFile(programs[i]));
            m.printer.takeMarks = true;
            m.keyboard.type("\r\rA\rPROG\r\r\r\r");
            try {
                RunLister(m.machine, i % 2 == 0);
            } catch (...) {
            }
            out.push_back({m.printer.bytes, m.printer.marks});
        }
        return out;
    }();
    return listings;
}

// Bytes that make the printer do something other than print a character.
std::string Spliced(fuzz::Rng& rng) {
    static const std::string Commands = "@EFGH45-W\x0f\x0ePMg!0123A+JjlQ$\\DBbKLYZ*^(&C:?efcX.NOSTxkpRtUsa /irmI%qwh\x19" "6789<#=>";
    static const uint8_t Controls[] = {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 24, 27, 127};
    std::string s;
    switch (rng.below(6)) {
    case 0:  // an escape sequence with arguments of any kind
        s = "\x1b";
        s += rng.chance(0.9) ? Commands[rng.below(Commands.size())] : char(rng.below(256));
        for (long n = rng.between(0, 5); n > 0; --n) {
            static const uint8_t Args[] = {0, 1, 2, 3, 48, 49, 127, 128, 255};
            s += char(rng.chance(0.5) ? rng.pick(Args) : rng.below(256));
        }
        break;
    case 1: {  // a bit image, its data holding anything
        static const char Images[] = "KLYZ*^";
        char c = Images[rng.below(6)];
        s = std::string("\x1b") + c;
        if (c == '*' || c == '^')
            s += char(rng.below(8));
        size_t n = rng.chance(0.1) ? rng.below(65536) : rng.below(400);
        s += char(n & 255);
        s += char(n >> 8);
        for (size_t i = 0, take = rng.chance(0.2) ? rng.below(n + 1) : n; i < take && i < 4000; ++i)
            s += char(rng.chance(0.3) ? rng.pick(Controls) : rng.below(256));
        break;
    }
    case 2:
        s.assign(size_t(rng.between(1, rng.chance(0.1) ? 3000 : 20)), char(rng.pick(Controls)));
        break;
    case 3:  // text printed over itself
        for (long n = rng.between(1, 200); n > 0; --n)
            s += std::string(size_t(rng.between(0, 90)), char(rng.between(32, 255))) +
                 (rng.chance(0.5) ? "\r" : "\b");
        break;
    case 4:  // line spacing of nothing, and feeds
        s = rng.chance(0.5) ? std::string("\x1b" "3") + char(rng.below(4)) : std::string("\x1b" "A\x00", 3);
        s += std::string(size_t(rng.below(100)), char(rng.between(32, 255)));
        break;
    default:
        for (long n = rng.between(1, 300); n > 0; --n)
            s += char(rng.below(256));
    }
    return s;
}

Stream Mutated(fuzz::Rng& rng) {
    const std::vector<Stream>& listings = Listings();
    Stream s = listings[rng.below(listings.size())];
    if (rng.chance(0.3)) {  // two listings, one after the other
        const Stream& more = listings[rng.below(listings.size())];
        size_t base = s.bytes.size();
        s.bytes += more.bytes;
        for (auto m : more.marks) {
            m.at += base;
            s.marks.push_back(m);
        }
    }
    for (long edits = rng.between(1, 12); edits > 0; --edits) {
        size_t at = rng.below(s.bytes.size() + 1);
        long moved;
        if (rng.chance(0.15)) {  // a cut
            size_t n = std::min(s.bytes.size() - at, rng.below(rng.chance(0.2) ? 100000 : 300));
            s.bytes.erase(at, n);
            moved = -long(n);
        } else {
            std::string in = Spliced(rng);
            s.bytes.insert(at, in);
            moved = long(in.size());
        }
        for (auto& m : s.marks)
            if (m.at > at)
                m.at = size_t(std::max(long(at), long(m.at) + moved));
    }
    if (rng.chance(0.2))
        s.bytes.resize(rng.below(s.bytes.size() + 1));
    // Names and titles of any bytes, as a program's file name and its own
    // title may hold.
    for (auto& m : s.marks)
        if ((m.kind == PrintMark::Program || m.kind == PrintMark::Title) && rng.chance(0.3)) {
            static const char* const Names[] = {"<b>\"x\"&amp;.BAS", "page", "A B.BAS", "\x1b[2J", "\xff\xfe\x80"};
            m.name = rng.chance(0.5) ? rng.pick(Names) : std::string(size_t(rng.below(20)), char(rng.below(256)));
        }
    for (auto& m : s.marks)
        m.at = std::min(m.at, s.bytes.size());
    return s;
}

// Random piece lengths, from single bytes to the whole.
std::vector<size_t> Pieces(fuzz::Rng& rng, size_t total) {
    std::vector<size_t> pieces;
    size_t most = rng.chance(0.3) ? 3 : rng.chance(0.5) ? 200 : 70000;
    for (size_t at = 0; at < total;) {
        size_t n = std::min(total - at, size_t(rng.between(1, long(most))));
        pieces.push_back(n);
        at += n;
    }
    return pieces;
}

struct Pages {
    std::vector<std::vector<uint64_t>> chars;
    std::string text;
};

// A page's characters, each as the word it is in memory.
std::vector<uint64_t> Words(const PrintedPage& page) {
    std::vector<uint64_t> words(page.chars.size());
    if (!words.empty())
        std::memcpy(words.data(), page.chars.data(), words.size() * sizeof(uint64_t));
    return words;
}

// Byte after byte through the page model: its pages and their text.
Pages ByteByByte(const std::string& bytes) {
    Pages p;
    PrintLayout layout;
    PageText work;
    layout.pageDone = [&](const PrintedPage& page) {
        p.chars.push_back(Words(page));
        if (layout.pages > 0)
            p.text += '\f';
        AppendTextPage(page, work, p.text);
    };
    for (char c : bytes)
        PrintByte(layout, uint8_t(c));
    FinishPrintout(layout);
    return p;
}

template <class F>
void InPieces(const std::string& bytes, const std::vector<size_t>& pieces, F&& take) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    for (size_t n : pieces) {
        take(data + at, n);
        at += n;
    }
}

// A folder of the test's own for the files written, gone afterwards.
struct OwnFolder {
    fs::path path;
    OwnFolder() {
        char name[] = "/tmp/qrv-fuzz-XXXXXX";
        path = mkdtemp(name) ? name : throw std::runtime_error("mkdtemp");
    }
    ~OwnFolder() { fs::remove_all(path); }
};

// What is wrong with a text or web page written: bytes that are no UTF-8,
// or control codes other than LF (and FF between text pages).
std::string BadText(const std::string& text, bool formFeeds) {
    for (size_t at = 0; at < text.size();) {
        size_t n = Utf8Length(std::string_view(text).substr(at));
        if (n == 0)
            return "no UTF-8 at byte " + std::to_string(at);
        unsigned char c = static_cast<unsigned char>(text[at]);
        if ((c < 32 && c != '\n' && !(formFeeds && c == '\f')) || c == 127)
            return "control code " + std::to_string(c) + " at byte " + std::to_string(at);
        at += n;
    }
    return "";
}

// Markup other than the page printer's own: a tag it does not write, or
// an ampersand that starts no entity.
std::string BadMarkup(const std::string& html) {
    static const char* const Tags[] = {"!DOCTYPE", "a", "b", "body", "h1", "head", "html", "i",
                                       "li", "meta", "nav", "ol", "pre", "section", "span",
                                       "style", "title", "u"};
    for (size_t at = html.find_first_of("<&"); at != std::string::npos;
         at = html.find_first_of("<&", at + 1)) {
        std::string_view rest = std::string_view(html).substr(at + 1);
        if (html[at] == '&') {
            size_t semi = rest.find(';');
            std::string_view entity = rest.substr(0, semi);
            bool named = entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" ||
                         entity == "#39";
            bool numeric = entity.size() > 1 && entity[0] == '#' &&
                           entity.find_first_not_of("0123456789", 1) == std::string::npos;
            if (semi == std::string::npos || semi > 10 || !(named || numeric))
                return "a bare & at byte " + std::to_string(at);
            continue;
        }
        if (!rest.empty() && rest[0] == '/')
            rest.remove_prefix(1);
        size_t end = rest.find_first_of(" >");
        std::string_view tag = rest.substr(0, end);
        if (std::find(std::begin(Tags), std::end(Tags), tag) == std::end(Tags))
            return "a tag <" + std::string(tag.substr(0, 20)) + " at byte " + std::to_string(at);
    }
    return "";
}

// The file written as a page printer's output should be.
std::string BadOutput(const fs::path& out, const std::string& kind, const std::string& bytes) {
    Pages model = ByteByByte(bytes);
    bool pages = !model.chars.empty();
    if (pages != fs::exists(out))
        return pages ? "no file written" : "a file without pages";
    if (!pages || kind == "pdf")
        return "";
    std::string written = fuzz::ReadFile(out);
    if (kind == "txt" && written != model.text)
        return "the text is not the page model's";
    std::string bad = BadText(written, kind == "txt");
    if (kind == "html" && bad.empty())
        bad = BadMarkup(written);
    return bad.empty() ? "" : "." + kind + " holds " + bad;
}

}  // namespace

// The page model takes a stream in pieces as it takes it byte by byte, and
// the text made straight from the bytes is the page model's text.
TEST(PrinterStreamFuzz, PiecesGiveThePagesOfSingleBytes) {
    fuzz::EachCase("page model", 600, [](fuzz::Rng& rng) {
        Stream s = Mutated(rng);
        Pages single = ByteByByte(s.bytes);

        Pages pieces;
        PrintLayout layout;
        layout.pageDone = [&](const PrintedPage& page) { pieces.chars.push_back(Words(page)); };
        InPieces(s.bytes, Pieces(rng, s.bytes.size()),
                 [&](const uint8_t* b, size_t n) { PrintBytes(layout, b, n); });
        FinishPrintout(layout);

        std::string text;
        PlainText plain([&](std::string_view page) { text += page; });
        InPieces(s.bytes, Pieces(rng, s.bytes.size()),
                 [&](const uint8_t* b, size_t n) { plain.bytes(b, n); });
        plain.finish();

        if (pieces.chars == single.chars && text == single.text)
            return std::string();
        return "pages " + std::to_string(pieces.chars.size()) + " against " +
               std::to_string(single.chars.size()) + ", text " +
               (text == single.text ? "the same" : "differs") + "\nbytes: " + fuzz::Escaped(s.bytes);
    });
}

// The page printers of .txt, .html and .pdf take any stream, with the
// lister's marks beside it, and write their file.
TEST(PrinterStreamFuzz, PagePrintersTakeAnyStream) {
    OwnFolder folder;
    const fs::path& dir = folder.path;
    fuzz::EachCase("page printers", 300, [&](fuzz::Rng& rng) {
        Stream s = Mutated(rng);
        static const char* const Kinds[] = {"txt", "html", "html", "pdf"};
        std::string kind = rng.pick(Kinds);
        if (kind == "pdf" && !rng.chance(0.3))
            kind = "html";
        fs::path out = dir / ("out." + kind);
        fs::remove(out);
        PdfOptions options;
        options.paper = rng.chance(0.5) ? "a4" : "letter";
        options.replace = true;
        std::string fault;
        try {
            std::unique_ptr<Printer> printer = kind == "pdf" ? OpenPdfPrinter(out, options)
                                                             : OpenTextPrinter(out, options);
            bool marks = rng.chance(0.7);
            size_t at = 0, mark = 0;
            for (size_t n : Pieces(rng, s.bytes.size())) {
                for (; marks && mark < s.marks.size() && s.marks[mark].at <= at + n; ++mark) {
                    const auto& m = s.marks[mark];
                    size_t taken = 0;
                    if (m.at > at && printer->sendBlock(reinterpret_cast<const uint8_t*>(s.bytes.data()) + at,
                                                        m.at - at, taken))
                        throw std::runtime_error("a byte refused");
                    at = m.at;
                    printer->mark(PrintMark(m.kind, m.number, m.name, m.lines.data(), m.lines.size()));
                }
                size_t taken = 0;
                if (n > 0 && at < s.bytes.size() &&
                    printer->sendBlock(reinterpret_cast<const uint8_t*>(s.bytes.data()) + at,
                                       std::min(n, s.bytes.size() - at), taken))
                    throw std::runtime_error("a byte refused");
                at = std::min(at + n, s.bytes.size());
            }
            printer->close();
            fault = BadOutput(out, kind, s.bytes);
        } catch (const std::exception& e) {
            fault = e.what();
        }
        return fault.empty() ? fault : "(." + kind + "): " + fault + "\nbytes: " + fuzz::Escaped(s.bytes);
    });
}

// The real qrvprint, on printer files as they were captured.
TEST(PrinterStreamFuzz, QrvprintTakesAnyStream) {
    OwnFolder folder;
    const fs::path& dir = folder.path;
    fuzz::EachCase("qrvprint", 40, [&](fuzz::Rng& rng) {
        Stream s = Mutated(rng);
        static const char* const Kinds[] = {"txt", "html", "pdf"};
        std::string kind = rng.pick(Kinds);
        fs::path in = dir / "IN.PRN", out = dir / ("out." + kind), err = dir / "err";
        fs::remove(out);
        // Half of them from a pipe that brings the bytes in pieces.
        bool piped = rng.chance(0.5);
        std::string command = ShellWord(QRV_BIN_DIR "/qrvprint") + " " +
                              (piped ? "-" : ShellWord(in)) + " -o " + ShellWord(out) +
                              (rng.chance(0.3) ? " --paper a4" : "") + " 2>" + ShellWord(err);
        int status;
        if (piped) {
            signal(SIGPIPE, SIG_IGN);  // a qrvprint that ends early is told by its status
            FILE* to = popen(command.c_str(), "w");
            InPieces(s.bytes, Pieces(rng, s.bytes.size()), [&](const uint8_t* b, size_t n) {
                std::fwrite(b, 1, n, to);
                std::fflush(to);
            });
            status = pclose(to);
        } else {
            std::ofstream(in, std::ios::binary) << s.bytes;
            status = std::system(command.c_str());
        }
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        bool pages = !ByteByByte(s.bytes).chars.empty();
        std::string fault;
        if (code != (pages ? 0 : 1))
            fault = "exit status " + std::to_string(code) + ": " + fuzz::ReadFile(err);
        else
            fault = BadOutput(out, kind, s.bytes);
        return fault.empty() ? fault : "(." + kind + "): " + fault + "\nbytes: " + fuzz::Escaped(s.bytes);
    }, 120);
}
