#pragma once

// Standard input, output or error closed when the program starts is held
// by the null device, opened the other way round so that a read of the
// input or a write of the output still fails as on a closed file (EBADF).
// Left free, its number would go to the next file the program opens, and
// messages, `-` or a reopened /dev/stdout would reach that file.
void HoldClosedStandardFiles();

// Whether descriptor `fd` is open for writing.
bool OpenForWriting(int fd);
