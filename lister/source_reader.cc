#include "lister/source_reader.hh"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/control_bytes.hh"
#include "platform/dos_error.hh"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
constexpr int EndOfFileMark = 26;

bool AtEndByte(int b) { return b < 0 || b == EndOfFileMark; }

bool IsLineEndByte(char c) { return c == '\n' || c == '\r' || c == EndOfFileMark; }

// Bit i set where byte i of the 16 from `p` is `c`, the 16 compared at once
// where the machine can (SSE2: every x86-64). The texts of a line are a
// few dozen bytes, too short for a call to memchr per search to pay.
unsigned ByteMarks(const char* p, char c) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
    unsigned marks = 0;
    for (int i = 0; i < 16; ++i)
        marks |= unsigned(p[i] == c) << i;
    return marks;
#endif
}

// Bit i set where byte i of the 16 from `p` is `c` or `d`.
unsigned ByteMarks(const char* p, char c, char d) {
#if defined(__SSE2__)
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(d)))));
#else
    return ByteMarks(p, c) | ByteMarks(p, d);
#endif
}

// A 64-byte block from `i` on with control codes at the bits of `found`:
// `i` moves to the first of them, which ends the line when it is a line's
// end (and then no other control code came before it).
inline bool FirstControlEndsLine(const char* p, uint64_t found, size_t& i, bool& plain) {
    i += std::countr_zero(found);
    if (!IsLineEndByte(p[i]))
        return false;
    plain = true;
    return true;
}

// The first CR, LF or end-of-file mark in `bytes`, or its size when there is
// none. `plain` tells when no byte below 32 stands in front of it (as far as
// this search can tell at no cost: where it found the end in one step).
size_t LineEnd(std::string_view bytes, bool& plain) {
    const char* p = bytes.data();
    size_t i = 0, size = bytes.size();
    plain = false;
#if defined(__SSE2__)
    // 64 bytes at a time, where they are at hand: most lines end within
    // the first 64, so the loop is left where it is expected to be, rather
    // than at a 16-byte block that cannot be told in advance. The bytes
    // looked for are control codes, which lines rarely hold otherwise: the
    // first of those is looked at, and only a line with another one (a
    // tab) is searched on exactly.
    auto controls = [](const char* block) { return static_cast<uint64_t>(ControlBits(block)); };
    for (; i + 64 <= size; i += 64) {
        uint64_t found = controls(p + i) | controls(p + i + 16) << 16 |
                         controls(p + i + 32) << 32 | controls(p + i + 48) << 48;
        if (found != 0) {
            if (FirstControlEndsLine(p, found, i, plain))
                return i;
            break;
        }
    }
#endif
    for (; i + 16 <= size; i += 16) {
#if defined(__SSE2__)
        // Most blocks hold no byte up to the end-of-file mark's at all: one
        // test for those, and the three marks only in a block that does.
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i mark = _mm_set1_epi8(EndOfFileMark);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, mark), mark)) == 0)
            continue;
#endif
        unsigned ends = ByteMarks(p + i, '\r') | ByteMarks(p + i, '\n') |
                        ByteMarks(p + i, EndOfFileMark);
        if (ends != 0)
            return i + std::countr_zero(ends);
    }
    for (; i < size; ++i)
        if (IsLineEndByte(p[i]))
            return i;
    return size;
}

size_t LineEnd(std::string_view bytes) {
    bool plain;
    return LineEnd(bytes, plain);
}

#if defined(__x86_64__) && defined(__GNUC__)
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool Avx2 = HasAvx2();

// LineEnd's 64 bytes in two steps of 32 (AVX2); from a block with another
// control code than the end on, the narrow search goes on.
[[gnu::target("avx2")]] size_t LineEndWide(std::string_view bytes, bool& plain) {
    const char* p = bytes.data();
    size_t i = 0, size = bytes.size();
    const __m256i limit = _mm256_set1_epi8(31);
    for (; i + 64 <= size; i += 64) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        uint64_t found =
            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(low, limit), limit)))) |
            uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(high, limit), limit))))
                << 32;
        if (found != 0) {
            if (FirstControlEndsLine(p, found, i, plain))
                return i;
            break;
        }
    }
    // The rest, from the block where LineEnd's own 64s would stop too.
    return i + LineEnd(bytes.substr(i), plain);
}
#endif

// Bit i set where byte i of the 32 from `p` is `c`.
uint32_t ChunkMarks(const char* p, char c) { return ByteMarks(p, c) | ByteMarks(p + 16, c) << 16; }

