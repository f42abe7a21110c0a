#pragma once
#include <cstdint>
#include <string>

// Floating-point constants as the interpreter stores them (Microsoft Binary
// Format: mantissa bytes low to high, the top bit of the last one the sign,
// then the exponent byte biased by 128; exponent 0 is zero) and as LIST
// writes them back.

// `bytes` holds 4 (single precision) or 8 (double precision) bytes.
long double MbfValue(const uint8_t* bytes, int size);

// The number as PRINT shows it without its sign position: up to 7
// significant digits (16 for double precision), written out in full when
// that is no less exact, otherwise scaled with E (D for double precision)
// and a two-digit exponent: .5, 1E+07, -1.5D-20.
std::string BasicNumberText(long double value, bool isDouble);

// The constant as LIST writes it: a single-precision value that would read
// back as an integer gets "!", a double-precision one without its D
// exponent gets "#".
std::string ListedConstant(long double value, bool isDouble);
