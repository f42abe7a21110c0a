#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/devices.hh"

// The printer status for a write to the printer's target that failed with
// `err`: 27 out of paper for a full disk, 25 device fault otherwise.
int PrinterStatusFromErrno(int err);

// Whether the target is a file of pages (a PDF), written when closed.
bool IsPageTarget(const std::string& target);

// Opens the target of LPT1:
//   "-"          standard output
//   "|COMMAND"   the standard input of COMMAND, run by /bin/sh -c
//   "NAME.pdf"   a PDF file, written when the printer is closed
//   anything else a file, appended to (created when the first byte goes out)
// Bytes are buffered and pushed to the target whenever 64 KiB are waiting,
// and at flush()/close(). A target that takes nothing for `timeoutSeconds`
// gives 24, device time-out. A failure is the status of the send() that met
// it (the one that found the buffer full) or, when it arose in flush(), of
// the next send(). The byte of a send() with a failure status is not taken;
// the bytes accepted before stay queued and go out at the next attempt.
// Everything accepted reaches the target by close() at the latest, which the
// host devices call on every way a program ends.
// Throws std::runtime_error with a plain message when the target cannot be
// opened. close() throws std::runtime_error when bytes could not be
// delivered or the command failed. `notice` is told what a user should know
// about the output (such as the name a PDF went to); empty: standard error.
// `placed` is told the name of a PDF once its pages are in it.
std::unique_ptr<Printer> OpenHostPrinter(const std::string& target, const std::string& paper,
                                         double timeoutSeconds = 5,
                                         std::function<void(const std::string&)> notice = {},
                                         std::function<void(const std::string&)> placed = {});
