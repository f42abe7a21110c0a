#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// PC text attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
// Foregrounds 16-31 are the blinking forms of 0-15.
constexpr uint8_t MakeAttr(int fg, int bg) {
    return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | ((fg & 16) ? 0x80 : 0));
}
constexpr int AttrForeground(uint8_t a) { return a & 15; }
constexpr int AttrBackground(uint8_t a) { return (a >> 4) & 7; }
constexpr bool AttrBlink(uint8_t a) { return a & 0x80; }
constexpr uint8_t NormalAttr = MakeAttr(7, 0);

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = NormalAttr;
    bool operator==(const Cell&) const = default;
};

enum class CursorShape { Underline, Block };

// The 80x25 text screen of the emulated PC: character codes of code page
// 437 with attributes, and the cursor. It knows nothing about terminals.
// Rows and columns count from 1.
class Screen {
public:
    static constexpr int Rows = 25;
    static constexpr int Cols = 80;

    const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
    void put(int row, int col, uint8_t ch, uint8_t attr);
    // Puts characters one after the other from a position on; those that
    // would fall beyond column 80 are dropped.
    void putText(int row, int col, std::string_view text, uint8_t attr);
    void clear(uint8_t attr = NormalAttr);
    // Moves rows top+1..bottom up by one and blanks row bottom.
    void scrollUp(int top, int bottom, uint8_t attr = NormalAttr);

    // The characters of a row as code page 437 bytes (80 of them).
    std::string rowText(int row) const;

    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    bool cursorVisible() const { return cursorVisible_; }
    CursorShape cursorShape() const { return cursorShape_; }
    // Inline: the kit places and hides the cursor in every call it serves.
    void setCursor(int row, int col) {
        cursorRow_ = std::clamp(row, 1, Rows);
        cursorCol_ = std::clamp(col, 1, Cols);
        ++generation_;
    }
    // Hiding a hidden cursor changes nothing, and so does not count as a
    // change: the kit hides it at every call.
    void setCursorVisible(bool visible) {
        if (visible != cursorVisible_) {
            cursorVisible_ = visible;
            ++generation_;
        }
    }
    void setCursorShape(CursorShape shape);

    // Bumped by every change, so that a front end can tell when to redraw
    // and a writer whether the screen still holds what it wrote.
    uint64_t generation() const { return generation_; }

private:
    static int index(int row, int col) { return (row - 1) * Cols + (col - 1); }

    std::array<Cell, Rows * Cols> cells_{};
    int cursorRow_ = 1;
    int cursorCol_ = 1;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::Underline;
    uint64_t generation_ = 0;
};
