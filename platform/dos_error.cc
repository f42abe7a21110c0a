/*
 * Puts DOS error numbers into words for users, builds the message a DosError carries, and maps
 * host errno values to printer statuses. Describe supplies the message text only when the thrower
 * gave no words of its own.
 */
#include "platform/dos_error.hh"

#include <cerrno>

namespace dos {
const char* Describe(int code) {
    switch (code) {
    case IllegalFunctionCall: return "illegal function call";
    case Overflow: return "a number is too large";
    case OutOfMemory: return "the program is longer than 64 MB (out of memory)";
    case LineBufferOverflow: return "a line is longer than 16 MB (line buffer overflow)";
    case DeviceTimeout: return "the printer does not answer (device time-out)";
    case DeviceFault: return "the printer reports a fault";
    case OutOfPaper: return "the printer is out of paper (the disk holding its output is full)";
    case BadFileNumber: return "bad file number";
    case FileNotFound: return "file not found";
    case FileAlreadyOpen: return "file already open";
    case DeviceIoError: return "input/output error";
    case DiskFull: return "the disk is full";
    case InputPastEnd: return "the file ended too early";
    case BadFileName: return "bad file name";
    case DeviceUnavailable: return "device unavailable";
    case DiskWriteProtect: return "the disk or folder is write-protected";
    case DiskNotReady: return "the drive is not ready (no folder is mapped to it)";
    case DiskMediaError: return "disk media error";
    case PathFileAccess: return "the file could not be read (access denied)";
    // Any other number still gets a text, so the result is never null.
    default: return "unexpected error";
    }
}
}  // namespace dos

// Code 53 with subject A:X reads "error 53: file not found (A:X)"; an empty subject drops the
// brackets. The base class is initialised before the members, so the message is built while both
// strings are still whole.
DosError::DosError(int code, std::string subject, std::string words)
    : std::runtime_error("error " + std::to_string(code) + ": " +
                         (words.empty() ? dos::Describe(code) : words) +
                         (subject.empty() ? "" : " (" + subject + ")")),
      code_(code), subject_(std::move(subject)), words_(std::move(words)) {}

int PrinterStatusFromErrno(int err) {
    switch (err) {
    // A used-up quota or a file at its size limit counts as a full disk.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::OutOfPaper;
    default: return dos::DeviceFault;
    }
}
