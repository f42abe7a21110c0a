// Placeholder until the listing run lands.
#include "lister/listing_run.hh"

void ListingRun(ListerContext&) { throw ProgramExit{0}; }
