#pragma once
#include <memory>

#include "platform/devices.hh"

// Source programs saved in the interpreter's binary form (first byte 0xFF,
// or 0xFE when protected) are turned into the text lines LIST would show,
// CR LF after each; any other file is handed back as it is.
std::unique_ptr<InputFile> DecodeIfTokenized(std::unique_ptr<InputFile> file);
