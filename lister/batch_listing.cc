// qrvlist --list: the listing run without the dialogue, for scripts.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "lister/error_report.hh"
#include "lister/kept_program.hh"
#include "lister/lister.hh"
#include "lister/listing_run.hh"
#include "lister/options.hh"
#include "lister/source_reader.hh"
#include "lister/tokenized_source.hh"
#include "platform/dos_error.hh"
#include "platform/escaped_name.hh"
#include "platform/quiet_devices.hh"
#include "platform/stop_request.hh"
#include "platform/host_drives.hh"
#include "platform/page_counting_printer.hh"
#include "platform/memory_file.hh"
#include "platform/monotonic_clock.hh"

namespace {

// What ends a line of progress before a message takes its place.
const char* ClearProgress = "";

const char Usage[] =
    "usage: qrvlist --list [machine flags] [--options FILE] [--name NAME]\n"
    "               PATH[:FROM-TO] ...\n"
    "\n"
    "Prints each PATH, a BASIC program, as a structured listing on the printer\n"
    "(see --printer), exactly as the interactive lister would, with no screen\n"
    "dialogue. FROM and TO choose the line numbers to list (either may be left\n"
    "out: 100-, -500); they default to the options' beginning and ending lines.\n"
    "A PATH of - reads the program from standard input; it is printed under the\n"
    "name stdin, or NAME with --name NAME. The options come from --options FILE,\n"
    "or else from QRVOPT on the first of the drives A: to D: that has it. Up to\n"
    "26 programs make one run; more are listed in further runs of 26.\n"
    "\n"
    "With --xref each listing is followed by its cross-reference (line references\n"
    "and variables); each reference to a line the program lacks is also reported\n"
    "on standard error.\n"
    "\n"
    "Exit status: 0 every program was listed, 1 a program was not found (its\n"
    "report is printed), 2 a usage or unexpected error (a printer failure, or\n"
    "options that cannot be read), 128 + N when stopped by signal N (SIGTERM,\n"
    "SIGINT, SIGHUP; SIGPIPE, quietly, when the reader of --printer - goes away,\n"
    "as head does).\n"
    "\n";

struct Program {
    std::string path;  // "-" for standard input
    std::string name;  // the base name, as printed
    std::string from, to;
};

struct Request {
    std::string optionsFile;
    std::string stdinName = "stdin";
    std::vector<Program> programs;
    bool version = false;  // --version: nothing else is looked at
};

const char StdinPath[] = "-";

[[noreturn]] void UsageError(const std::string& text) { throw std::invalid_argument(text); }

std::string RightJustified(const std::string& text) {
    return text.size() >= 5 ? text : std::string(5 - text.size(), ' ') + text;
}

bool AllDigits(const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// PATH, PATH:FROM-TO, PATH:FROM- or PATH:-TO. A colon not followed by a
// range belongs to the path. PATH:N is a file of that name or a slip.
Program ParseProgram(const std::string& arg) {
    Program p{arg, "", "", ""};
    size_t colon = arg.rfind(':');
    if (colon != std::string::npos && colon > 0) {
        std::string range = arg.substr(colon + 1);
        size_t dash = range.find('-');
        std::error_code ec;
        if (dash == std::string::npos && !range.empty() && AllDigits(range) &&
            !std::filesystem::exists(arg, ec))
            UsageError("'" + arg + "': write the lines as FROM-TO (" + range + "-" + range +
                       " for that line alone, " + range + "- from it on)");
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
        // --flag VALUE or --flag=VALUE.
        auto value = [&](const std::string& flag, const char* wants, std::string& into) {
            if (a.rfind(flag + "=", 0) == 0) {
                into = a.substr(flag.size() + 1);
                return true;
            }
            if (a != flag)
                return false;
            if (++i == args.size())
                UsageError(flag + " wants " + wants);
            into = args[i];
            return true;
        };
        if (flags && (a == "--help" || a == "-h"))
            return std::nullopt;
        if (flags && a == "--version") {
            r.version = true;
            return r;
        }
        if (flags && a == "--") {
            flags = false;
        } else if (flags && value("--options", "a file", r.optionsFile)) {
            // Empty is no file, not the options found on a drive.
            if (r.optionsFile.empty())
                UsageError("--options wants a file");
        } else if (flags && value("--name", "a name", r.stdinName)) {
            continue;
        } else if (flags && a.size() > 1 && a[0] == '-' && a[1] != ':') {
            UsageError(a + ": unknown option");
        } else {
            r.programs.push_back(ParseProgram(a));
        }
    }
    if (r.programs.empty())
        UsageError("name at least one program to list");
    if (r.stdinName.empty())
        UsageError("--name wants a name");
    size_t fromStdin = 0;
    for (Program& p : r.programs)
        if (p.path == StdinPath) {
            p.name = r.stdinName;
            ++fromStdin;
        }
    if (fromStdin > 1)
        UsageError("standard input (-) can be listed once only");
    return r;
}

bool AnyLineNumbered(InputFile& file) {
    SourceLineRead line;
    try {
        while (!SourceAtEnd(file)) {
            ReadSourceLine(file, line);
            if (!line.text.empty() && line.text[0] >= '0' && line.text[0] <= '9')
                return true;
        }
    } catch (const DosError& e) {
        // A line too long to read: the listing stops there and says so.
        if (e.code() != dos::LineBufferOverflow)
            throw;
        return true;
    }
    return false;
}

// NUL bytes inside the text (before the end-of-file mark); a run of them
// at the end is the padding of old disk records, not a sign of binary.
bool HoldsNulBytes(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    size_t nul = bytes.find('\0');
    return nul != std::string_view::npos &&
           bytes.find_first_not_of('\0', nul) != std::string_view::npos;
}

// Whether a file reads as a BASIC program: text with a line number on some
// line, or the interpreter's binary form. Bytes that only look like the
// binary form decode into lines out of order that break off in damage;
// a real program is at most one of the two (a test may be out of order, a
// cut-off file is damaged).
bool LooksLikeBasic(std::unique_ptr<InputFile> file) {
    std::string_view start = file->ahead();
    bool binary = !start.empty() && (uint8_t(start[0]) == 0xFF || uint8_t(start[0]) == 0xFE);
    if (!binary)
        return !HoldsNulBytes(start) && AnyLineNumbered(*file);
    file = DecodeIfTokenized(std::move(file));
    SourceLineRead line;
    long last = -1;
    bool inOrder = true;
    try {
        while (!SourceAtEnd(*file)) {
            ReadSourceLine(*file, line);
            long number = std::strtol(line.text.c_str(), nullptr, 10);
            inOrder = inOrder && number > last;
            last = number;
        }
    } catch (const DosError&) {
        return inOrder && last >= 0;
    }
    return last >= 0;
}

std::string Shown(const Program& p) {
    return p.path == StdinPath ? "standard input" : p.path;
}

// The programs of the current run of 26, and which one is being listed.
struct Batch {
    std::vector<Program> programs;
    size_t first = 0;  // index of entry 1 of the current run
    ListerContext* ctx = nullptr;
    bool anyNotFound = false;
    // The bytes of programs that can be read only once (standard input, a
    // pipe, a FIFO, a device), by program.
    std::map<size_t, KeptProgram> kept;
    // Per program: whether it has been opened (or found missing) yet.
    std::vector<bool> opened;
    size_t listed = 0;

    size_t currentIndex() const { return first + static_cast<size_t>(ctx->programNo) - 1; }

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
            bool first = !batch_.opened[batch_.currentIndex()];
            batch_.opened[batch_.currentIndex()] = true;
            try {
                std::unique_ptr<InputFile> file = open(*p);
                if (first) {
                    ++batch_.listed;
                    if (!LooksLikeBasic(open(*p)))
                        std::fprintf(stderr, "%sqrvlist: %s: does not look like a BASIC program\n",
                                     ClearProgress, EscapedName(Shown(*p)).c_str());
                }
                return file;
            } catch (const DosError& e) {
                if (e.code() == dos::FileNotFound) {
                    batch_.anyNotFound = true;
                    std::error_code ec;
                    if (first)
                        std::fprintf(stderr, "%sqrvlist: %s: %s\n", ClearProgress,
                                     EscapedName(p->path).c_str(),
                                     std::filesystem::is_directory(p->path, ec)
                                         ? "not found (it is a folder)"
                                         : "not found");
                }
                throw;
            }
        }
        return host_.openRead(dosName);
    }
    std::unique_ptr<InputFile> openIfPresent(std::string_view dosName) override {
        const Program* p = batch_.current();
        if (p && dosName == batch_.ctx->drive + p->name)
            return Drives::openIfPresent(dosName);
        return host_.openIfPresent(dosName);
    }
    std::unique_ptr<OutputFile> create(std::string_view dosName) override {
        return host_.create(dosName);
    }

private:
    // A run opens its program more than once (to look at it, for its
    // title, to list it, for the pages' link targets), but a pipe, a FIFO
    // or a device gives its bytes once: such a program is read whole at
    // its first opening and kept, as standard input is before the run.
    std::unique_ptr<InputFile> open(const Program& p) {
        size_t index = batch_.currentIndex();
        auto kept = batch_.kept.find(index);
        if (kept == batch_.kept.end()) {
            struct stat st {};
            if (::stat(p.path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
                return OpenHostFile(p.path);
            std::unique_ptr<InputFile> file = OpenHostFile(p.path);
            kept = batch_.kept.emplace(index, KeptProgram{}).first;
            ReadWhole(*file, kept->second);
        }
        if (kept->second.tooLong)
            throw DosError(dos::OutOfMemory, p.name);
        return std::make_unique<MemoryFile>(kept->second.bytes);
    }

    Drives& host_;
    Batch& batch_;
};

KeptProgram ReadStandardInput() {
    KeptProgram kept;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got > 0) {
            if (!kept.add(std::string_view(buffer, static_cast<size_t>(got))))
                return kept;
        } else if (got == 0 || (errno == EINTR && StopRequested()))
            return kept;
        else if (errno != EINTR)
            throw std::runtime_error(std::string("standard input: ") + std::strerror(errno));
    }
}

