/*
 * Gives the local date and time as text, converted again when the second has changed, and makes
 * pauses that a stop signal can end early.
 */
#include "platform/host_clock.hh"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/stop_request.hh"

namespace {
std::string Text(const tm& local, const char* format) {
    char text[32];
    size_t n = strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}
}  // namespace

void HostClock::readNow() {
    time_t t = ::time(nullptr);
    if (t == second_)
        return;
    tm local{};
    localtime_r(&t, &local);
    second_ = t;
    date_ = Text(local, "%m-%d-%Y");
    time_ = Text(local, "%H:%M:%S");
}

std::string HostClock::date() {
    readNow();
    return date_;
}

std::string HostClock::time() {
    readNow();
    return time_;
}

void HostSleeper::sleep(double seconds) {
    double total = seconds * scale_;
    // Written as a negation so that a NaN product returns here too, like zero and negative ones.
    if (!(total > 0))
        return;
    total = std::min(total, 3600.0);
    // In slices, so that a stop signal ends the pause at once even when it
    // came just before a slice began.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        StopIfRequested();
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = total - (now.tv_sec - start.tv_sec) - (now.tv_nsec - start.tv_nsec) / 1e9;
        if (left <= 0)
            return;
        // At most 0.1 s, so tv_nsec stays within 100000000, below the full second that nanosleep
        // refuses there.
        double slice = std::min(left, 0.1);
        timespec t{0, static_cast<long>(slice * 1e9)};
        nanosleep(&t, nullptr);
    }
}
