/*
 * Checks what happens before the program proper starts: turning command-line flags into a
 * HostConfig, finding the user's data folder and filling it with the delivered files. Parse hands
 * ParseHostFlags a built argument list and keeps both results, the config and the arguments left
 * over, so a test can tell which side each argument went to. Refused flags arrive as
 * std::invalid_argument, whose text is checked too. The later tests change the environment through
 * EnvSetting and work in temporary folders, one of them only as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "host_temp_dir.hh"
#include "platform/host_machine.hh"

namespace {

struct Parsed {
    HostConfig config;
    std::vector<std::string> rest;
};

Parsed Parse(std::vector<std::string> args) {
    // The first argument is the program's own name, as in main, so the flags start at index 1.
    args.insert(args.begin(), "qrvlist");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which therefore must not change until the
    // parsing is done.
    for (auto& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.config = ParseHostFlags(static_cast<int>(argv.size()), argv.data(), p.rest);
    return p;
}

using Strings = std::vector<std::string>;

TEST(ParseHostFlags, Defaults) {
    Parsed p = Parse({});
    // Without flags, A is the current folder and C the delivered files; the empty strings leave B
    // and D without a folder.
    EXPECT_EQ(p.config.driveFolders[0], std::filesystem::current_path().string());
    EXPECT_EQ(p.config.driveFolders[1], "");
    EXPECT_EQ(p.config.driveFolders[2], DeliveredFilesDir());
    EXPECT_EQ(p.config.driveFolders[3], "");
    EXPECT_EQ(p.config.printerTarget, "LPT1.PRN");
    EXPECT_EQ(p.config.paper, "letter");
    EXPECT_EQ(p.config.pauseScale, 1);
    EXPECT_FALSE(p.config.crossReference);
    EXPECT_TRUE(p.config.passOn.empty());
    EXPECT_TRUE(p.rest.empty());
}

TEST(ParseHostFlags, BothFormsAndThePassOnList) {
    TempDir tmp;
    std::string floppy = tmp.mkdir("floppy"), work = tmp.mkdir("work");
    // Mixes "--flag value" with "--flag=value". A drive letter may be lower case, and "C=" with
    // nothing behind it takes away the default folder of C. --drivex and --xref=no only resemble
    // flags, so they go to rest.
    Strings args = {"--drive", "b=" + floppy, "--list", "--drive=C=", "prog.bas",
                    "--printer=|lp -d office", "--paper", "A4", "--xref", "--pause-scale=0.25",
                    "--drive=A=" + work, "--drivex", "--xref=no"};
    Parsed p = Parse(args);
    EXPECT_EQ(p.config.driveFolders[0], work);
    EXPECT_EQ(p.config.driveFolders[1], floppy);
    EXPECT_EQ(p.config.driveFolders[2], "");
    EXPECT_EQ(p.config.printerTarget, "|lp -d office");
    EXPECT_EQ(p.config.paper, "a4");
    // 0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(p.config.pauseScale, 0.25);
    EXPECT_TRUE(p.config.crossReference);
    EXPECT_EQ(p.rest, (Strings{"--list", "prog.bas", "--drivex", "--xref=no"}));
    // passOn keeps the recognised arguments as typed and in order, so "b=" and "A4" stay as they
    // are although the config holds drive 1 and "a4".
    EXPECT_EQ(p.config.passOn, (Strings{"--drive", "b=" + floppy, "--drive=C=",
                                        "--printer=|lp -d office", "--paper", "A4", "--xref",
                                        "--pause-scale=0.25", "--drive=A=" + work}));
}

TEST(ParseHostFlags, NothingBehindTwoDashesIsAFlag) {
    Parsed p = Parse({"--printer", "out.prn", "--list", "--", "--xref", "--printer", "--"});
    EXPECT_EQ(p.config.printerTarget, "out.prn");
    EXPECT_FALSE(p.config.crossReference);
    // The first "--" stays in rest with all that follows, so whoever reads rest next can still see
    // where the flags ended.
    EXPECT_EQ(p.rest, (Strings{"--list", "--", "--xref", "--printer", "--"}));
    EXPECT_EQ(p.config.passOn, (Strings{"--printer", "out.prn"}));
}

TEST(ParseHostFlags, ADriveMustBeAFolderThatIsThere) {
    TempDir tmp;
    std::string file = tmp.write("file", "x");
    struct Case { Strings args; const char* why; } bad[] = {
        {{"--drive", "B=" + tmp / "missing"}, "no such folder"},
        {{"--drive=d=" + file}, "not a folder"},
        // The last one for a drive counts.
        {{"--drive", "B=" + tmp.path(), "--drive", "B=" + tmp / "missing"}, "no such folder"},
    };
    for (const Case& c : bad) {
        try {
            Parse(c.args);
            ADD_FAILURE() << c.args.back() << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("--drive"), std::string::npos) << e.what();
        }
    }
    // Folders are checked once all flags are read: the missing one does no harm, because the later
    // "B=" clears the drive.
    EXPECT_EQ(Parse({"--drive", "B=" + tmp / "missing", "--drive", "B="}).config.driveFolders[1], "");
}

TEST(ParseHostFlags, MalformedFlagsAreRefusedInWords) {
    // Covers a missing value, an unknown drive or paper, a pipe without a command, and pause
    // scales that are negative, empty, not a number, followed by other text, or too large for a
    // double (1e999).
    Strings bad[] = {
        {"--drive"},        {"--drive", "E=/x"}, {"--drive=B"},     {"--drive", "=x"},
        {"--printer="},     {"--printer", "|"},  {"--paper=legal"}, {"--pause-scale", "-1"},
        {"--pause-scale=x"}, {"--pause-scale="}, {"--pause-scale", "1e999"}, {"--pause-scale=2s"},
    };
    for (auto& args : bad) {
        try {
            Parse(args);
            ADD_FAILURE() << args[0] << " accepted";
        } catch (const std::invalid_argument& e) {
            // Cuts "--paper=legal" down to "--paper". Without a "=", find gives npos and substr
            // keeps the whole argument.
            EXPECT_NE(std::string(e.what()).find(args[0].substr(0, args[0].find('='))),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(HostFlagsHelp, NamesEveryFlag) {
    std::string help = HostFlagsHelp();
    for (const char* flag : {"--drive", "--printer", "--paper", "--pause-scale", "--xref"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace

namespace {

// Sets an environment variable for one test, and puts it back.
struct EnvSetting {
    std::string name;
    // Empty means the variable was not set, which is not the same as set to an empty string; the
    // destructor has to restore either state.
    std::optional<std::string> old;
    EnvSetting(const char* n, const char* value) : name(n) {
        // The value is copied before setenv runs, since the pointer from getenv may not stay valid
        // after a change.
        if (const char* v = std::getenv(n))
            old = v;
        value ? setenv(n, value, 1) : unsetenv(n);
    }
    ~EnvSetting() { old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str()); }
};

TEST(UserDataHome, XdgDataHomeWhenAbsoluteElseUnderHome) {
    EnvSetting home("HOME", "/home/jane");
    {
        // The inner blocks end each setting before the next one starts, while HOME stays set for
        // the whole test.
        EnvSetting xdg("XDG_DATA_HOME", "/data/jane");
        EXPECT_EQ(UserDataHome(), "/data/jane");
    }
    {
        EnvSetting xdg("XDG_DATA_HOME", "relative/data");  // not to be used
        EXPECT_EQ(UserDataHome(), "/home/jane/.local/share");
    }
    // A null value removes the variable, so this covers "not set" even if the caller's environment
    // has one.
    EnvSetting xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(UserDataHome(), "/home/jane/.local/share");
}

TEST(PrepareUserDrive, CopiesOnlyWhatTheUserLacks) {
    TempDir tmp;
    tmp.write("share/QRVOPT", "delivered");
    tmp.write("share/LOAN.BAS", "loan");
    tmp.mkdir("share/folder");
    tmp.write("mine/QRVOPT", "saved by the user");
    ASSERT_TRUE(PrepareUserDrive(tmp / "share", tmp / "mine"));
    EXPECT_EQ(ReadWhole(tmp / "mine/QRVOPT"), "saved by the user");
    EXPECT_EQ(ReadWhole(tmp / "mine/LOAN.BAS"), "loan");
    // Only files are copied; a folder among the delivered ones is passed over.
    EXPECT_FALSE(std::filesystem::exists(tmp / "mine/folder"));
    // Nothing is left behind from the copying.
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp / "mine"))
        ++entries;
    EXPECT_EQ(entries, 2u);
    // A file where the folder should be: no drive can be made there.
    tmp.write("blocked", "x");
    // No folder can be made beneath a plain file, and this has to come back as false, not as an
    // exception.
    EXPECT_FALSE(PrepareUserDrive(tmp / "share", tmp / "blocked/qrvlist"));
}

// Root started with a user's HOME (sudo keeping it): what is made there is
// the user's, who could otherwise never save options on their own C:.
TEST(PrepareUserDrive, WhatItMakesInAHomeIsTheHomesOwners) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make files for another owner";
    TempDir tmp;
    tmp.write("share/QRVOPT", "delivered");
    tmp.mkdir("home");
    // Only the home itself is given away; everything below it is still to be made.
    ASSERT_EQ(chown((tmp / "home").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(PrepareUserDrive(tmp / "share", tmp / "home/.local/share/qrvlist"));
    // Each level is looked at by itself, because a folder made along the way could stay with root
    // even if the last one does not.
    for (const char* made : {"home/.local", "home/.local/share", "home/.local/share/qrvlist",
                             "home/.local/share/qrvlist/QRVOPT"}) {
        struct stat st {};
        ASSERT_EQ(stat((tmp / made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, 65534u) << made;
        EXPECT_EQ(st.st_gid, 65534u) << made;
    }
}

}  // namespace
