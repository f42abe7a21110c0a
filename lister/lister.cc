/*
 * Drives the interactive lister as a state machine: each phase returns the phase to run next, and
 * the shared context carries the data between them. The loop has no ordinary end and is left only
 * by an exception; a DosError that reaches it is reported under the general place number.
 */
#include "lister/lister.hh"

#include "lister/error_report.hh"
#include "lister/intro.hh"
#include "lister/lister_context.hh"
#include "lister/listing_run.hh"
#include "lister/options.hh"
#include "lister/program_selection.hh"
#include "platform/dos_error.hh"

namespace {

// Place for errors that no phase handles itself.
constexpr int MainSequencePlace = 100;

// `previous` matters only to Intro and OptionsScreen, which each have a shorter way back in.
ListerPhase RunPhase(ListerContext& ctx, ListerPhase phase, ListerPhase previous) {
    switch (phase) {
    case ListerPhase::Intro:
        // After a failed letter start only the prompt is asked again.
        return previous == ListerPhase::LetterStart ? IntroPrompt(ctx) : Intro(ctx);
    case ListerPhase::LetterStart:
        return StartLetterProgram(ctx);
    case ListerPhase::OptionsLoad:
        return OptionsLoad(ctx);
    case ListerPhase::OptionsScreen:
        // Backing up from the option-number prompt finds the form standing.
        return previous == ListerPhase::OptionEdit ? ChangeQuestion(ctx) : OptionsScreen(ctx);
    case ListerPhase::OptionEdit:
        return OptionEdit(ctx);
    case ListerPhase::DriveSelect:
        return DriveSelect(ctx);
    case ListerPhase::ProgramSelect:
        return ProgramSelect(ctx);
    case ListerPhase::ListingRun:
        ListingRun(ctx);
        KitCallFunction(ctx.kit, kitfn::EndProgram);
        break;
    }
    // Reached if the kit call returns, or for a value outside the enumeration.
    throw ProgramExit{0};
}

}  // namespace

void RunMainSequence(ListerContext& ctx) {
    ListerPhase phase = ListerPhase::Intro;
    // Starting equal to `phase` makes the first pass show the full intro.
    ListerPhase previous = ListerPhase::Intro;
    try {
        for (;;) {
            ListerPhase next = RunPhase(ctx, phase, previous);
            // Saved before `phase` is overwritten: when OptionEdit returns OptionsScreen, the next
            // pass sees OptionEdit here and runs ChangeQuestion.
            previous = phase;
            phase = next;
        }
    } catch (const DosError& e) {
        UnexpectedErrorReport(ctx, e, MainSequencePlace);
    }
}

void RunLister(Machine& machine, bool crossReference) {
    ListerContext ctx(machine);
    ctx.crossReference = crossReference;
    KitStartUp(ctx.kit);
    KitRun(ctx.kit, [&] { RunMainSequence(ctx); });
}
