#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/devices.hh"
#include "platform/host_drives.hh"

// Starts another program in place of this one (execv). A bare name is
// looked up, case-insensitively, in `programDir` (the folder of the running
// executable) and then in `startedFrom` (the folder of the program that
// started this one, if any: a letter program found on drive B: still finds
// the lister it came from); a name with a drive in that drive's folder. The
// platform flags in `passOn` go to the new program unchanged, and the
// environment variable StartedFromVariable tells it `programDir`.
class HostChainer : public Chainer {
public:
    static constexpr const char* StartedFromVariable = "QRV_STARTED_FROM";

    HostChainer(DriveFolders folders, std::string programDir, std::vector<std::string> passOn,
                std::string startedFrom = {})
        : folders_(std::move(folders)), programDir_(std::move(programDir)),
          passOn_(std::move(passOn)), startedFrom_(std::move(startedFrom)) {}

    // Runs once the program file has been found, just before the exec: the
    // place to close the printer and restore the terminal. An exception it
    // throws cancels the start.
    void setBeforeChain(std::function<void()> hook) { beforeChain_ = std::move(hook); }

    // Throws DosError: 53 when the program file is missing (an unmapped
    // drive is an empty one), 71 for a missing folder, 70 when it may not be run, 64 for
    // a bad name. When the exec itself fails after the hook, a message goes
    // to stderr and the process ends with status 1.
    void chain(std::string_view program) override;

    // The host path of the program file, with the checks of chain().
    std::string locate(std::string_view program) const;

private:
    DriveFolders folders_;
    std::string programDir_;
    std::vector<std::string> passOn_;
    std::string startedFrom_;
    std::function<void()> beforeChain_;
};
