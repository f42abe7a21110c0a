/* The floor a lister stands on: reads its inputs and writes as many bytes as
   the listing has, in large blocks. usage: floor OUT BYTES IN... */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static char block[1 << 16];

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return 1;
    for (int i = 3; i < argc; ++i) {
        int in = open(argv[i], O_RDONLY);
        if (in < 0)
            return 1;
        while (read(in, block, sizeof block) > 0) {
        }
        close(in);
    }
    for (long long left = atoll(argv[2]); left > 0;) {
        size_t n = left < (long long)sizeof block ? (size_t)left : sizeof block;
        if (write(out, block, n) != (ssize_t)n)
            return 1;
        left -= n;
    }
    return 0;
}
