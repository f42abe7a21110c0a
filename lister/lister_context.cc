/*
 * Supports the state the lister's phases share: option texts looked up by number, the kit's
 * settings, and the display and clearing of a program entry. The entry functions work on whichever
 * entry `programNo` selects, so it must be set before they are called.
 */
#include "lister/lister_context.hh"

#include "platform/dos_error.hh"

// Gives a reference, so callers can assign through it; the integer forms of options 5 to 8 are not
// updated here. Numbers such as 0 or 10 throw.
std::string& ListerOptions::text(int optionNo) {
    switch (optionNo) {
    case 1: return extension;
    case 2: return beginningLineDefault;
    case 3: return endingLineDefault;
    case 4: return condensedPrint;
    case 5: return maxLineStandard;
    case 6: return maxLineCondensed;
    case 7: return indentPerLevel;
    case 8: return indentMultiLine;
    case 9: return condensedSequence;
    }
    throw DosError(dos::IllegalFunctionCall, "option number");
}

const std::string& ListerOptions::text(int optionNo) const {
    // The other overload only picks a member and writes nothing, so the cast modifies no option.
    return const_cast<ListerOptions*>(this)->text(optionNo);
}

KitSettings ListerKitSettings() {
    KitSettings s;
    s.programTitle = "Quorvel Lister";
    s.delayFactor = 5000;
    s.stepSeconds = 0.5 / 5000;  // a 2-unit pause lasts about a second
    s.endPauseUnits = 2;
    s.programEndHook = [](Kit&) { throw ProgramExit{0}; };
    return s;
}

ListerContext::ListerContext(Machine& m) : machine(m), kit(m, ListerKitSettings()) {}

void ShowProgramSummary(ListerContext& ctx) {
    ScreenStream& s = ctx.kit.screen;
    // at() throws for a number above 26 or below 0; slot 0 exists but is outside the numbering.
    const SelectedProgram& p = ctx.programs.entry.at(ctx.programNo);
    // Pads on the left: an 8-character name gets 4 spaces at width 12, and a longer one is
    // returned uncut.
    auto rightJustify = [](const std::string& text, size_t width) {
        return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
    };
    ctx.machine.screen.setCursorVisible(false);
    s.locate(7, 1);
    s.tab(25);
    s.print("Program No.");
    s.printNumber(ctx.programNo);
    s.tab(44);
    s.print("= ");
    s.print(rightJustify(p.programName, 12));
    s.tab(79);
    s.locate(8, 1);
    s.tab(25);
    s.print("Beginning Line No. =        ");
    s.print(p.beginningLine);
    s.tab(79);
    s.locate(9, 1);
    s.tab(25);
    s.print("Ending Line No.    =        ");
    s.print(p.endingLine);
    s.tab(79);
}

void ClearProgramEntry(ListerContext& ctx) {
    // The emptied name does not end the list, since ListingRun stops early only at "99".
    ctx.programs.entry.at(ctx.programNo) = SelectedProgram{};
}
