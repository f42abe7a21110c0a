/*
 * Turns printed pages into UTF-8 text or HTML, converting the printer's CP437 codes through one
 * table built at startup. For text, a page printed in plain reading order is written straight from
 * its characters; otherwise it is laid out into cells first and written from those. HTML is
 * written from the laid-out cells, whose indexes lead back to the characters that links, anchors
 * and events refer to. An HTML document is the head, the pages, the unreached anchors and the
 * tail, in that order. The head lists the programs, so the text printer keeps the pages in a
 * temporary file and writes the head once the last page is known.
 */
#include "printout/text_pages.hh"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.hh"
#include "platform/utf8.hh"

using namespace print_units;

namespace {

// Each code's UTF-8, worked out once.
struct Utf8Table {
    // Four bytes a code, though `size` says how many count, so that PutUtf8 can copy a fixed
    // length.
    char bytes[256][4];
    uint8_t size[256];
    Utf8Table() {
        for (int code = 0; code < 256; ++code) {
            std::string s;
            AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(code)));
            size[code] = static_cast<uint8_t>(s.size());
            s.copy(bytes[code], s.size());
        }
    }
};
const Utf8Table Utf8Of;

// Writes the UTF-8 of a printed `code` at `to` (up to 4 bytes); the end.
// ASCII is its own UTF-8, but for 127, a character of its own (a house).
constexpr uint8_t Del = 0x7f;
// A code from 127 up copies four bytes but moves on only by its real length, and the next
// character overwrites the surplus. The buffer therefore needs room for four bytes at the last
// character. Control codes below 32 go out as they are, unlike in AppendCode.
char* PutUtf8(char* to, uint8_t code) {
    if (code < Del) {
        *to = static_cast<char>(code);
        return to + 1;
    }
    std::memcpy(to, Utf8Of.bytes[code], 4);
    return to + Utf8Of.size[code];
}

// The place of a character: x, y and width.
constexpr int PlaceBits = 40;

// Writes the codes of the characters from `c` on, four at a time, while
// they are where `place` says (it moves on with them) and ASCII; the first
// character not written.
const PrintedChar* PutAsciiRun(const PrintedChar* c, const PrintedChar* stop, uint64_t& place,
                               int width, char*& to) {
#if defined(__SSE2__)
    // Only the low 40 bits of a character's word, its place, are compared; its code and what else
    // lies above them are masked off.
    const __m128i placeBits = _mm_set1_epi64x((uint64_t(1) << PlaceBits) - 1);
    const __m128i codeBits = _mm_set1_epi64x(0xff);
    const __m128i two = _mm_set1_epi64x(2 * width);
    // The x is in the lowest bits of `place`, so adding the width moves it one character along.
    // With width 12 and x 0 the four have to stand at 0, 12, 24 and 36. `c`, `place` and `to` move
    // on together, only after four characters are written, so a break leaves them in step for the
    // caller.
    for (; stop - c >= 4; c += 4, place += 4 * uint64_t(width)) {
        __m128i want = _mm_set_epi64x(int64_t(place + width), int64_t(place));
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 2));
        // XOR leaves a bit wherever a place differs from the one wanted, and OR gathers the four
        // results. `b` holds the third and fourth characters, two widths behind `want`.
        __m128i off = _mm_or_si128(_mm_xor_si128(a, want),
                                   _mm_xor_si128(b, _mm_add_epi64(want, two)));
        off = _mm_and_si128(off, placeBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(off, _mm_setzero_si128())) != 0xffff)
            break;
        // Each code to the low 32 bits of its lane, the four side by side,
        // then narrowed to bytes.
        __m128i ca = _mm_shuffle_epi32(_mm_and_si128(_mm_srli_epi64(a, CodeShift), codeBits), 0x08);
        __m128i cb = _mm_shuffle_epi32(_mm_and_si128(_mm_srli_epi64(b, CodeShift), codeBits), 0x08);
        // The values are at most 255, so neither narrowing step clips them.
        __m128i codes = _mm_packs_epi32(_mm_unpacklo_epi64(ca, cb), _mm_setzero_si128());
        codes = _mm_packus_epi16(codes, codes);
        // The top bit marks a code from 128 up, and the comparison sets it for 127. Only the low
        // four mask bits belong to the four codes; one hit leaves all four to the caller's slower
        // loop.
        if (_mm_movemask_epi8(_mm_or_si128(codes, _mm_cmpeq_epi8(codes, _mm_set1_epi8(Del)))) & 0xf)
            break;
        uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(codes));
        std::memcpy(to, &four, 4);
        to += 4;
    }
#endif
    (void)place, (void)width, (void)to, (void)stop;
    // Without SSE2 this is still the first character, and the caller's loop writes the whole line.
    return c;
}

