#include "platform/host_chainer.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_error.hh"

std::string HostChainer::locate(std::string_view program) const {
    std::string name(program);
    std::string folder = programDir_;
    std::string_view path = program;
    bool onDrive = program.size() >= 2 && program[1] == ':';
    if (onDrive) {
        DriveAndPath dp = SplitDriveName(program);
        folder = folders_[dp.drive];
        path = dp.path;
        // An unmapped drive is an empty drive: the program is not on it.
        if (folder.empty())
            throw DosError(dos::FileNotFound, name);
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw DosError(dos::DiskNotReady, name);
    std::string host = ResolveInFolder(folder, path, program);
    // A drive's program, like its files, lies in the drive's folder.
    if (onDrive && LeadsOutOfDrive(folder, host))
        throw DosError(dos::BadFileName, name);
    if (stat(host.c_str(), &st) != 0)
        throw DosError(FileErrorFromErrno(errno), name);
    if (S_ISDIR(st.st_mode))
        throw DosError(dos::FileNotFound, name);
    if (access(host.c_str(), X_OK) != 0)
        throw DosError(errno == ENOENT ? dos::FileNotFound : dos::DiskWriteProtect, name);
    return host;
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
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    ::_exit(1);
}
