/*
 * Runs one prompt line on row 23, from drawing it to the key that ends it. EnterField loops over
 * an Entry: draw splits the request text into prompt, length and type, then key passes each
 * keystroke to the handler for printable, control or extended keys. Each handler returns a Step
 * that makes the loop wait for another key, redraw from the request text, or leave. The typed text
 * is the shared reply string itself, so edits change the caller's block at once. How the entry
 * ended goes into outcome, and a number read from it into value.
 */
#include <cmath>
#include <string>

#include "kit/basic_number.hh"
#include "kit/kit.hh"
#include "kit/kit_internal.hh"
#include "platform/key.hh"

namespace {

// Wait reads another key on the line as it stands. Restart draws the entry anew, which drops what
// was typed and brings back the default text.
enum class Step { Wait, Restart, Leave };

// One entry on the prompt line. Positions: C from 1 to N + 1; the entry
// character at position C stands in screen column P + 2 + C.
struct Entry {
    Kit& kit;
    KitCall& k;
    std::string prompt;
    long length = 0;  // L
    long type = 0;    // T
    // A reference into the shared block, so kit functions called during an entry see the
    // unfinished text in reply.
    std::string& text;  // the entry text lives in `reply` while it is typed
    // Must stay within 1 to N + 1, since the edits index the text with cursor - 1. At N + 1 the
    // cursor stands behind the last character.
    long cursor = 1;  // C

    explicit Entry(Kit& kt) : kit(kt), k(kt.call), text(kt.call.reply) {}

    long count() const { return static_cast<long>(text.size()); }  // N
    // With the 14-character prompt "All ok? Y or N", the bracket is in column 16 and position 1 in
    // column 17.
    int column(long pos) const { return static_cast<int>(prompt.size() + 2 + pos); }

    // The mode is kept in the kit, not in the entry, so it survives a Restart; EnterField sets it
    // back to 0 when the entry ends.
    void setInsert(int mode) {
        kit.insertMode = mode;
        kit.machine.screen.setCursorShape(mode ? CursorShape::Block : CursorShape::Underline);
    }

    void showAt(long pos, const std::string& s) {
        kit.screen.locate(23, column(pos));
        kit.screen.print(s);
    }

    void placeCursor() {
        // Needed before each wait: printing moves the position, and KitDispatch hides the cursor
        // on each call, even for a beep.
        kit.screen.locate(23, column(cursor));
        kit.machine.screen.setCursorVisible(true);
    }

    void refuse() { KitCallFunction(kit, kitfn::Beep); }

    // A negative count gives an empty string, as the cast to size_t would otherwise ask for a huge
    // one.
    std::string dots(long n) const { return std::string(static_cast<size_t>(n < 0 ? 0 : n), '.'); }

    // Reads the request as prompt, length, type: "All ok? Y or N,1,1" is a field of one character
    // of type 1. The type is whatever follows the second comma, so it needs no comma after it.
    void draw() {
        text.clear();
        k.value = 0;
        SplitFirst(kit);
        SplitNext(kit);
        k.outcome = outcome::Accepted;
        prompt = k.firstField;
        length = kitimpl::RoundedNumber(k.nextField);
        type = kitimpl::RoundedNumber(k.requestText.substr(static_cast<size_t>(k.nextCommaPos)));
        // The 3 stands for the blank and the two brackets around the field; the whole must fit in
        // 80 columns.
        if (length < 1 || static_cast<long>(prompt.size()) + length + 3 > 80)
            kitimpl::ProgrammingError("entry field does not fit: " + k.requestText);

        k.row = 23;
        kit.screen.locate(23, 1);
        kit.screen.tab(80);
        kit.screen.locate(23, 1);
        kit.screen.print(prompt + " [");
        // A default longer than the field is cut to the field.
        text = k.defaultText.substr(0, static_cast<size_t>(length));
        kit.screen.print(text + dots(length - count()) + "]");
        cursor = count() + 1;
        setInsert(kit.insertMode);
        placeCursor();
    }

    // For an outcome other than Accepted, reply becomes a single blank and value the given number,
    // so nothing half typed reaches the caller. An accepted entry keeps both, so enter must set
    // value first.
    Step leave(int16_t how, float value = 0) {
        k.outcome = how;
        if (how != outcome::Accepted) {
            text = " ";
            k.value = value;
        }
        return Step::Leave;
    }

    // Handles three cases: insert before the cursor, overwrite a character, or append at the end.
    // A full field refuses inserting and appending, but still lets characters be overwritten.
    Step type_(uint8_t raw) {
        uint8_t ch = (k.upperCase == 1 && raw >= 'a' && raw <= 'z') ? raw - 32 : raw;
        std::string s(1, static_cast<char>(ch));
        if (kit.insertMode == 1) {
            if (count() == length)
                return refuse(), Step::Wait;
            text.insert(static_cast<size_t>(cursor - 1), s);
            // Reprints from the new character on, as the rest moved right. B typed at position 2
            // of "ACD" in a field of 5 prints "BCD.]".
            showAt(cursor, text.substr(static_cast<size_t>(cursor - 1)) +
                               dots(length - count()) + "]");
            ++cursor;
        } else if (cursor <= count()) {
            text[static_cast<size_t>(cursor - 1)] = static_cast<char>(ch);
            showAt(cursor, s);
            ++cursor;
        } else {
            if (count() == length)
                return refuse(), Step::Wait;
            // As the first character of an empty field, ? and + are commands and end the entry;
            // later in the text they are ordinary characters.
            if (count() == 0 && (raw == '?' || raw == '+')) {
                showAt(cursor, std::string(1, static_cast<char>(raw)));
                return leave(raw == '?' ? outcome::Help : outcome::BackUp);
            }
            text += s;
            showAt(cursor, s);
            ++cursor;
        }
        return Step::Wait;
    }

