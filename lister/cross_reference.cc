#include "lister/cross_reference.hh"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int HighestLine = 99999;
constexpr size_t NumberColumns = 6;

bool Exists(const CrossReference& x, long target) {
    return target >= 0 && target <= HighestLine &&
           (x.exists[size_t(target) >> 6] >> (size_t(target) & 63) & 1);
}

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> d{};
    for (int i = 0; i < 100; ++i) {
        d[size_t(2 * i)] = char('0' + i / 10);
        d[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return d;
}
constexpr std::array<char, 200> DigitPairs = MakeDigitPairs();

// Writes the digits of `value` in front of `end`, two at a time; returns
// where they begin.
char* PutDigits(char* end, uint32_t value) {
    while (value >= 100) {
        uint32_t rest = value / 100;
        end -= 2;
        std::memcpy(end, &DigitPairs[2 * (value - 100 * rest)], 2);
        value = rest;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, &DigitPairs[2 * value], 2);
    } else {
        *--end = char('0' + value);
    }
    return end;
}

// The fields of the line numbers of an entry, which may hold thousands:
// six columns right-justified from two tables, the thousands (blanks for
// none) and the rest below them (blanks for zeros in front when there are
// no thousands), with neither a loop nor a branch that the sizes of the
// numbers would make hard to foretell.
struct NumberFields {
    std::array<std::array<char, 4>, 100> thousands{};
    std::array<std::array<char, 4>, 1000> withZeros{}, withBlanks{};

    constexpr NumberFields() {
        for (int i = 0; i < 100; ++i)
            thousands[size_t(i)] = {' ', i >= 10 ? char('0' + i / 10) : ' ',
                                    i > 0 ? char('0' + i % 10) : ' ', 0};
        for (int i = 0; i < 1000; ++i) {
            char d[3] = {char('0' + i / 100), char('0' + i / 10 % 10), char('0' + i % 10)};
            withZeros[size_t(i)] = {d[0], d[1], d[2], 0};
            withBlanks[size_t(i)] = {i >= 100 ? d[0] : ' ', i >= 10 ? d[1] : ' ', d[2], 0};
        }
    }
};
constexpr NumberFields Fields;

// `value` (at most 99999) in six columns at `to`, and a byte of no
// meaning behind them.
void PutField(char* to, uint32_t value) {
    uint32_t high = value / 1000, low = value - high * 1000;
    std::memcpy(to, Fields.thousands[high].data(), 4);
    std::memcpy(to + 3, (high ? Fields.withZeros : Fields.withBlanks)[low].data(), 4);
}

void AppendRightJustified(std::string& out, long value, size_t columns) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    if (value <= long(UINT32_MAX)) {
        p = PutDigits(end, uint32_t(value));
    } else {
        do {
            *--p = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
    }
    while (size_t(end - p) < columns)
        *--p = ' ';
    out.append(p, size_t(end - p));
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

uint32_t AddName(CrossReference& x, std::string name) {
    x.names.push_back(std::move(name));
    x.linesOf.emplace_back();
    return uint32_t(x.names.size() - 1);
}

size_t Slot(const std::vector<CrossReference::PackedName>& table, uint64_t key,
            size_t mask) {
    size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (table[i].key != 0 && table[i].key != key)
        i = (i + 1) & mask;
    return i;
}

// The name as printed: in capitals, as the interpreter reads it, a
// function with its FN, an array with its (.
void PrintedName(std::string& out, std::string_view name, NameKind kind) {
    out.assign(kind == NameKind::Function ? "FN" : "");
    for (char c : name)
        out += Upper(c);
    if (kind == NameKind::Array)
        out += '(';
}

// Each byte from a to z of `w` in capitals, the others as they are: for
// bytes below 0x80, as the bytes of names are.
uint64_t UpperAscii(uint64_t w) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    uint64_t fromA = w + Ones * (0x80 - 'a');     // high bit where a byte >= 'a'
    uint64_t beyondZ = w + Ones * (0x80 - 'z' - 1);  // high bit where a byte > 'z'
    uint64_t lower = fromA & ~beyondZ & Ones * 0x80;
    return w - (lower >> 2);
}

// `key` (not in the table) with the name's number, the table grown first
// where it would be more than half full.
void PutPackedName(CrossReference& x, uint64_t key, uint32_t id) {
    if (2 * (x.packedCount + 1) > x.packedNames.size()) {
        std::vector<CrossReference::PackedName> table(2 * x.packedNames.size());
        for (const CrossReference::PackedName& p : x.packedNames)
            if (p.key)
                table[Slot(table, p.key, table.size() - 1)] = p;
        x.packedNames.swap(table);
        x.packedMask = x.packedNames.size() - 1;
    }
    ++x.packedCount;
    x.packedNames[Slot(x.packedNames, key, x.packedMask)] = {key, id};
}

// The number of a short name spelt as `key` for the first time: that of
// its spelling in capitals, which is the printed name's key, where it has
// been met.
uint32_t NewSpelling(CrossReference& x, uint64_t key, std::string_view name,
                     NameKind kind) {
    uint64_t upper = UpperAscii(key);
    uint32_t id;
    if (const CrossReference::PackedName& p = x.packedNames[Slot(x.packedNames, upper, x.packedMask)];
        upper != key && p.key == upper) {
        id = p.id;
    } else {
        PrintedName(x.key, name, kind);
        id = AddName(x, x.key);
        if (upper != key)
            PutPackedName(x, upper, id);
    }
    PutPackedName(x, key, id);
    return id;
}

// The name's number. `name` has 8 bytes readable from its start (as
// ReadLineUses gives names).
uint32_t NameId(CrossReference& x, std::string_view name, NameKind kind) {
    if (name.size() <= 7) {
        uint64_t bytes;
        std::memcpy(&bytes, name.data(), 8);
        bytes &= ~0ull >> (64 - 8 * name.size());
        uint64_t key = uint64_t(uint8_t(kind) + 1) << 56 | bytes;
        const CrossReference::PackedName& p = x.packedNames[Slot(x.packedNames, key, x.packedMask)];
        if (p.key == key)
            return p.id;
        return NewSpelling(x, key, name, kind);
    }
    PrintedName(x.key, name, kind);
    auto [it, added] = x.longNames.try_emplace(x.key, 0);
    if (added)
        it->second = AddName(x, x.key);
    return it->second;
}

// The printed lines gathered in blocks for `take`, each line ended by CR
// LF, as many as it takes at once; a line as long as the width or longer
// (which the printer ends of its own as well) in a block of its own. A
// line is written where it goes, behind those before it.
class LineBlock {
public:
    LineBlock(const CrossReferenceLines& take, int width)
        : take_(take), width_(size_t(std::max(width, 0))), room_(take({}, 0)) {}

    // Where a line of up to `most` bytes is written.
    char* startLine(size_t most) {
        if (bytes_.size() < size_ + most + 2)
            bytes_.resize(2 * (size_ + most + 2));
        return bytes_.data() + size_;
    }
    // The line written at startLine is `length` bytes long.
    void endLine(size_t length) {
        char* d = bytes_.data() + size_;
        d[length] = '\r', d[length + 1] = '\n';
        if (length >= width_) {
            flush();
            room_ = take_({d, length + 2}, 1);
            return;
        }
        size_ += length + 2;
        if (++count_ >= room_)
            flush();
    }
    void line(std::string_view text) {
        std::memcpy(startLine(text.size()), text.data(), text.size());
        endLine(text.size());
    }
    void flush() {
        if (count_ > 0)
            room_ = take_({bytes_.data(), size_}, count_);
        size_ = count_ = 0;
    }

private:
    const CrossReferenceLines& take_;
    size_t width_;
    size_t room_;
    std::string bytes_;
    size_t size_ = 0, count_ = 0;
};

