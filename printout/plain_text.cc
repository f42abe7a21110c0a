#include "printout/plain_text.hh"

#include <algorithm>
#include <cstring>

#include "platform/control_bytes.hh"
#include "printout/text_pages.hh"

using namespace print_units;

PlainText::PlainText(std::function<void(std::string_view)> written)
    : written_(std::move(written)) {
    layout_.pageDone = [this](const PrintedPage& page) {
        text_.clear();
        if (layout_.pages > 0)
            text_ += '\f';
        AppendTextPage(page, work_, text_);
        written_(text_);
    };
    startDirect();
}

void PlainText::bytes(const uint8_t* bytes, size_t count) {
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        if (!direct_) {
            bytes = modelBytes(bytes, end);
            continue;
        }
        bytes = directBytes(bytes, end);
        if (bytes < end)
            handOver();
    }
}

void PlainText::finish() {
    if (!direct_)
        return FinishPrintout(layout_);
    // Nothing printed on it, it is no page.
    if (used_ > 0)
        endDirectPage();
}

// Up to the first byte that the page model has to take.
const uint8_t* PlainText::directBytes(const uint8_t* b, const uint8_t* end) {
    while (b < end) {
        if (*b >= 32) {
            // After a CR it would print over the row.
            if (column_ != used_ - rowStart_)
                return b;
            if (column_ == size_t(lines_.columns)) {
                // A full line: the character goes on the next one.
                lineFeed();
                continue;
            }
            size_t n = CopyPrintable(b, end, lines_.columns - column_, codes_.data() + used_);
            used_ += n;
            column_ += n;
            b += n;
            continue;
        }
        if (*b == '\r')
            column_ = 0;
        else if (*b == '\n')
            lineFeed();
        else if (*b == '\f')
            endDirectPage();
        else
            return b;
        ++b;
    }
    return b;
}

// The page model's bytes, up to the end of a line or page, where the page
// may go straight from the bytes again.
const uint8_t* PlainText::modelBytes(const uint8_t* b, const uint8_t* end) {
    const uint8_t* stop = FirstControl(b, end);
    while (stop < end && *stop != '\n' && *stop != '\f')
        stop = FirstControl(stop + 1, end);
    if (stop < end)
        ++stop;
    PrintBytes(layout_, b, size_t(stop - b));
    if (layout_.page.chars.empty() && !layout_.pageUsed)
        startDirect();
    return stop;
}

void PlainText::startDirect() {
    auto lines = PrintsPlainLines(layout_);
    if (!lines)
        return;
    direct_ = true;
    lines_ = *lines;
    row_ = layout_.y / LineSpacing;
    std::fill(rowEnd_.begin(), rowEnd_.end(), 0);
    used_ = rowStart_ = column_ = 0;
    size_t most = size_t(Rows) * size_t(lines_.columns);
    // Both are written 16 bytes at a time, the codes 64: room for more than
    // they hold. The text: a form feed, 3 bytes a code at most and a LF a row.
    if (codes_.size() < most + 64) {
        codes_.resize(most + 64);
        out_.resize(1 + 3 * most + Rows + 16);
    }
}

void PlainText::lineFeed() {
    if (row_ + 1 == Rows)
        return endDirectPage();
    rowEnd_[row_++] = used_;
    rowStart_ = used_;
    column_ = 0;
}

void PlainText::endDirectPage() {
    rowEnd_[row_] = used_;
    char* to = out_.data();
    if (layout_.pages > 0)
        *to++ = '\f';
    size_t from = 0;
    int blank = 0;
    for (int r = 0; r <= row_; ++r) {
        if (rowEnd_[r] == from) {
            ++blank;
            continue;
        }
        to = std::fill_n(to, blank, '\n');
        blank = 0;
        to = PutTextLine(codes_.data() + from, rowEnd_[r] - from, to);
        from = rowEnd_[r];
    }
    ++layout_.pages;
    layout_.y = 0;
    row_ = 0;
    used_ = rowStart_ = column_ = 0;
    written_(std::string_view(out_.data(), size_t(to - out_.data())));
}

// The page so far into the page model, as it would have printed it.
void PlainText::handOver() {
    rowEnd_[row_] = used_;
    auto& chars = layout_.page.chars;
    size_t from = 0;
    for (int r = 0; r <= row_; ++r) {
        for (size_t i = from; i < rowEnd_[r]; ++i)
            chars.push_back({int16_t((i - from) * lines_.width), int16_t(r * LineSpacing),
                             uint8_t(lines_.width), codes_[i], lines_.style, 0});
        from = rowEnd_[r];
    }
    layout_.pageUsed = !chars.empty();
    layout_.x = int(column_) * lines_.width;
    layout_.y = row_ * LineSpacing;
    direct_ = false;
}
