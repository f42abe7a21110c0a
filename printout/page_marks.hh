#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/devices.hh"
#include "printout/print_layout.hh"

// The marks a program sends beside its bytes, tied to the characters of
// the page they fall on: where a program and a printed BASIC line begin,
// which characters refer to which line. Every position is the index of a
// character in PrintedPage::chars; a mark with nothing printed after it on
// its page moves on to the start of the next.

struct PageProgram {
    std::string name, title;
    std::string key;  // for anchors: the name in safe characters, unique in the printout
    bool crossReference = false;  // it has one
};

struct PageAnchor {
    size_t at;
    int program;  // index into MarkedPages::programs
    int line;
};

// Characters [from, to) of one printed line that refer to line `target`
// (a reference printed over two lines has a link on each). Only references
// to lines the program's listing prints become links.
struct PageLink {
    size_t from, to;
    int program;
    int target;
};

struct PageEvent {
    enum Kind { ProgramStart, CrossReference } kind;
    size_t at;
    int program;
};

struct MarkedPage {
    const PrintedPage* page = nullptr;
    int number = 0;  // from 1
    std::vector<PageEvent> events;
    std::vector<PageAnchor> anchors;
    std::vector<PageLink> links;
};

class MarkedPages {
public:
    explicit MarkedPages(std::function<void(const MarkedPage&)> pageDone);

    void byte(uint8_t b) { PrintByte(layout_, b); }
    void bytes(const uint8_t* b, size_t count) { PrintBytes(layout_, b, count); }
    void mark(const PrintMark& m);
    void finish() { FinishPrintout(layout_); }

    const PrintLayout& layout() const { return layout_; }
    const std::vector<PageProgram>& programs() const { return programs_; }
    // The anchor name of a line: "KEY-1250".
    std::string anchorName(int program, int line) const;
    // The lines of the last program that a link leads to and that no page
    // given out has an anchor for: the listing was stopped before them.
    std::vector<int> unreachedTargets() const;

private:
    void endPage(const PrintedPage& page);
    void addLink(const std::vector<PrintedChar>& chars, size_t from, size_t to);
    size_t here() const { return layout_.page.chars.size(); }

    std::function<void(const MarkedPage&)> pageDone_;
    PrintLayout layout_;
    MarkedPage current_;
    std::vector<PageProgram> programs_;
    std::vector<bool> listed_;    // of the current program, by line number
    std::vector<bool> anchored_;  // the same: a line printed twice is found at its first
    std::vector<bool> linked_;    // the same: a link leads there
    std::vector<bool> given_;     // the same: its anchor is on a page given out
    bool linkOpen_ = false;
    PageLink link_{};
};
