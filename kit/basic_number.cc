#include "kit/basic_number.hh"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>

long RoundHalfAway(double v) {
    // Most values are whole already (a row, a function number): those need
    // neither rounding nor the floor calls.
    if (v > -1e9 && v < 1e9) {
        long whole = static_cast<long>(v);
        if (whole == v)
            return whole;
    }
    return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

std::string NumberText(double v) {
    float f = static_cast<float>(v);
    std::string sign = f < 0 ? "-" : " ";
    double a = std::fabs(static_cast<double>(f));
    if (a == 0)
        return " 0";
    // Whole numbers below 10^7 are their digits; page and line numbers go
    // this way, without the cost of formatting a floating-point value.
    if (a < 1e7 && a == std::floor(a))
        return sign + std::to_string(static_cast<long>(a));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", a);
    std::string s(buf);
    if (a >= 1e7 || s.find('e') != std::string::npos) {
        // Scientific: up to 7 significant digits, as 1.234567E+08 or 1.5E-05.
        std::snprintf(buf, sizeof buf, "%.6E", a);
        std::string sci(buf);
        auto e = sci.find('E');
        std::string mant = sci.substr(0, e), exp = sci.substr(e + 1);
        while (mant.back() == '0')
            mant.pop_back();
        if (mant.back() == '.')
            mant.pop_back();
        int ex = std::atoi(exp.c_str());
        std::snprintf(buf, sizeof buf, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
        return sign + mant + buf;
    }
    if (s.size() > 1 && s[0] == '0' && s[1] == '.')
        s.erase(0, 1);
    return sign + s;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

struct Cursor {
    std::string_view text;
    size_t pos = 0;
    // The next character that is not a blank, upper-cased; 0 at the end.
    char peek() {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        return pos < text.size() ? Upper(text[pos]) : 0;
    }
    void take() { ++pos; }
};

// An optionally signed run of digits, short enough to be exact in a double
// when added up digit by digit: the same value strtod gives, much faster
// (progress messages read their row number for every line listed).
double WholeNumber(std::string_view digits) {
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.remove_prefix(1);
    double v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return negative ? -v : v;
}

NumberReading ReadRadix(Cursor& in, int radix) {
    unsigned long v = 0;
    bool overflow = false;
    for (;;) {
        char c = in.peek();
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (radix == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0 || d >= radix)
            break;
        in.take();
        v = v * radix + d;
        if (v > 0xFFFF)
            overflow = true, v = 0xFFFF;
    }
    if (in.peek() == '%' || in.peek() == '#' || in.peek() == '!')
        in.take();
    if (overflow)
        return {0, true};
    // A 16-bit pattern: &HFFFF is -1.
    return {static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v))), false};
}
}  // namespace

NumberReading ReadNumber(std::string_view text) {
    // A field of digits alone, such as the row of a progress message shown
    // for every line listed, is its value as it stands.
    if (!text.empty() && text.size() <= 15 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {static_cast<double>(static_cast<float>(WholeNumber(text))), false};
    Cursor in{text};
    if (in.peek() == '&') {
        in.take();
        char c = in.peek();
        if (c == 'H') {
            in.take();
            return ReadRadix(in, 16);
        }
        if (c == 'O')
            in.take();
        return ReadRadix(in, 8);
    }
    std::string digits;
    char c = in.peek();
    if (c == '+' || c == '-') {
        digits += c;
        in.take();
    }
    bool point = false, any = false, exponent = false;
    for (;;) {
        c = in.peek();
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            break;
        }
        in.take();
    }
    if (any && (c == 'E' || c == 'D')) {
        size_t save = in.pos;
        in.take();
        std::string exp = "E";
        char s = in.peek();
        if (s == '+' || s == '-') {
            exp += s;
            in.take();
        }
        bool expDigits = false;
        while ((s = in.peek()) >= '0' && s <= '9') {
            exp += s;
            expDigits = true;
            in.take();
        }
        if (expDigits) {
            digits += exp;
            exponent = true;
        }
        else if (exp.size() == 1)
            in.pos = save + 1;  // "1E" reads as 1; the E is used up
    }
    if (!any)
        return {0, false};
    double v = point || exponent || digits.size() > 15
                   ? std::strtod(digits.c_str(), nullptr)
                   : WholeNumber(digits);
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return {0, true};
    return {static_cast<double>(static_cast<float>(v)), false};
}
