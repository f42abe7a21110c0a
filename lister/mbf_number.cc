#include "lister/mbf_number.hh"

#include <cmath>
#include <cstdio>
#include <cstdlib>

long double MbfValue(const uint8_t* bytes, int size) {
    uint8_t exponent = bytes[size - 1];
    if (exponent == 0)
        return 0;
    // The top mantissa bit is always 1 and so is not stored; its place holds the sign.
    uint64_t mantissa = bytes[size - 2] | 0x80u;
    for (int i = size - 3; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[i];
    int bits = (size - 1) * 8;
    // ldexp by powers of two, each exact: std::ldexp of a long double is
    // the one call that would load the maths library at every start.
    long double v = static_cast<long double>(mantissa);
    int e = exponent - 128 - bits;
    for (; e >= 32; e -= 32)
        v *= 0x1p32L;
    for (; e <= -32; e += 32)
        v *= 0x1p-32L;
    v = e >= 0 ? v * static_cast<long double>(uint64_t{1} << e) : v / static_cast<long double>(uint64_t{1} << -e);
    return (bytes[size - 2] & 0x80) ? -v : v;
}

std::string BasicNumberText(long double value, bool isDouble) {
    if (value == 0)
        return "0";
    const int precision = isDouble ? 16 : 7;
    std::string sign = value < 0 ? "-" : "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, std::fabs(value));
    std::string s = buf;
    size_t e = s.find('e');
    int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = int(digits.size());
    const int point = exponent + 1;  // digits in front of the decimal point

    if (point > 0 && point <= precision) {
        if (n <= point)
            return sign + digits + std::string(point - n, '0');
        return sign + digits.substr(0, point) + "." + digits.substr(point);
    }
    if (point <= 0 && n - point <= precision)
        return sign + "." + std::string(-point, '0') + digits;

    std::string text = sign + digits.substr(0, 1);
    if (n > 1)
        text += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "%c%c%02d", isDouble ? 'D' : 'E', exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    return text + buf;
}

std::string ListedConstant(long double value, bool isDouble) {
    std::string text = BasicNumberText(value, isDouble);
    if (isDouble) {
        if (text.find('D') == std::string::npos)
            text += '#';
    } else if (text.find_first_of(".E") == std::string::npos) {
        text += '!';
    }
    return text;
}
