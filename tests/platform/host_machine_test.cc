/*
 * Checks the devices built from a HostConfig, and that RunInTerminal refuses to start without a
 * terminal. The refusal is tried in a forked child, whose exit status and error output the parent
 * examines.
 */
#include "platform/host_machine.hh"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "host_temp_dir.hh"

namespace {

TEST(HostDevices, APrinterTargetThatCannotBeOpenedStopsTheStart) {
    TempDir tmp;
    HostConfig config;
    config.printerTarget = tmp / "nosuch/LPT1.PRN";
    EXPECT_THROW(HostDevices{config}, std::runtime_error);
}

TEST(HostDevices, ClockGivesDateAndTimeInDosForm) {
    TempDir tmp;
    HostConfig config;
    config.printerTarget = tmp / "LPT1.PRN";
    HostDevices devices(config);
    // Only the shape is compared, since the values change while the test runs.
    EXPECT_TRUE(std::regex_match(devices.clock().date(), std::regex(R"(\d\d-\d\d-\d{4})")))
        << devices.clock().date();
    EXPECT_TRUE(std::regex_match(devices.clock().time(), std::regex(R"(\d\d:\d\d:\d\d)")))
        << devices.clock().time();
}

TEST(RunInTerminal, WithoutATerminalItSaysSoAndTouchesNothing) {
    TempDir tmp;
    std::string err = tmp / "stderr";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With the null device as standard input, the child has no terminal there even when the
        // tests are started from one.
        dup2(in, 0);
        dup2(out, 2);
        HostConfig config;
        config.printerTarget = tmp / "LPT1.PRN";
        bool ran = false;
        int status = RunInTerminal(config, [&](Machine&) { ran = true; });
        // 99 stands for "the body ran", to keep that apart from the expected status 2.
        _exit(ran ? 99 : status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(ReadWhole(err).find("needs a terminal"), std::string::npos) << ReadWhole(err);
    EXPECT_FALSE(std::filesystem::exists(tmp / "LPT1.PRN"));
}

}  // namespace
