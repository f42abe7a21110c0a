#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The length of the UTF-8 character that `s` starts with: 1 for ASCII, 2
// to 4 for a well-formed longer one; 0 for a byte that starts none (a
// stray continuation, an overlong form, a surrogate, past U+10FFFF, cut
// short).
inline size_t Utf8Length(std::string_view s) {
    if (s.empty())
        return 0;
    auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || s.size() < n)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0) ||
        (lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) >= 0x90))
        return 0;
    return n;
}

// A host name as UTF-8, for what must be UTF-8 (a PDF's or a web page's
// title): a byte of another character set (Latin-1) is U+FFFD.
inline std::string ValidUtf8(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (size_t n = Utf8Length(s.substr(i))) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\uFFFD";
            ++i;
        }
    }
    return out;
}
