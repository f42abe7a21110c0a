// Random keys into single field entries of random shapes (prompt, length,
// type, default, capitals): whenever the entry waits for a key, the prompt
// line shows the prompt, the text being entered, dots for the rest of the
// field and the brackets, with the cursor on the field; and what the entry
// hands back keeps to its field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.hh"
#include "kit/kit.hh"
#include "platform/fakes.hh"

namespace {

// Drives the field entry with random keys on a fake machine and compares the screen with the
// entry's own text before handing over each key. Each case builds one kit and runs up to five
// entries on it, so state left by one entry meets the next. The keyboard throws a Fault from
// inside the kit's wait for a key; the test catches it around the call and reports it with the
// request and the keys given so far.
struct Fault {
    std::string what;
};

// The bounds are cumulative: 45% likely field text, 30% editing keys, but only 3.5% go to the
// explicit Enter branch, so an entry usually gets many edits before it ends.
Key RandomKey(fuzz::Rng& rng) {
    static const Key Editing[] = {keys::Left, keys::Right, keys::Ins, keys::Del, keys::Tab,
                                  keys::ShiftTab, keys::CtrlEnd, keys::Home, keys::Backspace,
                                  keys::Esc, keys::Down, keys::PgUp};
    static const char Typed[] = "0123456789.+-?&HEe AbcxyzQ,\"";
    double r = std::uniform_real_distribution<double>(0, 1)(rng.engine);
    // The minus one keeps the string's closing NUL out of the draw.
    if (r < 0.45)
        return Key::character(uint8_t(Typed[rng.below(sizeof Typed - 1)]));
    if (r < 0.55)
        return Key::character(uint8_t(rng.between(32, 126)));
    if (r < 0.85)
        return rng.pick(Editing);
    if (r < 0.9)
        return Key::character(uint8_t(rng.between(127, 255)));
    if (r < 0.93)
        return keys::End;
    if (r < 0.96)
        return Key::extended(uint8_t(rng.between(0, 255)));
    if (r < 0.995)
        return keys::Enter;
    return Key::character(uint8_t(rng.between(1, 31)));
}

// Checks the prompt line at every wait.
class EntryKeyboard : public Keyboard {
public:
    EntryKeyboard(fuzz::Rng& rng, Screen& screen) : rng_(rng), screen_(screen) {}
    // Set only after the kit is built, because the kit needs this keyboard first; it must be set
    // before the first wait, since check() reads the reply through it.
    KitCall* call = nullptr;
    std::string prompt;
    long length = 0;
    std::vector<Key> given;

    // Never offers a key, so keys arrive only through wait(), where the screen is checked.
    std::optional<Key> poll() override { return std::nullopt; }
    Key wait() override {
        check();
        // At last ESC and Enter: a default the field refuses is offered
        // again after each refusal, until ESC clears it.
        Key k = given.size() <= 400 ? RandomKey(rng_) : given.size() % 2 ? keys::Esc : keys::Enter;
        // Keys 402 to 601 are 100 pairs of ESC and Enter; an entry that still asks after those
        // counts as stuck.
        if (given.size() > 600)
            throw Fault{"Enter does not end the entry"};
        given.push_back(k);
        return k;
    }

private:
    void check() {
        std::string row = screen_.rowText(23);
        // The End question replaces the prompt line, so the field cannot be compared while it is
        // up. Columns count from 1: the dot is at string index 51, hence column 52.
        if (row.rfind("Press END key again to End, space bar to continue [.]", 0) == 0) {
            if (screen_.cursorCol() != 52)
                throw Fault{"the End question's cursor is not on its field"};
            return;
        }
        const std::string& text = call->reply;
        size_t p = prompt.size();
        // The padding is held at zero so that an overlong text reaches the length check below
        // instead of asking for a huge string.
        std::string area = text + std::string(size_t(std::max(0L, length - long(text.size()))), '.');
        if (long(text.size()) > length)
            throw Fault{"the text is longer than its field: " + text};
        if (row.substr(0, p + 2 + size_t(length) + 1) != prompt + " [" + area + "]")
            throw Fault{"the prompt line shows '" + row + "' for the text '" + text + "'"};
        // With prompt "X", length 5 and text "ab" the row starts "X [ab...]": first is 4, the "a",
        // and last is 6, the first dot. When the field is full, last is the closing bracket.
        int first = int(p) + 3, last = first + int(text.size());
        if (!screen_.cursorVisible() || screen_.cursorRow() != 23 || screen_.cursorCol() < first ||
            screen_.cursorCol() > last)
            throw Fault{"the cursor is at column " + std::to_string(screen_.cursorCol()) +
                        ", off the text (columns " + std::to_string(first) + " to " +
                        std::to_string(last) + ")"};
    }

