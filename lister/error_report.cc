// Placeholder until the listing run lands.
#include "lister/error_report.hh"

void UnexpectedErrorReport(ListerContext&, const DosError&, int) { throw ProgramExit{1}; }
