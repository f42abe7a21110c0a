/*
 * Fills gaps among descriptors 0 to 2 in rising order, so that no lower gap takes the number
 * meant, and tells whether a descriptor can be written.
 */
#include "platform/standard_files.hh"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void HoldClosedStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one.
        int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd)
            close(held);
    }
}

bool OpenForWriting(int fd) {
    int flags = fcntl(fd, F_GETFL);
    // Read-write passes too; a closed descriptor gives false.
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}
