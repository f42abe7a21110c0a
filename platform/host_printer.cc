#include "platform/host_printer.hh"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/dos_error.hh"
#include "platform/printer_module.hh"
#include "platform/program_module.hh"

extern char** environ;

int PrinterStatusFromErrno(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::OutOfPaper;
    default: return dos::DeviceFault;
    }
}

namespace {

// Bytes are gathered up to this many before they go out: one write for
// many lines keeps a long listing from spending its time in system calls.
constexpr size_t BufferBytes = 64 * 1024;
// Non-blocking, so that a named pipe nobody reads cannot hang the start.
constexpr int WriteFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// A printer on a file descriptor: a file, a pipe to a command, or stdout.
class StreamPrinter : public Printer {
public:
    StreamPrinter(int fd, bool ownsFd, pid_t child, std::string what, double timeoutSeconds)
        : fd_(fd), ownsFd_(ownsFd), child_(child), what_(std::move(what)),
          timeoutMs_(static_cast<int>(timeoutSeconds * 1000)) {
        giveRoom();
    }

    // A file that is created with the first byte that goes out, so that a
    // run that prints nothing leaves no empty file behind.
    StreamPrinter(std::string createPath, std::string what, double timeoutSeconds)
        : StreamPrinter(-1, true, 0, std::move(what), timeoutSeconds) {
        createPath_ = std::move(createPath);
    }

    ~StreamPrinter() override {
        try {
            close();
        } catch (const std::exception&) {
        }
    }

    int send(uint8_t byte) override {
        size_t accepted = 0;
        return sendBlock(&byte, 1, accepted);
    }

    void flush() override {
        takeRoom();
        if (!closed_ && used_ > 0)
            if (int s = drain())
                pending_ = s;
        giveRoom();
    }

    void close() override {
        if (closed_)
            return;
        takeRoom();
        int status = used_ == 0 ? 0 : drain();
        size_t lost = used_;
        closed_ = true;
        used_ = 0;
        giveRoom();
        if (ownsFd_ && fd_ >= 0)
            ::close(fd_);
        std::string problem;
        if (lost)
            problem = std::to_string(lost) + " bytes were not printed on " + what_ + ": " +
                      dos::Describe(status);
        if (child_ > 0) {
            int code = reap();
            if (problem.empty() && code != 0)
                problem = what_ + " ended with status " + std::to_string(code);
        }
        if (!problem.empty())
            throw std::runtime_error(problem);
    }

private:
    // The free part of the buffer is offered to sendBlock, which fills it
    // without a call; used_ counts what it holds again on the way in to
    // anything else.
    void takeRoom() {
        if (room())
            used_ = static_cast<size_t>(room() - buf_.get());
    }
    void giveRoom() {
        // A printer that is closed or has a failure to report takes every
        // block the slow way, which refuses it.
        if (!closed_ && pending_ == 0)
            offerRoom(buf_.get() + used_, buf_.get() + BufferBytes);
        else
            offerRoom(nullptr, nullptr);
    }

    int sendBlockWithoutRoom(const uint8_t* bytes, size_t count, size_t& accepted) override {
        takeRoom();
        int status = sendSlowly(bytes, count, accepted);
        giveRoom();
        return status;
    }

    int sendSlowly(const uint8_t* bytes, size_t count, size_t& accepted) {
        accepted = 0;
        if (count == 0)
            return 0;
        if (closed_)
            return dos::DeviceFault;
        if (int s = pending_) {
            pending_ = 0;
            return s;
        }
        while (accepted < count) {
            // A byte that finds the buffer full pushes it out first; when
            // that fails, this byte is the one refused.
            if (used_ == BufferBytes)
                if (int s = drain())
                    return s;
            size_t n = std::min(count - accepted, BufferBytes - used_);
            std::memcpy(buf_.get() + used_, bytes + accepted, n);
            used_ += n;
            accepted += n;
        }
        return 0;
    }

