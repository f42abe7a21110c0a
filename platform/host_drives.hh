#pragma once
#include <sys/types.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices.hh"

// Host folders of drives A: to D:; an empty string is an unmapped drive.
using DriveFolders = std::array<std::string, 4>;

// The DOS error number for a host file operation that failed with `err`.
int FileErrorFromErrno(int err);
// The same for opening a file to read it: a file that may not be read is
// access denied (75), not a write-protected disk.
int ReadErrorFromErrno(int err);

// A DOS name split at its drive: drive 0..3 for A: to D:, and the path on
// that drive. No drive means A:. Throws DosError 64 (bad file name) for a
// drive that is not a letter, 68 (device unavailable) for E: to Z:.
struct DriveAndPath {
    int drive;
    std::string_view path;
};
DriveAndPath SplitDriveName(std::string_view dosName);

// The DOS names of a folder's entries, `hostNames` sorted in byte order.
// A name that is already a DOS 8.3 name (up to 8 characters, a dot and up to
// 3, all of them letters, digits or ! # $ % & ' ( ) - @ ^ _ ` { } ~) goes
// by itself in capitals. Any other gets a short alias, as DOS gives long
// names: the first six characters of the name in front of its last dot
// (blanks and dots dropped, other characters that DOS does not allow made
// "_", letters in capitals), "~" and the lowest number that no earlier name
// took, and the first three characters of the extension: 015-distributions.bas
// is 015-DI~1.BAS, 015-distributions-2.bas 015-DI~2.BAS. A second name that
// differs from an earlier one only in case gets an alias too. Names without a
// usable character ("...") get "" and cannot be reached.
std::vector<std::string> DosNames(const std::vector<std::string>& hostNames);

struct DosEntry {
    std::string dosName, hostName;
};
// The entries of a host folder ("." and ".." aside) with their DOS names, in
// the byte order of the host names; empty when the folder cannot be read,
// with the errno in `error` when it is given (else 0 there).
std::vector<DosEntry> DosEntriesOf(const std::string& folder, int* error = nullptr);

// The host file that the DOS path `path` ("SUB\\PROG.BAS", "prog.bas")
// stands for inside `folder`. `\` and `/` separate folders; each component
// is matched case-insensitively against the entries present (an exact match
// wins), and then against their short aliases (see DosNames), after dropping the blanks that pad a name or its extension ("PROG "
// is PROG, "PROG .BAS" is PROG.BAS); a last component that matches
// nothing is kept as written, so that a new file gets the name as given.
// Throws DosError 64 for a name that is empty, absolute, holds "..", a NUL or
// a wildcard; `dosName` is the subject of the error.
std::string ResolveInFolder(const std::string& folder, std::string_view path,
                            std::string_view dosName);

// Opens `path` beneath the folder open as `dir` (openat flags and mode),
// following links only while they stay beneath it: an absolute path or link,
// or ".." above `dir`, is EXDEV. -1 with errno on failure. Uses openat2's
// RESOLVE_BENEATH where the kernel has it, else OpenBeneathByWalk, a walk
// component by component that follows each link itself.
int OpenBeneath(int dir, const std::string& path, int flags, mode_t mode = 0);
int OpenBeneathByWalk(int dir, const std::string& path, int flags, mode_t mode = 0);

// Whether the host path `path` that ResolveInFolder made for the drive
// folder `folder` leads out of that folder by a link (or an endless chain
// of them). A name that does not exist (yet) does not, unless a link does.
bool LeadsOutOfDrive(const std::string& folder, const std::string& path);

// A host file by its own path, for reading (a folder or a missing file is
// error 53).
std::unique_ptr<InputFile> OpenHostFile(const std::string& path);

// Drives mapped to host folders. Reading an unmapped drive gives 53,
// writing one 71; a mapped folder that does not exist gives 71.
class HostDrives : public Drives {
public:
    explicit HostDrives(DriveFolders folders) : folders_(std::move(folders)) {}
    std::unique_ptr<InputFile> openRead(std::string_view dosName) override;
    std::unique_ptr<InputFile> openIfPresent(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;

    // The host path of a DOS name, with the drive checks of openRead/create.
    std::string hostPath(std::string_view dosName, bool forWriting) const;

    // The host file the printer appends to: held by LPT1:, so that opening
    // it to read is error 55 (file already open), as its reading would
    // list the listing into itself.
    void setPrinterFile(std::string path) { printerFile_ = std::move(path); }

private:
    // The open file's descriptor, or -1 with the DOS error in `code`.
    int openForReading(std::string_view dosName, int& code) const;

    DriveFolders folders_;
    std::string printerFile_;
};
