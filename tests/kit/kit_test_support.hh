#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/screen.hh"

// Screen assertions for tests that drive a program or the kit on a fake
// machine. Rows and columns count from 1.

// The characters of `row` from `col` on, `length` of them (to the row's end
// when negative).
inline std::string ScreenText(const Screen& screen, int row, int col = 1, int length = -1) {
    std::string text = screen.rowText(row).substr(static_cast<size_t>(col - 1));
    return length < 0 ? text : text.substr(0, static_cast<size_t>(length));
}

// The row without its trailing blanks.
inline std::string ScreenRow(const Screen& screen, int row) {
    std::string text = screen.rowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// `text` stands on `row` from column 1 and only blanks follow it.
#define EXPECT_SCREEN_ROW(screen, row, text) EXPECT_EQ(ScreenRow((screen), (row)), (text))

// `text` stands on `row` starting in column `col`.
#define EXPECT_SCREEN_AT(screen, row, col, text) \
    EXPECT_EQ(ScreenText((screen), (row), (col), static_cast<int>(std::string(text).size())), \
              (text))

#define EXPECT_CURSOR_AT(screen, row, col)             \
    do {                                               \
        EXPECT_EQ((screen).cursorRow(), (row));        \
        EXPECT_EQ((screen).cursorCol(), (col));        \
    } while (0)

// Every cell of `row` from `first` to `last` is a blank.
inline bool ScreenBlank(const Screen& screen, int row, int first = 1, int last = Screen::Cols) {
    for (int c = first; c <= last; ++c)
        if (screen.at(row, c).ch != ' ')
            return false;
    return true;
}
