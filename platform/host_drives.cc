/*
 * Maps DOS names to files in host folders that stand for the drives A: to D:, and opens them with
 * host failures turned into DOS error codes. A name is split into drive and path, each part is
 * matched against the real entries of its folder, and the result is looked up in a way that
 * refuses links leading out of the drive. Reading goes through a buffered file; writing normally
 * fills a temporary that commit() renames over the target. Failures travel as errno until a
 * DosError is built, so errno is kept across the closes in between.
 */
#include "platform/host_drives.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/dos_error.hh"
#include "platform/file_replace.hh"
#include "platform/stop_request.hh"

int FileErrorFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return dos::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos::DiskWriteProtect;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::DiskFull;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: return dos::BadFileName;
    default: return dos::DeviceIoError;
    }
}

// Differs from FileErrorFromErrno for refused permission alone: on reading it is an access error,
// on writing a write-protected disk.
int ReadErrorFromErrno(int err) {
    return err == EACCES || err == EPERM ? dos::PathFileAccess : FileErrorFromErrno(err);
}

namespace {

// ASCII letters only, whatever the locale: "é" and "É" stay different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// lstat, so that a link whose target is missing still counts as present.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sorted because readdir promises no order, and both the first match and the ~N numbers depend on
// it. A folder that cannot be opened gives an empty list.
std::vector<std::string> EntryNames(const std::string& folder, int* error = nullptr) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (error)
        *error = dir ? 0 : errno;
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry != "." && entry != "..")
            names.emplace_back(entry);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of `folder` that `name` stands for: the exact name when present,
// else the first case-insensitive match in byte order, else the entry whose
// short alias it is, else `name` itself.
std::string MatchEntry(const std::string& folder, const std::string& name) {
    if (Exists(folder + "/" + name))
        return name;
    std::vector<std::string> entries = EntryNames(folder);
    for (const std::string& entry : entries)
        if (SameIgnoringCase(entry, name))
            return entry;
    // The number in an alias depends on the other entries, so the whole folder is named, not just
    // one candidate. An empty alias stands for nothing and is skipped.
    std::vector<std::string> dosNames = DosNames(entries);
    for (size_t i = 0; i < entries.size(); ++i)
        if (!dosNames[i].empty() && SameIgnoringCase(dosNames[i], name))
            return entries[i];
    // Nothing matches: a file to be created gets the spelling as typed, and one to be read is
    // found missing when it is opened.
    return name;
}

// Zero is ruled out first, because strchr would find it as the end of its string.
bool DosCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

// A name that DOS takes as it is: 1 to 8 characters, then perhaps a dot and
// 1 to 3 more.
bool IsShortName(std::string_view name) {
    // Split at the first dot, so a second one lands in the extension and is refused there: "A.B.C"
    // is not short. "PROG" passes, while "PROG." has a dot with nothing after it and fails.
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)))
        return false;
    for (char c : base)
        if (!DosCharacter(static_cast<unsigned char>(c)))
            return false;
    for (char c : ext)
        if (!DosCharacter(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A part of a long name in the characters DOS allows: blanks and dots
// dropped, any other character (a whole UTF-8 sequence counting as one) "_".
std::string Mended(std::string_view part) {
    std::string out;
    for (char ch : part) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.' || (c >= 0x80 && c < 0xC0))
            continue;
        out += DosCharacter(c) ? static_cast<char>(c) : '_';
    }
    return Upper(out);
}

}  // namespace

