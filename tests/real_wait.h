#pragma once

#include <chrono>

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

}  // namespace zoo
