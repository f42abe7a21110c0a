#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lister/growing_array.hh"
#include "lister/line_reader.hh"

// The cross-reference of one program's listing, gathered as its lines go
// by: the line numbers of the whole program (to tell which targets exist)
// and, of the lines listed, the line-number references and the names. It
// holds no program text, only the numbers and each name once.
struct CrossReference {
    struct Reference {
        long target;
        int from;
    };

    // The line numbers the program has, 0 to 99999, a bit each.
    static constexpr unsigned LineNumbers = 100000;
    std::vector<uint64_t> exists = std::vector<uint64_t>(LineNumbers / 64 + 1);
    // Numbers gathered in chains of chunks, in the order they came: each
    // chunk begins with the offset of the next (0 for none) and its size,
    // which doubles from chunk to chunk up to a bound, so that a short
    // chain takes little room, a long one few chunks, and nothing is
    // copied as they grow. A chain holds its first chunk, its last, and
    // the free part of the last.
    struct Chain {
        uint32_t first = 0, chunk = 0;
        uint32_t at = 0, end = 0;
    };
    GrowingArray<uint32_t> chunks;
    // The references to targets up to 99999, a chain for each 512 of
    // them, each as the target's low 9 bits * 2^17 + the referring line
    // (which sort as they print); the others (never lines) apart.
    static constexpr int TargetLowBits = 9, FromBits = 17;
    std::vector<Chain> referenceChains = std::vector<Chain>((99999 >> TargetLowBits) + 1);
    std::vector<Reference> farReferences;
    // The names as printed (A$, A$( for the array, FNA) and, for each, the
    // chain of lines that use it, once for each use.
    std::vector<std::string> names;
    std::vector<Chain> linesOf;
    // Names of up to 7 characters are found by their bytes as the line
    // spells them, packed in a number (an open-addressing table: key 0 is
    // a free slot), each spelling apart; longer ones by their text.
    struct PackedName {
        uint64_t key = 0;
        uint32_t id = 0;
    };
    std::vector<PackedName> packedNames = std::vector<PackedName>(256);
    size_t packedMask = 255, packedCount = 0;
    std::unordered_map<std::string, uint32_t> longNames;
    long linesListed = 0;
    long statements = 0;
    long referenceCount = 0;

    // Storage that serves for every line and every name.
    std::string copy;
    std::string key;
};

// The number a line starts with (its first five digits, as the listing's
// field holds them), blanks in front passed; -1 for a line without one.
int LeadingLineNumber(std::string_view text);
// The same for a line number field as SplitLineNumber makes it: five bytes,
// blanks and then digits, so that a blank counts as a zero in front.
inline int FieldLineNumber(std::string_view field) {
    const char* f = field.data();
    if (f[4] == ' ')
        return -1;
    return (f[0] & 15) * 10000 + (f[1] & 15) * 1000 + (f[2] & 15) * 100 + (f[3] & 15) * 10 +
           (f[4] & 15);
}

// Any line of the program, listed or not. Inline: the listing calls it
// for every line.
inline void NoteProgramLine(CrossReference& x, int lineNumber) {
    if (unsigned(lineNumber) < CrossReference::LineNumbers)
        x.exists[unsigned(lineNumber) >> 6] |= uint64_t{1} << (unsigned(lineNumber) & 63);
}
// A line listed: `lineNumber` as NoteProgramLine takes it, `text` what
// follows the number, `readable` the bytes from text.data() on that may be
// read (0: the text's own).
void NoteListedLine(CrossReference& x, int lineNumber, std::string_view text,
                    size_t readable = 0);

// Takes a block of `count` printed lines, each ended by CR LF, and answers
// how many lines the next block may hold (at least one); asked first with
// no lines. A line as long as the width or longer comes in a block of its
// own: the printer would end it as well.
using CrossReferenceLines = std::function<size_t(std::string_view block, size_t count)>;

// The printed lines of the cross-reference, in order: the sections "Line
// references" and "Variables", then the summary. A line holds as many
// numbers as stay short of `width` (at least one), so that the printer
// adds no line end of its own. Sorts what was gathered.
void ForEachCrossReferenceLine(CrossReference& x, int width, const CrossReferenceLines& lines);

// The references to lines the program lacks, by referring line, each once.
std::vector<CrossReference::Reference> MissingTargets(const CrossReference& x);
