#pragma once
#include <string>

// The modules a program loads only when it needs them (the PDF printer,
// the terminal front end), so that it starts without the libraries behind
// them. A module lies beside the program, or where it is installed.

// The entry point `entry` of module `file` (such as "qrvpdf.so"), which
// holds `what` (such as "the PDF printer"); null when the module cannot be
// loaded, with the reason in `problem`.
void* ModuleEntry(const std::string& file, const std::string& what, const char* entry,
                  std::string& problem);
