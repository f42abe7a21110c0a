#pragma once
#include "kit/kit.hh"
#include "platform/machine.hh"

// The letter program: kit start-up, the form, the printed letter; ends by
// chaining to the lister (or by throwing ProgramExit).
void RunLetter(Machine& machine);

// The kit settings of the letter program: title, pause length, no end
// pause, and an end that starts the lister.
KitSettings LetterKitSettings();
