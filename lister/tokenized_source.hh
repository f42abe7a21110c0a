#pragma once
#include <memory>

#include "platform/devices.hh"

// Source programs saved in the interpreter's binary form (first byte 0xFF,
// or 0xFE when protected) are turned into the text lines LIST would show,
// CR LF after each; any other file is handed back as it is. A byte that
// names no keyword is shown as it is, except that CR, LF and byte 26 in a
// line are shown as spaces (they would end the line or the file).
//
// A damaged program (a line or number cut off by the end of the file) yields
// every line in front of the damage; the next get() then throws DosError 57
// (device I/O error) whose subject says what was wrong and where. peek()
// never throws: at the damage it shows a space, so that whoever stops
// reading there meets no error.
std::unique_ptr<InputFile> DecodeIfTokenized(std::unique_ptr<InputFile> file);
