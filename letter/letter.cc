// Placeholder until the letter program lands.
#include "letter/letter.hh"

void RunLetter(Machine&) {}
