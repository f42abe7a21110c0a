// The PDF printer as a module of its own, loaded by the host printer when a
// target names a PDF file: cairo and the many libraries behind it are then
// loaded only by a run that prints to PDF, not at every start of a program.
#include "printout/pdf_printer.hh"

extern "C" [[gnu::visibility("default")]] Printer* QrvOpenPdfPrinter(const std::string* path,
                                                                     const PdfOptions* options) {
    return OpenPdfPrinter(*path, *options).release();
}
