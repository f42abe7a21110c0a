// qrvprint: turns a captured printer file into PDF pages (or a web page, or
// text), as the page printer targets do while a program prints.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/dos_error.hh"
#include "platform/escaped_name.hh"
#include "platform/host_machine.hh"
#include "platform/standard_files.hh"
#include "platform/stop_request.hh"
#include "printout/pdf_printer.hh"
#include "printout/text_printer.hh"

namespace {

const char* Usage =
    "usage: qrvprint [IN.PRN] [-o OUT.pdf|OUT.html|OUT.txt] [--paper letter|a4]\n"
    "       qrvprint --help | --version\n";

const char* Help =
    "Lays out a file of bytes sent to the printer (LPT1:) as a dot-matrix printer\n"
    "on continuous 11-inch forms prints them (10 characters and 6 lines to the inch,\n"
    "66 lines a page, condensed print, bold and underline), and writes the pages\n"
    "as a PDF file, as one web page (OUT.html) or as UTF-8 text (OUT.txt).\n"
    "\n"
    "  IN.PRN          the captured printer output (default LPT1.PRN; - reads\n"
    "                  standard input)\n"
    "  -o OUT          the file to write, replaced when it exists (default: IN with\n"
    "                  the extension .pdf; - writes a PDF to standard output,\n"
    "                  not onto a terminal);\n"
    "                  OUT.html is a web page and OUT.txt UTF-8 text\n"
    "  --output OUT    the same as -o OUT\n"
    "  --paper SIZE    letter (default) or a4\n"
    "  --help, -h      this text\n"
    "  --version       the version\n"
    "  --              the end of the options (for an input named -NAME)\n"
    "\n"
    "Exit status: 0 the output is written, 1 the input cannot be read or has\n"
    "nothing to print, or the output cannot be written, 2 wrong usage, 128+N\n"
    "stopped by signal N.\n";

// The message can hold an argument as it was typed, so it goes through EscapedName before it
// reaches the terminal. The result is the exit status for wrong usage, which main returns as it
// is.
int UsageError(const std::string& message) {
    std::cerr << "qrvprint: " << EscapedName(message) << "\n" << Usage;
    return 2;
}

// What -o - is written to, and how it is named in messages.
const char StandardOutput[] = "/dev/stdout";
std::string Shown(const std::string& out) { return out == StandardOutput ? "standard output" : out; }

// Only OutOfPaper is told apart, as a full disk; other statuses read "write error".
std::string WriteFailure(const std::string& out, int status) {
    return "cannot write " + Shown(out) + ": " +
           (status == dos::OutOfPaper ? "the disk is full" : "write error");
}

int Failure(const std::string& message) {
    std::cerr << "qrvprint: " << EscapedName(message) << "\n";
    return 1;
}

// The status follows the shell's way of showing a signal: SIGINT, number 2, gives 130.
int Stopped(const std::string& out) {
    // What went to standard output has gone.
    if (out == StandardOutput)
        std::cerr << "qrvprint: stopped: the PDF on standard output is cut short\n";
    else
        std::cerr << "qrvprint: stopped: " << EscapedName(out) << " is left as it was\n";
    return 128 + StopRequested();
}

// Only a dot inside the last path part, and not at its start, begins an extension. "a/LIST.PRN"
// gives "a/LIST.pdf", "dir.d/LIST" gives "dir.d/LIST.pdf" and ".prn" gives ".prn.pdf".
std::string PdfNameFor(const std::string& in) {
    size_t slash = in.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = in.rfind('.');
    if (dot == std::string::npos || dot <= start)
        return in + ".pdf";
    return in.substr(0, dot) + ".pdf";
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardFiles();
    IgnoreFileSizeSignal();
    CatchStopSignals();
    std::string in, out;
    bool inGiven = false, outGiven = false, optionsEnded = false;
    PdfOptions options;
    options.replace = true;
    // Set by the callback below when the output is put in place. Still false after a close without
    // an error, it means that there was no page to write.
    bool placed = false;
    options.placed = [&placed](const std::string&) { placed = true; };
    options.notice = [](const std::string& text) {
        std::cerr << "qrvprint: " << EscapedName(text) << "\n";
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the value from "--paper=a4" or from the argument after "--paper", which also moves
        // `i` on so that the loop does not read it again. False means that `arg` is not this flag;
        // a missing value is thrown and becomes a usage error below.
        auto value = [&](const std::string& flag, std::string& into) {
            if (arg.rfind(flag + "=", 0) == 0) {
                into = arg.substr(flag.size() + 1);
                return true;
            }
            if (arg != flag)
                return false;
            if (i + 1 >= argc)
                throw std::invalid_argument(flag + " needs a value");
            into = argv[++i];
            return true;
        };
        // As `value`, for flags that name a file: an empty name is refused here, before it could
        // reach the printer.
        auto name = [&](const std::string& flag, std::string& into, bool& given) {
            if (!value(flag, into))
                return false;
            if (into.empty())
                throw std::invalid_argument(flag + " '': no file name");
            given = true;
            return true;
        };
        // The test for an empty argument comes before arg[0] is looked at. A lone "-" is an input
        // name, not an option, and after "--" so is whatever follows, even a second "--".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (inGiven)
                return UsageError(arg + ": only one input file is read");
            if (arg.empty())
                return UsageError("'': no file name");
            in = arg;
            inGiven = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        try {
            if (arg == "--help" || arg == "-h") {
                std::cout << Usage << "\n" << Help;
                return StandardOutputWritten("qrvprint") ? 0 : 1;
            }
            if (arg == "--version") {
                std::cout << VersionText("qrvprint");
                return StandardOutputWritten("qrvprint") ? 0 : 1;
            }
            if (name("-o", out, outGiven) || name("--output", out, outGiven) ||
                value("--paper", options.paper))
                continue;
        } catch (const std::invalid_argument& e) {
            return UsageError(e.what());
        }
        return UsageError(arg + ": unknown option");
    }
    // Checked after the loop, so "--paper b5 --help" still shows the help.
    if (!IsPaperName(options.paper))
        return UsageError("unknown paper size \"" + options.paper + "\" (letter or a4)");
    if (!inGiven)
        in = "LPT1.PRN";
    // Standard input has no name to make the output's name from, so -o is required with it.
    if (!outGiven) {
        if (in == "-")
            return UsageError("reading standard input needs -o OUT.pdf");
        out = PdfNameFor(in);
    }

    // The name put in place of "-" has no text extension, so this output is a PDF. A file really
    // called "-" has to be given as "./-".
    if (out == "-") {
        // Opened again by its name, it would be written whatever way it was given.
        if (!OpenForWriting(1))
            return Failure("cannot write standard output: " + std::string(std::strerror(EBADF)));
        if (isatty(1))
            return UsageError("-o -: standard output is a terminal: a PDF is not written there "
                              "(pipe it, or name OUT.txt for text)");
        out = StandardOutput;
    }

    FILE* input = stdin;
    if (in != "-") {
        struct stat st;
        // On Linux a folder can be opened for reading and fails only at the first read, so it is
        // turned down here with a plain reason.
        if (stat(in.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return Failure("cannot read " + in + ": it is a folder");
        input = std::fopen(in.c_str(), "rb");
        // A FIFO that nobody writes holds up the opening.
        if (!input && StopRequested())
            return Stopped(out);
        if (!input)
            return Failure("cannot read " + in + ": " + std::strerror(errno));
        // A program printing to the file holds it locked from the first byte
        // of its listing to the last: its listing is read whole.
        if (flock(fileno(input), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            std::cerr << "qrvprint: " << PrinterWaitText(in) << "\n";
            // A signal that is not a stop request just starts the wait again.
            while (flock(fileno(input), LOCK_SH) != 0 && errno == EINTR)
                if (StopRequested())
                    return Stopped(out);
        }
    }
    // Standard input is checked only as a file: a terminal may well be both.
    struct stat source, target;
    // Device and inode are compared, not names, so a link to the input is caught too. This has to
    // come before the printer opens the output; an output that does not exist yet fails stat and
    // passes.
    if (fstat(fileno(input), &source) == 0 && (in != "-" || S_ISREG(source.st_mode)) &&
        stat(out.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
        target.st_ino == source.st_ino)
        return UsageError(out + ": the output would replace the input");

    try {
        // The output's name chooses the printer: .html, .htm and .txt go to the text printer,
        // other names to the PDF printer.
        auto printer = IsTextName(out) ? OpenTextPrinter(out, options) : OpenPdfPrinter(out, options);
        // Nothing put in place and no hidden file left.
        auto discard = [&] {
            DiscardPdf(*printer);
            DiscardText(*printer);
        };
        static char buffer[1 << 16];
        size_t got;
        // The stop request is looked at before each read, so at most one buffer is handled between
        // two looks. A count of 0 means the end or an error, which are told apart after the loop.
        while (!StopRequested() && (got = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                if (int status = printer->send(uint8_t(buffer[i]))) {
                    // A stop breaks off a write that waits (a FIFO's reader takes nothing).
                    if (StopRequested()) {
                        discard();
                        return Stopped(out);
                    }
                    // The text printer's close() throws again for a status it already holds, after
                    // discarding its file. The status from send() is the one reported, so that
                    // exception is dropped.
                    try {
                        printer->close();
                    } catch (const DosError&) {
                    }
                    return Failure(WriteFailure(out, status));
                }
            }
        }
        // A stop comes before the error check, because a read broken off by the signal can leave
        // the stream's error flag set as well.
        if (StopRequested()) {
            discard();
            return Stopped(out);
        }
        if (std::ferror(input)) {
            // Kept before discard(), whose file calls can change errno.
            int err = errno;
            discard();
            return Failure("cannot read " + in + ": " + std::strerror(err));
        }
        // In the text printer this lays out the bytes still buffered, puts the file in place and
        // calls options.placed, so `placed` may be read only after it.
        printer->close();
        if (!placed)
            return Failure(in + " has nothing to print: " +
                           Shown(out) + " is not written");
    } catch (const DosError& e) {
        // A stop can surface as a write error; asking about it first makes the exit status 128+N
        // and not 1.
        if (StopRequested())
            return Stopped(out);
        return Failure(WriteFailure(out, e.code()));
    } catch (const std::exception& e) {
        // An output that holds up its opening (a FIFO nobody reads).
        if (StopRequested())
            return Stopped(out);
        return Failure(e.what());
    }
    return 0;
}
