#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "engine/object.h"

namespace zoo::engine {

class Scene;

namespace detail {
struct AsyncOperationState {
    bool isDone = false;
    float progress = 0.0f;
    Ref<Scene> scene;
    std::vector<std::function<void()>> completed;
    std::vector<std::coroutine_handle<>> waiters;
    /// Marks done, runs the completed callbacks, then resumes awaiting tasks (main thread).
    void Complete();
};
}  // namespace detail

/// Handle to a scene load or unload that completes in a later frame. Copies share the state.
/// An empty handle (unknown scene) reads as done.
class AsyncOperation {
  public:
    AsyncOperation() = default;
    explicit AsyncOperation(std::shared_ptr<detail::AsyncOperationState> s)
        : state_(std::move(s)) {}

    bool valid() const { return state_ != nullptr; }
    explicit operator bool() const { return valid(); }
    bool isDone() const { return !state_ || state_->isDone; }
    float progress() const { return state_ ? state_->progress : 1.0f; }
    /// The scene being loaded or unloaded (empty once an unloaded scene is gone).
    Scene* scene() const;
    /// Runs after completion, on the main thread; at once when already done.
    void OnCompleted(std::function<void()> callback);

    struct Awaiter {
        std::shared_ptr<detail::AsyncOperationState> state;
        std::coroutine_handle<> self;
        bool await_ready() const noexcept { return !state || state->isDone; }
        void await_suspend(std::coroutine_handle<> h) {
            self = h;
            state->waiters.push_back(h);
        }
        void await_resume() noexcept { self = nullptr; }
        Awaiter(std::shared_ptr<detail::AsyncOperationState> s) : state(std::move(s)) {}
        Awaiter(Awaiter&& o) noexcept : state(std::move(o.state)), self(o.self) {
            o.self = nullptr;
        }
        ~Awaiter();
    };
    /// Awaitable from tasks; routines poll it instead.
    Awaiter operator co_await() const { return {state_}; }
    const std::shared_ptr<detail::AsyncOperationState>& state() const { return state_; }

  private:
    std::shared_ptr<detail::AsyncOperationState> state_;
};

}  // namespace zoo::engine
