#include "platform/file_replace.hh"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The process's own descriptors (/dev/stdout, /dev/fd/N) are links into
// /proc whose targets are no names to write beside.
bool InProc(const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return false;
    std::string r(real);
    std::free(real);
    return r == "/proc" || r.rfind("/proc/", 0) == 0;
}

// Where the link `path` leads, or "" with errno set.
std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) == sizeof target) {
        if (n >= 0)
            errno = ENAMETOOLONG;
        return "";
    }
    std::string next(target, size_t(n));
    return next[0] == '/' ? next : FolderOf(path) + "/" + next;
}

}  // namespace

ReplaceTarget FindReplaceTarget(const std::string& path) {
    ReplaceTarget t{path};
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        t.inPlace = true;
        return t;
    }
    for (int links = 0;; ++links) {
        if (InProc(FolderOf(t.path))) {
            t.path = path;
            t.inPlace = true;
            return t;
        }
        if (lstat(t.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return t;
        std::string next = LinkTarget(t.path);
        if (links == 40 || next.empty()) {
            t.error = next.empty() ? errno : ELOOP;
            return t;
        }
        t.path = next;
    }
}

namespace {

// The number of the process's own descriptor that `path` leads to
// (/dev/stdout, /dev/fd/1), or -1.
int OwnDescriptor(std::string path) {
    std::string own = "/proc/" + std::to_string(getpid()) + "/fd";
    for (int links = 0; links < 40; ++links) {
        std::string name = NameOf(path);
        char* real = realpath(FolderOf(path).c_str(), nullptr);
        bool inOwn = real && own == real;
        std::free(real);
        if (inOwn && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            return std::atoi(name.c_str());
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) ||
            (path = LinkTarget(path)).empty())
            return -1;
    }
    return -1;
}

}  // namespace

int OpenInPlace(const std::string& path) {
    // A descriptor of the process is written through a copy of it: opened
    // again, a socket refuses, and a file would be written at an offset of
    // its own, under what the commands around then write to it.
    if (int own = OwnDescriptor(path); own >= 0) {
        int flags = fcntl(own, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        return fcntl(own, F_DUPFD_CLOEXEC, 0);
    }
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
}

void TakeOverOwnerAndMode(int fd, const struct stat* replaced) {
    if (!replaced) {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return;
    }
    // Before the mode, which a change of owner may clear.
    if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
    fchmod(fd, replaced->st_mode & 07777);
}

std::string CutToFit(std::string name, size_t room) {
    if (name.size() <= room)
        return name;
    name.resize(room);
    // Not half a UTF-8 character.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
        name.pop_back();
    return name;
}

int CreateTemporaryBeside(const std::string& path, std::string& temp) {
    // Room for "." and ".XXXXXX".
    std::string name = CutToFit(NameOf(path), NAME_MAX - 8);
    temp = FolderOf(path) + "/." + name + ".XXXXXX";
    return mkostemp(temp.data(), O_CLOEXEC);
}
