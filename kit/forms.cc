/*
 * Builds menus and numbered forms out of comma-separated request texts, and judges the answers
 * typed into them. SelectFromList and ShowForm walk the text field by field with the split
 * functions, whose position lives in the shared block. A menu then borrows the request text for
 * its own prompt and repeats until the number is in range or the entry ends another way. ShowForm
 * records the field lengths that ShowFieldValue later needs to replace one value in place.
 */
#include <algorithm>
#include <string>

#include "kit/basic_number.hh"
#include "kit/kit.hh"
#include "kit/kit_internal.hh"

using kitimpl::Locate;
using kitimpl::RoundedNumber;

namespace {
// The walk along a request text: the field behind the comma just used.
std::string TakeNextField(Kit& kit) {
    // SplitNext does not advance by itself, so calling it again without this step would give the
    // same field.
    kit.call.commaPos = kit.call.nextCommaPos;
    SplitNext(kit);
    return kit.call.nextField;
}

bool AtLastComma(const Kit& kit) {
    // nextCommaPos counts from 1, so it equals the size when the comma is the last character.
    // Lists therefore end in a comma: "5,10,Add,Quit," has its last one at 14, its size.
    return kit.call.nextCommaPos == static_cast<int>(kit.call.requestText.size());
}

// Centres the form within 78 columns: a width of 61 leaves 8.5, which becomes 9.
long FormMargin(const Kit& kit) { return RoundHalfAway((78 - kit.call.formWidth) / 2.0); }

void CheckFieldNo(int fieldNo) {
    // Element 0 of the form arrays is unused and 15 is their last index.
    if (fieldNo < 1 || fieldNo > 15)
        kitimpl::ProgrammingError("form field " + std::to_string(fieldNo));
}
}  // namespace

void SelectFromList(Kit& kit) {
    KitCall& k = kit.call;
    ScreenStream& s = kit.screen;
    for (;;) {
        // Split afresh on each pass, as EnterField has put its own prompt and length into the same
        // fields.
        SplitFirst(kit);
        long top = RoundedNumber(k.firstField);
        SplitNext(kit);
        long col = RoundedNumber(k.nextField);
        Locate(kit, top, col);
        int n = 0;
        while (n < 15 && !AtLastComma(kit)) {
            std::string choice = TakeNextField(kit);
            ++n;
            s.tab(static_cast<int>(col));
            if (n < 10)
                s.print(" ");
            s.printNumber(n);
            s.print("- ");
            s.print(choice);
            s.newLine();
        }
        s.newLine();

        std::string list = k.requestText;
        // Asks for a whole number of one digit for up to 9 choices, else two.
        k.requestText = std::string("     Enter Selection,") + (n <= 9 ? "1" : "2") + ",2";
        KitCallFunction(kit, kitfn::EnterField);
        // Returns with the prompt still in requestText; the list is put back only after an
        // accepted number.
        if (k.outcome != outcome::Accepted)
            return;
        k.lowLimit = 1;
        k.highLimit = static_cast<float>(n);
        k.requestText = list;
        KitCallFunction(kit, kitfn::CheckRange);
        if (k.answer == 1)
            return;
        // ErrorInvalid gets the refused number as text in reply.
        k.reply = NumberText(k.value);
        KitCallFunction(kit, kitfn::ErrorInvalid);
        k.requestText = list;
    }
}

void ClearFormArea(Kit& kit) {
    // Counts in the shared row, which is left at 16.
    for (kit.call.row = 1; kit.call.row <= 15; ++kit.call.row)
        kit.call.formValue[kit.call.row] = "";
}

void ShowForm(Kit& kit) {
    KitCall& k = kit.call;
    ScreenStream& s = kit.screen;
    long m = FormMargin(kit);
    std::string margin(static_cast<size_t>(std::max(0L, m)), ' ');
    Locate(kit, k.formTopRow, 1);
    if (k.requestText.empty())
        return;
    SplitFirst(kit);
    std::string label = k.firstField;
    SplitNext(kit);
    // Takes a label and a length per turn, with the length waiting in nextField. The text must end
    // in a comma unless it fills all 15 fields.
    for (int i = 1;; ++i) {
        long len = RoundedNumber(k.nextField);
        k.formFieldLength[i] = static_cast<int16_t>(len);
        std::string shown = k.formValue[i];
        if (shown.empty())
            shown = "[" + std::string(static_cast<size_t>(std::max(0L, len)), '.') + "]";
        s.print(margin);
        if (i < 10)
            s.print(" ");
        s.print(NumberText(i));
        s.print(". ");
        s.print(label);
        // A value too long for the room beside its label shows as much as
        // fits there instead of running on over the next rows.
        long room = std::max(0L, 77 - m - s.column());
        if (static_cast<long>(shown.size()) > room)
            shown.resize(static_cast<size_t>(room));
        // Aligns values on the right: with no margin, one of 5 characters starts in column 73 and
        // ends in 77.
        s.tab(static_cast<int>(78 - static_cast<long>(shown.size()) - m));
        s.print(shown);
        s.newLine();
        if (i == 15 || AtLastComma(kit))
            break;
        label = TakeNextField(kit);
        TakeNextField(kit);
    }
}

// Relies on ShowForm having set the length and the top row for this field.
void ShowFieldValue(Kit& kit) {
    KitCall& k = kit.call;
    CheckFieldNo(k.fieldNo);
    long len = k.formFieldLength[k.fieldNo];
    long m = FormMargin(kit);
    long row = k.formTopRow + k.fieldNo - 1;
    // Starts at the opening bracket of the empty field, two columns wider than its length, so
    // brackets and old text go. With length 5 and no margin that is column 71; the reply "AB" then
    // starts in 76.
    Locate(kit, row, 76 - len - m);
    kit.screen.tab(79);
    k.formValue[k.fieldNo] = k.reply;
    Locate(kit, row, 78 - static_cast<long>(k.reply.size()) - m);
    kit.screen.print(k.reply);
    kit.screen.tab(79);
}

void ConfirmAllOk(Kit& kit) {
    KitCallFunction(kit, kitfn::UpperCaseOn);
    kit.call.requestText = "All ok? Y or N,1,1";
    KitCallFunction(kit, kitfn::EnterField);
    // An entry left by another key has a blank as its reply and so gives answer 3.
    KitCallFunction(kit, kitfn::ClassifyYesNo);
    KitCallFunction(kit, kitfn::UpperCaseOff);
}

void ClassifyYesNo(Kit& kit) {
    KitCall& k = kit.call;
    k.answer = 3;
    if (k.reply == "Y" || k.reply == "y")
        k.answer = 1;
    if (k.reply == "N" || k.reply == "n")
        k.answer = 2;
}

// Both limits belong to the range. Later tests override earlier ones: a special key or help gives
// 4 whatever the value.
void CheckRange(Kit& kit) {
    KitCall& k = kit.call;
    k.answer = 1;
    if (k.lowLimit > k.value)
        k.answer = 2;
    if (k.highLimit < k.value)
        k.answer = 3;
    if (k.keyCode != 0 && k.outcome > 3)
        k.answer = 4;
}

// Starts at the caller's row and leaves row at 25, so it must be set again before each call.
void ClearRowsFrom(Kit& kit) {
    for (; kit.call.row <= 24; ++kit.call.row) {
        Locate(kit, kit.call.row, 1);
        kit.screen.tab(80);
    }
}
