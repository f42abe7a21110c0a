#include "platform/host_machine.hh"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/dos_error.hh"
#include "platform/host_chainer.hh"
#include "platform/host_clock.hh"
#include "platform/host_drives.hh"
#include "platform/host_printer.hh"
#include "platform/program_module.hh"
#include "platform/terminal_module.hh"

struct HostDevices::Impl {
    explicit Impl(const HostConfig& config)
        : drives(config.driveFolders),
          printer(OpenHostPrinter(config.printerTarget, config.paper, 5,
                                  [this](const std::string& text) { notices.push_back(text); })),
          sleeper(config.pauseScale), chainer(config.driveFolders, ExecutableDir(), config.passOn) {}
    // What the printer has to tell the user waits until the screen is gone.
    std::vector<std::string> notices;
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

void HostDevices::shutdown() {
    if (impl_->shut)
        return;
    impl_->shut = true;
    try {
        impl_->printer->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: printer: %s\n", program_invocation_short_name, e.what());
    }
    for (const std::string& text : impl_->notices)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    impl_->notices.clear();
}

namespace {
std::string Plain(const DosError& e) {
    std::string text = dos::Describe(e.code());
    if (!e.subject().empty())
        text += " (" + e.subject() + ")";
    return text + ", error " + std::to_string(e.code());
}
}  // namespace

namespace {
// The terminal front end, from its module.
struct Terminal {
    explicit Terminal(Screen& screen) {
        static std::string problem;
        static const auto entry = reinterpret_cast<TerminalModuleFn>(
            ModuleEntry("qrvterm.so", "the terminal front end", TerminalModuleEntry, problem));
        if (!entry)
            throw std::runtime_error(problem);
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
        std::fprintf(stderr, "%s needs a terminal%s\n", me,
                     lister ? "; use --list for batch listings" : "");
        return 2;
    }
    if (config.printerTarget == "-") {
        // Standard output is the terminal the screen is drawn on.
        std::fprintf(stderr, "%s: --printer - would print over the screen; name a file or "
                             "|COMMAND%s\n", me, lister ? " (- works with --list)" : "");
        return 2;
    }
    std::optional<HostDevices> devices;
    try {
        devices.emplace(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", me, e.what());
        return 2;
    }

    Screen screen;
    std::optional<Terminal> terminal;
    try {
        terminal.emplace(screen);
    } catch (const std::exception& e) {
        devices->shutdown();
        std::fprintf(stderr, "%s: %s\n", me, e.what());
        return 2;
    }
    // The terminal first, so that anything the printer has to say is
    // readable; the next program draws its own screen.
    devices->setBeforeChain([&] {
        terminal->module.handOver(*terminal->ui);
        devices->shutdown();
    });

    TerminalUI& ui = *terminal->ui;
    Machine machine{screen, ui, ui, ui, devices->printer(), devices->drives(),
                    devices->clock(), devices->sleeper(), devices->chainer()};
    int status = 0;
    std::string failure;
    try {
        program(machine);
    } catch (const ProgramExit& e) {
        status = e.status;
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
    devices->shutdown();
    if (!failure.empty())
        std::fprintf(stderr, "%s: stopped: %s\n", me, failure.c_str());
    return status;
}

int RunProgramMain(int argc, char** argv, const std::function<void(Machine&)>& program) {
    const char* me = program_invocation_short_name;
    std::vector<std::string> rest;
    HostConfig config;
    try {
        config = ParseHostFlags(argc, argv, rest);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s: %s\n", me, e.what());
        return 2;
    }
    if (!rest.empty()) {
        std::fprintf(stderr, "%s: unknown argument '%s'\n%s", me, rest[0].c_str(),
                     HostFlagsHelp().c_str());
        return 2;
    }
    return RunInTerminal(config, program);
}
