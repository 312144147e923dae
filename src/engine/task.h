#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zoo::engine {

/// Awaitable: resume in the next frame (inside a Task: in the next frame's completion phase;
/// inside a Routine: in the next frame's routines phase).
struct NextFrame {};

/// Awaitable inside a Task: resume after this much time of the engine's clock (wall-clock on a
/// real clock, stepped on a ManualClock), in the first frame's completion phase at or after it.
struct Delay {
    explicit Delay(std::int64_t ms) : milliseconds(ms) {}
    explicit Delay(std::chrono::milliseconds ms) : milliseconds(ms.count()) {}
    std::int64_t milliseconds;
};

template <class T = void>
class Task;

namespace detail {

class MainThreadDispatcher {
  public:
    /// Thread-safe. False when the engine has shut down (the work is dropped).
    bool Post(std::function<void()> fn);
    bool PostOrDrop(std::function<void()> fn) { return Post(std::move(fn)); }
    /// Runs what was queued before the call (not what those items post).
    void Drain();
    void Close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    bool closed_ = false;
};

/// Shared between a task's producer (coroutine frame or completion source) and its awaiters.
/// Only ever touched on the main thread; completions from other threads are posted.
struct TaskStateBase {
    virtual ~TaskStateBase() = default;
    bool done = false;
    std::exception_ptr error;
    /// The single awaiting task frame, if one is suspended on this state.
    std::coroutine_handle<> continuation;
    bool detached = false;
    std::string context;

    /// Marks done, logs a detached failure, resumes the awaiting frame inline.
    void Finish();
    void LogIfDetachedFailure() const;
};

template <class T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

/// Registry of live task coroutine frames so that an Engine being destroyed can free the ones
/// still suspended (no leaks, nothing resumed after teardown).
struct TaskFrameNode {
    TaskFrameNode();
    ~TaskFrameNode();
    TaskFrameNode(const TaskFrameNode&) = delete;
    TaskFrameNode& operator=(const TaskFrameNode&) = delete;
    std::coroutine_handle<> handle;
    TaskFrameNode* prev = nullptr;
    TaskFrameNode* next = nullptr;
};
void DestroyAllSuspendedTaskFrames();

/// Engine hooks used by task awaitables (defined in engine.cpp).
void ScheduleNextFrame(std::coroutine_handle<> h);
void ScheduleAt(double clockSeconds, std::coroutine_handle<> h);
double ClockNowSeconds();
bool OnMainThread();
/// Runs fn on the main thread: at once when called there, else through the dispatcher.
std::shared_ptr<MainThreadDispatcher> CurrentDispatcher();
void RunOnMainThread(const std::shared_ptr<MainThreadDispatcher>& dispatcher,
                     std::function<void()> fn);

template <class T>
struct TaskAwaiter {
    std::shared_ptr<TaskState<T>> state;
    std::coroutine_handle<> self;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) {
        self = h;
        state->continuation = h;
    }
    T await_resume() {
        self = nullptr;
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
    TaskAwaiter(std::shared_ptr<TaskState<T>> s) : state(std::move(s)) {}
    TaskAwaiter(TaskAwaiter&& o) noexcept : state(std::move(o.state)), self(o.self) {
        o.self = nullptr;
    }
    /// An awaiting frame destroyed while suspended must never be resumed later.
    ~TaskAwaiter() {
        if (self && state && state->continuation == self) state->continuation = nullptr;
    }
};

struct NextFrameTaskAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { ScheduleNextFrame(h); }
    void await_resume() const noexcept {}
};

struct DelayTaskAwaiter {
    double deadline;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { ScheduleAt(deadline, h); }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    TaskFrameNode node;

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto st = h.promise().state;
            h.destroy();
            st->done = true;
            st->LogIfDetachedFailure();
            auto cont = std::exchange(st->continuation, nullptr);
            if (cont) return cont;
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->error = std::current_exception(); }

    NextFrameTaskAwaiter await_transform(NextFrame) { return {}; }
    DelayTaskAwaiter await_transform(Delay d) {
        return {ClockNowSeconds() + static_cast<double>(d.milliseconds) / 1000.0};
    }
    template <class U>
    TaskAwaiter<U> await_transform(const Task<U>& t);
    /// Anything else that is an awaitable (AsyncOperation, custom awaiters) passes through.
    template <class A>
    A&& await_transform(A&& a) {
        return std::forward<A>(a);
    }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
    Task<T> get_return_object();
    template <class V>
    void return_value(V&& v) {
        this->state->value.emplace(std::forward<V>(v));
    }
};
template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace detail

