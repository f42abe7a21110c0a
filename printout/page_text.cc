/*
 * Turns a page's characters into rows of text cells in one pass, going by line and then across,
 * after a sort if they were not printed in that order. Gaps within a line become blank cells,
 * while a line with nothing printed gets no entry and can show only as a jump in the row numbers.
 */
#include "printout/page_text.hh"

#include <algorithm>

using namespace print_units;

void LayOutText(const PrintedPage& page, PageText& t) {
    const auto& chars = page.chars;
    t.cells.clear();
    t.lines.clear();
    t.cells.reserve(chars.size() + chars.size() / 4);
    auto before = [&](uint32_t a, uint32_t b) {
        return chars[a].y != chars[b].y ? chars[a].y < chars[b].y : chars[a].x < chars[b].x;
    };
    // A listing prints down the page and along each line: the order of
    // printing is mostly the order wanted.
    bool inOrder = true;
    for (size_t i = 1; i < chars.size() && inOrder; ++i)
        inOrder = !before(uint32_t(i), uint32_t(i - 1));
    if (!inOrder) {
        t.order.resize(chars.size());
        for (uint32_t i = 0; i < chars.size(); ++i)
            t.order[i] = i;
        // Stable, so of two characters at one place the first printed stays first and is the one
        // kept below.
        std::stable_sort(t.order.begin(), t.order.end(), before);
    }
    auto indexAt = [&](size_t k) { return inOrder ? uint32_t(k) : t.order[k]; };
    int lastRow = -1;
    for (size_t k = 0; k < chars.size();) {
        int y = chars[indexAt(k)].y;
        // Lines closer than a line apart still get a line each.
        int row = std::max(lastRow + 1, (y + LineSpacing / 2) / LineSpacing);
        lastRow = row;
        TextLine line{row, t.cells.size(), 0};
        int x = 0;
        for (; k < chars.size(); ++k) {
            uint32_t index = indexAt(k);
            const PrintedChar& c = chars[index];
            if (c.y != y)
                break;
            bool condensed = c.width < Pica;
            // For a width of 12 and x at 12, a character at 0 is dropped, one at 6 follows without
            // a gap, and one at 24 gets (24 - 12 + 6) / 12 = 1 blank before it.
            if (c.x != x) {
                if (c.x + c.width / 2 < x)
                    continue;
                for (int gap = (c.x - x + c.width / 2) / std::max<int>(c.width, 1); gap > 0; --gap)
                    t.cells.push_back({TextCell::Blank, ' ', 0, condensed});
            }
            t.cells.push_back({index, c.code, c.style, condensed});
            x = c.x + c.width;
        }
        line.to = t.cells.size();
        t.lines.push_back(line);
    }
}
