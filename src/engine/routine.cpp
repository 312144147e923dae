/*
 * Runs coroutines frame by frame for host components. A co_await records a wait or a poll in the
 * runner; Engine::RunRoutines checks it each frame and resumes the innermost frame once it is
 * over. Nested routines share one runner, whose current handle moves down to a child and back to
 * its parent at the end. Frames are freed only while the routine is not executing.
 */
#include "engine/routine.h"

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/time.h"

namespace zoo::engine {

namespace detail {

Routine RoutinePromise::get_return_object() {
    return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

// A finished child passes control straight back to its parent; a finished root marks the runner
// done and returns to Resume. The frame stays suspended here, so its stored error can still be
// read.
std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(
    std::coroutine_handle<RoutinePromise> h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.runner) p.runner->current = p.parent;
        return p.parent;
    }
    if (p.runner) p.runner->done = true;
    return std::noop_coroutine();
}

RoutineWaitAwaiter<NextFrame> RoutinePromise::await_transform(NextFrame) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::NextFrame;
    return {std::move(w)};
}
RoutineWaitAwaiter<WaitForSeconds> RoutinePromise::await_transform(WaitForSeconds s) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Scaled;
    // The deadline is fixed when the wait begins: 2 seconds awaited at time 10 ends at 12.
    w.until = Time::time() + s.seconds;
    return {std::move(w)};
}
RoutineWaitAwaiter<WaitForSecondsRealtime> RoutinePromise::await_transform(
    WaitForSecondsRealtime s) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Unscaled;
    w.until = Time::unscaledTime() + s.seconds;
    return {std::move(w)};
}
RoutineWaitAwaiter<WaitUntil> RoutinePromise::await_transform(WaitUntil u) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Predicate;
    w.predicate = std::move(u.predicate);
    return {std::move(w)};
}
NestedRoutineAwaiter RoutinePromise::await_transform(Routine&& r) {
    return {std::move(r)};
}

void SetRoutineWait(RoutinePromise& p, RoutineWait wait) {
    if (!p.runner) return;
    wait.frame = Time::frameCount();
    p.runner->wait = std::move(wait);
    // WaitOver asks a poll before the wait, so a leftover one would hide this wait.
    p.runner->poll = nullptr;
}

void SetRoutinePoll(RoutinePromise& p, std::function<bool()> poll) {
    if (!p.runner) return;
    p.runner->wait = RoutineWait{};
    // The frame stamp holds the first poll back until the next frame.
    p.runner->wait.frame = Time::frameCount();
    p.runner->poll = std::move(poll);
}

void RoutineAsyncAwaiter::await_suspend(std::coroutine_handle<RoutinePromise> h) {
    // The copy lets the poll keep the state alive by itself.
    auto st = state;
    SetRoutinePoll(h.promise(), [st] { return st->isDone; });
}

std::coroutine_handle<> NestedRoutineAwaiter::await_suspend(
    std::coroutine_handle<RoutinePromise> h) {
    auto c = child.handle();
    // The child needs the runner before it starts, or its own waits would not be recorded.
    c.promise().runner = h.promise().runner;
    c.promise().parent = h;
    if (h.promise().runner) h.promise().runner->current = c;
    return c;
}

void NestedRoutineAwaiter::await_resume() {
    if (!child.valid()) return;
    // Rethrows the child's error at the parent's co_await, where the parent can catch it.
    if (auto e = child.handle().promise().error) std::rethrow_exception(e);
}

RoutineRunner::~RoutineRunner() {
    DestroyFrames();
}

void RoutineRunner::Stop() {
    stopped = true;
    // An executing frame cannot be destroyed, so Resume frees it after control returns.
    if (!running) DestroyFrames();
}

void RoutineRunner::DestroyFrames() {
    if (root) {
        auto r = root;
        // Cleared before destroy, so a destructor in the frame that leads back here finds nothing
        // to free twice. Destroying the root also frees nested children, as each parent's frame
        // owns the Routine it awaits.
        root = nullptr;
        current = nullptr;
        r.destroy();
    }
}

void RoutineRunner::Resume() {
    if (!current || stopped || done) return;
    running = true;
    current.resume();
    running = false;
    if (done && root) {
        // The error lives in the root's promise, so it is read before the frames go.
        if (auto e = root.promise().error) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                Log::Error(ex.what());
            } catch (...) {
                Log::Error("unknown exception in routine");
            }
        }
        DestroyFrames();
    }
    if (stopped) DestroyFrames();
}

/// Whether the wait is over this frame.
bool WaitOver(const RoutineRunner& r, const TimeState& t) {
    constexpr double kEpsilon = 1e-6;  // absorbs float drift of summed frame times
    // A wait set in frame 10 can end in frame 11 at the earliest, even for zero seconds.
    if (t.frameCount <= r.wait.frame) return false;
    if (r.poll) return r.poll();
    switch (r.wait.kind) {
        case RoutineWait::Kind::NextFrame:
            return true;
        case RoutineWait::Kind::Scaled:
            return t.time + kEpsilon >= r.wait.until;
        case RoutineWait::Kind::Unscaled:
            return t.unscaledTime + kEpsilon >= r.wait.until;
        case RoutineWait::Kind::Predicate:
            return !r.wait.predicate || r.wait.predicate();
    }
    return true;
}

}  // namespace detail

// Also true while the routine is suspended in a wait; false once its runner has been released.
bool Coroutine::IsRunning() const {
    auto r = runner_.lock();
    return r && !r->done && !r->stopped;
}

void Engine::RunRoutines() {
    bool finished = false;
    // Routines added during the loop are left for the next call. Indexing stays valid if the
    // vector grows.
    std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        detail::RoutineRunner* r = routines_[i].get();
        if (r->done || r->stopped) {
            finished = true;
            continue;
        }
        if (r->host->IsDestroyed()) {
            r->Stop();
            finished = true;
            continue;
        }
        bool over = false;
        Engine::Guarded([&] { over = detail::WaitOver(*r, time_); });
        if (!over) continue;
        // Cleared before resuming, since the routine may set a new poll for its next wait.
        r->poll = nullptr;
        r->Resume();
        finished = finished || r->done || r->stopped;
    }
    if (!finished) return;
    std::erase_if(routines_, [](const std::shared_ptr<detail::RoutineRunner>& r) {
        if (r->done || r->stopped) {
            // A runner still inside its own resume is kept for a later pass to remove.
            if (!r->running) r->DestroyFrames();
            return !r->running;
        }
        return false;
    });
}

}  // namespace zoo::engine