/// An asynchronous operation as a C++20 coroutine. Starts eagerly when called, carries a value
/// or an error, resumes on the main thread. Dropping the Task object does not cancel it; use
/// Forget()/Detach() for fire-and-forget so a failure gets logged.
template <class T>
class Task {
  public:
    using promise_type = detail::TaskPromise<T>;
    using value_type = T;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    bool valid() const { return state_ != nullptr; }
    bool IsCompleted() const { return state_ && state_->done; }
    bool IsFaulted() const { return state_ && state_->done && state_->error; }
    std::exception_ptr Exception() const { return state_ ? state_->error : nullptr; }
    /// The value; rethrows the task's error; throws std::logic_error when not completed.
    decltype(auto) Result() const {
        if (!IsCompleted()) throw std::logic_error("Task result read before completion");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->value);
    }
    /// Fire and forget: a failure (now or later) is logged as "<context>: <message>", or just
    /// the message when the context is empty.
    void Forget(std::string context = {}) const {
        if (!state_) return;
        state_->detached = true;
        state_->context = std::move(context);
        if (state_->done) state_->LogIfDetachedFailure();
    }

    detail::TaskAwaiter<T> operator co_await() const { return {state_}; }
    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

    static Task FromException(std::exception_ptr e) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->done = true;
        s->error = std::move(e);
        return Task(s);
    }
    template <class V = T, class = std::enable_if_t<!std::is_void_v<V>>>
    static Task FromResult(V v) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->done = true;
        s->value.emplace(std::move(v));
        return Task(s);
    }
    static Task CompletedTask() {
        static_assert(std::is_void_v<T>);
        auto s = std::make_shared<detail::TaskState<T>>();
        s->done = true;
        return Task(s);
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
void Detach(const Task<T>& task, std::string context = {}) {
    task.Forget(std::move(context));
}

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
    this->node.handle = std::coroutine_handle<TaskPromise<T>>::from_promise(*this);
    return Task<T>(this->state);
}
inline Task<void> TaskPromise<void>::get_return_object() {
    this->node.handle = std::coroutine_handle<TaskPromise<void>>::from_promise(*this);
    return Task<void>(this->state);
}
template <class T>
template <class U>
TaskAwaiter<U> TaskPromiseBase<T>::await_transform(const Task<U>& t) {
    if (!t.valid()) throw std::logic_error("awaiting an empty Task");
    return {t.state()};
}

struct CompletionProducer;
}  // namespace detail

/// Promise side for wrapping callbacks into a Task. Copyable (callbacks can capture it).
/// SetResult/SetException may be called from any thread: off the main thread the completion is
/// posted to the main thread. The first completion wins. When the last copy goes away without a
/// completion, the task fails with "The operation ended without a result".
template <class T = void>
class TaskCompletionSource {
  public:
    TaskCompletionSource();

    Task<T> task() const { return Task<T>(state_); }

    template <class V = T, class = std::enable_if_t<!std::is_void_v<V>>>
    bool TrySetResult(V value) {
        if (!Claim()) return false;
        auto st = state_;
        auto boxed = std::make_shared<T>(std::move(value));
        detail::RunOnMainThread(dispatcher_, [st, boxed] {
            st->value.emplace(std::move(*boxed));
            st->Finish();
        });
        return true;
    }
    template <class V = T, class = std::enable_if_t<std::is_void_v<V>>>
    bool TrySetResult() {
        if (!Claim()) return false;
        auto st = state_;
        detail::RunOnMainThread(dispatcher_, [st] { st->Finish(); });
        return true;
    }
    bool TrySetException(std::exception_ptr e) {
        if (!Claim()) return false;
        auto st = state_;
        detail::RunOnMainThread(dispatcher_, [st, e] {
            st->error = e;
            st->Finish();
        });
        return true;
    }
    template <class V = T, class = std::enable_if_t<!std::is_void_v<V>>>
    void SetResult(V value) {
        TrySetResult(std::move(value));
    }
    template <class V = T, class = std::enable_if_t<std::is_void_v<V>>>
    void SetResult() {
        TrySetResult();
    }
    void SetException(std::exception_ptr e) { TrySetException(std::move(e)); }

  private:
    struct Producer {
        std::shared_ptr<detail::TaskState<T>> state;
        std::shared_ptr<detail::MainThreadDispatcher> dispatcher;
        std::atomic<bool> claimed{false};
        ~Producer();
    };
    bool Claim() { return !producer_->claimed.exchange(true); }

    std::shared_ptr<detail::TaskState<T>> state_;
    std::shared_ptr<detail::MainThreadDispatcher> dispatcher_;
    std::shared_ptr<Producer> producer_;
};

template <class T>
TaskCompletionSource<T>::TaskCompletionSource()
    : state_(std::make_shared<detail::TaskState<T>>()),
      dispatcher_(detail::CurrentDispatcher()),
      producer_(std::make_shared<Producer>()) {
    producer_->state = state_;
    producer_->dispatcher = dispatcher_;
}

template <class T>
TaskCompletionSource<T>::Producer::~Producer() {
    if (claimed.load()) return;
    auto st = state;
    // Posted even on the main thread: resuming awaiters from inside a destructor is a trap.
    auto fail = [st] {
        if (st->done) return;
        st->error =
            std::make_exception_ptr(std::runtime_error("The operation ended without a result"));
        st->Finish();
    };
    if (dispatcher)
        dispatcher->PostOrDrop(std::move(fail));
    else
        fail();
}

}  // namespace zoo::engine
