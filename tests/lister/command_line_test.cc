// The programs' command lines as a user meets them: the real executables
// run by the shell in a scratch folder, their status, standard output,
// standard error and printer file looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "listing_fixture.hh"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

const char Options[] = ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a";
const char Program[] = "10 ZTITLE$=\"SAMPLE\"\r\n20 PRINT 1:GOTO 20\r\n";

class CommandLine : public ::testing::Test {
protected:
    CommandLine() {
        // Printer code run in this process by earlier tests ignores SIGPIPE,
        // and the shell's pipelines below would inherit that: `cat` would
        // then complain of a broken pipe where a shell user's ends quietly.
        std::signal(SIGPIPE, SIG_DFL);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("qrv-cli-" + std::to_string(::getpid()) + "-" + test);
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        write("QRVOPT", Options);
        write("PROG.BAS", Program);
    }
    ~CommandLine() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return ReadWholeFile((dir / name).string()); }

    // `command` with the programs of the build first on the PATH; the
    // printer file is out.prn unless the command names another target.
    Outcome run(const std::string& command) {
        // A home of its own, where no program makes a drive C: of a real user.
        std::string line = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                           "' XDG_DATA_HOME='" + dir.string() + "/share' PATH='" QRV_BIN_DIR
                           ":'\"$PATH\" " + command + " >stdout 2>stderr";
        int status = std::system(line.c_str());
        Outcome o;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = read("stdout");
        o.err = read("stderr");
        return o;
    }
    // The same with standard error (and standard output, `both`) on a
    // terminal, script's pseudo-terminal; what it showed comes back as err.
    Outcome onTerminal(const std::string& command, bool both = false) {
        std::ofstream(dir / "cmd") << "exec " << command << " </dev/null"
                                   << (both ? "" : " >printed") << "\n";
        Outcome o = run("script -qec 'sh cmd' /dev/null");
        o.err = o.out;
        o.out = read("printed");
        return o;
    }

    fs::path dir;
};

