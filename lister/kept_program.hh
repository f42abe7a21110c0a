#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "lister/source_reader.hh"

// The most of a program read once that is held: a longer one is refused
// (out of memory).
constexpr size_t MaxKeptProgram = 64 << 20;

// The bytes of a program that gives them once only (standard input, a
// pipe, a FIFO, a device), held for the run's several readings as far as a
// listing can use them: an input that never ends (/dev/zero, yes) stops at
// the first line longer than the reader takes, where the listing then
// stops with its error, or at MaxKeptProgram.
struct KeptProgram {
    std::string bytes;
    size_t lineStart = 0;  // where the last line begun in `bytes` starts
    bool tooLong = false;
    // False once nothing more is wanted.
    bool add(std::string_view more) {
        size_t end = more.find_last_of("\r\n\x1a");
        if (end != std::string_view::npos)
            lineStart = bytes.size() + end + 1;
        bytes.append(more);
        bool wanted = bytes.size() - lineStart <= MaxSourceLine;
        if (!wanted)
            bytes.resize(lineStart + MaxSourceLine + 1);
        if (bytes.size() > MaxKeptProgram) {
            tooLong = true;
            bytes = {};
            return false;
        }
        return wanted;
    }
};

inline void ReadWhole(InputFile& file, KeptProgram& into) {
    for (std::string_view got = file.ahead(); !got.empty() && into.add(got); got = file.ahead())
        file.take(got.size());
}
