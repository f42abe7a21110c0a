/*
 * Shows the opening screen and picks the phase that follows. Intro draws the messages and hands
 * over to IntroPrompt, which asks until a reply leads to the letter program, to the options or out
 * of the program. The kit's functions take their arguments from the shared ctx.kit.call, so its
 * fields are filled just before each call.
 */
#include "lister/intro.hh"

#include "kit/publisher.hh"
#include "lister/error_report.hh"
#include "platform/dos_error.hh"

namespace {

void ShowMessage(ListerContext& ctx, int row, const std::string& text) {
    ctx.kit.call.requestText = std::to_string(row) + "," + text;
    KitCallFunction(ctx.kit, kitfn::ShowMessage);
}

}  // namespace

ListerPhase Intro(ListerContext& ctx) {
    KitCallFunction(ctx.kit, kitfn::UpperCaseOn);
    ShowMessage(ctx, 7, publisher::VersionLine);
    ShowMessage(ctx, 9, "");
    ShowMessage(ctx, 10, "");
    ShowMessage(ctx, 12, publisher::Name);
    ShowMessage(ctx, 13, publisher::PostBox);
    ShowMessage(ctx, 14, publisher::City);
    ShowMessage(ctx, 16, "");
    ShowMessage(ctx, 17, "");
    ShowMessage(ctx, 20, "");
    return IntroPrompt(ctx);
}

ListerPhase IntroPrompt(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    for (;;) {
        // Built anew in each round, as other calls use the same field.
        c.requestText = "Press " + c.enterKeyLabel + " to continue or space & " +
                        c.enterKeyLabel + " for Maillist/Donation assistance,1,1";
        KitCallFunction(ctx.kit, kitfn::EnterField);
        switch (c.outcome) {
        case outcome::Accepted:
            // Exactly one blank asks for the letter program; another accepted reply is reported as
            // invalid and the prompt comes again.
            if (c.reply == " ")
                return ListerPhase::LetterStart;
            KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
            break;
        case outcome::Empty:
            return ListerPhase::OptionsLoad;
        default:
            KitCallFunction(ctx.kit, kitfn::EndProgram);
            throw ProgramExit{0};  // EndProgram does not come back
        }
    }
}

ListerPhase StartLetterProgram(ListerContext& ctx) {
    Chainer& chainer = ctx.machine.chainer;
    try {
        chainer.chain("QRVMAIL");
    } catch (const DosError& e) {
        // Only a missing file leads on to the second name: the report for other errors does not
        // return.
        if (e.code() != dos::FileNotFound)
            UnexpectedErrorReport(ctx, e, LetterStartPlace);
    }
    try {
        chainer.chain("B:QRVMAIL");
    } catch (const DosError& e) {
        // Other errors here go on to the options without a report.
        if (e.code() != dos::FileNotFound)
            return ListerPhase::OptionsLoad;
    }
    ctx.kit.call.requestText = "24,QRVMAIL program not available on system";
    KitCallFunction(ctx.kit, kitfn::ShowMessageInverse);
    // The pause keeps the message up before the intro phase begins again.
    ctx.kit.call.pauseUnits = 2;
    KitCallFunction(ctx.kit, kitfn::Pause);
    return ListerPhase::Intro;
}
