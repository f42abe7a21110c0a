#include "platform/host_chainer.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/dos_error.hh"
#include "platform/escaped_name.hh"

namespace {

// The program file `path` in `folder`, with the checks of chain(). A
// drive's program, like its files, lies in the drive's folder.
std::string LocateIn(const std::string& folder, std::string_view path, std::string_view program,
                     bool onDrive) {
    std::string name(program);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw DosError(dos::DiskNotReady, name);
    std::string host = ResolveInFolder(folder, path, program);
    if (onDrive && LeadsOutOfDrive(folder, host))
        throw DosError(dos::BadFileName, name);
    if (stat(host.c_str(), &st) != 0)
        throw DosError(FileErrorFromErrno(errno), name);
    if (S_ISDIR(st.st_mode))
        throw DosError(dos::FileNotFound, name);
    if (access(host.c_str(), X_OK) == 0)
        return host;
    if (errno == ENOENT)
        throw DosError(dos::FileNotFound, name);
    // There, but not to be run: refused access, as a file not to be read is.
    if (errno == EACCES || errno == EPERM)
        throw DosError(dos::PathFileAccess, name, "the program may not be run (access denied)");
    throw DosError(dos::DiskWriteProtect, name);
}

}  // namespace

std::string HostChainer::locate(std::string_view program) const {
    if (program.size() >= 2 && program[1] == ':') {
        DriveAndPath dp = SplitDriveName(program);
        // An unmapped drive is an empty drive: the program is not on it.
        if (folders_[dp.drive].empty())
            throw DosError(dos::FileNotFound, std::string(program));
        return LocateIn(folders_[dp.drive], dp.path, program, true);
    }
    try {
        // A folder of its own that is unknown has not got the program.
        if (programDir_.empty())
            throw DosError(dos::FileNotFound, std::string(program));
        return LocateIn(programDir_, program, program, false);
    } catch (const DosError& e) {
        struct stat st;
        // A folder of the earlier program that is gone has not got it either.
        if (e.code() != dos::FileNotFound || startedFrom_.empty() || startedFrom_ == programDir_ ||
            stat(startedFrom_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw;
    }
    return LocateIn(startedFrom_, program, program, false);
}

void HostChainer::chain(std::string_view program) {
    std::string path = locate(program);
    if (beforeChain_)
        beforeChain_();
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& flag : passOn_)
        argv.push_back(flag.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::setenv(StartedFromVariable, programDir_.c_str(), 1);
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "%s: cannot start %s: %s\n", program_invocation_short_name,
                 EscapedName(path).c_str(), std::strerror(errno));
    ::_exit(1);
}
