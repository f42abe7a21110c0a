/*
 * Ties the marks a program sends to positions in the page being laid out, and gives out finished
 * pages with them. Bytes go into the layout, which calls endPage back for a finished page; mark()
 * files events, anchors and links in current_ under the number of characters printed so far. The
 * tables by line number belong to the last program started, so its Program mark must come before
 * its line list, and the list before the references.
 */
#include "printout/page_marks.hh"

#include <algorithm>

namespace {
// Line numbers have at most five digits.
constexpr int LineNumbers = 100000;

std::string SafeKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '~';
        key += safe ? c : '_';
    }
    return key.empty() ? "_" : key;
}
}  // namespace

MarkedPages::MarkedPages(std::function<void(const MarkedPage&)> pageDone)
    : pageDone_(std::move(pageDone)) {
    layout_.pageDone = [this](const PrintedPage& page) { endPage(page); };
}

std::string MarkedPages::anchorName(int program, int line) const {
    return programs_[program].key + "-" + std::to_string(line);
}

std::vector<int> MarkedPages::unreachedTargets() const {
    std::vector<int> lines;
    for (int line = 0; line < static_cast<int>(linked_.size()); ++line)
        if (linked_[line] && !given_[line])
            lines.push_back(line);
    return lines;
}

void MarkedPages::mark(const PrintMark& m) {
    int program = static_cast<int>(programs_.size()) - 1;
    switch (m.kind) {
    case PrintMark::Program: {
        // A second A.BAS gets A.BAS_2, a third A.BAS_3.
        std::string key = SafeKey(m.name), unique = key;
        // "page" is taken by the web page's pages: page-1 is the first.
        for (int n = 2; unique == "page" ||
                        std::any_of(programs_.begin(), programs_.end(),
                                    [&](const PageProgram& p) { return p.key == unique; });
             ++n)
            unique = key + "_" + std::to_string(n);
        programs_.push_back({std::string(m.name), "", unique, false});
        listed_.assign(LineNumbers, false);
        anchored_.assign(LineNumbers, false);
        linked_.assign(LineNumbers, false);
        given_.assign(LineNumbers, false);
        linkOpen_ = false;
        // `program` was taken before the push, so the new program's index is one more.
        current_.events.push_back({PageEvent::ProgramStart, here(), program + 1});
        break;
    }
    case PrintMark::Title:
        if (program >= 0)
            programs_[program].title = m.name;
        break;
    case PrintMark::ListedLines:
        for (size_t i = 0; i < m.lineCount; ++i)
            if (m.lines[i] >= 0 && m.lines[i] < LineNumbers && !listed_.empty())
                listed_[m.lines[i]] = true;
        break;
    case PrintMark::Line:
        if (program >= 0 && m.number >= 0 && m.number < LineNumbers && !anchored_[m.number]) {
            anchored_[m.number] = true;
            current_.anchors.push_back({here(), program, m.number});
        }
        break;
    case PrintMark::ReferenceStart:
        linkOpen_ = program >= 0 && m.number >= 0 && m.number < LineNumbers && listed_[m.number];
        link_ = {here(), here(), program, m.number};
        break;
    case PrintMark::ReferenceEnd:
        if (linkOpen_)
            addLink(layout_.page.chars, link_.from, here());
        linkOpen_ = false;
        break;
    case PrintMark::CrossReference:
        if (program >= 0) {
            programs_[program].crossReference = true;
            current_.events.push_back({PageEvent::CrossReference, here(), program});
        }
        break;
    }
}

// One link for each printed line the reference lies on, from its first
// character that is not a blank: a reference the listing goes on with on
// the next line goes on there behind the statement's indentation, and a
// PDF link's area would take in all its lines' rectangles and the text
// between them.
void MarkedPages::addLink(const std::vector<PrintedChar>& chars, size_t from, size_t to) {
    to = std::min(to, chars.size());
    // With characters 10 to 12 on one line and 13 to 20 on the next, the first four of these
    // blank, the links are [10, 13) and [17, 21). A stretch of blanks alone gives no link and does
    // not mark its target as linked.
    for (size_t i = from; i < to;) {
        size_t j = i + 1;
        while (j < to && chars[j].y == chars[i].y)
            ++j;
        while (i < j && chars[i].code == ' ')
            ++i;
        if (i < j) {
            current_.links.push_back({i, j, link_.program, link_.target});
            linked_[link_.target] = true;
        }
        i = j;
    }
}

void MarkedPages::endPage(const PrintedPage& page) {
    size_t end = page.chars.size();
    // A reference still open gets its part on this page linked now; from = 0 lets the rest go on
    // at the first character of the next page.
    if (linkOpen_) {
        addLink(page.chars, link_.from, end);
        link_.from = 0;
    }
    // What marks the end of the page marks the start of the next.
    MarkedPage next;
    auto carry = [end](auto& marks, auto& into) {
        // Marks are filed in printing order, so positions never fall and everything from the first
        // match on moves together.
        auto first =
            std::find_if(marks.begin(), marks.end(), [end](auto& m) { return m.at >= end; });
        for (auto i = first; i != marks.end(); ++i) {
            into.push_back(*i);
            into.back().at = 0;
        }
        marks.erase(first, marks.end());
    };
    carry(current_.events, next.events);
    carry(current_.anchors, next.anchors);
    int program = static_cast<int>(programs_.size()) - 1;
    // Done after the carry, so that an anchor moved to the next page does not count as given out
    // yet. Anchors of an earlier program are passed over: the table was reset for the newer one.
    for (const PageAnchor& a : current_.anchors)
        if (a.program == program)
            given_[a.line] = true;
    current_.page = &page;
    current_.number = layout_.pages + 1;
    // The receiver sees current_ itself, whose marks are replaced right after the call, so it must
    // copy what it wants to keep.
    if (pageDone_)
        pageDone_(current_);
    current_.events.swap(next.events);
    current_.anchors.swap(next.anchors);
    current_.links.clear();
}
