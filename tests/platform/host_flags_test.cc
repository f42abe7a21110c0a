#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/host_machine.hh"

namespace {

struct Parsed {
    HostConfig config;
    std::vector<std::string> rest;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "qrvlist");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    Parsed p;
    p.config = ParseHostFlags(static_cast<int>(argv.size()), argv.data(), p.rest);
    return p;
}

using Strings = std::vector<std::string>;

TEST(ParseHostFlags, Defaults) {
    Parsed p = Parse({});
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
    Strings args = {"--drive", "b=/tmp/floppy", "--list", "--drive=C=", "prog.bas",
                    "--printer=|lp -d office", "--paper", "A4", "--xref", "--pause-scale=0.25",
                    "--drive=A=work", "--drivex", "--xref=no"};
    Parsed p = Parse(args);
    EXPECT_EQ(p.config.driveFolders[0], "work");
    EXPECT_EQ(p.config.driveFolders[1], "/tmp/floppy");
    EXPECT_EQ(p.config.driveFolders[2], "");
    EXPECT_EQ(p.config.printerTarget, "|lp -d office");
    EXPECT_EQ(p.config.paper, "a4");
    EXPECT_EQ(p.config.pauseScale, 0.25);
    EXPECT_TRUE(p.config.crossReference);
    EXPECT_EQ(p.rest, (Strings{"--list", "prog.bas", "--drivex", "--xref=no"}));
    EXPECT_EQ(p.config.passOn, (Strings{"--drive", "b=/tmp/floppy", "--drive=C=",
                                        "--printer=|lp -d office", "--paper", "A4", "--xref",
                                        "--pause-scale=0.25", "--drive=A=work"}));
}

TEST(ParseHostFlags, MalformedFlagsAreRefusedInWords) {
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