TEST_F(CommandLine, HelpVersionAndWrongArguments) {
    struct Case {
        std::string command;
        int status;
        std::string out, err;  // a piece of each; "" for an empty stream
    } cases[] = {
        {"qrvlist --help", 0, "qrvlist --list [machine flags] [--options FILE]", ""},
        {"qrvlist -h", 0, "--drive X=FOLDER", ""},
        {"qrvlist --pause-scale 0 --help", 0, "Without --list it runs its dialogue", ""},
        {"qrvlist --list --help", 0, "A PATH of - reads the program from standard input", ""},
        {"qrvlist --list --version", 0, "qrvlist " QRV_VERSION "\n", ""},
        {"qrvlist --version", 0, "qrvlist " QRV_VERSION "\n", ""},
        {"QRVMAIL --help", 0, "usage: QRVMAIL [machine flags]", ""},
        {"QRVMAIL -h", 0, "--printer TARGET", ""},
        {"QRVMAIL --version", 0, "QRVMAIL " QRV_VERSION "\n", ""},
        {"qrvlist --bogus", 2, "", "qrvlist: --bogus: unknown argument"},
        {"QRVMAIL extra", 2, "", "QRVMAIL: extra: unknown argument"},
        {"qrvlist --paper legal", 2, "", "qrvlist: --paper is letter or a4"},
        {"qrvlist </dev/null", 2, "", "qrvlist: cannot start: the dialogue needs a terminal"},
        {"QRVMAIL </dev/null", 2, "", "QRVMAIL: cannot start: the dialogue needs a terminal"},
        {"qrvlist --list", 2, "", "qrvlist: name at least one program to list"},
        {"qrvlist --list --frobnicate PROG.BAS", 2, "", "qrvlist: --frobnicate: unknown option"},
        {"qrvlist --list - - <PROG.BAS", 2, "", "qrvlist: standard input (-) can be listed once"},
        {"qrvlist --list --name '' - <PROG.BAS", 2, "", "qrvlist: --name wants a name"},
        // An empty name ($OPTS unset) is no stand-in for the options found on a drive.
        {"qrvlist --list --options '' PROG.BAS", 2, "", "qrvlist: --options wants a file"},
        {"qrvlist --list --options= PROG.BAS", 2, "", "qrvlist: --options wants a file"},
        {"qrvlist --list PROG.BAS:20", 2, "",
         "qrvlist: 'PROG.BAS:20': write the lines as FROM-TO (20-20"},
        // What cannot be written on standard output is an error, not a success.
        {"sh -c 'exec >&-; qrvlist --help'", 2, "", "qrvlist: standard output: Bad file"},
        {"sh -c 'exec >&-; qrvlist --version'", 2, "", "qrvlist: standard output: Bad file"},
        {"sh -c 'exec >&-; qrvlist --list --help'", 2, "", "qrvlist: standard output: Bad file"},
        {"sh -c 'exec >&-; qrvlist --dir C:'", 2, "", "qrvlist: standard output: Bad file"},
        {"sh -c 'exec >&-; QRVMAIL --version'", 2, "", "QRVMAIL: standard output: Bad file"},
        {"sh -c 'exec >&-; qrvprint --help'", 1, "", "qrvprint: standard output: Bad file"},
        // A file-size limit on standard output's file (standard error a pipe).
        {"sh -c '(ulimit -f 0; QRVMAIL --help 2>&1 >full; echo status $?) | cat >&2'", 0, "",
         "QRVMAIL: standard output: File too large\nstatus 2\n"},
        {"sh -c '(ulimit -f 0; QRVMAIL --version 2>&1 >full; echo status $?) | cat >&2'", 0, "",
         "QRVMAIL: standard output: File too large\nstatus 2\n"},
        {"sh -c '(ulimit -f 0; qrvprint --version 2>&1 >full; echo status $?) | cat >&2'", 0, "",
         "qrvprint: standard output: File too large\nstatus 1\n"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.command);
        EXPECT_EQ(o.status, c.status) << c.command << "\n" << o.err;
        if (c.out.empty())
            EXPECT_EQ(o.out, "") << c.command;
        else
            EXPECT_NE(o.out.find(c.out), std::string::npos) << c.command << "\n" << o.out;
        if (c.err.empty())
            EXPECT_EQ(o.err, "") << c.command;
        else
            EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << c.command << "\n" << o.err;
    }
}

