#pragma once
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The file a page printer writes: a hidden file beside the target while
// the pages come, put in place when the printout is done (a link's target
// gets the pages; a device or FIFO is written to directly). An existing file
// is never replaced (unless `replace`): the pages then go to NAME-2.ext,
// NAME-3.ext, ... (the first free name). Dropped without place(), the
// hidden file is removed.
class PageFile {
public:
    // Throws std::runtime_error with a plain message when the file cannot
    // be made. A FIFO nobody reads is waited for up to `readerWaitMs`
    // (-1: for ever) for a reader.
    PageFile(const std::string& path, bool replace, int readerWaitMs = -1);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // False once a write has failed; the first failure is kept.
    bool write(const void* data, size_t size) {
        if (!error_ && std::fwrite(data, 1, size, file_) != size)
            error_ = errno ? errno : EIO;
        return !error_;
    }
    bool write(std::string_view s) { return write(s.data(), s.size()); }
    FILE* file() const { return file_; }
    // The printer status of the first failure (27 disk full, 25 another),
    // or 0.
    int status() const;
    // Writes out and closes the file, and with `sync` waits until it is on
    // the disk; the status of any failure, or 0.
    int close(bool sync = true);
    // Puts the closed file in place and returns the name it got; throws
    // DosError with the printer status when it cannot.
    std::string place();

    // Closes the file and leaves no trace of it (the old file as it was).
    void discard();

    const std::string& path() const { return path_; }
    // The file that gets the pages: path() with its links followed.
    const std::string& target() const { return target_; }

private:
    void removeTemporary();

    std::string path_;
    std::string target_;
    bool inPlace_ = false;
    bool replace_;
    std::string tempPath_;
    static constexpr size_t BufferBytes = 1 << 16;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(BufferBytes);
    FILE* file_ = nullptr;
    int error_ = 0;
    bool placed_ = false;
};


