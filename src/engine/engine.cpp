/*
 * Drives the frame loop: Step advances time, then runs posted work, tasks, starts, fixed steps,
 * updates, routines, late updates and deferred destroys in a set order. Components enter through
 * RegisterComponent and QueueStart, and the phase lists hold shared references to them.
 * Destruction empties a list entry but parks the reference in a retired list, so memory is
 * released only once the frame's walks are over. Other threads reach the loop through the
 * dispatcher's locked queue, which is drained at the start of a frame. TearDown ends it all, with
 * scenes going first while the rest of the engine still stands.
 */
#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/physics_scene_2d.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/task.h"

namespace zoo::engine {

namespace {
// The most recently constructed engine. Each engine remembers the one it replaced and puts it back
// when destroyed, so nested engines must go in reverse order of construction.
std::atomic<Engine*> current{nullptr};
}  // namespace

// ---- dispatcher ----

bool detail::MainThreadDispatcher::Post(std::function<void()> fn) {
    // The closed check and the push share one lock, so nothing can slip into the queue after Close
    // has emptied it.
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
    return true;
}

void detail::MainThreadDispatcher::Drain() {
    std::vector<std::function<void()>> work;
    {
        // The callbacks run after this lock is released, so one of them may call Post without
        // deadlock. What it posts waits for the next Drain.
        std::lock_guard lock(mutex_);
        work.swap(queue_);
    }
    for (auto& fn : work) Engine::Guarded(fn);
}

void detail::MainThreadDispatcher::Close() {
    // Declared outside the locked block so the dropped callbacks are destroyed after the mutex is
    // free; a captured object's destructor may itself call Post.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
}

bool detail::MainThreadDispatcher::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// ---- engine ----

Engine::Engine(std::shared_ptr<IClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      dispatcher_(std::make_shared<detail::MainThreadDispatcher>()),
      mainThread_(std::this_thread::get_id()) {
    // Null for any other kind of clock. When set, Step advances the clock itself and Run neither
    // measures frames nor sleeps.
    manualClock_ = dynamic_cast<ManualClock*>(clock_.get());
    time_.startSeconds = clock_->NowSeconds();
    defaultPhysics_ = std::make_unique<PhysicsScene2D>();
    previous_ = current.exchange(this);
    auto init = std::make_shared<Scene>("Init", scenes_.nextHandle++);
    init->isLoaded_ = true;
    scenes_.scenes.push_back(init);
    scenes_.active = init.get();
}

Engine::~Engine() {
    TearDown();
    current.store(previous_);
}

void Engine::TearDown() {
    // Shutdown hooks run while scenes, tasks and the dispatcher are still usable.
    RunHooks(shutdownHooks_);
    shutdownHooks_.clear();
    // From here Retire and ComponentDestroyed do nothing, because the lists they serve are dropped
    // whole below.
    shuttingDown_ = true;
    // Scenes first so OnDisable/OnDestroy run (registries of later layers empty themselves).
    for (int round = 0; round < 8; ++round) {
        // OnDestroy code may create further scenes or kept-alive objects, so the sweep repeats
        // until a round finds none, eight rounds at most. The copied list keeps the scenes alive
        // while the engine's own references are cleared.
        auto list = scenes_.scenes;
        if (scenes_.keepAlive) list.push_back(scenes_.keepAlive);
        if (list.empty()) break;
        scenes_.scenes.clear();
        scenes_.keepAlive.reset();
        scenes_.active = nullptr;
        for (auto& sc : list) {
            auto roots = sc->roots_;
            for (auto& r : roots) r->DestroyNow();
            sc->isLoaded_ = false;
            sc->roots_.clear();
            sc->destroyed_ = true;
        }
    }
    for (auto& r : routines_) r->Stop();
    routines_.clear();
    dispatcher_->Close();
    // These two lists hold bare coroutine handles that own nothing. They are emptied before the
    // suspended frames are destroyed, so no dangling handle is left to resume.
    nextFrameTasks_.clear();
    timers_.clear();
    scenes_.ops.clear();
    detail::DestroyAllSuspendedTaskFrames();
    update_ = {};
    fixedUpdate_ = {};
    lateUpdate_ = {};
    startQueue_.clear();
    retired_.clear();
    destroys_.clear();
    preUpdateHooks_.clear();
    fixedHooks_.clear();
    postLateHooks_.clear();
    drawHooks_.clear();
    resources_.clear();
    templates_.clear();
    scenes_.builders.clear();
    defaultPhysics_.reset();
    NetRoles::Reset();
}

Engine* Engine::Current() {
    // Acquire ordering lets another thread that sees the pointer also see what the constructor set
    // before publishing it, such as the dispatcher and the main thread's id.
    return current.load(std::memory_order_acquire);
}

bool Engine::IsMainThread() {
    auto* e = Current();
    // With no engine alive, every thread counts as the main one.
    return !e || e->mainThread_ == std::this_thread::get_id();
}

// Call only from inside a catch block: rethrowing with no exception in flight terminates the
// program.
void Engine::LogCurrentException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("unknown exception");
    }
}

