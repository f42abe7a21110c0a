#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.hh"
#include "kit_test_support.hh"
#include "platform/fakes.hh"

// Remembers row 24 at every pause: error texts are shown only while they last.
struct MessageSleeper : FakeSleeper {
    explicit MessageSleeper(Screen& s) : screen(s) {}
    void sleep(double seconds) override {
        FakeSleeper::sleep(seconds);
        shown.push_back(ScreenRow(screen, 24));
    }
    Screen& screen;
    std::vector<std::string> shown;
};

// A kit started up on a fake machine, with a recorded end hook.
class KitTest : public ::testing::Test {
protected:
    static KitSettings TestSettings() {
        KitSettings s;
        s.programTitle = "Maillist/Donation Assistance";
        s.delayFactor = 425;
        s.stepSeconds = 0.001;
        s.programEndHook = [](Kit&) { throw ProgramChained{"qrvlist"}; };
        return s;
    }

    explicit KitTest(KitSettings s = TestSettings()) : kit(machine, std::move(s)) {
        KitStartUp(kit);
    }

    void Call(int function) { KitCallFunction(kit, function); }

    // One field entry of `request` with the keys queued before.
    void RunEntry(const std::string& request) {
        k.requestText = request;
        Call(kitfn::EnterField);
    }

    int Beeps() const { return fake.tone.beeps; }

    FakeMachine fake;
    MessageSleeper sleeper{fake.screen};
    Machine machine{fake.screen, fake.keyboard, fake.display, fake.tone,  fake.printer,
                    fake.drives, fake.clock,    sleeper,      fake.chainer};
    Kit kit;
    KitCall& k = kit.call;
    Screen& screen = fake.screen;
    FakeKeyboard& keyboard = fake.keyboard;
};
