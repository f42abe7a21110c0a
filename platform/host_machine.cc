#include "platform/host_machine.hh"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/dos_error.hh"
#include "platform/escaped_name.hh"
#include "platform/standard_files.hh"
#include "platform/host_chainer.hh"
#include "platform/host_clock.hh"
#include "platform/host_drives.hh"
#include "platform/host_printer.hh"
#include "platform/program_module.hh"
#include "platform/stop_request.hh"
#include "platform/terminal_module.hh"

std::string PrinterWaitText(const std::string& file) {
    return "waiting for " + EscapedName(file) + ", which another program is printing to";
}

struct HostDevices::Impl {
    explicit Impl(const HostConfig& config)
        : target(config.printerTarget), drives(config.driveFolders),
          printer(OpenHostPrinter(
              config.printerTarget, config.paper, 5,
              [this](const std::string& text) { notices.push_back(text); },
              [this](const std::string& text) { return ShowPrinterWait(text); },
              [this](const std::string& name) { placedName = name; })),
          sleeper(config.pauseScale),
          chainer(config.driveFolders, ExecutableDir(), config.passOn, StartedFrom()) {
        if (!target.empty() && target != "-" && target[0] != '|' && !IsPageTarget(target))
            drives.setPrinterFile(target);
    }
    static std::string StartedFrom() {
        const char* dir = std::getenv(HostChainer::StartedFromVariable);
        return dir ? dir : "";
    }
    std::string target;
    // What the printer has to tell the user waits until the screen is gone.
    std::vector<std::string> notices;
    std::function<void(const std::string&)> printerWait;
    std::function<bool()> givePrinterWaitUp;
    std::string waitingFor;
    // Told once a wait; asked whether to go on every time.
    bool ShowPrinterWait(const std::string& file) {
        if (file != waitingFor) {
            waitingFor = file;
            if (printerWait)
                printerWait(file);
            else if (!file.empty())
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                             PrinterWaitText(file).c_str());
        }
        return file.empty() || !givePrinterWaitUp || !givePrinterWaitUp();
    }
    std::string placedName;
    HostDrives drives;
    std::unique_ptr<Printer> printer;
    HostClock clock;
    HostSleeper sleeper;
    HostChainer chainer;
    bool shut = false;
};

HostDevices::HostDevices(const HostConfig& config) : impl_(std::make_unique<Impl>(config)) {}
HostDevices::~HostDevices() { shutdown(); }
Printer& HostDevices::printer() { return *impl_->printer; }
Drives& HostDevices::drives() { return impl_->drives; }
Clock& HostDevices::clock() { return impl_->clock; }
Sleeper& HostDevices::sleeper() { return impl_->sleeper; }
Chainer& HostDevices::chainer() { return impl_->chainer; }
void HostDevices::setBeforeChain(std::function<void()> hook) {
    impl_->chainer.setBeforeChain(std::move(hook));
}

void HostDevices::setPrinterWait(std::function<void(const std::string&)> show,
                                 std::function<bool()> giveUp) {
    impl_->printerWait = std::move(show);
    impl_->givePrinterWaitUp = std::move(giveUp);
}

std::string HostDevices::outputPlace() const {
    const std::string& t = impl_->target;
    if (t == "-")
        return "to standard output";
    if (t[0] == '|')
        return "to the command " + t.substr(1);
    if (IsPageTarget(t))
        return impl_->placedName.empty() ? "" : "in " + impl_->placedName;
    return "in " + t;
}

void HostDevices::shutdown() {
    if (impl_->shut)
        return;
    impl_->shut = true;
    try {
        impl_->printer->close();
    } catch (const std::exception& e) {
        // After a stop, the write it broke off is no fault of the printer.
        if (!StopRequested())
            std::fprintf(stderr, "%s: printer: %s\n", program_invocation_short_name,
                         EscapedName(e.what()).c_str());
    } catch (const ProgramExit&) {
        // A stop while the last bytes waited for the printer: they are lost,
        // as the stop asked.
    }
    for (const std::string& text : impl_->notices)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, EscapedName(text).c_str());
    impl_->notices.clear();
}

namespace {
std::string Plain(const DosError& e) {
    std::string text = e.words();
    if (!e.subject().empty())
        text += " (" + e.subject() + ")";
    return text + ", error " + std::to_string(e.code());
}
// A notice of the machine's own on a row of the screen, centred, and the
// row as it was when the notice goes.
struct RowNotice {
    Screen& screen;
    int row;
    std::array<Cell, Screen::Cols> saved{};

    void show(const std::string& text) {
        for (int c = 1; c <= Screen::Cols; ++c)
            saved[c - 1] = screen.at(row, c);
        std::string shown = text.substr(0, Screen::Cols);
        for (int c = 1; c <= Screen::Cols; ++c)
            screen.put(row, c, ' ', saved[0].attr);
        screen.putText(row, 1 + (Screen::Cols - static_cast<int>(shown.size())) / 2, shown,
                       saved[0].attr);
    }
    void clear() {
        for (int c = 1; c <= Screen::Cols; ++c)
            screen.put(row, c, saved[c - 1].ch, saved[c - 1].attr);
    }
};
}  // namespace

namespace {
// Whether `target` names the terminal the screen is drawn on: /dev/tty,
// or the device of standard output by any name (/dev/stdout, /dev/pts/N).
bool IsOurTerminal(const std::string& target) {
    struct stat t, out;
    if (stat(target.c_str(), &t) != 0 || !S_ISCHR(t.st_mode))
        return false;
    if (t.st_rdev == makedev(5, 0))
        return true;
    return fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) && t.st_rdev == out.st_rdev;
}