std::string Counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A keyboard nobody types on. A stop signal arrives as Ctrl-C, which the
// run looks for between lines.
class BatchKeyboard : public Keyboard {
public:
    std::optional<Key> poll() override {
        if (StopRequested())
            return keys::CtrlC;
        return std::nullopt;
    }
    Key wait() override { return keys::CtrlC; }
};

// The screen as a line of progress on standard error (a terminal), drawn
// ten times a second at most; without progress nobody sees it.
class BatchDisplay : public Display {
public:
    BatchDisplay(Screen& screen, Batch& batch, bool progress)
        : screen_(screen), batch_(batch), progress_(progress) {}
    ~BatchDisplay() override { endProgress(); }

    // Clears the progress line, so that what follows has a line of its own.
    void endProgress() {
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
        shown_ = false;
    }

    bool frameDue() override {
        // Asked between every two lines: the coarse clock.
        return progress_ && (!shown_ || CoarseMonotonicMs() - lastMs_ >= 100);
    }
    void present(bool now) override {
        if (frameDue())
            showProgress();
    }

private:
    void showProgress() {
        lastMs_ = CoarseMonotonicMs();
        shown_ = true;
        const Program* p = batch_.current();
        std::string row = screen_.rowText(11), text;
        for (char c : row)
            if (c != ' ' || (!text.empty() && text.back() != ' '))
                text += c;
        std::fprintf(stderr, "\rqrvlist: %zu/%zu %s: %s\x1b[K",
                     batch_.first + batch_.ctx->programNo, batch_.programs.size(),
                     p ? EscapedName(p->name).c_str() : "", EscapedName(text).c_str());
        std::fflush(stderr);
    }

