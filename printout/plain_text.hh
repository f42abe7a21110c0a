#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "printout/page_text.hh"
#include "printout/print_layout.hh"

// The printer's bytes as plain UTF-8 text: each page as AppendTextPage
// writes the page model's page, a form feed between pages. A listing prints
// line after line with nothing printed over anything and no control code
// but CR, LF and FF; while a page goes so (from a place and modes that
// PrintsPlainLines allows), its text is made straight from the bytes, at a
// fraction of the page model's cost. At anything else the page model takes
// over the page as printed so far, to its end.
class PlainText {
public:
    // `written` gets the text a page at a time, as each ends.
    explicit PlainText(std::function<void(std::string_view)> written);
    PlainText(const PlainText&) = delete;
    PlainText& operator=(const PlainText&) = delete;

    void bytes(const uint8_t* bytes, size_t count);
    // Ends the printout: a page with something on it is finished.
    void finish();
    // Pages finished so far.
    int pages() const { return layout_.pages; }

private:
    static constexpr int Rows = print_units::FormLength / print_units::LineSpacing;

    const uint8_t* directBytes(const uint8_t* from, const uint8_t* end);
    const uint8_t* modelBytes(const uint8_t* from, const uint8_t* end);
    void startDirect();
    void lineFeed();
    void endDirectPage();
    void handOver();

    std::function<void(std::string_view)> written_;
    PrintLayout layout_;
    PageText work_;
    std::string text_;  // of a page from the page model

    // The page while it goes straight from the bytes: the codes of its rows
    // one after another, where each row ends, and the print head.
    bool direct_ = false;
    PlainLines lines_{};
    std::vector<uint8_t> codes_;
    size_t used_ = 0;
    std::array<size_t, Rows> rowEnd_{};  // of the rows above row_
    size_t rowStart_ = 0;
    int row_ = 0;
    size_t column_ = 0;  // the row's length, or 0 after a CR
    std::vector<char> out_;  // the page's text
};