void Engine::Post(std::function<void()> fn) {
    dispatcher_->Post(std::move(fn));
}

// All five hook lists draw ids from one counter, so RemoveHook can find a hook by id alone.
HookId Engine::AddPreUpdateHook(std::function<void()> hook) {
    preUpdateHooks_.push_back({++nextHookId_, std::move(hook)});
    return nextHookId_;
}
HookId Engine::AddFixedUpdateHook(std::function<void()> hook) {
    fixedHooks_.push_back({++nextHookId_, std::move(hook)});
    return nextHookId_;
}
HookId Engine::AddPostLateUpdateHook(std::function<void()> hook) {
    postLateHooks_.push_back({++nextHookId_, std::move(hook)});
    return nextHookId_;
}
HookId Engine::AddDrawHook(std::function<void()> hook) {
    drawHooks_.push_back({++nextHookId_, std::move(hook)});
    return nextHookId_;
}
HookId Engine::AddShutdownHook(std::function<void()> hook) {
    shutdownHooks_.push_back({++nextHookId_, std::move(hook)});
    return nextHookId_;
}
void Engine::RemoveHook(HookId id) {
    for (auto* list :
         {&preUpdateHooks_, &fixedHooks_, &postLateHooks_, &drawHooks_, &shutdownHooks_})
        for (auto& h : *list)
            if (h.id == id) h.fn = nullptr;  // erased after the run, safe from inside a hook
}

void Engine::RunHooks(std::vector<Hook>& hooks) {
    // Hooks added during the run wait for the next one, as the count is fixed here. Indexing
    // rather than iterators survives a reallocation by such an addition, and a hook removed before
    // its turn is skipped.
    std::size_t n = hooks.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto fn = hooks[i].fn;  // copy: the hook may add or remove hooks
        if (fn) Engine::Guarded(fn);
    }
    std::erase_if(hooks, [](const Hook& h) { return !h.fn; });
}

Scene* Engine::TargetScene() const {
    // While a scene is being built it takes precedence over the active scene.
    return scenes_.building ? scenes_.building : scenes_.active.get();
}

std::vector<PhysicsScene2D*> Engine::AllPhysicsScenes() const {
    std::vector<PhysicsScene2D*> out;
    if (defaultPhysics_) out.push_back(defaultPhysics_.get());
    for (auto& s : scenes_.scenes)
        if (s->ownPhysics_) out.push_back(s->ownPhysics_.get());
    return out;
}

// Pairs each phase the component has a callback for with its slot: 0 for Update, 1 for
// FixedUpdate, 2 for LateUpdate. CompactComponents relies on the same numbering.
template <class F>
void Engine::ForEachPhaseOf(const Component& c, F&& each) {
    auto& slots = const_cast<Component&>(c).phaseSlots_;
    if (c.callbacks_ & detail::kUpdateCallback) each(update_, slots[0]);
    if (c.callbacks_ & detail::kFixedUpdateCallback) each(fixedUpdate_, slots[1]);
    if (c.callbacks_ & detail::kLateUpdateCallback) each(lateUpdate_, slots[2]);
}

void Engine::RegisterComponent(Component* c) {
    constexpr std::uint8_t kPhases =
        detail::kUpdateCallback | detail::kFixedUpdateCallback | detail::kLateUpdateCallback;
    // A component with only a Start callback, or none, gets no list entry and stays unregistered.
    if (c->registered_ || (c->callbacks_ & kPhases) == 0) return;
    c->registered_ = true;
    auto self = std::static_pointer_cast<Component>(c->shared_from_this());
    ForEachPhaseOf(*c, [&](PhaseList& list, std::uint32_t& slot) {
        // The index lets ComponentDestroyed find the entry without a search.
        slot = static_cast<std::uint32_t>(list.items.size());
        list.items.push_back(self);
    });
}

void Engine::QueueStart(Component* c) {
    // No check for duplicates here; RunStartPhase skips a component that has already started.
    c->startQueued_ = true;
    startQueue_.push_back(std::static_pointer_cast<Component>(c->shared_from_this()));
}

void Engine::ComponentDestroyed(const Component& c) {
    if (shuttingDown_) return;
    ForEachPhaseOf(c, [&](PhaseList& list, std::uint32_t slot) {
        // A component that was never registered still has slot 0, which may be someone else's
        // entry, so the pointer is compared too. The entry is emptied rather than erased, since
        // erasing would shift other components' slots and upset a walk in progress.
        if (slot >= list.items.size() || list.items[slot].get() != &c) return;
        // Its memory goes at the end of the frame, as a destroyed object's does.
        retired_.push_back(std::move(list.items[slot]));
        ++list.empty;
    });
}

