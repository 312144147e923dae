/*
 * Runs routines and tasks frame by frame on a manual clock and checks when they resume, how errors
 * travel and what happens when their host or engine goes away. Routines belong to a component and
 * stop with it, while tasks stand on their own and may be completed from another thread. Both
 * advance only inside an engine step once they have reached their first wait, so the tests count
 * steps of 0.05 s to pin down the exact frame of each resumption.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/scene_manager.h"
#include "engine/task.h"

using namespace zoo::engine;

namespace {

// Has no behaviour of its own; it only gives routines a component to run on.
class Host : public Component {};

class RoutineTaskTest : public ::testing::Test {
  protected:
    Engine engine{std::make_shared<ManualClock>()};
    // Declared after the engine because members are initialised in order, and creating an object
    // needs the engine to exist.
    Host* host = GameObject::Create("host")->AddComponent<Host>();
};

// Notes the frame number before and after the wait, so the difference is the length of the wait in
// frames.
Routine Wait(double seconds, bool realtime, std::vector<std::int64_t>* frames) {
    frames->push_back(Time::frameCount());
    if (realtime)
        co_await WaitForSecondsRealtime(seconds);
    else
        co_await WaitForSeconds(seconds);
    frames->push_back(Time::frameCount());
}

TEST_F(RoutineTaskTest, WaitsResumeInTheFirstFrameAtOrPastTheirEnd) {
    struct Case {
        double seconds;
        bool realtime;
        float timeScale;
        std::int64_t expectedFrames;  // frames after the starting one
    };
    // 0.05 s frames: 5.5 s is exactly 110 frames despite float drift; scaled waits stretch
    // with the time scale, real-time ones do not; a zero wait still lasts a frame.
    const Case cases[] = {{5.5, false, 1.0f, 110},
                          {5.5, true, 0.5f, 110},
                          {1.0, false, 0.5f, 40},
                          {0.0, false, 1.0f, 1},
                          {0.07, false, 1.0f, 2}};
    for (const Case& c : cases) {
        Time::SetTimeScale(c.timeScale);
        std::vector<std::int64_t> frames;
        // Started inside a frame, before that frame's routines phase.
        HookId hook = engine.AddPreUpdateHook(
            [&] { host->StartCoroutine(Wait(c.seconds, c.realtime, &frames)); });
        engine.Step(0.05);
        // Left in place, the hook would start another routine on each step, and their entries
        // would mix with the ones measured.
        engine.RemoveHook(hook);
        ASSERT_EQ(frames.size(), 1u) << "runs at once up to the first wait";
        // The limit keeps a wait that never ends from hanging the test; the longest case needs 110
        // steps.
        for (int i = 0; i < 500 && frames.size() < 2; ++i) engine.Step(0.05);
        ASSERT_EQ(frames.size(), 2u);
        // At scale 0.5 a frame adds 0.025 s of scaled time, so 1.0 s takes 40 frames. A wait of
        // 0.07 s is not over after one frame and ends in the second, at 0.10 s.
        EXPECT_EQ(frames[1] - frames[0], c.expectedFrames)
            << c.seconds << " s, scale " << c.timeScale;
    }
}

// Counts before it waits, so starting it already gives one tick and each further frame adds one.
Routine Ticker(int* ticks) {
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTaskTest, RoutineStopsWithItsHostAndOnDeactivation) {
    int a = 0, b = 0, c = 0;
    host->StartCoroutine(Ticker(&a));
    auto* other = GameObject::Create("other")->AddComponent<Host>();
    other->StartCoroutine(Ticker(&b));
    Coroutine third = host->StartCoroutine(Ticker(&c));
    EXPECT_EQ(a, 1);
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_EQ(a, 3);
    host->StopCoroutine(third);
    EXPECT_FALSE(third.IsRunning());
    Destroy(&other->gameObject());
    // Unlike the destroy above, deactivation stops the host's routines at once, so the first
    // counter stays at 3.
    host->gameObject().SetActive(false);
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);  // the destroy lands at the end of the frame: one more tick
    EXPECT_EQ(c, 3);

    LogCapture capture;
    // On an inactive object the start yields an empty handle and a logged error, and the routine
    // does not tick.
    EXPECT_FALSE(host->StartCoroutine(Ticker(&a)));
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error,
        "Coroutine couldn't be started because the game object 'host' is inactive!"));
}

Routine Child(std::vector<std::string>* log) {
    log->push_back("child start");
    co_await NextFrame{};
    log->push_back("child end");
}
Routine Failing() {
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
}
// Awaiting another routine runs it as part of this one, and what it throws comes out of the
// co_await, where it can be caught.
Routine Parent(std::vector<std::string>* log) {
    co_await Child(log);
    log->push_back("parent after child");
    try {
        co_await Failing();
    } catch (const std::exception& e) {
        log->push_back(e.what());
    }
    // The log gets only four entries in this test, so the parent is still waiting here when the
    // test ends.
    auto filled = [log] { return log->size() > 100; };
    co_await WaitUntil(filled);
}

TEST_F(RoutineTaskTest, NestedRoutinesRunInlineAndPassErrorsUp) {
    std::vector<std::string> log;
    host->StartCoroutine(Parent(&log));
    EXPECT_EQ(log, std::vector<std::string>{"child start"});
    // The child ends and the parent goes on in the same frame, up to the wait inside Failing. The
    // exception therefore needs one more step.
    engine.Step(0.05);
    EXPECT_EQ(log, (std::vector<std::string>{"child start", "child end", "parent after child"}));
    engine.Step(0.05);
    EXPECT_EQ(log.back(), "routine broke");
}

// The source is passed by value, but copies share one state: a result set through another copy
// completes this await.
Task<int> Sum(TaskCompletionSource<int> source, int add) {
    int v = co_await source.task();
    co_await NextFrame{};
    co_return v + add;
}
Task<void> Fail(std::string message) {
    co_await NextFrame{};
    throw std::runtime_error(message);
}
Task<std::string> Catch() {
    try {
        co_await Fail("inner failure");
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "nothing";
}

Task<int> RecordThread(Task<int> inner, std::thread::id* resumedOn) {
    int v = co_await inner;
    *resumedOn = std::this_thread::get_id();
    co_return v;
}

TEST_F(RoutineTaskTest, TaskResumesOnMainThreadAfterCompletionFromAnotherThread) {
    TaskCompletionSource<int> source;
    std::thread::id resumedOn;
    auto task = RecordThread(Sum(source, 1), &resumedOn);
    // The lambda is mutable because setting the result changes its captured copy. Joining the
    // worker first proves that the result was set before the check below.
    std::thread worker([source]() mutable { source.SetResult(41); });
    worker.join();
    EXPECT_FALSE(task.IsCompleted()) << "nothing runs until the main thread drains";
    engine.Step(0.05);  // completion posted, then NextFrame inside Sum
    engine.Step(0.05);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 42);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(RoutineTaskTest, TaskErrorsPropagateAndDetachedFailuresAreLogged) {
    LogCapture capture;
    auto caught = Catch();
    // Nobody awaits this task, so Forget reports its failure to the log, with the given text in
    // front.
    Fail("background failure").Forget("[Test] step");
    auto plain = Fail("plain");
    plain.Forget();
    // Each of the three tasks waits for a single frame, so one step finishes them all.
    engine.Step(0.05);
    ASSERT_TRUE(caught.IsCompleted());
    EXPECT_EQ(caught.Result(), "caught inner failure");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[Test] step: background failure"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "plain"));
    // Forgetting a task does not use it up: the handle still shows the failure and throws it again
    // when asked for the result.
    EXPECT_TRUE(plain.IsFaulted());
    EXPECT_THROW(plain.Result(), std::runtime_error);
}

TEST_F(RoutineTaskTest, DelayUsesTheEngineClockAndRoutinesAwaitTasks) {
    auto delayed = []() -> Task<int> {
        co_await Delay(2000);
        co_return 7;
    }();
    int seen = 0;
    auto waiter = [](Task<int> t, int* out) -> Routine { *out = co_await t; };
    host->StartCoroutine(waiter(delayed, &seen));
    // The delay is 2000 ms: 39 steps reach 1.95 s, and the 40th reaches 2.00 s and completes it.
    engine.StepFrames(39, 0.05);  // 1.95 s
    EXPECT_FALSE(delayed.IsCompleted());
    engine.Step(0.05);
    EXPECT_TRUE(delayed.IsCompleted());
    EXPECT_EQ(seen, 7);  // resumed in the routines phase of the same frame
}

TEST_F(RoutineTaskTest, DroppedSourceFailsTheTaskAndPendingFramesDieWithTheEngine) {
    Task<int> orphan;
    {
        TaskCompletionSource<int> source;
        // The source goes out of scope without a result, which fails its task instead of leaving
        // the waiter suspended. The task is a parameter because this temporary lambda is gone
        // before the coroutine resumes, and captures would go with it.
        orphan = [](Task<int> t) -> Task<int> { co_return co_await t; }(source.task());
    }
    engine.Step(0.05);
    ASSERT_TRUE(orphan.IsFaulted());
    EXPECT_THROW(orphan.Result(), std::runtime_error);

    // Frames still suspended when an engine goes away are freed (checked under ASan) and a
    // later completion resumes nothing.
    TaskCompletionSource<int> late;
    Task<int> pending;
    {
        Engine inner(std::make_shared<ManualClock>());
        pending = [](Task<int> t) -> Task<int> { co_return co_await t; }(late.task());
        // Together with the line above and the one below, this leaves three kinds of waiting
        // frames: on an outside source, on another task and on time.
        [](Task<int> t) -> Task<void> { co_await t; }(pending).Forget();
        []() -> Task<void> { co_await Delay(1000); }().Forget();
    }
    // The frame that waited for this result went away with the inner engine, so pending stays
    // incomplete.
    late.SetResult(1);
    EXPECT_FALSE(pending.IsCompleted());
}

TEST_F(RoutineTaskTest, ExceptionsInHooksAndComponentsAreLoggedAndTheLoopGoesOn) {
    struct Thrower : Component {
        int updates = 0;
        void Update() override {
            // Counted before the throw, so the count shows that the component is still updated in
            // the second frame after failing in the first.
            ++updates;
            throw std::runtime_error("update broke");
        }
    };
    auto* thrower = GameObject::Create("t")->AddComponent<Thrower>();
    int hookRuns = 0, lateHookRuns = 0;
    engine.AddPreUpdateHook([&] {
        ++hookRuns;
        throw std::runtime_error("hook broke");
    });
    // Runs late in the frame, after both failures, so its count shows that the rest of the frame
    // still takes place.
    engine.AddPostLateUpdateHook([&] { ++lateHookRuns; });
    LogCapture capture;
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_EQ(hookRuns, 2);
    EXPECT_EQ(thrower->updates, 2);
    EXPECT_EQ(lateHookRuns, 2);
    // One entry for each throw: two frames give exactly two of each message.
    EXPECT_EQ(capture.Count(LogLevel::Error, "hook broke"), 2);
    EXPECT_EQ(capture.Count(LogLevel::Error, "update broke"), 2);
}

}  // namespace