TEST_F(CommandLine, BatchMessagesOnStandardError) {
    write("NOTES.TXT", "Just some words,\r\nno line numbers.\r\n");
    write("IMAGE.BIN", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // 10 END, saved in the interpreter's binary form.
    write("TOKENS.BAS", std::string("\xff\x07\x08\x0a\x00\x81\x00\x00\x00", 9));
    // Lines 20 and 10 in that order, as a test of the interpreter has them.
    write("ORDER.BAS",
          std::string("\xff\x07\x08\x14\x00\x81\x00\x0e\x08\x0a\x00\x81\x00\x00\x00", 15));
    // A text padded with NUL bytes to the end of its last disk record.
    write("PADDED.BAS", Program + std::string(40, '\0'));
    // Its first byte is that of the binary form, but the "lines" are not in order.
    write("PHOTO.JPG", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01"
                                   "\x00\x01\x00\x00\xff\xdb\x00\x43",
                                   24));
    write("ODD:20", Program);
    // 10 PRINT 1, then a line cut off among the lines the title is looked for in.
    write("CUT.BAS", std::string("\xff\x01\x01\x0a\x00\x91 \x12\x00\x01\x01\x14", 12));
    struct Case {
        std::string args;
        int status;
        std::string err;      // the whole of standard error, or its first line
        std::string printed;  // a piece of the printer file
    } cases[] = {
        {"PROG.BAS", 0, "", "Program: PROG.BAS "},
        {"NOPE.BAS", 1, "qrvlist: NOPE.BAS: not found\n", "Program = NOPE.BAS Not Found\r\n"},
        {"sub PROG.BAS", 1, "qrvlist: sub: not found (it is a folder)\n", "Program: PROG.BAS "},
        {"NOTES.TXT", 0, "qrvlist: NOTES.TXT: does not look like a BASIC program\n",
         "Program: NOTES.TXT "},
        {"IMAGE.BIN", 0, "qrvlist: IMAGE.BIN: does not look like a BASIC program\n",
         "Program: IMAGE.BIN "},
        {"TOKENS.BAS", 0, "", "   10    END\r\n"},
        {"ORDER.BAS", 0, "", "   10    END\r\n"},
        {"PADDED.BAS", 0, "", "   20    PRINT 1\r\n"},
        // Listed as far as it decodes, then the error report on the damage.
        {"PHOTO.JPG", 2, "qrvlist: PHOTO.JPG: does not look like a BASIC program\n",
         "Program: PHOTO.JPG "},
        {"CUT.BAS", 2,
         "qrvlist: The lister stopped while reading a program file: input/output error - "
         "damaged BASIC program: the line after line 10 is cut off by the end of the file.\n",
         "   10    PRINT 1\r\n"},
        // A file of that exact name wins over a slip in the range.
        {"ODD:20", 0, "", "Program: ODD:20 "},
        {"- <PROG.BAS", 0, "", "Program: stdin "},
        {"--name SAMPLE.BAS -:20-20 <PROG.BAS", 0, "", "Program: SAMPLE.BAS "},
        {"- <NOTES.TXT", 0, "qrvlist: standard input: does not look like a BASIC program\n",
         "Program: stdin "},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "out.prn");
        Outcome o = run("qrvlist --printer out.prn --list --options QRVOPT " + c.args);
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
        EXPECT_EQ(c.status == 2 ? o.err.substr(0, c.err.size()) : o.err, c.err) << c.args;
        EXPECT_NE(read("out.prn").find(c.printed), std::string::npos) << c.args;
    }
    // A range on standard input chooses its lines as on a file.
    run("qrvlist --printer out.prn --list --options QRVOPT -:20-20 <PROG.BAS");
    EXPECT_EQ(read("out.prn").find("   10 "), std::string::npos);
    EXPECT_NE(read("out.prn").find("   20 "), std::string::npos);
}

// Started in a folder removed since (rm -r under a shell that was in it):
// the printer file cannot be made there, which the run says before it starts.
TEST_F(CommandLine, APrinterFileInAFolderThatIsGoneIsRefusedAtStart) {
    Outcome o = run("sh -c \"mkdir gone && cd gone && rmdir ../gone && exec qrvlist --list "
                    "--options '" + (dir / "QRVOPT").string() + "' '" +
                    (dir / "PROG.BAS").string() + "'\"");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "qrvlist: cannot open the printer output file LPT1.PRN: its folder does not "
                     "exist\n");
}

// A run opens its program several times; one that comes from a pipe or a
// FIFO gives its bytes once, and must print what the file itself prints.
TEST_F(CommandLine, ProgramsFromPipesPrintAsFiles) {
    if (std::system(("mkfifo '" + (dir / "sub/PROG.BAS").string() + "'").c_str()) != 0)
        GTEST_SKIP() << "no FIFO can be made here";
    std::regex time("\\d\\d:\\d\\d:\\d\\d");
    struct Case {
        std::string piped, plain;  // the run from a pipe, and from the file
    } cases[] = {
        {"(cat PROG.BAS >sub/PROG.BAS &); timeout 20 qrvlist --list --xref --options QRVOPT "
         "--printer out.prn sub/PROG.BAS",
         "qrvlist --list --xref --options QRVOPT --printer out.prn PROG.BAS"},
        // Page printers read the program once more for their link targets.
        {"(cat PROG.BAS >sub/PROG.BAS &); timeout 20 qrvlist --list --xref --options QRVOPT "
         "--printer out.html sub/PROG.BAS",
         "qrvlist --list --xref --options QRVOPT --printer out.html PROG.BAS"},
        {"cat PROG.BAS | timeout 20 qrvlist --list --options QRVOPT --printer out.prn /dev/stdin",
         "qrvlist --list --options QRVOPT --printer out.prn - <PROG.BAS"},
    };
    for (const Case& c : cases) {
        std::string out = c.piped.find("out.html") != std::string::npos ? "out.html" : "out.prn";
        fs::remove(dir / out);
        Outcome piped = run("sh -c '" + c.piped + "'");
        std::string printed = read(out);
        fs::remove(dir / out);
        Outcome plain = run(c.plain);
        EXPECT_EQ(piped.status, 0) << c.piped << "\n" << piped.err;
        EXPECT_EQ(piped.err, plain.err) << c.piped;
        EXPECT_NE(printed.find("PRINT 1"), std::string::npos) << c.piped;
        EXPECT_EQ(std::regex_replace(printed, time, "#"), std::regex_replace(read(out), time, "#"))
            << c.piped;
    }
}

