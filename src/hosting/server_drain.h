#pragma once

#include <cstddef>
#include <string>

#include "engine/component.h"

namespace zoo::hosting {

/// The shutdown of a dedicated server that keeps its live matches: once begun, no new player is
/// admitted, every room without a running match leaves the room store at once (the release a
/// room sends at a match's end), and running matches play to their result, which is recorded,
/// each room released as it ends. Finished when nothing is left or when the limit has passed;
/// the program then stops. What a stop cuts short is logged, so that an operator can finish it.
/// One per process, on the network manager's object.
class ServerDrain : public engine::Component {
  public:
    /// A match that starts just before the drain lasts about five minutes (the countdown, three
    /// of regulation, up to a hundred seconds of overtime, the end); the rest is for its writes.
    static constexpr double kDefaultLimitSeconds = 360;

    /// "DRAIN_LIMIT_SECONDS" (seconds, a number of 0 or more), else the default.
    static double LimitFromEnvironment();
    /// True once the drain of this process has begun.
    static bool IsDraining();

    /// Begins the drain; `cause` names what asked for it (e.g. "SIGTERM"). At most once.
    void Begin(const std::string& cause, double limitSeconds);
    bool draining() const { return draining_; }
    /// Nothing left to wait for (a drain that has begun), or the limit has passed.
    bool Finished() const;
    bool LimitPassed() const;
    /// Logs each thing a stop now cuts short: running matches with their state, results not yet
    /// recorded with their whole record, releases and uploads not yet done. `why` opens the
    /// first line.
    void CutShort(const std::string& why) const;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    struct Left {
        size_t matches = 0;
        size_t recordings = 0;
        size_t releases = 0;
        size_t uploads = 0;
        size_t loading = 0;
        bool operator==(const Left&) const = default;
        bool none() const { return matches + recordings + releases + uploads + loading == 0; }
    };
    Left Count() const;
    void ReleaseRoomsWithoutMatch();

    bool draining_ = false;
    double limitSeconds_ = kDefaultLimitSeconds;
    double startedAt_ = 0;
    Left lastLogged_;
};

}  // namespace zoo::hosting
