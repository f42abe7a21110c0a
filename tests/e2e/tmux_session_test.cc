// The tmux helper itself: a session leaves nothing behind on the machine,
// however many tests run it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// A test that dies without its destructors (a crash, the kill of a
// time-out) takes its session with it: no tmux server waits on for a day.
TEST(TmuxSession, GoesWhenItsTestProcessDies) {
    if (!TmuxSession::Available())
        GTEST_SKIP() << "tmux is not installed";
    char notes[] = "/tmp/qrv-tmux-test-XXXXXX";
    ASSERT_NE(mkdtemp(notes), nullptr);
    const std::filesystem::path said = std::filesystem::path(notes) / "said";
    pid_t child = fork();
    if (child == 0) {
        auto* s = new TmuxSession("exec sleep 60");
        std::ofstream(said) << s->tmux({"display-message", "-p", "#{socket_path}"}) << s->pid()
                            << "\n";
        _exit(0);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(child, &ws, 0), child);
    std::ifstream in(said);
    std::string socket;
    int pid = 0;
    in >> socket >> pid;
    std::filesystem::remove_all(notes);
    ASSERT_FALSE(socket.empty());
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((std::filesystem::exists(socket) || kill(pid, 0) == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
    EXPECT_NE(kill(pid, 0), 0) << "the pane's program is still running";
}
