// Placeholder until the PDF printer lands.
#include "platform/pdf_printer.hh"

#include <stdexcept>

std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const std::string&) {
    throw std::runtime_error("PDF output is not available yet: " + path);
}
