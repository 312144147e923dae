#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace zoo {

/// How long a test waits for something real (a socket, a thread, a child process, an HTTP
/// reply). Generous: on a loaded machine a loopback reply can take seconds; a broken test
/// still ends.
inline constexpr std::chrono::seconds kRealWait{20};

/// Calls `step` until `done` holds or `limit` of wall time has passed; returns `done()`. The
/// bound is wall time because a count of steps says nothing of how long the other side had: a
/// fast machine runs out of steps before a resolver thread or a TLS handshake has answered.
template <class Done, class Step>
bool PollUntil(Done&& done, Step&& step, std::chrono::steady_clock::duration limit = kRealWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        step();
    }
    return true;
}

/// Runs `frame`, which moves the engine clock, until `done` holds, at most `maxFrames` times;
/// then `poll`, which does not, until `done` holds or `limit` of wall time has passed. The
/// clock goes no further than the test allows, and what is still on its way over a socket or
/// from another thread gets the real time a busy machine needs.
template <class Done, class Frame, class Poll>
bool FramesThenPollUntil(Done&& done, Frame&& frame, int maxFrames, Poll&& poll,
                         std::chrono::steady_clock::duration limit = kRealWait) {
    for (int i = 0; i < maxFrames && !done(); ++i) frame();
    return done() || PollUntil(done, poll, limit);
}

/// Asks a child process to stop (SIGTERM) and reaps it; one still running after `limit` is
/// killed, so a hung child cannot hang the test. Returns its wait status.
inline int StopChild(pid_t pid, std::chrono::steady_clock::duration limit = kRealWait) {
    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t reaped = 0;
    PollUntil([&] { return (reaped = ::waitpid(pid, &status, WNOHANG)) != 0; },
              [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, limit);
    if (reaped == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return status;
}

}  // namespace zoo