void Engine::Retire(std::shared_ptr<Object> object) {
    if (!shuttingDown_) retired_.push_back(std::move(object));
}

void Engine::ScheduleDestroy(Object* target, double delaySeconds) {
    if (!target || target->destroyed_) return;
    target->destroying_ = true;
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        // The whole subtree is flagged at once, although the destroy itself comes later. A target
        // that is a single component flags just itself.
        std::function<void(GameObject&)> mark = [&](GameObject& g) {
            g.destroying_ = true;
            for (auto& c : g.components_) c->destroying_ = true;
            for (auto& ch : g.children_) mark(*ch);
        };
        mark(*go);
    }
    // The delay counts in scaled game time: 2 s asked for at time 10 falls due at 12, and does not
    // elapse while the time scale is 0. Negative delays count as 0.
    destroys_.push_back(
        {target->weak_from_this(), target, time_.time + std::max(0.0, delaySeconds)});
}

void Engine::RunDeferredDestroys(bool all) {
    if (destroys_.empty()) return;
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& d : destroys_) (all || d.due <= time_.time + 1e-9 ? due : later).push_back(d);
    // Stored before any destroy runs, so destroys scheduled from OnDestroy are appended here and
    // wait for the next call.
    destroys_ = std::move(later);
    for (auto& d : due) {
        // The lock keeps the target alive through its own destroy; a target already gone or
        // destroyed is skipped.
        auto alive = d.target.lock();
        if (!alive || alive->destroyed_) continue;
        if (auto* go = dynamic_cast<GameObject*>(d.raw))
            go->DestroyNow();
        else if (auto* c = dynamic_cast<Component*>(d.raw))
            c->DestroyNow();
    }
}

void Engine::AddRoutine(std::shared_ptr<detail::RoutineRunner> r) {
    routines_.push_back(std::move(r));
}

void Engine::ScheduleNextFrame(std::coroutine_handle<> h) {
    nextFrameTasks_.push_back(h);
}

void Engine::ScheduleAt(double clockSeconds, std::coroutine_handle<> h) {
    timers_.push_back({clockSeconds, ++timerSeq_, h});
}

void Engine::RunCompletions() {
    dispatcher_->Drain();
    // Taken out first, so a task that awaits the next frame again is queued for the following one
    // instead of resuming in this loop.
    auto next = std::move(nextFrameTasks_);
    nextFrameTasks_.clear();
    for (auto h : next) h.resume();
    // Timers compare against the engine clock, not scaled game time, so the time scale does not
    // affect them.
    double now = clock_->NowSeconds();
    std::vector<Timer> due;
    // Due timers leave the list before any is resumed, because a resumed task may call ScheduleAt
    // and change it.
    std::erase_if(timers_, [&](const Timer& t) {
        if (t.at <= now + 1e-9) {
            due.push_back(t);
            return true;
        }
        return false;
    });
    // Earliest deadline first, ties in the order scheduled: deadlines 5.0, 5.0 and 4.5 with
    // sequence 1, 2 and 3 resume as 3, 1, 2.
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
    for (auto& t : due) t.handle.resume();
    ProcessSceneOps();
}

void Engine::RunStartPhase() {
    // Repeats until the queue stays empty, so a component enabled by another's Start is started in
    // this same phase.
    while (!startQueue_.empty()) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& c : queue) {
            if (c->destroyed_) continue;
            c->startQueued_ = false;
            // One disabled before its turn is dropped unstarted; with the queued flag cleared it
            // can be queued again.
            if (c->started_ || !c->enabledState_) continue;
            // Set even without a Start callback, because ForEachComponent skips components that
            // have not started. Being set before the call, it also prevents a second attempt if
            // Start throws.
            c->started_ = true;
            if (c->callbacks_ & detail::kStartCallback) Engine::Guarded([&] { c->Start(); });
        }
    }
}

template <class F>
void Engine::ForEachComponent(PhaseList& list, F&& call) {
    // Components registered during the walk are not started yet, so the count is taken once.
    const std::size_t n = list.items.size();
    // A thousand rooms' components do not fit the cache, and the next one's address is only
    // known from the list: fetching a few ahead hides most of the wait for each one's flags,
    // and for its transform, which most calls read, once the component itself has arrived.
    constexpr std::size_t kAhead = 6;
    constexpr std::size_t kTransformAhead = 3;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(list.items[i + kAhead].get());
        if (i + kTransformAhead < n) {
            if (const Component* next = list.items[i + kTransformAhead].get())
                __builtin_prefetch(next->transform_);
        }
        // The raw pointer stays good even if the component destroys itself in the call: its
        // reference moves to the retired list, which Step empties after the walks.
        Component* c = list.items[i].get();
        if (c == nullptr || c->destroyed_ || !c->started_ || !c->enabledState_) continue;
        Engine::Guarded([&] { call(*c); });
    }
}

