#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/async_operation.h"
#include "engine/task.h"

namespace zoo::engine {

class Component;

/// Awaitable in a Routine: resume once this many seconds of scaled time have passed.
struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
};
/// Awaitable in a Routine: unscaled time.
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
};
/// Awaitable in a Routine: checked once per frame from the next frame on.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    /// g++ 12 destroys a lambda written inside a co_await expression twice, so a capturing
    /// predicate corrupts the heap. Name it first: `auto ready = [..] {..};
    /// co_await WaitUntil(ready);`. This overload turns the trap into a compile error.
    template <class F>
    requires(std::is_class_v<std::remove_cvref_t<F>> && !std::is_lvalue_reference_v<F> &&
             !std::is_same_v<std::remove_cvref_t<F>,
                             std::function<bool()>>) explicit WaitUntil(F&&) = delete;
    std::function<bool()> predicate;
};

class Routine;

namespace detail {

struct RoutinePromise;
class RoutineRunner;

/// What a suspended routine is waiting for. Every wait lasts at least until the next frame.
struct RoutineWait {
    enum class Kind { NextFrame, Scaled, Unscaled, Predicate };
    Kind kind = Kind::NextFrame;
    double until = 0.0;
    std::function<bool()> predicate;
    std::int64_t frame = 0;
};

void SetRoutineWait(RoutinePromise& p, RoutineWait wait);

template <class W>
struct RoutineWaitAwaiter {
    RoutineWait wait;
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h);
    void await_resume() const noexcept {}
};

template <class T>
struct RoutineTaskAwaiter {
    std::shared_ptr<TaskState<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h);
    T await_resume() {
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
};

struct RoutineAsyncAwaiter {
    std::shared_ptr<AsyncOperationState> state;
    bool await_ready() const noexcept { return !state || state->isDone; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h);
    void await_resume() const noexcept {}
};

struct NestedRoutineAwaiter;

struct RoutinePromise {
    RoutineRunner* runner = nullptr;
    std::coroutine_handle<RoutinePromise> parent;
    std::exception_ptr error;

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept;
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    RoutineWaitAwaiter<NextFrame> await_transform(NextFrame);
    RoutineWaitAwaiter<WaitForSeconds> await_transform(WaitForSeconds w);
    RoutineWaitAwaiter<WaitForSecondsRealtime> await_transform(WaitForSecondsRealtime w);
    RoutineWaitAwaiter<WaitUntil> await_transform(WaitUntil w);
    RoutineAsyncAwaiter await_transform(const AsyncOperation& op) { return {op.state()}; }
    template <class T>
    RoutineTaskAwaiter<T> await_transform(const Task<T>& t) {
        return {t.state()};
    }
    NestedRoutineAwaiter await_transform(Routine&& r);
};

}  // namespace detail

/// A timed routine (coroutine) run by a host component: started with
/// Component::StartCoroutine, it runs at once up to its first wait, then is resumed once per
/// frame in the routines phase when its wait is over. It stops when stopped, when the host is
/// destroyed or its object deactivated; its frames are then freed.
class [[nodiscard]] Routine {
  public:
    using promise_type = detail::RoutinePromise;
    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    bool valid() const { return static_cast<bool>(handle_); }
    std::coroutine_handle<promise_type> Release() { return std::exchange(handle_, nullptr); }
    std::coroutine_handle<promise_type> handle() const { return handle_; }

  private:
    std::coroutine_handle<promise_type> handle_;
};

/// Handle to a started routine (StopCoroutine, IsRunning). Empty when it failed to start.
class Coroutine {
  public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<detail::RoutineRunner> r) : runner_(std::move(r)) {}
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    const std::weak_ptr<detail::RoutineRunner>& runner() const { return runner_; }

  private:
    std::weak_ptr<detail::RoutineRunner> runner_;
};

namespace detail {

class RoutineRunner {
  public:
    /// Held so the per-frame check reads the host's destroyed flag without a weak lock.
    std::shared_ptr<Component> host;
    std::coroutine_handle<RoutinePromise> root;
    std::coroutine_handle<RoutinePromise> current;
    RoutineWait wait;
    /// Polled task or scene operation the routine waits on (in place of wait).
    std::function<bool()> poll;
    bool running = false;
    bool stopped = false;
    bool done = false;

    ~RoutineRunner();
    /// Frees the frames now, or right after the current resume when running.
    void Stop();
    void DestroyFrames();
    /// Resumes the innermost frame; logs an escaping exception and ends the routine.
    void Resume();
};

struct NestedRoutineAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.valid(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<RoutinePromise> h);
    void await_resume();
};

template <class W>
void RoutineWaitAwaiter<W>::await_suspend(std::coroutine_handle<RoutinePromise> h) {
    SetRoutineWait(h.promise(), std::move(wait));
}

void SetRoutinePoll(RoutinePromise& p, std::function<bool()> poll);

template <class T>
void RoutineTaskAwaiter<T>::await_suspend(std::coroutine_handle<RoutinePromise> h) {
    auto st = state;
    SetRoutinePoll(h.promise(), [st] { return st->done; });
}

}  // namespace detail

}  // namespace zoo::engine
