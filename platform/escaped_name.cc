#include "platform/escaped_name.hh"

#include <cstdio>

namespace {

// The length of the UTF-8 character at the start of `s` when it is a valid
// one and no control character; else 0.
size_t PrintableUtf8Length(std::string_view s) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = at(0);
    size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0) ||
        (lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) >= 0x90))
        return 0;
    if (lead == 0xC2 && at(1) < 0xA0)
        return 0;
    return n;
}

}  // namespace

std::string EscapedName(std::string_view name, Backslash backslash) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            if (size_t n = PrintableUtf8Length(name.substr(i))) {
                out.append(name, i, n);
                i += n - 1;
                continue;
            }
        }
        if (c == '\\' && backslash == Backslash::Escaped) {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else if (b >= '\a' && b <= '\r') {
            out += '\\';
            out += "abtnvfr"[b - '\a'];
        } else {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", b);
            out += octal;
        }
    }
    return out;
}
