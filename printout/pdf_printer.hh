#pragma once
#include <memory>
#include <string>

#include "platform/devices.hh"
#include "platform/printer_module.hh"

// LPT1: as pages of a PDF file: the bytes are laid out as a dot-matrix
// printer on continuous paper would print them, and the file is written
// when the printer is closed.
//
// The pages are written to a hidden file beside the target while they come
// and put in place by close(): a link's target gets them, and a device or
// FIFO is written to directly (file_replace.hh). An existing file is never
// replaced (unless PdfOptions::replace): the pages then go to NAME-2.pdf, NAME-3.pdf, ... (the first free name), and the
// notice says so. A printout without a single page writes no file.
// A failed write is status 27 (disk full) or 25 at the send() that met it
// and every later one, and close() throws DosError with that number; no
// file is left then.
// Throws std::runtime_error with a plain message when the target cannot be
// created or the paper is unknown.
std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const std::string& paper);

std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const PdfOptions& options);

// Ends a printer made by OpenPdfPrinter without putting its pages in place
// (its input failed): nothing is replaced and no temporary is left.
void DiscardPdf(Printer& printer);

// Whether `paper` names a paper size OpenPdfPrinter knows.
bool IsPaperName(const std::string& paper);
