/*
 * Checks how DOS file names reach host files: lookup in any case, short aliases, error numbers,
 * buffered reading, and saving that becomes visible at commit. HostDrivesTest gives each test a
 * new temporary tree and a HostDrives over it, and LinkedDrive adds symbolic links to that tree.
 * Tests place files through tmp, act through drives, then look at the host folder directly, so
 * that a result does not rest on HostDrives alone. Refusals travel as DosError exceptions, which
 * ErrorOf turns into numbers. Permission cases depend on the user running them: some need root,
 * one needs an ordinary user, and one forks a child without privileges.
 */
#include "platform/host_drives.hh"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/dos_error.hh"
#include "host_temp_dir.hh"

namespace {

std::string ReadAll(InputFile& in) {
    std::string s;
    // c has to be an int: the end is a negative number, and a byte of 0xff kept in a char could be
    // taken for it.
    for (int c; (c = in.get()) >= 0;)
        s.push_back(static_cast<char>(c));
    return s;
}

// The DOS error number a call throws, or 0.
template <class F>
int ErrorOf(F&& f) {
    // Only DosError is turned into a number. Another exception passes through and fails the test,
    // so it cannot be mistaken for success.
    try {
        f();
    } catch (const DosError& e) {
        return e.code();
    }
    return 0;
}

// The four folders stand for drives A to D: A and C exist, B has no folder assigned, and D is
// assigned one that does not exist. B and D give different errors, so both are needed.
struct HostDrivesTest : ::testing::Test {
    // Has to stay ahead of drives: members are built in order of declaration, and drives takes its
    // folders from tmp.
    TempDir tmp;
    HostDrives drives{{tmp.mkdir("a"), "", tmp.mkdir("c"), tmp / "missing"}};

    std::string read(const std::string& dosName) {
        auto in = drives.openRead(dosName);
        return ReadAll(*in);
    }
    std::set<std::string> entries(const std::string& folder) {
        std::set<std::string> names;
        // The iterator leaves out only "." and "..", so a hidden temporary file left by a save
        // would show up here. It does not go into subfolders.
        for (auto& e : std::filesystem::directory_iterator(tmp / folder))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST(FileErrorFromErrno, MapsHostFailuresToDosNumbers) {
    struct Case { int err; int dos; } cases[] = {
        {ENOENT, 53}, {ENOTDIR, 53}, {EACCES, 70}, {EPERM, 70}, {EROFS, 70},
        {ENOSPC, 61}, {EDQUOT, 61},  {EIO, 57},    {ENAMETOOLONG, 64},
    };
    for (auto c : cases)
        EXPECT_EQ(FileErrorFromErrno(c.err), c.dos) << "errno " << c.err;
    // Reading has a mapping of its own: EACCES is 70 in the table above but 75 here, which keeps
    // an unreadable file apart from a write-protected one. ENOENT is 53 in both.
    EXPECT_EQ(ReadErrorFromErrno(EACCES), 75);
    EXPECT_EQ(ReadErrorFromErrno(ENOENT), 53);
}

TEST_F(HostDrivesTest, DosNamesFindFilesWhateverTheirCase) {
    tmp.write("a/prog.bas", "10 PRINT\r\n");
    tmp.write("a/PROG", "no extension");
    tmp.write("a/Sub/Inner.Bas", "inner");
    tmp.write("c/QRVOPT", "opts");
    // Blanks at the end of the name and before the dot are dropped, and so is a dot with nothing
    // behind it: "PROG  .BAS" finds prog.bas, while "PROG . " comes down to PROG and finds the
    // file without an extension. Both slashes separate folders, and a leading ".\" is accepted.
    struct Case { const char* name; const char* bytes; } cases[] = {
        {"PROG.BAS", "10 PRINT\r\n"},   {"A:prog.bas", "10 PRINT\r\n"},
        {"a:Prog.Bas", "10 PRINT\r\n"}, {"PROG.BAS  ", "10 PRINT\r\n"},
        {"PROG ", "no extension"},      {"prog.", "no extension"},
        {"SUB\\INNER.BAS", "inner"},    {"a:sub/inner.bas", "inner"},
        {".\\sub\\inner.bas", "inner"}, {"C:qrvopt", "opts"},
        {"PROG  .BAS", "10 PRINT\r\n"}, {"PROG . ", "no extension"},
    };
    for (auto c : cases)
        EXPECT_EQ(read(c.name), c.bytes) << c.name;
}

TEST_F(HostDrivesTest, AnExactNameWinsOverOtherCases) {
    // These two files can exist side by side only on a host file system that tells upper from
    // lower case.
    tmp.write("a/Prog.bas", "mixed");
    tmp.write("a/PROG.BAS", "upper");
    EXPECT_EQ(read("Prog.bas"), "mixed");
    EXPECT_EQ(read("PROG.BAS"), "upper");
    // The names first differ at the second letter, where "R" (0x52) sorts before "r" (0x72), so
    // PROG.BAS comes first.
    EXPECT_EQ(read("prog.bas"), "upper");  // no exact entry: the first in byte order
}

// An alias is made of up to six characters of the name, "~", a number, and up to three of the
// extension. Blanks and all dots but the last go, so my.program.bas gives MYPROG~1.BAS. Numbers
// follow the order of the list and skip those taken: 015-di~1.bas holds 1, so
// 015-distributions-2.bas gets 2 ("-" sorts before ".") and 015-distributions.bas gets 3. "..."
// leaves nothing to build on and gets an empty name.
TEST(DosNames, LongHostNamesGetShortAliases) {
    // Host names in byte order, and the DOS name each goes by.
    const std::vector<std::pair<std::string, std::string>> table = {
        {" spaced name.txt", "SPACED~1.TXT"},
        {"...", ""},
        {".bashrc", "BASHRC~1"},
        {"015-distributions-2.bas", "015-DI~2.BAS"},
        {"015-distributions.bas", "015-DI~3.BAS"},
        {"015-di~1.bas", "015-DI~1.BAS"},  // a short name of its own keeps it
        {"LOAN.BAS", "LOAN.BAS"},
        {"Loan.bas", "LOAN~1.BAS"},        // the same name but for case
        {"a+b=c.bas", "A_B_C~1.BAS"},
        {"caf\xc3\xa9.bas", "CAF_~1.BAS"},   // one "_" for one character
        {"data.json", "DATA~1.JSO"},
        {"my.program.bas", "MYPROG~1.BAS"},
        {"p1", "P1"},
        {"prog.", "PROG~1"},
        {"report_2024_final", "REPORT~1"},
        {"report_2024_first", "REPORT~2"},
        {"x.b", "X.B"},
    };
    std::vector<std::string> hosts, expected;
    for (auto& [host, dos] : table)
        hosts.push_back(host), expected.push_back(dos);
    // The numbers depend on the order of the input, so a row added out of place has to stop the
    // test here rather than show up as wrong aliases.
    ASSERT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    std::vector<std::string> got = DosNames(hosts);
    for (size_t i = 0; i < hosts.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << hosts[i];

    // Numbers beyond 9 take a character more from the name.
    std::vector<std::string> many;
    // Makes twelve names that all shorten to LONGER. Index 8 is the ninth and gets "~9"; index 9
    // is the tenth, and "~10" leaves room for just five letters within the eight.
    for (int i = 10; i < 22; ++i)
        many.push_back("longername" + std::to_string(i) + ".bas");
    EXPECT_EQ(DosNames(many)[8], "LONGER~9.BAS");
    EXPECT_EQ(DosNames(many)[9], "LONGE~10.BAS");
}

TEST_F(HostDrivesTest, AliasesOpenTheirFilesAndAreListed) {
    tmp.write("a/015-distributions.bas", "long");
    tmp.write("a/Long Folder Name/inner.bas", "inner");
    tmp.write("a/tables.bas", "short");
    EXPECT_EQ(read("015-DI~1.BAS"), "long");
    EXPECT_EQ(read("a:015-di~1.bas"), "long");
    EXPECT_EQ(read("LONGFO~1\\INNER.BAS"), "inner");
    EXPECT_EQ(read("015-distributions.bas"), "long");  // the host name works too
    // Just one file shortens to 015-DI, so number 2 belongs to nothing and is an ordinary "not
    // found".
    EXPECT_EQ(ErrorOf([&] { read("015-DI~2.BAS"); }), 53);

    std::vector<std::string> listed;
    // Folders are listed with the files, and a name that already fits DOS is only put in upper
    // case, without a number.
    for (const DosEntry& e : DosEntriesOf(tmp / "a"))
        listed.push_back(e.dosName + "|" + e.hostName);
    EXPECT_EQ(listed, (std::vector<std::string>{"015-DI~1.BAS|015-distributions.bas",
                                                "LONGFO~1|Long Folder Name", "TABLES.BAS|tables.bas"}));
}

TEST_F(HostDrivesTest, ReadErrors) {
    tmp.write("a/PROG.BAS", "x");
    tmp.write("outside", "secret");
    tmp.mkdir("a/folder");
    // 53 is "not found", which also covers a folder opened as a file, a file used as a folder, and
    // drive B without a folder. 71 is drive D, whose folder is missing, and 68 a letter beyond D.
    // 64 is a malformed name, including any with ".." even where the path would end inside the
    // drive. The length of 9 keeps the zero byte in PROG\0.BAS, which would otherwise end the
    // string at PROG.
    struct Case { std::string name; int code; } cases[] = {
        {"MISSING.BAS", 53},       {"NOSUCH\\PROG.BAS", 53}, {"FOLDER", 53},
        {"PROG.BAS\\X", 53},       {"B:PROG.BAS", 53},       {"D:PROG.BAS", 71},
        {"..\\outside", 64},       {"FOLDER/../PROG.BAS", 64}, {"\\PROG.BAS", 64},
        {"/etc/passwd", 64},       {"", 64},                 {"A:", 64},
        {"...", 64},               {"*.BAS", 64},            {std::string("PROG\0.BAS", 9), 64},
        {"1:PROG.BAS", 64},        {"E:PROG.BAS", 68},       {"FOLDER\\\\PROG.BAS", 64},
        {".BAS", 64},              {" .BAS", 64},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { drives.openRead(c.name); }), c.code) << c.name;
        // A search's open: no file where there is none, the same errors otherwise.
        bool none = false;
        int code = ErrorOf([&] { none = drives.openIfPresent(c.name) == nullptr; });
        // For 53 the call has to return null without throwing: had it thrown, none would still be
        // false. For the other codes it has to throw the same number as openRead.
        EXPECT_EQ(c.code == 53 ? none : code == c.code, true) << c.name;
    }
    EXPECT_EQ(ReadAll(*drives.openIfPresent("PROG.BAS")), "x");
}

TEST_F(HostDrivesTest, ReadsBigFilesAcrossTheBuffer) {
    std::string big;
    // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, including 0
    // and 0xff, which are easily confused with an end mark.
    for (int i = 0; i < 200000; ++i)
        big.push_back(static_cast<char>(i * 7 % 256));
    tmp.write("a/BIG", big);
    auto in = drives.openRead("BIG");
    std::string got;
    while (in->peek() >= 0) {
        // The second peek() in a row: looking must not move the position, or p and c would differ.
        int p = in->peek();
        int c = in->get();
        ASSERT_EQ(p, c);
        got.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(in->get(), -1);
    EXPECT_EQ(got, big);
    // And by looking ahead and taking, a byte at a time now and then.
    in = drives.openRead("BIG");
    got.clear();
    for (size_t n = 0;; ++n) {
        // Mixes the two ways of looking with the two ways of taking: n modulo 3 picks the look and
        // n modulo 2 the take, so all four pairs occur. An empty view has to mean the end of the
        // file; one in the middle would stop the loop early, and the comparison below would fail.
        std::string_view ahead = n % 3 ? in->aheadAtHand() : in->ahead();
        if (ahead.empty())
            break;
        if (n % 5 == 0) {
            got.push_back(static_cast<char>(in->get()));
            continue;
        }
        // Sizes run from 1 byte up to 999 * 37 + 1 = 36964, cut to what is there, so that takes
        // end at many different places in the buffer.
        size_t taken = std::min(ahead.size(), n % 1000 * 37 + 1);
        // The view does not own its bytes, so they are copied out before the take lets the stream
        // move on.
        got.append(ahead.substr(0, taken));
        if (n % 2)
            in->takeAtHand(taken);
        else
            in->take(taken);
    }
    EXPECT_EQ(in->peek(), -1);
    EXPECT_EQ(got, big);
}

TEST_F(HostDrivesTest, CommitReplacesTheFileInOneStep) {
    tmp.write("a/qrvopt", "old");
    {
        auto out = drives.create("A:QRVOPT");
        out->write("new ");
        out->write("options");
        EXPECT_EQ(ReadWhole(tmp / "a/qrvopt"), "old");  // nothing visible before commit
        out->commit();
    }
    EXPECT_EQ(ReadWhole(tmp / "a/qrvopt"), "new options");
    {
        auto out = drives.create("NEW.Txt");
        // Control bytes, 0xff and the line end have to arrive unchanged: saving does no text
        // conversion.
        out->write("\x01\xff\r\n");
        out->commit();
    }
    EXPECT_EQ(ReadWhole(tmp / "a/NEW.Txt"), "\x01\xff\r\n");
    // The existing file keeps its lower-case name although it was saved as QRVOPT, and a new one
    // keeps the case it was given. A second QRVOPT or a leftover temporary file would show here.
    EXPECT_EQ(entries("a"), (std::set<std::string>{"qrvopt", "NEW.Txt"}));
}

// The file written in its place is a new file: it must not pass to the user
// who saved it (root saving a user's options).
TEST_F(HostDrivesTest, AReplacedFileKeepsItsOwnerAndMode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    std::string file = tmp.write("a/QRVOPT", "old", 0640);
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    auto out = drives.create("QRVOPT");
    out->write("new");
    out->commit();
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask removes the file type bits from st_mode and leaves the permissions, with the set-id
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWhole(file), "new");
}

TEST_F(HostDrivesTest, AnUncommittedFileLeavesTheOldOneAndNoLitter) {
    tmp.write("a/QRVOPT", "old");
    {
        auto out = drives.create("QRVOPT");
        // The block ends without commit(), so destroying the file has to discard everything
        // written.
        out->write(std::string(100000, 'x'));
    }
    EXPECT_EQ(ReadWhole(tmp / "a/QRVOPT"), "old");
    EXPECT_EQ(entries("a"), std::set<std::string>{"QRVOPT"});
}

TEST_F(HostDrivesTest, WriteErrors) {
    tmp.mkdir("a/folder");
    // Writing does not share all the numbers of reading: drive B without a folder is 71 here but
    // 53 when read, and a folder in the file's place is 70, not 53. The error comes from create()
    // itself, before a byte is written.
    struct Case { const char* name; int code; } cases[] = {
        {"B:QRVOPT", 71}, {"D:QRVOPT", 71}, {"..\\QRVOPT", 64},
        {"NOSUCH\\QRVOPT", 53}, {"FOLDER", 70},
    };
    for (auto c : cases)
        EXPECT_EQ(ErrorOf([&] { drives.create(c.name); }), c.code) << c.name;
}

TEST_F(HostDrivesTest, WriteProtectedFilesAndFolders) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    // The folder is still writable, so the host would let a new file be renamed over this one. The
    // refusal has to come from the file's own mode.
    tmp.write("a/LOCKED", "keep", 0444);
    EXPECT_EQ(ErrorOf([&] { drives.create("LOCKED"); }), 70);
    // Here it is the folder that refuses: no file can be made in it.
    chmod((tmp / "c").c_str(), 0555);
    EXPECT_EQ(ErrorOf([&] { drives.create("C:QRVOPT"); }), 70);
}

TEST_F(HostDrivesTest, ALinksTargetIsSavedTheLinkStaysAndAFifoIsWrittenTo) {
    tmp.write("a/keep/opts", "old");
    std::filesystem::create_symlink("keep/opts", tmp / "a/QRVOPT");
    {
        auto out = drives.create("QRVOPT");
        out->write("new");
        out->commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "a/QRVOPT"));
    EXPECT_EQ(ReadWhole(tmp / "a/keep/opts"), "new");
    // The new contents are put next to the link's target, so this is the folder where a leftover
    // would be.
    EXPECT_EQ(entries("a/keep"), std::set<std::string>{"opts"});

    ASSERT_EQ(mkfifo((tmp / "a/FIFO").c_str(), 0644), 0);
    // A reader has to be there first, since opening a FIFO for writing normally waits for one.
    // O_NONBLOCK lets this open return without a writer.
    int reader = open((tmp / "a/FIFO").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        auto out = drives.create("FIFO");
        out->write("through");
        out->commit();
    }
    char got[16] = {};
    // 7 is the length of "through". Had the FIFO been replaced by a file, nothing would arrive
    // here.
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    close(reader);
    EXPECT_EQ(std::string(got), "through");
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "a/FIFO"));
}

TEST_F(HostDrivesTest, ANameAtTheLengthLimitIsSaved) {
    // 255 bytes is the usual limit for one name on Linux, so a temporary name made by adding to
    // this one would be too long.
    std::string name(255, 'Q');
    tmp.write("a/" + name, "old");
    auto out = drives.create(name);
    out->write("new");
    out->commit();
    EXPECT_EQ(ReadWhole(tmp / ("a/" + name)), "new");
    EXPECT_EQ(entries("a").size(), 1u);
}

// A drive folder with links that stay inside it and links that lead out.
struct LinkedDrive : HostDrivesTest {
    LinkedDrive() {
        tmp.write("out/SECRET.BAS", "secret");
        tmp.write("a/sub/prog.bas", "inner");
        tmp.write("a/other.bas", "other");
        namespace fs = std::filesystem;
        // A relative target counts from the folder holding the link, so this leads from a to its
        // sibling out.
        fs::create_symlink("../out/SECRET.BAS", tmp / "a/LINK.BAS");
        fs::create_symlink(tmp / "out/SECRET.BAS", tmp / "a/ABS.BAS");
        fs::create_symlink(tmp / "a/other.bas", tmp / "a/ABSIN.BAS");
        fs::create_symlink("../out", tmp / "a/OUT");
        // The target does not exist: this is the link through which a create could make a new file
        // outside.
        fs::create_symlink("../out/NEW.BAS", tmp / "a/NEWOUT.BAS");
        fs::create_symlink("sub/prog.bas", tmp / "a/IN.BAS");
        fs::create_symlink("sub", tmp / "a/SUBLINK");
        fs::create_symlink("../other.bas", tmp / "a/sub/UP.BAS");
        fs::create_symlink("LOOP", tmp / "a/LOOP");
    }
};

// Both ways of opening have to give the same result for each path. A relative link or ".." may be
// followed while it stays inside, but an absolute link is EXDEV even when it points back in, as
// ABSIN.BAS does. NEWOUT.BAS is EXDEV rather than ENOENT: leaving the folder counts before whether
// the target exists.
TEST_F(LinkedDrive, LinksAreFollowedOnlyWhileTheyStayBeneathTheFolder) {
    struct Case { const char* path; const char* bytes; int err; } cases[] = {
        {"IN.BAS", "inner", 0},          {"SUBLINK/prog.bas", "inner", 0},
        {"sub/UP.BAS", "other", 0},      {"sub/../other.bas", "other", 0},
        {"LINK.BAS", "", EXDEV},         {"ABS.BAS", "", EXDEV},
        {"ABSIN.BAS", "", EXDEV},        {"OUT/SECRET.BAS", "", EXDEV},
        {"../out/SECRET.BAS", "", EXDEV}, {"LOOP", "", ELOOP},
        {"missing", "", ENOENT},         {"NEWOUT.BAS", "", EXDEV},
    };
    int dir = open((tmp / "a").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (auto open : {OpenBeneath, OpenBeneathByWalk}) {
        for (const Case& c : cases) {
            // Cleared so that a failure which sets no errno shows as 0 and not as the error of an
            // earlier case.
            errno = 0;
            int fd = open(dir, c.path, O_RDONLY | O_CLOEXEC, 0);
            EXPECT_EQ(fd < 0 ? errno : 0, c.err) << c.path;
            if (fd < 0)
                continue;
            char got[16] = {};
            EXPECT_GT(::read(fd, got, sizeof got), 0);
            EXPECT_EQ(std::string(got), c.bytes) << c.path;
            close(fd);
        }
    }
    close(dir);
}

TEST_F(LinkedDrive, ADosNameCannotReadOrWriteOutsideTheDrive) {
    EXPECT_EQ(read("IN.BAS"), "inner");
    EXPECT_EQ(read("SUBLINK\\PROG.BAS"), "inner");
    // A link leading out is reported as a bad name, 64, for reading and writing alike.
    for (const char* name : {"LINK.BAS", "ABS.BAS", "OUT\\SECRET.BAS", "NEWOUT.BAS"}) {
        EXPECT_EQ(ErrorOf([&] { drives.openRead(name); }), 64) << name;
        EXPECT_EQ(ErrorOf([&] { drives.create(name); }), 64) << name;
    }
    EXPECT_EQ(ErrorOf([&] { drives.create("OUT\\NEW.BAS"); }), 64);
    // Shows that the refused creates made nothing outside, not even a temporary file.
    EXPECT_EQ(entries("out"), std::set<std::string>{"SECRET.BAS"});
    EXPECT_EQ(ReadWhole(tmp / "out/SECRET.BAS"), "secret");

    auto out = drives.create("IN.BAS");
    out->write("saved");
    out->commit();
    EXPECT_EQ(ReadWhole(tmp / "a/sub/prog.bas"), "saved");
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "a/IN.BAS"));
}

// Runs `f` in a child that permissions bind (root's child drops to
// nobody); returns what it returned.
template <class F>
int AsUnprivileged(F&& f) {
    pid_t pid = fork();
    if (pid == 0) {
        // The group has to go first: after setuid the process may no longer change it. 255 reports
        // that the drop failed, so f must not return that as a result.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(255);
        // _exit skips destructors and exit handlers, which belong to the parent's copy of the
        // test. The result has to fit an exit status, 0 to 255.
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostDrivesTest, AFileThatMayNotBeReadIsAccessDeniedNotWriteProtected) {
    // The child has to be able to pass through the test's folder, or each case would fail there
    // and not on the file's mode.
    chmod(tmp.path().c_str(), 0755);
    std::string secret = tmp.write("a/SECRET.BAS", "10 END\r\n", 0600);
    tmp.write("a/NOBODY.BAS", "10 END\r\n", 0000);
    EXPECT_EQ(AsUnprivileged([&] { return ErrorOf([&] { drives.openRead("NOBODY.BAS"); }); }),
              75);
    EXPECT_EQ(AsUnprivileged([&] { return ErrorOf([&] { OpenHostFile(tmp / "a/NOBODY.BAS"); }); }),
              75);
    // Without root the child is still the owner and could read a file of mode 600, so these cases
    // need a real change of user.
    if (geteuid() == 0) {  // a file of another owner, mode 600
        EXPECT_EQ(AsUnprivileged([&] { return ErrorOf([&] { OpenHostFile(secret); }); }), 75);
        // In a folder of another owner that others may not search: there,
        // but not to be read (it was "not found").
        std::string locked = tmp.write("a/locked/P.BAS", "10 END\r\n");
        chmod((tmp / "a/locked").c_str(), 0700);
        EXPECT_EQ(AsUnprivileged([&] { return ErrorOf([&] { OpenHostFile(locked); }); }), 75);
        EXPECT_EQ(AsUnprivileged([&] { return ErrorOf([&] { drives.openRead("LOCKED\\P.BAS"); }); }),
                  75);
    }
    EXPECT_EQ(ErrorOf([&] { OpenHostFile(tmp / "a/NONE.BAS"); }), 53);
    EXPECT_NE(std::string(DosError(75, "A:NOBODY.BAS").what()).find("could not be read"),
              std::string::npos);
}

}  // namespace
