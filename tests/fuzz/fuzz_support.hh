#pragma once
// What the fuzzers share: the number of cases and the seed, a random source
// per case, and a note of the case at hand for a run that dies in it.
//
// In the suite every fuzzer runs a few hundred cases from a fixed seed.
// For a long run, outside the suite (best on a sanitizer build):
//   QRV_FUZZ_CASES=100000 QRV_FUZZ_SEED=7 build-asan/bin/fuzz_tests
// (QRV_FUZZ_CASES counts from QRV_FUZZ_FIRST, by default 0).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key.hh"

namespace fuzz {

inline long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Cases to run: `inSuite` unless QRV_FUZZ_CASES says otherwise.
inline long Cases(long inSuite) { return EnvNumber("QRV_FUZZ_CASES", inSuite); }
inline uint64_t Seed() { return static_cast<uint64_t>(EnvNumber("QRV_FUZZ_SEED", 1)); }
// The first case to run: a case told by TellCase is run again alone with
// QRV_FUZZ_FIRST=N QRV_FUZZ_CASES=1 and its seed.
inline long First() { return EnvNumber("QRV_FUZZ_FIRST", 0); }
// The random source of case `index`: each case stands on its own.
inline uint64_t CaseSeed(long index) { return Seed() * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index); }

struct Rng {
    explicit Rng(uint64_t seed) : engine(seed) {}
    std::mt19937_64 engine;
    // 0 to n - 1.
    size_t below(size_t n) { return n == 0 ? 0 : engine() % n; }
    // lo to hi, both included.
    long between(long lo, long hi) { return lo + static_cast<long>(below(static_cast<size_t>(hi - lo + 1))); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine) < p; }
    template <class C>
    const auto& pick(const C& c) { return c[below(std::size(c))]; }
};

// The case being run, told on standard error when the run dies in it (a
// sanitizer's report, a signal) or takes longer than a case may: written
// before each case, so that a long run can be taken up at that case.
inline char gCase[160];

extern "C" inline void TellCase() {
    if (gCase[0]) {
        ssize_t n = write(2, gCase, __builtin_strlen(gCase));
        (void)n;
    }
}

extern "C" void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));

inline void OnTimeOut(int) {
    TellCase();
    const char m[] = "fuzz: the case did not end in time (a hang)\n";
    ssize_t n = write(2, m, sizeof m - 1);
    (void)n;
    _exit(3);
}

// Notes the case and gives it `seconds` to end.
inline void StartCase(const char* fuzzer, long index, uint64_t seed, unsigned seconds = 30) {
    static bool armed = false;
    if (!armed) {
        armed = true;
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(TellCase);
        signal(SIGALRM, OnTimeOut);
    }
    std::snprintf(gCase, sizeof gCase, "fuzz: in %s case %ld (QRV_FUZZ_SEED=%llu)\n", fuzzer,
                  index, static_cast<unsigned long long>(seed));
    alarm(seconds);
}

inline void EndCases() {
    alarm(0);
    gCase[0] = 0;
}

// Runs the cases of a fuzzer, each on a random source of its own: `run`
// tells what is wrong with its case, or "" when nothing is. The first few
// faults are told, with the case to take them up again at.
template <class Run>
void EachCase(const char* fuzzer, long inSuite, Run&& run, unsigned seconds = 30) {
    long first = First(), cases = Cases(inSuite);
    int faults = 0;
    for (long i = first; i < first + cases && faults < 5; ++i) {
        StartCase(fuzzer, i, Seed(), seconds);
        Rng rng(CaseSeed(i));
        std::string fault = run(rng);
        if (!fault.empty() && ++faults)
            ADD_FAILURE() << fuzzer << " case " << i << ": " << fault;
    }
    EndCases();
}

// Whether a long run was asked for: its tallies are worth telling.
inline bool LongRun() { return std::getenv("QRV_FUZZ_CASES") != nullptr; }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bytes as a C string would write them, the first `most` of them.
inline std::string Escaped(const std::string& bytes, size_t most = 600) {
    std::string s;
    char b[8];
    for (unsigned char c : bytes.substr(0, most)) {
        std::snprintf(b, sizeof b, c >= 32 && c < 127 && c != '\\' && c != '"' ? "%c" : "\\x%02x", c);
        s += b;
    }
    return s + (bytes.size() > most ? "..." : "");
}

// Keys as text: printable ones as they are, others as {code} or {0,scan}.
inline std::string ShowKeys(const std::vector<Key>& keys) {
    std::string s;
    for (Key k : keys) {
        if (k.isExtended())
            s += "{0," + std::to_string(k.scan) + "}";
        else if (k.ch >= 32 && k.ch < 127 && k.ch != '\\' && k.ch != '"')
            s += static_cast<char>(k.ch);
        else
            s += "{" + std::to_string(k.ch) + "}";
    }
    return s;
}

}  // namespace fuzz
