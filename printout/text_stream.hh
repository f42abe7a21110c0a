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

// The printer's bytes as UTF-8 text: each page as AppendTextPage writes the
// page model's page, a form feed between pages. A listing prints line after
// line with nothing printed over anything and no control code but CR, LF
// and FF; while a page goes so (PrintsPlainLines at its start), its text is
// made from the bytes with no page model in between. At anything else the
// page model takes over the page as printed so far, to its end.
class TextStream {
public:
    // `written` gets the text a page at a time, as each ends.
    explicit TextStream(std::function<void(std::string_view)> written);
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    void bytes(const uint8_t* bytes, size_t count);
    // Ends the printout: a page with something on it is finished.
    void finish();
    // Pages finished so far.
    int pages() const { return layout_.pages; }

private:
    static constexpr int Rows = print_units::FormLength / print_units::LineSpacing;

    const uint8_t* plainBytes(const uint8_t* from, const uint8_t* end);
    const uint8_t* modelBytes(const uint8_t* from, const uint8_t* end);
    void startPlain();
    void lineFeed();
    void endPlainPage();
    void handOver();

    std::function<void(std::string_view)> written_;
    PrintLayout layout_;
    PageText work_;
    std::string text_;  // of a page from the page model

    // The page while it goes the plain way: the codes of its rows one
    // after another, where each row ends, and the print head.
    bool plain_ = false;
    PlainLines lines_{};
    std::vector<uint8_t> codes_;
    size_t used_ = 0;
    std::array<size_t, Rows> rowEnd_{};  // of the rows above row_
    size_t rowStart_ = 0;
    int row_ = 0;
    size_t column_ = 0;  // the row's length, or 0 after a CR
    std::vector<char> out_;  // the page's text
};