// Control codes too (in names and titles): as the PDF's outline shows them.
void AppendCode(std::string& out, uint8_t code) {
    if (code >= ' ' && code < Del)
        out += static_cast<char>(code);
    else
        out.append(Utf8Of.bytes[code], Utf8Of.size[code]);
}

void AppendCp437(std::string& out, std::string_view text) {
    for (char c : text)
        AppendCode(out, static_cast<uint8_t>(c));
}

void AppendEscaped(std::string& out, uint8_t code) {
    switch (code) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: AppendCode(out, code);
    }
}

void AppendEscaped(std::string& out, std::string_view cp437) {
    for (char c : cp437)
        AppendEscaped(out, static_cast<uint8_t>(c));
}

// The style of a run of cells, as the elements that show it.
struct Look {
    uint8_t style = 0;
    bool condensed = false;
    // AppendHtmlPage closes and opens elements only where this comparison finds a difference
    // between neighbouring cells.
    bool operator==(const Look&) const = default;
};

void Open(std::string& out, Look l) {
    if (l.condensed)
        out += "<span class=\"c\">";
    if (l.style & StyleBold)
        out += "<b>";
    if (l.style & StyleItalic)
        out += "<i>";
    if (l.style & StyleUnderline)
        out += "<u>";
}

// The reverse order of Open, so that the elements nest properly.
void Close(std::string& out, Look l) {
    if (l.style & StyleUnderline)
        out += "</u>";
    if (l.style & StyleItalic)
        out += "</i>";
    if (l.style & StyleBold)
        out += "</b>";
    if (l.condensed)
        out += "</span>";
}

// Goes from the last mark to the first, so that of several marks at one character the first one
// stays. Marks at 5, 5 and 9 give at[5] = 0 and at[9] = 2; the caller walks on from there through
// marks with the same place, which must be neighbours. Marks beyond `size` are left out.
template <class Marks>
void Index(std::vector<int>& at, size_t size, const Marks& marks) {
    at.assign(size, -1);
    for (size_t i = marks.size(); i-- > 0;)
        if (marks[i].at < size)
            at[marks[i].at] = static_cast<int>(i);
}

}  // namespace

char* PutTextLine(const uint8_t* codes, size_t count, char* to) {
    while (count > 0 && codes[count - 1] == ' ')
        --count;
#if defined(__SSE2__)
    // Sixteen codes at a time, the last ones too, where they are ASCII.
    const __m128i del = _mm_set1_epi8(Del);
    for (size_t i = 0; i < count; i += 16) {
        size_t n = std::min<size_t>(16, count - i);
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
        int notAscii = _mm_movemask_epi8(_mm_or_si128(b, _mm_cmpeq_epi8(b, del)));
        // Bytes read past `count` must not decide, so only the low n bits are tested: with 5 codes
        // left the mask is 0x1f.
        if ((unsigned(notAscii) & ((1u << n) - 1)) == 0) {
            // All 16 bytes are stored even when fewer count. The next codes or the line feed
            // overwrite the rest, which is why `to` needs the spare room.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), b);
            to += n;
        } else {
            for (size_t k = i; k < i + n; ++k)
                to = PutUtf8(to, codes[k]);
        }
    }
#else
    for (size_t i = 0; i < count; ++i)
        to = PutUtf8(to, codes[i]);
#endif
    *to++ = '\n';
    return to;
}

// `row` is the next line not yet written, so text on rows 0 and 3 gets two empty lines between.
// The lines have to come in ascending order; nothing is added below the last one.
void AppendTextPage(const PageText& t, std::string& out) {
    int row = 0;
    for (const TextLine& line : t.lines) {
        for (; row < line.row; ++row)
            out += '\n';
        size_t end = line.to;
        // Blanks are trimmed by code alone, so underlined ones go too; the HTML keeps those.
        while (end > line.from && t.cells[end - 1].code == ' ')
            --end;
        // Room for the longest UTF-8, written in place.
        size_t at = out.size();
        // For n characters the last one starts at byte 3(n - 1) at the latest, and PutUtf8's
        // four-byte copy then ends at 3n + 1, just inside. The line feed fits in the same room.
        out.resize(at + 3 * (end - line.from) + 1);
        char* to = out.data() + at;
        for (size_t i = line.from; i < end; ++i)
            to = PutUtf8(to, t.cells[i].code);
        *to++ = '\n';
        out.resize(static_cast<size_t>(to - out.data()));
        row = line.row + 1;
    }
}

