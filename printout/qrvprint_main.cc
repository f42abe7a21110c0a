// qrvprint: turns a captured printer file into PDF pages (or a web page, or
// text), as the page printer targets do while a program prints.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/dos_error.hh"
#include "platform/host_machine.hh"
#include "platform/standard_streams.hh"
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
    "                  the extension .pdf; - writes a PDF to standard output);\n"
    "                  OUT.html is a web page and OUT.txt UTF-8 text\n"
    "  --paper SIZE    letter (default) or a4\n"
    "  --help, -h      this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status: 0 the output is written, 1 the input cannot be read or the\n"
    "output cannot be written, 2 wrong usage, 128+N stopped by signal N.\n";

int UsageError(const std::string& message) {
    std::cerr << "qrvprint: " << message << "\n" << Usage;
    return 2;
}

std::string WriteFailure(const std::string& out, int status) {
    return "cannot write " + out + ": " +
           (status == dos::OutOfPaper ? "the disk is full" : "write error");
}

int Failure(const std::string& message) {
    std::cerr << "qrvprint: " << message << "\n";
    return 1;
}

std::string PdfNameFor(const std::string& in) {
    size_t slash = in.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = in.rfind('.');
    if (dot == std::string::npos || dot <= start)
        return in + ".pdf";
    return in.substr(0, dot) + ".pdf";
}

void OnStopSignal(int sig) { RequestStop(sig); }

// A stop ends the run without putting anything in place; without SA_RESTART
// a read that waits on a pipe returns, so the loop sees the stop.
void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ReserveClosedStandardStreams();
    IgnoreFileSizeSignal();
    CatchStopSignals();
    std::string in, out;
    PdfOptions options;
    options.replace = true;
    options.notice = [](const std::string& text) { std::cerr << "qrvprint: " << text << "\n"; };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        try {
            if (arg == "--help" || arg == "-h") {
                std::cout << Usage << "\n" << Help;
                return StandardOutputWritten("qrvprint") ? 0 : 1;
            }
            if (arg == "--version") {
                std::cout << VersionText("qrvprint");
                return StandardOutputWritten("qrvprint") ? 0 : 1;
            }
            if (value("-o", out) || value("--output", out) || value("--paper", options.paper))
                continue;
        } catch (const std::invalid_argument& e) {
            return UsageError(e.what());
        }
        if (arg.size() > 1 && arg[0] == '-')
            return UsageError(arg + ": unknown option");
        if (!in.empty())
            return UsageError(arg + ": only one input file is read");
        in = arg;
    }
    if (!IsPaperName(options.paper))
        return UsageError("unknown paper size \"" + options.paper + "\" (letter or a4)");
    if (in.empty())
        in = "LPT1.PRN";
    if (out.empty()) {
        if (in == "-")
            return UsageError("reading standard input needs -o OUT.pdf");
        out = PdfNameFor(in);
    }

    if (out == "-")
        out = "/dev/stdout";

    FILE* input = stdin;
    if (in != "-") {
        struct stat st;
        bool found = stat(in.c_str(), &st) == 0;
        if (found && S_ISDIR(st.st_mode))
            return Failure("cannot read " + in + ": it is a folder");
        struct stat target;
        if (found && stat(out.c_str(), &target) == 0 && target.st_dev == st.st_dev &&
            target.st_ino == st.st_ino)
            return UsageError(out + ": the output would replace the input");
        input = std::fopen(in.c_str(), "rb");
        if (!input)
            return Failure("cannot read " + in + ": " + std::strerror(errno));
    }

    try {
        auto printer = IsTextName(out) ? OpenTextPrinter(out, options) : OpenPdfPrinter(out, options);
        // Nothing put in place and no hidden file left.
        auto discard = [&] {
            DiscardPdf(*printer);
            DiscardText(*printer);
        };
        static char buffer[1 << 16];
        size_t got;
        while (!StopRequested() && (got = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                if (int status = printer->send(uint8_t(buffer[i]))) {
                    try {
                        printer->close();
                    } catch (const DosError&) {
                    }
                    return Failure(WriteFailure(out, status));
                }
            }
        }
        if (int sig = StopRequested()) {
            discard();
            std::cerr << "qrvprint: stopped: " << out << " is left as it was\n";
            return 128 + sig;
        }
        if (std::ferror(input)) {
            int err = errno;
            discard();
            return Failure("cannot read " + in + ": " + std::strerror(err));
        }
        printer->close();
    } catch (const DosError& e) {
        return Failure(WriteFailure(out, e.code()));
    } catch (const std::exception& e) {
        return Failure(e.what());
    }
    return 0;
}
