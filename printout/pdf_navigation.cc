/*
 * Writes a printout's outline, link targets and links through cairo's outline and tag calls.
 * TagPage takes a page in a fixed order: events first, because a program start resets the line
 * tables, then the page's outline entry, its line anchors and its links. The tables in
 * PdfNavigation carry from page to page where lines were printed and which ones links still wait
 * for.
 */
#include "printout/pdf_navigation.hh"

#include <cairo-pdf.h>
#include <time.h>

#include <cstdio>

#include "platform/cp437.hh"
#include "platform/utf8.hh"

namespace {

using namespace print_units;

// Must not be smaller than the constant of the same name in page_marks.cc: mark() lets link
// targets through up to that one, and AddLink indexes the tables with them unchecked.
constexpr int LineNumbers = 100000;

std::string Utf8(std::string_view cp437) {
    std::string s;
    for (char c : cp437)
        AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return s;
}

// One inch along the form (x = PerInchX) at scale 1 with left = 18 lands at 18 + 72 = 90 points.
// The placement is worked in here because renderPage has undone its own before it calls TagPage.
double PointX(const PdfNavigation& n, int x) { return n.left + n.scale * x * 72.0 / PerInchX; }
double PointY(const PdfNavigation& n, int y) { return n.top + n.scale * y * 72.0 / PerInchY; }

// Where a mark at character `at` points: the top of that character's line.
double TopAt(const PdfNavigation& n, const PrintedPage& page, size_t at) {
    return PointY(n, at < page.chars.size() ? page.chars[at].y : 0);
}

std::string PagePosition(int page, double y) {
    char s[64];
    std::snprintf(s, sizeof s, "page=%d pos=[0 %.2f]", page, y);
    return s;
}

// The text in `s` begins with the quote that closes the name. The tag is closed at once, since it
// marks a point and encloses no drawing.
void AddDestination(cairo_t* cr, const std::string& name, double y) {
    char s[48];
    std::snprintf(s, sizeof s, "' x=0 y=%.2f", y);
    std::string attributes = "name='" + name + s;
    cairo_tag_begin(cr, CAIRO_TAG_DEST, attributes.c_str());
    cairo_tag_end(cr, CAIRO_TAG_DEST);
}

void StartProgram(PdfNavigation& n, cairo_surface_t* surface, const MarkedPages& marks,
                  const MarkedPage& page, const PageEvent& e) {
    const PageProgram& p = marks.programs()[e.program];
    std::string label = Utf8(p.name);
    if (!p.title.empty())
        label += ": " + Utf8(p.title);
    n.program = e.program;
    // Pages hang below the program's entry until a cross-reference event moves pagesEntry to its
    // own.
    n.programEntry = n.pagesEntry =
        cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, label.c_str(),
                                      PagePosition(page.number, TopAt(n, *page.page, e.at)).c_str(),
                                      cairo_pdf_outline_flags_t(0));
    n.pageInProgram = 0;
    n.printedPage.assign(LineNumbers, 0);
    n.printedY.assign(LineNumbers, 0);
    n.awaited.assign(LineNumbers, false);
}

void AddLink(PdfNavigation& n, cairo_t* cr, const MarkedPages& marks, const MarkedPage& page,
             const PageLink& link) {
    const auto& chars = page.page->chars;
    std::string& a = n.attributes;
    a = "rect=[";
    char s[96];
    // One rectangle per printed line the reference lies on.
    for (size_t i = link.from; i < link.to;) {
        size_t j = i + 1;
        while (j < link.to && chars[j].y == chars[i].y)
            ++j;
        int right = chars[j - 1].x + chars[j - 1].width;
        double x0 = PointX(n, chars[i].x), y0 = PointY(n, chars[i].y);
        std::snprintf(s, sizeof s, "%.2f %.2f %.2f %.2f ", x0, y0, PointX(n, right) - x0,
                      PointY(n, chars[i].y + LineSpacing) - y0);
        a += s;
        i = j;
    }
    a += "] ";
    int line = link.target;
    // A line already printed is linked by its place. For one still to come, awaited makes TagPage
    // add the name when the line is printed; if that never happens, TagUnreached adds it.
    if (link.program == n.program && n.printedPage[line] > 0) {
        a += PagePosition(n.printedPage[line], n.printedY[line]);
    } else {
        a += "dest='" + marks.anchorName(link.program, line) + "'";
        n.awaited[line] = true;
    }
    if (!n.structureOpen)
        cairo_tag_begin(cr, "Document", nullptr);
    n.structureOpen = true;
    cairo_tag_begin(cr, CAIRO_TAG_LINK, a.c_str());
    cairo_tag_end(cr, CAIRO_TAG_LINK);
}

}  // namespace

