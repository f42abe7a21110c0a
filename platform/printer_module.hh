#pragma once
#include <cctype>
#include <functional>
#include <string>
#include <string_view>

#include "platform/devices.hh"

// The contract between the host printer and the page printers, which live
// in a module of their own (qrvpdf.so) so that a program starts without
// loading cairo. The host printer loads the module for a target that names
// a page file and calls its entry point, QrvOpenPdfPrinter.

struct PdfOptions {
    std::string paper = "letter";  // "letter" or "a4"
    // Replace an existing file of the name (for an output named on purpose).
    bool replace = false;
    // How long a FIFO nobody reads is waited for (-1: for ever).
    int readerWaitMs = -1;
    // Told where the pages went when it is not `path`, and of a failure in
    // the destructor; empty: a line on standard error.
    std::function<void(const std::string&)> notice;
    // Told the name of the file once the pages are in it.
    std::function<void(const std::string&)> placed;
    // Whether a stop has been asked for (stop_request.hh): a write that a
    // signal broke off is then given up, not tried again.
    std::function<bool()> stopped;
};

// The module's entry point: a new printer the caller owns; throws as
// OpenPdfPrinter does.
using OpenPrinterModuleFn = Printer* (*)(const std::string* path, const PdfOptions* options);
constexpr const char* PrinterModuleEntry = "QrvOpenPdfPrinter";

// Whether `name` ends in `tail` (".pdf"), in capitals or not: what tells
// the page targets apart.
inline bool EndsWithNoCase(const std::string& name, std::string_view tail) {
    if (name.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - tail.size() + i])) !=
            tail[i])
            return false;
    return true;
}
