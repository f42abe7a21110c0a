#pragma once
#include <string>
#include <vector>

#include "platform/host_machine.hh"
#include "platform/machine.hh"

// The interactive lister: kit start-up, then the main sequence; ends by
// throwing ProgramExit (or by chaining to the letter program).
// `crossReference`: --xref was given.
void RunLister(Machine& machine, bool crossReference = false);

// The main sequence alone, from the intro screen, on a started kit.
struct ListerContext;
void RunMainSequence(ListerContext& ctx);

// The batch front end: qrvlist --list [--options FILE] PATH[:FROM-TO] ...
// `args` are the arguments after the platform flags, "--list" first.
// Returns the exit status.
int RunBatchListing(const HostConfig& config, const std::vector<std::string>& args);
