/*
 * Drives a component through waking, enabling, disabling and destruction, and starts and stops its
 * coroutines. enabled_ holds the requested setting, while enabledState_ records whether the enable
 * step has taken effect, so OnEnable and OnDisable stay paired. User callbacks go through
 * Engine::Guarded, and flags are set before each call so that re-entrant calls see the new state.
 */
#include "engine/component.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace zoo::engine {

Component::Component() = default;
Component::~Component() = default;

const std::string& Component::name() const {
    return gameObject_->name();
}

bool Component::isActiveAndEnabled() const {
    return enabledState_ && !destroyed_;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) {
        Activate();
    } else if (enabledState_) {
        enabledState_ = false;
        Engine::Guarded([this] { OnDisable(); });
    }
}

void Component::Activate() {
    if (destroyed_ || !gameObject_) return;
    GameObject& g = *gameObject_;
    if (!g.IsLive() || !g.activeInHierarchy()) return;
    // Awake or OnEnable may destroy this component, so a strong reference keeps its memory valid
    // until the method returns.
    auto keep = shared_from_this();
    auto* engine = Engine::Current();
    if (!awoken_) {
        awoken_ = true;
        if (engine) engine->RegisterComponent(this);
        Engine::Guarded([this] { Awake(); });
    }
    // Everything is tested again because Awake may have disabled or destroyed the component,
    // deactivated its object, or already enabled it through a nested call.
    if (enabled_ && !enabledState_ && !destroyed_ && g.activeInHierarchy() && g.IsLive()) {
        enabledState_ = true;
        Engine::Guarded([this] { OnEnable(); });
        if (callbacks_ != detail::kNoFrameCallbacks && !started_ && !startQueued_ && engine)
            engine->QueueStart(this);
    }
}

void Component::Deactivate() {
    StopAllCoroutines();
    if (enabledState_) {
        enabledState_ = false;
        Engine::Guarded([this] { OnDisable(); });
    }
}

void Component::DestroyNow() {
    if (destroyed_) return;
    auto keep = shared_from_this();
    Deactivate();
    // A component that never woke gets no OnDestroy.
    if (awoken_) Engine::Guarded([this] { OnDestroy(); });
    MarkDestroyed();
    auto& list = gameObject_->components_;
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [this](const std::shared_ptr<Component>& c) { return c.get() == this; }),
        list.end());
    // A call of this component may still be on the stack; the memory goes at the end of frame.
    if (auto* engine = Engine::Current()) engine->Retire(std::move(keep));
}

void Component::MarkDestroyed() {
    if (destroyed_) return;
    destroyed_ = true;
    destroying_ = true;
    if (registered_)
        if (auto* engine = Engine::Current()) engine->ComponentDestroyed(*this);
}

Coroutine Component::StartCoroutine(Routine routine) {
    if (!routine.valid()) return {};
    auto* engine = Engine::Current();
    if (!engine || destroyed_ || destroying_ || !gameObject_->activeInHierarchy() ||
        !gameObject_->IsLive()) {
        Log::Error("Coroutine couldn't be started because the game object '" + gameObject_->name() +
                   "' is inactive!");
        return {};
    }
    // Finished, stopped and expired runners are pruned on each start, which keeps the list from
    // growing with every coroutine ever run.
    std::erase_if(routines_, [](const std::weak_ptr<detail::RoutineRunner>& w) {
        auto r = w.lock();
        return !r || r->done || r->stopped;
    });
    auto runner = std::make_shared<detail::RoutineRunner>();
    runner->host = std::static_pointer_cast<Component>(shared_from_this());
    routines_.push_back(runner);
    runner->root = routine.Release();
    runner->root.promise().runner = runner.get();
    runner->current = runner->root;
    engine->AddRoutine(runner);
    // The first stretch of the routine runs inside this call, so the runner must already be linked
    // to its host and registered with the engine. The returned handle may therefore refer to a
    // routine that has already finished.
    runner->Resume();
    return Coroutine(runner);
}

void Component::StopCoroutine(const Coroutine& handle) {
    // A handle is honoured only by the component that started it; an expired or foreign one is
    // ignored.
    if (auto r = handle.runner().lock(); r && r->host.get() == this) r->Stop();
}

void Component::StopAllCoroutines() {
    // Routines that frame destructors start while these stop are kept.
    auto list = std::move(routines_);
    routines_.clear();
    for (auto& w : list)
        if (auto r = w.lock()) r->Stop();
}

}  // namespace zoo::engine
