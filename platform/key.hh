/*
 * Gives a key press a two-byte value that can be built and compared at compile time. The scan
 * constants are bare codes; the keys constants wrap such a code, or a character code, in a Key,
 * and the key decoder's table hands those out. Both bytes count in a comparison, so character(75),
 * the letter K, differs from extended(75), which is Left.
 */
#pragma once
#include <cstdint>

// One key press as DOS delivers it: a single character (1-255), or an
// extended key, which arrives as the character 0 followed by its scan code.
struct Key {
    uint8_t ch = 0;
    uint8_t scan = 0;

    static constexpr Key character(uint8_t c) { return Key{c, 0}; }
    static constexpr Key extended(uint8_t s) { return Key{0, s}; }

    // A default Key{} also answers true, as its ch is 0.
    constexpr bool isExtended() const { return ch == 0; }
    constexpr bool operator==(const Key&) const = default;
};

namespace scan {
constexpr uint8_t ShiftTab = 15;
constexpr uint8_t F1 = 59;
constexpr uint8_t F10 = 68;
constexpr uint8_t Home = 71;
constexpr uint8_t Up = 72;
constexpr uint8_t PgUp = 73;
constexpr uint8_t Left = 75;
constexpr uint8_t Right = 77;
constexpr uint8_t End = 79;
constexpr uint8_t Down = 80;
constexpr uint8_t PgDn = 81;
constexpr uint8_t Ins = 82;
constexpr uint8_t Del = 83;
constexpr uint8_t CtrlEnd = 117;
}  // namespace scan

namespace keys {
constexpr Key CtrlC = Key::character(3);
constexpr Key Backspace = Key::character(8);
constexpr Key Tab = Key::character(9);
constexpr Key Enter = Key::character(13);
constexpr Key CtrlX = Key::character(24);
constexpr Key Esc = Key::character(27);
constexpr Key Up = Key::extended(scan::Up);
constexpr Key Down = Key::extended(scan::Down);
constexpr Key Left = Key::extended(scan::Left);
constexpr Key Right = Key::extended(scan::Right);
constexpr Key Home = Key::extended(scan::Home);
constexpr Key End = Key::extended(scan::End);
constexpr Key PgUp = Key::extended(scan::PgUp);
constexpr Key PgDn = Key::extended(scan::PgDn);
constexpr Key Ins = Key::extended(scan::Ins);
constexpr Key Del = Key::extended(scan::Del);
constexpr Key CtrlEnd = Key::extended(scan::CtrlEnd);
constexpr Key ShiftTab = Key::extended(scan::ShiftTab);
// Holds for n from 1 to 10: F(10) is 59 + 10 - 1 = 68. F11 and F12 do not follow on; the decoder
// gives them 133 and 134 itself.
constexpr Key F(int n) { return Key::extended(static_cast<uint8_t>(scan::F1 + n - 1)); }
}  // namespace keys
