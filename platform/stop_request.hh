#pragma once

// A stop asked for by a signal (SIGTERM, SIGINT, SIGHUP). The signal
// handlers note it here; the devices that wait (the printer, a pause) look
// at it while they wait, so that a stop takes effect at once whatever the
// device is doing.

// Notes a stop by `signal`; safe in a signal handler. The first one counts.
void RequestStop(int signal);
// The signal of the stop asked for, or 0.
int StopRequested();
void ClearStopRequest();
// Throws ProgramExit{128 + signal} when a stop has been asked for.
void StopIfRequested();

// The signals that stop a run, in the order of CatchStopSignals' `old`.
constexpr int StopSignalCount = 3;
// Notes SIGINT, SIGTERM and SIGHUP as stops (RequestStop), each but one
// ignored from the start, which stays so: nohup ignores SIGHUP, a shell
// without job control SIGINT for a command run with &. No SA_RESTART: a
// read or write that waits returns, and its loop sees the stop. The actions
// before go into `old` (StopSignalCount of them) where it is given, for
// RestoreStopSignals.
struct sigaction;
void CatchStopSignals(struct sigaction* old = nullptr);
void RestoreStopSignals(const struct sigaction* old);

// A write past the file-size limit (ulimit -f) fails with EFBIG, as a full
// disk does, instead of killing the program.
void IgnoreFileSizeSignal();