// `readable` bytes from text.data() on may be read, at least its size: a
// last block with 32 of them at hand is read where it lies, its marks past
// the text's end masked off, and only a shorter one is copied.
void MarkLine(std::string_view text, size_t readable, LineMarks& m) {
    const char* p = text.data();
    size_t size = text.size();
    m.quotes.clear();
    m.colons.clear();
    m.loopLetters.clear();
    m.lastApostrophe = 0;
    char rest[32];
    uint32_t blankBefore = 0;  // bit 0: a blank just in front of the chunk
    for (size_t at = 0; at < size; at += 32) {
        const char* chunk = p + at;
        uint32_t inText = ~uint32_t{0};
        if (size - at < 32) {
            if (readable - at >= 32) {
                inText = (uint32_t{1} << (size - at)) - 1;
            } else {
                // The rest in a chunk of its own: no mark is a NUL byte.
                std::memset(rest, 0, sizeof rest);
                std::memcpy(rest, chunk, size - at);
                chunk = rest;
            }
        }
        uint32_t blanks = ChunkMarks(chunk, ' ');
        uint32_t quotes = ChunkMarks(chunk, '"') & inText, colons = ChunkMarks(chunk, ':') & inText,
                 apostrophes = ChunkMarks(chunk, '\'') & inText,
                 loopLetters = (ChunkMarks(chunk, 'F') | ChunkMarks(chunk, 'W')) &
                               (blanks << 1 | blankBefore) & inText;
        blankBefore = blanks >> 31;
        // Bit k is position at + k + 1.
        int first = static_cast<int>(at) + 1;
        m.quotes.makeRoom(32);
        m.colons.makeRoom(32);
        m.loopLetters.makeRoom(32);
        for (; quotes != 0 && m.quotes.size() < QuoteTable::Size; quotes &= quotes - 1)
            m.quotes.add(first + std::countr_zero(quotes));
        for (; colons != 0; colons &= colons - 1)
            m.colons.add(first + std::countr_zero(colons));
        for (; loopLetters != 0; loopLetters &= loopLetters - 1)
            m.loopLetters.add(first + std::countr_zero(loopLetters));
        if (apostrophes != 0)
            m.lastApostrophe = first + std::bit_width(apostrophes) - 1;
    }
}
}  // namespace

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view KeywordPrefixOf(std::string_view text) {
    if (text.size() >= 3 && text[0] == ' ' && text[1] == ' ' && text[2] == ':') {
        size_t p = 3;
        while (p < text.size() && text[p] == ' ')
            ++p;
        return text.substr(p, 3);
    }
    return text.substr(0, 3);
}
}  // namespace

// Doubling, but by at most a million at a time: on a line of millions of
// colons the storage stays near what it needs.
void Positions::grow(size_t more) {
    store_.resize(store_.size() + std::max(more, std::min<size_t>(store_.size() + more, 1 << 20)));
    room_ = store_.size();
}

bool SourceAtEnd(InputFile& file) { return AtEndByte(file.peek()); }

SourceLineRead ReadSourceLine(InputFile& file) {
    SourceLineRead r;
    ReadSourceLine(file, r);
    return r;
}

void ReadSourceLine(InputFile& file, SourceLineRead& r) {
    // The line's bytes as far as the file has them at hand, then on.
    std::string_view ahead = file.ahead();
    if (ahead.empty() || ahead[0] == EndOfFileMark)
        throw DosError(dos::InputPastEnd);
    r.text.clear();
    for (;;) {
        size_t n = LineEnd(ahead);
        if (n > MaxSourceLine - r.text.size())
            throw DosError(dos::LineBufferOverflow);
        if (n > r.text.capacity() - r.text.size())  // doubling, but not past the bound
            r.text.reserve(std::min(std::max(2 * r.text.capacity(), r.text.size() + n),
                                    MaxSourceLine));
        r.text.append(ahead.data(), n);
        if (n == ahead.size()) {
            file.take(n);
            ahead = file.ahead();
            if (ahead.empty())
                break;
            continue;
        }
        char end = ahead[n];
        size_t taken = n + 1;
        if (end == '\r' && taken < ahead.size() && ahead[taken] == '\n')
            ++taken;  // CR LF at hand: both at once
        // The byte behind the line, when at hand, tells whether the file
        // ends there (read before the take, which may end its view).
        bool nextAtHand = taken < ahead.size();
        bool nextEnds = nextAtHand && ahead[taken] == EndOfFileMark;
        file.take(taken);
        if (end == EndOfFileMark) {
            // Nothing behind the mark counts: leave the file at its end.
            while (file.get() >= 0) {
            }
        } else if (nextAtHand) {
            r.atEnd = nextEnds;
            return;
        } else if (end == '\r' && file.peek() == '\n') {
            file.get();
        }
        break;
    }
    r.atEnd = SourceAtEnd(file);
}

