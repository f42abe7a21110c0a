#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lister/lister.hh"
#include "lister/lister_context.hh"
#include "platform/fakes.hh"

// The lister's dialogue on a fake machine, a phase at a time or whole.

inline const std::string EnterLabel = "(\x11\xc4\xd9)";
inline const std::string StandardOptions = ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a";

// `text` without its leading and trailing blanks.
inline std::string Trim(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
}

// Keeps each new text of row 24 that stands on the screen while the
// program pauses, so that messages cleared after their pause can be seen.
class MessageSleeper : public Sleeper {
public:
    explicit MessageSleeper(Screen& screen) : screen_(screen) {}
    void sleep(double) override {
        std::string row = Trim(screen_.rowText(24));
        if (!row.empty() && (seen.empty() || seen.back() != row))
            seen.push_back(row);
    }
    std::vector<std::string> seen;

private:
    Screen& screen_;
};

// Starts succeed or fail by a list of results, one per attempt (0 is a
// success); when the list runs out every start succeeds.
class ScriptedChainer : public Chainer {
public:
    std::vector<int> results;
    std::vector<std::string> attempts;
    void chain(std::string_view program) override {
        size_t i = attempts.size();
        attempts.emplace_back(program);
        if (i < results.size() && results[i] != 0)
            throw DosError(results[i], std::string(program));
        throw ProgramChained{std::string(program)};
    }
};

class Dialogue : public ::testing::Test {
protected:
    Dialogue() {
        fake.drives.put("C:QRVOPT", StandardOptions);
        KitStartUp(ctx.kit);
        KitCallFunction(ctx.kit, kitfn::UpperCaseOn);  // as the intro leaves it
    }

    FakeKeyboard& keys() { return fake.keyboard; }

    // Runs `body` until it returns or the program ends; says which:
    // "phase N", "exit N", "chained NAME" or "waiting" (keys ran out).
    std::string Run(const std::function<ListerPhase()>& body) {
        try {
            return "phase " + std::to_string(static_cast<int>(body()));
        } catch (const ProgramExit& e) {
            return "exit " + std::to_string(e.status);
        } catch (const ProgramChained& c) {
            return "chained " + c.program;
        } catch (const KeyboardExhausted&) {
            return "waiting";
        }
    }
    std::string RunAll() {
        return Run([this] {
            RunMainSequence(ctx);
            return ListerPhase::Intro;
        });
    }

    static std::string Phase(ListerPhase p) {
        return "phase " + std::to_string(static_cast<int>(p));
    }

    // Row `r` without its trailing blanks.
    std::string Row(int r) const {
        std::string s = fake.screen.rowText(r);
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    // Row `r` without its leading and trailing blanks.
    std::string Trimmed(int r) const { return Trim(fake.screen.rowText(r)); }
    // Searches the rows joined, so that a text wrapped at column 80 is found.
    bool ScreenHas(const std::string& text) const {
        std::string all;
        for (int r = 1; r <= 25; ++r)
            all += fake.screen.rowText(r);
        return all.find(text) != std::string::npos;
    }
    bool EndScreenShown() const { return ScreenHas("   End Program   "); }

    FakeMachine fake;
    MessageSleeper sleeper{fake.screen};
    ScriptedChainer chainer;
    Machine machine{fake.screen, fake.keyboard, fake.display, fake.tone, fake.printer,
                    fake.drives,  fake.clock,    sleeper,      chainer};
    ListerContext ctx{machine};
};
