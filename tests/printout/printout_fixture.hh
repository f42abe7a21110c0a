#pragma once
// What the page printers' tests share: a folder of their own, and a disk
// that fills up under a printer.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/devices.hh"
#include "platform/dos_error.hh"

class PrintoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qrv-pages-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

// Pages sent to the printer `open` makes for `file` until the disk (a
// file size limit) is full: the status of the failure when the printer
// reports it at once and for good, close() reports it too, and no broken
// file is left; otherwise 1 to 3. For EXPECT_EXIT: the limit stays.
inline int PrintOntoFullDisk(
    const std::function<std::unique_ptr<Printer>(const std::string&)>& open,
    const std::filesystem::path& file) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto printer = open(file.string());
    std::string page = "A page of text that fills the disk\r\n\f";
    int status = 0;
    for (int i = 0; i < 5000 && status == 0; ++i)
        for (char c : page)
            if ((status = printer->send(uint8_t(c))) != 0)
                break;
    if (status == 0 || printer->send('x') != status)
        return 1;
    try {
        printer->close();
    } catch (const DosError& e) {
        return e.code() == status && !std::filesystem::exists(file) ? status : 2;
    }
    return 3;
}
