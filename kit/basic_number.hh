#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Numbers the way BASIC reads and writes them.

// Rounds to the nearest integer, halves away from zero: 33.5 -> 34,
// -2.5 -> -3.
long RoundHalfAway(double v);

// The decimal text of a number built into a string: the sign position (a
// space, or "-") followed by the digits, single-precision style:
// 5 -> " 5", -7 -> "-7", 2.5 -> " 2.5", 0.25 -> " .25", 1e8 -> " 1E+08".
std::string NumberText(double v);

struct NumberReading {
    double value = 0;       // the number read, 0 when there is none
    bool overflow = false;  // beyond single precision, or &H/&O beyond 16 bits
};

// Reads a number from the start of `text`: blanks, tabs and line feeds are
// skipped wherever they stand; an optional sign, digits with at most one
// decimal point and an optional exponent (E or D); or &H hex, &O or &
// octal as a 16-bit whole number; a trailing %, # or ! is allowed. Reading
// stops at the first character that cannot continue the number.
NumberReading ReadNumber(std::string_view text);
