#pragma once
#include <string>

struct Kit;

// Helpers shared by the kit's own sources.
namespace kitimpl {
// A request or index the kit cannot work with: error 5 with what it was.
[[noreturn]] void ProgrammingError(const std::string& what);
// Moves the print position; a place off the screen is error 5, as LOCATE.
void Locate(Kit& kit, long row, long col);
// A number field of a request text, rounded to a whole number.
long RoundedNumber(const std::string& text);
// `times` characters of code page 437 code `code`.
inline std::string Chars(int code, int times = 1) {
    return std::string(static_cast<size_t>(times), static_cast<char>(code));
}
}  // namespace kitimpl
