#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/kit.hh"
#include "platform/machine.hh"

// The nine lister options, held as the texts shown and saved; options 5 to
// 8 also as 16-bit integers.
struct ListerOptions {
    std::string extension;             // 1
    std::string beginningLineDefault;  // 2
    std::string endingLineDefault;     // 3
    std::string condensedPrint;        // 4
    std::string maxLineStandard;       // 5
    std::string maxLineCondensed;      // 6
    std::string indentPerLevel;        // 7
    std::string indentMultiLine;       // 8
    std::string condensedSequence;     // 9

    struct Integers {
        int16_t maxLineStandard = 0;
        int16_t maxLineCondensed = 0;
        int16_t indentPerLevel = 0;
        int16_t indentMultiLine = 0;
    } integer;

    // Option 1 to 9 by number.
    std::string& text(int optionNo);
    const std::string& text(int optionNo) const;
};

// The phases of the lister's main sequence.
enum class ListerPhase {
    Intro,
    LetterStart,
    OptionsLoad,
    OptionsScreen,
    OptionEdit,
    DriveSelect,
    ProgramSelect,
    ListingRun,
};

struct SelectedProgram {
    std::string programName;    // as typed; "99" ends the list; "" when cleared
    std::string beginningLine;  // right-justified in 5 characters; "" when cleared
    std::string endingLine;
};

struct SelectedPrograms {
    static constexpr int Size = 26;
    std::array<SelectedProgram, Size + 1> entry{};  // numbered 1 to 26
};

// Place numbers for the unexpected-error report ("ERL="): 100-199 the
// intro, letter start and options; 200-399 the listing run.
struct ListerContext {
    explicit ListerContext(Machine& m);

    Machine& machine;
    Kit kit;
    ListerOptions options;
    std::string drive = "A:";
    bool optionsChanged = false;
    int16_t optionNo = 0;
    SelectedPrograms programs;
    int16_t programNo = 0;
    // With --xref each listing is followed by its cross-reference; every
    // reference to a line the program lacks is also told to
    // `missingTarget`, when there is one.
    bool crossReference = false;
    std::function<void(const std::string& fileName, int line, long target)> missingTarget;
};

// The kit settings of the lister: title, pause length, end pause, end hook.
KitSettings ListerKitSettings();

// Entry `programNo` on screen rows 7 to 9.
void ShowProgramSummary(ListerContext& ctx);
// Empties entry `programNo`.
void ClearProgramEntry(ListerContext& ctx);
