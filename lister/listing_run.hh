#pragma once
#include "lister/lister_context.hh"

// The listing run over SelectedPrograms: printer set-up, then each program
// with its title block, body and page headings. Ends the program through
// EndProgram (throws ProgramExit), the Ctrl-C stop or the error report.
void ListingRun(ListerContext& ctx);