// `head`, then the line numbers six columns each, the k-th of `count`
// being numberAt(k); a printed line stays shorter than `width` (one that
// reached it would be ended by the printer as well), and the numbers that
// do not fit go on lines of their own behind six blanks. Line numbers have
// at most 5 digits: each is written into its columns in place, since an
// entry may hold thousands.
template <class NumberAt>
void PrintEntry(LineBlock& block, std::string_view head, size_t count, NumberAt numberAt,
                int width) {
    // Room for the longest line and PutField's byte behind it.
    size_t most = std::max(head.size(), size_t(std::max(width, 0))) + NumberColumns + 1;
    char* d = block.startLine(most);
    // Mostly a target's six columns or a short name's eight: copied as a
    // word. `head` views a string, which holds 16 bytes at least.
    if (head.size() <= 8)
        std::memcpy(d, head.data(), 8);
    else
        std::memcpy(d, head.data(), head.size());
    size_t used = head.size();
    for (size_t k = 0;;) {
        size_t fit = size_t(width) > used + NumberColumns
                         ? (size_t(width) - 1 - used) / NumberColumns
                         : 1;
        for (size_t to = std::min(count, k + fit); k < to; ++k, used += NumberColumns)
            PutField(d + used, uint32_t(numberAt(k)));
        if (k == count)
            break;
        block.endLine(used);
        d = block.startLine(most);
        std::memset(d, ' ', NumberColumns);
        used = NumberColumns;
    }
    block.endLine(used);
}

// Sorts `v` by `less` and keeps one of each run of equals.
template <class V, class Less>
void SortOnce(V& v, Less less) {
    std::sort(v.begin(), v.end(), less);
    auto same = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    v.erase(std::unique(v.begin(), v.end(), same), v.end());
}

// Sorts `r[0, n)` in place: by insertion where they are few (as the
// lines that refer to one target are, as a rule).
template <class T>
void SortFew(T* r, size_t n) {
    if (n > 16) {
        std::sort(r, r + n);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        T v = r[i];
        size_t j = i;
        for (; j > 0 && r[j - 1] > v; --j)
            r[j] = r[j - 1];
        r[j] = v;
    }
}

constexpr uint32_t FirstChunkSize = 6, MostChunkSize = 254;

// A new chunk for the chain, behind its last.
[[gnu::noinline]] void NewChunk(GrowingArray<uint32_t>& chunks, CrossReference::Chain& c) {
    uint32_t size = c.end == 0 ? FirstChunkSize : std::min(2 * chunks[c.chunk + 1], MostChunkSize);
    uint32_t offset = uint32_t(chunks.size());
    uint32_t* chunk = chunks.grow(2 + size);
    chunk[0] = 0;
    chunk[1] = size;
    if (c.end == 0)
        c.first = offset;
    else
        chunks[c.chunk] = offset;
    c.chunk = offset;
    c.at = offset + 2;
    c.end = offset + 2 + size;
}

void Add(GrowingArray<uint32_t>& chunks, CrossReference::Chain& c, uint32_t value) {
    if (c.at == c.end) [[unlikely]]
        NewChunk(chunks, c);
    chunks[c.at++] = value;
}

// The chain's numbers, in the order they came, into `into`.
void Gather(const GrowingArray<uint32_t>& chunks, const CrossReference::Chain& c,
            std::vector<uint32_t>& into) {
    into.clear();
    if (c.end == 0)
        return;
    for (uint32_t at = c.first;;) {
        const uint32_t* chunk = chunks.data() + at;
        bool last = at == c.chunk;
        size_t size = last ? c.at - at - 2 : chunk[1];
        into.insert(into.end(), chunk + 2, chunk + 2 + size);
        if (last)
            return;
        at = chunk[0];
    }
}

