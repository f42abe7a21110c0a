// The emulated machine as its flags and an installed copy set it up: drive
// folders that must be there, each user's own drive C:, and the DOS names
// `qrvlist --dir` shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.hh"
#include "tmux_session.hh"
#include "tmux_steps.hh"

namespace {

namespace fs = std::filesystem;

// The build passes QRV_BIN_DIR in. The tests run qrvlist and QRVMAIL from this folder and copy
// qrvterm.so and data/ out of it, so all of these must be there beforehand.
const std::string BinDir = QRV_BIN_DIR;

// Replaces a file that is already there. Binary mode keeps "\r\n" as written, and the temporary
// stream closes at the end of its statement, so a program started next reads the whole file.
void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// An installed copy of the lister: PREFIX/bin/qrvlist with its terminal
// module in PREFIX/lib/qrvlist, the delivered files in PREFIX/share/qrvlist,
// and a home folder of its own.
struct Installed {
    // Must stay the first member: bin, share and home are initialised from dir.path, in order of
    // declaration.
    TempFolder dir{"qrv-installed"};
    fs::path bin = dir.path / "usr/bin", share = dir.path / "usr/share/qrvlist",
             home = dir.path / "home";
    Installed() {
        fs::create_directories(bin);
        fs::create_directories(home);
        // Only the parent is made here. The recursive copy below creates share itself, but not the
        // folders above it.
        fs::create_directories(share.parent_path());
        fs::copy_file(BinDir + "/qrvlist", bin / "qrvlist");
        fs::create_directories(dir.path / "usr/lib/qrvlist");
        fs::copy_file(BinDir + "/qrvterm.so", dir.path / "usr/lib/qrvlist/qrvterm.so");
        fs::copy(BinDir + "/data", share, fs::copy_options::recursive);
    }
    // The lister with HOME (and XDG_DATA_HOME, when given) set.
    std::string command(const std::string& args, const std::string& dataHome = "") const {
        // The tester's own XDG_DATA_HOME is removed, or it would decide where drive C: goes. When
        // dataHome is given, the assignment added below sets it again for this run.
        std::string env = "env -u XDG_DATA_HOME HOME=" + ShellWord(home);
        if (!dataHome.empty())
            env += " XDG_DATA_HOME=" + ShellWord(dataHome);
        // args goes in unquoted so that it can hold several options; a caller quotes any path in
        // it with ShellWord.
        return env + " " + ShellWord(bin / "qrvlist") + " " + args;
    }
};

}  // namespace

TEST(Machine, ADriveFolderThatIsNotThereIsRefusedAtStart) {
    TempFolder dir("qrv-machine");
    const std::string missing = (dir.path / "missing").string();
    for (std::string program : {"/qrvlist", "/qrvlist --list PROG.BAS", "/QRVMAIL"}) {
        // Splits the program from its arguments so that only the path is quoted. "/qrvlist --list
        // PROG.BAS" splits at 8; "/QRVMAIL" has no space, so min() turns npos into the length and
        // the second part is empty.
        size_t args = std::min(program.find(' '), program.size());
        Outcome r = Shell(ShellWord(BinDir + program.substr(0, args)) + program.substr(args) +
                          " --drive B=" + ShellWord(missing));
        EXPECT_EQ(r.status, 2) << program;
        EXPECT_NE(r.output.find("--drive B=" + missing + ": no such folder"), std::string::npos)
            << program << ": " << r.output;
    }
}

