// The programs as installed: the build installed into a scratch DESTDIR,
// then run from there, where nothing of the build tree is beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = fs::temp_directory_path() / ("qrv-install-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
        fs::create_directories(root / "home");
        // An older install left its manual pages plain, made as installs
        // make them whatever the umask the tests run under.
        mode_t umaskOfTests = ::umask(022);
        fs::create_directories(root / "dest/usr/share/man/man1");
        for (const char* page : {"qrvlist", "QRVMAIL", "qrvprint"})
            std::ofstream(root / "dest/usr/share/man/man1" / (page + std::string(".1")))
                << ".TH OLD 1\n.SH NAME\nold \\- an older page\n";
        ::umask(umaskOfTests);
        // This rewrites CMake's manifest in the build folder, as make package
        // does; make install keeps a copy of its own for make uninstall. A
        // strict umask, as root may have one, must not make the folders private.
        status = Shell("umask 077 && DESTDIR='" + (root / "dest").string() + "' '" QRV_CMAKE_COMMAND
                       "' --install '" QRV_BUILD_DIR "' --prefix /usr >install.log 2>&1");
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    // cmake --install writes its manifest into the build folder.
    void SetUp() override {
        if (::access(QRV_BUILD_DIR, W_OK) != 0)
            GTEST_SKIP() << "the build folder may not be written here, and cmake --install "
                            "writes its manifest there";
    }

    // In the work folder, with a home of its own.
    static int Shell(const std::string& command) {
        std::string line = "cd '" + (root / "work").string() + "' && HOME='" +
                           (root / "home").string() + "' XDG_DATA_HOME='" +
                           (root / "home/.local/share").string() + "' " + command;
        int s = std::system(line.c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    static std::string Usr(const std::string& path) { return (root / "dest/usr" / path).string(); }

    static inline fs::path root;
    static inline int status = -1;
};

TEST_F(Installed, FilesAreInTheirPlaces) {
    ASSERT_EQ(status, 0) << Read(root / "work/install.log");
    for (std::string path : {"bin/qrvlist", "bin/QRVMAIL", "bin/qrvprint", QRV_LIBDIR "/qrvlist/qrvpdf.so",
                             QRV_LIBDIR "/qrvlist/qrvpages.so", QRV_LIBDIR "/qrvlist/qrvterm.so",
                             "share/qrvlist/QRVOPT", "share/qrvlist/LOAN.BAS",
                             "share/man/man1/qrvlist.1.gz", "share/man/man1/QRVMAIL.1.gz",
                             "share/man/man1/qrvprint.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(Usr(path))) << path;
    for (const char* page : {"qrvlist", "QRVMAIL", "qrvprint"})
        EXPECT_FALSE(fs::exists(Usr("share/man/man1/" + std::string(page) + ".1"))) << page;
    // Every user runs the programs: each folder made can be searched, each
    // file read, by all.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "dest")) {
        fs::perms p = e.status().permissions();
        EXPECT_EQ(p & fs::perms::others_read, fs::perms::others_read) << e.path();
        if (e.is_directory()) {
            EXPECT_EQ(p & fs::perms::others_exec, fs::perms::others_exec) << e.path();
        }
    }
    if (Shell("man --version >/dev/null 2>&1") == 0) {
        // Found by name beside the programs on the PATH, as man looks.
        for (std::string page : {"qrvlist", "QRVMAIL", "qrvprint"}) {
            const std::string man = "PATH='" + Usr("bin") + ":/usr/bin:/bin' MANWIDTH=80 man ";
            EXPECT_EQ(Shell(man + "-w " + page + " >where.txt && " + man + page +
                            " 2>/dev/null >man.txt"),
                      0)
                << page;
            EXPECT_EQ(Read(root / "work/where.txt"), Usr("share/man/man1/" + page + ".1.gz") + "\n");
            EXPECT_NE(Read(root / "work/man.txt").find("EXIT STATUS"), std::string::npos) << page;
        }
        // The page names the folder the modules were installed in.
        std::string modules;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "dest/usr"))
            if (e.path().filename() == "qrvpdf.so")
                modules = "/usr/" + fs::relative(e.path(), root / "dest/usr").string();
        ASSERT_FALSE(modules.empty());
        EXPECT_EQ(Shell("MANWIDTH=80 man -l '" + Usr("share/man/man1/qrvlist.1.gz") +
                        "' 2>/dev/null >man.txt"),
                  0);
        EXPECT_NE(Read(root / "work/man.txt").find(modules + ", qrvpages.so, qrvterm.so"),
                  std::string::npos)
            << modules;
    }
}

