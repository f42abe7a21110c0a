#pragma once
#include <string>

#include "lister/lister_context.hh"
#include "platform/dos_error.hh"

// The unexpected-error report: "ERR= " with the error number and "  ERL= "
// with the place number at the cursor, then a stop notice in plain words
// (what went wrong, with which file or device), and the program stops
// (throws ProgramExit) without a form feed or the end screen.
[[noreturn]] void UnexpectedErrorReport(ListerContext& ctx, const DosError& error, int place);

// The stop notice for an error at a place.
std::string StopNotice(const DosError& error, int place);
// The notice of the last report made, "" when there was none (for front
// ends whose screen nobody sees).
const std::string& LastStopNotice();
