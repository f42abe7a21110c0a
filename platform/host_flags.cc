// The startup flags of the emulated machine, and where its default drives are.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/host_machine.hh"

// Asks the kernel's /proc/self/exe link, so neither argv[0] nor the PATH matters. Failure comes
// back as "" rather than an exception, and callers must test for it before appending to the
// result.
std::string ExecutableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Unknown (no /proc): the current folder must not stand in for it.
    if (ec || !exe.is_absolute())
        return "";
    return exe.parent_path().string();
}

std::string DeliveredFilesDir() {
    std::filesystem::path dir = ExecutableDir();
    if (dir.empty())
        return "";
    std::error_code ec;
    // Beside the executable in the build tree, under share/ once installed.
    if (std::filesystem::is_directory(dir / "data", ec))
        return (dir / "data").string();
    // With the executable in /usr/bin this gives /usr/share/qrvlist. The ".." is removed as text
    // only, and nobody checks here that the folder exists.
    return (dir / ".." / "share" / "qrvlist").lexically_normal().string();
}

// A relative XDG_DATA_HOME is ignored. The password entry is consulted only when HOME is unset or
// empty, and "" means that no home is known.
std::string UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string dir = home && *home ? home : "";
    if (dir.empty()) {
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            dir = pw->pw_dir;
    }
    return dir.empty() ? "" : dir + "/.local/share";
}

// True means that the folder exists, not that every copy succeeded. Files already there are kept,
// so the user's edits survive later starts, while a deleted one is delivered again.
bool PrepareUserDrive(const std::string& delivered, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Root started with a user's HOME (sudo keeping it) makes the folders
    // and copies the user's, who could not save on their C: otherwise.
    std::vector<fs::path> made;
    fs::path home = folder;
    // Has to run before create_directories, while the missing folders can still be told apart. If
    // only /home/u exists of /home/u/.local/share/qrvlist, `made` gets the three folders below it,
    // deepest first, and `home` stops at /home/u, whose owner is taken next.
    for (; !home.empty() && !fs::exists(fs::symlink_status(home, ec)); home = home.parent_path())
        made.push_back(home);
    struct stat owner {};
    bool give = geteuid() == 0 && stat(home.c_str(), &owner) == 0 && owner.st_uid != 0;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return false;
    if (give) {
        for (const fs::path& dir : made)
            (void)::lchown(dir.c_str(), owner.st_uid, owner.st_gid);
    }
    for (const fs::directory_entry& e : fs::directory_iterator(delivered, ec)) {
        if (!e.is_regular_file(ec))
            continue;
        fs::path target = fs::path(folder) / e.path().filename();
        // symlink_status does not follow the link, so even a dangling link counts as present and
        // is left alone.
        if (fs::exists(fs::symlink_status(target, ec)))
            continue;
        // Copied beside and linked into place, so that a copy cut short or
        // a second start at the same moment never leaves half a file.
        fs::path temp = fs::path(folder) / ("." + e.path().filename().string() + "." +
                                            std::to_string(getpid()));
        if (fs::copy_file(e.path(), temp, fs::copy_options::overwrite_existing, ec)) {
            // A fixed mode of 0644 instead of the delivered file's own, which may be read-only.
            // The call also sets `ec` anew, so a failure here keeps the file from being linked
            // below.
            fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read, ec);
            if (give && !ec)
                (void)::lchown(temp.c_str(), owner.st_uid, owner.st_gid);
        }
        // `ec` still tells how the copy or the mode change went. link() fails if the target has
        // appeared meanwhile, where a rename would replace it.
        if (!ec)
            (void)::link(temp.c_str(), target.c_str());
        // After a successful link this drops only the temporary name; the file lives on under its
        // target name.
        fs::remove(temp, ec);
    }
    return true;
}

// Tries the data folder beside the executable, used in place, then the user's own copy, then the
// delivered files. It can create folders and copy files, so it is not a mere lookup.
std::string DefaultDriveC() {
    std::string own = ExecutableDir();
    std::filesystem::path beside = std::filesystem::path(own) / "data";
    std::error_code ec;
    // With `own` empty, `beside` would be the relative path "data" and pick up a folder of the
    // current directory.
    if (!own.empty() && std::filesystem::is_directory(beside, ec))
        return beside.string();
    std::string delivered = DeliveredFilesDir();
    std::string dataHome = UserDataHome();
    if (dataHome.empty() || !PrepareUserDrive(delivered, dataHome + "/qrvlist"))
        return delivered;  // saving options then says why it cannot
    return dataHome + "/qrvlist";
}

namespace {

std::string CurrentDir() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

// RunProgramMain catches this exception type, prints the text and ends with status 2.
[[noreturn]] void Malformed(const std::string& text) { throw std::invalid_argument(text); }

// "c=/tmp" sets index 2 to "/tmp". Only the form is checked here; ParseHostFlags looks at the
// folder once all flags are read, so of repeated flags for a drive the last one counts.
void SetDrive(HostConfig& config, const std::string& value) {
    if (value.size() < 2 || value[1] != '=')
        Malformed("--drive wants X=FOLDER with X one of A, B, C, D (got '" + value + "')");
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    if (letter < 'A' || letter > 'D')
        Malformed("--drive: there are only the drives A, B, C and D (got '" + value + "')");
    // An empty folder unmaps the drive.
    config.driveFolders[letter - 'A'] = value.substr(2);
}

void SetPaper(HostConfig& config, const std::string& value) {
    std::string lower;
    for (char c : value)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "letter" && lower != "a4")
        Malformed("--paper is letter or a4 (got '" + value + "')");
    config.paper = lower;
}