TEST_F(Installed, ProgramsRunFromTheInstalledPaths) {
    ASSERT_EQ(status, 0) << Read(root / "work/install.log");
    EXPECT_EQ(Shell("'" + Usr("bin/qrvlist") + "' --version >version.txt"), 0);
    EXPECT_EQ(Read(root / "work/version.txt"), "qrvlist " QRV_VERSION "\n");
    // The options come from drive C:, made of the delivered files; the PDF
    // needs the printer module.
    EXPECT_EQ(Shell("'" + Usr("bin/qrvlist") + "' --list '" + Usr("share/qrvlist/LOAN.BAS") +
                    "' --printer listing.pdf 2>err.txt"),
              0)
        << Read(root / "work/err.txt");
    EXPECT_EQ(Read(root / "work/listing.pdf").rfind("%PDF-", 0), 0u);
    // Drive C: is the user's own, made of the delivered files.
    EXPECT_EQ(Read(root / "home/.local/share/qrvlist/QRVOPT"), Read(Usr("share/qrvlist/QRVOPT")));
    EXPECT_EQ(Shell("'" + Usr("bin/qrvlist") + "' --dir C: >dir.txt"), 0);
    EXPECT_NE(Read(root / "work/dir.txt").find("QRVOPT        QRVOPT\n"), std::string::npos);
    EXPECT_EQ(Shell("'" + Usr("bin/qrvlist") + "' --list '" + Usr("share/qrvlist/LOAN.BAS") +
                    "' --printer listing.txt 2>err.txt"),
              0)
        << Read(root / "work/err.txt");
    EXPECT_NE(Read(root / "work/listing.txt").find("Program: LOAN.BAS"), std::string::npos);
    EXPECT_EQ(Shell("'" + Usr("bin/qrvlist") + "' --list '" + Usr("share/qrvlist/LOAN.BAS") +
                    "' --printer LPT1.PRN && '" + Usr("bin/qrvprint") + "' 2>err.txt"),
              0)
        << Read(root / "work/err.txt");
    EXPECT_EQ(Read(root / "work/LPT1.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_NE(Read(root / "work/LPT1.PRN").find("Program: LOAN.BAS"), std::string::npos);
}

// A program copied away from its modules says where it looked for them.
TEST_F(Installed, AProgramWithoutItsModulesSaysWhereItLooked) {
    ASSERT_EQ(status, 0) << Read(root / "work/install.log");
    fs::create_directories(root / "alone/bin");
    fs::copy_file(Usr("bin/qrvlist"), root / "alone/bin/qrvlist");
    EXPECT_EQ(Shell("'" + (root / "alone/bin/qrvlist").string() + "' --list '" +
                    Usr("share/qrvlist/LOAN.BAS") + "' --printer alone.pdf 2>err.txt"),
              2);
    EXPECT_EQ(Read(root / "work/err.txt"),
              "qrvlist: cannot print to alone.pdf: the page printer (qrvpdf.so) is not installed: "
              "it is neither in " + (root / "alone/bin").string() + " nor in " +
                  (root / "alone" / QRV_LIBDIR / "qrvlist").string() + "\n");
}

}  // namespace
