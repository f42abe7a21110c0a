/*
 * Starts the kit, sends each function code to its function, and splits request texts at their
 * commas. KitDispatch takes the code from the shared KitCall block, where the functions also find
 * their arguments and leave results. SplitFirst must run before SplitNext, as it sets the comma
 * position from which SplitNext reads. Malformed requests end in a DosError exception, while
 * StopProgram unwinds the whole program with ProgramExit.
 */
#include "kit/kit.hh"

#include <algorithm>
#include <cmath>

#include "kit/basic_number.hh"
#include "kit/kit_internal.hh"
#include "platform/dos_error.hh"

using kitimpl::Chars;

namespace kitimpl {

// Does not return: callers rely on the exception to keep bad positions and lengths from being
// used.
void ProgrammingError(const std::string& what) {
    throw DosError(dos::IllegalFunctionCall, what);
}

void OffScreen(long row, long col) {
    ProgrammingError("screen position " + std::to_string(row) + "," + std::to_string(col));
}

// An empty text gives 0, and characters after the number are ignored, as ReadNumber stops there.
// Fractions round half away from zero, so "2.5" is 3.
long ReadRoundedNumber(const std::string& text) {
    // A field of at most four plain digits is its own value.
    if (!text.empty() && text.size() <= 4) {
        // Four digits reach 9999 at most, so this way needs no range check. A sign, blank or point
        // sends the text to ReadNumber.
        long v = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = v * 10 + (text[i] - '0');
        if (i == text.size())
            return v;
    }
    NumberReading r = ReadNumber(text);
    if (r.overflow || std::fabs(r.value) > 32767.5)
        ProgrammingError("number out of range in request text: " + text);
    return RoundHalfAway(r.value);
}

}  // namespace kitimpl

namespace {
// Apart from KitDispatch, which then needs no room for the message text.
[[noreturn, gnu::noinline]] void IllegalFunction(double f) {
    throw DosError(dos::IllegalFunctionCall, "kit function " + std::to_string(f));
}
}  // namespace

// Must run before the program's main sequence, since it fills the texts and drawing characters in
// the block. The title box is drawn last, when title, characters and date are in place.
void KitStartUp(Kit& kit) {
    KitCall& k = kit.call;
    k.programTitle = kit.settings.programTitle;
    k.upperCase = 0;
    k.formWidth = 78;

    kit.screen.color(7, 0);
    kit.machine.screen.clear();
    kit.screen.locate(1, 1);
    kit.insertMode = 0;
    kit.machine.screen.setCursorShape(CursorShape::Underline);

    // These are code page 437 codes; the second argument repeats the character, so blockBar is 79
    // blocks long.
    k.blockEdge = Chars(219, 3);
    k.blockBar = Chars(219, 79);
    k.dblTopLeft = Chars(201);
    k.dblTopRight = Chars(187);
    k.dblBottomLeft = Chars(200);
    k.dblBottomRight = Chars(188);
    k.dblVertical = Chars(186);
    k.boxTopLeft = Chars(218);
    k.boxTopRight = Chars(191);
    k.boxBottomLeft = Chars(192);
    k.boxBottomRight = Chars(217);
    k.boxHorizontal = Chars(196);
    k.boxVertical = Chars(179);
    k.formFeed = Chars(12);
    // The three codes draw a left-pointing triangle, a line and a corner: the bent arrow of the
    // Enter key.
    k.enterKeyLabel = "(" + Chars(17) + Chars(196) + Chars(217) + ")";

    k.delayFactor = kit.settings.delayFactor;
    k.notAvailableText = " Not Available at this Point";

    // The system gives "mm-dd-yyyy".
    std::string date = kit.machine.clock.date();
    // Padded to 10 characters because substr throws when its start lies beyond the end. The year
    // keeps its last two digits, from index 8.
    date.resize(10, ' ');
    k.todayText = date.substr(0, 2) + "/" + date.substr(3, 2) + "/" + date.substr(8, 2);

    KitCallFunction(kit, kitfn::DrawTitleBox);
}

