#pragma once

// Standard input, output or error that the program was started without
// (`2>&-`) are opened on /dev/null for the other direction, so that their
// numbers are never given to a file the program opens (the printer's, a
// PDF's) while reading or writing them still fails as on a closed stream.
// Called first thing in main.
void ReserveClosedStandardStreams();