    // Pushes the buffer to the target; 0 or the status of the failure, with
    // the bytes not yet taken left in the buffer.
    int drain() {
        if (fd_ < 0) {
            fd_ = ::open(createPath_.c_str(), WriteFlags | O_CREAT, 0666);
            if (fd_ < 0)
                return PrinterStatusFromErrno(errno);
        }
        size_t done = 0;
        int status = 0;
        while (done < used_) {
            pollfd p{fd_, POLLOUT, 0};
            int r = ::poll(&p, 1, timeoutMs_);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                status = dos::DeviceTimeout;
                break;
            }
            ssize_t w = ::write(fd_, buf_.get() + done, used_ - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
            } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
                status = PrinterStatusFromErrno(errno);
                break;
            }
        }
        std::memmove(buf_.get(), buf_.get() + done, used_ - done);
        used_ -= done;
        return status;
    }

    // Waits a while for the command to finish reading; its exit status, or
    // 0 when it is still running (it is left to run on).
    int reap() {
        for (int i = 0; i < 500; ++i) {
            int ws = 0;
            pid_t r = ::waitpid(child_, &ws, WNOHANG);
            if (r == child_)
                return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            if (r < 0 && errno != EINTR)
                return 0;
            timespec ten{0, 10'000'000};
            nanosleep(&ten, nullptr);
        }
        return 0;
    }

    int fd_;
    bool ownsFd_;
    pid_t child_;
    std::string what_;
    int timeoutMs_;
    std::string createPath_;
    std::unique_ptr<uint8_t[]> buf_ = std::make_unique_for_overwrite<uint8_t[]>(BufferBytes);
    size_t used_ = 0;
    int pending_ = 0;
    bool closed_ = false;
};

std::string OpenProblem(int err) {
    switch (err) {
    case ENOENT: return "its folder does not exist";
    case EACCES:
    case EPERM: return "no permission to write it";
    case EROFS: return "the file system is read-only";
    case EISDIR: return "it is a folder";
    case ENXIO: return "nothing is reading from it";
    default: return std::strerror(err);
    }
}

std::unique_ptr<Printer> OpenFile(const std::string& path, double timeout) {
    auto fail = [&](const std::string& why) {
        return std::runtime_error("cannot open the printer output file " + path + ": " + why);
    };
    std::string what = "the printer file " + path;
    int fd = ::open(path.c_str(), WriteFlags);
    if (fd >= 0)
        return std::make_unique<StreamPrinter>(fd, true, 0, what, timeout);
    if (errno != ENOENT)
        throw fail(OpenProblem(errno));
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw fail("its folder does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw fail(errno == EROFS ? OpenProblem(errno) : "no permission to write in its folder");
    return std::make_unique<StreamPrinter>(path, what, timeout);
}

std::unique_ptr<Printer> OpenCommand(const std::string& command, double timeout) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the printer command: " +
                                 std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // While the terminal shows the program, the command's own chatter (lp's
    // "request id is ...") would scribble over the screen.
    if (isatty(1))
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (isatty(2))
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int err = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (err != 0) {
        ::close(fds[1]);
        throw std::runtime_error("cannot start the printer command " + command + ": " +
                                 std::strerror(err));
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return std::make_unique<StreamPrinter>(fds[1], true, pid, "the printer command " + command,
                                           timeout);
}

// The PDF printer lives in a module of its own (see pdf_module.cc), looked
// for beside the program and then where it is installed.
std::unique_ptr<Printer> OpenPdfModule(const std::string& target, const PdfOptions& options) {
    using Open = OpenPrinterModuleFn;
    static std::string problem;
    static const Open open =
        reinterpret_cast<Open>(ModuleEntry("qrvpdf.so", "the PDF printer", PrinterModuleEntry, problem));
    if (!open)
        throw std::runtime_error("cannot print to " + target + ": " + problem);
    return std::unique_ptr<Printer>(open(&target, &options));
}

bool EndsWithPdf(const std::string& s) {
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

}  // namespace

std::unique_ptr<Printer> OpenHostPrinter(const std::string& target, const std::string& paper,
                                         double timeoutSeconds,
                                         std::function<void(const std::string&)> notice) {
    // A reader that goes away must become a device fault, not kill us.
    signal(SIGPIPE, SIG_IGN);
    if (target == "-")
        return std::make_unique<StreamPrinter>(1, false, 0, "standard output", timeoutSeconds);
    if (!target.empty() && target[0] == '|')
        return OpenCommand(target.substr(1), timeoutSeconds);
    if (EndsWithPdf(target)) {
        PdfOptions options;
        options.paper = paper;
        options.notice = std::move(notice);
        return OpenPdfModule(target, options);
    }
    return OpenFile(target, timeoutSeconds);
}