void Engine::RunFixedSteps() {
    constexpr double kEpsilon = 1e-7;
    // Time left over carries to later frames: with a step of 0.02 and 0.05 elapsed, steps run at
    // 0.02 and 0.04 and 0.01 remains. The epsilon keeps rounding from delaying a step that is just
    // due. The step length must be above zero or the loop would not end.
    while (time_.fixedTime + time_.fixedDeltaExact <= time_.time + kEpsilon) {
        time_.fixedTime += time_.fixedDeltaExact;
        time_.inFixedStep = true;
        ForEachComponent(fixedUpdate_, [](Component& c) { c.FixedUpdate(); });
        RunHooks(fixedHooks_);
        time_.inFixedStep = false;
    }
}

void Engine::CompactComponents() {
    for (int phase = 0; phase < 3; ++phase) {
        PhaseList& list = phase == 0 ? update_ : phase == 1 ? fixedUpdate_ : lateUpdate_;
        // Compacts once at least an eighth of the entries are empty: of 100, 12 empty gives 96 and
        // waits, 13 gives 104 and compacts. It must run outside a walk, since entries move and
        // their slots are rewritten.
        if (list.empty == 0 || list.empty * 8 < list.items.size()) continue;
        std::erase(list.items, nullptr);
        list.empty = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i)
            list.items[i]->phaseSlots_[phase] = static_cast<std::uint32_t>(i);
    }
}

void Engine::Step(double deltaSeconds) {
    if (deltaSeconds < 0) deltaSeconds = 0;
    // Advanced before RunCompletions, so timers falling due within this step fire in this frame.
    if (manualClock_) manualClock_->Advance(deltaSeconds);
    time_.frameCount += 1;
    time_.unscaledDeltaTime = static_cast<float>(deltaSeconds);
    time_.unscaledTime += deltaSeconds;
    // At a time scale of 0.5, a step of 0.02 adds 0.02 to unscaled time and 0.01 to game time.
    double scaled = deltaSeconds * static_cast<double>(time_.timeScale);
    time_.deltaTime = static_cast<float>(scaled);
    time_.time += scaled;

    RunCompletions();
    RunHooks(preUpdateHooks_);
    RunStartPhase();
    RunFixedSteps();
    ForEachComponent(update_, [](Component& c) { c.Update(); });
    RunRoutines();
    ForEachComponent(lateUpdate_, [](Component& c) { c.LateUpdate(); });
    RunHooks(postLateHooks_);
    RunDeferredDestroys();
    CompactComponents();
    // Swapped into a local first, because destructors run here may retire more objects; those go
    // to the member list and wait for the next frame.
    std::vector<std::shared_ptr<Object>> retired;
    retired.swap(retired_);
    retired.clear();
    RunHooks(drawHooks_);
}

void Engine::StepFrames(int frames, double deltaSeconds) {
    for (int i = 0; i < frames; ++i) Step(deltaSeconds);
}

void Engine::Run(int targetFrameRate, const std::function<bool()>& shouldStop) {
    targetFrameRate_ = targetFrameRate;
    Run(shouldStop);
}

double Engine::NextFrameDue(double due, double now, double period) {
    // With a period of 0.02 and due at 1.00, finishing at 1.03 keeps 1.02, so the next frame
    // starts at once and catches up. Finishing at 1.05 is more than a period late, so the schedule
    // restarts from 1.05 instead of rushing through the missed frames.
    const double next = due + period;
    return now - next > period ? now : next;
}

void Engine::Run(const std::function<bool()>& shouldStop) {
    double last = clock_->NowSeconds();
    double due = last;
    while (!shouldStop || !shouldStop()) {
        // Read anew each pass, so a changed target rate takes effect on the next frame; zero or
        // less means 60.
        int fps = targetFrameRate_ > 0 ? targetFrameRate_ : 60;
        double frameStart = clock_->NowSeconds();
        // A frame that took too long counts as kMaximumFrameDelta: its fixed steps then cost at
        // most that many, so one slow frame cannot make every later one slower still.
        double delta = manualClock_ ? 1.0 / fps : std::min(frameStart - last, kMaximumFrameDelta);
        last = frameStart;
        Step(delta);
        if (manualClock_) continue;
        const double now = clock_->NowSeconds();
        due = NextFrameDue(due, now, 1.0 / fps);
        const double wait = due - now;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

}  // namespace zoo::engine
