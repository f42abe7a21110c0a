#pragma once
#include "platform/devices.hh"
#include "platform/screen.hh"

// The emulated PC a program runs on: its screen buffer and its devices.
struct Machine {
    Screen& screen;
    Keyboard& keyboard;
    Display& display;
    Tone& tone;
    Printer& printer;
    Drives& drives;
    Clock& clock;
    Sleeper& sleeper;
    Chainer& chainer;
};
