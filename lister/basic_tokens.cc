#include "lister/basic_tokens.hh"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using packed_keywords::PackedSpelling;

// Entry k is the keyword of byte 0x81 + k; gaps are bytes the dialect
// leaves unused.
constexpr std::array<const char*, 0x74> OneByte = {
    "END",     "FOR",     "NEXT",    "DATA",    "INPUT",   "DIM",     "READ",    "LET",
    "GOTO",    "RUN",     "IF",      "RESTORE", "GOSUB",   "RETURN",  "REM",     "STOP",
    "PRINT",   "CLEAR",   "LIST",    "NEW",     "ON",      "WAIT",    "DEF",     "POKE",
    "CONT",    nullptr,   nullptr,   "OUT",     "LPRINT",  "LLIST",   nullptr,   "WIDTH",
    "ELSE",    "TRON",    "TROFF",   "SWAP",    "ERASE",   "EDIT",    "ERROR",   "RESUME",
    "DELETE",  "AUTO",    "RENUM",   "DEFSTR",  "DEFINT",  "DEFSNG",  "DEFDBL",  "LINE",
    "WHILE",   "WEND",    "CALL",    nullptr,   nullptr,   nullptr,   "WRITE",   "OPTION",
    "RANDOMIZE", "OPEN",  "CLOSE",   "LOAD",    "MERGE",   "SAVE",    "COLOR",   "CLS",
    "MOTOR",   "BSAVE",   "BLOAD",   "SOUND",   "BEEP",    "PSET",    "PRESET",  "SCREEN",
    "KEY",     "LOCATE",  nullptr,   "TO",      "THEN",    "TAB(",    "STEP",    "USR",
    "FN",      "SPC(",    "NOT",     "ERL",     "ERR",     "STRING$", "USING",   "INSTR",
    "'",       "VARPTR",  "CSRLIN",  "POINT",   "OFF",     "INKEY$",  nullptr,   nullptr,
    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   ">",       "=",       "<",
    "+",       "-",       "*",       "/",       "^",       "AND",     "OR",      "XOR",
    "EQV",     "IMP",     "MOD",     "\\",
};

// Behind 0xFD: conversions of the random-access buffer, from 0x81.
constexpr std::array<const char*, 0x0B> PrefixFD = {
    "CVI", "CVS", "CVD", "MKI$", "MKS$", "MKD$", nullptr, nullptr, nullptr, nullptr, "EXTERR",
};

// Behind 0xFE: statements added by the disk and graphics versions, from 0x81.
constexpr std::array<const char*, 0x28> PrefixFE = {
    "FILES",  "FIELD",  "SYSTEM", "NAME",   "LSET",    "RSET",    "KILL",   "PUT",
    "GET",    "RESET",  "COMMON", "CHAIN",  "DATE$",   "TIME$",   "PAINT",  "COM",
    "CIRCLE", "DRAW",   "PLAY",   "TIMER",  "ERDEV",   "IOCTL",   "CHDIR",  "MKDIR",
    "RMDIR",  "SHELL",  "ENVIRON", "VIEW",  "WINDOW",  "PMAP",    "PALETTE", "LCOPY",
    "CALLS",  nullptr,  nullptr,  "NOISE",  "PCOPY",   "TERM",    "LOCK",   "UNLOCK",
};

// Behind 0xFF: the functions, from 0x81.
constexpr std::array<const char*, 0x25> PrefixFF = {
    "LEFT$", "RIGHT$", "MID$",   "SGN",  "INT",  "ABS",  "SQR",  "RND",
    "SIN",   "LOG",    "EXP",    "COS",  "TAN",  "ATN",  "FRE",  "INP",
    "POS",   "LEN",    "STR$",   "VAL",  "ASC",  "CHR$", "PEEK", "SPACE$",
    "OCT$",  "HEX$",   "LPOS",   "CINT", "CSNG", "CDBL", "FIX",  "PEN",
    "STICK", "STRIG",  "EOF",    "LOC",  "LOF",
};

template <size_t N>
const char* Lookup(const std::array<const char*, N>& table, uint8_t token) {
    if (token < 0x81 || token - 0x81u >= N)
        return nullptr;
    return table[token - 0x81];
}

