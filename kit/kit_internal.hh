#pragma once
#include <string>

#include "kit/kit.hh"

// Helpers shared by the kit's own sources.
namespace kitimpl {
// A request or index the kit cannot work with: error 5 with what it was.
[[noreturn]] void ProgrammingError(const std::string& what);
[[noreturn]] void OffScreen(long row, long col);
// A place off the screen is error 5, as with LOCATE.
inline void CheckOnScreen(long row, long col) {
    if (row < 1 || row > Screen::Rows || col < 1 || col > Screen::Cols)
        OffScreen(row, col);
}
// Moves the print position to a place that must be on the screen.
inline void Locate(Kit& kit, long row, long col) {
    CheckOnScreen(row, col);
    kit.screen.locate(static_cast<int>(row), static_cast<int>(col));
}
// A number field of a request text, rounded to a whole number.
long ReadRoundedNumber(const std::string& text);
// The same, inline for a row of one or two digits, as nearly every request
// starts with.
inline long RoundedNumber(const std::string& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() == 1 && digit(text[0]))
        return text[0] - '0';
    if (text.size() == 2 && digit(text[0]) && digit(text[1]))
        return (text[0] - '0') * 10 + (text[1] - '0');
    return ReadRoundedNumber(text);
}
// `times` characters of code page 437 code `code`.
inline std::string Chars(int code, int times = 1) {
    return std::string(static_cast<size_t>(times), static_cast<char>(code));
}
}  // namespace kitimpl
