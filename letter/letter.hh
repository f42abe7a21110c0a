#pragma once
#include "platform/machine.hh"

// The letter program: kit start-up, the form, the printed letter; ends by
// chaining to the lister (or by throwing ProgramExit).
void RunLetter(Machine& machine);