void ReadSourceLine(InputFile& file, SourceLineView& r) {
    std::string_view ahead = file.aheadAtHand();
#if defined(__x86_64__) && defined(__GNUC__)
    size_t n = Avx2 ? LineEndWide(ahead, r.plain) : LineEnd(ahead, r.plain);
#else
    size_t n = LineEnd(ahead, r.plain);
#endif
    // The line, its end (CR LF whole) and the byte behind it at hand.
    size_t taken = n + 1;
    if (n < ahead.size() && ahead[n] == '\r' && taken < ahead.size() && ahead[taken] == '\n')
        ++taken;
    if (n > MaxSourceLine || taken >= ahead.size() || ahead[n] == EndOfFileMark) {
        ReadSourceLine(file, r.copy);
        r.plain = false;
        r.line = r.copy.text;
        r.readable = r.line.size();
        r.atEnd = r.copy.atEnd;
        return;
    }
    r.line = ahead.substr(0, n);
    r.readable = ahead.size();
    r.atEnd = ahead[taken] == EndOfFileMark;
    file.takeAtHand(taken);
}

SourceLine SplitLineNumber(std::string_view line) {
    SourceLine s;
    SplitLineNumber(line, s);
    return s;
}

void SplitLineNumber(std::string_view line, SourceLine& s) { SplitLineNumber(line, line.size(), s); }

void SplitLineNumber(std::string_view line, size_t readable, SourceLine& s) {
    SplitLineNumberField(line, readable, s);
    MarkLineText(s, readable - static_cast<size_t>(s.lineText.data() - line.data()));
}

void MarkLineText(SourceLine& s, size_t readable) { MarkLine(s.lineText, readable, s.marks); }

namespace {
// Once a line's storage is new: the field is written in place from then on.
[[gnu::noinline]] void MakeField(SourceLine& s) { s.lineNumberField.assign(5, ' '); }
}  // namespace

void SplitLineNumberField(std::string_view line, size_t readable, SourceLine& s) {
    // Blanks, then the first five digits at most: written in place, since
    // the field's storage serves from line to line.
    if (s.lineNumberField.size() != 5) [[unlikely]]
        MakeField(s);
    char* field = s.lineNumberField.data();
    size_t size = line.size(), d = 0, p = 0;
    bool settled = false;  // d and p found, where they may be past the line's end
    if (std::endian::native == std::endian::little && readable >= 8) {
        // The first 8 bytes as one word, byte i the i-th: the digits in
        // front counted and shifted into the field at once, and the blanks
        // behind them counted in the same word.
        constexpr uint64_t Ones = ~uint64_t{0} / 255;
        uint64_t w;
        std::memcpy(&w, line.data(), 8);
        uint64_t x = w ^ ('0' * Ones);  // a digit's byte is now 0 to 9
        // The top bit set in every byte of 10 and above (a byte of 138 and
        // above carries into the next, but only bytes behind the first
        // such one are spoilt).
        uint64_t notDigits = ((x + (0x76 * Ones)) | x) & (0x80 * Ones);
        d = notDigits == 0 ? 8 : std::countr_zero(notDigits) / 8;
        size_t kept = std::min<size_t>(std::min(d, size), 5), blanks = 5 - kept;
        uint64_t f = w << (8 * blanks) | (' ' * Ones & ((uint64_t{1} << (8 * blanks)) - 1));
        // Four bytes and one, from the register: a copy of five through
        // memory costs a store and a load that waits for it.
        uint32_t first = static_cast<uint32_t>(f);
        std::memcpy(field, &first, 4);
        field[4] = static_cast<char>(f >> 32);
        if (d < 8) {
            uint64_t notBlanks = (w ^ (' ' * Ones)) >> (8 * d);
            if (notBlanks != 0) {
                p = d + std::countr_zero(notBlanks) / 8;
                settled = true;
            }
        }
    } else {
        size_t kept = 0;
        while (kept < size && kept < 5 && IsDigit(line[kept]))
            ++kept;
        size_t blanks = 5 - kept;
        std::memcpy(field, "     ", 5);
        for (size_t i = 0; i < kept; ++i)
            field[blanks + i] = line[i];
        d = kept;
    }
    if (settled) {
        p = std::min(p, size);
    } else {
        d = std::min(d, size);
        while (d < size && IsDigit(line[d]))
            ++d;
        p = d;
        while (p < size && line[p] == ' ')
            ++p;
    }
    size_t rest = size - p;
    s.lineText = std::string_view(line.data() + p, rest);
    s.keywordPrefix = std::string_view(line.data() + p, std::min<size_t>(rest, 3));
    s.firstChar = std::string_view(line.data() + p, std::min<size_t>(rest, 1));
}