// The terminal front end, from its module.
struct Terminal {
    explicit Terminal(Screen& screen) {
        static std::string problem;
        static const auto entry = reinterpret_cast<TerminalModuleFn>(
            ModuleEntry("qrvterm.so", "the terminal front end", TerminalModuleEntry, problem));
        if (!entry)
            throw std::runtime_error(problem);
        module.requestStop = RequestStop;
        module.clearStopRequest = ClearStopRequest;
        entry(&module);
        ui = module.open(screen);
    }
    ~Terminal() { module.close(ui); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    TerminalModule module{};
    TerminalUI* ui = nullptr;
};
}  // namespace

int RunInTerminal(const HostConfig& config, const std::function<void(Machine&)>& program) {
    const char* me = program_invocation_short_name;
    bool lister = std::string(me) == "qrvlist";
    if (!isatty(0) || !isatty(1)) {
        std::fprintf(stderr, "%s: cannot start: the dialogue needs a terminal%s\n", me,
                     lister ? " (--list lists without it)" : "");
        return 2;
    }
    if (config.printerTarget == "-" || IsOurTerminal(config.printerTarget)) {
        // Standard output is the terminal the screen is drawn on.
        std::fprintf(stderr, "%s: --printer %s: would print over the screen; name a file or "
                             "|COMMAND%s\n", me, EscapedName(config.printerTarget).c_str(),
                     lister ? " (- works with --list)" : "");
        return 2;
    }
    // Stop signals are noted as in batch until the terminal takes them: by
    // their default one ended the program at once, with the printer's
    // hidden temporary left behind. Noted, they also end a wait of the
    // printer's opening (a FIFO that nobody reads yet).
    CatchStopSignals();
    std::optional<HostDevices> devices;
    try {
        devices.emplace(config);
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", me, EscapedName(e.what()).c_str());
        return 2;
    }

    // The terminal's start forgets stops noted before it, and takes the
    // signals over: they wait meanwhile, to be delivered to it.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, &before);
    if (int stop = StopRequested()) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        devices->shutdown();
        return 128 + stop;
    }
    Screen screen;
    std::optional<Terminal> terminal;
    try {
        terminal.emplace(screen);
    } catch (const std::exception& e) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        devices->shutdown();
        std::fprintf(stderr, "%s: %s\n", me, EscapedName(e.what()).c_str());
        return 2;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    RowNotice waitNotice{screen, 24};
    devices->setPrinterWait([&](const std::string& file) {
        if (file.empty())
            waitNotice.clear();
        else
            waitNotice.show("Waiting: another program is printing to " +
                            file.substr(file.rfind('/') + 1));
        terminal->ui->present(true);
    }, [&] {
        // The keys are not read while the printer waits: Ctrl-C is looked
        // for meanwhile, as a wait for the file can last, and the screen
        // kept up (a resize, a stop and go on).
        terminal->ui->present(true);
        return terminal->module.keyTyped(*terminal->ui, keys::CtrlC);
    });
    // The terminal first, so that anything the printer has to say is
    // readable. The last screen stays in the terminal (the letter program's
    // End Program box) until the next program draws its own.
    devices->setBeforeChain([&] {
        terminal->module.restore(*terminal->ui);
        CatchStopSignals();
        devices->shutdown();
        StopIfRequested();
    });

    TerminalUI& ui = *terminal->ui;
    Machine machine{screen, ui, ui, ui, devices->printer(), devices->drives(),
                    devices->clock(), devices->sleeper(), devices->chainer()};
    int status = 0;
    std::string failure, notice;
    try {
        program(machine);
    } catch (const ProgramExit& e) {
        status = e.status;
        notice = e.notice;
    } catch (const DosError& e) {
        status = 2;
        failure = Plain(e);
    } catch (const std::exception& e) {
        status = 2;
        failure = e.what();
    } catch (...) {
        status = 2;
        failure = "unexpected failure";
    }
    terminal->module.restore(ui);
    // Off the screen the terminal makes Ctrl-C a SIGINT again, while the
    // printer may still be at work: a stop is noted, as in batch.
    CatchStopSignals();
    devices->setPrinterWait({});
    devices->shutdown();
    if (StopRequested() && status < 128)
        status = 128 + StopRequested();
    if (!failure.empty())
        std::fprintf(stderr, "%s: stopped: %s\n", me, EscapedName(failure).c_str());
    if (!notice.empty())
        std::fprintf(stderr, "%s: %s\n", me, EscapedName(notice).c_str());
    return status;
}

int RunProgramMain(int argc, char** argv, const std::function<void(Machine&)>& program,
                   const std::string& help) {
    HoldClosedStandardFiles();
    IgnoreFileSizeSignal();
    const char* me = program_invocation_short_name;
    std::vector<std::string> rest;
    HostConfig config;
    try {
        config = ParseHostFlags(argc, argv, rest);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s: %s\n", me, EscapedName(e.what()).c_str());
        return 2;
    }
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        std::fputs((help + HostFlagsHelp()).c_str(), stdout);
        return StandardOutputWritten(me) ? 0 : 2;
    }
    if (!rest.empty() && rest[0] == "--version") {
        std::fputs(VersionText(me).c_str(), stdout);
        return StandardOutputWritten(me) ? 0 : 2;
    }
    if (!rest.empty()) {
        std::fprintf(stderr, "%s: %s: unknown argument (%s --help tells them)\n", me,
                     EscapedName(rest[0]).c_str(), me);
        return 2;
    }
    return RunInTerminal(config, program);
}
