#pragma once
#include "platform/devices.hh"

// The system clock in local time (so that runs under faketime see the time
// they are given).
class HostClock : public Clock {
public:
    std::string date() override;
    std::string time() override;
};

// Real pauses, stretched or shrunk by the --pause-scale factor; a scale of
// 0 makes every pause instant.
class HostSleeper : public Sleeper {
public:
    explicit HostSleeper(double scale) : scale_(scale) {}
    void sleep(double seconds) override;

private:
    double scale_;
};
