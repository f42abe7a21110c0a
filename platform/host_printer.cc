#include "platform/host_printer.hh"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/dos_error.hh"
#include "platform/file_replace.hh"
#include "platform/monotonic_clock.hh"
#include "platform/printer_module.hh"
#include "platform/stop_request.hh"
#include "platform/program_module.hh"

extern char** environ;


namespace {

// Bytes are gathered up to this many before they go out: one write for
// many lines keeps a long listing from spending its time in system calls.
constexpr size_t BufferBytes = 64 * 1024;
// Non-blocking, so that a named pipe nobody reads cannot hang the start.
constexpr int WriteFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// How often a wait for the target looks for a stop signal.
constexpr int SliceMs = 100;
// drain() and the waits for a command: a stop signal came while the target
// took nothing. Never a printer status; it ends the program as a stop.
constexpr int Stopped = -1;
// The wait for the file's lock was given up (Ctrl-C): ends the program too.
constexpr int GivenUp = -2;

int64_t NowMs() { return MonotonicMs(); }

void SleepMs(int ms) {
    timespec t{0, ms * 1'000'000L};
    nanosleep(&t, nullptr);
}

// Starts `command` with a pipe to its input: 0, or the errno of the failure.
int SpawnCommand(const std::string& command, int& fd, pid_t& child);

// A printer on a file descriptor: a file, a pipe to a command, or stdout.
class StreamPrinter : public Printer {
public:
    using Waiting = std::function<bool(const std::string&)>;

    StreamPrinter(int fd, bool ownsFd, pid_t child, std::string what, double timeoutSeconds)
        : fd_(fd), ownsFd_(ownsFd), child_(child), what_(std::move(what)),
          timeoutMs_(static_cast<int>(timeoutSeconds * 1000)) {
        giveRoom();
    }

    // A printer file, shared with other programs: locked from the first
    // byte to close(), as a spooler keeps jobs apart; `waiting` is told the
    // file's name while another program holds it, every 20 ms, and "" when
    // the wait is over; false from it gives the wait up.
    // `fd` -1: the file is created with the first byte, so that a run that
    // prints nothing leaves no empty file behind.
    StreamPrinter(int fd, std::string path, std::string what, double timeoutSeconds,
                  Waiting waiting)
        : StreamPrinter(fd, true, 0, std::move(what), timeoutSeconds) {
        path_ = std::move(path);
        waiting_ = std::move(waiting);
    }

    // A printer command, started with the first byte, so that a run that
    // prints nothing starts no print job (lp refuses an empty one).
    StreamPrinter(std::string command, double timeoutSeconds)
        : StreamPrinter(-1, true, 0, "the printer command " + command, timeoutSeconds) {
        command_ = std::move(command);
    }

    ~StreamPrinter() override {
        try {
            close();
        } catch (const std::exception&) {
        } catch (const ProgramExit&) {
        }
    }

    int send(uint8_t byte) override {
        size_t accepted = 0;
        return sendBlock(&byte, 1, accepted);
    }

    void flush() override {
        takeRoom();
        if (!closed_ && used_ > 0)
            if (int s = stopIfStopped(drain(timeoutMs_)))
                pending_ = s;
        giveRoom();
    }

    int deliver() override {
        takeRoom();
        int status = pending_;
        pending_ = 0;
        if (!status && !closed_ && used_ > 0)
            status = drain(timeoutMs_);
        if (!status && child_ > 0)
            status = waitTaken(timeoutMs_);
        giveRoom();
        return stopIfStopped(status);
    }