    Screen& screen_;
    Batch& batch_;
    bool progress_;
    bool shown_ = false;
    int64_t lastMs_ = 0;
};

// A reader of the listing on standard output that goes away (| head,
// | less) ends the run as it ends every program of a pipeline: by SIGPIPE,
// quietly, with the progress line cleared. (The printer ignores SIGPIPE, so
// that a printer command that goes away is a device fault.)
void OnBrokenPipe(int) {
    if (*ClearProgress)
        (void)!::write(2, ClearProgress, std::strlen(ClearProgress));
    ::raise(SIGPIPE);  // SA_RESETHAND: the default, once this returns
}

struct BrokenPipeEnds {
    explicit BrokenPipeEnds(bool on) : on(on) {
        if (!on)
            return;
        struct sigaction sa {};
        sa.sa_handler = OnBrokenPipe;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGPIPE, &sa, &old);
    }
    ~BrokenPipeEnds() {
        if (on)
            sigaction(SIGPIPE, &old, nullptr);
    }
    bool on;
    struct sigaction old {};
};

struct SignalGuard {
    SignalGuard() {
        ClearStopRequest();
        CatchStopSignals(old);
    }
    ~SignalGuard() { RestoreStopSignals(old); }
    struct sigaction old[StopSignalCount]{};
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

// A stop that came before the printer took anything: its exit status.
int StoppedBeforePrinting(int status) {
    std::fprintf(stderr, "qrvlist: stopped: nothing was printed\n");
    return status;
}

int ListAll(const HostConfig& config, const Request& request) {
    SignalGuard signals;
    HostDevices devices(config);
    devices.setPrinterWait([](const std::string& file) {
        if (!file.empty())
            std::fprintf(stderr, "%sqrvlist: %s\n", ClearProgress, PrinterWaitText(file).c_str());
    });
    Batch batch;
    batch.programs = request.programs;
    batch.opened.assign(batch.programs.size(), false);
    for (size_t i = 0; i < batch.programs.size(); ++i)
        if (batch.programs[i].path == StdinPath)
            batch.kept[i] = ReadStandardInput();
    if (int sig = StopRequested()) {
        devices.shutdown();
        return StoppedBeforePrinting(128 + sig);
    }
    Screen screen;
    bool summary = isatty(2);
    // No progress between the lines of a listing printed on the terminal.
    bool listingShown = config.printerTarget == "-" && isatty(1);
    bool progress = summary && !listingShown;
    ClearProgress = progress ? "\r\x1b[K" : "";
    BrokenPipeEnds brokenPipe(config.printerTarget == "-" && !isatty(1));
    BatchKeyboard keyboard;
    BatchDisplay display(screen, batch, progress);
    SilentTone tone;
    BatchDrives drives(devices.drives(), batch);
    InstantSleeper sleeper;
    // Pages are counted for the summary on a terminal only.
    PageCountingPrinter counter(devices.printer());
    Printer& printer = summary ? static_cast<Printer&>(counter) : devices.printer();
    Machine machine{screen, keyboard,        display, tone,           printer,
                    drives, devices.clock(), sleeper, devices.chainer()};
    ListerContext ctx(machine);
    batch.ctx = &ctx;
    ctx.crossReference = config.crossReference;
    // A jump to a missing line is a finding, not a failure: the exit status stays.
    ctx.missingTarget = [](const std::string& fileName, int line, long target) {
        std::fprintf(stderr, "%sqrvlist: %s: line %d jumps to %ld, which is not in the program\n",
                     ClearProgress, EscapedName(fileName).c_str(), line, target);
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
        bool lastRun = batch.first + SelectedPrograms::Size >= batch.programs.size();
        try {
            ListingRun(ctx, baseName, lastRun);
        } catch (const ProgramExit& e) {
            if (int sig = StopRequested()) {
                display.endProgress();
                devices.shutdown();
                std::fprintf(stderr, "%sqrvlist: stopped: what was printed is kept\n",
                             ClearProgress);
                return 128 + sig;
            }
            if (e.status != 0) {
                display.endProgress();
                devices.shutdown();
                std::fprintf(stderr, "%sqrvlist: %s\n", ClearProgress,
                             EscapedName(LastStopNotice()).c_str());
                return 2;
            }
        }
    }
    display.endProgress();
    devices.shutdown();
    if (summary) {
        std::string place = devices.outputPlace();
        std::fprintf(stderr, "%sqrvlist: %s listed, %s%s\n", listingShown ? "\n" : "",
                     Counted(batch.listed, "program", "programs").c_str(),
                     Counted(counter.pages(), "page", "pages").c_str(),
                     place.empty() ? "" : (", " + EscapedName(place)).c_str());
    }
    return batch.anyNotFound ? 1 : 0;
}

// The program that is the very file the printer writes (a printer file
// is appended to, a page file put in its place), if any.
const Program* PrinterOutputAmong(const HostConfig& config, const std::vector<Program>& programs) {
    const std::string& target = config.printerTarget;
    struct stat out {};
    if (target.empty() || target[0] == '|' ||
        (target == "-" ? fstat(1, &out) : stat(target.c_str(), &out)) != 0 ||
        !S_ISREG(out.st_mode))
        return nullptr;
    for (const Program& p : programs) {
        struct stat in {};
        if ((p.path == StdinPath ? fstat(0, &in) : stat(p.path.c_str(), &in)) == 0 &&
            in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return &p;
    }
    return nullptr;
}

}  // namespace

int RunBatchListing(const HostConfig& config, const std::vector<std::string>& args) {
    std::optional<Request> request;
    try {
        request = ParseArgs(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "qrvlist: %s\n%s", EscapedName(e.what()).c_str(), Usage);
        return 2;
    }
    if (!request) {
        std::fputs(Usage, stdout);
        std::fputs(HostFlagsHelp().c_str(), stdout);
        return StandardOutputWritten("qrvlist") ? 0 : 2;
    }
    if (request->version) {
        std::fputs(VersionText("qrvlist").c_str(), stdout);
        return StandardOutputWritten("qrvlist") ? 0 : 2;
    }
    if (const Program* p = PrinterOutputAmong(config, request->programs)) {
        std::fprintf(stderr,
                     "qrvlist: %s is also the printer's output: the listing would be written "
                     "into the program\n",
                     p->path == StdinPath ? "standard input" : EscapedName(p->path).c_str());
        return 2;
    }
    try {
        return ListAll(config, *request);
    } catch (const ProgramExit& e) {
        // A stop that ended a wait of the printer's opening.
        return StoppedBeforePrinting(e.status);
    } catch (const std::exception& e) {
        // A printer target that holds up its opening (a FIFO nobody reads).
        if (int sig = StopRequested())
            return StoppedBeforePrinting(128 + sig);
        std::fprintf(stderr, "qrvlist: %s\n", EscapedName(e.what()).c_str());
        return 2;
    }
}
