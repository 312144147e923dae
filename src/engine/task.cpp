/*
 * Holds the non-template part of task coroutines: a linked list of live frames, the finishing of
 * task states, and the hand-over of waits to the current Engine. The list has one head for the
 * whole process and no lock, so frames must be created and destroyed on one thread.
 */
#include "engine/task.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace zoo::engine::detail {

namespace {
TaskFrameNode*& Head() {
    static TaskFrameNode* head = nullptr;
    return head;
}
}  // namespace

TaskFrameNode::TaskFrameNode() {
    next = Head();
    if (next) next->prev = this;
    Head() = this;
}

TaskFrameNode::~TaskFrameNode() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    if (Head() == this) Head() = next;
}

void DestroyAllSuspendedTaskFrames() {
    // Each destroy unlinks its node (and may free others through their awaiters' states).
    while (TaskFrameNode* n = Head()) {
        if (!n->handle) {
            // A frame still being set up; unlink so we cannot spin.
            Head() = n->next;
            if (n->next) n->next->prev = nullptr;
            n->next = n->prev = nullptr;
            continue;
        }
        n->handle.destroy();
    }
}

void TaskStateBase::LogIfDetachedFailure() const {
    // Called both on completion and from Forget, so a failure is logged whichever of the two comes
    // last.
    if (!detached || !error) return;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    Log::Error(context.empty() ? message : context + ": " + message);
}

void TaskStateBase::Finish() {
    // Makes a repeated call harmless: the failure is logged and the awaiter resumed at most once.
    if (done) return;
    done = true;
    LogIfDetachedFailure();
    // Cleared before resuming because the awaiting frame may run to its end and be destroyed
    // inside resume. That can also release this state, so nothing here touches it afterwards.
    if (auto cont = std::exchange(continuation, nullptr)) cont.resume();
}

void ScheduleNextFrame(std::coroutine_handle<> h) {
    auto* e = Engine::Current();
    if (!e) throw std::logic_error("NextFrame awaited without an Engine");
    e->ScheduleNextFrame(h);
}

void ScheduleAt(double clockSeconds, std::coroutine_handle<> h) {
    auto* e = Engine::Current();
    if (!e) throw std::logic_error("Delay awaited without an Engine");
    e->ScheduleAt(clockSeconds, h);
}

double ClockNowSeconds() {
    auto* e = Engine::Current();
    // Without an Engine a Delay gets a deadline counted from 0, but ScheduleAt then throws before
    // anything waits on it.
    return e ? e->clock().NowSeconds() : 0.0;
}

bool OnMainThread() {
    return Engine::IsMainThread();
}

std::shared_ptr<MainThreadDispatcher> CurrentDispatcher() {
    auto* e = Engine::Current();
    return e ? e->dispatcher() : nullptr;
}

void RunOnMainThread(const std::shared_ptr<MainThreadDispatcher>& dispatcher,
                     std::function<void()> fn) {
    // Only run inline when the caller is the main thread of the engine that owns the task.
    bool inline_ = !dispatcher || (CurrentDispatcher() == dispatcher && Engine::IsMainThread());
    if (inline_) {
        Engine::Guarded(fn);
        return;
    }
    // Also reached on the main thread while a different engine is current, so that fn runs when
    // the owning engine drains its queue.
    dispatcher->Post(std::move(fn));
}

}  // namespace zoo::engine::detail