TEST(Machine, AnInstalledCopyGivesEachUserADriveCOfTheirOwn) {
    Installed inst;
    const fs::path mine = inst.home / ".local/share/qrvlist";
    Outcome first = Shell(inst.command("--dir C:"));
    EXPECT_EQ(first.status, 0) << first.output;
    // A line is the DOS name padded to 14 columns, then the real name: here 6 letters and 8
    // spaces.
    EXPECT_NE(first.output.find("QRVOPT        QRVOPT\n"), std::string::npos) << first.output;
    EXPECT_EQ(ReadFile(mine / "QRVOPT"), ReadFile(inst.share / "QRVOPT"));
    EXPECT_TRUE(fs::exists(mine / "TABLES.BAS"));

    // The user's own changes stay; a sample delivered later is added.
    Write(mine / "QRVOPT", "mine");
    // A deleted sample counts as missing, so the next run brings it back; only files still present
    // are left alone.
    fs::remove(mine / "LOAN.BAS");
    Write(inst.share / "NEWER.BAS", "10 END\r\n");
    Outcome again = Shell(inst.command("--dir C:"));
    EXPECT_NE(again.output.find("NEWER.BAS"), std::string::npos) << again.output;
    EXPECT_EQ(ReadFile(mine / "QRVOPT"), "mine");
    EXPECT_EQ(ReadFile(mine / "NEWER.BAS"), "10 END\r\n");
    EXPECT_TRUE(fs::exists(mine / "LOAN.BAS"));

    // XDG_DATA_HOME moves it; --drive C= puts another folder in its place.
    const fs::path xdg = inst.dir.path / "xdg";
    // The folder is now xdg/qrvlist, with no .local/share in between.
    EXPECT_EQ(Shell(inst.command("--dir C:", xdg.string())).status, 0);
    EXPECT_TRUE(fs::exists(xdg / "qrvlist/QRVOPT"));
    // The earlier runs made this folder. It has to go first, so that the last check shows that a
    // run with --drive C= does not create it.
    fs::remove_all(inst.home / ".local");
    Outcome other = Shell(inst.command("--drive C=" + ShellWord(inst.dir.path) + " --dir C:"));
    EXPECT_NE(other.output.find("USR           usr\n"), std::string::npos) << other.output;
    EXPECT_FALSE(fs::exists(inst.home / ".local"));
}

// Without /proc (a chroot or container that lacks it) the program's own
// folder is unknown: the current folder must not stand in for it, or its
// data/ would be drive C: and a QRVMAIL there the program chained to.
TEST(Machine, WithoutItsOwnFolderTheCurrentOneIsNotTakenForIt) {
    Installed inst;
    Write(inst.dir.path / "work/data/SECRET.BAS", "10 END\r\n");
    // The unmount happens in a mount namespace of its own, so the rest of the system keeps /proc.
    // The && matters: the lister starts only once /proc is gone. The inner command is quoted as
    // one word for sh -c, on top of its own quoting.
    const std::string hidden = "cd " + ShellWord(inst.dir.path / "work") +
                               " && unshare -m sh -c " +
                               ShellWord("umount -l /proc && " + inst.command("--dir C:"));
    // Being root may not be enough in a container, so the unmount is tried once by itself before
    // the real run.
    if (geteuid() != 0 || Shell("unshare -m sh -c 'umount -l /proc' 2>/dev/null").status != 0)
        GTEST_SKIP() << "/proc cannot be hidden from the program here";
    Outcome r = Shell(hidden);
    EXPECT_EQ(r.output.find("SECRET"), std::string::npos) << r.output;
}

TEST(Machine, OptionsAreSavedOnTheUsersDriveC) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    Installed inst;
    // Read before the session, to compare with the shared copy after the save.
    const std::string delivered = ReadFile(inst.share / "QRVOPT");
    TmuxSession s(inst.command("--pause-scale 0 --printer " +
                               ShellWord(inst.dir.path / "out.PRN")),
                  80, 25, inst.dir.path.string());
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    s.sendKeys({"y", "Enter"});
    ASSERT_TRUE(s.waitFor("Enter Number of Lister Option to Change")) << s.screen();
    s.sendKeys({"4", "Enter"});  // condensed print OFF -> ON
    // Wait for the changed row before the next key: an Enter without a number leaves the options
    // and leads to the save question.
    ASSERT_TRUE(s.waitUntil([&](const std::string&) {
        return s.row(12).find(" ON") != std::string::npos;
    })) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Save these options?")) << s.screen();
    s.sendKeys({"y", "Enter"});
    ASSERT_TRUE(s.waitFor("Enter Address of Drive containing Programs")) << s.screen();
    // End has to be pressed twice; the second press is sent only once the program has asked for
    // it.
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("Press END key again")) << s.screen();
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_EQ(s.exitStatus(), 0);

    std::string saved = ReadFile(inst.home / ".local/share/qrvlist/QRVOPT");
    // The options are one comma-separated line, such as ".BAS,1,65529,OFF,80,...", so the switched
    // option shows up as ",ON,".
    EXPECT_NE(saved.find(",ON,"), std::string::npos) << saved;
    EXPECT_EQ(ReadFile(inst.share / "QRVOPT"), delivered);
}

