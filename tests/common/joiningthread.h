// A helper thread that is joined when it goes out of scope, so a failing check that returns
// early from a test function ends the test cleanly instead of terminating the program.
#pragma once

#include <thread>
#include <utility>

class JoiningThread
{
public:
    template <typename F>
    explicit JoiningThread(F &&body) : m_thread(std::forward<F>(body)) {}
    JoiningThread(const JoiningThread &) = delete;
    JoiningThread &operator=(const JoiningThread &) = delete;
    ~JoiningThread() { join(); }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
