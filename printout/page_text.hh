#pragma once
#include <cstdint>
#include <vector>

#include "printout/print_layout.hh"

// A page's characters as lines of text, for the renderers that show a page
// as text rather than draw it: each line one cell per character in order
// across, blanks where the print head moved on without printing. A
// character printed over another (overprinting, backspacing) is left out:
// the text keeps the first.
struct TextCell {
    static constexpr uint32_t Blank = UINT32_MAX;
    uint32_t index;  // into PrintedPage::chars, or Blank
    uint8_t code;
    uint8_t style;     // PrintStyle bits
    bool condensed;    // narrower than 10 characters to the inch
};

struct TextLine {
    int row;  // line of the form, from 0 (at 6 lines to the inch)
    size_t from, to;  // its cells
};

struct PageText {
    std::vector<TextCell> cells;
    std::vector<TextLine> lines;  // by row, ascending
    std::vector<uint32_t> order;  // work space
};

void LayOutText(const PrintedPage& page, PageText& text);
