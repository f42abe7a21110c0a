#include "platform/standard_streams.hh"

#include <fcntl.h>
#include <unistd.h>

void TakeClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // open() gives the lowest free number, which is this one.
        int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd)
            close(got);
    }
}
