#include "letter/letter.hh"
#include "platform/host_machine.hh"

int main(int argc, char** argv) { return RunProgramMain(argc, argv, RunLetter); }
