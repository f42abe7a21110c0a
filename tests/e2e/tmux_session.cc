#include "tmux_session.hh"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs argv[0] with its arguments, without a shell; returns its exit status
// and standard output.
Result Run(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        unsetenv("TMUX");
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    Result r;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            r.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string TrimRight(std::string s) {
    s.erase(s.find_last_not_of(" \n") + 1);
    return s;
}

}  // namespace

bool TmuxSession::Available() { return Run({"tmux", "-V"}).status == 0; }

// The pane runs a small shell script around the command: it notes the
// command's process id and, when the command ends, its exit status, then
// keeps the pane open so that the last screen stays as the program left it.
// (tmux's own notice of a dead pane would scroll the screen, and tmux does
// not always learn the status of a pane's process.)
TmuxSession::TmuxSession(const std::string& command, int cols, int rows,
                         const std::string& workDir)
    : rows_(rows) {
    std::string dirTemplate = "/tmp/qrvtmux-XXXXXX";
    if (!mkdtemp(dirTemplate.data()))
        throw std::runtime_error("cannot create a temporary folder");
    dir_ = dirTemplate;
    // The server's socket in the session's folder, not tmux's shared one:
    // tmux leaves its socket file behind when the server is killed.
    socket_ = dir_ + "/tmux";
    if (FILE* f = fopen((dir_ + "/cmd").c_str(), "w")) {
        fputs(command.c_str(), f);
        fputc('\n', f);
        fclose(f);
    }
    // Beside the command, a watch on the test: a test that dies without its
    // destructors (a crash, a time-out's kill) takes its server, the
    // program in it and its notes with it within a second.
    std::string watch = "(while kill -0 " + std::to_string(getpid()) +
                        " 2>/dev/null; do sleep 1; done; trap '' HUP; tmux -S \"" + socket_ +
                        "\" kill-server; rm -rf \"" + dir_ + "\") </dev/null >/dev/null 2>&1 & ";
    std::string script = watch + "sh -c 'echo $$ > \"" + dir_ + "/pid\"; exec sh \"" + dir_ +
                         "/cmd\"'; echo $? > \"" + dir_ + "/status.new\"; mv \"" + dir_ +
                         "/status.new\" \"" + dir_ + "/status\"; exec sleep 86400";
    std::vector<std::string> args = {
        "tmux", "-u", "-f", "/dev/null", "-S", socket_, "start-server", ";",
        "set-option", "-g", "status", "off", ";",
        "new-session", "-d", "-s", "qrv", "-x", std::to_string(cols), "-y", std::to_string(rows),
        // A home of its own: an installed-style copy of a program makes the
        // user's drive C: there, never in the real home.
        "-e", "HOME=" + dir_ + "/home", "-e", "XDG_DATA_HOME=" + dir_ + "/data"};
    // Without a folder of the test's, one of the session's own: the
    // programs' printer file and the like are never made in the build tree
    // (which may not be writable), nor where another test looks.
    std::string work = workDir;
    if (work.empty()) {
        work = dir_ + "/work";
        std::filesystem::create_directory(work);
    }
    args.push_back("-c");
    args.push_back(work);
    args.push_back(script);
    if (Run(args).status != 0) {
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("tmux could not start: " + command);
    }
}

TmuxSession::~TmuxSession() {
    Run({"tmux", "-S", socket_, "kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv).output;
}

void TmuxSession::sendKeys(std::initializer_list<std::string> names) {
    std::vector<std::string> args = {"send-keys", "-t", "qrv"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

void TmuxSession::sendText(const std::string& text) {
    tmux({"send-keys", "-t", "qrv", "-l", "--", text});  // "-20" is text, not a flag
}

std::string TmuxSession::screen(bool attributes) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "qrv"};
    if (attributes)
        args.push_back("-e");
    return TrimRight(tmux(args));
}

std::string TmuxSession::row(int n) {
    std::istringstream lines(tmux({"capture-pane", "-p", "-t", "qrv"}));
    std::string line;
    for (int i = 1; std::getline(lines, line); ++i)
        if (i == n)
            return TrimRight(line);
    return {};
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& ready,
                            Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (ready(screen()))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Duration(20));
    }
}

bool TmuxSession::waitFor(const std::string& text, Duration timeout) {
    return waitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                     timeout);
}

std::string TmuxSession::query(const std::string& format) {
    return TrimRight(tmux({"display-message", "-p", "-t", "qrv", format}));
}

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}
}  // namespace

bool TmuxSession::exited() { return std::filesystem::exists(dir_ + "/status"); }

int TmuxSession::exitStatus() {
    std::string s = ReadFile(dir_ + "/status");
    return s.empty() ? -1 : std::atoi(s.c_str());
}

bool TmuxSession::waitForExit(Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(Duration(20));
    }
    return true;
}

int TmuxSession::pid() {
    auto deadline = std::chrono::steady_clock::now() + Duration(5000);
    std::string s;
    while ((s = ReadFile(dir_ + "/pid")).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(Duration(10));
    return std::atoi(s.c_str());
}

int TmuxSession::cursorRow() { return std::atoi(query("#{cursor_y}").c_str()) + 1; }
int TmuxSession::cursorCol() { return std::atoi(query("#{cursor_x}").c_str()) + 1; }
bool TmuxSession::cursorVisible() { return query("#{cursor_flag}") == "1"; }

void TmuxSession::resize(int cols, int rows) {
    rows_ = rows;
    tmux({"resize-window", "-t", "qrv", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}
