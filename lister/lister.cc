// Placeholder until the main sequence lands.
#include "lister/lister.hh"

void RunLister(Machine&) {}
int RunBatchListing(const HostConfig&, const std::vector<std::string>&) { return 2; }
