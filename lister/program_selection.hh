#pragma once
#include <string>

#include "lister/lister_context.hh"

// The drive prompt: sets `drive` and `programNo` 1.
ListerPhase DriveSelect(ListerContext& ctx);
// The name and line prompts for programs `programNo` onwards. Ends in
// ListingRun (after the prompt rows are cleared), DriveSelect, or the
// program end when no program was named.
ListerPhase ProgramSelect(ListerContext& ctx);

// A line number reply as the listing compares it: the value's digits
// right-justified in 5 characters, so that 0100 stands for line 100.
std::string LineNumberField(float value);