void KitDispatch(Kit& kit) {
    // Each call hides the cursor, nested ones included, so a function that waits for a key must
    // show it again afterwards.
    kit.machine.screen.setCursorVisible(false);
    double f = kit.call.function;
    // Rounds to below 0 or above 255 (NaN included): an illegal function call.
    if (!(f > -0.5 && f < 255.5))
        IllegalFunction(f);
    // A whole code, as nearly every call has, needs no rounding.
    long code = static_cast<long>(f);
    // The code is a float in the block, so a fraction is possible: 28.6 runs function 29.
    if (code != f)
        code = RoundHalfAway(f);
    switch (code) {
    case kitfn::EnterField: EnterField(kit); break;
    case kitfn::SelectFromList: SelectFromList(kit); break;
    case kitfn::ClearFormArea: ClearFormArea(kit); break;
    case kitfn::ShowForm: ShowForm(kit); break;
    case kitfn::ShowFieldValue: ShowFieldValue(kit); break;
    case kitfn::DrawTitleBox: DrawTitleBox(kit); break;
    case kitfn::ShowHeaderLine: ShowHeaderLine(kit); break;
    case kitfn::ConfirmAllOk: ConfirmAllOk(kit); break;
    case kitfn::ClassifyYesNo: ClassifyYesNo(kit); break;
    case kitfn::CheckRange: CheckRange(kit); break;
    case kitfn::ClearRowsFrom: ClearRowsFrom(kit); break;
    case kitfn::Beep: Beep(kit); break;
    case kitfn::UpperCaseOn: UpperCaseOn(kit); break;
    case kitfn::UpperCaseOff: UpperCaseOff(kit); break;
    case kitfn::EndProgram: EndProgram(kit); break;
    case kitfn::ShowMessage: ShowMessage(kit); break;
    case kitfn::ShowMessageInverse: ShowMessageInverse(kit); break;
    case kitfn::ShowMessageBlink: ShowMessageBlink(kit); break;
    case kitfn::ShowMessageUnderline: ShowMessageUnderline(kit); break;
    case kitfn::ErrorInvalid: ErrorInvalid(kit); break;
    case kitfn::ErrorNotInteger: ErrorNotInteger(kit); break;
    case kitfn::ErrorNotNumeric: ErrorNotNumeric(kit); break;
    case kitfn::ErrorKeyNotAvailable: ErrorKeyNotAvailable(kit); break;
    case kitfn::ErrorEnterOnly: ErrorEnterOnly(kit); break;
    case kitfn::ErrorBackupNotAvailable: ErrorBackupNotAvailable(kit); break;
    case kitfn::ErrorHelpNotAvailable: ErrorHelpNotAvailable(kit); break;
    case kitfn::SplitFirst: SplitFirst(kit); break;
    case kitfn::SplitNext: SplitNext(kit); break;
    case kitfn::Pause: Pause(kit); break;
    default: break;  // 0 and 30 to 255: nothing
    }
}

// Leaves the text before the first comma in firstField and the comma's position, counted from 1,
// in commaPos. That number is also the zero-based index of the character behind the comma, where
// SplitNext starts.
void SplitFirst(Kit& kit) {
    KitCall& k = kit.call;
    const std::string& r = k.requestText;
    std::string& f = k.firstField;
    // Mostly the row of the last call: a text that starts with the field
    // already held (no comma in it) and then a comma leaves it as it is.
    size_t held = f.size();
    // With "5" held and the text "5,10,", commaPos becomes 2 and no string is copied.
    if (held < r.size() && r[held] == ',') {
        size_t i = 0;
        while (i < held && r[i] == f[i] && r[i] != ',')
            ++i;
        if (i == held) {
            k.commaPos = static_cast<int16_t>(held + 1);
            return;
        }
    }
    size_t comma = r.find(',');
    if (comma == std::string::npos)
        kitimpl::ProgrammingError("no comma in request text \"" + r + "\"");
    k.commaPos = static_cast<int16_t>(comma + 1);
    f.assign(r, 0, comma);
}

// Reads the field between commaPos and the next comma, leaving commaPos alone; a caller moves on
// by copying nextCommaPos into it. For "Name,20,2" with commaPos 5 it gives "20" and nextCommaPos
// 8. The final "2" has no comma behind it, so asking for it this way throws; EnterField takes it
// as the rest of the text.
void SplitNext(Kit& kit) {
    KitCall& k = kit.call;
    // A negative position counts as the start of the text.
    size_t from = k.commaPos < 0 ? 0 : static_cast<size_t>(k.commaPos);
    size_t comma = from <= k.requestText.size() ? k.requestText.find(',', from)
                                                 : std::string::npos;
    if (comma == std::string::npos)
        kitimpl::ProgrammingError("request text \"" + k.requestText + "\" lacks a field after " +
                                  std::to_string(k.commaPos));
    k.nextCommaPos = static_cast<int16_t>(comma + 1);
    k.nextField = k.requestText.substr(from, comma - from);
}

void Pause(Kit& kit) {
    double limit = static_cast<float>(kit.call.pauseUnits * kit.call.delayFactor);
    // Written as a negation so that NaN returns too, along with pauses shorter than one step.
    if (!(limit >= 1))
        return;
    // Only whole steps count: 2 units at a factor of 1.4 make 2.8, hence 2 steps of stepSeconds
    // each.
    double steps = std::floor(limit);
    double seconds = steps * kit.settings.stepSeconds;
    // Comes before the sleep so that what was drawn shows during the pause, and happens even when
    // the wait is zero.
    kit.machine.display.present(true);
    if (seconds > 0)
        kit.machine.sleeper.sleep(seconds);
}

// Moves to a fresh row only when the current one has text before the cursor, so no empty row is
// left above the word.
void StopProgram(Kit& kit) {
    ScreenStream& s = kit.screen;
    if (s.column() != 0)
        s.newLine();
    // STOP stands on a line of its own: a hint left on that row goes.
    kit.machine.screen.putText(s.row(), 1, std::string(ScreenStream::Width, ' '),
                               MakeAttr(s.foreground(), s.background()));
    s.print("STOP");
    kit.screen.newLine();
    // Thrown rather than returned, so it passes through open entries and menus; code after their
    // calls does not run.
    throw ProgramExit{1};
}