TEST(Machine, DirListsTheDosNameOfEveryEntry) {
    TempFolder dir("qrv-machine");
    Write(dir.path / "015-distributions.bas", "10 END\r\n");
    Write(dir.path / "015-distributions-2.bas", "10 END\r\n");
    Write(dir.path / "prog.bas", "10 END\r\n");
    fs::create_directories(dir.path / "Old Programs");
    Outcome r = Shell(ShellWord(BinDir + "/qrvlist") + " --drive B=" + ShellWord(dir.path) + " --dir b:");
    EXPECT_EQ(r.status, 0);
    // Compared whole, so order counts. '-' sorts before '.', which gives "015-distributions-2.bas"
    // the ~1 although it was written second. "Old Programs" loses its space and is cut to six
    // letters before ~1; "prog.bas" already fits and is only put in capitals.
    EXPECT_EQ(r.output,
              "015-DI~1.BAS  015-distributions-2.bas\n"
              "015-DI~2.BAS  015-distributions.bas\n"
              "OLDPRO~1      Old Programs\n"
              "PROG.BAS      prog.bas\n");
    for (std::string bad : {"--dir", "--dir E:", "--dir CC", "--dir B: C:"}) {
        Outcome refused = Shell(ShellWord(BinDir + "/qrvlist") + " " + bad);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.output.find("--dir"), std::string::npos) << refused.output;
    }
    // An empty folder after D= leaves the drive unmapped, which has a message of its own.
    Outcome empty = Shell(ShellWord(BinDir + "/qrvlist") + " --drive D= --dir D:");
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.output.find("no folder is mapped to drive D:"), std::string::npos);
}

TEST(Machine, DirOfAFolderThatCannotBeReadIsAnError) {
    // An installed copy without its delivered files, and a HOME in which no
    // drive C: of its own can be made: C: is a folder that is not there.
    Installed inst;
    fs::remove_all(inst.share);
    // An empty file where a folder is needed stops .local/share/qrvlist from being made, even for
    // root, whom permission bits would not stop.
    Write(inst.home / ".local", "");
    Outcome r = Shell(inst.command("--dir C:"));
    EXPECT_EQ(r.status, 2) << r.output;
    // rfind with position 0 matches only at the start, so the message must be the first output.
    EXPECT_EQ(r.output.rfind("qrvlist: --dir C: ", 0), 0u) << r.output;
    // The path named is the delivered folder: it serves as C: when the user's own cannot be made.
    EXPECT_NE(r.output.find("share/qrvlist: No such file or directory\n"), std::string::npos)
        << r.output;
}

TEST(Machine, ALongNameIsListedByItsAlias) {
    TempFolder dir("qrv-machine");
    Write(dir.path / "015-distributions.bas", "10 PRINT \"LONG NAME\"\r\n20 END\r\n");
    Write(dir.path / "QRVOPT", ".BAS,1,65529,OFF,80,132,3,2,027015\r\n");
    const fs::path printed = dir.path / "out.PRN";
    // The batch run is given the long file name itself; the alias is tried in the dialogue below.
    Outcome r = Shell(ShellWord(BinDir + "/qrvlist") + " --drive A=" + ShellWord(dir.path) +
                      " --printer " + ShellWord(printed) + " --list --options " +
                      ShellWord(dir.path / "QRVOPT") + " " +
                      ShellWord(dir.path / "015-distributions.bas"));
    ASSERT_EQ(r.status, 0) << r.output;
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    // The batch listing holds the same text, so it must be gone or the last check could pass on
    // it.
    fs::remove(printed);
    TmuxSession s("exec " + ShellWord(BinDir + "/qrvlist") + " --drive A=" + ShellWord(dir.path) +
                      " --printer " + ShellWord(printed) + " --pause-scale 0",
                  80, 25, dir.path.string());
    // A fatal failure inside a helper returns only from that helper; this macro ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ToTheNamePrompt(s, "a"));
    // Typed in small letters, the alias must still find the one file it stands for,
    // 015-distributions.bas.
    ASSERT_NO_FATAL_FAILURE(ListOneProgram(s, "015-di~1.bas"));
    ASSERT_TRUE(s.waitForExit(TmuxSession::Duration(15000))) << s.screen();
    std::string listing = ReadFile(printed);
    EXPECT_NE(listing.find("PRINT \"LONG NAME\""), std::string::npos) << listing;
}
