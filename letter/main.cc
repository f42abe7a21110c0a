/*
 * Starts the letter program by handing its command line, entry routine and usage text to
 * RunProgramMain, whose result becomes the exit status.
 */
#include "letter/letter.hh"
#include "platform/host_machine.hh"

namespace {

// Nothing here enforces these exit statuses; a change to how the run ends must be carried into
// this text by hand.
const char Help[] =
    "usage: QRVMAIL [machine flags]\n"
    "       QRVMAIL --help | --version\n"
    "\n"
    "Maillist/Donation Assistance: takes your name and address on a form on the\n"
    "terminal and prints a dated letter asking the publisher to put you on its\n"
    "mailing list. When it ends it starts qrvlist with the same flags.\n"
    "\n"
    "  -h, --help          this text\n"
    "  --version           the version\n"
    "\n"
    "Exit status: that of qrvlist once it is started; 1 stopped (STOP), ended by\n"
    "a printer error, or qrvlist not found or not run; 2 it could not start (no\n"
    "terminal, a wrong flag); 128+N ended by signal N.\n"
    "\n";

}  // namespace

// RunLetter is passed, not called, so RunProgramMain decides whether and when it runs.
int main(int argc, char** argv) { return RunProgramMain(argc, argv, RunLetter, Help); }