namespace {
// Word w of the marks, of which the first `left` bits are in the text.
[[gnu::always_inline]] inline void StoreMarks(LineBits& b, size_t w, size_t left, uint64_t quotes,
                                              uint64_t colons, uint64_t apostrophes, uint64_t letters,
                                              uint64_t controls) {
    uint64_t inText = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    b.quotes[w] = quotes & inText;
    b.colons[w] = colons & inText;
    b.apostrophes[w] = apostrophes & inText;
    b.loopLetters[w] = letters & inText;
    b.hasControls |= (controls & inText) != 0;
}

// MarkLineBits, which looks for the control codes when `Controls`.
template <bool Controls>
bool MarkBits(std::string_view text, size_t readable, LineBits& b) {
    size_t size = text.size();
    if (size > LineBits::MaxText)
        return false;
    b.words = (size + 63) / 64;
    b.hasControls = false;
    char rest[64];
    unsigned blankBefore = 0;  // bit 0: a blank just in front of the block
    for (size_t w = 0; w < b.words; ++w) {
        size_t at = w * 64;
        const char* block = text.data() + at;
        if (readable - at < 64) {
            // The rest in a block of its own: its marks past the end are
            // masked off below.
            std::memset(rest, 0, sizeof rest);
            std::memcpy(rest, block, size - at);
            block = rest;
        }
        // Gathered in registers, 16 bytes at a time as far as the text goes,
        // and stored once.
        uint64_t quotes = 0, colons = 0, apostrophes = 0, letters = 0, controls = 0;
        // The 16-byte parts written out, each with its shift a constant,
        // as far as the text goes.
        auto part = [&](auto k) {
            const char* p = block + k;
            unsigned blanks = ByteMarks(p, ' ');
            quotes |= uint64_t(ByteMarks(p, '"')) << k;
            colons |= uint64_t(ByteMarks(p, ':')) << k;
            apostrophes |= uint64_t(ByteMarks(p, '\'')) << k;
            letters |= uint64_t(ByteMarks(p, 'F', 'W') & (blanks << 1 | blankBefore))
                       << k;
            if constexpr (Controls)
                controls |= uint64_t(ControlBits(p)) << k;
            blankBefore = blanks >> 15;
        };
        size_t left = size - at;
        part(std::integral_constant<int, 0>{});
        if (left > 16)
            part(std::integral_constant<int, 16>{});
        if (left > 32)
            part(std::integral_constant<int, 32>{});
        if (left > 48)
            part(std::integral_constant<int, 48>{});
        StoreMarks(b, w, size - at, quotes, colons, apostrophes, letters, controls);
    }
    return true;
}
}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// MarkBits 32 bytes at a time (AVX2): half the steps for a line of the
// usual length. Written out without helpers, which would not take the
// function's target.
template <bool Controls>
[[gnu::target("avx2")]] bool MarkBitsWide(std::string_view text, size_t readable, LineBits& b) {
    size_t size = text.size();
    // A line whose last block is not at hand whole, at the end of the bytes
    // read, goes the narrow way, which copies it.
    if (size > LineBits::MaxText || readable < (size + 63) / 64 * 64)
        return MarkBits<Controls>(text, readable, b);
    b.words = (size + 63) / 64;
    b.hasControls = false;
    const __m256i blank = _mm256_set1_epi8(' '), quote = _mm256_set1_epi8('"'),
                  colon = _mm256_set1_epi8(':'), apostrophe = _mm256_set1_epi8('\''),
                  letterF = _mm256_set1_epi8('F'), letterW = _mm256_set1_epi8('W'),
                  limit = _mm256_set1_epi8(31);
    uint32_t blankBefore = 0;  // bit 0: a blank just in front of the block
    for (size_t w = 0; w < b.words; ++w) {
        size_t at = w * 64;
        const char* block = text.data() + at;
        uint64_t quotes = 0, colons = 0, apostrophes = 0, letters = 0, controls = 0;
        size_t left = size - at;
        for (int k = 0; k < 64; k += 32) {
            if (k > 0 && left <= 32)
                break;
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
            auto blanks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, blank)));
            quotes |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, quote)))) << k;
            colons |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, colon)))) << k;
            apostrophes |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, apostrophe))))
                           << k;
            auto fw = static_cast<uint32_t>(_mm256_movemask_epi8(
                _mm256_or_si256(_mm256_cmpeq_epi8(x, letterF), _mm256_cmpeq_epi8(x, letterW))));
            letters |= uint64_t(fw & (blanks << 1 | blankBefore)) << k;
            if constexpr (Controls)
                controls |= uint64_t(uint32_t(_mm256_movemask_epi8(
                                _mm256_cmpeq_epi8(_mm256_max_epu8(x, limit), limit))))
                            << k;
            blankBefore = blanks >> 31;
        }
        StoreMarks(b, w, left, quotes, colons, apostrophes, letters, controls);
    }
    return true;
}
}  // namespace

bool WideMarks() { return Avx2; }
#else
bool WideMarks() { return false; }
#endif

bool MarkLineBitsAs(bool wide, std::string_view text, size_t readable, LineBits& b, bool plain) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
        return plain ? MarkBitsWide<false>(text, readable, b) : MarkBitsWide<true>(text, readable, b);
#endif
    return plain ? MarkBits<false>(text, readable, b) : MarkBits<true>(text, readable, b);
}

bool MarkLineBits(std::string_view text, size_t readable, LineBits& b, bool plain) {
    return MarkLineBitsAs(WideMarks(), text, readable, b, plain);
}


QuoteTable BuildQuoteTable(std::string_view text) {
    QuoteTable t{};
    BuildQuoteTable(text, t);
    return t;
}

void BuildQuoteTable(std::string_view text, QuoteTable& t) {
    int n = 0;
    t.quotePos[0] = 0;
    for (size_t i = text.find('"'); i != std::string_view::npos && n < QuoteTable::Size;
         i = text.find('"', i + 1))
        t.quotePos[++n] = static_cast<int>(i) + 1;
    for (int k = n + 1; k <= n + 2 && k <= QuoteTable::Size + 1; ++k)
        t.quotePos[k] = 0;
    t.hasQuotes = n > 0;
}

namespace {
int FindFrom(std::string_view text, int start, char mark) {
    if (start < 1)
        start = 1;
    if (static_cast<size_t>(start) > text.size())
        return 0;
    size_t at = text.find(mark, start - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}
}  // namespace

int FindOutsideLiterals(std::string_view text, int start, char mark, const QuoteTable& table) {
    int c = FindFrom(text, start, mark);
    if (c == 0 || !table.hasQuotes)
        return c;
    // The literals come in order, so the search goes on from the one that
    // held the mark.
    for (int k = 1; k < QuoteTable::Size; k += 2) {
        int open = table.quotePos[k], close = table.quotePos[k + 1];
        if (open == 0 || open >= c)
            return c;
        if (close > c) {
            // Inside this literal: look again behind its closing quote.
            c = FindFrom(text, close + 1, mark);
            if (c == 0)
                return 0;
        }
    }
    return c;
}

std::string_view StatementKeywordPrefix(std::string_view text) { return KeywordPrefixOf(text); }

void SplitTrailingRemark(Statement& s) {
    if (s.statementText.find('\'') == std::string_view::npos)
        return;
    QuoteTable t;
    BuildQuoteTable(s.statementText, t);
    int a = FindOutsideLiterals(s.statementText, 1, '\'', t);
    if (a == 0)
        return;
    s.trailingRemark = s.statementText.substr(a - 1);
    s.statementText = s.statementText.substr(0, a >= 2 ? a - 2 : 0);
}

namespace {
// At most one statement per character and a colon, each with "  :": made
// at once, so that the texts are written into it without moving. The
// storage only grows: a line shorter than one before finds it made.
void MakeRoom(const SourceLine& line, std::string& later) {
    size_t most = 4 * line.lineText.size() + 3;
    if (later.size() < most)
        later.resize(std::max(most, 2 * later.size()));
}
}  // namespace

StatementCutter::StatementCutter(const SourceLine& l, std::string& storage)
    : line(l), later(storage) {
    MakeRoom(line, later);
}

StatementCutter::StatementCutter(const SourceLine& l)
    : ownStorage(std::make_unique<std::string>()), line(l), later(*ownStorage) {
    MakeRoom(line, later);
}

void ResumeCutterAt(StatementCutter& cutter, int nextStart) {
    const Positions& colons = cutter.line.marks.colons;
    const Positions& quotes = cutter.line.marks.quotes;
    cutter.nextStart = nextStart;
    cutter.colon = static_cast<size_t>(std::lower_bound(colons.begin(), colons.end(), nextStart) -
                                       colons.begin());
    // The quotes in front pair up, but for one that opens a literal never
    // closed, which protects nothing: the next literal opens behind them.
    size_t before = static_cast<size_t>(
        std::lower_bound(quotes.begin(), quotes.end(), nextStart) - quotes.begin());
    cutter.literal = before & ~size_t{1};
}

Statement NextStatement(StatementCutter& cutter) {
    Statement s;
    NextStatement(cutter, s);
    return s;
}

namespace {
// FindOutsideLiterals(text, nextStart, ':', table) for the line being cut,
// with the line's quote table: its first QuoteTable::Size quotes, paired in
// order. Statements and literals both come in order, so the colons and
// literals the last statement passed are not looked at again.
int NextColon(StatementCutter& cutter) {
    const Positions& colons = cutter.line.marks.colons;
    const Positions& quotes = cutter.line.marks.quotes;
    size_t recorded = std::min<size_t>(quotes.size(), QuoteTable::Size);
    size_t& k = cutter.literal;
    while (cutter.colon < colons.size()) {
        int c = colons[cutter.colon++];
        while (k + 1 < recorded && quotes[k + 1] < c)
            k += 2;  // closed before the colon
        // A literal without its closing quote protects nothing.
        bool inside = k + 1 < recorded && quotes[k] < c;
        if (!inside)
            return c;
    }
    return 0;
}
}  // namespace

namespace {
// SplitTrailingRemark(s) for the line's last statement, which begins at
// `p`: its literals are those of the line's quotes from p on, which the
// marks hold unless the line has more than they record; found there rather
// than by searching the statement for its quotes again.
void SplitLastRemark(const StatementCutter& cutter, int p, Statement& s) {
    const Positions& quotes = cutter.line.marks.quotes;
    if (quotes.size() >= QuoteTable::Size) {
        SplitTrailingRemark(s);
        return;
    }
    std::string_view text = cutter.line.lineText;
    int a = FindFrom(text, p, '\'');
    size_t k = static_cast<size_t>(std::lower_bound(quotes.begin(), quotes.end(), p) - quotes.begin());
    // A literal without its closing quote protects nothing.
    for (; a != 0 && k + 1 < quotes.size() && quotes[k] < a; k += 2)
        if (quotes[k + 1] > a)
            a = FindFrom(text, quotes[k + 1] + 1, '\'');  // inside: behind its closing quote
    if (a == 0)
        return;
    // Where the apostrophe stands in the statement's text, "  :" in front
    // of a later statement's piece.
    int at = p == 1 ? a : a - p + 4;
    s.trailingRemark = s.statementText.substr(at - 1);
    s.statementText = s.statementText.substr(0, at >= 2 ? at - 2 : 0);
}
}  // namespace

void NextStatement(StatementCutter& cutter, Statement& s) {
    std::string_view text = cutter.line.lineText;
    int p = cutter.nextStart;
    int c = NextColon(cutter);
    s.trailingRemark = {};
    s.isLast = false;
    s.lineOffset = std::min<size_t>(p - 1, text.size());
    std::string_view piece = text.substr(s.lineOffset);
    if (c != 0)
        piece = piece.substr(0, c - p);
    if (p == 1) {
        s.lineNumberField = cutter.line.lineNumberField;
        s.statementText = piece;
    } else {
        s.lineNumberField = " ";
        char* to = cutter.later.data() + cutter.laterUsed;
        std::memcpy(to, "  :", 3);
        std::memcpy(to + 3, piece.data(), piece.size());
        s.statementText = std::string_view(to, piece.size() + 3);
        cutter.laterUsed += piece.size() + 3;
    }
    if (c == 0) {
        s.isLast = true;
        cutter.nextStart = static_cast<int>(text.size()) + 1;
        // Only a piece with an apostrophe has a remark to split off.
        if (cutter.line.marks.lastApostrophe >= p)
            SplitLastRemark(cutter, p, s);
    } else {
        cutter.nextStart = c + 1;
    }
    s.keywordPrefix = KeywordPrefixOf(s.statementText);
}
