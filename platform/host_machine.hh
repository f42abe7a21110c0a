#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.hh"

// The emulated PC on a Linux host: the startup flags that configure it and
// the real devices behind the Machine interfaces.

struct HostConfig {
    // Host folders of drives A: to D:; empty means unmapped.
    std::array<std::string, 4> driveFolders;
    // Where LPT1: goes: a file (appended), "|command", "-" (stdout), or a
    // file ending in .pdf.
    std::string printerTarget = "LPT1.PRN";
    std::string paper = "letter";
    double pauseScale = 1;
    // --xref: the lister follows each listing with its cross-reference.
    bool crossReference = false;
    // The platform flags exactly as given, passed on when chaining.
    std::vector<std::string> passOn;
};

// Parses the platform flags (--drive X=DIR, --printer TARGET, --paper P,
// --pause-scale X, --xref) and fills in the default drives (A: the working
// folder, C: DefaultDriveC(), made only when no --drive C= is given). A
// --drive folder that does not exist is refused. Arguments that are not
// platform flags are left
// in `rest`, in order. Throws std::invalid_argument with a message a user
// can read on a malformed flag.
HostConfig ParseHostFlags(int argc, char** argv, std::vector<std::string>& rest);

// The text for --help about the platform flags.
std::string HostFlagsHelp();

// What --version prints: the program's name and the version of the system.
std::string VersionText(const std::string& program);

// Whether what the program wrote on standard output (its help, its version,
// the names of a drive) got there; if not (a full disk, a closed pipe) it
// says so on standard error as "program: standard output: why", so that
// the program can end with its error status instead of a silent loss.
bool StandardOutputWritten(const char* program);

// The folder the running executable lives in.
std::string ExecutableDir();

// The folder of the delivered files (QRVOPT, the sample programs).
std::string DeliveredFilesDir();

// The line that says a printer file is being waited for.
std::string PrinterWaitText(const std::string& file);

// Where a user's own data goes: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share; "" when there is no home folder.
std::string UserDataHome();

// Makes `folder` a user's drive C:: the folder is made when missing, and a
// delivered file is copied into it only when it lacks a file of that name,
// so that the user's changes (a saved QRVOPT) are never overwritten and a
// newer sample still arrives. False when the folder cannot be made.
bool PrepareUserDrive(const std::string& delivered, const std::string& folder);

// Drive C: by default: the delivered files themselves in a build tree (the
// developer's own), and once installed each user's copy of them in
// UserDataHome()/qrvlist, since the install folder is shared and read-only.
std::string DefaultDriveC();

// The host devices other than the terminal. shutdown() closes the printer
// (writing out a PDF) and is safe to call more than once.
class HostDevices {
public:
    explicit HostDevices(const HostConfig& config);
    ~HostDevices();
    Printer& printer();
    Drives& drives();
    Clock& clock();
    Sleeper& sleeper();
    Chainer& chainer();
    // Run just before another program is started in place of this one.
    void setBeforeChain(std::function<void()> hook);
    // Shows that the printer waits for its file (named), which another
    // program is printing to; "" when the wait is over. By default a line
    // on standard error (PrinterWaitText). `giveUp` is asked while the wait
    // lasts; true ends it with CtrlCWhileWaiting.
    void setPrinterWait(std::function<void(const std::string&)> show,
                        std::function<bool()> giveUp = {});
    void shutdown();
    // Where the printed output went, in words: "in FILE" (a PDF's actual
    // name once shut down; "" when it got no pages), "to the command ...",
    // "to standard output".
    std::string outputPlace() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs a program on the real machine with the terminal as screen and
// keyboard. Handles ProgramExit and a stray DosError or exception (shown as
// a plain message after the terminal is restored); returns the exit status.
int RunInTerminal(const HostConfig& config, const std::function<void(Machine&)>& program);

// The whole main of a program that takes the platform flags and nothing
// else: --help prints `help` and the flags, --version the version (exit
// status 0); a malformed flag or another argument is reported (exit status
// 2), otherwise the program runs in the terminal. Returns the exit status.
int RunProgramMain(int argc, char** argv, const std::function<void(Machine&)>& program,
                   const std::string& help);
