/*
 * Checks the retry loop for writes on a stepped clock, and how a response becomes the outcome of
 * one attempt. Scripted outcomes take the place of real writes: RetryWrite calls the scripted
 * function with the attempt number and waits after a failure while the test steps frames. It ends
 * at the first success or after five failures, and the start times, log lines and result are
 * compared with the plan.
 */
#include "backend/write_retry.h"

#include "backend_fixture.h"
#include "engine/time.h"

namespace zoo::backend::testing {
namespace {

/// Attempts that end as scripted, the last entry repeating; each records when it ran.
struct ScriptedAttempts {
    // Needs at least one entry, because the index into it is computed as a size minus one.
    std::vector<WriteAttempt> script;
    // Doubles as the attempt counter: its size before a push is the number of attempts already
    // made.
    std::vector<double> startedAt;

    std::function<engine::Task<WriteAttempt>(int)> Attempt() {
        // The function captures this, so the object must outlive the task that calls it.
        return [this](int n) {
            EXPECT_EQ(n, static_cast<int>(startedAt.size()) + 1);
            startedAt.push_back(engine::Time::realtimeSinceStartup());
            // Stays on the last entry once the script runs out: with one entry, attempt 3 gives
            // min(3, 1) - 1 = 0.
            size_t index = std::min(startedAt.size(), script.size()) - 1;
            // Already complete, so the time between attempts comes from the retry waits alone.
            return engine::Task<WriteAttempt>::FromResult(script[index]);
        };
    }
};

TEST_F(BackendTest, RetriedWritesBackOffOverAboutTwoMinutesLoggingEachFailure) {
    ScriptedAttempts attempts{{WriteAttempt::Failed("status 500: down")}, {}};
    LogCapture log;
    auto writing = RetryWrite("[Test] The row", attempts.Attempt());
    // 1000 steps of 0.25 s give 250 s, well over the 120 s needed, and keep a task that never
    // completes from hanging the test.
    for (int i = 0; i < 1000 && !writing.IsCompleted(); ++i) Frame(0.25);
    ASSERT_TRUE(writing.IsCompleted());

    // The waits double from 8 s and add up to these starts: 8, 8 + 16 = 24, 24 + 32 = 56, 56 + 64
    // = 120.
    const std::vector<double> expected = {0, 8, 24, 56, 120};
    ASSERT_EQ(attempts.startedAt.size(), expected.size());
    // A wait can end up to one frame late, so the tolerance is just above the frame of 0.25 s.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(attempts.startedAt[i], expected[i], 0.26) << "attempt " << i + 1;
    EXPECT_EQ(writing.Result().done, false);
    EXPECT_EQ(writing.Result().reason, "gave up after 5 attempts, the last: status 500: down");
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, LogLevel::Warning);
        lines.push_back(line.text);
    }
    // The fifth line names no next attempt, as the loop gives up there without a further wait.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[Test] The row: attempt 1 of 5 failed: status 500: down; next attempt "
                         "in 8 s",
                         "[Test] The row: attempt 2 of 5 failed: status 500: down; next attempt "
                         "in 16 s",
                         "[Test] The row: attempt 3 of 5 failed: status 500: down; next attempt "
                         "in 32 s",
                         "[Test] The row: attempt 4 of 5 failed: status 500: down; next attempt "
                         "in 64 s",
                         "[Test] The row: attempt 5 of 5 failed: status 500: down",
                     }));
}

TEST_F(BackendTest, RetriedWritesStopOnceDone) {
    struct Case {
        std::string name;
        std::vector<WriteAttempt> script;
        size_t attempts;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"done at once", {WriteAttempt::Done()}, 1, ""},
        {"done at the third",
         {WriteAttempt::Failed("a"), WriteAttempt::Failed("b"), WriteAttempt::Done("stored")},
         3,
         "stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAttempts attempts{c.script, {}};
        LogCapture log;
        auto writing = RetryWrite("[Test] The row", attempts.Attempt());
        for (int i = 0; i < 1000 && !writing.IsCompleted(); ++i) Frame(0.25);
        ASSERT_TRUE(writing.IsCompleted());
        EXPECT_EQ(attempts.startedAt.size(), c.attempts);
        EXPECT_TRUE(writing.Result().done);
        // The note given to Done() arrives as the reason, so a filled reason does not by itself
        // mean failure.
        EXPECT_EQ(writing.Result().reason, c.note);
        EXPECT_EQ(log.lines().size(), c.attempts - 1);  // one warning per failed attempt
    }
}

TEST(WriteAttemptTest, ResponsesBecomeAttempts) {
    struct Case {
        SupabaseResponse<> response;
        bool done;
        std::string reason;
    };
    // Each response lists result, error text and status. A JSON error is reduced to its message,
    // and the 3000-byte reply to its size, which keeps the reason short enough for a log line.
    const std::vector<Case> cases = {
        {{"{}", "", 201}, true, ""},
        {{"", R"({"message":"down"})", 500}, false, R"(status 500: message "down")"},
        {{"", "", 503}, false, "status 503, an empty reply"},
        {{"", "", 0}, false, "no reply"},
        // The client's own text when no reply came (a refused call).
        {{"", "No Supabase root exists", 0}, false, "No Supabase root exists"},
        {{"", std::string(3000, 'x'), 502}, false, "status 502, a reply of 3000 bytes"},
    };
    for (const auto& c : cases) {
        WriteAttempt attempt = WriteAttempt::Of(c.response);
        EXPECT_EQ(attempt.done, c.done) << c.reason;
        EXPECT_EQ(attempt.reason, c.reason);
    }
}

}  // namespace
}  // namespace zoo::backend::testing
