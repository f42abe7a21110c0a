#pragma once

// Opens /dev/null in place of a standard stream (0, 1, 2) that the program
// was started without, so that no file the program opens takes its number
// and gets its messages. It is opened for the other direction: using such
// a stream fails (EBADF) as it would have failed closed.
void TakeClosedStandardStreams();
