#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Control codes among printed bytes: every byte below 32 is one, every
// other one a character. Inline: the lister, the printer stream and the
// page printers look for them in every run, and a run is a few dozen bytes.

#if defined(__SSE2__)
// 16 bytes at a time (SSE2: every x86-64): a byte below 32 is one that the
// maximum with 31 leaves at 31. A bit for each.
inline unsigned ControlBits(__m128i b) {
    const __m128i limit = _mm_set1_epi8(31);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(b, limit), limit)));
}
#endif

// Bit i set where byte i of the 16 from `p` is below 32.
inline unsigned ControlBits(const void* p) {
#if defined(__SSE2__)
    return ControlBits(_mm_loadu_si128(static_cast<const __m128i*>(p)));
#else
    const uint8_t* b = static_cast<const uint8_t*>(p);
    unsigned bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= unsigned(b[i] < 32) << i;
    return bits;
#endif
}

// The first byte below 32 in [from, to), or `to`.
inline const uint8_t* FirstControl(const uint8_t* from, const uint8_t* to) {
#if defined(__SSE2__)
    for (; to - from >= 16; from += 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (unsigned low = ControlBits(b))
            return from + std::countr_zero(low);
    }
#endif
    while (from < to && *from >= 32)
        ++from;
    return from;
}

// Copies the bytes from `from` on to `to` up to the first below 32, `end`
// or `most` of them; how many. They go 64 at a time, so that the end of a
// line's run is most often found in one go: `to` takes 63 more.
inline size_t CopyPrintable(const uint8_t* from, const uint8_t* end, size_t most, uint8_t* to) {
    size_t n = 0;
#if defined(__SSE2__)
    for (; n < most && end - from >= 64; n += 64, from += 64) {
        uint64_t low = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n + 16 * k), b);
            low |= uint64_t(ControlBits(b)) << (16 * k);
        }
        if (low)
            return std::min(most, n + std::countr_zero(low));
    }
    for (; n < most && end - from >= 16; n += 16, from += 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), b);
        if (unsigned low = ControlBits(b))
            return std::min(most, n + std::countr_zero(low));
    }
    if (n >= most)
        return most;
#endif
    for (; n < most && from < end && *from >= 32; ++n)
        to[n] = *from++;
    return n;
}
