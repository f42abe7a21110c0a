// qrvlist --list: the listing run without the dialogue, for scripts.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "lister/error_report.hh"
#include "lister/lister.hh"
#include "lister/listing_run.hh"
#include "lister/options.hh"
#include "platform/dos_error.hh"
#include "platform/quiet_devices.hh"
#include "platform/host_drives.hh"

namespace {

volatile sig_atomic_t StopSignal = 0;
// What ends a line of progress before a message takes its place.
const char* ClearProgress = "";

void OnStopSignal(int sig) { StopSignal = sig; }

const char Usage[] =
    "usage: qrvlist --list [platform flags] [--options FILE] PATH[:FROM-TO] ...\n"
    "\n"
    "Prints each PATH, a BASIC program saved as text, as a structured listing on\n"
    "the printer (see --printer), exactly as the interactive lister would, with no\n"
    "screen dialogue. FROM and TO choose the line numbers to list (either may be\n"
    "left out: 100-, -500); they default to the options' beginning and ending\n"
    "lines. The options come from --options FILE, or else from QRVOPT on the first\n"
    "of the drives A: to D: that has it. Up to 26 programs make one run; more are\n"
    "listed in further runs of 26.\n"
    "\n"
    "With --xref each listing is followed by its cross-reference (line references\n"
    "and variables); each reference to a line the program lacks is also reported\n"
    "on standard error.\n"
    "\n"
    "Exit status: 0 every program was listed, 1 a program was not found (its\n"
    "report is printed), 2 a usage or unexpected error.\n"
    "\n";

struct Program {
    std::string path;
    std::string name;  // the base name, as printed
    std::string from, to;
};

struct Request {
    std::string optionsFile;
    std::vector<Program> programs;
};

[[noreturn]] void UsageError(const std::string& text) { throw std::invalid_argument(text); }

std::string RightJustified(const std::string& text) {
    return text.size() >= 5 ? text : std::string(5 - text.size(), ' ') + text;
}

bool AllDigits(const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// PATH, PATH:FROM-TO, PATH:FROM- or PATH:-TO. A colon not followed by a
// range belongs to the path.
Program ParseProgram(const std::string& arg) {
    Program p{arg, "", "", ""};
    size_t colon = arg.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        std::string range = arg.substr(colon + 1);
        size_t dash = range.find('-');
        if (dash != std::string::npos) {
            std::string from = range.substr(0, dash), to = range.substr(dash + 1);
            if (AllDigits(from) && AllDigits(to) && !(from.empty() && to.empty())) {
                if (from.size() > 5 || to.size() > 5)
                    UsageError("line numbers have at most 5 digits: '" + arg + "'");
                if (!from.empty() && !to.empty() && std::stol(from) > std::stol(to))
                    UsageError("the ending line is below the beginning line: '" + arg + "'");
                // By value, so that 0100 lists from line 100 as 100 would.
                auto byValue = [](const std::string& n) {
                    return n.empty() ? n : std::to_string(std::stol(n));
                };
                p.path = arg.substr(0, colon);
                p.from = byValue(from);
                p.to = byValue(to);
            }
        }
    }
    p.name = std::filesystem::path(p.path).filename().string();
    if (p.name.empty())
        p.name = p.path;
    return p;
}

// Returns nullopt for --help.
std::optional<Request> ParseArgs(const std::vector<std::string>& args) {
    Request r;
    bool flags = true;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (flags && (a == "--help" || a == "-h"))
            return std::nullopt;
        if (flags && a == "--") {
            flags = false;
        } else if (flags && a == "--options") {
            if (++i == args.size())
                UsageError("--options wants a file");
            r.optionsFile = args[i];
        } else if (flags && a.rfind("--options=", 0) == 0) {
            r.optionsFile = a.substr(10);
        } else if (flags && a.size() > 1 && a[0] == '-') {
            UsageError("unknown option '" + a + "'");
        } else {
            r.programs.push_back(ParseProgram(a));
        }
    }
    if (r.programs.empty())
        UsageError("name at least one program to list");
    return r;
}

// The programs of the current run of 26, and which one is being listed.
struct Batch {
    std::vector<Program> programs;
    size_t first = 0;  // index of entry 1 of the current run
    ListerContext* ctx = nullptr;
    bool anyNotFound = false;

    const Program* current() const {
        if (!ctx || ctx->programNo < 1)
            return nullptr;
        size_t i = first + static_cast<size_t>(ctx->programNo) - 1;
        return i < programs.size() ? &programs[i] : nullptr;
    }
};

// The drives of the host, with the program being listed under its name on
// the drive the run reads from.
class BatchDrives : public Drives {
public:
    BatchDrives(Drives& host, Batch& batch) : host_(host), batch_(batch) {}
    std::unique_ptr<InputFile> openRead(std::string_view dosName) override {
        const Program* p = batch_.current();
        if (p && dosName == batch_.ctx->drive + p->name) {
            try {
                return OpenHostFile(p->path);
            } catch (const DosError& e) {
                if (e.code() == dos::FileNotFound)
                    batch_.anyNotFound = true;
                throw;
            }
        }
        return host_.openRead(dosName);
    }
    std::unique_ptr<OutputFile> create(std::string_view dosName) override {
        return host_.create(dosName);
    }

private:
    Drives& host_;
    Batch& batch_;
};

// A keyboard nobody types on. A stop signal arrives as Ctrl-C, which the
// run looks for between lines; the run's polls also drive the progress line.
class BatchKeyboard : public Keyboard {
public:
    BatchKeyboard(Screen& screen, Batch& batch, bool progress)
        : screen_(screen), batch_(batch), progress_(progress) {}
    ~BatchKeyboard() override {
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
    }

    std::optional<Key> poll() override {
        if (StopSignal)
            return keys::CtrlC;
        if (progress_)
            showProgress();
        return std::nullopt;
    }
    Key wait() override { return keys::CtrlC; }

private:
    void showProgress() {
        auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        const Program* p = batch_.current();
        std::string row = screen_.rowText(11), text;
        for (char c : row)
            if (c != ' ' || (!text.empty() && text.back() != ' '))
                text += c;
        std::fprintf(stderr, "\rqrvlist: %zu/%zu %s: %s\x1b[K",
                     batch_.first + batch_.ctx->programNo, batch_.programs.size(),
                     p ? p->name.c_str() : "", text.c_str());
        std::fflush(stderr);
    }

    Screen& screen_;
    Batch& batch_;
    bool progress_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

struct SignalGuard {
    SignalGuard() {
        StopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    struct sigaction oldInt {}, oldTerm {};
};

void LoadBatchOptions(const Request& r, ListerContext& ctx) {
    if (!r.optionsFile.empty()) {
        auto file = OpenHostFile(r.optionsFile);
        ReadOptions(*file, ctx.options, r.optionsFile);
        return;
    }
    std::string drive = ReadOptionsFromDrives(ctx.machine.drives, ctx.options);
    if (drive.empty())
        throw std::runtime_error(
            "QRVOPT File not found on Drive A B C or D (name one with --options FILE)");
    ctx.drive = drive;
}

int ListAll(const HostConfig& config, const Request& request) {
    SignalGuard signals;
    HostDevices devices(config);
    Batch batch;
    batch.programs = request.programs;
    Screen screen;
    // A listing shown on the terminal leaves no room for a progress line.
    bool progress = isatty(2) && !(config.printerTarget == "-" && isatty(1));
    ClearProgress = progress ? "\r\x1b[K" : "";
    BatchKeyboard keyboard(screen, batch, progress);
    UnseenDisplay display;
    SilentTone tone;
    BatchDrives drives(devices.drives(), batch);
    InstantSleeper sleeper;
    Machine machine{screen,  keyboard,       display, tone,           devices.printer(),
                    drives, devices.clock(), sleeper, devices.chainer()};
    ListerContext ctx(machine);
    batch.ctx = &ctx;
    ctx.crossReference = config.crossReference;
    // A jump to a missing line is a finding, not a failure: the exit status stays.
    ctx.missingTarget = [](const std::string& fileName, int line, long target) {
        std::fprintf(stderr, "%sqrvlist: %s: line %d jumps to %ld, which is not in the program\n",
                     ClearProgress, fileName.c_str(), line, target);
    };
    KitStartUp(ctx.kit);
    try {
        LoadBatchOptions(request, ctx);
    } catch (const DosError& e) {
        throw std::runtime_error("cannot read the options: " + std::string(e.what()));
    }

    FileNameRule baseName = [&batch](const ListerContext&) { return batch.current()->name; };
    for (batch.first = 0; batch.first < batch.programs.size();
         batch.first += SelectedPrograms::Size) {
        ctx.programs = SelectedPrograms{};
        for (int n = 1; n <= SelectedPrograms::Size; ++n) {
            size_t i = batch.first + static_cast<size_t>(n) - 1;
            if (i == batch.programs.size()) {
                ctx.programs.entry[n].programName = "99";
                break;
            }
            const Program& p = batch.programs[i];
            SelectedProgram& e = ctx.programs.entry[n];
            // The name is shown only; "99" would end the list.
            e.programName = p.name == "99" ? "./99" : p.name;
            e.beginningLine = RightJustified(p.from.empty() ? ctx.options.beginningLineDefault
                                                            : p.from);
            e.endingLine = RightJustified(p.to.empty() ? ctx.options.endingLineDefault : p.to);
        }
        try {
            ListingRun(ctx, baseName);
        } catch (const ProgramExit& e) {
            if (StopSignal) {
                devices.shutdown();
                std::fprintf(stderr, "%sqrvlist: stopped; what was printed is kept\n",
                             ClearProgress);
                return 128 + StopSignal;
            }
            if (e.status != 0) {
                devices.shutdown();
                std::fprintf(stderr, "%sqrvlist: %s\n", ClearProgress, LastStopNotice().c_str());
                return 2;
            }
        }
    }
    devices.shutdown();
    return batch.anyNotFound ? 1 : 0;
}

}  // namespace

int RunBatchListing(const HostConfig& config, const std::vector<std::string>& args) {
    std::optional<Request> request;
    try {
        request = ParseArgs(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "qrvlist: %s\n%s", e.what(), Usage);
        return 2;
    }
    if (!request) {
        std::fputs(Usage, stdout);
        std::fputs(HostFlagsHelp().c_str(), stdout);
        return 0;
    }
    try {
        return ListAll(config, *request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qrvlist: %s\n", e.what());
        return 2;
    }
}
