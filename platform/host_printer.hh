#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/devices.hh"

// Whether the target is a file of pages (a PDF), written when closed.
bool IsPageTarget(const std::string& target);

// Opens the target of LPT1:
//   "-"          standard output
//   "|COMMAND"   the standard input of COMMAND, run by /bin/sh -c in a
//                process group of its own
//   "NAME.pdf"   a PDF file, written when the printer is closed
//   anything else a file, appended to (created when the first byte goes out)
// Bytes are buffered and pushed to the target whenever 64 KiB are waiting,
// and at flush()/deliver()/close(). A target that takes nothing for
// `timeoutSeconds` gives 24, device time-out. A failure is the status of the
// send() that met it (the one that found the buffer full) or, when it arose
// in flush(), of the next send(). The byte of a send() with a failure status
// is not taken; the bytes accepted before stay queued and go out at the
// next attempt. deliver() and close() also wait until a command has read
// everything; close() then waits a while for its exit status, and throws
// DosError (24, 25, 27) when bytes could not be delivered or the command
// ended with a non-zero status. A command that did not take its input is
// ended with its process group. Everything accepted reaches the target by
// close() at the latest, which the host devices call on every way a
// program ends.
// A printer file is locked (flock) from the first byte to close(), so that
// two programs printing to it take turns; `waiting` is told the file's name
// while another holds it (every 20 ms), and "" when the wait is over; when
// it answers false, the wait ends with CtrlCWhileWaiting.
// A stop signal (stop_request.hh) while the printer waits for its target
// ends the wait at once with ProgramExit{128 + signal}.
// Throws std::runtime_error with a plain message when the target cannot be
// opened. `notice` is told what a user should know about the output (such
// as the name a PDF went to); empty: standard error. `placed` is told the
// name of a PDF once its pages are in it.
std::unique_ptr<Printer> OpenHostPrinter(const std::string& target, const std::string& paper,
                                         double timeoutSeconds = 5,
                                         std::function<void(const std::string&)> notice = {},
                                         std::function<bool(const std::string&)> waiting = {},
                                         std::function<void(const std::string&)> placed = {});
