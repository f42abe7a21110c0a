#include "letter/letter.hh"

#include <exception>

#include "letter/letter_text.hh"
#include "platform/dos_error.hh"

namespace {

constexpr const char* FormRequest =
    "Name Line,30,Address Line 1,30,Address Line 2,30,Address Line 3,30,";

constexpr const char* FieldRequest[] = {
    "", "Name Line,30,1", "Address Line 1,30,1", "Address Line 2,30,1", "Address Line 3,30,1"};

enum class Step {
    Explanation,
    ReadyPrompt,
    Form,
    NameLine,
    AddressLine1,
    AddressLine2,
    AddressLine3,
    PrinterReminder,
    PrintQuestion,
    Printing,
    End,
};

void Call(Kit& kit, int function) { KitCallFunction(kit, function); }

void Message(Kit& kit, const std::string& request) {
    kit.call.requestText = request;
    Call(kit, kitfn::ShowMessage);
}

void Enter(Kit& kit, const std::string& request) {
    kit.call.requestText = request;
    Call(kit, kitfn::EnterField);
}

void ClearFrom(Kit& kit, int row) {
    kit.call.row = static_cast<int16_t>(row);
    Call(kit, kitfn::ClearRowsFrom);
}

void Store(Kit& kit, int field) {
    kit.call.fieldNo = static_cast<int16_t>(field);
    Call(kit, kitfn::ShowFieldValue);
}

void Hint(Kit& kit) { Message(kit, "24,Press ESC key to change or Up-Arrow to Backup"); }

void ShowExplanation(Kit& kit) {
    kit.screen.locate(9, 1);
    kit.machine.screen.setCursorVisible(false);
    Call(kit, kitfn::UpperCaseOff);
    static constexpr const char* Lines[] = {
        "Maillist/Donation prints a letter that you can send us to place your name",
        "on our maillist for product updates and so we can inflict our advertising",
        "on you. (You will have to do your own envelope.)",
        "",
        "Naturally, we couldn't resist a donation reminder.  The more support we",
        "receive, the more we can do - faster.  However, even if you do not",
        "contribute, we urge you to send the letter and get on our maillist.",
        "",
    };
    for (const char* line : Lines) {
        kit.screen.print(line);
        kit.screen.newLine();
    }
    kit.screen.tab(40);
    kit.screen.print("Thanks");
    kit.screen.newLine();
}

// One field step: the hint, the entry, and where its outcome leads.
Step FieldStep(Kit& kit, int field, Step self, Step back, Step next) {
    Hint(kit);
    if (field == 4)
        Call(kit, kitfn::UpperCaseOff);
    Enter(kit, FieldRequest[field]);
    switch (kit.call.outcome) {
    case outcome::Accepted:
    case outcome::Empty:
        Store(kit, field);
        return next;
    case outcome::BackUp:
        if (field == 1)
            ClearFrom(kit, 9);
        return back;
    default:
        return self;
    }
}

Step PrintQuestion(Kit& kit) {
    Call(kit, kitfn::UpperCaseOn);
    Enter(kit, "Ready to Print Letter? Y or N,1,1");
    if (kit.call.outcome == outcome::BackUp)
        return Step::AddressLine3;
    if (kit.call.outcome != outcome::Accepted)
        return Step::PrintQuestion;
    Call(kit, kitfn::ClassifyYesNo);
    if (kit.call.answer == 1)
        return Step::Printing;
    if (kit.call.answer == 2) {
        ClearFrom(kit, 9);
        return Step::Explanation;
    }
    return Step::PrintQuestion;
}

// The quiet end of a run whose letter did not go out, with the reason for
// standard error once the screen is gone.
ProgramExit NotPrinted(const DosError& e) {
    return ProgramExit{1, std::string("the letter was not printed: ") + e.what()};
}

void PrintTheLetter(Kit& kit) {
    ClearFrom(kit, 7);
    Message(kit, "11,Printing Letter");
    // Printing can take a while; the notice is to be seen meanwhile.
    kit.machine.display.present(true);
    std::string date = LetterDate(kit.machine.clock.date());
    Printer& printer = kit.machine.printer;
    try {
        PrintLetter(printer, LetterLines(kit.call.formValue, date, kit.call.formFeed));
    } catch (const DosError& e) {
        // Closed here, its reason is the fuller one: the bytes it lost, the
        // status a command ended with.
        try {
            printer.close();
        } catch (const DosError& closing) {
            throw NotPrinted(closing);
        } catch (const std::exception&) {
        }
        throw NotPrinted(e);
    }
    // A printer may hold bytes back until it is closed. The letter has to be
    // out before the lister replaces us, so that a printer that cannot take
    // it ends the program here like any other printer failure. All but the
    // last line was delivered before it, so a time-out here is the last
    // line's, let pass as there.
    try {
        printer.close();
    } catch (const DosError& e) {
        if (e.code() != dos::DeviceTimeout)
            throw NotPrinted(e);
    } catch (const std::exception& e) {
        throw NotPrinted(DosError(dos::DeviceFault, e.what()));
    }
}

void MainSequence(Kit& kit) {
    Step step = Step::Explanation;
    while (step != Step::End) {
        switch (step) {
        case Step::Explanation:
            ShowExplanation(kit);
            step = Step::ReadyPrompt;
            break;
        case Step::ReadyPrompt:
            Enter(kit, "Press " + kit.call.enterKeyLabel + " when ready,1,1");
            if (kit.call.outcome == outcome::Empty)
                step = Step::Form;
            break;
        case Step::Form:
            ClearFrom(kit, 7);
            kit.call.formTopRow = 9;
            kit.call.formWidth = 60;
            kit.call.requestText = FormRequest;
            Call(kit, kitfn::ShowForm);
            step = Step::NameLine;
            break;
        case Step::NameLine:
            step = FieldStep(kit, 1, step, Step::Explanation, Step::AddressLine1);
            break;
        case Step::AddressLine1:
            step = FieldStep(kit, 2, step, Step::NameLine, Step::AddressLine2);
            break;
        case Step::AddressLine2:
            step = FieldStep(kit, 3, step, Step::AddressLine1, Step::AddressLine3);
            break;
        case Step::AddressLine3:
            step = FieldStep(kit, 4, step, Step::AddressLine2, Step::PrinterReminder);
            break;
        case Step::PrinterReminder:
            Message(kit, "24,Please make sure your printer is on ...");
            step = Step::PrintQuestion;
            break;
        case Step::PrintQuestion:
            step = PrintQuestion(kit);
            break;
        case Step::Printing:
            PrintTheLetter(kit);
            step = Step::End;
            break;
        case Step::End:
            break;
        }
    }
    Call(kit, kitfn::EndProgram);
}

}  // namespace

KitSettings LetterKitSettings() {
    KitSettings s;
    s.programTitle = "Maillist/Donation Assistance";
    s.delayFactor = 425;
    s.stepSeconds = 0.5 / 425;
    s.endPauseUnits = 0;
    s.programEndHook = [](Kit& kit) {
        try {
            kit.machine.chainer.chain("qrvlist");
        } catch (const DosError& e) {
            throw ProgramExit{1, std::string("cannot start qrvlist: ") + e.what()};
        }
        // A chainer that comes back has not replaced us; end all the same.
        throw ProgramExit{0};
    };
    return s;
}

void RunLetter(Machine& machine) {
    Kit kit(machine, LetterKitSettings());
    KitStartUp(kit);
    // One handler for the whole run: the printer's refusals and a failed
    // start of the lister end the program where they happen, without a word
    // on the screen; any other error that reaches here ends it so too.
    try {
        KitRun(kit, [&] { MainSequence(kit); });
    } catch (const DosError& e) {
        throw ProgramExit{1, e.what()};
    }
    // EndProgram does not come back; should it, the run is over anyway.
    throw ProgramExit{0};
}
