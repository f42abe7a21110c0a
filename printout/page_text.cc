#include "printout/page_text.hh"

#include <algorithm>

using namespace print_units;

void LayOutText(const PrintedPage& page, PageText& t) {
    const auto& chars = page.chars;
    t.cells.clear();
    t.lines.clear();
    t.order.resize(chars.size());
    for (uint32_t i = 0; i < chars.size(); ++i)
        t.order[i] = i;
    auto before = [&](uint32_t a, uint32_t b) {
        return chars[a].y != chars[b].y ? chars[a].y < chars[b].y : chars[a].x < chars[b].x;
    };
    if (!std::is_sorted(t.order.begin(), t.order.end(), before))
        std::stable_sort(t.order.begin(), t.order.end(), before);
    int lastRow = -1;
    for (size_t k = 0; k < t.order.size();) {
        int y = chars[t.order[k]].y;
        // Lines closer than a line apart still get a line each.
        int row = std::max(lastRow + 1, (y + LineSpacing / 2) / LineSpacing);
        lastRow = row;
        TextLine line{row, t.cells.size(), 0};
        int x = 0;
        for (; k < t.order.size() && chars[t.order[k]].y == y; ++k) {
            const PrintedChar& c = chars[t.order[k]];
            if (c.x + c.width / 2 < x)
                continue;
            bool condensed = c.width < Pica;
            for (int gap = (c.x - x + c.width / 2) / std::max(c.width, 1); gap > 0; --gap)
                t.cells.push_back({TextCell::Blank, ' ', 0, condensed});
            t.cells.push_back({t.order[k], c.code, c.style, condensed});
            x = c.x + c.width;
        }
        line.to = t.cells.size();
        t.lines.push_back(line);
    }
}
