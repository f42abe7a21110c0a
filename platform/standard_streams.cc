#include "platform/standard_streams.hh"

#include <fcntl.h>

#include <cerrno>

void ReserveClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            // The lowest free number, so this one.
            (void)open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
}