void SetPauseScale(HostConfig& config, const std::string& value) {
    errno = 0;
    char* end = nullptr;
    double x = std::strtod(value.c_str(), &end);
    // Each test stops something strtod lets through: "" would read as 0, "2x" stops at the x,
    // "1e999" sets errno, and "inf" and "nan" parse without error.
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(x) || x < 0)
        Malformed("--pause-scale wants a number, 0 or more (got '" + value + "')");
    config.pauseScale = x;
}

// A flag that takes a value. `set` stores it in the config or throws through Malformed.
struct Flag {
    const char* name;
    void (*set)(HostConfig&, const std::string&);
};

const Flag Flags[] = {
    {"--drive", SetDrive},
    {"--printer",
     [](HostConfig& c, const std::string& v) {
         if (v.empty() || v == "|")
             Malformed("--printer wants a file, |COMMAND or - (got '" + v + "')");
         c.printerTarget = v;
     }},
    {"--paper", SetPaper},
    {"--pause-scale", SetPauseScale},
};

}  // namespace

// Sorts the words three ways: machine flags go into the config and, as spelled, into `passOn`; the
// rest goes to `rest` for the caller to judge. Throws std::invalid_argument for a bad value.
HostConfig ParseHostFlags(int argc, char** argv, std::vector<std::string>& rest) {
    HostConfig config;
    config.driveFolders[0] = CurrentDir();
    // Tells a drive set to nothing from one never named: "--drive C=" leaves C: unmapped, while no
    // flag at all brings in the default.
    std::array<bool, 4> given{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Behind "--" every word is the program's own, flag-like or not.
        if (arg == "--") {
            // The "--" itself is handed over too, as the first of these words.
            rest.insert(rest.end(), argv + i, argv + argc);
            break;
        }
        // A flag without a value: both programs take it, only the lister acts on it.
        if (arg == "--xref") {
            config.crossReference = true;
            config.passOn.push_back(arg);
            continue;
        }
        const Flag* flag = nullptr;
        std::string value;
        for (const Flag& f : Flags) {
            std::string name = f.name;
            if (arg == name) {
                if (i + 1 >= argc)
                    Malformed(name + " needs a value");
                flag = &f;
                // The next word is taken whatever it looks like, so "--printer --xref" names a
                // target called --xref. Advancing `i` keeps it from being read again as a flag.
                value = argv[++i];
                config.passOn.push_back(arg);
                config.passOn.push_back(value);
            } else if (arg.rfind(name + "=", 0) == 0) {
                flag = &f;
                // "--drive=A=/tmp" is cut after the first "=", leaving "A=/tmp" for SetDrive.
                value = arg.substr(name.size() + 1);
                config.passOn.push_back(arg);
            }
            if (flag)
                break;
        }
        if (flag) {
            // Must come before the marking below: SetDrive throws unless the value starts with a
            // letter from A to D, which keeps the index within 0 to 3.
            flag->set(config, value);
            if (flag->set == SetDrive)
                given[static_cast<size_t>(std::toupper(static_cast<unsigned char>(value[0])) - 'A')] = true;
        } else {
            rest.push_back(arg);
        }
    }
    // Waits until all flags are read, so that naming C: yourself leaves your home folder
    // untouched.
    if (!given[2])
        config.driveFolders[2] = DefaultDriveC();
    // A folder that is not there would only show up later, as a drive
    // that is not ready.
    for (int d = 0; d < 4; ++d) {
        const std::string& folder = config.driveFolders[d];
        // Defaults pass unchecked; only a folder named by flag has to exist.
        if (!given[d] || folder.empty())
            continue;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            Malformed(std::string("--drive ") + char('A' + d) + "=" + folder + ": " +
                      (std::filesystem::exists(folder, ec) ? "not a folder" : "no such folder"));
    }
    return config;
}

std::string HostFlagsHelp() {
    return "Machine flags (both --flag value and --flag=value work):\n"
           "  --drive X=FOLDER    the host folder drive X: (A to D) stands for; repeatable;\n"
           "                      X= leaves it empty. Defaults: A: the current folder,\n"
           "                      C: the delivered files (QRVOPT, sample programs; once\n"
           "                      installed, your own copy in ~/.local/share/qrvlist),\n"
           "                      B: and D: empty\n"
           "  --printer TARGET    where LPT1: goes: a file (appended to; default LPT1.PRN\n"
           "                      in the current folder), |COMMAND (e.g. '|lp'), pages in\n"
           "                      a file ending in .pdf, .html or .txt, or - for standard\n"
           "                      output (qrvlist --list only)\n"
           "  --paper letter|a4   the page size of PDF output (default letter)\n"
           "  --pause-scale X     multiplies the length of every pause; 0 = no pauses\n"
           "  --xref              qrvlist follows each listing with its cross-reference of\n"
           "                      line references and variables\n";
}

// The pieces are joined as adjacent literals, so QRV_VERSION must be defined as a quoted string.
std::string VersionText(const std::string& program) {
    return program + " " QRV_VERSION "\n";
}

// Buffered output may fail only when flushed, on a full disk for example, so success cannot be
// reported before this. ferror catches a write that failed earlier; errno may then still be 0, and
// EIO stands in for the reason.
bool StandardOutputWritten(const char* program) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "%s: standard output: %s\n", program,
                 std::strerror(errno ? errno : EIO));
    return false;
}