// The references of a chain by target, then by referring line, each once:
// counted out by the target's low bits, which keeps them in the order they
// came, and that is by referring line as a rule; the few targets whose
// lines are not get theirs sorted. Returns where the sorted ones end.
size_t SortChain(std::vector<uint32_t>& refs, std::vector<uint32_t>& sorted) {
    constexpr int FromBits = CrossReference::FromBits;
    constexpr size_t Lows = size_t(1) << CrossReference::TargetLowBits;
    sorted.resize(refs.size());
    if (refs.size() <= 16) {
        std::copy(refs.begin(), refs.end(), sorted.begin());
        SortFew(sorted.data(), sorted.size());
    } else {
        std::array<uint32_t, Lows + 1> count{};
        for (uint32_t key : refs)
            ++count[(key >> FromBits) + 1];
        for (size_t i = 0; i < Lows; ++i)
            count[i + 1] += count[i];
        for (uint32_t key : refs)
            sorted[count[key >> FromBits]++] = key;
        // Only the lines of one target can stand in the wrong order: looked
        // for without a branch, since runs are short and of any length.
        size_t descents = 0;
        for (size_t i = 1; i < sorted.size(); ++i)
            descents += sorted[i - 1] > sorted[i];
        for (size_t i = 0, to; descents > 0 && i < sorted.size(); i = to) {
            bool inOrder = true;
            for (to = i + 1; to < sorted.size() && sorted[to] >> FromBits == sorted[i] >> FromBits;
                 ++to)
                inOrder = inOrder && sorted[to - 1] <= sorted[to];
            if (!inOrder)
                SortFew(sorted.data() + i, to - i);
        }
    }
    return size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

std::string Counted(long n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int LeadingLineNumber(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    end = std::min(end, p + 5);
    if (p == end || unsigned(*p - '0') > 9)
        return -1;
    int value = 0;
    for (; p < end && unsigned(*p - '0') <= 9; ++p)
        value = value * 10 + (*p - '0');
    return value;
}

namespace {

// What a line listed hands the cross-reference as it is read.
struct ListedLineUses {
    CrossReference& x;
    int lineNumber;

    void name(const char* text, size_t offset, size_t length, NameKind kind) {
        uint32_t id = NameId(x, {text + offset, length}, kind);
        // Every use goes in, a line's second too (whether a name comes again
        // is hard to foretell): the repeats are dropped at the end.
        Add(x.chunks, x.linesOf[id], uint32_t(lineNumber));
    }
    void reference(const char*, size_t, size_t, long target) {
        ++x.referenceCount;
        constexpr int LowBits = CrossReference::TargetLowBits;
        if (target <= HighestLine)
            Add(x.chunks, x.referenceChains[size_t(target) >> LowBits],
                uint32_t(target & ((1 << LowBits) - 1)) << CrossReference::FromBits |
                    uint32_t(lineNumber));
        else
            x.farReferences.push_back({target, lineNumber});
    }
};

// A line without a number can be neither a target nor cited: only its
// statements and references are counted.
struct UnnumberedLineUses {
    CrossReference& x;
    void name(const char*, size_t, size_t, NameKind) {}
    void reference(const char*, size_t, size_t, long) { ++x.referenceCount; }
};

}  // namespace

void NoteListedLine(CrossReference& x, int lineNumber, std::string_view text, size_t readable) {
    ++x.linesListed;
    readable = std::max(readable, text.size());
    if (lineNumber >= 0) {
        ListedLineUses uses{x, lineNumber};
        x.statements += ReadLineUses(text, readable, x.copy, uses);
    } else {
        UnnumberedLineUses uses{x};
        x.statements += ReadLineUses(text, readable, x.copy, uses);
    }
}

void ForEachCrossReferenceLine(CrossReference& x, int width, const CrossReferenceLines& lines) {
    LineBlock block(lines, width);
    auto line = [&](std::string_view text) { block.line(text); };
    std::vector<CrossReference::Reference>& far = x.farReferences;
    SortOnce(far, [](const auto& a, const auto& b) {
        return a.target != b.target ? a.target < b.target : a.from < b.from;
    });
    std::string out;
    long missing = 0;
    auto entry = [&](long target, size_t count, auto numberAt) {
        bool exists = Exists(x, target);
        missing += !exists;
        size_t used = 6;
        if (target <= HighestLine) {
            if (out.size() < used + 1)
                out.resize(used + 1);
            char field[8];
            PutField(field, uint32_t(target));
            std::memcpy(out.data(), field + 1, 5);
        } else {
            out.clear();
            AppendRightJustified(out, target, 5);
            used = out.size() + 1;
            out += ' ';
        }
        out[used - 1] = exists ? ' ' : '?';
        PrintEntry(block, {out.data(), used}, count, numberAt, width);
    };
    line("Line references");
    line("");
    constexpr int FromBits = CrossReference::FromBits;
    std::vector<uint32_t> refs, sorted;
    for (size_t b = 0; b < x.referenceChains.size(); ++b) {
        Gather(x.chunks, x.referenceChains[b], refs);
        size_t size = SortChain(refs, sorted);
        for (size_t i = 0, to; i < size; i = to) {
            uint32_t low = sorted[i] >> FromBits;
            for (to = i + 1; to < size && sorted[to] >> FromBits == low; ++to) {
            }
            entry(long(b << CrossReference::TargetLowBits | low), to - i,
                  [&](size_t k) { return int(sorted[i + k] & ((1u << FromBits) - 1)); });
        }
    }
    for (size_t i = 0, to; i < far.size(); i = to) {
        long target = far[i].target;
        for (to = i + 1; to < far.size() && far[to].target == target; ++to) {
        }
        entry(target, to - i, [&](size_t k) { return far[i + k].from; });
    }
    line("");

    std::vector<uint32_t> byName(x.names.size());
    for (uint32_t id = 0; id < byName.size(); ++id)
        byName[id] = id;
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return x.names[a] < x.names[b]; });
    line("Variables");
    line("");
    std::vector<uint32_t> uses;
    for (uint32_t id : byName) {
        Gather(x.chunks, x.linesOf[id], uses);
        // As they were listed, which is in order as a rule: a line's repeats
        // dropped and the order looked at in one pass, without a branch.
        size_t kept = uses.empty() ? 0 : 1, descents = 0;
        for (size_t i = 1; i < uses.size(); ++i) {
            uint32_t use = uses[i], last = uses[kept - 1];
            descents += last > use;
            uses[kept] = use;
            kept += use != last;
        }
        uses.resize(kept);
        if (descents > 0)
            SortOnce(uses, std::less<uint32_t>());
        out = x.names[id];
        if (out.size() < 8)
            out.append(8 - out.size(), ' ');
        PrintEntry(block, out, uses.size(), [&](size_t k) { return uses[k]; }, width);
    }
    line("");
    // The summary, broken behind a comma where the line would be too long.
    const std::string items[] = {
        Counted(x.linesListed, "line") + " listed", Counted(x.statements, "statement"),
        Counted(x.referenceCount, "reference"), Counted(missing, "missing target"),
        Counted(long(x.names.size()), "variable")};
    out = items[0];
    for (size_t i = 1; i < std::size(items); ++i) {
        if (out.size() + 2 + items[i].size() < size_t(width)) {
            out += ", " + items[i];
        } else {
            line(out + ",");
            out = items[i];
        }
    }
    line(out);
    block.flush();
}

std::vector<CrossReference::Reference> MissingTargets(const CrossReference& x) {
    std::vector<CrossReference::Reference> missing = x.farReferences;
    constexpr int FromBits = CrossReference::FromBits;
    std::vector<uint32_t> refs;
    for (size_t b = 0; b < x.referenceChains.size(); ++b) {
        Gather(x.chunks, x.referenceChains[b], refs);
        for (uint32_t key : refs)
            if (long target = long(b << CrossReference::TargetLowBits | key >> FromBits);
                !Exists(x, target))
                missing.push_back({target, int(key & ((1u << FromBits) - 1))});
    }
    SortOnce(missing, [](const auto& a, const auto& b) {
        return a.from != b.from ? a.from < b.from : a.target < b.target;
    });
    return missing;
}
