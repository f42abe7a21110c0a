#include "platform/escaped_name.hh"

#include <cstdio>

#include "platform/utf8.hh"

namespace {

// The length of the UTF-8 character at the start of `s` when it is a valid
// one and no control character (C1: U+0080 to U+009F); else 0.
size_t PrintableUtf8Length(std::string_view s) {
    size_t n = Utf8Length(s);
    bool c1 = n == 2 && static_cast<unsigned char>(s[0]) == 0xC2 &&
              static_cast<unsigned char>(s[1]) < 0xA0;
    return c1 ? 0 : n;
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
