// Placeholder until the main sequence lands.
#include "lister/lister.hh"

void RunLister(Machine&) {}
