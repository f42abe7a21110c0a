#pragma once
#include <stdexcept>
#include <string>
#include <utility>

// The DOS error numbers the programs meet and branch on.
namespace dos {
constexpr int IllegalFunctionCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int LineBufferOverflow = 23;
constexpr int DeviceTimeout = 24;
constexpr int DeviceFault = 25;
constexpr int OutOfPaper = 27;
constexpr int BadFileNumber = 52;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIoError = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadFileName = 64;
constexpr int DeviceUnavailable = 68;
constexpr int DiskWriteProtect = 70;
constexpr int DiskNotReady = 71;
constexpr int DiskMediaError = 72;
constexpr int PathFileAccess = 75;  // access denied

// Plain words for an error number, for the notices users read.
const char* Describe(int code);
}  // namespace dos

// The printer status for a write to the printer's target that failed with
// `err`: 27 out of paper for a full disk, 25 device fault otherwise.
int PrinterStatusFromErrno(int err);

// A run-time error of the running program, as BASIC's error handling sees
// it: a number, and optionally what it concerned (a file name, a device)
// and, where the number's plain words would mislead, words of its own.
class DosError : public std::runtime_error {
public:
    explicit DosError(int code, std::string subject = {}, std::string words = {});
    int code() const { return code_; }
    const std::string& subject() const { return subject_; }
    // Plain words for the error: its own, else dos::Describe's.
    std::string words() const { return words_.empty() ? dos::Describe(code_) : words_; }

private:
    int code_;
    std::string subject_;
    std::string words_;
};

// Thrown to end the running program: the normal end, a STOP, or the end
// after an error report. Caught by the program's main, which closes files,
// flushes the printer and restores the terminal, and then writes `notice`,
// if any, on standard error: the why of an end the screen does not tell.
struct ProgramExit {
    ProgramExit(int exitStatus = 0, std::string why = {})
        : status(exitStatus), notice(std::move(why)) {}
    int status;
    std::string notice;
};

// Thrown by a device whose wait was given up because Ctrl-C was typed: a
// wait that can last (a printer file another program holds) keeps the
// program from its keys. The kit stops the program as Ctrl-C does at a
// prompt.
struct CtrlCWhileWaiting {};
