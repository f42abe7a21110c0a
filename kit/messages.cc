/*
 * Puts the kit's messages, title box, header line and closing screen on the display. Input comes
 * from the shared record `kit.call`, and text goes out through `kit.screen`, which tracks its own
 * column and colours. Plain and styled messages share one routine that takes a "row,text" request.
 * The error messages build such a request for row 24 and run the show, beep, pause and clear steps
 * through KitCallFunction, so a caller's request text, row and pause length are overwritten.
 * Ending the program leaves by an exception and does not return.
 */
#include <string>

#include "kit/basic_number.hh"
#include "kit/kit.hh"
#include "kit/kit_internal.hh"
#include "platform/dos_error.hh"

using kitimpl::Chars;

namespace {

// Unlike Chars, this repeats a piece of any length; a count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// With one-character corners and a three-character blockEdge the right corner lands in column 75,
// where DrawTitleBox puts the right side, and the row is 79 wide. At 80 the row would end by
// itself and newLine would skip one more.
void FrameLine(Kit& kit, const std::string& left, const std::string& right) {
    const KitCall& k = kit.call;
    kit.screen.print(k.blockEdge + Chars(221) + left + Chars(205, 69) + right + Chars(222) +
                     k.blockEdge);
    kit.screen.newLine();
}

enum class Style { Plain, Inverse, Blink, Underline };

void ShowStyledMessage(Kit& kit, Style style) {
    KitCall& k = kit.call;
    SplitFirst(kit);
    long row = kitimpl::RoundedNumber(k.firstField);
    // A view into requestText, so the request must stay unchanged until the message is printed.
    // commaPos counts from 1: in "24,Ready" it is 3, the offset of the "R".
    std::string_view message =
        std::string_view(k.requestText).substr(static_cast<size_t>(k.commaPos));
    k.row = static_cast<int16_t>(row);
    kitimpl::CheckOnScreen(row, 1);
    kit.machine.screen.setCursorVisible(false);
    // Half of the room left, a half rounded up: whole arithmetic while the
    // message fits the row, as a listing's progress messages always do.
    int size = static_cast<int>(message.size());
    // A message of 11 characters leaves 69 columns, half of that is 34.5, and (81 - 11) / 2 gives
    // 35.
    int centre = size <= 80 ? (81 - size) / 2
                            : static_cast<int>(RoundHalfAway((80.0 - size) / 2));
    // The colours must already be 7 on 0 because the steps below write their trailing blanks in
    // those; with others, one colour for the whole row would differ. At 78 characters centre is 1
    // and the text ends exactly in column 78, the limit printPadded is given.
    if (style == Style::Plain && size <= 78 && kit.screen.foreground() == 7 &&
        kit.screen.background() == 0) {
        // Blanks, message and blanks up to column 78 in one colour, as the
        // steps below would put them.
        kit.screen.printPadded(static_cast<int>(row), message, centre, 78);
        return;
    }
    kit.screen.locate(static_cast<int>(row), 1);
    kit.screen.tab(centre);
    switch (style) {
    case Style::Plain: break;
    case Style::Inverse: kit.screen.color(8, 7); break;
    case Style::Blink: kit.screen.color(23); break;
    case Style::Underline: kit.screen.color(1); break;
    }
    kit.screen.print(message);
    // Reset before the tab, or the blanks up to column 78 would take on the style. The colours
    // stay 7 on 0 afterwards, whatever they were on entry.
    kit.screen.color(7, 0);
    kit.screen.tab(79);
}

// Shows `text` in inverse on row 24 for two pause units, then blanks the row.
void ShowError(Kit& kit, const std::string& text) {
    KitCall& k = kit.call;
    k.requestText = "24," + text;
    KitCallFunction(kit, kitfn::ShowMessageInverse);
    KitCallFunction(kit, kitfn::Beep);
    k.pauseUnits = 2;
    KitCallFunction(kit, kitfn::Pause);
    k.row = 24;
    KitCallFunction(kit, kitfn::ClearRowsFrom);
}
}  // namespace

