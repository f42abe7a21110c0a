#include "lister/program_selection.hh"

#include <algorithm>
#include <cmath>

#include "kit/basic_number.hh"
#include "platform/dos_error.hh"

namespace {

void ClearRows(ListerContext& ctx, int row) {
    ctx.kit.call.row = static_cast<int16_t>(row);
    KitCallFunction(ctx.kit, kitfn::ClearRowsFrom);
}

SelectedProgram& Current(ListerContext& ctx) { return ctx.programs.entry.at(ctx.programNo); }

// A line prompt with the option's default offered.
void AskLine(ListerContext& ctx, const std::string& defaultText, const char* request) {
    KitCall& c = ctx.kit.call;
    c.defaultText = defaultText;
    c.requestText = "24,(Press ESC key to change)";
    KitCallFunction(ctx.kit, kitfn::ShowMessage);
    c.requestText = request;
    KitCallFunction(ctx.kit, kitfn::EnterField);
}

double LineValue(const std::string& field) { return ReadNumber(field).value; }

// A line number below 0 is a slip: the sign would be dropped unseen. It is
// refused as an invalid entry, and the prompt asks again.
bool RefusedAsNegative(ListerContext& ctx) {
    if (ctx.kit.call.value >= 0)
        return false;
    KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
    return true;
}

enum class Step { Name, Beginning, Ending };

}  // namespace

std::string LineNumberField(float value) {
    // Line numbers are whole and at most five digits; leading zeros and a
    // "+" go (the prompts refuse a negative number).
    double v = std::min(std::fabs(static_cast<double>(value)), 99999.0);
    std::string digits = NumberText(v).substr(1);
    return digits.size() >= 5 ? digits : std::string(5 - digits.size(), ' ') + digits;
}

ListerPhase DriveSelect(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    for (;;) {
        ClearRows(ctx, 7);
        c.requestText = "Enter Address of Drive containing Programs (A; B; etc.),1,1";
        KitCallFunction(ctx.kit, kitfn::EnterField);
        if (c.outcome == outcome::Accepted) {
            if (c.reply < "A" || c.reply > "D") {
                KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
                continue;
            }
            ctx.drive = c.reply + ":";
            ctx.programNo = 1;
            return ListerPhase::ProgramSelect;
        }
        if (c.outcome == outcome::BackUp) {
            ClearRows(ctx, 7);
            return ListerPhase::OptionsScreen;
        }
    }
}

ListerPhase ProgramSelect(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    Step step = Step::Name;
    for (;;) {
        switch (step) {
        case Step::Name:
            c.requestText = "Enter Source Program Name No." + NumberText(ctx.programNo) +
                            " - to End; Press " + c.enterKeyLabel + ",12,1";
            KitCallFunction(ctx.kit, kitfn::EnterField);
            if (c.outcome == outcome::Accepted) {
                Current(ctx).programName = c.reply;
                ShowProgramSummary(ctx);
                step = Step::Beginning;
            } else if (c.outcome == outcome::BackUp) {
                if (ctx.programNo == 1) {
                    ClearProgramEntry(ctx);
                    return ListerPhase::DriveSelect;
                }
                --ctx.programNo;
                ClearProgramEntry(ctx);
                ShowProgramSummary(ctx);
            } else if (c.outcome == outcome::Empty) {
                if (ctx.programNo == 1) {
                    KitCallFunction(ctx.kit, kitfn::EndProgram);
                    throw ProgramExit{0};  // EndProgram does not come back
                }
                Current(ctx).programName = "99";
                ClearRows(ctx, 23);
                return ListerPhase::ListingRun;
            }
            break;
        case Step::Beginning:
            AskLine(ctx, ctx.options.beginningLineDefault, "Enter Beginning Line No.,5,2");
            if (c.outcome == outcome::Accepted && RefusedAsNegative(ctx))
                break;
            if (c.outcome == outcome::Accepted) {
                Current(ctx).beginningLine = LineNumberField(c.value);
                ShowProgramSummary(ctx);
                step = Step::Ending;
            } else if (c.outcome == outcome::BackUp) {
                Current(ctx).programName.clear();
                ShowProgramSummary(ctx);
                step = Step::Name;
            }
            break;
        case Step::Ending:
            AskLine(ctx, ctx.options.endingLineDefault, "Enter Ending Line No.,5,2");
            if (c.outcome == outcome::BackUp) {
                Current(ctx).beginningLine.clear();
                ShowProgramSummary(ctx);
                step = Step::Beginning;
                break;
            }
            if (c.outcome != outcome::Accepted || RefusedAsNegative(ctx))
                break;
            Current(ctx).endingLine = LineNumberField(c.value);
            ShowProgramSummary(ctx);
            if (LineValue(Current(ctx).beginningLine) > LineValue(Current(ctx).endingLine)) {
                c.requestText =
                    "24,Ending Line No. is less than Beginning Line No - please re-enter";
                KitCallFunction(ctx.kit, kitfn::ShowMessageInverse);
                c.pauseUnits = 2;
                KitCallFunction(ctx.kit, kitfn::Pause);
                ClearProgramEntry(ctx);
                ShowProgramSummary(ctx);
            } else if (++ctx.programNo > SelectedPrograms::Size) {
                ClearRows(ctx, 23);
                return ListerPhase::ListingRun;
            }
            step = Step::Name;
            break;
        }
    }
}
