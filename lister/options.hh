#pragma once
#include <memory>
#include <string>

#include "lister/lister_context.hh"
#include "platform/devices.hh"

// The options file QRVOPT: the nine option texts on one line, joined by
// commas, then CR LF and the end-of-file byte 26.

constexpr const char* OptionsFileName = "QRVOPT";

// Places for the unexpected-error report.
constexpr int OptionsReadPlace = 120;
constexpr int OptionsSavePlace = 130;

// Reads the nine option texts from `file` and sets the integer copies of
// options 5 to 8. Throws DosError 62 when the file holds fewer than nine
// values and 6 when an integer option lies beyond 16 bits; `fileName` is
// the error's subject.
void ReadOptions(InputFile& file, ListerOptions& options,
                 const std::string& fileName = OptionsFileName);

// Opens QRVOPT on the first of the drives A: to D: that has it and sets
// `drive` to that drive; nullptr when it is on none of them. Other errors
// than file-not-found are thrown as DosError.
std::unique_ptr<InputFile> OpenOptionsFile(Drives& drives, std::string& drive);

// Both of the above: the drive the options were read from ("A:" to "D:"),
// or "" when the file is on none of the drives.
std::string ReadOptionsFromDrives(Drives& drives, ListerOptions& options);

// Whether a text typed into option `optionNo` can be saved so that it
// reads back unchanged. A text that needs quotes (a comma, leading blanks)
// cannot have them when it holds a double quote itself. A blank extension
// is written as it is and reads back empty, which does no harm.
bool StorableOptionText(int optionNo, const std::string& text);

// The bytes SaveOptions writes for `options`.
std::string OptionsFileBytes(const ListerOptions& options);

// Writes drive + QRVOPT whole and then puts it in place of the old file.
void WriteOptionsFile(Drives& drives, const std::string& drive, const ListerOptions& options);

// The phases of the main sequence that belong to the options.
ListerPhase OptionsLoad(ListerContext& ctx);
// Finds and reads the file into ctx; sets `drive` and formValue 1 to 9.
// Ends the program when the file is on none of the drives.
void LoadOptions(ListerContext& ctx);
// Title, form and the change question.
ListerPhase OptionsScreen(ListerContext& ctx);
// The change question alone (the form stays as it is).
ListerPhase ChangeQuestion(ListerContext& ctx);
// The option-number prompt and the edits, then the save question.
ListerPhase OptionEdit(ListerContext& ctx);
// The edit of option `ctx.optionNo`.
void EditOption(ListerContext& ctx);
ListerPhase SaveQuestion(ListerContext& ctx);
void SaveOptions(ListerContext& ctx);