void DrawTitleBox(Kit& kit) {
    const KitCall& k = kit.call;
    ScreenStream& s = kit.screen;
    s.print(k.blockBar);
    s.newLine();
    FrameLine(kit, k.dblTopLeft, k.dblTopRight);
    s.print(k.blockEdge + Chars(221) + k.dblVertical);
    // Dividing by 2.0 keeps the half: a title of 11 characters gives 35.5 and starts in column 36.
    // One of 68 ends in column 74; a longer one would push the right side onto a new row.
    s.tab(static_cast<int>(RoundHalfAway(41 - k.programTitle.size() / 2.0)));
    s.print(k.programTitle);
    s.tab(75);
    s.print(k.dblVertical + Chars(222) + k.blockEdge);
    s.newLine();
    FrameLine(kit, k.dblBottomLeft, k.dblBottomRight);
    s.print(k.blockBar);
    s.newLine();
    s.newLine();
}

void ShowHeaderLine(Kit& kit) {
    ScreenStream& s = kit.screen;
    s.locate(1, 1);
    s.color(1);
    s.print(kit.call.programTitle);
    s.tab(72);
    s.print(kit.call.todayText);
    s.newLine();
    s.color(7);
}

void Beep(Kit& kit) { kit.machine.tone.beep(50, 3 / 18.2); }

void UpperCaseOn(Kit& kit) { kit.call.upperCase = 1; }
void UpperCaseOff(Kit& kit) { kit.call.upperCase = 0; }

void EndProgram(Kit& kit) {
    KitCall& k = kit.call;
    ScreenStream& s = kit.screen;
    kit.machine.screen.clear(MakeAttr(s.foreground(), s.background()));
    // The clear goes to the screen device, not through the stream, so locate is needed to bring
    // the stream's own column count back to 0.
    s.locate(1, 1);
    KitCallFunction(kit, kitfn::DrawTitleBox);
    kit.machine.screen.setCursorVisible(false);
    s.locate(10, 32);
    // 17 is the width of the padded text on the next row, so the sides line up with the corners.
    s.print(k.boxTopLeft + Repeat(k.boxHorizontal, 17) + k.boxTopRight);
    s.locate(11, 32);
    s.print(k.boxVertical + "   End Program   " + k.boxVertical);
    s.locate(12, 32);
    s.print(k.boxBottomLeft + Repeat(k.boxHorizontal, 17) + k.boxBottomRight);
    s.locate(21, 1);
    kit.machine.screen.setCursorVisible(false);
    if (kit.settings.endPauseUnits > 0) {
        k.pauseUnits = kit.settings.endPauseUnits;
        KitCallFunction(kit, kitfn::Pause);
    }
    if (kit.settings.programEndHook)
        kit.settings.programEndHook(kit);
    // Reached when there is no hook or the hook returns; a hook may also throw its own
    // ProgramExit, as the letter program's does.
    throw ProgramExit{0};
}

void ShowMessage(Kit& kit) { ShowStyledMessage(kit, Style::Plain); }
void ShowMessageInverse(Kit& kit) { ShowStyledMessage(kit, Style::Inverse); }
void ShowMessageBlink(Kit& kit) { ShowStyledMessage(kit, Style::Blink); }
void ShowMessageUnderline(Kit& kit) { ShowStyledMessage(kit, Style::Underline); }

void ErrorInvalid(Kit& kit) { ShowError(kit, kit.call.reply + " Is Invalid"); }
void ErrorNotInteger(Kit& kit) { ShowError(kit, kit.call.reply + " Is Not an Integer Number"); }
void ErrorNotNumeric(Kit& kit) { ShowError(kit, kit.call.reply + " Is Not Numeric"); }

void ErrorKeyNotAvailable(Kit& kit) {
    int code = kit.call.keyCode;
    // Code 59 becomes F1 and 68 becomes F10; code 3 becomes "Control C", as 3 + 64 is the letter's
    // character code.
    std::string name = code > 26 ? "F" + std::to_string(code - 58)
                                 : "Control " + Chars(static_cast<uint8_t>(code + 64));
    ShowError(kit, "Function Key = " + name + kit.call.notAvailableText);
}

void ErrorEnterOnly(Kit& kit) { ShowError(kit, "ENTER-Only Entry " + kit.call.notAvailableText); }
void ErrorBackupNotAvailable(Kit& kit) {
    ShowError(kit, "Field Backup Entry " + kit.call.notAvailableText);
}
void ErrorHelpNotAvailable(Kit& kit) { ShowError(kit, "HELP " + kit.call.notAvailableText); }