// A program read once is held whole for the run's readings: an input that
// never ends must stop at the line or program bounds with its error, and
// what came before printed, not take memory until there is none (the runs
// are given 1 GB of address space, so that a fault ends as bad_alloc).
TEST_F(CommandLine, EndlessInputStopsAtItsBound) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under ulimit -v";
#endif
    std::string longFirst = "A=1" + std::string(17 << 20, ':') + "\r\n10 PRINT 1\r\n";
    write("LONGFIRST.BAS", longFirst);
    struct Case {
        std::string command;
        std::string err;      // the whole of standard error
        std::string printed;  // a piece of the printer file
    } cases[] = {
        {"qrvlist --list --options QRVOPT --printer out.prn /dev/zero",
         "qrvlist: The lister stopped while reading a program file: a line is longer than 16 MB "
         "(line buffer overflow) - zero, line 1.\n",
         "Program: zero "},
        {"{ printf \"10 PRINT 1\\r\\n\"; cat /dev/zero; } | qrvlist --list --options QRVOPT "
         "--printer out.prn -",
         "qrvlist: The lister stopped while reading a program file: a line is longer than 16 MB "
         "(line buffer overflow) - stdin, line 2.\n",
         "   10    PRINT 1\r\n"},
        {"yes \"10 PRINT 1\" | qrvlist --list --options QRVOPT --printer out.prn PROG.BAS -",
         "qrvlist: The lister stopped while opening a program file: the program is longer than "
         "64 MB (out of memory) - stdin.\n",
         "   20    PRINT 1\r\n"},
        // The look at the file before the run meets the long line too.
        {"qrvlist --list --options QRVOPT --printer out.prn LONGFIRST.BAS",
         "qrvlist: The lister stopped while reading a program file: a line is longer than 16 MB "
         "(line buffer overflow) - LONGFIRST.BAS, line 1.\n",
         "Program: LONGFIRST.BAS "},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "out.prn");
        Outcome o = run("sh -c 'ulimit -v 1000000; " + c.command + "'");
        EXPECT_EQ(o.status, 2) << c.command;
        EXPECT_EQ(o.err, c.err) << c.command;
        EXPECT_NE(read("out.prn").find(c.printed), std::string::npos) << c.command;
    }
}

// A page target reads the program once more before listing it, for the
// targets of its links: a program that breaks off (a damaged binary one, a
// line too long) is still listed up to there, then the error, as on a
// printer file.
TEST_F(CommandLine, PageTargetsListABrokenProgramAsFarAsItGoes) {
    write("CUT.BAS", std::string("\xff\x01\x01\x0a\x00\x91 \x12\x00\x01\x01\x14", 12));
    write("LONG.BAS", "10 PRINT 1\r\n20 A=1" + std::string(17 << 20, ':') + "\r\n");
    for (const char* program : {"CUT.BAS", "LONG.BAS"}) {
        fs::remove(dir / "out.html");
        Outcome o = run(std::string("qrvlist --list --options QRVOPT --printer out.html ") + program);
        EXPECT_EQ(o.status, 2) << program;
        EXPECT_EQ(o.err.rfind("qrvlist: The lister stopped while reading a program file: ", 0), 0u)
            << program << "\n" << o.err;
        EXPECT_NE(read("out.html").find("PRINT 1"), std::string::npos) << program;
    }
}

