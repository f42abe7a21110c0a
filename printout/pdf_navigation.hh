#pragma once
#include <cairo.h>

#include <string>
#include <vector>

#include "printout/page_marks.hh"

// The outline, destinations and links of a PDF printout, added page by
// page as the pages go out: one outline entry per program (its name and
// title) with its pages below it, and the cross-reference's pages below an
// entry of their own; a link from each reference to where its line is
// printed. A line printed before is linked by page and place; one still to
// come by name, and only such lines are given a named destination, so
// what is kept is a table of one program's printed lines and the names
// that forward references wait for.
struct PdfNavigation {
    // Where the form lies on the sheet, in points.
    double left = 0, top = 0, scale = 1;

    // The program whose pages go out, and its outline entries.
    int program = -1;
    int programEntry = 0;
    int pagesEntry = 0;  // the program's entry or its cross-reference's
    int pageInProgram = 0;
    // By line number: the page it was printed on (0: not yet) and where.
    std::vector<int> printedPage;
    std::vector<float> printedY;
    std::vector<bool> awaited;  // a forward reference wants its name
    double lastLineY = 0;  // the last printed line so far, on the last page tagged
    std::string attributes;
    // cairo makes every link an element of the document's structure, and
    // without an element around them writes the pages' references to that
    // structure but not the structure (a damaged file): a Document element
    // is opened with the first link.
    bool structureOpen = false;
};

// Adds what `page`, the page being drawn on `cr`, holds: called before the
// page is shown.
void TagPage(PdfNavigation& nav, cairo_t* cr, cairo_surface_t* surface, const MarkedPages& marks,
             const MarkedPage& page);

// Gives the lines that links wait for and the listing never reached (it
// was stopped) the end of what was printed as their place: on the last
// page, before it is shown.
void TagUnreached(PdfNavigation& nav, cairo_t* cr, const MarkedPages& marks);

// Closes what TagPage opened: before `cr` is destroyed.
void EndTags(PdfNavigation& nav, cairo_t* cr);

// Title (the one program's name, "Listing of N programs", or `fallback`
// when the printout names no program), creator and date of the document.
void SetDocumentInfo(cairo_surface_t* surface, const MarkedPages& marks,
                     const std::string& fallback);
