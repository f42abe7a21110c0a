#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/text_stream.hh"
#include "platform/machine.hh"

// The screen and field-entry kit that both programs carry. A program fills
// the KitCall block, sets `function` and calls KitDispatch; the results come
// back in the same block. Kit functions call each other the same way.

// Function codes of KitDispatch.
namespace kitfn {
constexpr int EnterField = 1, SelectFromList = 2, ClearFormArea = 3, ShowForm = 4,
              ShowFieldValue = 5, DrawTitleBox = 6, ShowHeaderLine = 7, ConfirmAllOk = 8,
              ClassifyYesNo = 9, CheckRange = 10, ClearRowsFrom = 11, Beep = 12,
              UpperCaseOn = 13, UpperCaseOff = 14, EndProgram = 15, ShowMessage = 16,
              ShowMessageInverse = 17, ShowMessageBlink = 18, ShowMessageUnderline = 19,
              ErrorInvalid = 20, ErrorNotInteger = 21, ErrorNotNumeric = 22,
              ErrorKeyNotAvailable = 23, ErrorEnterOnly = 24, ErrorBackupNotAvailable = 25,
              ErrorHelpNotAvailable = 26, SplitFirst = 27, SplitNext = 28, Pause = 29;
}

// How an entry ended.
namespace outcome {
constexpr int16_t Accepted = 1, BackUp = 2, Empty = 3, SpecialKey = 4, Help = 5;
}

// The shared block. Strings are code page 437 bytes. Form arrays are
// numbered 1 to 15; element 0 is unused.
struct KitCall {
    float function = 6;
    std::string requestText;
    std::string reply;
    float value = 0;
    int16_t outcome = 0;
    int16_t keyCode = 0;
    int16_t answer = 0;
    float lowLimit = 0;
    float highLimit = 0;
    std::string defaultText;
    int16_t row = 0;
    int16_t fieldNo = 0;
    std::array<std::string, 16> formValue{};
    std::array<int16_t, 16> formFieldLength{};
    int16_t formTopRow = 0;
    int16_t formWidth = 78;
    float pauseUnits = 0;
    float delayFactor = 0;
    int16_t upperCase = 0;
    std::string programTitle;
    std::string todayText;
    std::string enterKeyLabel;
    std::string notAvailableText;
    std::string formFeed;
    std::string blockEdge, blockBar;
    std::string dblTopLeft, dblTopRight, dblBottomLeft, dblBottomRight, dblVertical;
    std::string boxTopLeft, boxTopRight, boxBottomLeft, boxBottomRight, boxHorizontal, boxVertical;
    std::string firstField;
    int16_t commaPos = 0;
    std::string nextField;
    int16_t nextCommaPos = 0;
};

struct Kit;

// What differs between the kit in the two programs.
struct KitSettings {
    std::string programTitle;
    float delayFactor = 0;
    // Real seconds one counting step of Pause stands for.
    double stepSeconds = 0;
    // Pause units EndProgram waits before the end hook (2 in the lister).
    float endPauseUnits = 0;
    // Ends the program; never returns (it throws ProgramExit, or chains).
    std::function<void(Kit&)> programEndHook;
};

struct Kit {
    Kit(Machine& m, KitSettings s) : machine(m), screen(m.screen), settings(std::move(s)) {}

    Machine& machine;
    ScreenStream screen;
    KitSettings settings;
    KitCall call;
    int insertMode = 0;
};

// Sets the screen up, builds the constants and draws the title box. The
// program's own main sequence follows.
void KitStartUp(Kit& kit);
void KitDispatch(Kit& kit);

// Shorthand for the common call: set `function` and dispatch.
inline void KitCallFunction(Kit& kit, int function) {
    kit.call.function = static_cast<float>(function);
    KitDispatch(kit);
}

// The kit functions, by code.
void EnterField(Kit& kit);
void SelectFromList(Kit& kit);
void ClearFormArea(Kit& kit);
void ShowForm(Kit& kit);
void ShowFieldValue(Kit& kit);
void DrawTitleBox(Kit& kit);
void ShowHeaderLine(Kit& kit);
void ConfirmAllOk(Kit& kit);
void ClassifyYesNo(Kit& kit);
void CheckRange(Kit& kit);
void ClearRowsFrom(Kit& kit);
void Beep(Kit& kit);
void UpperCaseOn(Kit& kit);
void UpperCaseOff(Kit& kit);
void EndProgram(Kit& kit);
void ShowMessage(Kit& kit);
void ShowMessageInverse(Kit& kit);
void ShowMessageBlink(Kit& kit);
void ShowMessageUnderline(Kit& kit);
void ErrorInvalid(Kit& kit);
void ErrorNotInteger(Kit& kit);
void ErrorNotNumeric(Kit& kit);
void ErrorKeyNotAvailable(Kit& kit);
void ErrorEnterOnly(Kit& kit);
void ErrorBackupNotAvailable(Kit& kit);
void ErrorHelpNotAvailable(Kit& kit);
void SplitFirst(Kit& kit);
void SplitNext(Kit& kit);
void Pause(Kit& kit);

// The Ctrl-C stop: "STOP" on a line of its own, then the program ends
// (throws ProgramExit). Used by field entry and by the listing run.
[[noreturn]] void StopProgram(Kit& kit);

// Runs a program's main sequence, after KitStartUp. Ctrl-C typed while a
// device waited, the program kept from its keys, stops it as at a prompt.
template <class F>
void KitRun(Kit& kit, F&& mainSequence) {
    try {
        mainSequence();
    } catch (const CtrlCWhileWaiting&) {
        StopProgram(kit);
    }
}
