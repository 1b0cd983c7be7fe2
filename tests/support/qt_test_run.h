#pragma once

// Qt's thread pools (QtGui's, which paints and converts images on them, among them) tell their
// threads to end when the application object goes, but do not join them: each thread frees its
// Qt thread data only as it exits. A test program waits for them before it returns, so that the
// leak check at its exit does not find that data on its way out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace qph::test {

// Whether a thread of this process still carries the name Qt gives its pooled threads.
inline bool aPooledThreadRuns()
{
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)")
            return true;
    }
    return false;
}

// Returns once no pooled thread runs, or after `longest`.
inline void waitForPooledThreadsToEnd(std::chrono::milliseconds longest = std::chrono::seconds(2))
{
    const auto until = std::chrono::steady_clock::now() + longest;
    while (aPooledThreadRuns() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the tests with an application object of type App (QApplication, or one made from it), then
// waits for Qt's pooled threads.
template <typename App>
int runAllTestsWith(int &argc, char **argv)
{
    int result = 0;
    {
        App app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    waitForPooledThreadsToEnd();
    return result;
}

} // namespace qph::test
