#include "platform/screen.hh"

#include <algorithm>

void Screen::put(int row, int col, uint8_t ch, uint8_t attr) {
    if (row < 1 || row > Rows || col < 1 || col > Cols)
        return;
    cells_[index(row, col)] = Cell{ch, attr};
    ++generation_;
}

namespace {
void PutBlock(Cell* __restrict cell, const char* __restrict text, uint8_t attr) {
    for (size_t j = 0; j < 16; ++j)
        cell[j] = Cell{static_cast<uint8_t>(text[j]), attr};
}

// In blocks of 16, which the compiler does with a few vector instructions:
// a listing's progress message rewrites a whole row for every line. The
// last block ends at the last cell, writing some cells of the block before
// it again with the same values.
void PutCells(Cell* cell, const char* text, size_t n, uint8_t attr) {
    if (n < 16) {
        for (size_t i = 0; i < n; ++i)
            cell[i] = Cell{static_cast<uint8_t>(text[i]), attr};
        return;
    }
    for (size_t i = 0; i + 16 < n; i += 16)
        PutBlock(cell + i, text + i, attr);
    PutBlock(cell + n - 16, text + n - 16, attr);
}
}  // namespace

void Screen::putText(int row, int col, std::string_view text, uint8_t attr) {
    if (row < 1 || row > Rows || col < 1 || col > Cols)
        return;
    size_t n = std::min(text.size(), static_cast<size_t>(Cols - col + 1));
    PutCells(&cells_[index(row, col)], text.data(), n, attr);
    ++generation_;
}

void Screen::clear(uint8_t attr) {
    cells_.fill(Cell{' ', attr});
    ++generation_;
}

void Screen::scrollUp(int top, int bottom, uint8_t attr) {
    top = std::max(top, 1);
    bottom = std::min(bottom, Rows);
    if (top > bottom)
        return;
    if (top < bottom)
        std::copy(cells_.begin() + index(top + 1, 1), cells_.begin() + index(bottom, 1) + Cols,
                  cells_.begin() + index(top, 1));
    std::fill(cells_.begin() + index(bottom, 1), cells_.begin() + index(bottom, 1) + Cols,
              Cell{' ', attr});
    ++generation_;
}

std::string Screen::rowText(int row) const {
    std::string text(Cols, ' ');
    for (int c = 1; c <= Cols; ++c)
        text[c - 1] = static_cast<char>(at(row, c).ch);
    return text;
}

void Screen::setCursorShape(CursorShape shape) {
    cursorShape_ = shape;
    ++generation_;
}