// A standard stream that is closed stays closed for what the program writes
// or reads there: its number never becomes the printer's file or a page
// file, which would then get the messages meant for standard error.
// The web page's pages wait for its head in a temporary file, in the folder
// TMPDIR names, as other tools keep theirs.
TEST_F(CommandLine, AWebPageKeepsItsPagesWhereTmpdirSays) {
    fs::create_directories(dir / "tmp");
    Outcome o = run("TMPDIR=tmp qrvlist --list PROG.BAS --printer out.html");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(read("out.html").find("PRINT 1"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    o = run("TMPDIR=none qrvlist --list PROG.BAS --printer out2.html");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "qrvlist: cannot write the printer output out2.html: cannot make a "
                     "temporary file in none: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "out2.html"));
}

TEST_F(CommandLine, AClosedStandardStreamNeverBecomesAFileOfTheRun) {
    write("NOTES.TXT", "Just some words,\r\nno line numbers.\r\n");
    write("out.prn", "Printed earlier\r\n");
    Outcome messages =
        run("sh -c 'qrvlist --list --options QRVOPT --printer out.prn NOTES.TXT NOPE.BAS 2>&-'");
    EXPECT_EQ(messages.status, 1);
    EXPECT_EQ(read("out.prn").find("qrvlist:"), std::string::npos) << read("out.prn");
    EXPECT_EQ(read("out.prn").rfind("Printed earlier\r\n", 0), 0u);
    // Standard output closed is still a failure to write it, not a success.
    Outcome o = run("sh -c 'qrvlist --list --options QRVOPT --printer - PROG.BAS >&-'");
    EXPECT_EQ(o.status, 2) << o.err;
}

// A printer output that is one of the programs to list would get the
// listing appended to the program (or put in its place): the run is
// refused, and the program is left as it was.
TEST_F(CommandLine, APrinterOutputThatIsAProgramToListIsRefused) {
    fs::create_symlink("PROG.BAS", dir / "link.prn");
    const char* commands[] = {
        "qrvlist --list --options QRVOPT --printer PROG.BAS PROG.BAS",
        "qrvlist --list --options QRVOPT --printer link.prn sub/../PROG.BAS:10-20",
        "qrvlist --list --options QRVOPT --printer - PROG.BAS >>PROG.BAS",
        "qrvlist --list --options QRVOPT --printer - - <PROG.BAS >>PROG.BAS",
    };
    for (const char* command : commands) {
        Outcome o = run(std::string("sh -c '") + command + "'");
        EXPECT_EQ(o.status, 2) << command << "\n" << o.err;
        EXPECT_NE(o.err.find("is also the printer's output"), std::string::npos) << o.err;
        EXPECT_EQ(read("PROG.BAS"), Program) << command;
    }
    // Another file of the same folder is a printer file as ever.
    EXPECT_EQ(run("qrvlist --list --options QRVOPT --printer out.prn PROG.BAS").status, 0);
    EXPECT_NE(read("out.prn").find("PRINT 1"), std::string::npos);
}

// --dir prints one line an entry whatever a host name holds: control bytes
// (a newline, a terminal's escape sequence, also the UTF-8 form of a C1
// control such as CSI), bytes that are no UTF-8 and the backslash as C
// escapes; UTF-8 characters as they are.
TEST_F(CommandLine, DirectoryListingEscapesWhatANameHolds) {
    fs::create_directories(dir / "names");
    for (const char* name : {"PLAIN.BAS", "A\x1b[31mRED.BAS", "new\nline.bas", "back\\slash.bas",
                             "csi\xc2\x9b" "2J.bas", "raw\x9b" "2J.bas", "caf\xc3\xa9.bas"})
        std::ofstream(dir / "names" / name) << "10 END\r\n";
    Outcome o = run("qrvlist --drive A=names --dir A:");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "A__31M~1.BAS  A\\033[31mRED.BAS\n"
              "PLAIN.BAS     PLAIN.BAS\n"
              "BACK_S~1.BAS  back\\\\slash.bas\n"
              "CAF_~1.BAS    caf\xc3\xa9.bas\n"
              "CSI_2J~1.BAS  csi\\302\\2332J.bas\n"
              "NEW_LI~1.BAS  new\\nline.bas\n"
              "RAW2J~1.BAS   raw\\2332J.bas\n");
}

// A name the user gives, or a host's, reaches a message on standard error
// as one line of text: what --dir escapes is escaped there too, but for the
// backslash of DOS names; any other name is printed as it is.
TEST_F(CommandLine, MessagesEscapeWhatANameHolds) {
    write("JUMP.BAS", "10 GOTO 99\r\n");
    struct Name {
        std::string raw, shown;
    } names[] = {
        {"PLAIN.BAS", "PLAIN.BAS"},
        {"A\x1b[31mRED.BAS", "A\\033[31mRED.BAS"},
        {"new\nline.bas", "new\\nline.bas"},
        {"csi\xc2\x9b" "2J.bas", "csi\\302\\2332J.bas"},
        {"raw\xff.bas", "raw\\377.bas"},
        {"back\\slash.bas", "back\\slash.bas"},
        {"caf\xc3\xa9.bas", "caf\xc3\xa9.bas"},
    };
    struct Case {
        std::string command;  // the name is $N
        int status;
        std::string err;  // @ stands for the name as shown; up to a usage text
    } cases[] = {
        {"qrvlist --list --options QRVOPT --printer out.prn \"$N\"", 1, "qrvlist: @: not found\n"},
        {"qrvlist --list --options QRVOPT --printer out.prn \"--$N\"", 2,
         "qrvlist: --@: unknown option\n"},
        {"qrvlist --list --options \"$N\" --printer out.prn PROG.BAS", 2,
         "qrvlist: cannot read the options: error 53: file not found (@)\n"},
        {"qrvlist --list --xref --options QRVOPT --printer out.prn --name \"$N\" - <JUMP.BAS", 0,
         "qrvlist: @: line 10 jumps to 99, which is not in the program\n"},
        {"qrvlist --drive A=\"$N\" --list PROG.BAS", 2, "qrvlist: --drive A=@: no such folder\n"},
        {"qrvlist --list --options QRVOPT --printer \"nodir/$N\" PROG.BAS", 2,
         "qrvlist: cannot open the printer output file nodir/@: its folder does not exist\n"},
        {"qrvprint \"$N\"", 1, "qrvprint: cannot read @: No such file or directory\n"},
        {"qrvprint -o \"nodir/$N\" PROG.BAS", 1,
         "qrvprint: cannot write the printer output nodir/@: No such file or directory\n"},
        {"QRVMAIL \"$N\"", 2, "QRVMAIL: @: unknown argument (QRVMAIL --help tells them)\n"},
    };
    for (const Name& n : names) {
        ::setenv("N", n.raw.c_str(), 1);
        for (const Case& c : cases) {
            Outcome o = run(c.command);
            std::string err = c.err;
            err.replace(err.find('@'), 1, n.shown);
            EXPECT_EQ(o.status, c.status) << c.command << " " << n.shown;
            EXPECT_EQ(o.err.substr(0, o.err.find("usage:")), err) << c.command;
        }
    }
    ::unsetenv("N");
}

// A reader of standard output that stops early (| head) ends the listing as
// it ends any program of a pipeline: by SIGPIPE, without a word; a printer
// command that does the same is a device fault.
TEST_F(CommandLine, AReaderThatGoesAwayEndsTheRunQuietly) {
    std::string big;
    for (int line = 1; line <= 3000; ++line)
        big += std::to_string(line) + " PRINT \"A LINE OF THE PROGRAM\";" +
               std::to_string(line) + "\r\n";
    write("BIG.BAS", big);
    Outcome o = run("sh -c '{ qrvlist --list --options QRVOPT --printer - BIG.BAS; echo $? >status; }"
                    " | head -c 100 >/dev/null'");
    EXPECT_EQ(read("status"), "141\n");
    EXPECT_EQ(o.err, "");
    Outcome command = run("qrvlist --list --options QRVOPT --printer '|head -c 100 >/dev/null' BIG.BAS");
    EXPECT_EQ(command.status, 2);
    EXPECT_NE(command.err.find("the printer reports a fault"), std::string::npos) << command.err;
}

// Started with standard error closed, a program's first file would take its
// place, and every message would go into that file.
TEST_F(CommandLine, AClosedStandardErrorIsNoFileOfTheRun) {
    for (const char* target : {"out.prn", "out.pdf", "out.txt"}) {
        Outcome o = run(std::string("sh -c 'exec 2>&-; qrvlist --list --options QRVOPT --printer ") +
                        target + " PROG.BAS NOPE.BAS'");
        EXPECT_EQ(o.status, 1) << target;
        EXPECT_EQ(read(target).find("qrvlist:"), std::string::npos) << target;
    }
    EXPECT_EQ(read("out.pdf").rfind("%PDF-", 0), 0u);
}

TEST_F(CommandLine, RunOnATerminalEndsWithASummary) {
    if (std::system("script -qec true /dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) cannot open a pseudo-terminal here";
    struct Case {
        std::string args;
        std::string summary;  // the last line on the terminal
    } cases[] = {
        {"--printer out.prn PROG.BAS", "qrvlist: 1 program listed, 2 pages, in out.prn"},
        {"--printer out.prn PROG.BAS NOPE.BAS PROG.BAS",
         "qrvlist: 2 programs listed, 4 pages, in out.prn"},
        {"--printer '|cat >/dev/null' PROG.BAS",
         "qrvlist: 1 program listed, 2 pages, to the command cat >/dev/null"},
        {"--printer - PROG.BAS", "qrvlist: 1 program listed, 2 pages, to standard output"},
        {"--printer out.pdf PROG.BAS", "qrvlist: 1 program listed, 2 pages, in out.pdf"},
        // The second PDF cannot replace the first.
        {"--printer out.pdf PROG.BAS", "qrvlist: 1 program listed, 2 pages, in out-2.pdf"},
    };
    for (const Case& c : cases) {
        Outcome o = onTerminal("qrvlist --list --options QRVOPT " + c.args);
        EXPECT_EQ(o.status, c.args.find("NOPE") == std::string::npos ? 0 : 1) << c.args;
        size_t last = o.err.rfind("qrvlist: ");
        ASSERT_NE(last, std::string::npos) << c.args << "\n" << o.err;
        EXPECT_EQ(o.err.substr(last), c.summary + "\r\n") << c.args;
    }
    // A listing shown on the terminal has no progress line in it, and the
    // summary a line of its own.
    Outcome shown = onTerminal("qrvlist --list --options QRVOPT --printer - PROG.BAS", true);
    EXPECT_EQ(shown.err.find("1/1"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("Program: PROG.BAS"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.substr(shown.err.rfind("\f")),
              "\f\r\nqrvlist: 1 program listed, 2 pages, to standard output\r\n");
    // Not on a terminal: no summary.
    EXPECT_EQ(run("qrvlist --list --options QRVOPT --printer out.prn PROG.BAS").err, "");
    // Counting pages on a terminal changes nothing printed: a page target
    // still gets the links of the jumps and the cross-reference.
    for (const char* target : {"out.prn", "out.html"}) {
        std::string args = std::string("qrvlist --list --xref --options QRVOPT PROG.BAS --printer ") +
                           target;
        fs::remove(dir / target);
        onTerminal(args);
        std::string shown = read(target);
        fs::remove(dir / target);
        run(args);
        std::regex time("\\d\\d:\\d\\d:\\d\\d");
        EXPECT_EQ(std::regex_replace(shown, time, "#"), std::regex_replace(read(target), time, "#"))
            << target;
    }
    EXPECT_NE(read("out.html").find("href=\"#"), std::string::npos);
}

}  // namespace
