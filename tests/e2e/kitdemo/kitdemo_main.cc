// A small program on the kit alone, for the end-to-end tests: a form of
// three fields filled one prompt at a time, with each entry's result shown
// on row 21, then "All ok?": Y ends it, as does End twice.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/basic_number.hh"
#include "kit/kit.hh"
#include "platform/dos_error.hh"
#include "platform/host_machine.hh"

namespace {

// One prompt of the form. The members are text because they are joined by commas into the kit's
// request, as in "Enter Name,12,1".
struct Field {
    const char* prompt;
    const char* length;
    const char* type;
};

// The lengths are repeated in the ShowForm request in RunDemo and must agree with it. Type 3 takes
// a number with decimals, type 2 a whole number.
const Field Fields[] = {
    {"Enter Name", "12", "1"},
    {"Enter Amount", "8", "3"},
    {"Enter Count", "5", "2"},
};

// Shows what EnterField left in the call block. It replaces requestText, whose leading 21 is the
// row, but the outcome must survive the call, because RunDemo chooses its next step from it
// afterwards.
void ShowResult(Kit& kit, int fieldNo) {
    const KitCall& k = kit.call;
    kit.call.requestText = "21,Field " + std::to_string(fieldNo) + " outcome" +
                           NumberText(k.outcome) + " value" + NumberText(k.value) + " key" +
                           NumberText(k.keyCode) + " reply [" + k.reply + "]";
    KitCallFunction(kit, kitfn::ShowMessage);
}

void RunDemo(Machine& machine) {
    KitSettings settings;
    settings.programTitle = "Kit Demo";
    settings.delayFactor = 425;
    settings.stepSeconds = 0.75 / 425;  // an error text stays about 1.5 s
    // The field loop has no exit of its own; this exception is what leaves it, with status 0.
    settings.programEndHook = [](Kit&) { throw ProgramExit{0}; };
    Kit kit(machine, settings);
    KitCall& k = kit.call;
    KitStartUp(kit);

    k.formTopRow = 9;
    k.formWidth = 60;
    k.requestText = "Name,12,Amount,8,Count,5,";
    KitCallFunction(kit, kitfn::ShowForm);
    for (int fieldNo = 1;;) {
        const Field& f = Fields[fieldNo - 1];
        k.requestText = std::string(f.prompt) + "," + f.length + "," + f.type;
        KitCallFunction(kit, kitfn::EnterField);
        ShowResult(kit, fieldNo);
        switch (k.outcome) {
        case outcome::Accepted:
        case outcome::Empty:
            // ShowFieldValue needs the field's number to find its place in the form. An empty
            // entry counts as done and moves on as well.
            k.fieldNo = static_cast<int16_t>(fieldNo);
            KitCallFunction(kit, kitfn::ShowFieldValue);
            ++fieldNo;
            break;
        case outcome::BackUp:
            // On field 1 there is nothing to go back to, so it is asked again.
            if (fieldNo > 1)
                --fieldNo;
            break;
        case outcome::Help:
            k.requestText = "20,Type a value and press Enter " + k.enterKeyLabel;
            KitCallFunction(kit, kitfn::ShowMessageInverse);
            break;
        default:
            KitCallFunction(kit, kitfn::ErrorKeyNotAvailable);
            break;
        }
        // After the third field the number is 4, past the end of Fields, so it must return to 1
        // before the loop goes round. An answer other than 1 starts the form over with the first
        // field.
        if (fieldNo > 3) {
            KitCallFunction(kit, kitfn::ConfirmAllOk);
            if (k.answer == 1)
                KitCallFunction(kit, kitfn::EndProgram);
            fieldNo = 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgramMain(argc, argv, RunDemo, "usage: kitdemo [machine flags]\n");
}
