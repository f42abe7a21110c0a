#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>

// How new contents reach a file named by the user: a regular file, or a
// name that is free, is written to a hidden temporary beside it and renamed
// into place, so that a failed write leaves the old file as it was. A
// symbolic link is followed, so that its target gets the contents and the
// link stays a link. A device, FIFO or socket, and a descriptor of the
// process (/dev/stdout, /dev/fd/N), are written to directly, never replaced.
struct ReplaceTarget {
    std::string path;      // the file that gets the contents
    bool inPlace = false;  // written to directly: open `path` with OpenInPlace
    int error = 0;         // errno when the links cannot be followed (ELOOP)
};
ReplaceTarget FindReplaceTarget(const std::string& path);

// Opens an in-place target for writing (a descriptor of the process: a copy
// of it); -1 with errno when it cannot be.
int OpenInPlace(const std::string& path);

// A new hidden temporary ".NAME.XXXXXX" in the folder of `path`, its name
// shortened so that it fits wherever NAME does; mode 0600, close-on-exec.
// The descriptor, with `temp` set to its path; -1 with errno on failure.
int CreateTemporaryBeside(const std::string& path, std::string& temp);

// Gives the temporary `fd` that replaces a file what the replaced one had
// (`replaced`), so that it keeps who owns it and who may read it: its owner
// where the user may give it (root), else at least its group, and its mode.
// For a new name (nullptr): what a new file gets, 0666 less the umask.
void TakeOverOwnerAndMode(int fd, const struct stat* replaced);

// `name` cut to at most `room` bytes, not in the middle of a UTF-8 character.
std::string CutToFit(std::string name, size_t room);

// "dir/name" -> "dir" ("." for a bare name, "/" for "/name"), and "name".
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
