#pragma once

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/clock.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "engine/time.h"

namespace zoo::engine {

class Component;
class GameObject;
class PhysicsScene2D;
class Scene;

namespace detail {

class MainThreadDispatcher;
class RoutineRunner;
struct AsyncOperationState;

struct TimeState {
    double time = 0.0;
    float deltaTime = 0.0f;
    double unscaledTime = 0.0;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    /// The fixed step as the decimal it was set as (0.05f -> 0.05), so fixed time and frame
    /// time, both sums of decimal steps, stay in lockstep over long runs.
    double fixedDeltaExact = 0.02;
    double fixedTime = 0.0;
    float timeScale = 1.0f;
    std::int64_t frameCount = 0;
    double startSeconds = 0.0;
    bool inFixedStep = false;
};

struct SceneOp {
    bool load = true;
    std::string name;
    LoadSceneMode mode = LoadSceneMode::Single;
    LocalPhysicsMode physics = LocalPhysicsMode::None;
    Ref<Scene> target;
    std::shared_ptr<AsyncOperationState> op;
    std::int64_t requestedFrame = 0;
};

struct SceneState {
    std::vector<std::shared_ptr<Scene>> scenes;  // loaded (and loading) in order
    std::shared_ptr<Scene> keepAlive;
    Ref<Scene> active;
    Scene* building = nullptr;
    int nextHandle = 1;
    std::map<std::string, SceneBuilder, std::less<>> builders;
    std::vector<SceneOp> ops;
    Event<Scene&, LoadSceneMode> sceneLoaded;
    Event<Scene&> sceneUnloaded;
};

void ScheduleNextFrame(std::coroutine_handle<> h);
void ScheduleAt(double clockSeconds, std::coroutine_handle<> h);
std::shared_ptr<MainThreadDispatcher> CurrentDispatcher();
void RegisterResource(std::type_index type, std::string name, std::shared_ptr<void> asset);
std::shared_ptr<void> LoadResource(std::type_index type, std::string_view name);
std::vector<std::shared_ptr<void>> LoadAllResources(std::type_index type);

}  // namespace detail

using HookId = std::uint64_t;

/// The frame driver. One per process (tests make one per test; Engine::Current() serves the
/// statics; only one Engine should live at a time, since destroying one frees every suspended
/// task frame of the process). A frame (Step) runs, in this order:
///  1. main-thread completions: posted work, tasks resuming (NextFrame, Delay), async scene
///     loads/unloads requested in earlier frames;
///  2. pre-update hooks (network transports, HTTP polling);
///  3. Start for components enabled since the last start phase;
///  4. fixed steps while fixedTime + fixedDeltaTime <= time: FixedUpdate of components, then
///     fixed-update hooks (physics is stepped by scripts; trigger hooks follow each Simulate);
///  5. Update;  6. routines;  7. LateUpdate;  8. post-late-update hooks (network send);
///  9. deferred destroys that are due;  10. draw hooks.
/// Components enabled during a phase are not called in that phase's iteration (they start in
/// the next start phase). An exception escaping any hook, component call or routine is logged
/// with its message (Log::Error) and the frame goes on.
class Engine {
  public:
    /// Without a clock, a real steady clock.
    explicit Engine(std::shared_ptr<IClock> clock = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();
    /// The thread that made the current Engine (no Engine: always true).
    static bool IsMainThread();

    /// One frame with this unscaled delta. Never sleeps; with a ManualClock the clock is
    /// advanced by the delta first.
    void Step(double deltaSeconds);
    /// Steps the given number of frames of the same delta.
    void StepFrames(int frames, double deltaSeconds);
    /// Longest frame delta Run passes on; game time falls behind the clock beyond it.
    static constexpr double kMaximumFrameDelta = 1.0 / 3.0;
    /// Real-time loop for main(): paces frames at targetFrameRate (sleeping), measuring each
    /// frame's delta on the clock (at most kMaximumFrameDelta), until shouldStop() returns true.
    void Run(const std::function<bool()>& shouldStop);
    void Run(int targetFrameRate, const std::function<bool()>& shouldStop);
    /// Frames per second Run aims for; <= 0 means 60.
    int targetFrameRate() const { return targetFrameRate_; }
    /// When Run starts the frame after the one that was due at `due`, asked at `now`: one
    /// period later, so that a late wake-up or a slow frame is made up by the next wait instead
    /// of being added to every frame; once more than a period behind, at once, without a run of
    /// frames to catch up.
    static double NextFrameDue(double due, double now, double period);
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    IClock& clock() const { return *clock_; }
    /// Non-null when the engine was made with a ManualClock.
    ManualClock* manualClock() const { return manualClock_; }

    /// Thread-safe: runs fn on the main thread in the next completion phase.
    void Post(std::function<void()> fn);

    HookId AddPreUpdateHook(std::function<void()> hook);
    HookId AddFixedUpdateHook(std::function<void()> hook);
    HookId AddPostLateUpdateHook(std::function<void()> hook);
    HookId AddDrawHook(std::function<void()> hook);
    /// Runs first when the Engine is destroyed, before scenes are torn down (stop threads here).
    HookId AddShutdownHook(std::function<void()> hook);
    void RemoveHook(HookId id);
    /// True once the Engine is being destroyed (after the shutdown hooks ran).
    bool shuttingDown() const { return shuttingDown_; }

    /// Runs fn; an exception escaping it is logged with its message and the caller goes on.
    template <class F>
    static void Guarded(F&& fn) noexcept {
        try {
            fn();
        } catch (...) {
            LogCurrentException();
        }
    }

  private:
    friend class Component;
    friend class GameObject;
    friend class Physics2D;
    friend class PhysicsScene2D;
    friend class Scene;
    friend class SceneManager;
    friend class Templates;
    friend class Time;
    friend void Destroy(GameObject* object, double delaySeconds);
    friend void Destroy(Component* component, double delaySeconds);
    friend void detail::ScheduleNextFrame(std::coroutine_handle<> h);
    friend void detail::ScheduleAt(double clockSeconds, std::coroutine_handle<> h);
    friend std::shared_ptr<detail::MainThreadDispatcher> detail::CurrentDispatcher();
    friend void detail::RegisterResource(std::type_index type, std::string name,
                                         std::shared_ptr<void> asset);
    friend std::shared_ptr<void> detail::LoadResource(std::type_index type, std::string_view name);
    friend std::vector<std::shared_ptr<void>> detail::LoadAllResources(std::type_index type);

    /// Logs the exception being handled (Log::Error with its message).
    static void LogCurrentException() noexcept;

    // ---- Services of the engine's own classes. ----
    detail::TimeState& timeState() { return time_; }
    detail::SceneState& sceneState() { return scenes_; }
    /// Where a new object goes: the scene being built, else the active scene.
    Scene* TargetScene() const;
    std::map<std::string, TemplateBuilder, std::less<>>& templateBuilders() { return templates_; }
    PhysicsScene2D* defaultPhysics() const { return defaultPhysics_.get(); }
    std::vector<PhysicsScene2D*> AllPhysicsScenes() const;
    std::shared_ptr<detail::MainThreadDispatcher> dispatcher() const { return dispatcher_; }

    /// Puts a component that just got Awake into the lists of the phases it has callbacks for.
    void RegisterComponent(Component* c);
    void QueueStart(Component* c);
    /// A registered component's destroy was carried out: its phase lists compact at frame end.
    void ComponentDestroyed(const Component& c);
    /// Keeps a destroyed object's memory until the end of the frame, so a call still running
    /// on it (a synchronous unload, a component removing itself) finishes on live memory.
    void Retire(std::shared_ptr<Object> object);
    void ScheduleDestroy(Object* target, double delaySeconds);
    /// Objects whose destroy is due (all of them with all).
    void RunDeferredDestroys(bool all = false);
    void AddRoutine(std::shared_ptr<detail::RoutineRunner> r);
    void ScheduleNextFrame(std::coroutine_handle<> h);
    void ScheduleAt(double clockSeconds, std::coroutine_handle<> h);

    struct ResourceEntry {
        std::string name;
        std::shared_ptr<void> asset;
    };
    std::unordered_map<std::type_index, std::vector<ResourceEntry>>& resources() {
        return resources_;
    }

    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    struct PendingDestroy {
        std::weak_ptr<Object> target;
        Object* raw;
        double due;
    };
    struct Timer {
        double at;
        std::uint64_t seq;
        std::coroutine_handle<> handle;
    };
    void RunHooks(std::vector<Hook>& hooks);
    void RunStartPhase();
    void RunFixedSteps();
    /// Components of one frame phase in the order they got Awake. Each entry holds its
    /// component, so a call checks the destroyed flag on live memory without a weak lock. A
    /// destroyed component leaves an empty entry at its place; the list closes up only once
    /// the empty entries are an eighth of it, so a frame with a destroy does not walk every
    /// room's components again.
    struct PhaseList {
        std::vector<std::shared_ptr<Component>> items;
        std::size_t empty = 0;
    };
    template <class F>
    void ForEachComponent(PhaseList& list, F&& call);
    void RunRoutines();
    void RunCompletions();
    void ProcessSceneOps();
    void CompactComponents();
    /// Calls `each(list, slot)` for each phase list the component is in, with its place there.
    template <class F>
    void ForEachPhaseOf(const Component& c, F&& each);
    void TearDown();

    std::shared_ptr<IClock> clock_;
    ManualClock* manualClock_ = nullptr;
    std::shared_ptr<detail::MainThreadDispatcher> dispatcher_;
    std::thread::id mainThread_;
    Engine* previous_ = nullptr;
    int targetFrameRate_ = -1;
    detail::TimeState time_;
    detail::SceneState scenes_;
    std::unique_ptr<PhysicsScene2D> defaultPhysics_;
    std::map<std::string, TemplateBuilder, std::less<>> templates_;
    std::unordered_map<std::type_index, std::vector<ResourceEntry>> resources_;

    PhaseList update_;
    PhaseList fixedUpdate_;
    PhaseList lateUpdate_;
    std::vector<std::shared_ptr<Component>> startQueue_;
    std::vector<std::shared_ptr<Object>> retired_;
    std::vector<PendingDestroy> destroys_;
    std::vector<std::shared_ptr<detail::RoutineRunner>> routines_;
    std::vector<std::coroutine_handle<>> nextFrameTasks_;
    std::vector<Timer> timers_;
    std::uint64_t timerSeq_ = 0;

    HookId nextHookId_ = 0;
    std::vector<Hook> preUpdateHooks_;
    std::vector<Hook> fixedHooks_;
    std::vector<Hook> postLateHooks_;
    std::vector<Hook> drawHooks_;
    std::vector<Hook> shutdownHooks_;
    bool shuttingDown_ = false;
};

}  // namespace zoo::engine