    void close() override {
        if (closed_)
            return;
        takeRoom();
        // A target that has failed already is not waited for again: the
        // failure has been reported, and the program is ending.
        int timeout = failed_ ? 0 : timeoutMs_;
        int status = used_ == 0 ? 0 : drain(timeout);
        if (!status && child_ > 0)
            status = waitTaken(timeout);
        size_t lost = used_ + unread();
        closed_ = true;
        used_ = 0;
        giveRoom();
        if (ownsFd_ && fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        std::string problem = what_;
        if (status && lost)
            problem = std::to_string(lost) + " bytes were not printed on " + what_;
        if (child_ > 0) {
            // A command that has not taken everything is ended; one that has
            // is given a while to finish, and its exit status counts.
            int code = status ? (commandEnded() ? exitCode_ : 0) : waitExit(timeoutMs_);
            if (status)
                endCommand();
            if (code > 0) {
                status = status ? status : dos::DeviceFault;
                problem += " (it ended with status " + std::to_string(code) + ")";
            }
        }
        stopIfStopped(status);
        if (status)
            throw DosError(status, problem);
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
        // A printer that is closed, has a failure to report or has not yet
        // started takes every block the slow way, which refuses it (or
        // starts it).
        if (!closed_ && pending_ == 0 && started_)
            offerRoom(buf_.get() + used_, buf_.get() + BufferBytes);
        else
            offerRoom(nullptr, nullptr);
    }

    static int stopIfStopped(int status) {
        if (status == Stopped)
            StopIfRequested();
        if (status == GivenUp)
            throw CtrlCWhileWaiting{};
        return status;
    }

    int sendBlockWithoutRoom(const uint8_t* bytes, size_t count, size_t& accepted) override {
        takeRoom();
        int status = stopIfStopped(sendSlowly(bytes, count, accepted));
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
        if (!started_)
            if (int s = start())
                return s;
        while (accepted < count) {
            // A byte that finds the buffer full pushes it out first; when
            // that fails, this byte is the one refused.
            if (used_ == BufferBytes)
                if (int s = drain(timeoutMs_))
                    return s;
            size_t n = std::min(count - accepted, BufferBytes - used_);
            std::memcpy(buf_.get() + used_, bytes + accepted, n);
            used_ += n;
            accepted += n;
        }
        return 0;
    }

    // The first byte: a printer file is made and locked, a command started.
    int start() {
        if (!command_.empty())
            if (int err = SpawnCommand(command_, fd_, child_))
                return PrinterStatusFromErrno(err);
        if (!path_.empty()) {
            if (fd_ < 0)
                fd_ = ::open(path_.c_str(), WriteFlags | O_CREAT, 0666);
            if (fd_ < 0)
                return PrinterStatusFromErrno(errno);
            if (int s = lock())
                return s;
        }
        started_ = true;
        return 0;
    }

    int lock() {
        struct stat st;
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        // On a file system without locks the file is printed to unlocked.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return 0;
        int status = 0;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            if (StopRequested()) {
                status = Stopped;
                break;
            }
            if (waiting_ && !waiting_(path_)) {
                status = GivenUp;
                break;
            }
            SleepMs(20);
        }
        if (waiting_)
            waiting_("");
        return status;
    }

    // Pushes the buffer to the target; 0 or the status of the failure, with
    // the bytes not yet taken left in the buffer. A target that takes
    // nothing for `timeoutMs` has timed out.
    int drain(int timeoutMs) {
        size_t done = 0;
        int status = 0;
        int64_t deadline = NowMs() + timeoutMs;
        // A write that cannot block is tried before any wait: a file or a
        // device mostly takes it, and a poll for every block cost a listing
        // a call a block.
        if (nonBlocking_ < 0) {
            int flags = fcntl(fd_, F_GETFL);
            nonBlocking_ = flags >= 0 && (flags & O_NONBLOCK) != 0;
        }
        bool tryWrite = nonBlocking_;
        while (done < used_) {
            pollfd p{fd_, POLLOUT, 0};
            int wait = static_cast<int>(std::clamp<int64_t>(deadline - NowMs(), 0, SliceMs));
            int r = tryWrite ? 1 : ::poll(&p, 1, wait);
            if (r == 0 || (r < 0 && errno == EINTR)) {
                if (StopRequested()) {
                    status = Stopped;
                    break;
                }
                if (r == 0 && NowMs() >= deadline) {
                    status = dos::DeviceTimeout;
                    break;
                }
                continue;
            }
            ssize_t w = ::write(fd_, buf_.get() + done, used_ - done);
            tryWrite = nonBlocking_ && w > 0;  // after one that found no room, a wait
            if (w > 0) {
                done += static_cast<size_t>(w);
                deadline = NowMs() + timeoutMs;
            } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
                status = PrinterStatusFromErrno(errno);
                break;
            }
        }
        std::memmove(buf_.get(), buf_.get() + done, used_ - done);
        used_ -= done;
        failed_ = status != 0;
        return status;
    }

