#include "printout/page_file.hh"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/dos_error.hh"

namespace {

std::string Error(const std::string& path, int err) {
    return "cannot write the printer output " + path + ": " + std::strerror(err);
}

std::string DirName(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "out/listing.pdf", 2 -> "out/listing-2.pdf"
std::string NumberedName(const std::string& path, int n) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + "-" + std::to_string(n);
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

}  // namespace

int PageFileStatus(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? dos::OutOfPaper : dos::DeviceFault;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

PageFile::PageFile(const std::string& path, bool replace) : path_(path), replace_(replace) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw std::runtime_error(Error(path, EISDIR));
        if (replace && access(path.c_str(), W_OK) != 0)
            throw std::runtime_error(Error(path, errno));
    }
    tempPath_ = DirName(path) + "/." + BaseName(path) + ".XXXXXX";
    int fd = mkstemp(tempPath_.data());
    if (fd < 0)
        throw std::runtime_error(Error(path, errno));
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int err = errno;
        ::close(fd);
        unlink(tempPath_.c_str());
        throw std::runtime_error(Error(path, err));
    }
    // A buffer of its own: given none, the C library keeps to 4 KiB.
    setvbuf(file_, buffer_.get(), _IOFBF, BufferBytes);
}

PageFile::~PageFile() {
    if (file_)
        std::fclose(file_);
    if (!placed_)
        unlink(tempPath_.c_str());
}

int PageFile::status() const { return error_ ? PageFileStatus(error_) : 0; }

int PageFile::close(bool sync) {
    if (file_) {
        if (std::fflush(file_) != 0 && !error_)
            error_ = errno;
        if (sync && fsync(fileno(file_)) != 0 && errno != EINVAL && !error_)
            error_ = errno;
        if (std::fclose(file_) != 0 && !error_)
            error_ = errno;
        file_ = nullptr;
    }
    return status();
}

std::string PageFile::place() {
    if (replace_) {
        if (rename(tempPath_.c_str(), path_.c_str()) != 0)
            throw DosError(dos::DeviceFault, path_);
        placed_ = true;
        return path_;
    }
    for (int n = 1;; ++n) {
        std::string name = n == 1 ? path_ : NumberedName(path_, n);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST && n < 10000)
            continue;
        if (fd < 0)
            throw DosError(PageFileStatus(errno), path_);
        ::close(fd);
        if (rename(tempPath_.c_str(), name.c_str()) != 0) {
            int err = errno;
            unlink(name.c_str());
            throw DosError(PageFileStatus(err), path_);
        }
        placed_ = true;
        return name;
    }
}
