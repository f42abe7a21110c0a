// The tmux helper itself: a session leaves nothing behind on the machine,
// however many tests run it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tmux_session.hh"

TEST(TmuxSession, LeavesNoServerSocketOrProcessBehind) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    std::string socket;
    int pid = 0;
    {
        TmuxSession s("exec sleep 60");
        pid = s.pid();
        ASSERT_GT(pid, 0);
        socket = s.tmux({"display-message", "-p", "#{socket_path}"});
        while (!socket.empty() && socket.back() == '\n')
            socket.pop_back();
        ASSERT_TRUE(std::filesystem::exists(socket)) << socket;
    }
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
    // The pane's program gets its hangup as the server goes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the pane's program is still running";
}
