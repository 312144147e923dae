/*
 * Settles a scene operation through state shared by its handles and awaiters, emptying each list
 * before running it so that entries added meanwhile are not lost or run twice.
 */
#include "engine/async_operation.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene.h"

namespace zoo::engine {

void detail::AsyncOperationState::Complete() {
    if (isDone) return;
    isDone = true;
    progress = 1.0f;
    auto callbacks = std::move(completed);
    completed.clear();
    for (auto& cb : callbacks) Engine::Guarded(cb);
    auto resume = std::move(waiters);
    waiters.clear();
    for (auto h : resume) h.resume();
}

Scene* AsyncOperation::scene() const {
    return state_ ? state_->scene.get() : nullptr;
}

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (!callback) return;
    if (isDone()) {
        Engine::Guarded(callback);
        return;
    }
    state_->completed.push_back(std::move(callback));
}

AsyncOperation::Awaiter::~Awaiter() {
    // A task destroyed while suspended must withdraw its handle, or Complete() would resume a dead
    // coroutine.
    if (self && state) {
        auto& w = state->waiters;
        w.erase(std::remove(w.begin(), w.end(), self), w.end());
    }
}

}  // namespace zoo::engine