// Works in two passes. Names that are short already claim their upper-case form first, so that no
// made-up alias can take the name of a real file. Of names that differ only in case, the first in
// the list keeps the plain form and the others get aliases. The result matches `hostNames` by
// index, and is empty where no usable base is left.
std::vector<std::string> DosNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> dos(hostNames.size());
    std::set<std::string> taken;
    std::vector<bool> isLong(hostNames.size());
    for (size_t i = 0; i < hostNames.size(); ++i) {
        std::string upper = Upper(hostNames[i]);
        // The insert runs for short names only, by the order of the ||, so a long name claims
        // nothing in this pass.
        isLong[i] = !IsShortName(hostNames[i]) || !taken.insert(upper).second;
        if (!isLong[i])
            dos[i] = upper;
    }
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!isLong[i])
            continue;
        std::string_view name = hostNames[i];
        // Leading dots are dropped, so that ".bashrc" gets the base BASHRC and not an empty one.
        // The min covers a name of dots alone, where the search gives npos.
        name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
        size_t dot = name.rfind('.');
        std::string base = Mended(name.substr(0, dot));
        std::string ext = dot == std::string_view::npos ? "" : Mended(name.substr(dot + 1)).substr(0, 3);
        if (base.empty())
            continue;
        // Counts up until the alias is free, cutting the base so that base and tail fit in 8:
        // "letter to mum.text" becomes LETTER~1.TEX, and its tenth rival LETTE~10.TEX.
        for (int n = 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, std::min<size_t>(6, 8 - tail.size())) + tail;
            if (!ext.empty())
                alias += "." + ext;
            if (taken.insert(alias).second) {
                dos[i] = alias;
                break;
            }
        }
    }
    return dos;
}

// An empty result is either an empty folder or one that could not be opened; `error`, when given,
// tells them apart with 0 or errno.
std::vector<DosEntry> DosEntriesOf(const std::string& folder, int* error) {
    std::vector<std::string> names = EntryNames(folder, error);
    std::vector<std::string> dos = DosNames(names);
    std::vector<DosEntry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({dos[i], names[i]});
    return entries;
}