void TagPage(PdfNavigation& n, cairo_t* cr, cairo_surface_t* surface, const MarkedPages& marks,
             const MarkedPage& page) {
    for (const PageEvent& e : page.events) {
        if (e.kind == PageEvent::ProgramStart) {
            StartProgram(n, surface, marks, page, e);
        } else if (e.program == n.program) {
            n.pagesEntry = cairo_pdf_surface_add_outline(
                surface, n.programEntry, "Cross-reference",
                PagePosition(page.number, TopAt(n, *page.page, e.at)).c_str(),
                cairo_pdf_outline_flags_t(0));
        }
    }
    // Before the first program the line tables are empty and must not be indexed.
    if (n.program < 0)
        return;
    // An empty page gets no entry and leaves lastLineY alone. The count runs on into the
    // cross-reference: one that starts on a new page after three of listing begins with "Page 4".
    if (!page.page->chars.empty()) {
        n.lastLineY = PointY(n, page.page->chars.back().y);
        std::string label = "Page " + std::to_string(++n.pageInProgram);
        cairo_pdf_surface_add_outline(surface, n.pagesEntry, label.c_str(),
                                      PagePosition(page.number, n.top).c_str(),
                                      cairo_pdf_outline_flags_t(0));
    }
    // Goes before the links, so that a reference to a line on this same page finds it in
    // printedPage and needs no named destination. A line printed again keeps its first place.
    for (const PageAnchor& a : page.anchors) {
        if (a.program != n.program || a.line < 0 || a.line >= LineNumbers ||
            n.printedPage[a.line] > 0)
            continue;
        double y = TopAt(n, *page.page, a.at);
        n.printedPage[a.line] = page.number;
        n.printedY[a.line] = static_cast<float>(y);
        if (n.awaited[a.line])
            AddDestination(cr, marks.anchorName(a.program, a.line), y);
    }
    for (const PageLink& l : page.links)
        AddLink(n, cr, marks, page, l);
}

void TagUnreached(PdfNavigation& n, cairo_t* cr, const MarkedPages& marks) {
    // Without a program this is -1, but then there are no unreached targets and it is not used.
    int program = static_cast<int>(marks.programs().size()) - 1;
    for (int line : marks.unreachedTargets())
        AddDestination(cr, marks.anchorName(program, line), n.lastLineY);
}

void EndTags(PdfNavigation& n, cairo_t* cr) {
    if (n.structureOpen)
        cairo_tag_end(cr, "Document");
    n.structureOpen = false;
}

// Must run before the surface is finished, which writes the document out. Program names are CP437
// and are converted; the fallback is taken as UTF-8 already.
void SetDocumentInfo(cairo_surface_t* surface, const MarkedPages& marks,
                     const std::string& fallback) {
    size_t programs = marks.programs().size();
    std::string title = programs == 0   ? ValidUtf8(fallback)
                        : programs == 1 ? Utf8(marks.programs()[0].name)
                                        : "Listing of " + std::to_string(programs) + " programs";
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qrvlist");
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char date[32], zone[8];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    strftime(zone, sizeof zone, "%z", &local);  // +hhmm
    // %z gives the zone as +0530 and the date needs +05:30, so a colon goes in after the third
    // character.
    std::string iso = std::string(date) + std::string(zone, 3) + ":" + std::string(zone + 3);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, iso.c_str());
}
