/*
 * Keeps the nine lister options: finds and reads QRVOPT, lets the user change the options in the
 * dialogue and writes them back. Each option lives as text under its number 1 to 9, and options 5
 * to 8 also have an integer copy that must change along with the text. The writer tests its output
 * with the reader's own ReadValue, so the two agree on quoting. The dialogue functions return the
 * phase to run next and talk to the screen through the one shared record ctx.kit.call. LoadOptions
 * has to run first, since it fills the form values and leaves in ctx.drive the drive SaveOptions
 * writes to.
 */
#include "lister/options.hh"

#include <algorithm>

#include "kit/basic_number.hh"
#include "lister/error_report.hh"
#include "platform/dos_error.hh"
#include "platform/memory_file.hh"

namespace {

// The DOS end-of-file mark, Ctrl-Z. AtEnd treats it like the real end of the file, and the readers
// here only peek at it, so every later read stops at it again.
constexpr int EndOfFileByte = 26;
// The longest string BASIC can hold. A longer value is cut here and its rest stays unread for the
// next call: 300 plain characters come back as 255 and then 45.
constexpr size_t MaxValueLength = 255;

bool AtEnd(int c) { return c < 0 || c == EndOfFileByte; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Takes a line end (CR LF, CR or LF) standing at the read position.
void TakeLineEnd(InputFile& file) {
    // The first get always takes one byte; the second happens only for the LF of a CR LF pair.
    // Otherwise that LF would count as a line end of its own.
    if (file.get() == '\r' && file.peek() == '\n')
        file.get();
}

// What follows a closing quote, up to and with the comma or line end.
void SkipToSeparator(InputFile& file) {
    // Text between the closing quote and the separator is dropped: "A" x,B reads as A and then B.
    for (int c = file.peek(); !AtEnd(c); c = file.peek()) {
        if (c == ',') {
            file.get();
            return;
        }
        if (IsLineEnd(c)) {
            TakeLineEnd(file);
            return;
        }
        file.get();
    }
}

// One value; false when the file ends before a value begins.
bool ReadValue(InputFile& file, std::string& value) {
    value.clear();
    int c = file.peek();
    // Spaces and line ends in front of a value are skipped, so values may be spread over several
    // lines. It also means that leading spaces survive only inside quotes.
    while (c == ' ' || IsLineEnd(c)) {
        file.get();
        c = file.peek();
    }
    if (AtEnd(c))
        return false;
    // Inside quotes, commas, spaces and line ends belong to the value. A quote counts as an
    // opening one only as the first character, so a"b is read whole as plain text.
    if (c == '"') {
        file.get();
        while (value.size() < MaxValueLength) {
            c = file.peek();
            if (AtEnd(c))
                break;
            file.get();
            if (c == '"') {
                SkipToSeparator(file);
                break;
            }
            value.push_back(static_cast<char>(c));
        }
        return true;
    }
    while (value.size() < MaxValueLength) {
        c = file.peek();
        if (AtEnd(c))
            break;
        // A comma met at once gives an empty value and still returns true, so "A,,B" holds three
        // values.
        if (c == ',') {
            file.get();
            break;
        }
        if (IsLineEnd(c)) {
            TakeLineEnd(file);
            break;
        }
        file.get();
        value.push_back(static_cast<char>(c));
    }
    return true;
}

// Turns an option's text into its 16-bit number. The bounds are half a unit wider than the type
// because rounding follows: 32767.4 becomes 32767, while 32767.5 would round to 32768 and is
// refused. Written as a negated test, it also refuses a NaN.
int16_t IntegerOption(const std::string& text, const std::string& fileName) {
    NumberReading n = ReadNumber(text);
    if (n.overflow || !(n.value > -32768.5 && n.value < 32767.5))
        throw DosError(dos::Overflow, fileName);
    return static_cast<int16_t>(RoundHalfAway(n.value));
}

// Whether `written` reads back as `text` in its place on the line: followed
// by a comma, or by the line end when it is the ninth value.
bool ReadsBackAs(const std::string& written, const std::string& text, bool last) {
    // The ending matters for an empty text: before a comma it reads back as empty, but before the
    // line end and Ctrl-Z the reader finds no value at all. An empty ninth option is therefore
    // written as a pair of quotes.
    MemoryFile in(written + (last ? "\r\n\x1a" : ","));
    std::string value;
    return ReadValue(in, value) && value == text;
}

// True for an empty text as well, which is why the callers test for that separately.
bool AllBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The text as it goes into the file: plain when it reads back so, in
// double quotes when it needs them.
std::string FileForm(int optionNo, const std::string& text) {
    // A blank extension is the exception: written plain, it reads back as empty, and that is
    // accepted. Other texts that change on the way get quotes, for example one with a comma or a
    // leading space.
    if (ReadsBackAs(text, text, optionNo == 9) ||
        (optionNo == 1 && !text.empty() && AllBlank(text)))
        return text;
    return '"' + text + '"';
}

std::string OptionsFileNameOn(const std::string& drive) { return drive + OptionsFileName; }

}  // namespace

// Fills all nine texts first, then derives the integer copies of options 5 to 8. The values go
// straight into `options`, so an error part way leaves the earlier ones already replaced. Only the
// 16-bit range is checked here; the closer limits in Prompts apply to typed values.
void ReadOptions(InputFile& file, ListerOptions& options, const std::string& fileName) {
    for (int n = 1; n <= 9; ++n)
        if (!ReadValue(file, options.text(n)))
            throw DosError(dos::InputPastEnd, fileName);
    options.integer.maxLineStandard = IntegerOption(options.maxLineStandard, fileName);
    options.integer.maxLineCondensed = IntegerOption(options.maxLineCondensed, fileName);
    options.integer.indentPerLevel = IntegerOption(options.indentPerLevel, fileName);
    options.integer.indentMultiLine = IntegerOption(options.indentMultiLine, fileName);
}

// Tries the drives in order, so a file on A: hides one on C:. `drive` is set before each try: it
// names the drive of the returned file, and is "D:" when null is returned.
std::unique_ptr<InputFile> OpenOptionsFile(Drives& drives, std::string& drive) {
    for (const char* d : {"A:", "B:", "C:", "D:"}) {
        drive = d;
        if (std::unique_ptr<InputFile> file = drives.openIfPresent(OptionsFileNameOn(drive)))
            return file;
    }
    return nullptr;
}

// Loads the options without touching the screen. When no drive has the file it returns an empty
// string and leaves `options` as they were; a DosError goes on to the caller.
std::string ReadOptionsFromDrives(Drives& drives, ListerOptions& options) {
    std::string drive;
    std::unique_ptr<InputFile> file = OpenOptionsFile(drives, drive);
    if (!file)
        return "";
    ReadOptions(*file, options, OptionsFileNameOn(drive));
    return drive;
}

// Quotes cannot rescue every text: with a comma and a quote in it, a,"b would be written as "a,"b"
// and read back as a, only. Such a text is refused before it can reach the file.
bool StorableOptionText(int optionNo, const std::string& text) {
    return ReadsBackAs(FileForm(optionNo, text), text, optionNo == 9) ||
           (optionNo == 1 && !text.empty() && AllBlank(text));
}

// One line of nine values with commas between them, ended by CR LF and Ctrl-Z. ReadsBackAs
// imitates these same endings, so a change here has to be made there too.
std::string OptionsFileBytes(const ListerOptions& options) {
    std::string bytes;
    for (int n = 1; n <= 9; ++n) {
        if (n > 1)
            bytes += ',';
        bytes += FileForm(n, options.text(n));
    }
    return bytes + "\r\n\x1a";
}

void WriteOptionsFile(Drives& drives, const std::string& drive, const ListerOptions& options) {
    const std::string name = OptionsFileNameOn(drive);
    // The commit comes only after the whole text is written. A failure in any of the three steps
    // keeps its code but is rethrown under the options file's name, for the report.
    try {
        std::unique_ptr<OutputFile> out = drives.create(name);
        out->write(OptionsFileBytes(options));
        out->commit();
    } catch (const DosError& e) {
        throw DosError(e.code(), name);
    }
}

// The dialogue.

namespace {

// Request and results share ctx.kit.call, so a caller must use the outcome, reply or value before
// it makes another call.
void Call(ListerContext& ctx, int function, const std::string& request) {
    ctx.kit.call.requestText = request;
    KitCallFunction(ctx.kit, function);
}

void PauseTwo(ListerContext& ctx) {
    ctx.kit.call.pauseUnits = 2;
    KitCallFunction(ctx.kit, kitfn::Pause);
}

void ClearRows(ListerContext& ctx, int row) {
    ctx.kit.call.row = static_cast<int16_t>(row);
    KitCallFunction(ctx.kit, kitfn::ClearRowsFrom);
}

// The number-to-text conversion without its sign position.
std::string ValueDigits(float value) { return NumberText(value).substr(1); }

// Pairs of label and field width in option order. Field n shows formValue[n], so the order must
// stay that of the option numbers, and the widths match those in Prompts.
constexpr const char* FormLayout =
    "Prog Name Extension,4,Beg Prog Line No,5,Ending Prog Line No,5,Cond Print,3,"
    "Max Line Length - Std Print,3,Max Line Length - Cond Print,3,"
    "No of Spaces to Indent/Level,2,No of Spaces to Indent/Multi-Line,2,"
    "Cond Print ASCII Seq,15,";

struct OptionPrompt {
    const char* request;
    int low, high;  // for the integer options 5 to 8
};

// Indexed by option number, hence the empty entry 0. Entry 4 has no request because EditOption
// switches that option between ON and OFF without asking. Limits of 0, 0 stand where no range is
// checked.
const OptionPrompt Prompts[10] = {
    {nullptr, 0, 0},
    {"Enter New Program Extension or blank (include period - ex: .S),4,1", 0, 0},
    {"Enter Beginning Program Line Number Default,5,2", 0, 0},
    {"Enter Ending Program Line Number Default,5,2", 0, 0},
    {nullptr, 0, 0},
    {"Enter maximum line length for standard printing,3,2", 0, 300},
    {"Enter maximum line length for condensed printing,3,2", 0, 300},
    {"Enter number of spaces to indent per level,2,2", 0, 25},
    {"Enter number of spaces to indent multiple line statements,2,2", 0, 10},
    {"Enter condensed print ASCII seq. (3 digit char. nos),15,1", 0, 0},
};

// The default case serves option 8: EditOption deals with 1 to 4 and 9 before it gets here.
int16_t& IntegerCopy(ListerOptions& options, int optionNo) {
    switch (optionNo) {
    case 5: return options.integer.maxLineStandard;
    case 6: return options.integer.maxLineCondensed;
    case 7: return options.integer.indentPerLevel;
    default: return options.integer.indentMultiLine;
    }
}

// Stores the text and shows it in its form field. It does not touch the integer copy, which the
// caller has to set for options 5 to 8.
void ShowOption(ListerContext& ctx, int optionNo, const std::string& text) {
    ctx.options.text(optionNo) = text;
    ctx.kit.call.reply = text;
    ctx.kit.call.fieldNo = static_cast<int16_t>(optionNo);
    KitCallFunction(ctx.kit, kitfn::ShowFieldValue);
}

}  // namespace

void LoadOptions(ListerContext& ctx) {
    std::unique_ptr<InputFile> file;
    try {
        file = OpenOptionsFile(ctx.machine.drives, ctx.drive);
        if (file)
            ReadOptions(*file, ctx.options, OptionsFileNameOn(ctx.drive));
    } catch (const DosError& e) {
        UnexpectedErrorReport(ctx, e, OptionsReadPlace);
    }
    // A file found on no drive is no DosError but a null pointer, so it gets its own message and
    // ends the program with status 1.
    if (!file) {
        Call(ctx, kitfn::ShowMessageInverse, "24,QRVOPT File not found on Drive A B C or D");
        PauseTwo(ctx);
        ctx.kit.screen.locate(15, 1);
        ctx.machine.screen.setCursorVisible(false);
        throw ProgramExit{1};
    }
    // ShowForm takes its values from here, so this must be done before OptionsScreen runs.
    for (int n = 1; n <= 9; ++n)
        ctx.kit.call.formValue[n] = ctx.options.text(n);
}

ListerPhase OptionsLoad(ListerContext& ctx) {
    ClearRows(ctx, 7);
    LoadOptions(ctx);
    return ListerPhase::OptionsScreen;
}

ListerPhase OptionsScreen(ListerContext& ctx) {
    Call(ctx, kitfn::ShowMessageUnderline, "7,Quorveled Lister Options");
    ctx.kit.call.formWidth = 50;
    ctx.kit.call.formTopRow = 9;
    Call(ctx, kitfn::ShowForm, FormLayout);
    return ChangeQuestion(ctx);
}

// Asks until there is a usable answer. ClassifyYesNo leaves 1 for yes and 2 for no; another answer
// is reported and asked again, and an empty entry counts as no.
ListerPhase ChangeQuestion(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    for (;;) {
        Call(ctx, kitfn::EnterField,
             "Change any Options? Y or N ... " + c.enterKeyLabel + "=N ,1,1");
        switch (c.outcome) {
        case outcome::Accepted:
            KitCallFunction(ctx.kit, kitfn::ClassifyYesNo);
            if (c.answer == 1)
                return ListerPhase::OptionEdit;
            if (c.answer == 2)
                return ListerPhase::DriveSelect;
            KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
            break;
        case outcome::BackUp:
            ClearRows(ctx, 7);
            return ListerPhase::Intro;
        case outcome::Empty:
            return ListerPhase::DriveSelect;
        default:
            break;
        }
    }
}

ListerPhase OptionEdit(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    for (;;) {
        Call(ctx, kitfn::EnterField,
             "Enter Number of Lister Option to Change ... " + c.enterKeyLabel +
                 "=No more changes ,1,2");
        switch (c.outcome) {
        case outcome::Accepted:
            c.lowLimit = 1;
            c.highLimit = 9;
            KitCallFunction(ctx.kit, kitfn::CheckRange);
            // Set before the answer is examined, so even a 0 or an edit the user backs out of
            // brings up the save question later.
            ctx.optionsChanged = true;
            if (c.answer == 1) {
                ctx.optionNo = static_cast<int16_t>(RoundHalfAway(c.value));
                EditOption(ctx);
            } else {
                Call(ctx, kitfn::ShowMessageInverse,
                     "24," + NumberText(c.value) +
                         " is not a number between 1 and 9 - please re-enter");
                PauseTwo(ctx);
                ClearRows(ctx, 24);
            }
            break;
        case outcome::BackUp:
            return ListerPhase::OptionsScreen;
        case outcome::Empty:
            // With nothing entered the question is skipped. If SaveQuestion returns OptionEdit,
            // the user backed up, and the loop goes on asking for option numbers.
            if (!ctx.optionsChanged || SaveQuestion(ctx) == ListerPhase::DriveSelect)
                return ListerPhase::DriveSelect;
            break;
        default:
            break;
        }
    }
}

void EditOption(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    const int n = ctx.optionNo;
    if (n == 4) {
        ShowOption(ctx, 4, ctx.options.condensedPrint == "ON" ? "OFF" : "ON");
        return;
    }
    const OptionPrompt& prompt = Prompts[n];
    for (;;) {
        Call(ctx, kitfn::EnterField, prompt.request);
        if (c.outcome == outcome::BackUp)
            return;
        if (c.outcome == outcome::Empty) {
            if (n == 1)
                return ShowOption(ctx, n, " ");
            if (n == 2)
                return ShowOption(ctx, n, "1");
            if (n == 3)
                return ShowOption(ctx, n, "65529");
            continue;
        }
        if (c.outcome != outcome::Accepted)
            continue;
        if (n == 1 || n == 9) {
            // A text the file cannot hold would spoil the next start.
            if (!StorableOptionText(n, c.reply)) {
                KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
                continue;
            }
            return ShowOption(ctx, n, c.reply);
        }
        if (n == 2 || n == 3)
            return ShowOption(ctx, n, ValueDigits(c.value));
        c.lowLimit = static_cast<float>(prompt.low);
        c.highLimit = static_cast<float>(prompt.high);
        KitCallFunction(ctx.kit, kitfn::CheckRange);
        if (c.answer != 1) {
            c.reply = NumberText(c.value);
            KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
            continue;
        }
        // Text and integer copy are set from the same value, with the rounding IntegerOption uses
        // on loading. A value of 2.5 is kept as the text 2.5 and counts as 3 both now and at the
        // next start.
        IntegerCopy(ctx.options, n) = static_cast<int16_t>(RoundHalfAway(c.value));
        return ShowOption(ctx, n, ValueDigits(c.value));
    }
}

// Answering no, or nothing, only leaves the file alone: the changes are already in ctx.options and
// stay in force for this run.
ListerPhase SaveQuestion(ListerContext& ctx) {
    KitCall& c = ctx.kit.call;
    for (;;) {
        Call(ctx, kitfn::EnterField,
             "Save these options? Y or N ... " + c.enterKeyLabel + " = N,1,1");
        switch (c.outcome) {
        case outcome::Accepted:
            KitCallFunction(ctx.kit, kitfn::ClassifyYesNo);
            if (c.answer == 1) {
                SaveOptions(ctx);
                return ListerPhase::DriveSelect;
            }
            if (c.answer == 2)
                return ListerPhase::DriveSelect;
            KitCallFunction(ctx.kit, kitfn::ErrorInvalid);
            break;
        case outcome::BackUp:
            return ListerPhase::OptionEdit;
        case outcome::Empty:
            return ListerPhase::DriveSelect;
        default:
            break;
        }
    }
}

// Writes to the drive LoadOptions found the file on, so ctx.drive must not have changed since.
void SaveOptions(ListerContext& ctx) {
    try {
        WriteOptionsFile(ctx.machine.drives, ctx.drive, ctx.options);
    } catch (const DosError& e) {
        UnexpectedErrorReport(ctx, e, OptionsSavePlace);
    }
}
