#pragma once
#include <ctime>

#include "platform/devices.hh"

// The system clock in local time (so that runs under faketime see the time
// they are given).
class HostClock : public Clock {
public:
    std::string date() override;
    std::string time() override;

private:
    // Both texts of the second last asked for: a listing asks on every
    // page, many times a second, and turning a second into local time and
    // text costs thousands of instructions.
    void readNow();
    std::time_t second_ = -1;
    std::string date_, time_;
};

// Real pauses, stretched or shrunk by the --pause-scale factor; a scale of
// 0 makes every pause instant. A stop signal ends a pause at once
// (ProgramExit, see stop_request.hh).
class HostSleeper : public Sleeper {
public:
    explicit HostSleeper(double scale) : scale_(scale) {}
    void sleep(double seconds) override;

private:
    double scale_;
};