namespace {

// True for an empty string as well.
bool OnlyDots(std::string_view s) { return s.find_first_not_of('.') == std::string_view::npos; }

std::string WithoutTrailingBlanks(std::string s) {
    // With blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Blanks are padding in a DOS name and its extension: "PROG .BAS " is
// PROG.BAS, and "PROG." or "PROG " is PROG. An empty base name stays empty
// and is refused by the caller.
std::string TrimBlanks(const std::string& part) {
    size_t dot = part.rfind('.');
    if (dot == std::string::npos)
        return WithoutTrailingBlanks(part);
    std::string base = WithoutTrailingBlanks(part.substr(0, dot));
    std::string ext = WithoutTrailingBlanks(part.substr(dot + 1));
    if (base.empty())
        return "";
    return ext.empty() ? base : base + "." + ext;
}

}  // namespace

// A name without a drive belongs to drive 0, which is A:. "b:NOTE" gives 1 and "NOTE". The index
// is within 0 to 3, so callers use it on the drive folders directly.
DriveAndPath SplitDriveName(std::string_view dosName) {
    if (dosName.size() < 2 || dosName[1] != ':')
        return {0, dosName};
    char letter = Lower(dosName[0]);
    if (letter < 'a' || letter > 'z')
        throw DosError(dos::BadFileName, std::string(dosName));
    if (letter > 'd')
        throw DosError(dos::DeviceUnavailable, std::string(dosName));
    return {letter - 'a', dosName.substr(2)};
}

// Checks every part of the path before it looks at the disk, so a bad name is refused whatever the
// folder holds. Rooted paths, empty parts and ".." are refused, so the text of the result stays
// below `folder`; where links lead is left to OpenBeneath. With /d holding Texts, "TEXTS\NEW.TXT"
// gives /d/Texts/NEW.TXT if nothing in Texts matches NEW.TXT.
std::string ResolveInFolder(const std::string& folder, std::string_view path,
                            std::string_view dosName) {
    auto bad = [&] { return DosError(dos::BadFileName, std::string(dosName)); };
    if (path.empty() || path[0] == '\\' || path[0] == '/')
        throw bad();
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, a separator at the end still yields a last, empty part, so that "DIR\" is refused.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string part(path.substr(start, end - start));
        // TrimBlanks would read ".." as the base "." with an empty extension and return ".", which
        // is accepted in the middle of a path.
        if (!OnlyDots(part))
            part = TrimBlanks(part);
        bool last = end == path.size();
        if (part.empty() || (OnlyDots(part) && part != ".") || (last && part == "."))
            throw bad();
        for (char c : part)
            if (c == '\0' || c == '*' || c == '?' || c == ':')
                throw bad();
        if (part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    // Grows part by part, since each part is matched among the entries of the folder reached so
    // far.
    std::string host = folder;
    for (const std::string& part : parts)
        host += "/" + MatchEntry(host, part);
    return host;
}

// Walks `path` one component at a time from `dir` and follows links itself, so that neither ".."
// nor a link can climb above `dir`; an attempt gives EXDEV. The folders passed are kept as a stack
// of descriptors, so ".." returns to the folder the walk came from, even if something was moved
// meanwhile.
int OpenBeneathByWalk(int dir, const std::string& path, int flags, mode_t mode) {
    // Components still to walk, the next one last.
    std::vector<std::string> todo;
    // Splits from the right, so that the first component ends on top: "a/b" pushes "b", then "a".
    // Empty components from doubled slashes are left out.
    auto push = [&todo](std::string_view p) {
        size_t end = p.size();
        while (end > 0) {
            size_t slash = p.rfind('/', end - 1);
            size_t start = slash == std::string_view::npos ? 0 : slash + 1;
            if (end > start)
                todo.emplace_back(p.substr(start, end - start));
            end = slash == std::string_view::npos ? 0 : slash;
        }
    };
    if (!path.empty() && path[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    push(path);
    // The folders walked into; the first is `dir` itself.
    std::vector<int> folders{dup(dir)};
    // Closes the whole stack, but hands on the errno of the step that ended the walk. The first
    // entry is a duplicate, so the caller's `dir` stays open.
    auto done = [&folders](int fd) {
        int err = errno;
        for (int folder : folders)
            ::close(folder);
        errno = err;
        return fd;
    };
    auto fail = [&done](int err) {
        errno = err;
        return done(-1);
    };
    if (folders[0] < 0)
        return fail(errno);
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            // Only the starting folder is left, so one more step up would leave it.
            if (folders.size() == 1)
                return fail(EXDEV);
            ::close(folders.back());
            folders.pop_back();
            continue;
        }
        struct stat st;
        // A failing fstatat is not reported here: a missing last part may be about to be created,
        // and otherwise the openat below gives the error.
        if (fstatat(folders.back(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlinkat(folders.back(), part.c_str(), target, sizeof target);
            // The count ends circles of links. A target that fills the buffer may have been cut
            // off, so it is refused too.
            if (++links > 40 || n == ssize_t(sizeof target))
                return fail(ELOOP);
            if (n <= 0)
                return fail(n < 0 ? errno : ENOENT);
            if (target[0] == '/')
                return fail(EXDEV);
            // The target takes the place of the link, ahead of what is left: if b leads to "c/d",
            // then "b/e" leaves c, d, e to walk, from the folder that holds b.
            push(std::string_view(target, size_t(n)));
            continue;
        }
        // O_NOFOLLOW keeps a link that appeared after the fstatat from being followed.
        if (todo.empty())
            return done(openat(folders.back(), part.c_str(), flags | O_NOFOLLOW, mode));
        // O_PATH needs no read permission, so a folder that may be searched but not listed can
        // still be passed.
        int next = openat(folders.back(), part.c_str(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return fail(errno);
        folders.push_back(next);
    }
    // Reached when the walk ends in "." or "..", or had no components: the folder it stands in is
    // opened.
    return done(openat(folders.back(), ".", flags, mode));
}

// Leaves the lookup to the kernel in a single call where openat2 works, and walks by hand where it
// is absent or refused. Other errors are final and keep their errno.
int OpenBeneath(int dir, const std::string& path, int flags, mode_t mode) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // openat2 fails with EINVAL on a mode without a creating flag, where open() ignores it.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    // Bounded, so that a tree under constant renaming ends in EAGAIN and not in an endless loop.
    for (int tries = 0; tries < 8; ++tries) {
        long fd = syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // EAGAIN: a rename raced with the lookup. A kernel before 5.6 has
        // no openat2, and some sandboxes refuse it with EPERM.
        if (errno != EAGAIN)
            break;
    }
    if (errno != ENOSYS && errno != EPERM)
        return -1;
#endif
    return OpenBeneathByWalk(dir, path, flags, mode);
}

namespace {

// Opens the host path `path` (made by ResolveInFolder) of the drive folder
// `folder`; a name that leads out of the folder by a link is EXDEV.
int OpenInDrive(const std::string& folder, const std::string& path, int flags) {
    int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    // `path` must begin with `folder` and a slash, which the + 1 cuts off: "/d/Texts/A" in "/d"
    // leaves "Texts/A".
    int fd = OpenBeneath(dir, path.substr(folder.size() + 1), flags);
    int err = errno;
    ::close(dir);
    errno = err;
    return fd;
}

// `code` comes from the general mapping, which knows no EXDEV and would report it as a device I/O
// error.
int OutOfDriveOr(int err, int code) { return err == EXDEV ? dos::BadFileName : code; }

// A pipe or FIFO may keep the program waiting on it; a stop signal ends the
// wait (the call fails with EINTR) as a stop.
void StopIfInterrupted() {
    if (errno == EINTR)
        StopIfRequested();
}

}  // namespace

// Looks the name up with O_PATH, which needs no permission on the file and does not wait on a
// FIFO. Links that go in circles count as leading out; a missing file does not, so new names pass.
bool LeadsOutOfDrive(const std::string& folder, const std::string& path) {
    int fd = OpenInDrive(folder, path, O_PATH | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && (errno == EXDEV || errno == ELOOP);
}

// An unmapped drive is not ready for writing and has no files for reading. A mapped drive whose
// folder is gone is not ready either way.
std::string HostDrives::hostPath(std::string_view dosName, bool forWriting) const {
    DriveAndPath dp = SplitDriveName(dosName);
    const std::string& folder = folders_[dp.drive];
    if (folder.empty())
        throw DosError(forWriting ? dos::DiskNotReady : dos::FileNotFound, std::string(dosName));
    if (!IsFolder(folder))
        throw DosError(dos::DiskNotReady, std::string(dosName));
    return ResolveInFolder(folder, dp.path, dosName);
}

namespace {

// Serves bytes from one buffer through the window between offeredAt() and offeredEnd(). The buffer
// is filled again only when the window is empty, which overwrites it, so a view from ahead() must
// be used up before the next refill. The object owns the descriptor.
class HostInputFile : public InputFile {
public:
    HostInputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
        struct stat st;
        // Pipes and devices cannot be counted on to give their bytes a second time. If fstat
        // fails, the file is taken for a regular one.
        readOnce_ = fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode);
    }
    ~HostInputFile() override { ::close(fd_); }
    // The position is the start of the bytes offered (offerBytes).
    int get() override {
        if (offeredAt() == offeredEnd() && !fill())
            return -1;
        // Through uint8_t, so that the byte 0xFF comes out as 255 and not as the -1 that marks the
        // end.
        int b = static_cast<uint8_t>(*offeredAt());
        offerBytes(offeredAt() + 1, offeredEnd());
        return b;
    }
    int peek() override {
        return offeredAt() != offeredEnd() || fill() ? static_cast<uint8_t>(*offeredAt()) : -1;
    }
    std::string_view ahead() override {
        if (offeredAt() == offeredEnd() && !fill())
            return {};
        return {offeredAt(), static_cast<size_t>(offeredEnd() - offeredAt())};
    }
    // `n` must be at most the size of what ahead() returned, as the end of the window is not
    // checked here.
    void take(size_t n) override { offerBytes(offeredAt() + n, offeredEnd()); }
    bool readOnce() const override { return readOnce_; }

private:
    // Called with the window empty. The end is remembered, so that a terminal or pipe that
    // reported it once is not read, and waited on, again.
    bool fill() {
        if (atEnd_)
            return false;
        ssize_t n;
        for (;;) {
            n = ::read(fd_, buf_.get(), BufferBytes);
            if (n >= 0 || errno != EINTR)
                break;
            // Returns if the signal asked for no stop, and the read is tried again.
            StopIfInterrupted();
        }
        if (n < 0)
            throw DosError(dos::DeviceIoError, name_);
        const char* bytes = reinterpret_cast<const char*>(buf_.get());
        offerBytes(bytes, bytes + n);
        atEnd_ = n == 0;
        return n > 0;
    }

    int fd_;
    std::string name_;
    static constexpr size_t BufferBytes = 64 * 1024;
    // Left as it comes: clearing it cost a short run more than reading.
    std::unique_ptr<unsigned char[]> buf_ = std::make_unique_for_overwrite<unsigned char[]>(BufferBytes);
    bool atEnd_ = false;
    bool readOnce_ = false;
};

}  // namespace

std::unique_ptr<InputFile> OpenHostFile(const std::string& path) {
    struct stat st {};
    // A folder is no file; a name in a folder that may not be searched
    // is there, but may not be read.
    if (::stat(path.c_str(), &st) != 0)
        throw DosError(ReadErrorFromErrno(errno), path);
    // open() for reading succeeds on a folder, and only the first read would fail.
    if (S_ISDIR(st.st_mode))
        throw DosError(dos::FileNotFound, path);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        StopIfInterrupted();
    if (fd < 0)
        throw DosError(ReadErrorFromErrno(errno), path);
    return std::make_unique<HostInputFile>(fd, path);
}

namespace {

// The new contents go to a temporary file in the same folder, which commit()
// renames over the old file, so that a failed save never leaves half a file;
// without a temporary (a device or FIFO) they go straight to the target.
class HostOutputFile : public OutputFile {
public:
    // Takes over the descriptor and the temporary file; an empty `temp` means that `fd` is the
    // target itself.
    HostOutputFile(int fd, std::string temp, std::string target, std::string name)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target)), name_(std::move(name)) {}
    ~HostOutputFile() override {
        if (fd_ >= 0)
            ::close(fd_);
        // Without a finished commit() the temporary is removed and the old file stays. Bytes still
        // pending are dropped, not written.
        if (!committed_ && !temp_.empty())
            ::unlink(temp_.c_str());
    }

    // Bytes gather up to 64 KiB before they go out, so a full disk may show at a later write or
    // only in commit().
    void write(std::string_view bytes) override {
        pending_.append(bytes);
        if (pending_.size() >= 64 * 1024)
            drain();
    }

    // With a temporary the order is drain, fsync, close, rename: the contents must be on the disk
    // before the name points to them, or a crash could leave an empty file in place of the old
    // one. A failure on the way leaves committed_ false, so the destructor clears up. A repeated
    // call after success does nothing.
    void commit() override {
        if (committed_)
            return;
        drain();
        if (temp_.empty()) {
            int fd = fd_;
            fd_ = -1;
            committed_ = true;
            if (::close(fd) != 0)
                fail(errno);
            return;
        }
        if (::fsync(fd_) != 0)
            fail(errno);
        // fd_ is cleared before the close, so that the destructor does not close the same number
        // again after a failure.
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            fail(errno);
        committed_ = true;
        // Syncing the folder makes the rename itself survive a crash. Its errors are not reported,
        // as the new contents are already in place.
        int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    [[noreturn]] void fail(int err) { throw DosError(FileErrorFromErrno(err), name_); }

    // Writes all that is pending, going on after short writes. Once commit() has given up the
    // descriptor, a further drain is refused as a bad file number.
    void drain() {
        if (fd_ < 0)
            throw DosError(dos::BadFileNumber, name_);
        size_t done = 0;
        while (done < pending_.size()) {
            ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) {
                StopIfInterrupted();
                continue;
            }
            if (n < 0) {
                // What did go out leaves the buffer, so that another drain does not write it
                // twice: after 40 of 100 bytes, 60 remain.
                pending_.erase(0, done);
                fail(errno);
            }
            done += static_cast<size_t>(n);
        }
        pending_.clear();
    }

    int fd_;
    std::string temp_, target_, name_;
    std::string pending_;
    bool committed_ = false;
};

}  // namespace

// Returns a descriptor, or -1 with `code` set, so that openIfPresent() can tell a missing file
// from other failures without catching. Bad names and a missing drive folder still throw.
int HostDrives::openForReading(std::string_view dosName, int& code) const {
    // Checked before hostPath(), which would throw for an unmapped drive and not return a code.
    if (folders_[SplitDriveName(dosName).drive].empty()) {
        code = dos::FileNotFound;
        return -1;
    }
    std::string path = hostPath(dosName, false);
    int fd = OpenInDrive(folders_[SplitDriveName(dosName).drive], path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        StopIfInterrupted();
    if (fd < 0) {
        code = OutOfDriveOr(errno, ReadErrorFromErrno(errno));
        return -1;
    }
    struct stat st;
    // Asked of the open descriptor, so the answer holds for the very file that will be read.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        code = dos::FileNotFound;
        return -1;
    }
    struct stat printer;
    // Compares device and inode, so the file is recognised under another spelling or through a
    // link as well.
    if (!printerFile_.empty() && S_ISREG(st.st_mode) && stat(printerFile_.c_str(), &printer) == 0 &&
        printer.st_dev == st.st_dev && printer.st_ino == st.st_ino) {
        ::close(fd);
        code = dos::FileAlreadyOpen;
        return -1;
    }
    return fd;
}

std::unique_ptr<InputFile> HostDrives::openRead(std::string_view dosName) {
    int code = 0;
    int fd = openForReading(dosName, code);
    if (fd < 0)
        throw DosError(code, std::string(dosName));
    return std::make_unique<HostInputFile>(fd, std::string(dosName));
}

// Null stands for a missing file, which includes a folder of that name and an unmapped drive;
// refused access and other failures throw.
std::unique_ptr<InputFile> HostDrives::openIfPresent(std::string_view dosName) {
    int code = 0;
    int fd = openForReading(dosName, code);
    if (fd < 0 && code == dos::FileNotFound)
        return nullptr;
    if (fd < 0)
        throw DosError(code, std::string(dosName));
    return std::make_unique<HostInputFile>(fd, std::string(dosName));
}

// Checks all it can before it makes the temporary, so that a refusal leaves nothing behind. A
// regular target keeps its old contents until commit().
std::unique_ptr<OutputFile> HostDrives::create(std::string_view dosName) {
    std::string name(dosName);
    std::string path = hostPath(dosName, true);
    // Must come before FindReplaceTarget, which follows links wherever they lead.
    if (LeadsOutOfDrive(folders_[SplitDriveName(dosName).drive], path))
        throw DosError(dos::BadFileName, name);
    ReplaceTarget replace = FindReplaceTarget(path);
    if (replace.error)
        throw DosError(FileErrorFromErrno(replace.error), name);
    const std::string& target = replace.path;
    if (replace.inPlace) {
        int fd = OpenInPlace(target);
        if (fd < 0)
            StopIfInterrupted();
        if (fd < 0)
            throw DosError(FileErrorFromErrno(errno), name);
        return std::make_unique<HostOutputFile>(fd, "", target, name);
    }

    struct stat st;
    bool replaces = stat(target.c_str(), &st) == 0;
    // rename() needs rights on the folder, not on the file it replaces, so a write-protected file
    // has to be refused here. A folder is refused now and not after everything has been written.
    if (replaces) {
        if (S_ISDIR(st.st_mode))
            throw DosError(dos::DiskWriteProtect, name);
        // A read-only file stays read-only, as on a DOS disk.
        if (access(target.c_str(), W_OK) != 0)
            throw DosError(FileErrorFromErrno(errno), name);
    }

    std::string temp;
    // In the folder of the target, because rename() cannot cross file systems.
    int fd = CreateTemporaryBeside(target, temp);
    if (fd < 0)
        throw DosError(FileErrorFromErrno(errno), name);
    TakeOverOwnerAndMode(fd, replaces ? &st : nullptr);
    return std::make_unique<HostOutputFile>(fd, temp, target, name);
}
