#include "platform/host_clock.hh"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {
std::string Now(const char* format) {
    time_t t = ::time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    size_t n = strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}
}  // namespace

std::string HostClock::date() { return Now("%m-%d-%Y"); }
std::string HostClock::time() { return Now("%H:%M:%S"); }

void HostSleeper::sleep(double seconds) {
    double total = seconds * scale_;
    if (!(total > 0))
        return;
    total = std::min(total, 3600.0);
    timespec left;
    left.tv_sec = static_cast<time_t>(total);
    left.tv_nsec = static_cast<long>((total - std::floor(total)) * 1e9);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
