#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The keywords of GW-BASIC's tokenized program text, both ways: from a
// token to its keyword for the binary-program reader, from a keyword to its
// token for the line reader.

namespace token {
constexpr uint8_t Data = 0x84;
constexpr uint8_t Goto = 0x89;
constexpr uint8_t Run = 0x8A;
constexpr uint8_t Restore = 0x8C;
constexpr uint8_t Gosub = 0x8D;
constexpr uint8_t Return = 0x8E;
constexpr uint8_t Rem = 0x8F;
constexpr uint8_t List = 0x93;
constexpr uint8_t On = 0x95;
constexpr uint8_t Llist = 0x9E;
constexpr uint8_t Else = 0xA1;
constexpr uint8_t Edit = 0xA6;
constexpr uint8_t Error = 0xA7;
constexpr uint8_t Resume = 0xA8;
constexpr uint8_t Delete = 0xA9;
constexpr uint8_t Auto = 0xAA;
constexpr uint8_t Renum = 0xAB;
constexpr uint8_t While = 0xB1;
constexpr uint8_t Then = 0xCD;
constexpr uint8_t Fn = 0xD1;
constexpr uint8_t Apostrophe = 0xD9;
constexpr uint8_t Plus = 0xE9;
// Introduce a second byte that picks the keyword.
constexpr uint8_t PrefixFD = 0xFD;
constexpr uint8_t PrefixFE = 0xFE;
constexpr uint8_t PrefixFF = 0xFF;
}  // namespace token

// The keyword a one-byte token (0x81 up) stands for, as LIST spells it;
// nullptr for a byte that is no keyword of the dialect (0xFD to 0xFF are
// prefixes, never keywords by themselves).
const char* KeywordOfToken(uint8_t token);
// The keyword of a two-byte token: `prefix` 0xFD, 0xFE or 0xFF and the byte
// behind it; nullptr when the pair names none.
const char* KeywordOfPrefixedToken(uint8_t prefix, uint8_t token);

// The longest keyword spelt with a letter first that `text` begins with,
// letters compared without regard to case: its token (the byte, or for a
// two-byte token prefix * 256 + byte) and its length; length 0 when none.
struct KeywordAt {
    unsigned token = 0;
    size_t length = 0;
};
KeywordAt LongestKeywordAt(std::string_view text);
// The same, comparing up to eight bytes at once: for the line reader, which
// asks at the start of every word.
KeywordAt QuickLongestKeywordAt(std::string_view text);
// The same with the text's first eight bytes at hand in `word`, the first
// lowest, zeros behind the text's end (below). Inline: the line reader asks
// at every word.
KeywordAt QuickLongestKeywordAt(std::string_view text, uint64_t word);

// The keywords' spellings as numbers: the first eight bytes, and a mask
// that folds the case of the letters among them and drops the bytes behind
// the keyword. Longer keywords (RANDOMIZE) compare the rest byte by byte.
// All in one array, by first two letters: the candidates of letters a, b
// (0 to 25) are those from bucketStart[26 * a + b] on, each before the
// shorter ones it begins with (so that the first that matches is the
// longest), the most used first otherwise, up to an end that matches every
// word with a length of 0: a search needs no bound of its own.
namespace packed_keywords {
struct PackedSpelling {
    uint64_t value, mask;
    unsigned token;
    uint32_t length;
    const char* text;
};
struct PackedTable {
    const PackedSpelling* spellings;
    const uint16_t* bucketStart;
};
PackedTable MakeTable();
// Made on first use (a run that reads no line as the interpreter does
// never makes it); inline, so that a search pays only the test that it
// is made.
inline const PackedTable& Table() {
    static const PackedTable table = MakeTable();
    return table;
}
// The search from `p` on, where its first eight bytes match a candidate
// longer than that.
KeywordAt LongerThanEight(const PackedSpelling* p, std::string_view text, uint64_t word);
}  // namespace packed_keywords

// The same for a text that begins with two letters, a and b (0 to 25), as
// a reader knows that has looked at them: `bucket` is 26 * a + b.
inline KeywordAt QuickLongestKeywordAt(std::string_view text, uint64_t word, size_t bucket,
                                       const packed_keywords::PackedTable& table) {
    using namespace packed_keywords;
    for (const PackedSpelling* p = table.spellings + table.bucketStart[bucket];; ++p)
        if ((word & p->mask) == p->value)
            return p->length <= 8 ? KeywordAt{p->token, p->length}
                                  : LongerThanEight(p, text, word);
}

// The same with the table at hand, for a loop that asks many times.
inline KeywordAt QuickLongestKeywordAt(std::string_view text, uint64_t word,
                                       const packed_keywords::PackedTable& table) {
    using namespace packed_keywords;
    if (text.size() < 2)
        return {};
    // A byte is a letter when, with its case folded, it is 0 to 25 above 'a'.
    unsigned first = (unsigned(word & 0xFF) | 0x20) - 'a';
    unsigned second = (unsigned(word >> 8 & 0xFF) | 0x20) - 'a';
    if (first > 25 || second > 25)
        return {};
    return QuickLongestKeywordAt(text, word, 26 * first + second, table);
}

inline KeywordAt QuickLongestKeywordAt(std::string_view text, uint64_t word) {
    return QuickLongestKeywordAt(text, word, packed_keywords::Table());
}