    // Removes the character under the cursor; the cursor stays in its column.
    void deleteUnderCursor() {
        // The caller makes sure that a character stands under the cursor. The final dot covers the
        // column the shortened text no longer fills.
        setInsert(0);
        text.erase(static_cast<size_t>(cursor - 1), 1);
        showAt(cursor, text.substr(static_cast<size_t>(cursor - 1)) + ".");
    }

    // Behind the text this removes the last character. Elsewhere it removes the one under the
    // cursor, not the one to its left: in "ABC" with the cursor at 2, B goes.
    Step backspace() {
        if (count() == 0)
            return refuse(), Step::Wait;
        if (cursor == count() + 1) {
            text.pop_back();
            --cursor;
            showAt(cursor, ".");
        } else {
            deleteUnderCursor();
        }
        return Step::Wait;
    }

    Step enter() {
        if (count() == 0)
            return leave(outcome::Empty);
        // A lone "0" is accepted here because ReadNumber also gives 0 for text without a number,
        // so the test below refuses a zero. Type 1 takes any text, with value 0.
        if (type == 1 || text == "0") {
            k.value = 0;
            return leave(outcome::Accepted);
        }
        NumberReading r = ReadNumber(text);
        k.value = static_cast<float>(r.value);
        bool whole = type == 2;
        // Type 2 also asks for a whole number: 2.5 is refused there, while other numeric types
        // accept it.
        bool ok = !r.overflow && r.value != 0 && (!whole || std::floor(r.value) == r.value);
        if (ok)
            return leave(outcome::Accepted);
        // Kept over the error call because Restart splits the request text again.
        std::string request = k.requestText;
        KitCallFunction(kit, whole ? kitfn::ErrorNotInteger : kitfn::ErrorNotNumeric);
        k.requestText = request;
        return Step::Restart;
    }

    // End must be pressed twice to end the program; another key redraws the entry. Column 52 is
    // the dot between the brackets.
    Step endKeyQuestion() {
        k.row = 23;
        KitCallFunction(kit, kitfn::ClearRowsFrom);
        kit.screen.locate(23, 1);
        kit.machine.screen.setCursorVisible(true);
        kit.screen.print("Press END key again to End, space bar to continue [.]");
        kit.screen.locate(23, 52);
        kit.machine.screen.setCursorVisible(true);
        if (kit.machine.keyboard.wait() == keys::End)
            KitCallFunction(kit, kitfn::EndProgram);
        return Step::Restart;
    }

    Step control(uint8_t code) {
        // Recorded for Enter and the editing keys too, so a nonzero keyCode alone does not mean a
        // special key; CheckRange looks at outcome as well.
        k.keyCode = code;
        switch (code) {
        case 3: StopProgram(kit);
        case 8: return backspace();
        case 9:
            setInsert(0);
            cursor = count() + 1;
            return Step::Wait;
        case 13: return enter();
        case 24: return leave(outcome::BackUp);
        case 27:
            // With the default gone, the redraw shows an empty field.
            k.defaultText.clear();
            return Step::Restart;
        default: return leave(outcome::SpecialKey, code);
        }
    }

    Step extended(uint8_t scanCode) {
        if (scanCode >= scan::F1 && scanCode <= scan::F10) {
            setInsert(0);
            k.keyCode = scanCode;
            return leave(outcome::SpecialKey, scanCode);
        }
        switch (scanCode) {
        case scan::ShiftTab:
            setInsert(0);
            cursor = 1;
            break;
        case scan::Up: return leave(outcome::BackUp);
        case scan::Left:
            if (cursor == 1)
                return refuse(), Step::Wait;
            setInsert(0);
            --cursor;
            break;
        case scan::Right:
            if (cursor == count() + 1)
                return refuse(), Step::Wait;
            setInsert(0);
            ++cursor;
            break;
        case scan::End: return endKeyQuestion();
        case scan::Ins:
            if (count() == length - 1)
                return refuse(), Step::Wait;
            setInsert(1 - kit.insertMode);
            break;
        case scan::Del:
            if (cursor == count() + 1)
                return refuse(), Step::Wait;
            deleteUnderCursor();
            break;
        case scan::CtrlEnd:
            setInsert(0);
            // Drops the text from the cursor to the end; the cursor is then at N + 1 without
            // moving.
            text.resize(static_cast<size_t>(cursor - 1));
            showAt(cursor, dots(length - count()) + "]");
            break;
        default: setInsert(0); break;
        }
        return Step::Wait;
    }

    Step key(Key key) {
        if (key.isExtended())
            return extended(key.scan);
        if (key.ch >= 32 && key.ch <= 126)
            return type_(key.ch);
        if (key.ch < 32)
            return control(key.ch);
        return Step::Wait;  // above 126: dropped
    }
};

}  // namespace

void EnterField(Kit& kit) {
    Entry e(kit);
    for (Step step = Step::Restart; step != Step::Leave;) {
        if (step == Step::Restart)
            e.draw();
        e.placeCursor();
        step = e.key(kit.machine.keyboard.wait());
    }
    // Not reached when StopProgram throws out of the loop.
    e.setInsert(0);
    // A default serves one entry only, though it lasts through the restarts of that entry.
    kit.call.defaultText.clear();
}
