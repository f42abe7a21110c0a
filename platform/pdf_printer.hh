#pragma once
#include <memory>
#include <string>

#include "platform/devices.hh"

// LPT1: as pages of a PDF file: the bytes are laid out as a dot-matrix
// printer on continuous paper would print them, and the file is written
// when the printer is closed.
std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const std::string& paper);
