// Placeholder until the listing run lands.
#include "lister/listing_run.hh"
#include "platform/dos_error.hh"

void ListingRun(ListerContext&) { throw ProgramExit{0}; }
