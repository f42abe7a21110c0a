// The text and HTML printers as a module of their own, loaded by the host
// printer for a .txt or .html target (or standard output on a terminal):
// like the PDF module, but without cairo.
#include "printout/text_printer.hh"

extern "C" [[gnu::visibility("default")]] Printer* QrvOpenPdfPrinter(const std::string* path,
                                                                     const PdfOptions* options) {
    return OpenTextPrinter(*path, *options).release();
}
