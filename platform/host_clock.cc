#include "platform/host_clock.hh"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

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
    if (!(total > 0))
        return;
    total = std::min(total, 3600.0);
    timespec left;
    left.tv_sec = static_cast<time_t>(total);
    left.tv_nsec = static_cast<long>((total - std::floor(total)) * 1e9);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
