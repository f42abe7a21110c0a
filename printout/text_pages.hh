#pragma once
#include <string>
#include <vector>

#include "printout/page_marks.hh"
#include "printout/page_text.hh"

// Pages as text: plain UTF-8 for a terminal, less or grep, and HTML for a
// browser. Both take a page at a time and append its text to `out`.

// The page's lines in UTF-8, LF after each, no blanks at their ends and
// none of the printer's modes; blank lines where the paper moved on.
void AppendTextPage(const PageText& text, std::string& out);
// The same from the page itself (laid out in `work` when it has to be).
void AppendTextPage(const PrintedPage& page, PageText& work, std::string& out);
// One line of a page as AppendTextPage writes it, from the codes printed
// one after another from its left end; the end of what was written at `to`.
// Both go 16 bytes at a time: `codes` is read up to 15 past `count`, and
// `to` takes 3 bytes a code and 16 more.
char* PutTextLine(const uint8_t* codes, size_t count, char* to);

// What an HTML page keeps from page to page.
struct HtmlPages {
    PageText text;
    std::vector<int> linkAt;    // by character: index into the page's links, or -1
    std::vector<int> anchorAt;  // by character: the first of its anchors, or -1
    std::vector<int> eventAt;   // by character: the first of its events, or -1
};

// One page as a block of preformatted text, with an anchor where each
// program and printed BASIC line begins and a link on each reference.
void AppendHtmlPage(HtmlPages& html, const MarkedPages& marks, const MarkedPage& page,
                    std::string& out);
// Behind the last page: an anchor for each line of its program that a
// link leads to and that was not printed (the listing was stopped).
void AppendUnreachedAnchors(const MarkedPages& marks, std::string& out);
// The start of the document up to its first page: the style and the list
// of the programs.
std::string HtmlHead(const MarkedPages& marks, const std::string& fallbackTitle);
const char* HtmlTail();

// The document's title: the one program's name, "Listing of N programs",
// or `fallback` when the printout names no program.
std::string DocumentTitle(const MarkedPages& marks, const std::string& fallback);
