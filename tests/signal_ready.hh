#pragma once
// Waiting until a program started by a test catches a signal, before the
// test sends it: sent any sooner (on a loaded machine the program may still
// be starting), the signal's default ends the program instead of the stop
// the test is about.
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Whether process `pid` has a handler for `signal` (SigCgt in its status);
// with `asleep`, also whether it is blocked (in a read, a write, a wait).
inline bool Catches(pid_t pid, int signal, bool asleep = false) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool catching = false, sleeping = false;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0)
            sleeping = line.find("(sleeping)") != std::string::npos;
        if (line.rfind("SigCgt:", 0) == 0)
            catching = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return catching && (sleeping || !asleep);
}

// Polls until Catches() holds; false after `limit` (generous: a loaded machine).
inline bool WaitUntilCatching(pid_t pid, int signal, bool asleep = false,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Catches(pid, signal, asleep)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The same for a shell command line: waits while the process whose id is in
// shell variable `var` lives and does not catch `signal` (at most 20 s or so).
inline std::string ShellWaitUntilCatching(const std::string& var, int signal) {
    std::string bit = std::to_string(1ULL << (signal - 1));
    return "i=0; while [ $i -lt 2000 ] && [ -e /proc/$" + var + " ] && ! [ $(( 0x$(sed -n "
           "'s/^SigCgt:[[:space:]]*//p' /proc/$" + var + "/status 2>/dev/null || echo 0) & " +
           bit + " )) -ne 0 ]; do sleep 0.01; i=$((i+1)); done; ";
}