void AppendTextPage(const PrintedPage& page, PageText& work, std::string& out) {
    const auto& chars = page.chars;
    // A page printed down and along, each character behind the one before
    // and all of one width on whole lines, as a listing prints, is written
    // as it comes; at anything else it is laid out first.
    auto laidOut = [&, start = out.size()] {
        // Takes back what this page has added so far, while the pages before it in `out` stay.
        out.resize(start);
        LayOutText(page, work);
        AppendTextPage(work, out);
    };
    // The first character's width is asked of the whole page; another width later on fails the
    // place comparison and has the page laid out.
    int row = 0, width = chars.empty() ? 0 : chars[0].width;
    char line[4 * 256];
    const PrintedChar* c = chars.data();
    const PrintedChar* end = c + chars.size();
    while (c < end) {
        int y = c->y;
        // The direct way needs a line on the whole-line grid, not above one already written, and
        // starting at the left end.
        if (y % LineSpacing != 0 || y / LineSpacing < row || c->x != 0)
            return laidOut();
        for (; row < y / LineSpacing; ++row)
            out += '\n';
        char* to = line;
        // x, y and width of each character as one word, to be where the one
        // before ends: no more than the buffer takes.
        uint64_t place = CharWord(0, y, width, 0, 0);
        // At most 256 characters fit at four bytes each. A longer line leaves characters with the
        // same y, so the check below sends the page to be laid out.
        const PrintedChar* stop = c + std::min<ptrdiff_t>(end - c, sizeof line / 4);
        // The fast run leaves off at a non-ASCII code, a wrong place or the last few characters;
        // this loop goes on one at a time from there.
        for (c = PutAsciiRun(c, stop, place, width, to); c < stop; ++c, place += width) {
            uint64_t word;
            std::memcpy(&word, c, sizeof word);
            // The shift by 24 throws away the bits above the place, so the code and style cannot
            // cause a mismatch.
            if ((word ^ place) << (64 - PlaceBits) != 0)
                break;
            to = PutUtf8(to, static_cast<uint8_t>(word >> CodeShift));
        }
        // Characters left on the same line mean a gap, an overprint, another width or too long a
        // line. A different y is simply the next line.
        if (c < end && c->y == y)
            return laidOut();
        // Of all the UTF-8 written only a blank's holds the byte ' ', so the
        // trailing blanks are the trailing ' ' bytes.
        while (to > line && to[-1] == ' ')
            --to;
        out.append(line, static_cast<size_t>(to - line));
        out += '\n';
        row = y / LineSpacing + 1;
    }
}

void AppendHtmlPage(HtmlPages& h, const MarkedPages& marks, const MarkedPage& page,
                    std::string& out) {
    const PrintedPage& p = *page.page;
    LayOutText(p, h.text);
    size_t n = p.chars.size();
    h.linkAt.assign(n, -1);
    // `to` is exclusive, and links are cut off at the page's last character. Where two overlap,
    // the later one wins.
    for (size_t i = 0; i < page.links.size(); ++i)
        for (size_t c = page.links[i].from; c < page.links[i].to && c < n; ++c)
            h.linkAt[c] = static_cast<int>(i);
    Index(h.anchorAt, n, page.anchors);
    Index(h.eventAt, n, page.events);

    out += "<section class=\"page\" id=\"page-" + std::to_string(page.number) + "\"><pre>\n";
    const PageText& t = h.text;
    int row = 0;
    for (const TextLine& line : t.lines) {
        for (; row < line.row; ++row)
            out += '\n';
        Look look;
        int link = -1;
        size_t end = line.to;
        // A blank with a style, such as an underlined one, shows on the page and ends the
        // trimming.
        while (end > line.from && t.cells[end - 1].code == ' ' && t.cells[end - 1].style == 0)
            --end;
        for (size_t i = line.from; i < end; ++i) {
            const TextCell& c = t.cells[i];
            // A filler cell has no printed character behind it, so its index must not be used to
            // look up marks.
            bool blank = c.index == TextCell::Blank;
            int cellLink = blank ? -1 : h.linkAt[c.index];
            int event = blank ? -1 : h.eventAt[c.index];
            int anchor = blank ? -1 : h.anchorAt[c.index];
            Look cellLook{c.style, c.condensed};
            // Anchors go outside any link: links do not nest.
            bool change = cellLink != link || cellLook != look ||
                          (link >= 0 && (event >= 0 || anchor >= 0));
            // The style elements stand inside the link, so they are closed first. A link with an
            // anchor or event inside it is closed here too and opened again behind them.
            if (change) {
                Close(out, look);
                if (link >= 0)
                    out += "</a>";
            }
            for (int e = event; e >= 0 && e < int(page.events.size()) &&
                                page.events[e].at == c.index;
                 ++e) {
                const PageEvent& ev = page.events[e];
                // These ids are what the contents list in HtmlHead links to, so the key and the
                // "-xref" ending must stay the same in both.
                out += "<a id=\"" + marks.programs()[ev.program].key +
                       (ev.kind == PageEvent::CrossReference ? "-xref" : "") + "\"></a>";
            }
            for (int a = anchor; a >= 0 && a < int(page.anchors.size()) &&
                                 page.anchors[a].at == c.index;
                 ++a)
                out += "<a id=\"" +
                       marks.anchorName(page.anchors[a].program, page.anchors[a].line) +
                       "\"></a>";
            if (change) {
                if (cellLink >= 0)
                    out += "<a href=\"#" +
                           marks.anchorName(page.links[cellLink].program,
                                            page.links[cellLink].target) +
                           "\">";
                Open(out, cellLook);
                look = cellLook;
                link = cellLink;
            }
            AppendEscaped(out, c.code);
        }
        // Nothing stays open across a line end: `look` and `link` start afresh on the next line,
        // and a link that runs on is opened again there.
        Close(out, look);
        if (link >= 0)
            out += "</a>";
        out += '\n';
        row = line.row + 1;
    }
    out += "</pre></section>\n";
}

