#pragma once
#include "platform/devices.hh"

// Devices for a machine that nobody watches or hears, such as a batch run:
// the screen is never shown, tones are not sounded and pauses take no time.

class UnseenDisplay : public Display {
public:
    void present(bool) override {}
    bool frameDue() override { return false; }
};

class SilentTone : public Tone {
public:
    void beep(int, double) override {}
};

class InstantSleeper : public Sleeper {
public:
    void sleep(double) override {}
};