    // Bytes written to the command's pipe that it has not read yet.
    size_t unread() const {
        int n = 0;
        if (child_ <= 0 || fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
            return 0;
        return static_cast<size_t>(n);
    }

    // Waits until the command has read everything written to its pipe; a
    // command that reads nothing for `timeoutMs` has timed out, and one
    // that ends before it has read everything has lost bytes.
    int waitTaken(int timeoutMs) {
        size_t last = unread();
        int64_t deadline = NowMs() + timeoutMs;
        for (size_t left = last; left > 0; left = unread()) {
            if (left != last) {
                last = left;
                deadline = NowMs() + timeoutMs;
            }
            pollfd p{fd_, POLLOUT, 0};
            // Ended, or has closed its input: what is left is never read.
            if (commandEnded() || (::poll(&p, 1, 0) > 0 && (p.revents & POLLERR)))
                return dos::DeviceFault;
            if (StopRequested())
                return Stopped;
            if (NowMs() >= deadline) {
                failed_ = true;
                return dos::DeviceTimeout;
            }
            SleepMs(5);
        }
        return 0;
    }

    bool commandEnded() {
        if (exitCode_ >= 0)
            return true;
        int ws = 0;
        pid_t r = ::waitpid(child_, &ws, WNOHANG);
        if (r == child_)
            exitCode_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        else if (r < 0 && errno != EINTR)
            exitCode_ = 0;  // not ours to wait for (reaped elsewhere)
        return exitCode_ >= 0;
    }

    // The command's exit status once it has read all its input: it is
    // given a while to finish; one still at work after that (or when a
    // stop is asked for) is left to run on, with everything it needs.
    int waitExit(int timeoutMs) {
        int64_t deadline = NowMs() + timeoutMs;
        while (!commandEnded()) {
            if (StopRequested() || NowMs() >= deadline)
                return 0;
            SleepMs(5);
        }
        return exitCode_;
    }

    // A command that does not take its input is ended with all it started
    // (its own process group), not left hanging on.
    void endCommand() {
        if (commandEnded())
            return;
        ::kill(-child_, SIGTERM);
        for (int i = 0; i < 40 && !commandEnded(); ++i)
            SleepMs(5);
        if (!commandEnded()) {
            ::kill(-child_, SIGKILL);
            int ws = 0;
            while (::waitpid(child_, &ws, 0) < 0 && errno == EINTR) {
            }
            exitCode_ = 128 + SIGKILL;
        }
    }

    int fd_;
    int nonBlocking_ = -1;  // whether fd_ is, once asked
    bool ownsFd_;
    pid_t child_;
    std::string what_;
    int timeoutMs_;
    std::string path_;
    std::string command_;
    Waiting waiting_;
    std::unique_ptr<uint8_t[]> buf_ = std::make_unique_for_overwrite<uint8_t[]>(BufferBytes);
    size_t used_ = 0;
    int pending_ = 0;
    bool started_ = false;
    bool failed_ = false;
    bool closed_ = false;
    int exitCode_ = -1;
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

std::unique_ptr<Printer> OpenFile(const std::string& path, double timeout,
                                  StreamPrinter::Waiting waiting) {
    auto fail = [&](const std::string& why) {
        return std::runtime_error("cannot open the printer output file " + path + ": " + why);
    };
    std::string what = "the printer file " + path;
    int fd = ::open(path.c_str(), WriteFlags);
    if (fd >= 0)
        return std::make_unique<StreamPrinter>(fd, path, what, timeout, std::move(waiting));
    if (errno != ENOENT)
        throw fail(OpenProblem(errno));
    // The file is made where a link to it leads.
    std::string folder = FolderOf(FindReplaceTarget(path).path);
    struct stat st;
    // A folder removed while a shell was in it is still there for stat, with
    // no link to it, and takes no new file.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0)
        throw fail("its folder does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw fail(errno == EROFS ? OpenProblem(errno) : "no permission to write in its folder");
    return std::make_unique<StreamPrinter>(-1, path, what, timeout, std::move(waiting));
}

int SpawnCommand(const std::string& command, int& fd, pid_t& child) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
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
    // A process group of its own, so that a command that does not take its
    // input can be ended with everything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int err = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (err != 0) {
        ::close(fds[1]);
        return err;
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    fd = fds[1];
    child = pid;
    return 0;
}

// The page printers live in modules of their own (see pdf_module.cc and
// pages_module.cc), looked for beside the program and then where they are
// installed.
std::unique_ptr<Printer> OpenPageModule(const std::string& module, const std::string& target,
                                        const PdfOptions& options) {
    using Open = OpenPrinterModuleFn;
    static std::map<std::string, std::pair<Open, std::string>> loaded;
    auto [at, fresh] = loaded.try_emplace(module);
    auto& [open, problem] = at->second;
    if (fresh)
        open = reinterpret_cast<Open>(
            ModuleEntry(module, "the page printer", PrinterModuleEntry, problem));
    if (!open)
        throw std::runtime_error("cannot print to " + target + ": " + problem);
    try {
        return std::unique_ptr<Printer>(open(&target, &options));
    } catch (...) {
        // A stop signal that ended a wait of the opening (a FIFO with no
        // reader yet) is that stop, not a failure to open.
        StopIfRequested();
        throw;
    }
}

// The module that prints to `target`, or null for a byte printer.
const char* PageModuleFor(const std::string& target) {
    if (EndsWithNoCase(target, ".pdf"))
        return "qrvpdf.so";
    if (EndsWithNoCase(target, ".txt") || EndsWithNoCase(target, ".html") ||
        EndsWithNoCase(target, ".htm"))
        return "qrvpages.so";
    return nullptr;
}

}  // namespace

bool IsPageTarget(const std::string& target) { return PageModuleFor(target) != nullptr; }

std::unique_ptr<Printer> OpenHostPrinter(const std::string& target, const std::string& paper,
                                         double timeoutSeconds,
                                         std::function<void(const std::string&)> notice,
                                         std::function<bool(const std::string&)> waiting,
                                         std::function<void(const std::string&)> placed) {
    // A reader that goes away must become a device fault, not kill us.
    signal(SIGPIPE, SIG_IGN);
    PdfOptions options;
    options.paper = paper;
    options.notice = std::move(notice);
    options.placed = std::move(placed);
    options.stopped = [] { return StopRequested() != 0; };
    // A page FIFO without a reader is a printer that does not answer.
    options.readerWaitMs = static_cast<int>(timeoutSeconds * 1000);
    // The printer's own bytes for a pipe or a file; a terminal gets text.
    if (target == "-" && isatty(1))
        return OpenPageModule("qrvpages.so", target, options);
    if (target == "-")
        return std::make_unique<StreamPrinter>(1, false, 0, "standard output", timeoutSeconds);
    if (!target.empty() && target[0] == '|')
        return std::make_unique<StreamPrinter>(target.substr(1), timeoutSeconds);
    if (const char* module = PageModuleFor(target))
        return OpenPageModule(module, target, options);
    return OpenFile(target, timeoutSeconds, std::move(waiting));
}