struct Spelling {
    const char* text;
    size_t length;
    unsigned token;
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
int LetterNo(char c) {
    c = Upper(c);
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// The same tables the other way round: the keywords by their first two
// letters (every keyword that begins with a letter has a second one),
// longest first, so that the first that matches is the longest.
struct KeywordIndex {
    std::array<std::array<std::vector<Spelling>, 26>, 26> byLetters;

    template <size_t N>
    void add(const std::array<const char*, N>& table, unsigned prefix) {
        for (size_t k = 0; k < N; ++k) {
            const char* kw = table[k];
            if (kw && LetterNo(kw[0]) >= 0 && LetterNo(kw[1]) >= 0)
                byLetters[LetterNo(kw[0])][LetterNo(kw[1])].push_back(
                    {kw, std::strlen(kw), prefix * 256 + 0x81 + unsigned(k)});
        }
    }

    KeywordIndex() {
        add(OneByte, 0);
        add(PrefixFD, token::PrefixFD);
        add(PrefixFE, token::PrefixFE);
        add(PrefixFF, token::PrefixFF);
        for (auto& row : byLetters)
            for (auto& list : row)
                std::stable_sort(list.begin(), list.end(),
                                 [](const Spelling& a, const Spelling& b) {
                                     return a.length > b.length;
                                 });
    }
};

// Made on first use, as is the quick search's table below: most runs read
// no line as the interpreter does, and making both is half the work of a
// short run's start.
const KeywordIndex& Index() {
    static const KeywordIndex index;
    return index;
}

static_assert(std::endian::native == std::endian::little, "the bytes are packed low first");

// Keywords that programs use most, most used first: in the quick search
// they come first among those of their two letters, where no longer
// keyword that they begin must come before them (PRINT before PRESET,
// GOTO before GOSUB, but INPUT before INP all the same).
constexpr const char* Common[] = {
    "PRINT", "GOTO", "IF",  "THEN",   "GOSUB",  "RETURN", "NEXT",  "FOR",   "TO",
    "ELSE",  "INPUT", "LET", "DATA",  "READ",   "DIM",    "END",   "REM",   "AND",
    "OR",    "USING", "LOCATE", "COLOR", "CLS", "LEFT$",  "RIGHT$", "MID$", "CHR$",
    "STR$",  "LEN",  "INT", "RND",    "VAL",    "ON",     "STEP",  "TAB(",  "NOT",
    "LPRINT", "OPEN", "CLOSE", "WHILE", "WEND", "STOP",   "INKEY$",
};

// The order of a bucket for the quick search.
std::vector<Spelling> CommonFirst(std::vector<Spelling> list) {
    auto rank = [](const Spelling& s) {
        for (size_t i = 0; i < std::size(Common); ++i)
            if (std::strcmp(Common[i], s.text) == 0)
                return i;
        return std::size(Common);
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const Spelling& a, const Spelling& b) { return rank(a) < rank(b); });
    // A keyword that a later one begins with goes behind it.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].length > list[i].length &&
                std::strncmp(list[j].text, list[i].text, list[i].length) == 0) {
                std::rotate(list.begin() + long(i), list.begin() + long(j),
                            list.begin() + long(j) + 1);
                j = i;
            }
    return list;
}

struct PackedIndex {
    std::vector<PackedSpelling> spellings;
    std::array<uint16_t, 26 * 26> bucketStart{};

    PackedIndex() {
        // The end of every bucket: it matches every word, as no keyword.
        // The empty buckets share the first.
        const PackedSpelling end{0, 0, 0, 0, ""};
        spellings.push_back(end);
        for (size_t a = 0; a < 26; ++a)
            for (size_t b = 0; b < 26; ++b) {
                if (Index().byLetters[a][b].empty())
                    continue;
                bucketStart[26 * a + b] = uint16_t(spellings.size());
                for (const Spelling& s : CommonFirst(Index().byLetters[a][b])) {
                    PackedSpelling p{0, 0, s.token, uint32_t(s.length), s.text};
                    for (size_t i = 0; i < s.length && i < 8; ++i) {
                        bool letter = LetterNo(s.text[i]) >= 0;
                        p.value |= uint64_t(uint8_t(s.text[i])) << (8 * i);
                        p.mask |= uint64_t(letter ? 0xDF : 0xFF) << (8 * i);
                    }
                    spellings.push_back(p);
                }
                spellings.push_back(end);
            }
    }
};


}  // namespace

KeywordAt LongestKeywordAt(std::string_view text) {
    if (text.size() < 2)
        return {};
    int first = LetterNo(text[0]), second = LetterNo(text[1]);
    if (first < 0 || second < 0)
        return {};
    for (const Spelling& s : Index().byLetters[first][second]) {
        if (s.length > text.size())
            continue;
        size_t i = 2;
        while (i < s.length && Upper(text[i]) == s.text[i])
            ++i;
        if (i == s.length)
            return {s.token, s.length};
    }
    return {};
}

KeywordAt QuickLongestKeywordAt(std::string_view text) {
    uint64_t word = 0;
    std::memcpy(&word, text.data(), std::min<size_t>(text.size(), 8));
    return QuickLongestKeywordAt(text, word);
}

namespace packed_keywords {

PackedTable MakeTable() {
    static const PackedIndex packed;
    return {packed.spellings.data(), packed.bucketStart.data()};
}

KeywordAt LongerThanEight(const PackedSpelling* p, std::string_view text, uint64_t word) {
    for (;; ++p) {
        if ((word & p->mask) != p->value)
            continue;
        if (p->length <= 8)
            return {p->token, p->length};
        if (p->length > text.size())
            continue;
        size_t i = 8;
        while (i < p->length && Upper(text[i]) == p->text[i])
            ++i;
        if (i == p->length)
            return {p->token, p->length};
    }
}

}  // namespace packed_keywords

const char* KeywordOfToken(uint8_t token) { return Lookup(OneByte, token); }

const char* KeywordOfPrefixedToken(uint8_t prefix, uint8_t token) {
    switch (prefix) {
    case token::PrefixFD: return Lookup(PrefixFD, token);
    case token::PrefixFE: return Lookup(PrefixFE, token);
    case token::PrefixFF: return Lookup(PrefixFF, token);
    default: return nullptr;
    }
}
