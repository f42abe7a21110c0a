#pragma once
#include <memory>
#include <string>

#include "platform/devices.hh"
#include "platform/printer_module.hh"

// LPT1: as text pages, laid out as the PDF printer lays them out:
//   NAME.txt   UTF-8 text, LF line ends, a form feed between pages
//   "-"        the same on standard output, page by page as they end
//   NAME.html  one web page: the pages in order, with a list of the
//              programs, an anchor for each printed BASIC line and a link
//              on each reference to one (from the program's marks)
// A file is put in place when the printer is closed, under the first free
// name as the PDF printer does, and a printout without a page writes none.
// Failures are reported as the PDF printer reports them.
std::unique_ptr<Printer> OpenTextPrinter(const std::string& path, const PdfOptions& options);

// Ends a printer made by OpenTextPrinter without putting its pages in
// place (its input failed): nothing is replaced and no temporary is left.
void DiscardText(Printer& printer);

// Whether `path` names a file OpenTextPrinter writes: HTML (.html, .htm),
// or text (.txt) too.
bool IsHtmlName(const std::string& path);
bool IsTextName(const std::string& path);
