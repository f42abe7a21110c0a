#include "platform/stop_request.hh"

#include <signal.h>

#include "platform/dos_error.hh"

namespace {
volatile sig_atomic_t gStop = 0;
}

void RequestStop(int signal) {
    if (!gStop)
        gStop = signal;
}

int StopRequested() { return gStop; }

void ClearStopRequest() { gStop = 0; }

void StopIfRequested() {
    if (int s = gStop)
        throw ProgramExit{128 + s};
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }
