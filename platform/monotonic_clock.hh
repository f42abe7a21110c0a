#pragma once
#include <time.h>

#include <cstdint>

// Time that only goes forward, for waits and frame limits. The coarse
// clock is good to a tick and is a mere read of memory: for the checks made
// between every two lines of long work, where the precise one would cost a
// tenth of a fast listing.
inline int64_t MonotonicNs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}
inline int64_t CoarseMonotonicNs() { return MonotonicNs(CLOCK_MONOTONIC_COARSE); }
inline int64_t MonotonicMs() { return MonotonicNs() / 1'000'000; }
inline int64_t CoarseMonotonicMs() { return CoarseMonotonicNs() / 1'000'000; }