void AppendUnreachedAnchors(const MarkedPages& marks, std::string& out) {
    int program = static_cast<int>(marks.programs().size()) - 1;
    // The names come from the same anchorName call as the links on the pages, so those links find
    // their targets here.
    for (int line : marks.unreachedTargets())
        out += "<a id=\"" + marks.anchorName(program, line) + "\"></a>\n";
}

// The result is UTF-8 but not escaped for HTML, which HtmlHead does. Program names are converted
// from CP437, while the fallback is UTF-8 already.
std::string DocumentTitle(const MarkedPages& marks, const std::string& fallback) {
    size_t programs = marks.programs().size();
    if (programs == 0) {
        // A host name: its control codes too are characters of their own.
        std::string s;
        // Only control bytes are replaced. Bytes from 128 up belong to longer UTF-8 characters and
        // pass unchanged.
        for (char c : ValidUtf8(fallback))
            if (uint8_t(c) < ' ' || c == Del)
                AppendCode(s, uint8_t(c));
            else
                s += c;
        return s;
    }
    if (programs > 1)
        return "Listing of " + std::to_string(programs) + " programs";
    std::string s;
    AppendCp437(s, marks.programs()[0].name);
    return s;
}

std::string HtmlHead(const MarkedPages& marks, const std::string& fallbackTitle) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"generator\" content=\"qrvlist\">\n<title>";
    // The title is UTF-8 by now, so AppendEscaped, which expects CP437, would convert its bytes a
    // second time.
    for (char c : DocumentTitle(marks, fallbackTitle))
        out += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    out += "</title>\n"
           "<style>\n"
           "body { margin: 0; padding: 1em 0; background: #d8d8d8; }\n"
           "nav, .page { width: 80ch; margin: 0 auto 1.5em; padding: 0.4in 0.5in;"
           " background: #fff; box-shadow: 0 1px 5px #777; }\n"
           "nav, .page, pre { font-family: \"DejaVu Sans Mono\", monospace; font-size: 15px; }\n"
           "nav h1 { font-size: 1.2em; margin-top: 0; }\n"
           ".page pre { margin: 0; line-height: 1.25; min-height: calc(66 * 1.25em); }\n"
           ".c { font-size: 58.333%; }\n"
           "pre a[href] { color: inherit; text-decoration: underline dotted #36c; }\n"
           "pre a[href]:hover { background: #def; }\n"
           "@page { margin: 0.25in; }\n"
           "@media print {\n"
           "  body { background: none; padding: 0; }\n"
           "  nav, .page { box-shadow: none; margin: 0; padding: 0; width: auto;"
           " break-after: page; }\n"
           "  .page pre { font-size: 10pt; line-height: 11.4pt; min-height: 0; }\n"
           "}\n"
           "</style>\n</head>\n<body>\n";
    // A printout that names no program gets no contents list.
    if (!marks.programs().empty()) {
        out += "<nav>\n<h1>Contents</h1>\n<ol>\n";
        for (const PageProgram& p : marks.programs()) {
            out += "<li><a href=\"#" + p.key + "\">";
            AppendEscaped(out, p.name);
            out += "</a>";
            if (!p.title.empty()) {
                out += " ";
                AppendEscaped(out, p.title);
            }
            // The cross-reference link is written only for a program marked as having one.
            if (p.crossReference)
                out += " (<a href=\"#" + p.key + "-xref\">cross-reference</a>)";
            out += "</li>\n";
        }
        out += "</ol>\n</nav>\n";
    }
    return out;
}

const char* HtmlTail() { return "</body>\n</html>\n"; }