    fuzz::Rng& rng_;
    Screen& screen_;
};

struct Ended {};

}  // namespace

TEST(FieldEntryFuzz, ThePromptLineShowsTheEntryAtEveryKey) {
    fuzz::EachCase("field entry", 3000, [](fuzz::Rng& rng) {
        FakeMachine fake;
        KitSettings settings;
        settings.programTitle = "Fuzz";
        settings.delayFactor = 1;
        // Throwing unwinds out of the kit call, so an end of the program chosen by random keys
        // closes the case without a fault.
        settings.programEndHook = [](Kit&) { throw Ended{}; };
        EntryKeyboard keys(rng, fake.screen);
        Machine machine{fake.screen, keys,       fake.display, fake.tone,    fake.printer,
                        fake.drives, fake.clock, fake.sleeper, fake.chainer};
        Kit entryKit(machine, settings);
        keys.call = &entryKit.call;
        KitStartUp(entryKit);
        std::string fault;
        for (int entry = 0; entry < 5 && fault.empty(); ++entry) {
            KitCall& k = entryKit.call;
            static const char* const Prompts[] = {"Enter Beginning Line No.", "Name", "", "X,Y",
                                                  "Enter condensed print ASCII seq. (3 digit char. nos)"};
            keys.prompt = rng.pick(Prompts);
            if (keys.prompt == "X,Y")
                keys.prompt = "X";
            // Prompt, space, two brackets and field together fill at most 80 columns.
            long room = 77 - long(keys.prompt.size());
            keys.length = rng.chance(0.3) ? room : rng.between(1, std::min(room, 15L));
            long type = rng.pick(std::vector<long>{1, 2, 3, 0});
            k.requestText = keys.prompt + "," + std::to_string(keys.length) + "," + std::to_string(type);
            // Up to three characters too long on purpose, to try defaults that do not fit.
            if (rng.chance(0.4))
                k.defaultText = std::string(size_t(rng.between(0, keys.length + 3)), char(rng.between('0', 'z')));
            KitCallFunction(entryKit, rng.chance(0.5) ? kitfn::UpperCaseOn : kitfn::UpperCaseOff);
            // Cleared per entry, as both the key limits in wait() and the reported keys count from
            // here.
            keys.given.clear();
            try {
                KitCallFunction(entryKit, kitfn::EnterField);
                // Only outcome 1 carries a reply; the others must leave a single space. For type
                // 2, "2.5" fails the floor test, and a value of 0 passes only when the reply is
                // exactly "0".
                if (k.outcome < 1 || k.outcome > 5)
                    fault = "outcome " + std::to_string(k.outcome);
                else if (k.outcome == 1 && long(k.reply.size()) > keys.length)
                    fault = "a reply longer than its field: " + k.reply;
                else if (k.outcome == 1 && type == 2 && k.reply != "0" &&
                         (k.value == 0 || std::floor(k.value) != k.value))
                    fault = "a whole number field took " + k.reply;
                else if (k.outcome != 1 && k.reply != " ")
                    fault = "outcome " + std::to_string(k.outcome) + " with the reply '" + k.reply + "'";
                else if (entryKit.insertMode != 0 || !k.defaultText.empty())
                    fault = "insert mode or the default left over";
            } catch (const Fault& f) {
                fault = f.what;
            } catch (const Ended&) {
                break;
            } catch (const ProgramExit& e) {
                // An exit is accepted only with status 1 and STOP on the row above the cursor.
                if (e.status != 1 || fake.screen.rowText(fake.screen.cursorRow() - 1).rfind("STOP", 0) != 0)
                    fault = "ended with " + std::to_string(e.status) + " without STOP";
                break;
            } catch (const DosError& e) {
                fault = e.what();
            }
            if (!fault.empty())
                return "entry " + std::to_string(entry) + " (" + k.requestText + "): " + fault +
                       "\nkeys: " + fuzz::ShowKeys(keys.given);
        }
        return fault;
    });
}
