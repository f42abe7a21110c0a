/*
 * Keeps one signal number in gStop, set by the handler and polled by ordinary code, which can then
 * leave through StopIfRequested's exception rather than from inside the handler.
 */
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
    // Read once, so the value tested is the value thrown: SIGTERM, 15, gives 143.
    if (int s = gStop)
        throw ProgramExit{128 + s};
}

namespace {
constexpr int StopSignals[StopSignalCount] = {SIGINT, SIGTERM, SIGHUP};
void OnStopSignal(int sig) { RequestStop(sig); }
}  // namespace

void CatchStopSignals(struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < StopSignalCount; ++i) {
        struct sigaction before {};
        // Asks for the present action without changing it, as an ignored signal must be left
        // alone.
        if (sigaction(StopSignals[i], nullptr, &before) != 0)
            continue;
        if (old)
            old[i] = before;
        if (before.sa_handler != SIG_IGN)
            sigaction(StopSignals[i], &sa, nullptr);
    }
}

void RestoreStopSignals(const struct sigaction* old) {
    for (int i = 0; i < StopSignalCount; ++i)
        sigaction(StopSignals[i], &old[i], nullptr);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }
