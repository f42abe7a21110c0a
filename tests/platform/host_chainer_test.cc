/*
 * Checks how a program name becomes a file on the host and how that program then takes the place
 * of the running one. The fixture lays out a small tree of folders; locate() is tested on it
 * directly, with failures reported as DosError codes, and chain() adds the hook and the start
 * itself.
 */
#include "platform/host_chainer.hh"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <stdexcept>

#include "platform/dos_error.hh"
#include "host_temp_dir.hh"

namespace {

// A program that writes its arguments to args.txt beside itself.
const char* Recorder = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";

// chainer() sets up drives A: to D:. Only B: has a folder that exists: "a" and "missing" are never
// created and D: is empty. bin is the program's own folder, searched for names without a drive.
struct HostChainerTest : ::testing::Test {
    TempDir tmp;
    void SetUp() override {
        tmp.write("bin/QRVMAIL", Recorder, 0755);
        tmp.write("bin/notes", "not a program", 0644);
        tmp.mkdir("bin/folder");
        tmp.write("floppy/qrvmail", Recorder, 0755);
        // Both links stand in the folder of B:, but this one leads out of it and must be refused,
        // while INSIDE stays within and is accepted.
        std::filesystem::create_symlink("../bin/QRVMAIL", tmp / "floppy/OUTSIDE");
        std::filesystem::create_symlink("qrvmail", tmp / "floppy/INSIDE");
    }
    HostChainer chainer(std::vector<std::string> passOn = {}) {
        return HostChainer({tmp / "a", tmp / "floppy", tmp / "missing", ""}, tmp / "bin",
                           std::move(passOn));
    }
};

TEST_F(HostChainerTest, FindsTheProgramOrSaysWhyNot) {
    HostChainer c = chainer();
    EXPECT_EQ(c.locate("QRVMAIL"), tmp / "bin/QRVMAIL");
    EXPECT_EQ(c.locate("qrvmail"), tmp / "bin/QRVMAIL");
    EXPECT_EQ(c.locate("B:QRVMAIL"), tmp / "floppy/qrvmail");
    EXPECT_EQ(c.locate("B:INSIDE"), tmp / "floppy/INSIDE");
    // 53 means not found, 71 a drive whose folder is absent, 75 a file that may not be executed,
    // and 64 a name with a path in it or one that leaves its drive.
    struct Case { const char* name; int code; } cases[] = {
        {"NOPROG", 53}, {"B:NOPROG", 53}, {"FOLDER", 53}, {"NOTES", 75},
        {"A:QRVMAIL", 71}, {"C:QRVMAIL", 71}, {"D:QRVMAIL", 53}, {"..\\bin\\QRVMAIL", 64},
        {"B:OUTSIDE", 64},
    };
    for (auto c : cases) {
        try {
            chainer().locate(c.name);
            ADD_FAILURE() << c.name << " found";
        } catch (const DosError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
        }
    }
}

TEST_F(HostChainerTest, ABareNameIsLookedForBesideUsThenWhereWeWereStartedFrom) {
    // Stored in small letters but asked for in capitals, so the second folder is also searched
    // regardless of case.
    tmp.write("lister/qrvlist", Recorder, 0755);
    tmp.write("lister/QRVMAIL", Recorder, 0755);
    HostChainer c({tmp / "a", tmp / "floppy", "", ""}, tmp / "floppy", {}, tmp / "lister");
    EXPECT_EQ(c.locate("QRVLIST"), tmp / "lister/qrvlist");
    EXPECT_EQ(c.locate("QRVMAIL"), tmp / "floppy/qrvmail");  // our own folder first
    EXPECT_THROW(c.locate("NOPROG"), DosError);
    EXPECT_THROW(chainer().locate("QRVLIST"), DosError);  // started from nowhere
    // A folder of the earlier program that is gone (or a stale variable)
    // leaves the program not found, as the lister's way to B: needs.
    HostChainer gone({tmp / "a", tmp / "floppy", "", ""}, tmp / "bin", {}, tmp / "gone");
    try {
        gone.locate("QRVLIST");
        ADD_FAILURE() << "found";
    } catch (const DosError& e) {
        EXPECT_EQ(e.code(), 53);
    }
}

TEST_F(HostChainerTest, AFailedLookupNeverRunsTheHook) {
    // The hook may change things that cannot be taken back, so the lookup has to succeed before it
    // runs.
    HostChainer c = chainer();
    bool ran = false;
    c.setBeforeChain([&] { ran = true; });
    EXPECT_THROW(c.chain("NOPROG"), DosError);
    EXPECT_FALSE(ran);
}

TEST_F(HostChainerTest, StartsTheProgramWithThePlatformFlagsAfterTheHook) {
    // A successful chain() replaces the whole process, so it runs in a child while the parent
    // waits and looks at the files left behind.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HostChainer c = chainer({"--drive", "B=/x y", "--pause-scale=0"});
        c.setBeforeChain([&] { tmp.write("hook-ran", ""); });
        tmp.write("floppy/qrvmail", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                    "echo \"$QRV_STARTED_FROM\" > \"$(dirname \"$0\")/from.txt\"\n",
                  0755);
        try {
            c.chain("b:QRVMAIL");
        } catch (...) {
        }
        // Reached when the program did not start; the status 3 then fails the test. _exit skips
        // the destructors, so the child does not clean up the folder the parent still needs.
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(tmp / "hook-ran"));
    // echo joins the arguments with blanks, so "B=/x y" appears here without a sign that it was
    // one argument.
    EXPECT_EQ(ReadWhole(tmp / "floppy/args.txt"), "--drive B=/x y --pause-scale=0\n");
    // The new program learns where we are, to come back.
    EXPECT_EQ(ReadWhole(tmp / "floppy/from.txt"), tmp / "bin" + "\n");
}

}  // namespace
