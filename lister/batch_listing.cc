// Placeholder until the batch front end lands.
#include "lister/lister.hh"

int RunBatchListing(const HostConfig&, const std::vector<std::string>&) { return 2; }
