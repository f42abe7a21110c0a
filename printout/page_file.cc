#include "printout/page_file.hh"

#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/dos_error.hh"
#include "platform/file_replace.hh"

namespace {

std::string Error(const std::string& path, int err) {
    return "cannot write the printer output " + path + ": " + std::strerror(err);
}

// "out/listing.pdf", 2 -> "out/listing-2.pdf"; the stem is cut where the
// number would make the name too long.
std::string NumberedName(const std::string& path, int n) {
    std::string name = NameOf(path), number = "-" + std::to_string(n);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    std::string ext = name.substr(dot);
    std::string stem = CutToFit(name.substr(0, dot), NAME_MAX - number.size() - ext.size());
    return path.substr(0, path.size() - name.size()) + stem + number + ext;
}

// A FIFO's writer waits in open() until a reader comes, and nothing but a
// signal ends that wait; tried without waiting every 100 ms instead, up to
// `waitMs`. -1 with errno (ENXIO: no reader came, EINTR: a signal).
int OpenFifoWhenRead(const std::string& path, int waitMs) {
    constexpr int SliceMs = 100;
    for (int waited = 0;; waited += SliceMs) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || waited >= waitMs)
            return -1;
        // A signal ends the wait, as it ends a blocked open().
        timespec slice{0, SliceMs * 1'000'000L};
        if (nanosleep(&slice, nullptr) != 0)
            return -1;
    }
}

}  // namespace

PageFile::PageFile(const std::string& path, bool replace, int readerWaitMs)
    : path_(path), replace_(replace) {
    // A link's target gets the pages and the link stays; a device or FIFO
    // is written to directly.
    ReplaceTarget target = FindReplaceTarget(path);
    if (target.error)
        throw std::runtime_error(Error(path, target.error));
    target_ = target.path;
    inPlace_ = target.inPlace;
    struct stat st;
    bool exists = stat(target_.c_str(), &st) == 0;
    bool replaces = false;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            throw std::runtime_error(Error(path, EISDIR));
        if (replace && access(target_.c_str(), W_OK) != 0)
            throw std::runtime_error(Error(path, errno));
        replaces = replace;
    }
    int fd;
    if (inPlace_ && readerWaitMs >= 0 && exists && S_ISFIFO(st.st_mode)) {
        fd = OpenFifoWhenRead(target_, readerWaitMs);
        if (fd < 0 && errno == ENXIO)
            throw std::runtime_error("cannot write the printer output " + path +
                                     ": nothing is reading from it");
    } else if (inPlace_) {
        fd = OpenInPlace(target_);
    } else {
        fd = CreateTemporaryBeside(target_, tempPath_);
        if (fd >= 0)
            TakeOverOwnerAndMode(fd, replaces ? &st : nullptr);
    }
    if (fd < 0)
        throw std::runtime_error(Error(path, errno));
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int err = errno;
        ::close(fd);
        removeTemporary();
        throw std::runtime_error(Error(path, err));
    }
    // A buffer of its own: given none, the C library keeps to 4 KiB.
    setvbuf(file_, buffer_.get(), _IOFBF, BufferBytes);
}

PageFile::~PageFile() { discard(); }

void PageFile::removeTemporary() {
    if (!tempPath_.empty() && !placed_)
        unlink(tempPath_.c_str());
    tempPath_.clear();
}

void PageFile::discard() {
    // Written to directly, the target gets nothing more: bytes still held
    // here would be a page (or the end of one) never meant to go out.
    if (file_ && inPlace_)
        __fpurge(file_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    removeTemporary();
}

int PageFile::status() const { return error_ ? PrinterStatusFromErrno(error_) : 0; }

int PageFile::close(bool sync) {
    if (file_) {
        if (std::fflush(file_) != 0 && !error_)
            error_ = errno;
        if (sync && !inPlace_ && fsync(fileno(file_)) != 0 && errno != EINVAL && !error_)
            error_ = errno;
        if (std::fclose(file_) != 0 && !error_)
            error_ = errno;
        file_ = nullptr;
    }
    return status();
}

std::string PageFile::place() {
    if (inPlace_) {
        placed_ = true;
        return path_;
    }
    if (replace_) {
        if (rename(tempPath_.c_str(), target_.c_str()) != 0)
            throw DosError(dos::DeviceFault, path_);
        placed_ = true;
        return path_;
    }
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? target_ : NumberedName(target_, n);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST && n < 10000)
            continue;
        if (fd < 0)
            throw DosError(PrinterStatusFromErrno(errno), path_);
        ::close(fd);
        if (rename(tempPath_.c_str(), name.c_str()) != 0) {
            int err = errno;
            unlink(name.c_str());
            throw DosError(PrinterStatusFromErrno(err), path_);
        }
        placed_ = true;
        return name;
    }
}
